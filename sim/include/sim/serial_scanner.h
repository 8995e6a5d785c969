#pragma once
// What the simulated RS-232 scanners share: a line speed and framing of
// their own, ">"-framed command lines ended by a carriage return, and a
// fault plan through which a test makes a command refused, unanswered,
// answered late, cut short or garbled.
//
// Bytes the host sends with other line settings are noise: the scanner
// drops them without an answer and forgets any line it had begun. A scanner
// may ask for a block of raw bytes after a command (the parameter image);
// those bytes are taken as they come, carriage returns included.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"
#include "sim/device.h"

namespace sim {

class SerialScanner : public Device {
public:
    enum class Answer {
        Ok,       // the normal answer
        Refuse,   // "NG" and a carriage return
        Silent,   // nothing
        Garbled,  // the normal answer with the top bit of every byte set
        Short,    // the first bytes of the normal answer only
        Split,    // the normal answer in two parts, the second `gap` later
    };

    struct Options {
        // The scanner's own line settings.
        platform::SerialSettings line{};
        // Time from the end of a command to the start of its answer.
        platform::Clock::Duration replyDelay = std::chrono::milliseconds(10);
        // Whether data bits and parity of the host's side must match too; a
        // pseudo-terminal has neither, so the programs leave them out.
        bool checkFraming = true;
        // Stamps every command with its arrival time when given.
        const platform::Clock* clock = nullptr;
    };

    // Commands whose code (the text after ">") begins with `code` get
    // `answer` after `delay` (the reply delay when absent) instead of the
    // normal handling, `times` times (negative: always). An empty code
    // matches every command. Only Answer::Ok and Answer::Split carry the
    // command out; a Short answer keeps `keep` bytes of the normal one, a
    // Split answer sends those first and the rest `gap` later.
    struct Fault {
        Fault(std::string code_, Answer answer_ = Answer::Silent,
              std::optional<platform::Clock::Duration> delay_ = std::nullopt, int times_ = -1,
              std::size_t keep_ = 1,
              platform::Clock::Duration gap_ = platform::Clock::Duration::zero())
            : code(std::move(code_)),
              answer(answer_),
              delay(delay_),
              times(times_),
              keep(keep_),
              gap(gap_) {}

        std::string code;
        Answer answer;
        std::optional<platform::Clock::Duration> delay;
        int times;
        std::size_t keep;
        platform::Clock::Duration gap;
    };

    // One command (or raw block) as the scanner took it.
    struct Received {
        std::string line;                 // without its carriage return
        platform::SerialSettings host;    // the host's settings when it arrived
        platform::Clock::TimePoint at{};  // arrival, when the scanner has a clock
        bool noise = false;               // sent with other line settings: dropped
        bool applied = false;             // carried out
        Answer answer = Answer::Silent;
    };

    void receive(std::string_view bytes, Line& line) final;

    void addFault(Fault fault);

    platform::SerialSettings lineSettings() const;
    // What it received, line by line (the newest kTranscriptEntries).
    std::vector<Received> history() const;
    // Every command it answered normally and carried out, in order.
    std::vector<std::string> appliedLines() const;

    // The scanners' baud indexes 0-9 in bits per second.
    static std::optional<std::uint32_t> rateOfBaudIndex(int index);

protected:
    explicit SerialScanner(Options options);

    // What to do with one command.
    struct Decision {
        bool apply;
        Answer answer;
        platform::Clock::Duration delay;
        std::size_t keep;
        platform::Clock::Duration gap = platform::Clock::Duration::zero();
    };

    // A complete line (without its carriage return, never empty); the lock
    // is held.
    virtual void handleLine(const std::string& text, Received& got, Line& line) = 0;
    // The raw block asked for with expectRaw or rawBlockSize; the lock is held.
    virtual void handleRaw(const std::string& /*bytes*/, Received& /*got*/, Line& /*line*/) {}
    // Whether a byte arriving where a line would begin starts a raw block
    // instead (a binary packet that tells its own size): the block's whole
    // size, that byte included, or 0 for a line. The lock is held.
    virtual std::size_t rawBlockSize(unsigned char /*first*/) const { return 0; }

    // The fault plan's decision for a command code; the lock is held.
    Decision decide(std::string_view code);
    // Sends the answer of a decision whose normal answer is `reply`.
    void sendAnswer(const Decision& decision, std::string_view reply, Line& line) const;
    // The next `count` bytes from the host are one raw block.
    void expectRaw(std::size_t count) { rawExpected_ = count; }

    // Takes new line settings from the scanner's codes: flow 0 none, 1
    // RTS/CTS, 2 Xon/Xoff; baud index 0-9; parity 0 none, 1 odd, 2 even;
    // data bits 0 eight, 1 seven; stop bits 0 one, 1 two. Values outside
    // these keep what the line had.
    void followLineCodes(std::optional<int> flow, std::optional<int> baudIndex,
                         std::optional<int> parity, std::optional<int> dataBits,
                         std::optional<int> stopBits);

    mutable std::mutex mutex_;
    Options options_;
    std::vector<Received> history_;

private:
    bool hostMatches(const platform::SerialSettings& host) const;
    Received stamped(std::string text, const platform::SerialSettings& host) const;

    std::string pending_;  // bytes of a line or raw block not yet complete
    std::size_t rawExpected_ = 0;
    std::vector<Fault> faults_;
};

}  // namespace sim
