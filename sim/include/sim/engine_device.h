#pragma once
// An imager engine as the link driver sees it: it takes the wake byte (NUL)
// and framed commands, answers menu commands entry by entry with a status
// byte (ACK accepted, NAK refused, ENQ unknown) and "." at the end, answers
// the probe, switches its rate on "232BAD", records the special commands,
// and sends unsolicited packets (MSGGET, TRGEVT, IMGSHP) when triggered or
// asked to. It can be told to be silent, slow or wrong.
//
// Frames it understands:
//   SYN "M" CR body "." or "!"   menu command; entries separated by ";":
//                                tag + "?" (query), tag + value (set)
//   SYN "C" CR                   probe: answers ACK NAK and two bytes
//   SYN "N," word CR             special command ("N,RESET", ...): recorded
//   SYN "T" CR "." / SYN "U" CR "."  trigger on (a TRGEVT "1" packet and a
//                                MSGGET packet with the decode data) / off
//                                (a TRGEVT "0" packet)
// A NUL outside a frame is the wake byte; other stray bytes are ignored.

#include "sim/device.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class EngineDevice final : public Device {
public:
    // How the engine answers.
    enum class Mode {
        Normal,
        Silent,   // no answer at all
        Nak,      // every entry refused
        Enq,      // every entry unknown
        Garbage,  // bytes without any status byte
    };

    // The rates of the "232BAD" index, 0 to 12.
    static constexpr uint32_t kRates[13] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                                            38400, 57600, 115200, 230400, 460800, 921600};

    EngineDevice();

    void receive(std::string_view bytes, Line& line) override;
    void attach(Line& line) override;
    void detach(Line& line) override;

    // --- behaviour ---
    void setMode(Mode mode);
    // Every answer goes out after this delay (slow).
    void setReplyDelay(platform::Clock::Duration delay);
    // Answers go out one byte at a time, this far apart (slow).
    void setByteGap(platform::Clock::Duration gap);
    // The engine's own rate: it hears and answers only while the host's line
    // runs at it. 0: any rate.
    void setRate(uint32_t baudRate);
    uint32_t rate() const;
    // A menu setting the engine knows, with its value; values of a setting
    // with a range outside it are refused (NAK).
    void setValue(const std::string& tag, const std::string& value);
    void setRange(const std::string& tag, long low, long high);
    std::string value(const std::string& tag) const;
    // What a trigger decodes (the body of the MSGGET packet).
    void setDecodeData(std::string data);

    // --- unsolicited data ---
    // SYN, 0xFE, the length of type word and body (uint32 little-endian),
    // CR, the 6-character type word, the body.
    static std::string packet(std::string_view typeWord, std::string_view body);
    // Sends a packet, or any bytes, to the host on the attached line; false
    // when no line is attached.
    bool sendPacket(std::string_view typeWord, std::string_view body,
                    platform::Clock::Duration delay = platform::Clock::Duration::zero());
    bool sendRaw(std::string_view bytes,
                 platform::Clock::Duration delay = platform::Clock::Duration::zero());

    // --- what the engine saw ---
    // Every byte, in order, and each complete frame as received (the newest
    // kTranscriptBytes and kTranscriptEntries).
    std::string received() const;
    std::vector<std::string> commands() const;
    int wakeBytes() const;                      // NULs outside frames

private:
    void handleFrame(const std::string& frame, Line& line);
    std::string menuReply(const std::string& body, uint32_t& newRate);
    void answer(std::string_view bytes, Line& line);

    mutable std::mutex mutex_;
    Line* line_ = nullptr;
    Mode mode_ = Mode::Normal;
    platform::Clock::Duration replyDelay_{};
    platform::Clock::Duration byteGap_{};
    uint32_t rate_ = 0;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::pair<long, long>> ranges_;
    std::string decodeData_ = "0123456789";
    std::string received_;
    std::vector<std::string> commands_;
    int wakeBytes_ = 0;
    std::string frame_;  // a frame being received, from its SYN
};

}  // namespace sim
