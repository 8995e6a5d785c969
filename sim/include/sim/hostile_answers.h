#pragma once
// What a hostile imager engine makes of its answers to menu commands: the
// mutations an EngineDevice answer rule applies (setAnswerRule). The engine
// still does what each command asks; only what it says about it changes.
// Shared by the tests and the fuzz target that hold the SDK to it.

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/engine_device.h"

namespace sim {

struct AnswerMutation {
    enum class Kind : std::uint8_t {
        None,           // the answer as it is
        Cut,            // its first arg/256 of bytes only
        OtherTags,      // entries of settings nobody asked about, values their own
        OtherValue,     // every entry's value another one
        StatusByte,     // every status byte (ACK, NAK, ENQ) replaced by arg
        Silent,         // no answer at all
        Late,           // the answer arg * 9 ms later (within a host's 2.5 s wait)
        Repeated,       // every entry twice, the second time refused (NAK)
        SmallLetters,   // tags in small letters: still the engine's answer
        NoStatus,       // no status bytes; the closing "." kept
        Garbage,        // bytes without any status byte
        OtherValueAck,  // every entry another value, with ACK: an engine that says
                        // it holds something else (taken or not)
        Count,
    };
    Kind kind = Kind::None;
    std::uint8_t arg = 0;
};

// The answer the engine sends instead of `answer`, its answer to the menu
// command `body`.
EngineDevice::Answer mutateAnswer(const AnswerMutation& mutation, std::string_view body,
                                  const std::string& answer);

// "cut to 128/256", "status byte 0x07", ...: for test names and traces.
std::string describe(const AnswerMutation& mutation);

}  // namespace sim
