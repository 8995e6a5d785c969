/*
 * KWSTRING is a string of 16-bit units, and nearly every member here forwards to the shared
 * StringOps templates (Ops for this class, ByteOps for the byte string KSTRING). The members read
 * and change the same state: buffer_, length_ and the autoResize_ and fixed_ flags. Each
 * constructor sets the flags before calling initOwned or initBorrowed, because the init step runs
 * with them already in place. The conversion members at the end move data between units and
 * KSTRING bytes through three local helpers. walkRange picks the indices in order, unitsFromBytes
 * pairs bytes into units, and bytesOfUnits splits units into bytes, always low byte first.
 */
#include "rellith/kwstring.h"

#include <vector>

#include "string_core.h"

using Ops = rellith::detail::StringOps<KWSTRING>;
using ByteOps = rellith::detail::StringOps<KSTRING>;
using rellith::detail::textLength;

namespace {

// Walks first..last inclusive, downwards when last < first; false when either
// index is outside count.
template <class F>
bool walkRange(uint32_t count, uint32_t first, uint32_t last, F&& visit) {
    // Both ends must be valid indices, so a range can never be empty. A caller with zero elements
    // cannot form last = count - 1 and must handle that case first.
    if (first >= count || last >= count)
        return false;
    if (first <= last) {
        for (uint32_t i = first; i <= last; ++i)
            visit(i);
    } else {
        // Starting at first + 1 and decrementing in the test avoids unsigned wrap when last is 0.
        // For example, first 3 and last 1 visit 3, 2 and 1, and the loop stops when i reaches 1 in
        // the test.
        for (uint32_t i = first + 1; i-- > last;)
            visit(i);
    }
    return true;
}

// Units made of consecutive byte pairs of the walked range, low byte first.
bool unitsFromBytes(const unsigned char* bytes, uint32_t count, uint32_t first, uint32_t last,
                    std::vector<char16_t>& units) {
    if (!bytes)
        return false;
    // The bytes are gathered in walk order first, so a downward range pairs them in reversed
    // order.
    std::vector<unsigned char> walked;
    if (!walkRange(count, first, last, [&](uint32_t i) { walked.push_back(bytes[i]); }))
        return false;
    units.clear();
    // A trailing odd byte is dropped. With five walked bytes, units are built from bytes 0-1 and
    // 2-3, and byte 4 is ignored. For example, the bytes 0x41, 0x00 give the unit 0x0041.
    for (size_t i = 0; i + 1 < walked.size(); i += 2)
        units.push_back(static_cast<char16_t>(walked[i] | (walked[i + 1] << 8)));
    return true;
}

}  // namespace

// ------------------------------------------------------------ construction

KWSTRING::KWSTRING() {
    // The default string starts empty with room for 200 units.
    Ops::initOwned(*this, nullptr, 0, 200);
}

KWSTRING::KWSTRING(uint32_t capacity, bool autoResize) {
    autoResize_ = autoResize;
    Ops::initOwned(*this, nullptr, 0, capacity);
}

KWSTRING::KWSTRING(const char16_t* text, bool autoResize, bool fixed) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    // The source is const, so it is copied into owned storage. The capacity equals the length,
    // leaving no spare room.
    uint32_t n = textLength(text);
    Ops::initOwned(*this, text, n, n);
}

KWSTRING::KWSTRING(char16_t* text, bool autoResize, bool fixed, bool borrow) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    uint32_t n = textLength(text);
    // Borrowing needs a non-null pointer. Otherwise the string falls back to owned storage.
    if (borrow && text)
        Ops::initBorrowed(*this, text, n);
    else
        Ops::initOwned(*this, text, n, n);
}

KWSTRING::KWSTRING(const char16_t* units, uint32_t count, bool autoResize, bool fixed) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    // A null source gives length 0, but a capacity of count units is still reserved.
    Ops::initOwned(*this, units, units ? count : 0, count);
}

KWSTRING::KWSTRING(char16_t* units, uint32_t count, bool autoResize, bool fixed, bool borrow) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    if (borrow && units)
        Ops::initBorrowed(*this, units, count);
    else
        Ops::initOwned(*this, units, units ? count : 0, count);
}

KWSTRING::KWSTRING(const KWSTRING& other, bool autoResize, bool fixed) {
    autoResize_ = autoResize;
    fixed_ = fixed;
    // This copies only the other string's units. The flags come from the arguments, not from
    // other.
    Ops::initOwned(*this, other.buffer_, other.length_, other.length_);
}

KWSTRING::KWSTRING(const KWSTRING& other) {
    Ops::copyFrom(*this, other);
}

KWSTRING& KWSTRING::operator=(const KWSTRING& other) {
    if (this != &other) {
        // The self-check above matters here. Without it, the string would release its own buffer
        // before copying from it.
        Ops::release(*this);
        Ops::copyFrom(*this, other);
    }
    return *this;
}

KWSTRING::~KWSTRING() {
    Ops::release(*this);
}

// ---------------------------------------------------------------- storage

void KWSTRING::ResetGrowth() {
    Ops::resetGrowth(*this);
}
bool KWSTRING::Resize(uint32_t size, bool reset) {
    return Ops::resize(*this, size, reset);
}
bool KWSTRING::GrowFor(uint32_t needed) {
    return Ops::growFor(*this, needed);
}
bool KWSTRING::SetLength(uint32_t n) {
    return Ops::setLength(*this, n);
}

// ------------------------------------------------------ assign and append

bool KWSTRING::Assign(const KWSTRING* other) {
    // A null source clears this string and does not fail. This differs from Append and InsertAt
    // with a null KWSTRING, which return false.
    return other ? Ops::assign(*this, other->buffer_, other->length_)
                 : Ops::assign(*this, nullptr, 0);
}

bool KWSTRING::Assign(const char16_t* text) {
    return Ops::assign(*this, text, textLength(text));
}

bool KWSTRING::Assign(const char16_t* units, uint32_t count) {
    return Ops::assign(*this, units, count);
}

bool KWSTRING::AssignChar(char16_t unit) {
    // A single unit is assigned as a one-unit array taken from the parameter's address.
    return Ops::assign(*this, &unit, 1);
}

bool KWSTRING::AssignRange(const char16_t* units, uint32_t count, uint32_t from, uint32_t to) {
    return Ops::assignRange(*this, units, count, from, to);
}

bool KWSTRING::AssignRange(const KWSTRING* source, uint32_t from, uint32_t to) {
    return source && Ops::assignRange(*this, source->buffer_, source->length_, from, to);
}

bool KWSTRING::Append(const KWSTRING* other) {
    return other && Ops::append(*this, other->buffer_, other->length_);
}

bool KWSTRING::Append(const char16_t* units, uint32_t count) {
    return Ops::append(*this, units, count);
}

bool KWSTRING::Append(const char16_t* text) {
    // A null text fails here, while InsertAt(text) passes the pointer straight on to textLength.
    return text && Ops::append(*this, text, textLength(text));
}

bool KWSTRING::AppendChar(char16_t unit) {
    return Ops::append(*this, &unit, 1);
}

bool KWSTRING::AppendRepeated(char16_t unit, uint32_t count) {
    return Ops::appendRepeated(*this, unit, count);
}

bool KWSTRING::PrependRepeated(char16_t unit, uint32_t count) {
    return Ops::prependRepeated(*this, unit, count);
}

bool KWSTRING::InsertAt(const char16_t* units, uint32_t count, uint32_t position) {
    return Ops::insert(*this, units, count, position);
}

bool KWSTRING::InsertAt(const KWSTRING* other, uint32_t position) {
    return other && Ops::insert(*this, other->buffer_, other->length_, position);
}

bool KWSTRING::InsertAt(const char16_t* text, uint32_t position) {
    return Ops::insert(*this, text, textLength(text), position);
}

bool KWSTRING::WriteAt(uint32_t position, const char16_t* units, uint32_t count) {
    return Ops::writeAt(*this, position, units, count);
}

bool KWSTRING::OverwriteRange(uint32_t from, uint32_t to, const char16_t* units, uint32_t count) {
    return Ops::overwriteRange(*this, from, to, units, count);
}

bool KWSTRING::PutNumber(int position, uint8_t value, uint32_t width) {
    // The fourth argument is the size of the value in bytes: 1, 2 or 4 across the overloads. width
    // is passed separately.
    return Ops::putNumber(*this, position, value, 1, width);
}
bool KWSTRING::PutNumber(int position, uint16_t value, uint32_t width) {
    return Ops::putNumber(*this, position, value, 2, width);
}
bool KWSTRING::PutNumber(int position, uint32_t value, uint32_t width) {
    return Ops::putNumber(*this, position, value, 4, width);
}
bool KWSTRING::PutNumber(int position, int value, uint32_t width) {
    // A negative int goes through as its unsigned 32-bit pattern. For example, -1 is written as
    // 0xFFFFFFFF.
    return Ops::putNumber(*this, position, static_cast<uint32_t>(value), 4, width);
}

bool KWSTRING::AppendNumber(uint8_t value, uint32_t width) {
    // Appending is PutNumber at position length_, which is the current end of the string.
    return PutNumber(static_cast<int>(length_), value, width);
}
bool KWSTRING::AppendNumber(uint16_t value, uint32_t width) {
    return PutNumber(static_cast<int>(length_), value, width);
}
bool KWSTRING::AppendNumber(uint32_t value, uint32_t width) {
    return PutNumber(static_cast<int>(length_), value, width);
}
bool KWSTRING::AppendNumber(int value, uint32_t width) {
    return PutNumber(static_cast<int>(length_), value, width);
}

KWSTRING KWSTRING::operator+(const KWSTRING& other) const {
    // The result is sized up front for both parts and can grow, so the two appends need no extra
    // room.
    KWSTRING result(length_ + other.length_, true);
    result.Append(this);
    result.Append(&other);
    return result;
}

KWSTRING KWSTRING::operator+(const char16_t* text) const {
    uint32_t n = textLength(text);
    KWSTRING result(length_ + n, true);
    result.Append(this);
    result.Append(text, n);
    return result;
}

// ---------------------------------------------------------- remove and edit

bool KWSTRING::Remove(uint32_t position, uint32_t count) {
    return Ops::remove(*this, position, count);
}

bool KWSTRING::MoveBlock(uint32_t from, uint32_t to, uint32_t count) {
    return Ops::moveBlock(*this, from, to, count);
}

bool KWSTRING::RemoveThrough(char16_t unit) {
    return Ops::removeThrough(*this, unit);
}
bool KWSTRING::RemoveWhitespace() {
    // This covers the whole string, from 0 to length_.
    return Ops::removeSpaceIn(*this, 0, length_);
}
bool KWSTRING::RemoveWhitespaceBefore(char16_t unit) {
    return Ops::removeSpaceBefore(*this, unit);
}
bool KWSTRING::TrimLeft() {
    return Ops::trimLeft(*this);
}
bool KWSTRING::TrimRight() {
    return Ops::trimRight(*this);
}

bool KWSTRING::ReplaceAll(const char16_t* from, const char16_t* to) {
    return Ops::replaceAll(*this, from, textLength(from), to, textLength(to));
}

bool KWSTRING::MakeUpper() {
    return Ops::makeUpper(*this);
}
bool KWSTRING::MakeLower() {
    return Ops::makeLower(*this);
}

// ------------------------------------------------------------------ reading

bool KWSTRING::GetNumber(uint32_t position, uint32_t width, uint16_t& value) const {
    uint32_t v = 0;
    // The number is read as 2 bytes into a 32-bit temporary and then narrowed. value is left
    // unchanged on failure.
    if (!Ops::getNumber(*this, position, width, 2, v))
        return false;
    value = static_cast<uint16_t>(v);
    return true;
}

bool KWSTRING::GetNumber(uint32_t position, uint32_t width, uint32_t& value) const {
    return Ops::getNumber(*this, position, width, 4, value);
}

bool KWSTRING::CopyOut(uint32_t position, uint32_t count, char16_t* destination,
                       uint32_t destinationSize) const {
    // count is clipped to the destination size before the bounds check. So with count 10,
    // destinationSize 4, position 0 and length 6, four units are copied and the call returns true.
    uint32_t n = count < destinationSize ? count : destinationSize;
    // The sum is taken in 64 bits, so a large position cannot wrap past the length check.
    if (!destination || uint64_t{position} + n > length_)
        return false;
    std::memcpy(destination, buffer_ + position, n * sizeof(char16_t));
    return true;
}

bool KWSTRING::CopyOut(uint32_t position, uint32_t count, unsigned char* destination,
                       uint32_t destinationSize) const {
    // Each unit takes two bytes, so only destinationSize / 2 units fit. A unit 0x1234 is stored as
    // 0x34 then 0x12.
    uint32_t n = count < destinationSize / 2 ? count : destinationSize / 2;
    if (!destination || uint64_t{position} + n > length_)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        destination[2 * i] = static_cast<unsigned char>(buffer_[position + i] & 0xFF);
        destination[2 * i + 1] = static_cast<unsigned char>(buffer_[position + i] >> 8);
    }
    return true;
}

uint32_t KWSTRING::CopyToText(char16_t* destination, uint32_t size) const {
    if (!destination)
        return 0;
    uint32_t n = length_ < size ? length_ : size;
    std::memcpy(destination, buffer_, n * sizeof(char16_t));
    // A terminator is written only when there is room. With length 5 and size 5, five units are
    // copied with no terminator, and the count returned never includes it.
    if (n < size)
        destination[n] = 0;
    return n;
}

uint32_t KWSTRING::CopyToText(char* destination, uint32_t size) const {
    if (!destination)
        return 0;
    // Here size is in bytes. With size 7 and length 3, n is 3 and 2*3+2 = 8 exceeds 7, so no
    // two-byte terminator is written.
    uint32_t n = length_ < size / 2 ? length_ : size / 2;
    CopyOut(0, n, reinterpret_cast<unsigned char*>(destination), size);
    if (2 * uint64_t{n} + 2 <= size) {
        destination[2 * n] = 0;
        destination[2 * n + 1] = 0;
    }
    return n;
}

bool KWSTRING::Substring(uint32_t start, uint32_t count, KWSTRING* out) const {
    if (!out)
        return false;
    // start and count are clamped instead of rejected. With length 5, start 3 and count 10, units
    // 3-4 are assigned. A start past the end assigns an empty string and still succeeds.
    uint32_t available = start < length_ ? length_ - start : 0;
    if (count > available)
        count = available;
    return out->Assign(buffer_ + (start < length_ ? start : length_), count);
}

bool KWSTRING::CopyTo(KWSTRING* out) const {
    return out && out->Assign(this);
}

bool KWSTRING::Contains(char16_t unit) const {
    uint32_t at = 0;
    // The found position is discarded; only whether the unit occurs is returned.
    return Ops::findUnit(*this, unit, 0, at);
}

bool KWSTRING::FindChar(char16_t unit, uint32_t start, uint32_t& position) const {
    return Ops::findUnit(*this, unit, start, position);
}

bool KWSTRING::FindCharBackward(char16_t unit, uint32_t start, uint32_t& position) const {
    return Ops::findUnitBackward(*this, unit, start, position);
}

bool KWSTRING::SkipChar(char16_t unit, uint32_t start, uint32_t& position) const {
    return Ops::skipUnit(*this, unit, start, position);
}

bool KWSTRING::SkipCharBackward(char16_t unit, uint32_t start, uint32_t& position) const {
    return Ops::skipUnitBackward(*this, unit, start, position);
}

// ------------------------------------------------------- compare and search

int KWSTRING::CompareAt(uint32_t position, const char16_t* units, uint32_t count,
                        bool caseSensitive) const {
    return Ops::compareAt(*this, position, units, count, caseSensitive, false);
}

int KWSTRING::CompareAt(uint32_t position, const KWSTRING* other, bool caseSensitive) const {
    return other ? CompareAt(position, other->buffer_, other->length_, caseSensitive)
                 : CompareAt(position, nullptr, 0, caseSensitive);
}

int KWSTRING::ComparePrefix(uint32_t position, const char16_t* units, uint32_t count,
                            bool caseSensitive) const {
    return Ops::compareAt(*this, position, units, count, caseSensitive, true);
}

int KWSTRING::Compare(const char16_t* units, uint32_t count, bool caseSensitive) const {
    return Ops::compare(*this, units, count, caseSensitive);
}

int KWSTRING::Compare(const KWSTRING* other, bool caseSensitive) const {
    return other ? Ops::compare(*this, other->buffer_, other->length_, caseSensitive)
                 : Ops::compare(*this, nullptr, 0, caseSensitive);
}

int KWSTRING::Compare(const char16_t* text, bool caseSensitive) const {
    return Ops::compare(*this, text, textLength(text), caseSensitive);
}

int KWSTRING::StartsWith(const char16_t* units, uint32_t count, bool caseSensitive) const {
    return Ops::startsWith(*this, units, count, caseSensitive);
}

bool KWSTRING::Find(const char16_t* units, uint32_t count, bool caseSensitive, int occurrence,
                    uint32_t& position) const {
    // The given units are the pattern searched for in this string.
    return Ops::findIn(buffer_, length_, units, count, caseSensitive, occurrence, position);
}

bool KWSTRING::FindIn(const char16_t* units, uint32_t count, bool caseSensitive, int occurrence,
                      uint32_t& position) const {
    // The roles are swapped: this string is the pattern, searched for inside the given units.
    return Ops::findIn(units, count, buffer_, length_, caseSensitive, occurrence, position);
}

bool KWSTRING::Match(const char16_t* text, uint32_t count, bool caseSensitive,
                     uint32_t& consumed) const {
    return Ops::match(*this, text, count, caseSensitive, consumed);
}

bool KWSTRING::MatchWhole(const char16_t* text, uint32_t count, bool caseSensitive) const {
    uint32_t consumed = 0;
    // A match counts only if it consumes all count units of text. A match that stops early is
    // rejected.
    return Match(text, count, caseSensitive, consumed) && consumed == count;
}

bool KWSTRING::MatchWhole(const KWSTRING* text, bool caseSensitive) const {
    return text && MatchWhole(text->buffer_, text->length_, caseSensitive);
}

bool KWSTRING::FindMatch(const char16_t* text, uint32_t count, bool caseSensitive, int occurrence,
                         uint32_t& position) const {
    return Ops::findMatch(*this, text, count, caseSensitive, occurrence, position);
}

// ------------------------------------------------------ escapes and hex text

bool KWSTRING::EscapeNonPrintable() {
    return Ops::escape(*this, false);
}
bool KWSTRING::EscapeAll() {
    return Ops::escape(*this, true);
}
bool KWSTRING::Unescape() {
    return Ops::unescape(*this);
}
bool KWSTRING::BytesToHex() {
    return Ops::bytesToHex(*this);
}

bool KWSTRING::HexToBytes() {
    // The two flags that hexToUnits reports are discarded. Only the overall result is returned.
    bool shortEnd = false;
    bool open = false;
    return Ops::hexToUnits(*this, false, false, shortEnd, open);
}

bool KWSTRING::HexToBytesQuoted(bool& open) {
    bool shortEnd = false;
    bool quoteOpen = false;
    bool ok = Ops::hexToUnits(*this, true, true, shortEnd, quoteOpen);
    // open is reported as true when hexToUnits leaves a quote open or reports a short end.
    open = quoteOpen || shortEnd;
    return ok;
}

// --------------------------------------------------------- numbers in text

bool KWSTRING::SkipWhitespace(uint32_t start, uint32_t& position) const {
    return Ops::skipParseSpace(*this, start, position);
}

int32_t KWSTRING::ParseDecimal(uint32_t start, uint32_t end, uint32_t& consumed) const {
    bool negative = false;
    // The negative flag that parseNumber fills is not used here. Its 32-bit result is
    // reinterpreted as signed.
    return static_cast<int32_t>(Ops::parseNumber(*this, start, end, false, consumed, negative));
}

uint32_t KWSTRING::ParseHex(uint32_t start, uint32_t end, uint32_t& consumed) const {
    bool negative = false;
    return Ops::parseNumber(*this, start, end, true, consumed, negative);
}

bool KWSTRING::TakeInteger(int32_t& value) {
    uint32_t v = 0;
    // This differs from TakeUnsigned only in the flag passed (true here, false there) and in the
    // signed cast of the result.
    if (!Ops::takeNumber(*this, true, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool KWSTRING::TakeUnsigned(uint32_t& value) {
    return Ops::takeNumber(*this, false, value);
}

bool KWSTRING::AllInRanges(int low1, int high1, int low2, int high2, int low3, int high3, int low4,
                           int high4, int low5, int high5, int low6, int high6, int low7, int high7,
                           int low8, int high8, int low9, int high9, int low10, int high10,
                           int low11, int high11, int low12, int high12, int low13, int high13,
                           int low14, int high14, int low15, int high15) const {
    // The fifteen low/high pairs are flattened in order, so pair k sits at indices 2k and 2k+1,
    // and allInRanges is told there are 15 pairs.
    const int pairs[30] = {low1,  high1,  low2,  high2,  low3,  high3,  low4,  high4,
                           low5,  high5,  low6,  high6,  low7,  high7,  low8,  high8,
                           low9,  high9,  low10, high10, low11, high11, low12, high12,
                           low13, high13, low14, high14, low15, high15};
    return Ops::allInRanges(*this, pairs, 15);
}

// ------------------------------------------------------ conversions

namespace {

// The units of the walked range as two bytes each, low byte first.
bool bytesOfUnits(const char16_t* units, uint32_t length, uint32_t first, uint32_t last,
                  std::vector<unsigned char>& bytes) {
    // The bytes are appended to the vector, not replacing its contents. Each caller passes a fresh
    // vector. A unit 0xABCD gives 0xCD then 0xAB.
    return walkRange(length, first, last, [&](uint32_t i) {
        bytes.push_back(static_cast<unsigned char>(units[i] & 0xFF));
        bytes.push_back(static_cast<unsigned char>(units[i] >> 8));
    });
}

}  // namespace

bool KWSTRING::AppendBytesTo(KSTRING* out, uint32_t first, uint32_t last) const {
    std::vector<unsigned char> bytes;
    if (!out || !bytesOfUnits(buffer_, length_, first, last, bytes))
        return false;
    // Writing at out->length() puts the bytes after out's current contents.
    return ByteOps::putRaw(*out, out->length(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool KWSTRING::CopyBytesTo(KSTRING* out, uint32_t first, uint32_t last) const {
    std::vector<unsigned char> bytes;
    if (!out || !bytesOfUnits(buffer_, length_, first, last, bytes))
        return false;
    // Unlike AppendBytesTo, the bytes are written from position 0 of out.
    return ByteOps::putRaw(*out, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool KWSTRING::CopyBytesTo(KSTRING* out) const {
    if (!out)
        return false;
    // length_ - 1 would wrap to the largest uint32_t for an empty string and make walkRange fail.
    // So the empty case writes nothing at position 0 instead.
    if (length_ == 0)
        return ByteOps::putRaw(*out, 0, nullptr, 0);
    return CopyBytesTo(out, 0, length_ - 1);
}

bool KWSTRING::AppendFromBytes(const void* bytes, uint32_t count, uint32_t first, uint32_t last) {
    std::vector<char16_t> units;
    // A fixed_ string refuses to be appended to here, before any bytes are read.
    if (fixed_ ||
        !unitsFromBytes(static_cast<const unsigned char*>(bytes), count, first, last, units))
        return false;
    return Ops::append(*this, units.data(), static_cast<uint32_t>(units.size()));
}

bool KWSTRING::AppendFromBytes(const KSTRING* source, uint32_t first, uint32_t last) {
    return source && AppendFromBytes(source->data(), source->length(), first, last);
}

bool KWSTRING::AssignFromBytes(const void* bytes, uint32_t count, uint32_t first, uint32_t last) {
    std::vector<char16_t> units;
    if (fixed_ ||
        !unitsFromBytes(static_cast<const unsigned char*>(bytes), count, first, last, units))
        return false;
    return Ops::assign(*this, units.data(), static_cast<uint32_t>(units.size()));
}

bool KWSTRING::AssignFromBytes(const void* bytes, uint32_t count) {
    // count - 1 would wrap when count is 0, so an empty source assigns an empty string directly.
    if (count == 0)
        return Ops::assign(*this, nullptr, 0);
    return AssignFromBytes(bytes, count, 0, count - 1);
}

bool KWSTRING::AssignFromBytes(const KSTRING* source, uint32_t first, uint32_t last) {
    return source && AssignFromBytes(source->data(), source->length(), first, last);
}

bool KWSTRING::AssignFromBytes(const KSTRING* source) {
    return source && AssignFromBytes(source->data(), source->length());
}

bool KWSTRING::AppendNarrowTo(KSTRING* out, uint32_t first, uint32_t last) const {
    if (!out)
        return false;
    std::vector<unsigned char> bytes;
    // Each unit keeps only its low 8 bits. For example, 0x0141 becomes 0x41.
    if (!walkRange(length_, first, last,
                   [&](uint32_t i) { bytes.push_back(static_cast<unsigned char>(buffer_[i])); }))
        return false;
    return ByteOps::putRaw(*out, out->length(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool KWSTRING::CopyNarrowTo(KSTRING* out) const {
    // The target must not be fixed. Only this copy checks out->isFixed().
    if (!out || out->isFixed())
        return false;
    // Constructing the vector from the char16_t range converts each unit to unsigned char, keeping
    // the low byte.
    std::vector<unsigned char> bytes(buffer_, buffer_ + length_);  // the low bytes
    return ByteOps::putRaw(*out, 0, bytes.data(), length_);
}

bool KWSTRING::AppendWidened(const KSTRING* source, uint32_t first, uint32_t last) {
    if (!source || fixed_)
        return false;
    std::vector<char16_t> units;
    // Each byte in the walked range of the source becomes one unit, in walk order.
    if (!walkRange(source->length(), first, last,
                   [&](uint32_t i) { units.push_back(source->data()[i]); }))
        return false;
    return Ops::append(*this, units.data(), static_cast<uint32_t>(units.size()));
}

bool KWSTRING::AssignWidened(const KSTRING* source) {
    if (!source || fixed_)
        return false;
    // The whole source is widened, one unit per byte. An empty source assigns an empty string.
    std::vector<char16_t> units(source->data(), source->data() + source->length());
    return Ops::assign(*this, units.data(), static_cast<uint32_t>(units.size()));
}

// ------------------------------------------------------------ free helpers

namespace rellith {

bool ParseNumberList(const KWSTRING* string, uint32_t& position, uint32_t maximum, uint32_t& count,
                     uint32_t* values) {
    if (!string)
        return false;
    // A null string fails without touching position, count or values.
    return Ops::parseNumberList(*string, position, maximum, count, values);
}

bool ParseNumberList(const char16_t* units, uint32_t unitCount, uint32_t& position,
                     uint32_t maximum, uint32_t& count, uint32_t* values) {
    if (!units)
        return false;
    // The view borrows the caller's units without copying them and is fixed and not auto-resized.
    // It lives only for this call, so units need to stay valid only while the parse runs.
    KWSTRING view(const_cast<char16_t*>(units), unitCount, false, true, true);
    return Ops::parseNumberList(view, position, maximum, count, values);
}

}  // namespace rellith
