#pragma once
// A scanner of the command-line models: it takes ">"-framed command lines
// ending with a carriage return, keeps what they set in its own settings
// memory and answers each line "OK". On a test's request it refuses a line,
// stays silent, answers late or sends garbled bytes.
//
// Its memory holds every settings group at fixed positions, the way a query
// of the group would show it (position 0 is the first character after the
// group's key):
//   - general groups 1-7 and 9: two characters per item, item A at 0, B at 2 ...;
//     a row (">5#...") fills the group's row items from A, an item command
//     (">4AJ01", ">9AM0A0B") one item or, with four characters, two;
//   - symbology groups A-Z: items A-G at 0-13, the code identifier (item H)
//     as four hexadecimal digits at 14, the two insert-group digits (item I)
//     at 18, items J, K ... at 20, 22 ...; a row must fill every item;
//   - the string settings 8AA-8AK: each a text of bytes, sent as hexadecimal
//     pairs ("00" for an empty text).
// A line that does not fit this memory (an unknown group, a row of the wrong
// length, a character that is not a hexadecimal digit) is refused and
// changes nothing.
//
// The scanner has a line speed and framing of its own and understands only
// bytes sent with the same settings; anything else is noise, which it drops
// without an answer. After it has answered the RS-232 row (">3#") it takes
// the serial settings of that row (flow control at position 0, baud index at
// 8, parity at 10, data bits at 12, stop bits at 14, the scanner's codes).

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"
#include "sim/device.h"

namespace sim {

class CommandLineScanner final : public Device {
public:
    enum class Answer {
        Ok,       // "OK" and a carriage return
        Refuse,   // "NG" and a carriage return
        Silent,   // nothing
        Garbled,  // three bytes that hold no "OK"
    };

    struct Options {
        // The scanner's own line settings.
        platform::SerialSettings line{};
        // Time from the end of a line to the start of its answer.
        platform::Clock::Duration replyDelay = std::chrono::milliseconds(10);
        // Whether data bits and parity of the host's side must match too; a
        // pseudo-terminal has neither, so the program leaves them out.
        bool checkFraming = true;
        // Stamps every line with its arrival time when given.
        const platform::Clock* clock = nullptr;
    };

    // Lines whose code (the text after ">") begins with `code` get `answer`
    // after `delay` (the reply delay when absent) instead of the normal
    // handling, `times` times (negative: always). An empty code matches
    // every line. Only Answer::Ok applies the line.
    struct Fault {
        Fault(std::string code_, Answer answer_ = Answer::Silent,
              std::optional<platform::Clock::Duration> delay_ = std::nullopt, int times_ = -1)
            : code(std::move(code_)), answer(answer_), delay(delay_), times(times_) {}

        std::string code;
        Answer answer;
        std::optional<platform::Clock::Duration> delay;
        int times;
    };

    // One line as the scanner took it.
    struct Received {
        std::string line;                 // without its carriage return
        platform::SerialSettings host;    // the host's settings when it arrived
        platform::Clock::TimePoint at{};  // arrival, when the scanner has a clock
        bool noise = false;               // sent with other line settings: dropped
        bool applied = false;             // changed the settings memory
        Answer answer = Answer::Silent;
    };

    CommandLineScanner();
    explicit CommandLineScanner(Options options);

    void receive(std::string_view bytes, Line& line) override;

    void addFault(Fault fault);

    // The stored characters of an item: two, four for the code identifier
    // of a symbology; nullopt for an item the memory does not have.
    std::optional<std::string> item(char group, char letter) const;
    // The decimal value of a two-character item; nullopt when it has other
    // characters than digits or does not exist.
    std::optional<int> number(char group, char letter) const;
    // A string setting (8AA-8AK) as bytes; nullopt for another letter.
    std::optional<std::string> text(char letter) const;
    // A group's memory from position 0; empty for an unknown group.
    std::string groupText(char group) const;

    platform::SerialSettings lineSettings() const;
    // What it received, line by line (the newest kTranscriptEntries).
    std::vector<Received> history() const;
    // Every command line it answered with "OK" and applied, in order.
    std::vector<std::string> appliedLines() const;

    // The whole memory and the line settings as text, one group a line:
    // "line 9600 8N1", "1#...", ..., "8AA=<hex>", ..., "A#...", ...
    std::string dump() const;

    // The scanner's baud indexes 0-9 in bits per second.
    static std::optional<std::uint32_t> rateOfBaudIndex(int index);

private:
    struct Decision {
        bool apply;
        Answer answer;
        platform::Clock::Duration delay;
    };

    bool hostMatches(const platform::SerialSettings& host) const;
    void handleLine(const std::string& text, const platform::SerialSettings& host, Line& line);
    Decision decide(std::string_view code);
    bool apply(std::string_view code);
    void followRs232Row();

    mutable std::mutex mutex_;
    Options options_;
    std::string pending_;  // bytes of a line not yet ended
    std::map<char, std::string> groups_;
    std::map<char, std::string> texts_;
    std::vector<Fault> faults_;
    std::vector<Received> history_;
};

}  // namespace sim
