#pragma once
// KWSTRING: the 16-bit twin of KSTRING (UTF-16 text or any 16-bit values),
// terminated by one zero unit. Operations, names and rules are those of
// KSTRING with byte read as unit; lengths, capacities and positions count
// units. The differences:
//  - the growth increment starts at 40 units;
//  - PutNumber/AppendNumber put one byte of the little-endian value into each
//    unit; GetNumber sums unit x 256^i;
//  - with the escape style 1 (set by every constructor) escapes are "\u" and
//    four hex digits and hex text has four digits per unit; with 0 they are
//    KSTRING's two-digit forms of the low byte;
//  - wildcard matching compares the low bytes of the units; case folding
//    touches the units a-z and A-Z only;
//  - conversions to and from KSTRING below. A range is given by its first and
//    last index, inclusive, both inside the source; a descending range walks
//    the source downwards, so its result comes out in reverse order.

#include <cstdint>

#include "rellith/export.h"
#include "rellith/kstring.h"

class RELLITH_API KWSTRING {
public:
    KWSTRING();  // capacity 200 units
    KWSTRING(uint32_t capacity, bool autoResize);
    KWSTRING(const char16_t* text, bool autoResize, bool fixed);
    KWSTRING(char16_t* text, bool autoResize, bool fixed, bool borrow);
    KWSTRING(char16_t* units, int count, bool autoResize, bool fixed) = delete;
    KWSTRING(const char16_t* units, uint32_t count, bool autoResize, bool fixed);
    KWSTRING(char16_t* units, uint32_t count, bool autoResize, bool fixed, bool borrow);
    KWSTRING(const KWSTRING& other, bool autoResize, bool fixed);
    KWSTRING(const KWSTRING& other);
    KWSTRING& operator=(const KWSTRING& other);
    ~KWSTRING();

    // --- storage ---
    void ResetGrowth();
    bool Resize(uint32_t size, bool reset);
    bool GrowFor(uint32_t needed);
    bool SetLength(uint32_t n);
    uint32_t Capacity() const { return capacity_; }
    void EnableAutoResize() { autoResize_ = true; }
    void DisableAutoResize() { autoResize_ = false; }

    // --- assigning and adding ---
    bool Assign(const KWSTRING* other);
    bool Assign(const char16_t* text);
    bool Assign(const char16_t* units, uint32_t count);
    bool AssignChar(char16_t unit);
    bool AssignRange(const char16_t* units, uint32_t count, uint32_t from, uint32_t to);
    bool AssignRange(const KWSTRING* source, uint32_t from, uint32_t to);
    bool Append(const KWSTRING* other);
    bool Append(const char16_t* units, uint32_t count);
    bool Append(const char16_t* text);
    bool AppendChar(char16_t unit);
    bool AppendRepeated(char16_t unit, uint32_t count);
    bool PrependRepeated(char16_t unit, uint32_t count);
    bool InsertAt(const char16_t* units, uint32_t count, uint32_t position);
    bool InsertAt(const KWSTRING* other, uint32_t position);
    bool InsertAt(const char16_t* text, uint32_t position);
    bool WriteAt(uint32_t position, const char16_t* units, uint32_t count);
    bool OverwriteRange(uint32_t from, uint32_t to, const char16_t* units, uint32_t count);
    bool PutNumber(int position, uint8_t value, uint32_t width);
    bool PutNumber(int position, uint16_t value, uint32_t width);
    bool PutNumber(int position, uint32_t value, uint32_t width);
    bool PutNumber(int position, int value, uint32_t width);
    bool AppendNumber(uint8_t value, uint32_t width);
    bool AppendNumber(uint16_t value, uint32_t width);
    bool AppendNumber(uint32_t value, uint32_t width);
    bool AppendNumber(int value, uint32_t width);
    KWSTRING operator+(const KWSTRING& other) const;
    KWSTRING operator+(const char16_t* text) const;

    // --- removing and editing ---
    bool Remove(uint32_t position, uint32_t count);
    bool MoveBlock(uint32_t from, uint32_t to, uint32_t count);
    bool RemoveThrough(char16_t unit);
    bool RemoveWhitespace();
    bool RemoveWhitespaceBefore(char16_t unit);
    bool TrimLeft();
    bool TrimRight();
    bool ReplaceAll(const char16_t* from, const char16_t* to);
    bool MakeUpper();
    bool MakeLower();

    // --- reading ---
    bool GetNumber(uint32_t position, uint32_t width, uint16_t& value) const;
    bool GetNumber(uint32_t position, uint32_t width, uint32_t& value) const;
    // count units into a unit buffer of destinationSize units.
    bool CopyOut(uint32_t position, uint32_t count, char16_t* destination,
                 uint32_t destinationSize) const;
    // count units into a byte buffer of destinationSize bytes, two bytes per
    // unit, low byte first.
    bool CopyOut(uint32_t position, uint32_t count, unsigned char* destination,
                 uint32_t destinationSize) const;
    // Returns the units copied; a terminator follows when room is left.
    uint32_t CopyToText(char16_t* destination, uint32_t size) const;
    // size in bytes; two bytes per unit and a two-byte terminator when room
    // is left. Returns the units copied.
    uint32_t CopyToText(char* destination, uint32_t size) const;
    bool Substring(uint32_t start, uint32_t count, KWSTRING* out) const;
    bool CopyTo(KWSTRING* out) const;
    bool Contains(char16_t unit) const;
    bool FindChar(char16_t unit, uint32_t start, uint32_t& position) const;
    bool FindCharBackward(char16_t unit, uint32_t start, uint32_t& position) const;
    bool SkipChar(char16_t unit, uint32_t start, uint32_t& position) const;
    bool SkipCharBackward(char16_t unit, uint32_t start, uint32_t& position) const;

    // --- comparing and searching ---
    int CompareAt(uint32_t position, const char16_t* units, uint32_t count,
                  bool caseSensitive) const;
    int CompareAt(uint32_t position, const KWSTRING* other, bool caseSensitive) const;
    int ComparePrefix(uint32_t position, const char16_t* units, uint32_t count,
                      bool caseSensitive) const;
    int Compare(const char16_t* units, uint32_t count, bool caseSensitive) const;
    int Compare(const KWSTRING* other, bool caseSensitive) const;
    int Compare(const char16_t* text, bool caseSensitive) const;
    int StartsWith(const char16_t* units, uint32_t count, bool caseSensitive) const;
    bool Find(const char16_t* units, uint32_t count, bool caseSensitive, int occurrence,
              uint32_t& position) const;
    bool FindIn(const char16_t* units, uint32_t count, bool caseSensitive, int occurrence,
                uint32_t& position) const;
    bool Match(const char16_t* text, uint32_t count, bool caseSensitive, uint32_t& consumed) const;
    bool MatchWhole(const char16_t* text, uint32_t count, bool caseSensitive) const;
    bool MatchWhole(const KWSTRING* text, bool caseSensitive) const;
    bool FindMatch(const char16_t* text, uint32_t count, bool caseSensitive, int occurrence,
                   uint32_t& position) const;

    // --- escapes and hex text ---
    bool EscapeNonPrintable();
    bool EscapeAll();
    bool Unescape();
    bool BytesToHex();
    bool HexToBytes();
    bool HexToBytesQuoted(bool& open);  // each value keeps only its low byte

    // --- numbers in text ---
    static constexpr uint32_t kToEnd = 0xFFFFFFFFu;
    bool SkipWhitespace(uint32_t start, uint32_t& position) const;
    int32_t ParseDecimal(uint32_t start, uint32_t end, uint32_t& consumed) const;
    int32_t ParseDecimal(uint32_t start, uint32_t& consumed) const {
        return ParseDecimal(start, kToEnd, consumed);
    }
    uint32_t ParseHex(uint32_t start, uint32_t end, uint32_t& consumed) const;
    uint32_t ParseHex(uint32_t start, uint32_t& consumed) const {
        return ParseHex(start, kToEnd, consumed);
    }
    bool TakeInteger(int32_t& value);
    bool TakeUnsigned(uint32_t& value);
    bool AllInRanges(int low1, int high1, int low2 = -1, int high2 = -1, int low3 = -1,
                     int high3 = -1, int low4 = -1, int high4 = -1, int low5 = -1, int high5 = -1,
                     int low6 = -1, int high6 = -1, int low7 = -1, int high7 = -1, int low8 = -1,
                     int high8 = -1, int low9 = -1, int high9 = -1, int low10 = -1, int high10 = -1,
                     int low11 = -1, int high11 = -1, int low12 = -1, int high12 = -1,
                     int low13 = -1, int high13 = -1, int low14 = -1, int high14 = -1,
                     int low15 = -1, int high15 = -1) const;

    // --- conversions with KSTRING ---
    // Units of the range as two bytes each, low byte first; the byte string
    // is resized (without a growth reset) to hold them.
    bool AppendBytesTo(KSTRING* out, uint32_t first, uint32_t last) const;
    bool CopyBytesTo(KSTRING* out, uint32_t first, uint32_t last) const;
    bool CopyBytesTo(KSTRING* out) const;
    // Units made of byte pairs of the range, low byte first (an odd last byte
    // is left out).
    bool AppendFromBytes(const KSTRING* source, uint32_t first, uint32_t last);
    bool AppendFromBytes(const void* bytes, uint32_t count, uint32_t first, uint32_t last);
    bool AssignFromBytes(const KSTRING* source, uint32_t first, uint32_t last);
    bool AssignFromBytes(const KSTRING* source);
    bool AssignFromBytes(const void* bytes, uint32_t count, uint32_t first, uint32_t last);
    bool AssignFromBytes(const void* bytes, uint32_t count);
    // The low byte of each unit.
    bool AppendNarrowTo(KSTRING* out, uint32_t first, uint32_t last) const;
    bool CopyNarrowTo(KSTRING* out) const;
    // Each byte as one unit with a zero high byte.
    bool AppendWidened(const KSTRING* source, uint32_t first, uint32_t last);
    bool AssignWidened(const KSTRING* source);

    // --- direct access ---
    uint32_t length() const { return length_; }
    char16_t* data() { return buffer_; }
    const char16_t* data() const { return buffer_; }
    const char16_t* text() const { return buffer_; }
    bool isFixed() const { return fixed_; }
    bool isAutoResize() const { return autoResize_; }
    bool isBorrowed() const { return borrowed_; }
    uint32_t growthIncrement() const { return growthIncrement_; }
    void setEscapeWithX(bool on) { escapeWithX_ = on; }
    bool escapeWithX() const { return escapeWithX_; }
    // 1: Unicode escapes and four-digit hex text; 0: two-digit byte forms.
    void setEscapeStyle(uint8_t style) { escapeStyle_ = style; }
    uint8_t escapeStyle() const { return escapeStyle_; }

private:
    using Unit = char16_t;
    static constexpr uint32_t kInitialIncrement = 40;
    template <class S>
    friend struct rellith::detail::StringOps;

    // KSTRING's fields in the same order, with the escape style added.
    uint32_t growthIncrement_ = kInitialIncrement;
    uint32_t growthRequests_ = 0;
    bool firstGrowth_ = true;
    bool autoResize_ = true;
    bool fixed_ = false;
    bool borrowed_ = false;
    bool escapeWithX_ = false;
    uint8_t escapeStyle_ = 1;
    uint32_t capacity_ = 0;
    char16_t* buffer_ = nullptr;
    uint32_t length_ = 0;
};

namespace rellith {

// The 16-bit twins of the dotted-number reader.
RELLITH_API bool ParseNumberList(const KWSTRING* string, uint32_t& position, uint32_t maximum,
                                 uint32_t& count, uint32_t* values);
RELLITH_API bool ParseNumberList(const char16_t* units, uint32_t unitCount, uint32_t& position,
                                 uint32_t maximum, uint32_t& count, uint32_t* values);

}  // namespace rellith
