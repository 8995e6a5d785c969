#pragma once
// The parameter image: the 840 bytes in which the image models (13-16, 18,
// 20-24 and 26) keep their whole configuration, in 16-byte rows.
//
//   0-111    group rows 1-7 (interface, keyboard, RS-232, wand, indication,
//            transmission, scan)
//   112-287  the texts "8AA"-"8AQ": fourteen of 12 bytes, one of 4, two of 2
//   288-317  the ten editing rules, 3 bytes each
//   318-319  two bytes 0xFF
//   320-719  symbology rows A-Y (no row Z)
//   720-839  not written by the builder
// Only bytes 0-719 travel over RS-232.
//
// One table describes every byte the image carries: its row, the document
// field and how the field is encoded. The encoders write exactly the bytes
// the table names, so bytes it does not name keep what the buffer held (the
// scanner's own values when the buffer is the scanner's image); the decoders
// read the same bytes back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/document_data.h"
#include "app/model_set.h"
#include "app/settings_fields.h"

namespace brindle {

inline constexpr std::size_t kParamImageSize = 840;
inline constexpr std::size_t kParamImageSerialSize = 720;
inline constexpr std::size_t kParamRowSize = 16;
inline constexpr std::size_t kParamTextsStart = 112;
inline constexpr std::size_t kParamRulesStart = 288;
inline constexpr std::size_t kParamSymbologyStart = 320;

using ParamImage = std::array<std::uint8_t, kParamImageSize>;

// How a byte of the image holds its field.
enum class ParamCoding : std::uint8_t {
    None,     // not written: the byte keeps what the buffer held
    Raw,      // the low 8 bits of the field
    Bcd,      // 0-99 as two decimal digits, tens high (37 -> 0x37); else 0x00
    Pair,     // (first field x 16) OR second field
    Text,     // the escape text as `length` bytes, zero-filled
    Letters,  // the row's two constant code-identifier bytes
};

struct ParamByte {
    ParamCoding coding = ParamCoding::None;
    std::string_view field = {};   // the record's field (Letters: the two bytes)
    std::string_view field2 = {};  // Pair: the field of the low nibble
    std::uint8_t length = 1;       // Text: bytes the text takes
    bool unsignedRead = false;     // Raw: read back as 0-255 instead of -128-127
    ModelSet encodeBcd = {};       // Raw bytes written as BCD on these models
    ModelSet decodeBcd = {};       // Raw bytes read back as BCD on these models
};

// One 16-byte row of the image: a group row ("1"-"7") or a symbology row
// ("A"-"Y"), each from one document record.
struct ParamRow {
    char key;
    RecordId record;
    std::uint16_t start;  // its first byte in the image
    std::array<ParamByte, kParamRowSize> bytes;
};

// Group rows 1-7, then symbology rows A-Y.
std::span<const ParamRow> paramRows();
// The bytes of a row that EncodeParamRow writes: every byte a field starts
// at, and the rest of a text's or the letters' bytes.
std::array<bool, kParamRowSize> paramRowWrites(const ParamRow& paramRow);
// The row of a key, or null.
const ParamRow* findParamRow(char key);

// One text slot of bytes 112-287.
struct ParamTextSlot {
    std::string_view field;  // of the string settings
    std::uint16_t start;
    std::uint8_t length;
};
std::span<const ParamTextSlot> paramTextSlots();

// ---- Encoders: each writes only its own bytes ----

// Writes one row (group rows 1-7, symbology rows A-Y) at `row`, which points
// at the row's first byte.
void EncodeParamRow(const DocumentData& doc, const ParamRow& paramRow, std::uint8_t* row);
// The seventeen texts at `texts` (image byte 112).
void EncodeParamTexts(const DocumentData& doc, std::uint8_t* texts);
// The ten rules at `rules` (image byte 288): an erased rule gives FF FF FF,
// otherwise each value as BCD (above 99: 0x00), an operand of 0xFF as 0xFF.
void EncodeParamRules(const DocumentData& doc, std::uint8_t* rules);

// Writes every row of the document into `image`, in order: group rows 1-7,
// texts, rules, the two 0xFF bytes, rows A-Y. Bytes the table does not name
// keep their values. Reads the document only.
void BuildParamImage(const DocumentData& doc, ParamImage& image);

// ---- Decoders: the inverse of the encoders, row by row ----

// Reads one row back into the document fields that the row's table names:
// raw bytes as signed bytes (unsigned where the table says so), BCD bytes as
// high nibble x 10 + low nibble, pairs as the high nibble with its sign and
// the low nibble, texts by EscapeControlBytes. The BCD rows of some models
// follow the table's decodeBcd sets. Decoding row D also sets the Code 128
// record's ucc128IdText to the document's stringSlot17, so the texts must
// be decoded first.
void DecodeParamRow(DocumentData& doc, const ParamRow& paramRow, const std::uint8_t* row);
// The ten rules: 0xFF stays 0xFF, any other byte is read as BCD.
void DecodeParamRules(DocumentData& doc, const std::uint8_t* rules);

// Turns the bytes of a text slot into escape text.
using ParamTextDecoder = std::string (*)(std::span<const std::uint8_t> bytes);

// Decodes image bytes 0-719 into the document in the decoders' order: group
// row 1, group rows 2-7, texts (through `decodeText`), rules, rows A-Y.
// `progress`, when given, hears 2-7 before group rows 2-7, 8 after the
// rules and 9 after row A.
void DecodeParamImage(DocumentData& doc, std::span<const std::uint8_t, kParamImageSerialSize> image,
                      ParamTextDecoder decodeText,
                      const std::function<void(int position)>& progress = {});

// ---- Command lines applied to an image ----

// Writes one command line (with or without its leading ">", without its
// carriage return) into the image the way the scanner would take it:
//   "d#" + hex pairs (d 1-7): row d, at most 16 bytes;
//   "8AL" + hex pairs (L A-Q): the text field of L (A-N 12 bytes from 112,
//     O 4 bytes at 280, P 1 byte at 284, Q 1 byte at 286), the rest of the
//     field set to 0;
//   "9r" (r 0-9) + "E": rule r off (FF FF FF); + operation digit and two
//     two-digit numbers: the operation, then the numbers as packed BCD;
//   "L#" + hex pairs (L A-Z): symbology row L, at most 16 bytes (row Z lands
//     at 720, outside the part that travels).
// Hex digits are 0-9, A-F and a-f; any other character or an incomplete
// pair ends the pairs, and bytes behind the last complete pair keep their
// values. Other lines change nothing. Always returns 1.
int ApplyCommandLineToImage(std::string_view line, ParamImage& image);

// The image's BCD bytes: 0-99 as two decimal digits (else 0x00), and back
// as high nibble x 10 + low nibble.
std::uint8_t paramToBcd(std::int32_t value);
std::int32_t paramFromBcd(std::uint8_t byte);

}  // namespace brindle
