#pragma once
// The vocabulary of the symbology item: for each of the 47 symbology indexes
// the menu tags that read, write, reset and enable it, and the sub-record
// field or flags bit each tag stands for. The item functions walk this table
// and the reply parser stores replies by the same mapping.

#include <cstdint>
#include <string>
#include <vector>

namespace talvane {

constexpr int kSymbologyCount = 47;
constexpr int kAllSymbologies = 100;

// How a flags tag maps to its bits.
enum class FlagKind : uint8_t {
    Bit,         // one bit
    CheckThree,  // bits 1-2: 0 none, 1 bit 1, 2 bits 1 and 2
    MsiCheck,    // a reply of 1 or more sets bits 1 and 2 (sent as bit 2)
    AusInt,      // bits 17-18: 0, 1 = bit 17, 2 = bit 18
    PosLim,      // bits 27-28: 0, 1 = bit 27, 2 = bit 28
    DataBar,     // its own bit, and bit 0 while any of bits 23-25 is set
};

struct FlagTag {
    std::string tag;
    uint8_t bit;
    FlagKind kind;
};

enum class SubRecord : uint8_t { Lengths, Flags, Ocr };  // 20, 12, 848 bytes

enum class DefaultsAction : uint8_t { Tags, Copy, UpcE1, EnableDefault };

struct SymbologyTags {
    int index;
    const char* name;
    SubRecord kind;
    uint32_t offset;                     // of the sub-record in SymbologyConfig
    std::vector<FlagTag> writeFlags;     // mask 0x1, in sending order
    std::vector<std::string> readFlags;  // mask 0x1 queries
    std::string maxTag, minTag;          // Lengths only
    DefaultsAction defaults;
    std::vector<std::string> defaultsTags;  // Tags
    std::vector<std::string> enableTags;
    std::string rangeTag;  // Lengths only: P + "MIN"
};

// Rows by index 0-46.
const std::vector<SymbologyTags>& symbologyTable();

uint32_t subRecordSize(SubRecord kind);

// The OCR tags of OcrRecord's fields.
struct OcrTag {
    const char* tag;
    uint32_t maskBit;
    uint32_t offset;  // in OcrRecord
    uint32_t width;   // text fields; 0 for numbers
};
// In writing order: mode, direction, templateText, groupG, groupH, checkChars.
extern const OcrTag kOcrTags[6];

// The code-identifier characters of the symbology indexes (SEQBLK).
extern const char kCodeIdentifiers[48];

}  // namespace talvane
