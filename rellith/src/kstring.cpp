/*
 * Implements the KSTRING byte string, mostly by forwarding each method to the StringOps<KSTRING>
 * routines with the object and its raw buffer and length. Constructors set the autoResize and
 * fixed flags first, then either copy the given bytes into owned storage or borrow a caller's
 * buffer. A few methods work on the buffer directly: Widen and Narrow convert between one-byte and
 * two-byte units, the copy-out methods clamp their ranges, and MakePrintable builds the new
 * contents in a vector before swapping them in. Free comparison helpers in rellith treat a null
 * text as empty, and ParseNumberList reads numbers from a string or from bare bytes.
 */
#include "rellith/kstring.h"

#include <vector>

#include "string_core.h"

using Ops = rellith::detail::StringOps<KSTRING>;
using rellith::detail::textLength;

namespace {

const unsigned char* bytesOf(const void* p) {
    return static_cast<const unsigned char*>(p);
}

// A separate overload is needed because static_cast cannot convert const char* to const unsigned
// char*.
const unsigned char* bytesOf(const char* p) {
    return reinterpret_cast<const unsigned char*>(p);
}

// Control-character names, each three characters ("[" and "]" are added).
constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           " BS", " HT", " LF", " VT", " FF", " CR", " SO", " SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", " EM", "SUB", "ESC", " FS", " GS", " RS", " US"};

}  // namespace

// ------------------------------------------------------------ construction

KSTRING::KSTRING() {
    // An empty string with room for 200 bytes; the flags keep their defaults.
    Ops::initOwned(*this, nullptr, 0, 200);
}

KSTRING::KSTRING(uint32_t capacity, bool autoResize) {
    // The flags are set before the Ops call, so they are already in place when storage is set up.
    autoResize_ = autoResize;
    Ops::initOwned(*this, nullptr, 0, capacity);
}

KSTRING::KSTRING(const char* text, bool autoResize, bool fixed) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    uint32_t n = textLength(text);
    // Capacity equals the text length, so the copy starts with no spare room.
    Ops::initOwned(*this, bytesOf(text), n, n);
}

KSTRING::KSTRING(char* text, bool autoResize, bool fixed, bool borrow) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    uint32_t n = textLength(text);
    // Borrowing needs a real buffer; a null text falls through to an owned copy.
    if (borrow && text)
        Ops::initBorrowed(*this, reinterpret_cast<unsigned char*>(text), n);
    else
        Ops::initOwned(*this, bytesOf(text), n, n);
}

KSTRING::KSTRING(const void* bytes, uint32_t count, bool autoResize, bool fixed) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    // A null pointer gives empty contents but still reserves count bytes, e.g. (nullptr, 64)
    // yields length 0 with room for 64.
    Ops::initOwned(*this, bytesOf(bytes), bytes ? count : 0, count);
}

KSTRING::KSTRING(void* bytes, uint32_t count, bool autoResize, bool fixed, bool borrow) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    if (borrow && bytes)
        Ops::initBorrowed(*this, static_cast<unsigned char*>(bytes), count);
    else
        Ops::initOwned(*this, bytesOf(bytes), bytes ? count : 0, count);
}

// Copies only other's bytes; the flags come from the arguments, and capacity is other's length,
// not its capacity.
KSTRING::KSTRING(const KSTRING& other, bool autoResize, bool fixed) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    Ops::initOwned(*this, other.buffer_, other.length_, other.length_);
}

KSTRING::KSTRING(const KSTRING& other) {
    Ops::copyFrom(*this, other);
}

KSTRING& KSTRING::operator=(const KSTRING& other) {
    // Guards self-assignment, since release runs on this object before copyFrom reads from other.
    if (this != &other) {
        Ops::release(*this);
        Ops::copyFrom(*this, other);
    }
    return *this;
}

KSTRING::~KSTRING() {
    Ops::release(*this);
}

// ---------------------------------------------------------------- storage

void KSTRING::ResetGrowth() {
    Ops::resetGrowth(*this);
}
bool KSTRING::Resize(uint32_t size, bool reset) {
    return Ops::resize(*this, size, reset);
}
bool KSTRING::GrowFor(uint32_t needed) {
    return Ops::growFor(*this, needed);
}
bool KSTRING::SetLength(uint32_t n) {
    return Ops::setLength(*this, n);
}

// ------------------------------------------------------ assign and append

bool KSTRING::Assign(const KSTRING* other) {
    // A null other empties this string instead of failing.
    return other ? Ops::assign(*this, other->buffer_, other->length_)
                 : Ops::assign(*this, nullptr, 0);
}

bool KSTRING::Assign(const char* text) {
    return Ops::assign(*this, bytesOf(text), textLength(text));
}

bool KSTRING::Assign(const void* bytes, uint32_t count) {
    return Ops::assign(*this, bytesOf(bytes), count);
}

bool KSTRING::AssignChar(unsigned char byte) {
    return Ops::assign(*this, &byte, 1);
}

bool KSTRING::AssignRange(const void* bytes, uint32_t count, uint32_t from, uint32_t to) {
    return Ops::assignRange(*this, bytesOf(bytes), count, from, to);
}

bool KSTRING::AssignRange(const KSTRING* source, uint32_t from, uint32_t to) {
    // A null source fails and leaves this string untouched.
    return source && Ops::assignRange(*this, source->buffer_, source->length_, from, to);
}

bool KSTRING::Append(const KSTRING* other) {
    // Unlike Assign, a null other is a failure, not an empty append.
    return other && Ops::append(*this, other->buffer_, other->length_);
}

bool KSTRING::Append(const void* bytes, uint32_t count) {
    return Ops::append(*this, bytesOf(bytes), count);
}

bool KSTRING::Append(const char* text) {
    return text && Ops::append(*this, bytesOf(text), textLength(text));
}

bool KSTRING::AppendChar(unsigned char byte) {
    return Ops::append(*this, &byte, 1);
}

bool KSTRING::AppendRepeated(unsigned char byte, uint32_t count) {
    return Ops::appendRepeated(*this, byte, count);
}

bool KSTRING::PrependRepeated(unsigned char byte, uint32_t count) {
    return Ops::prependRepeated(*this, byte, count);
}

bool KSTRING::InsertAt(const void* bytes, uint32_t count, uint32_t position) {
    return Ops::insert(*this, bytesOf(bytes), count, position);
}

bool KSTRING::InsertAt(const KSTRING* other, uint32_t position) {
    return other && Ops::insert(*this, other->buffer_, other->length_, position);
}

bool KSTRING::InsertAt(const char* text, uint32_t position) {
    return Ops::insert(*this, bytesOf(text), textLength(text), position);
}

bool KSTRING::WriteAt(uint32_t position, const void* bytes, uint32_t count) {
    return Ops::writeAt(*this, position, bytesOf(bytes), count);
}

bool KSTRING::OverwriteRange(uint32_t from, uint32_t to, const void* bytes, uint32_t count) {
    return Ops::overwriteRange(*this, from, to, bytesOf(bytes), count);
}

// The third Ops argument is the byte size of the value (1, 2 or 4), passed along with the caller's
// width.
bool KSTRING::PutNumber(int position, uint8_t value, uint32_t width) {
    return Ops::putNumber(*this, position, value, 1, width);
}
bool KSTRING::PutNumber(int position, uint16_t value, uint32_t width) {
    return Ops::putNumber(*this, position, value, 2, width);
}
bool KSTRING::PutNumber(int position, uint32_t value, uint32_t width) {
    return Ops::putNumber(*this, position, value, 4, width);
}
bool KSTRING::PutNumber(int position, int value, uint32_t width) {
    // A negative int is stored as its 32-bit pattern, e.g. -1 goes in as 0xFFFFFFFF.
    return Ops::putNumber(*this, position, static_cast<uint32_t>(value), 4, width);
}

bool KSTRING::AppendNumber(uint8_t value, uint32_t width) {
    // Appending is a put at the current length, cast to the int position PutNumber takes.
    return PutNumber(static_cast<int>(length_), value, width);
}
bool KSTRING::AppendNumber(uint16_t value, uint32_t width) {
    return PutNumber(static_cast<int>(length_), value, width);
}
bool KSTRING::AppendNumber(uint32_t value, uint32_t width) {
    return PutNumber(static_cast<int>(length_), value, width);
}
bool KSTRING::AppendNumber(int value, uint32_t width) {
    return PutNumber(static_cast<int>(length_), value, width);
}

KSTRING KSTRING::operator+(const KSTRING& other) const {
    // The result is sized for both parts and may grow, so the two appends fit.
    KSTRING result(length_ + other.length_, true);
    result.Append(this);
    result.Append(&other);
    return result;
}

KSTRING KSTRING::operator+(const char* text) const {
    // The text length is measured once and reused for both the capacity and the append.
    uint32_t n = textLength(text);
    KSTRING result(length_ + n, true);
    result.Append(this);
    result.Append(bytesOf(text), n);
    return result;
}

// ---------------------------------------------------------- remove and edit

bool KSTRING::Remove(uint32_t position, uint32_t count) {
    return Ops::remove(*this, position, count);
}

bool KSTRING::MoveBlock(uint32_t from, uint32_t to, uint32_t count) {
    return Ops::moveBlock(*this, from, to, count);
}

bool KSTRING::RemoveThrough(unsigned char byte) {
    return Ops::removeThrough(*this, byte);
}
bool KSTRING::RemoveWhitespace() {
    return Ops::removeSpaceIn(*this, 0, length_);
}
bool KSTRING::RemoveWhitespaceBefore(unsigned char byte) {
    return Ops::removeSpaceBefore(*this, byte);
}
bool KSTRING::TrimLeft() {
    return Ops::trimLeft(*this);
}
bool KSTRING::TrimRight() {
    return Ops::trimRight(*this);
}

bool KSTRING::ReplaceAll(const char* from, const char* to) {
    return Ops::replaceAll(*this, bytesOf(from), textLength(from), bytesOf(to), textLength(to));
}

bool KSTRING::MakeUpper() {
    return Ops::makeUpper(*this);
}
bool KSTRING::MakeLower() {
    return Ops::makeLower(*this);
}

bool KSTRING::Widen() {
    // The doubled length is computed in 64 bits so that a length of 2^31 or more does not wrap to
    // a small size.
    if (!Ops::ensureRoom(*this, uint64_t{length_} * 2))
        return false;
    // Runs from the last unit back, because each unit moves to twice its index; forward, "AB"
    // would overwrite byte 1 with 'B' before reading it, while backward it yields "A\0B\0".
    for (uint32_t i = length_; i-- > 0;) {
        buffer_[2 * i] = buffer_[i];
        buffer_[2 * i + 1] = 0;
    }
    length_ *= 2;
    Ops::terminate(*this);
    return true;
}

bool KSTRING::Narrow() {
    // A fixed string is never narrowed.
    if (fixed_)
        return false;
    // Keeps the even-indexed bytes; forward order is fine since index i never passes 2i. With an
    // odd length such as 5 ("A\0B\0C"), three bytes are written but length becomes 2, giving "AB".
    for (uint32_t i = 0; 2 * i < length_; ++i)
        buffer_[i] = buffer_[2 * i];
    length_ /= 2;
    Ops::terminate(*this);
    return true;
}

// ------------------------------------------------------------------ reading

bool KSTRING::GetNumber(uint32_t position, uint32_t width, uint16_t& value) const {
    // Reads through a 32-bit value and truncates; on failure value is left unchanged.
    uint32_t v = 0;
    if (!Ops::getNumber(*this, position, width, 2, v))
        return false;
    value = static_cast<uint16_t>(v);
    return true;
}

bool KSTRING::GetNumber(uint32_t position, uint32_t width, uint32_t& value) const {
    return Ops::getNumber(*this, position, width, 4, value);
}

bool KSTRING::CopyOut(uint32_t position, uint32_t count, void* destination,
                      uint32_t destinationSize) const {
    // The copy is limited by destinationSize, and the bound check runs in 64 bits to avoid wrap.
    // With position 10, count 8, size 4 and length 12, n is 4 and 14 > 12, so it fails and copies
    // nothing.
    uint32_t n = count < destinationSize ? count : destinationSize;
    if (!destination || uint64_t{position} + n > length_)
        return false;
    std::memcpy(destination, buffer_ + position, n);
    return true;
}

uint32_t KSTRING::CopyToText(char* destination, uint32_t size) const {
    if (!destination)
        return 0;
    // Copies up to size bytes and writes a terminator only if room is left; length 5 into size 5
    // gives five bytes and no terminator. Returns the bytes copied.
    uint32_t n = length_ < size ? length_ : size;
    std::memcpy(destination, buffer_, n);
    if (n < size)
        destination[n] = 0;
    return n;
}

bool KSTRING::Substring(uint32_t start, uint32_t count, KSTRING* out) const {
    if (!out)
        return false;
    // Clamps to what lies after start: length 10, start 7, count 5 assigns 3 bytes; a start past
    // the end assigns nothing.
    uint32_t available = start < length_ ? length_ - start : 0;
    if (count > available)
        count = available;
    return out->Assign(buffer_ + (start < length_ ? start : length_), count);
}

bool KSTRING::CopyTo(KSTRING* out) const {
    return out && out->Assign(this);
}

bool KSTRING::Contains(unsigned char byte) const {
    // Only the yes or no answer is wanted; the found position is thrown away.
    uint32_t at = 0;
    return Ops::findUnit(*this, byte, 0, at);
}

bool KSTRING::FindChar(unsigned char byte, uint32_t start, uint32_t& position) const {
    return Ops::findUnit(*this, byte, start, position);
}

bool KSTRING::FindCharBackward(unsigned char byte, uint32_t start, uint32_t& position) const {
    return Ops::findUnitBackward(*this, byte, start, position);
}

bool KSTRING::SkipChar(unsigned char byte, uint32_t start, uint32_t& position) const {
    return Ops::skipUnit(*this, byte, start, position);
}

bool KSTRING::SkipCharBackward(unsigned char byte, uint32_t start, uint32_t& position) const {
    return Ops::skipUnitBackward(*this, byte, start, position);
}

// ------------------------------------------------------- compare and search

int KSTRING::CompareAt(uint32_t position, const void* bytes, uint32_t count,
                       bool caseSensitive) const {
    // The last argument is false here and true in ComparePrefix; that flag is the only difference
    // between the two.
    return Ops::compareAt(*this, position, bytesOf(bytes), count, caseSensitive, false);
}

int KSTRING::CompareAt(uint32_t position, const KSTRING* other, bool caseSensitive) const {
    return other ? CompareAt(position, other->buffer_, other->length_, caseSensitive)
                 : CompareAt(position, nullptr, 0, caseSensitive);
}

int KSTRING::ComparePrefix(uint32_t position, const void* bytes, uint32_t count,
                           bool caseSensitive) const {
    return Ops::compareAt(*this, position, bytesOf(bytes), count, caseSensitive, true);
}

int KSTRING::Compare(const void* bytes, uint32_t count, bool caseSensitive) const {
    return Ops::compare(*this, bytesOf(bytes), count, caseSensitive);
}

int KSTRING::Compare(const KSTRING* other, bool caseSensitive) const {
    return other ? Ops::compare(*this, other->buffer_, other->length_, caseSensitive)
                 : Ops::compare(*this, nullptr, 0, caseSensitive);
}

int KSTRING::Compare(const char* text, bool caseSensitive) const {
    return Ops::compare(*this, bytesOf(text), textLength(text), caseSensitive);
}

int KSTRING::StartsWith(const void* bytes, uint32_t count, bool caseSensitive) const {
    return Ops::startsWith(*this, bytesOf(bytes), count, caseSensitive);
}

bool KSTRING::Find(const void* bytes, uint32_t count, bool caseSensitive, int occurrence,
                   uint32_t& position) const {
    // Searches for the given bytes inside this string; FindIn below swaps the roles and searches
    // this string inside the given bytes.
    return Ops::findIn(buffer_, length_, bytesOf(bytes), count, caseSensitive, occurrence,
                       position);
}

bool KSTRING::FindIn(const void* bytes, uint32_t count, bool caseSensitive, int occurrence,
                     uint32_t& position) const {
    return Ops::findIn(bytesOf(bytes), count, buffer_, length_, caseSensitive, occurrence,
                       position);
}

bool KSTRING::Match(const void* text, uint32_t count, bool caseSensitive,
                    uint32_t& consumed) const {
    return Ops::match(*this, bytesOf(text), count, caseSensitive, consumed);
}

bool KSTRING::MatchWhole(const void* text, uint32_t count, bool caseSensitive) const {
    uint32_t consumed = 0;
    // Succeeds only if the match used every byte of text.
    return Match(text, count, caseSensitive, consumed) && consumed == count;
}

bool KSTRING::MatchWhole(const KSTRING* text, bool caseSensitive) const {
    return text && MatchWhole(text->buffer_, text->length_, caseSensitive);
}

bool KSTRING::FindMatch(const void* text, uint32_t count, bool caseSensitive, int occurrence,
                        uint32_t& position) const {
    return Ops::findMatch(*this, bytesOf(text), count, caseSensitive, occurrence, position);
}

// ------------------------------------------------------ escapes and hex text

bool KSTRING::EscapeNonPrintable() {
    return Ops::escape(*this, false);
}
bool KSTRING::EscapeAll() {
    return Ops::escape(*this, true);
}
bool KSTRING::Unescape() {
    return Ops::unescape(*this);
}
bool KSTRING::BytesToHex() {
    return Ops::bytesToHex(*this);
}

bool KSTRING::HexToBytes() {
    // Unquoted hex; the short-end and open-quote reports are discarded.
    bool shortEnd = false;
    bool open = false;
    return Ops::hexToUnits(*this, false, false, shortEnd, open);
}

bool KSTRING::HexToBytesQuoted(bool& open) {
    bool shortEnd = false;
    bool quoteOpen = false;
    bool ok = Ops::hexToUnits(*this, true, false, shortEnd, quoteOpen);
    // Reports open when a quote was left open or the input ended short.
    open = quoteOpen || shortEnd;
    return ok;
}

bool KSTRING::MakePrintable(bool controls, bool hexForControls, bool backslashStyle,
                            bool printablesToo, bool highBytes, bool keepLineBreaks) {
    // A fixed string is refused; other strings get fully rebuilt contents.
    if (fixed_)
        return false;
    std::vector<unsigned char> out;
    // Only a size hint, since hex forms take more than two bytes per input byte.
    out.reserve(length_ * 2);
    auto pushText = [&out](const char* t) {
        while (*t)
            out.push_back(static_cast<unsigned char>(*t++));
    };
    auto pushHexForm = [&](unsigned char c) {
        if (backslashStyle) {
            Ops::pushByteEscape(*this, out, c);
        } else {
            pushText("[0x");
            Ops::pushHex(out, c, 2);
            out.push_back(']');
        }
    };
    // A CR or LF that may start a CR LF or LF CR pair.
    int pendingBreak = -1;
    for (uint32_t i = 0; i < length_; ++i) {
        unsigned char c = buffer_[i];
        bool isBreak = c == '\r' || c == '\n';
        // With backslash escapes, a literal backslash is doubled unless printables are already
        // being hex-encoded.
        if (c == '\\' && !printablesToo && backslashStyle) {
            pushText("\\\\");
        } else if (c < 0x20 && controls) {
            if (hexForControls) {
                pushHexForm(c);
            } else {
                out.push_back('[');
                // Each name is three characters, so 0x0D becomes "[ CR]".
                pushText(kControlNames[c]);
                out.push_back(']');
            }
            // With keepLineBreaks, "\r\n" becomes "[ CR][ LF]\r\n", and "\n\r" also ends in
            // "\r\n". A lone break or a repeat such as CR CR adds no real break, since pending
            // then matches c. Both continues skip the reset below.
            if (keepLineBreaks && isBreak) {
                if (pendingBreak >= 0 && pendingBreak != c) {
                    pushText("\r\n");
                    pendingBreak = -1;
                    continue;
                }
                pendingBreak = c;
                continue;
            }
        } else if ((c == 0x7F && controls) || (c >= 0x80 && highBytes) ||
                   (c >= 0x20 && c <= 0x7E && printablesToo)) {
            pushHexForm(c);
        } else {
            // Copied as is, including control bytes when controls is false.
            out.push_back(c);
        }
        // Any byte other than a kept line break clears a pending break.
        pendingBreak = -1;
    }
    return Ops::replaceContents(*this, out);
}

// --------------------------------------------------------- numbers in text

bool KSTRING::SkipWhitespace(uint32_t start, uint32_t& position) const {
    return Ops::skipParseSpace(*this, start, position);
}

int32_t KSTRING::ParseDecimal(uint32_t start, uint32_t end, uint32_t& consumed) const {
    bool negative = false;
    // The sign report is dropped; the parsed value is returned as int32.
    return static_cast<int32_t>(Ops::parseNumber(*this, start, end, false, consumed, negative));
}

uint32_t KSTRING::ParseHex(uint32_t start, uint32_t end, uint32_t& consumed) const {
    bool negative = false;
    return Ops::parseNumber(*this, start, end, true, consumed, negative);
}

bool KSTRING::TakeInteger(int32_t& value) {
    uint32_t v = 0;
    // The true argument asks for a signed parse; value is untouched on failure.
    if (!Ops::takeNumber(*this, true, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool KSTRING::TakeUnsigned(uint32_t& value) {
    return Ops::takeNumber(*this, false, value);
}

bool KSTRING::AllInRanges(int low1, int high1, int low2, int high2, int low3, int high3, int low4,
                          int high4, int low5, int high5, int low6, int high6, int low7, int high7,
                          int low8, int high8, int low9, int high9, int low10, int high10,
                          int low11, int high11, int low12, int high12, int low13, int high13,
                          int low14, int high14, int low15, int high15) const {
    // Packs the fifteen low/high pairs into one array, passed with a pair count of 15.
    const int pairs[30] = {low1,  high1,  low2,  high2,  low3,  high3,  low4,  high4,
                           low5,  high5,  low6,  high6,  low7,  high7,  low8,  high8,
                           low9,  high9,  low10, high10, low11, high11, low12, high12,
                           low13, high13, low14, high14, low15, high15};
    return Ops::allInRanges(*this, pairs, 15);
}

// ------------------------------------------------------------ free helpers

namespace rellith {

bool IsDecimalDigit(int c) {
    return c >= '0' && c <= '9';
}

namespace {

// Null texts compare as empty. Without lengthMatters a text that prefixes the other compares
// equal, so "AB" and "ABC" give 0, or -1 when length matters.
int compareTexts(const char* a, const char* b, bool lengthMatters, bool fold) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    size_t i = 0;
    for (; a[i] && b[i]; ++i) {
        uint32_t x = static_cast<unsigned char>(a[i]);
        uint32_t y = static_cast<unsigned char>(b[i]);
        if (fold) {
            x = detail::foldUpper(x);
            y = detail::foldUpper(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (!lengthMatters || (!a[i] && !b[i]))
        return 0;
    return a[i] ? 1 : -1;
}

// Without exact, n is cut to the shorter text, so "AB" against "ABC" with n = 3 compares only two
// bytes and gives 0; with exact, the terminator meets 'C' and gives -1.
int compareTextsN(const char* a, const char* b, uint32_t n, bool exact, bool fold) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    if (!exact) {
        uint32_t shorter = std::min(textLength(a), textLength(b));
        if (n > shorter)
            n = shorter;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t x = static_cast<unsigned char>(a[i]);
        uint32_t y = static_cast<unsigned char>(b[i]);
        if (fold) {
            x = detail::foldUpper(x);
            y = detail::foldUpper(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
        // Reached only when both bytes are equal, so a zero here means both texts ended.
        if (x == 0)
            break;  // both strings end here
    }
    return 0;
}

}  // namespace

int CompareText(const char* a, const char* b, bool lengthMatters) {
    return compareTexts(a, b, lengthMatters, false);
}

int CompareTextNoCase(const char* a, const char* b, bool lengthMatters) {
    return compareTexts(a, b, lengthMatters, true);
}

int CompareTextN(const char* a, const char* b, uint32_t n, bool exact) {
    return compareTextsN(a, b, n, exact, false);
}

int CompareTextNoCaseN(const char* a, const char* b, uint32_t n, bool exact) {
    return compareTextsN(a, b, n, exact, true);
}

int CompareNoCase(const char* a, const char* b) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    // Returns the difference of the folded bytes, not just -1, 0 or 1, and stops at a shared
    // terminator.
    for (size_t i = 0;; ++i) {
        int x = static_cast<int>(detail::foldUpper(static_cast<unsigned char>(a[i])));
        int y = static_cast<int>(detail::foldUpper(static_cast<unsigned char>(b[i])));
        if (x != y || x == 0)
            return x - y;
    }
}

int CompareNoCaseN(const char* a, const char* b, uint32_t n) {
    // Always an exact comparison, with case folded.
    return compareTextsN(a, b, n, true, true);
}

bool ParseNumberList(const KSTRING* string, uint32_t& position, uint32_t maximum, uint32_t& count,
                     uint32_t* values) {
    // A null string fails without touching position or count.
    if (!string)
        return false;
    return Ops::parseNumberList(*string, position, maximum, count, values);
}

bool ParseNumberList(const void* bytes, uint32_t byteCount, uint32_t& position, uint32_t maximum,
                     uint32_t& count, uint32_t* values) {
    // Null bytes fail without touching position or count.
    if (!bytes)
        return false;
    // Read only: a borrowed, fixed string without auto-resize over the bytes.
    KSTRING view(const_cast<void*>(bytes), byteCount, false, true, true);
    return Ops::parseNumberList(view, position, maximum, count, values);
}

}  // namespace rellith
