#pragma once
// The RS-232 import of the command-line models (0-9, 11, 12) and of model
// 26: identify the scanner (">!OM", then ">!VR"), reset the document to the
// identified model's import defaults, then one query per settings group
// (">5?", ">8AA?", ...) whose reply holds the group's values at fixed
// positions counted from the group's key character.
//
// Waits (rate = BaudRateOfCode of the record): 19,200,000 / rate ms after
// each identification command, 57,600,000 / rate after ">1?" and 4,800,000
// / rate after every later query; a reply is one read of at most 100 bytes.
// Every command starts from an empty reply and a line without stale bytes.
//
// Failures: no answer at all gives "Device not ready." (caption "Data
// Import" while identifying, the query itself for a group query); a command
// not confirmed by "OK" even on its second try (SendSerialCommandExpectOk)
// gives "Can't dump the parameters." (caption "Error Message"). A query
// whose second try is confirmed is read like a first reply.
//
// Progress: 1-41 (query positions; 41 at the end).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/document_data.h"
#include "app/interaction.h"
#include "app/model_set.h"
#include "app/settings_fields.h"
#include "link/import_session.h"
#include "link/serial_link.h"

namespace brindle {

// ---- reply helpers ----

// Each pair of characters: a first character 2-7 gives the character
// 16 x that digit + the second's value (A-F and a-f 10-15, a decimal digit
// its value, anything else 0); any other pair gives "\x" and the two
// characters as they stand. The result is cut before its first "\x00" and
// then before its first "\xOK". Only complete pairs of the first `pairs`
// are read.
std::string HexPairsToEscapedText(std::string_view text, std::size_t pairs);
// `count` characters as a hexadecimal number; 0-9 and A-F are digits, any
// other character counts 0.
int HexTextToNumber(std::string_view text, std::size_t count);
// The value of a character as a digit of `radix`: 100 above radix 36; up to
// radix 10 its decimal value (0 for a non-digit); else 0-9, A-Z (any case)
// 10-35 and 100 for any other character.
int RadixDigitValue(char c, int radix);
// The number of a text in `radix`: the first digit times radix to the power
// length - 1 (in single precision, truncated) plus the value of the rest; 0
// for an empty text.
int RadixTextToNumber(std::string_view text, int radix);
// A number the way the C library's atoi reads the text: leading blanks, an
// optional sign, then digits; 0 when there are none.
int atoiText(std::string_view text);

// The model a ">!OM" or ">!VR" reply names: the first of the table's texts
// ("/Ozzandel" ... "/Voskar ") found from the reply's first '/'.
std::optional<int> identifiedModel(std::string_view reply);

// ---- the group queries ----

enum class QueryForm : std::uint8_t {
    Dec2,     // two characters as atoi reads them
    Dec1,     // one character as atoi reads it
    Hex2R,    // two characters, RadixTextToNumber in radix 16
    Hex2H,    // two characters, HexTextToNumber
    Pairs1,   // one hex pair, HexPairsToEscapedText
    Pairs2,   // two hex pairs
    String,   // the pairs from position 3 to a pair "00" or "OK"
    Count1E,  // "1E" gives 30, anything else as Dec2
};

struct QueryField {
    std::uint8_t position;  // counted from the key character (position 0)
    QueryForm form;
    RecordId record;
    std::string_view field;
    ModelSet models = kAllModels;
};

struct GroupQuery {
    std::string_view command;  // ">5?\r"
    ModelSet models;           // models that send it
    int progress;              // the position after it (0: none)
    bool progressWhenSkipped;  // whether a model that skips it still sets it
    std::span<const QueryField> fields;

    char key() const { return command[1]; }
};

// Every query in the order they are sent.
std::span<const GroupQuery> groupQueries();

// Stores the fields of a query's reply into the document: from the first
// key character on; a field the reply does not reach reads as 0 or empty.
// A reply without the key character changes nothing.
void readGroupReply(DocumentData& doc, const GroupQuery& query, std::string_view reply);

class CommandLineImport {
public:
    CommandLineImport(SerialLink& link, Interaction& ui, const ImportTexts& texts,
                      std::function<std::string(int)> modelName)
        : link_(link), ui_(ui), texts_(texts), modelName_(std::move(modelName)) {}

    // Runs the road on the link's open port into `work`. As soon as the
    // scanner is identified, `named` is given the display name of the
    // document's model (the identified one, or the one it had when the
    // reply names none). Closes the port before it returns.
    ImportResult run(DocumentData& work, const SerialPortSettings& record,
                     const std::function<void(const std::string& name)>& named);

    static constexpr int kReplyBytes = 100;
    static constexpr int kProgressEnd = 41;

private:
    enum class Asked { Confirmed, Unconfirmed, Silent, WriteFailed };
    Asked ask(std::string_view command, std::int64_t waitMs);
    ImportResult fail(const std::string& text, const std::string& caption);

    SerialLink& link_;
    Interaction& ui_;
    const ImportTexts& texts_;
    std::function<std::string(int)> modelName_;
    std::string reply_;
};

}  // namespace brindle
