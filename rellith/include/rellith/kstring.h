#pragma once
// KSTRING: the self-growing byte string under every protocol, codec and image
// routine of the driver. It holds arbitrary bytes (embedded NULs allowed) and
// keeps a NUL after the last byte, so its contents can also be read as a C
// string. Operations report failure as false and never throw; a failed
// operation leaves the string as it was unless its comment says otherwise.
//
// Positions are 0-based byte indexes. Hex digits written by the class are
// upper case. White space is space, tab, NUL, CR and LF; the number parsers
// use space, tab, LF, FF and CR instead. Case folding touches a-z only.
//
// Borrowed buffers: a string built over a caller's buffer (the borrow
// constructors) writes only inside that buffer's size and never frees it.
// When such a string has to grow, it moves its bytes into a buffer of its own
// and stops borrowing. Its terminating NUL is written only while the length is
// below the caller's size, so data() of a full borrowed string is not
// necessarily NUL-terminated.

#include <cstdint>

#include "rellith/export.h"

namespace rellith::detail {
template <class S>
struct StringOps;
}

class RELLITH_API KSTRING {
public:
    // Capacity 200, empty, auto-resize on, not fixed.
    KSTRING();
    // Empty with the given capacity.
    KSTRING(uint32_t capacity, bool autoResize);
    // A copy of a C string (null: empty); capacity = its length.
    KSTRING(const char* text, bool autoResize, bool fixed);
    // As above; with borrow the caller's buffer itself becomes the buffer.
    KSTRING(char* text, bool autoResize, bool fixed, bool borrow);
    // A char buffer with a count is bytes: pass it as void* (or unsigned
    // char*) so that it cannot bind to the borrowed-text form above.
    KSTRING(char* bytes, int count, bool autoResize, bool fixed) = delete;
    // A copy of count bytes; capacity = count.
    KSTRING(const void* bytes, uint32_t count, bool autoResize, bool fixed);
    // As above; with borrow the caller's count bytes become the buffer.
    KSTRING(void* bytes, uint32_t count, bool autoResize, bool fixed, bool borrow);
    // A copy of another string's bytes with the given flags.
    KSTRING(const KSTRING& other, bool autoResize, bool fixed);
    // A copy of the bytes; auto-resize and fixed from the source; never borrowed.
    KSTRING(const KSTRING& other);
    // Replaces the contents by a copy of the other's bytes and flags (never
    // borrowed), so that two strings never share one buffer.
    KSTRING& operator=(const KSTRING& other);
    ~KSTRING();

    // --- storage ---
    void ResetGrowth();
    // Reallocates to size bytes (size + 2 with the NUL and a guard byte).
    // A size equal to the capacity or below the length changes nothing and
    // succeeds; a smaller size shrinks only with reset.
    bool Resize(uint32_t size, bool reset);
    // Makes room for needed bytes with the adaptive growth increment.
    bool GrowFor(uint32_t needed);
    // Grows to n when needed, then sets the length. Bytes between the old and
    // the new length are not cleared and no NUL is written (codecs fill the
    // buffer directly and then set the length).
    bool SetLength(uint32_t n);
    uint32_t Capacity() const { return capacity_; }
    void EnableAutoResize() { autoResize_ = true; }
    void DisableAutoResize() { autoResize_ = false; }

    // --- assigning and adding ---
    bool Assign(const KSTRING* other);  // null: empties the string
    bool Assign(const char* text);      // null: empties the string
    bool Assign(const void* bytes, uint32_t count);
    bool AssignChar(unsigned char byte);
    // The bytes from index from to index to inclusive, reversed when to < from;
    // both indexes below count.
    bool AssignRange(const void* bytes, uint32_t count, uint32_t from, uint32_t to);
    bool AssignRange(const KSTRING* source, uint32_t from, uint32_t to);
    bool Append(const KSTRING* other);
    bool Append(const void* bytes, uint32_t count);
    bool Append(const char* text);
    bool AppendChar(unsigned char byte);
    bool AppendRepeated(unsigned char byte, uint32_t count);
    bool PrependRepeated(unsigned char byte, uint32_t count);
    // position not above the length and count above 0; the tail moves right.
    bool InsertAt(const void* bytes, uint32_t count, uint32_t position);
    bool InsertAt(const KSTRING* other, uint32_t position);
    bool InsertAt(const char* text, uint32_t position);
    // Overwrites from position; a gap between the old length and position is
    // filled with zeros.
    bool WriteAt(uint32_t position, const void* bytes, uint32_t count);
    // Writes at most count bytes into positions from..to (downwards when
    // to < from); the length grows to cover both; new positions left unwritten
    // are zero.
    bool OverwriteRange(uint32_t from, uint32_t to, const void* bytes, uint32_t count);
    // Writes the low 1, 2 or 4 bytes of value little-endian into width bytes
    // at position (further bytes 0); a negative position fails.
    bool PutNumber(int position, uint8_t value, uint32_t width);
    bool PutNumber(int position, uint16_t value, uint32_t width);
    bool PutNumber(int position, uint32_t value, uint32_t width);
    bool PutNumber(int position, int value, uint32_t width);  // as the 32-bit form
    bool AppendNumber(uint8_t value, uint32_t width);
    bool AppendNumber(uint16_t value, uint32_t width);
    bool AppendNumber(uint32_t value, uint32_t width);
    bool AppendNumber(int value, uint32_t width);
    // This string followed by the argument; capacity = the sum of both lengths.
    KSTRING operator+(const KSTRING& other) const;
    KSTRING operator+(const char* text) const;

    // --- removing and editing ---
    bool Remove(uint32_t position, uint32_t count);
    bool MoveBlock(uint32_t from, uint32_t to, uint32_t count);
    bool RemoveThrough(unsigned char byte);
    bool RemoveWhitespace();
    // Removes white space before the first occurrence of byte (false, nothing
    // changed, when the byte is absent).
    bool RemoveWhitespaceBefore(unsigned char byte);
    bool TrimLeft();
    bool TrimRight();
    // Case-sensitive; each replacement is skipped over. An empty or null from
    // fails; a null to replaces by nothing.
    bool ReplaceAll(const char* from, const char* to);
    bool MakeUpper();
    bool MakeLower();
    bool Widen();   // each byte becomes a 16-bit little-endian unit
    bool Narrow();  // keeps every second byte (the low bytes)

    // --- reading ---
    bool GetNumber(uint32_t position, uint32_t width, uint16_t& value) const;
    bool GetNumber(uint32_t position, uint32_t width, uint32_t& value) const;
    bool CopyOut(uint32_t position, uint32_t count, void* destination,
                 uint32_t destinationSize) const;
    uint32_t CopyToText(char* destination, uint32_t size) const;
    bool Substring(uint32_t start, uint32_t count, KSTRING* out) const;
    bool CopyTo(KSTRING* out) const;
    bool Contains(unsigned char byte) const;
    bool FindChar(unsigned char byte, uint32_t start, uint32_t& position) const;
    bool FindCharBackward(unsigned char byte, uint32_t start, uint32_t& position) const;
    bool SkipChar(unsigned char byte, uint32_t start, uint32_t& position) const;
    bool SkipCharBackward(unsigned char byte, uint32_t start, uint32_t& position) const;

    // --- comparing and searching ---
    // 0 equal; -1 when this string's byte is greater, +1 when the argument's is.
    int CompareAt(uint32_t position, const void* bytes, uint32_t count, bool caseSensitive) const;
    int CompareAt(uint32_t position, const KSTRING* other, bool caseSensitive) const;
    int ComparePrefix(uint32_t position, const void* bytes, uint32_t count,
                      bool caseSensitive) const;
    int Compare(const void* bytes, uint32_t count, bool caseSensitive) const;
    int Compare(const KSTRING* other, bool caseSensitive) const;
    int Compare(const char* text, bool caseSensitive) const;
    int StartsWith(const void* bytes, uint32_t count, bool caseSensitive) const;
    // occurrence n > 0: the n-th from the start; n < 0: the (-n)-th from the end.
    bool Find(const void* bytes, uint32_t count, bool caseSensitive, int occurrence,
              uint32_t& position) const;
    bool FindIn(const void* bytes, uint32_t count, bool caseSensitive, int occurrence,
                uint32_t& position) const;
    // This string is a wildcard pattern ("?" any byte, "#" a digit, "*" any
    // run, "^" quotes the next wildcard) matched against the start of text.
    bool Match(const void* text, uint32_t count, bool caseSensitive, uint32_t& consumed) const;
    bool MatchWhole(const void* text, uint32_t count, bool caseSensitive) const;
    bool MatchWhole(const KSTRING* text, bool caseSensitive) const;
    bool FindMatch(const void* text, uint32_t count, bool caseSensitive, int occurrence,
                   uint32_t& position) const;

    // --- escapes and hex text ---
    bool EscapeNonPrintable();
    bool EscapeAll();
    bool Unescape();  // false on a malformed escape, keeping what was converted
    bool BytesToHex();
    bool HexToBytes();  // false on a non-hex byte, keeping what was converted
    bool HexToBytesQuoted(bool& open);
    bool MakePrintable(bool controls, bool hexForControls, bool backslashStyle, bool printablesToo,
                       bool highBytes, bool keepLineBreaks);

    // --- numbers in text ---
    static constexpr uint32_t kToEnd = 0xFFFFFFFFu;
    bool SkipWhitespace(uint32_t start, uint32_t& position) const;
    // Values wrap as unsigned 32-bit numbers.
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
    // Pairs (either order) up to the first pair with a negative first value.
    bool AllInRanges(int low1, int high1, int low2 = -1, int high2 = -1, int low3 = -1,
                     int high3 = -1, int low4 = -1, int high4 = -1, int low5 = -1, int high5 = -1,
                     int low6 = -1, int high6 = -1, int low7 = -1, int high7 = -1, int low8 = -1,
                     int high8 = -1, int low9 = -1, int high9 = -1, int low10 = -1, int high10 = -1,
                     int low11 = -1, int high11 = -1, int low12 = -1, int high12 = -1,
                     int low13 = -1, int high13 = -1, int low14 = -1, int high14 = -1,
                     int low15 = -1, int high15 = -1) const;

    // --- direct access ---
    uint32_t length() const { return length_; }
    unsigned char* data() { return buffer_; }
    const unsigned char* data() const { return buffer_; }
    const char* text() const { return reinterpret_cast<const char*>(buffer_); }
    bool isFixed() const { return fixed_; }
    bool isAutoResize() const { return autoResize_; }
    bool isBorrowed() const { return borrowed_; }
    uint32_t growthIncrement() const { return growthIncrement_; }
    // Hex escapes: clear writes a backslash and two digits, set a backslash,
    // "x" and two digits. Constructors clear it.
    void setEscapeWithX(bool on) { escapeWithX_ = on; }
    bool escapeWithX() const { return escapeWithX_; }

private:
    using Unit = unsigned char;
    static constexpr uint32_t kInitialIncrement = 200;
    template <class S>
    friend struct rellith::detail::StringOps;

    // The field order is the one layout every user of the class shares.
    uint32_t growthIncrement_ = kInitialIncrement;
    uint32_t growthRequests_ = 0;
    bool firstGrowth_ = true;
    bool autoResize_ = true;
    bool fixed_ = false;
    bool borrowed_ = false;
    bool escapeWithX_ = false;
    uint32_t capacity_ = 0;
    unsigned char* buffer_ = nullptr;
    uint32_t length_ = 0;
};

namespace rellith {

RELLITH_API bool IsDecimalDigit(int c);
// Compare two C strings over their common length (first smaller: -1); when
// equal there and lengthMatters is set, the longer one is the greater.
RELLITH_API int CompareText(const char* a, const char* b, bool lengthMatters);
RELLITH_API int CompareTextNoCase(const char* a, const char* b, bool lengthMatters);
// Compare n bytes; n is first cut to the shorter length unless exact is set.
// Comparison stops at a terminator both strings share.
RELLITH_API int CompareTextN(const char* a, const char* b, uint32_t n, bool exact);
RELLITH_API int CompareTextNoCaseN(const char* a, const char* b, uint32_t n, bool exact);
// The difference of the upper-cased characters at the first mismatch.
RELLITH_API int CompareNoCase(const char* a, const char* b);
// n bytes at most, a-z folded, -1/0/+1.
RELLITH_API int CompareNoCaseN(const char* a, const char* b, uint32_t n);
// Reads dotted decimal numbers ("1.2.33") into values (at most maximum).
// True when the whole string was consumed; position and count say how far it
// came. A step that consumes nothing stores and counts a 0 and stops.
RELLITH_API bool ParseNumberList(const KSTRING* string, uint32_t& position, uint32_t maximum,
                                 uint32_t& count, uint32_t* values);
RELLITH_API bool ParseNumberList(const void* bytes, uint32_t byteCount, uint32_t& position,
                                 uint32_t maximum, uint32_t& count, uint32_t* values);

}  // namespace rellith
