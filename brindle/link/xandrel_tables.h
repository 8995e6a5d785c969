#pragma once
// What the Xandrel export and import roads share: the configuration items
// with their field masks, the menu settings with the document field each
// one serves and the form that turns the field into a command and an answer
// back into the field, the code-page lists and the connection record. Each
// mapping's inverse stands beside it, so the two roads cannot drift apart.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/document_data.h"
#include "app/imager_options.h"
#include "link/imager_sdk.h"

namespace brindle::xandrel {

// ---- Configuration items ----

enum class MaskRule {
    Fixed,      // the record's field mask is set to `mask`
    Symbology,  // the masks of the symbology sub-records (see below)
    None,       // the serial-port record has no mask: written whole
};

struct ItemRow {
    std::uint32_t item;
    MaskRule rule;
    std::int32_t mask;  // MaskRule::Fixed
    // Export: the group flag word that must be set (-1: always; the
    // symbology item goes when a symbology flag was set).
    int exportGate;
    int exportProgressAfter;  // 0: none
    bool importWaitBefore;    // 100 ms before the read
    int importProgressAfter;  // 0: none
};

// Items 0-3 and 5-9, in the order both roads take them.
std::span<const ItemRow> items();

// The document's record of an item: its words inside the all-items record,
// or the connection record for item 6.
ImagerSdk::Record itemRecord(DocumentData& doc, std::uint32_t item);

// The symbology sub-records (word offsets inside the symbology record) of
// symbology flag n (0-32, the order of the document's flags); empty for
// EAN-UCC Emulation, which has none.
std::span<const int> symbologySubRecords(int flag);
// Every sub-record but OCR's: the 45 the import reads.
std::span<const int> importedSymbologySubRecords();
// The OCR sub-record.
int ocrSubRecord();
// The symbology record's word that holds a sub-record's field mask.
inline int subRecordMaskWord(int subRecord) {
    return subRecord + 1;
}

// ---- Menu settings ----

enum class Form {
    Flag,           // "1" when the word is 1, else "0"; the answer stored as it is
    Number,         // the word as a signed number both ways
    Choice3,        // 0, 1, anything else 2; the answer stored as it is
    OcrMode,        // 0-5, anything else has no command; the answer stored
    CodePageA,      // index into code-page list A; the answer back to its index
    CodePageB,      // likewise, list B
    ImageFormat,    // word + 1; the answer - 1
    ImageTransfer,  // 0 stays 0, n gives n + 1; the answer 0 stays 0, else - 1
    TerminalId,     // 0, 1, 2, else: 124, 125, 130, 000; the answer back (others leave it)
    Handshake,      // one of the three handshake tags: see `handshake`
    Text,           // one of the four stored texts, sent and answered whole
};

struct MenuRow {
    std::string_view tag;  // sent by the export, asked by the import
    int field;             // the imagerOptions word, or the text (Form::Text)
    Form form;
    // Form::Handshake: the value of menu232Handshake this tag stands for
    // (1 RTS/CTS, 2 Xon/Xoff, 3 ACK/NAK, which also covers any other value).
    int handshake = 0;
    // The import treats a failed query as no answer and goes on (the serial
    // settings).
    bool importTolerant = false;
    int importProgressAfter = 0;
};

// The 72 menu settings in the order the import asks them.
std::span<const MenuRow> menuRows();
// The row of a tag; null when unknown.
const MenuRow* menuRow(std::string_view tag);

// The texts of Form::Text rows.
enum TextField { kOutputSequence, kPrefix, kSuffix, kDataFormat };
std::string& textField(DocumentData& doc, int field);
const std::string& textField(const DocumentData& doc, int field);

// The command the export sends for a row: the tag, the value and "." (the
// stored text itself for Form::Text). None when the word has no command
// (a code page outside its list, an OCR mode outside 0-5).
std::optional<std::string> menuCommand(const MenuRow& row, const DocumentData& doc);
// Stores a numeric answer into the row's word, as the import does.
void storeAnswer(const MenuRow& row, std::int32_t value, DocumentData& doc);

// The code-page numbers of lists A (26) and B (33), by index.
std::span<const std::int32_t> codePageList(Form form);

// ---- The engine's answers ----

// A menu command sent through the SDK, and what came of it. The SDK reads
// the engine's answer and its result says what the engine did with the
// command (taken 0, refused 262, not known 16, no answer 4; 11 where it took
// a line the PC's port could not follow); the answer is not read again here.
struct MenuExchange {
    std::uint32_t sdkCode = 0;  // kvxSendMessage's result
    std::string answer;         // as the SDK delivered it (also when it failed after it)
    std::uint32_t code() const { return sdkCode; }
};
// Sends `command` with room for `replyRoom` bytes of answer.
MenuExchange exchangeMenuCommand(ImagerSdk& sdk, std::string_view command, std::size_t replyRoom);

// ---- The connection record ----

// Fills the document's serial-port record from the serial record: size 24,
// the speed of the baud code, data bits, parity letter, stop bits and 1 for
// RTS control. A code or index without a meaning leaves its field as it
// was.
void fillConnectionRecord(const SerialPortSettings& serial, DocumentData& doc);
// The same into a record of its own.
void fillConnectionRecord(const SerialPortSettings& serial,
                          std::span<std::int32_t, kSerialPortConfigWords> record);

// The serial record that reaches the engine once it took the line command
// of `tag` with the document's value: "232BAD" moves the speed, "232WRD"
// data bits, parity and stop bits, "232CTS" and "232XON" the flow control
// (RTS/CTS or Xon/Xoff when turned on; none when the one the record had is
// turned off). The port and every other field stay; so does a value the
// record has no code for (a speed above 115200, mark or space parity) and
// any other tag.
SerialPortSettings recordAfterLineCommand(SerialPortSettings record, std::string_view tag,
                                          const DocumentData& doc);

}  // namespace brindle::xandrel
