#pragma once
// What a hostile imager engine makes of its answers to menu commands: the
// mutations an EngineDevice answer rule applies (setAnswerRule). The engine
// still does what each command asks; only what it says about it changes.
// Shared by the tests and the fuzz target that hold the SDK to it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// What a hostile engine (or the line between it and the host) does to the
// stream an answer travels in, whatever the answer says: the answer split
// at any byte with a pause after each part, a decode frame (a scan the
// engine sends by itself) glued before it, between two of its parts or
// after it, the whole answer later, or sent once more; bytes that are
// neither frame nor answer (noise) glued before or after it, and the start
// of a decode frame whose rest never comes (a frame cut short) glued before
// or after it. The engine's state follows the command all the same.
struct StreamMutation {
    struct Split {
        std::uint8_t at = 0;  // after the first at/256 of the answer's bytes
        platform::Clock::Duration pause{};
    };
    std::vector<Split> splits;  // in the order of their bytes
    bool frameBefore = false;
    bool frameBetween = false;  // after the first part, before its pause
    bool frameAfter = false;
    platform::Clock::Duration late{};  // the whole answer this much later
    bool twice = false;
    platform::Clock::Duration againAfter{};  // the copy, this long after the answer's end
    // Noise glued before the answer's first byte (after any frame before
    // it) and after its last (before any frame after it).
    std::string noiseBefore{};
    std::string noiseAfter{};
    // The first n bytes (1 to 24) of a decode frame, glued before the
    // answer (before any noise) or after it (after any noise); 0: none.
    std::uint8_t cutFrameBefore = 0;
    std::uint8_t cutFrameAfter = 0;
};

// The decode frame whose start a cut frame is (25 bytes; its scan is never
// one the engine sent whole).
std::string cutFrameSource();
// Noise: `count` bytes that are no frame's and no answer's (no SYN, status
// byte, separator, digit or letter), chosen by `seed`.
std::string noiseBytes(std::uint8_t seed, std::size_t count);

// The answer (its bytes and delay as an answer mutation made them) as the
// stream carries it; `scan` makes each decode frame glued to it (a new one
// each time it is called).
EngineDevice::Answer streamAnswer(const StreamMutation& mutation, EngineDevice::Answer answer,
                                  const std::function<std::string()>& scan);

// "split after 40/256 for 300 ms, a frame after, sent twice 100 ms later".
std::string describe(const StreamMutation& mutation);

}  // namespace sim
