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
// It answers a group query (">5?", ">A?", ">8AB?") with the group's key,
// its memory from position 0 (a text as hexadecimal pairs ended by "00"), a
// carriage return and "OK"; with an identity set, ">!OM" and ">!VR" with
// "OK" and a text that names it after a "/".
//
// The scanner has a line speed and framing of its own and understands only
// bytes sent with the same settings; anything else is noise, which it drops
// without an answer. After it has answered the RS-232 row (">3#") it takes
// the serial settings of that row (flow control at position 0, baud index at
// 8, parity at 10, data bits at 12, stop bits at 14, the scanner's codes).

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sim/serial_scanner.h"

namespace sim {

class CommandLineScanner final : public SerialScanner {
public:
    CommandLineScanner();
    explicit CommandLineScanner(Options options);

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

    // The name its ">!OM" and ">!VR" answers give ("Pemmick"); without one
    // it refuses them.
    void setIdentity(std::string identity);

    // The whole memory and the line settings as text, one group a line:
    // "line 9600 8N1", "1#...", ..., "8AA=<hex>", ..., "A#...", ...
    std::string dump() const;
    // Fills the memory from lines in the form dump() gives them: each group
    // line ("5#...", every character of the group, hexadecimal digits) and
    // string line ("8AB=0D0A", hexadecimal pairs) replaces that group or
    // string; a "line ..." line and empty lines are passed over. False, with
    // the memory as it was, when a line does not fit the memory.
    bool loadMemory(std::string_view lines);

    // The settings of a new Ozzandel scanner (its model's defaults) in the
    // form dump() lists them.
    static std::string_view ozzandelSettings();

private:
    void handleLine(const std::string& text, Received& got, Line& line) override;
    bool apply(std::string_view code);
    // The answer to a query; empty for a query it does not know.
    std::string queryReply(std::string_view code) const;
    void followRs232Row();

    std::map<char, std::string> groups_;
    std::map<char, std::string> texts_;
    std::string identity_;
};

}  // namespace sim
