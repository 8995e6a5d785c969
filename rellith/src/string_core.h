/*
 * Implements the storage, editing, comparison, wildcard matching, number parsing and escape
 * handling of both string classes once, over their unit type, through the friend template
 * StringOps<S>. Every owned buffer holds capacity_ units plus two zero guard units and comes from
 * malloc. A borrowed_ buffer is never freed and is never written past its capacity. Adding
 * operations go through ensureRoom, where growFor picks a new capacity from the adaptive increment
 * and the request count and resize reallocates. Several operations build their result in a vector
 * and commit it through replaceContents, so a failure leaves the string unchanged.
 */
#pragma once
// The operations that KSTRING and KWSTRING share, written once over the unit
// type (unsigned char or char16_t). Both classes keep the same fields, so one
// template reaches them as a friend.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace rellith::detail {

// Upper bound, in units, on the adaptive step that growFor adds beyond the needed size.
inline constexpr uint32_t kMaxGrowthIncrement = 64000;
// Largest capacity in units; keeps every size computation (and int positions)
// far from overflow.
inline constexpr uint64_t kMaxCapacity = 0x7FFFFFF0u;
// The only digits pushHex emits, so escape and bytesToHex always write upper-case hex.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Accepts either case of hex letter; -1 for any other unit, which callers use to end or reject a
// digit run.
inline int hexValue(uint32_t c) {
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

inline bool isDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}

// Folds a-z to upper case; nothing else changes.
inline uint32_t foldUpper(uint32_t c) {
    // Subtracting 32 turns 'a' (0x61) into 'A' (0x41); units above 'z', wide ones included, pass
    // unchanged.
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// White space of the editing operations: space, tab, NUL, CR, LF.
inline bool isSpace(uint32_t c) {
    // NUL counts here but not in isParseSpace, so trimRight also drops trailing zero units such as
    // writeAt's gap filling.
    return c == ' ' || c == '\t' || c == 0 || c == '\r' || c == '\n';
}

// White space of the number parsers: space, tab, LF, FF, CR.
inline bool isParseSpace(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

template <class S>
struct StringOps {
    using Unit = typename S::Unit;
    // Chosen at compile time; it enables the Unicode escapes and the low-byte pattern keys of the
    // wide string.
    static constexpr bool kWide = sizeof(Unit) == 2;

    // ---------------------------------------------------------------- storage

    static void resetGrowth(S& s) {
        // Restores the first-growth state: the next growth resizes to exactly the needed size
        // rather than adding an increment.
        s.growthIncrement_ = S::kInitialIncrement;
        s.growthRequests_ = 0;
        s.firstGrowth_ = true;
    }

    // Buffers come from malloc so that growth can use realloc, which moves
    // large buffers by remapping pages instead of copying them.
    static size_t bytesFor(uint32_t capacity) {
        // The capacity is widened to size_t before the two guard units are added and the sum is
        // scaled to bytes.
        return (static_cast<size_t>(capacity) + 2) * sizeof(Unit);
    }

    // The two units past the capacity are zero so that a C-string reader
    // always stops inside the buffer.
    static void guard(Unit* p, uint32_t capacity) {
        p[capacity] = 0;
        p[capacity + 1] = 0;
    }

    static Unit* allocate(uint32_t capacity) {
        // A failed malloc returns null unguarded; callers either keep their old buffer or fall
        // back to an empty one.
        auto* p = static_cast<Unit*>(std::malloc(bytesFor(capacity)));
        if (p)
            guard(p, capacity);
        return p;
    }

    static void release(S& s) {
        // A borrowed buffer belongs to its lender, so only the pointer is dropped.
        if (!s.borrowed_)
            std::free(s.buffer_);
        s.buffer_ = nullptr;
    }

    // Writes the NUL after the last unit, never beyond a borrowed buffer.
    static void terminate(S& s) {
        // A borrowed buffer has no guard units, so when length_ equals its capacity the NUL would
        // land outside it and is skipped.
        if (!s.borrowed_ || s.length_ < s.capacity_)
            s.buffer_[s.length_] = 0;
    }

    // Constructors clear escape with x; a wide string starts with Unicode escapes.
    static void initEscapes(S& s) {
        s.escapeWithX_ = false;
        if constexpr (kWide)
            s.escapeStyle_ = 1;
    }

    // Sets up an owned buffer holding count units copied from src (which may
    // be null when count is 0); capacity at least count.
    static void initOwned(S& s, const Unit* src, uint32_t count, uint32_t capacity) {
        resetGrowth(s);
        initEscapes(s);
        s.borrowed_ = false;
        // An impossible capacity becomes 0, and a count that does not fit becomes 0, so the string
        // starts empty rather than copying more than the buffer holds.
        if (capacity > kMaxCapacity)
            capacity = 0;
        if (count > capacity)
            count = 0;
        s.buffer_ = allocate(capacity);
        if (!s.buffer_) {
            // Out of memory: an empty string that can still hold its NUL.
            capacity = 0;
            count = 0;
            // Two calloc'd units make a zero-capacity buffer whose guard pair is already zero.
            s.buffer_ = static_cast<Unit*>(std::calloc(2, sizeof(Unit)));
            if (!s.buffer_)
                std::abort();  // not even two units: nothing sensible is left to do
        }
        s.capacity_ = capacity;
        if (count)
            std::memcpy(s.buffer_, src, count * sizeof(Unit));
        s.length_ = count;
        terminate(s);
    }

    static void initBorrowed(S& s, Unit* buffer, uint32_t count) {
        // The lender's buffer is used as it is, with its capacity equal to its count; no NUL is
        // written into it, and the first growth copies it out.
        resetGrowth(s);
        initEscapes(s);
        s.borrowed_ = true;
        s.buffer_ = buffer;
        s.capacity_ = count;
        s.length_ = count;
    }

    static bool resize(S& s, uint32_t size, bool reset) {
        // Nothing changes when the size already is the capacity or would cut existing units, so a
        // buffer never shrinks below length_.
        if (size == s.capacity_ || size < s.length_)
            return true;
        if (s.fixed_)
            return false;
        // A smaller capacity is applied only when reset is set; putRaw passes false, so it never
        // shrinks a buffer.
        if (size < s.capacity_) {
            if (!reset)
                return true;
            resetGrowth(s);
        }
        if (size > kMaxCapacity)
            return false;
        Unit* fresh = nullptr;
        if (s.borrowed_) {
            // Never grown into or freed: the bytes move to a buffer of our own.
            fresh = allocate(size);
            if (fresh && s.length_)
                std::memcpy(fresh, s.buffer_, s.length_ * sizeof(Unit));
        } else {
            // realloc leaves the old block in place when it fails, so the early return below keeps
            // the string intact; on success the two new guard units are zeroed.
            fresh = static_cast<Unit*>(std::realloc(s.buffer_, bytesFor(size)));
            if (fresh)
                guard(fresh, size);
        }
        if (!fresh)
            return false;  // the old buffer stays as it was
        s.buffer_ = fresh;
        s.capacity_ = size;
        // From here on the string owns its buffer, and release frees it.
        s.borrowed_ = false;
        terminate(s);
        return true;
    }

    // Every call counts a request, even one that has room, and the count steers the next step.
    // Example: with an increment of 1000 and 20 requests since the last growth, the candidate is
    // 1000 * 100 / 20 = 5000, so the step becomes 5000; with 200 requests the candidate is 500 and
    // the step stays 1000.
    static bool growFor(S& s, uint32_t needed) {
        if (s.fixed_)
            return false;
        ++s.growthRequests_;
        // Only a need strictly below the capacity returns here; a need equal to the capacity goes
        // on to grow.
        if (needed < s.capacity_)
            return true;
        // Without autoResize_ the capacity stays as it is, and ensureRoom then fails when the need
        // exceeds it.
        if (!s.autoResize_)
            return false;
        // The first growth after a reset allocates exactly what is needed, with no increment.
        if (s.firstGrowth_) {
            resize(s, needed, true);
        } else {
            uint32_t candidate = s.growthIncrement_ * 100 / s.growthRequests_;
            if (candidate > s.growthIncrement_)
                s.growthIncrement_ = candidate;
            if (s.growthIncrement_ > kMaxGrowthIncrement)
                s.growthIncrement_ = kMaxGrowthIncrement;
            // Near the largest capacity the step shrinks rather than fails.
            uint64_t target =
                std::min<uint64_t>(uint64_t{needed} + s.growthIncrement_, kMaxCapacity);
            resize(s, static_cast<uint32_t>(std::max<uint64_t>(target, needed)), true);
        }
        // Resize may have changed them; growth state restarts after a growth.
        s.firstGrowth_ = false;
        s.growthRequests_ = 0;
        return true;
    }

    // Every adding operation: refuse a fixed string, grow, then check the room.
    static bool ensureRoom(S& s, uint64_t newLength) {
        // The result of growFor is not used; whether the capacity now reaches newLength is the
        // only test, so a failed reallocation shows up here.
        if (s.fixed_)
            return false;
        if (newLength > kMaxCapacity)
            return false;
        growFor(s, static_cast<uint32_t>(newLength));
        return newLength <= s.capacity_;
    }

    // Only the length changes. The units between the old and the new length are not written here,
    // and neither is a NUL at n.
    static bool setLength(S& s, uint32_t n) {
        if (s.fixed_)
            return false;
        if (s.capacity_ < n && !resize(s, n, true))
            return false;
        if (s.capacity_ < n)
            return false;
        s.length_ = n;
        return true;
    }

    // Puts n units at position `at` (at most the length) and makes the length
    // at + n, resizing without a growth reset; all or nothing. Used by the
    // conversions between the byte and the wide string.
    static bool putRaw(S& s, uint32_t at, const Unit* p, uint32_t n) {
        uint64_t newLength = uint64_t{at} + n;
        if (s.fixed_ || at > s.length_ || newLength > kMaxCapacity)
            return false;
        // With reset false, resize keeps the growth counters and never shrinks the buffer, so the
        // capacity test after it decides.
        if (!resize(s, static_cast<uint32_t>(newLength), false) || s.capacity_ < newLength)
            return false;
        if (n)
            std::memcpy(s.buffer_ + at, p, n * sizeof(Unit));
        s.length_ = static_cast<uint32_t>(newLength);
        terminate(s);
        return true;
    }

    // A source that lies inside this string's buffer is copied first, since
    // growing may free the buffer it points into.
    static const Unit* stable(const S& s, const Unit* p, uint32_t n, std::vector<Unit>& tmp) {
        // The range's end takes in the two guard units of an owned buffer, since a pointer to them
        // would also dangle after a growth.
        if (!p || n == 0)
            return p;
        const Unit* begin = s.buffer_;
        const Unit* end = s.buffer_ + s.capacity_ + (s.borrowed_ ? 0 : 2);
        // std::less and std::less_equal give a total order even for pointers into unrelated
        // objects, where the built-in operators leave the result unspecified.
        if (std::less_equal<const Unit*>()(begin, p) && std::less<const Unit*>()(p, end)) {
            tmp.assign(p, p + n);
            return tmp.data();
        }
        return p;
    }

    // The units and the two flags are copied into an owned buffer with the source's capacity, and
    // a borrowed source is copied out. The escape settings are not copied, since initOwned resets
    // them to their defaults, and the growth state starts afresh.
    static void copyFrom(S& s, const S& o) {
        s.autoResize_ = o.autoResize_;
        s.fixed_ = o.fixed_;
        initOwned(s, o.buffer_, o.length_, std::max(o.capacity_, o.length_));
    }

    // -------------------------------------------------------- assign and add

    static bool assign(S& s, const Unit* p, uint32_t n) {
        // A null pointer is accepted only with n 0, which empties the string.
        if (!p && n)
            return false;
        std::vector<Unit> tmp;
        p = stable(s, p, n, tmp);
        if (!ensureRoom(s, n))
            return false;
        if (n)
            std::memmove(s.buffer_, p, n * sizeof(Unit));
        s.length_ = n;
        terminate(s);
        return true;
    }

    // Both ends are inclusive and may come in either order, and to < from assigns the units
    // reversed. Example: from 4, to 2 gives n = 3 and the units p[4], p[3], p[2].
    static bool assignRange(S& s, const Unit* p, uint32_t count, uint32_t from, uint32_t to) {
        if (!p || from >= count || to >= count)
            return false;
        uint32_t n = (to >= from ? to - from : from - to) + 1;
        std::vector<Unit> tmp(n);
        for (uint32_t i = 0; i < n; ++i)
            tmp[i] = to >= from ? p[from + i] : p[from - i];
        return assign(s, tmp.data(), n);
    }

    // Unlike append, an empty or null insert fails; position may equal the length to add at the
    // end.
    static bool insert(S& s, const Unit* p, uint32_t n, uint32_t position) {
        if (!p || n == 0 || position > s.length_)
            return false;
        std::vector<Unit> tmp;
        p = stable(s, p, n, tmp);
        if (!ensureRoom(s, static_cast<uint64_t>(s.length_) + n))
            return false;
        // The tail moves up first and the new units then fill the gap; the tail length is taken
        // before length_ grows.
        std::memmove(s.buffer_ + position + n, s.buffer_ + position,
                     (s.length_ - position) * sizeof(Unit));
        std::memcpy(s.buffer_ + position, p, n * sizeof(Unit));
        s.length_ += n;
        terminate(s);
        return true;
    }

    static bool append(S& s, const Unit* p, uint32_t n) {
        if (!p && n)
            return false;
        std::vector<Unit> tmp;
        p = stable(s, p, n, tmp);
        if (!ensureRoom(s, static_cast<uint64_t>(s.length_) + n))
            return false;
        if (n)
            std::memcpy(s.buffer_ + s.length_, p, n * sizeof(Unit));
        s.length_ += n;
        terminate(s);
        return true;
    }

    // n 0 still goes through ensureRoom, so a fixed string fails and a growth request is counted
    // even when nothing would change.
    static bool appendRepeated(S& s, Unit u, uint32_t n) {
        if (!ensureRoom(s, static_cast<uint64_t>(s.length_) + n))
            return false;
        std::fill_n(s.buffer_ + s.length_, n, u);
        s.length_ += n;
        terminate(s);
        return true;
    }

    static bool prependRepeated(S& s, Unit u, uint32_t n) {
        if (s.fixed_)
            return false;
        // An empty prepend succeeds without counting a growth request.
        if (n == 0)
            return true;
        if (!ensureRoom(s, static_cast<uint64_t>(s.length_) + n))
            return false;
        std::memmove(s.buffer_ + n, s.buffer_, s.length_ * sizeof(Unit));
        std::fill_n(s.buffer_, n, u);
        s.length_ += n;
        terminate(s);
        return true;
    }

    // Writes the units at position, zero-filling any gap after the old length.
    static bool writeAt(S& s, uint32_t position, const Unit* p, uint32_t n) {
        // Example: at length 3, position 5 and n 2, units 3 and 4 become 0, the new units land at
        // 5 and 6, and the length becomes 7; a write wholly inside the string keeps its length.
        if (!p && n)
            return false;
        std::vector<Unit> tmp;
        p = stable(s, p, n, tmp);
        uint64_t end = static_cast<uint64_t>(position) + n;
        uint64_t newLength = std::max<uint64_t>(s.length_, end);
        if (!ensureRoom(s, newLength))
            return false;
        if (position > s.length_)
            std::fill(s.buffer_ + s.length_, s.buffer_ + position, Unit(0));
        if (n)
            std::memcpy(s.buffer_ + position, p, n * sizeof(Unit));
        s.length_ = static_cast<uint32_t>(newLength);
        terminate(s);
        return true;
    }

    // Writes at most count units of p into the inclusive span from..to, in either direction, and
    // the length grows to cover the whole span even when count is shorter. Example: from 6, to 4,
    // count 2 on a string of length 3 gives span 3 and n 2; units 3 to 6 are zeroed, then p[0]
    // goes to 6 and p[1] to 5, and the length becomes 7.
    static bool overwriteRange(S& s, uint32_t from, uint32_t to, const Unit* p, uint32_t count) {
        if (!p && count)
            return false;
        std::vector<Unit> tmp;
        // The + 1 is done in 64 bits, so a span over the whole uint32 range does not wrap to 0.
        uint64_t span = (to >= from ? to - from : from - to) + uint64_t{1};
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(span, count));
        p = stable(s, p, n, tmp);
        uint64_t newLength = std::max<uint64_t>(s.length_, uint64_t{std::max(from, to)} + 1);
        if (!ensureRoom(s, newLength))
            return false;
        std::fill(s.buffer_ + s.length_, s.buffer_ + newLength, Unit(0));
        for (uint32_t i = 0; i < n; ++i)
            s.buffer_[to >= from ? from + i : from - i] = p[i];
        s.length_ = static_cast<uint32_t>(newLength);
        terminate(s);
        return true;
    }

    // Little-endian: the low valueBytes bytes of value, then zeros up to width.
    // A wide string puts one byte into each unit.
    static bool putNumber(S& s, int position, uint32_t value, uint32_t valueBytes, uint32_t width) {
        // Example: value 0x1234 with valueBytes 2 and width 4 writes the units 0x34, 0x12, 0, 0 at
        // position.
        if (position < 0 || width > kMaxCapacity)
            return false;
        std::vector<Unit> units(width, Unit(0));
        for (uint32_t i = 0; i < width && i < valueBytes; ++i)
            units[i] = static_cast<Unit>((value >> (8 * i)) & 0xFF);
        return writeAt(s, static_cast<uint32_t>(position), units.data(), width);
    }

    // The whole width must lie inside the string, but only its first maxUnits units count towards
    // the value, least significant first.
    static bool getNumber(const S& s, uint32_t position, uint32_t width, uint32_t maxUnits,
                          uint32_t& value) {
        if (static_cast<uint64_t>(position) + width > s.length_)
            return false;
        uint32_t v = 0;
        for (uint32_t i = 0; i < width && i < maxUnits; ++i)
            v += static_cast<uint32_t>(s.buffer_[position + i]) << (8 * i);
        value = v;
        return true;
    }

    // ------------------------------------------------------ remove and edit

    static bool remove(S& s, uint32_t position, uint32_t n) {
        // The range must lie wholly inside the string; removing 0 units at the length succeeds.
        if (s.fixed_)
            return false;
        if (static_cast<uint64_t>(position) + n > s.length_)
            return false;
        std::memmove(s.buffer_ + position, s.buffer_ + position + n,
                     (s.length_ - position - n) * sizeof(Unit));
        s.length_ -= n;
        terminate(s);
        return true;
    }

    // Moves n units from `from` so that they start at `to`, shifting the units between; the length
    // stays. Example: in "abcdef" with from 1, to 3 and n 2, the rotation of [1, 5) gives
    // "adebcf".
    static bool moveBlock(S& s, uint32_t from, uint32_t to, uint32_t n) {
        if (s.fixed_)
            return false;
        if (n == 0)
            return true;
        if (static_cast<uint64_t>(from) + n > s.length_ ||
            static_cast<uint64_t>(to) + n > s.length_)
            return false;
        Unit* b = s.buffer_;
        if (to < from)
            std::rotate(b + to, b + from, b + from + n);
        else if (to > from)
            std::rotate(b + from, b + from + n, b + to + n);
        return true;
    }

    // A start at or past the length finds nothing; position is written only on success.
    static bool findUnit(const S& s, Unit u, uint32_t start, uint32_t& position) {
        for (uint32_t i = start; i < s.length_; ++i) {
            if (s.buffer_[i] == u) {
                position = i;
                return true;
            }
        }
        return false;
    }

    static bool findUnitBackward(const S& s, Unit u, uint32_t start, uint32_t& position) {
        if (start >= s.length_)
            return false;
        // Starting at start + 1 with a post-decrement test visits start down to 0 and stops
        // without an unsigned wrap below zero.
        for (uint32_t i = start + 1; i-- > 0;) {
            if (s.buffer_[i] == u) {
                position = i;
                return true;
            }
        }
        return false;
    }

    // Finds the first unit that differs from u; a rest made only of u fails.
    static bool skipUnit(const S& s, Unit u, uint32_t start, uint32_t& position) {
        for (uint32_t i = start; i < s.length_; ++i) {
            if (s.buffer_[i] != u) {
                position = i;
                return true;
            }
        }
        return false;
    }

    static bool skipUnitBackward(const S& s, Unit u, uint32_t start, uint32_t& position) {
        if (start >= s.length_)
            return false;
        for (uint32_t i = start + 1; i-- > 0;) {
            if (s.buffer_[i] != u) {
                position = i;
                return true;
            }
        }
        return false;
    }

    // Removes the white-space units among [begin, end); true when any went.
    static bool removeSpaceIn(S& s, uint32_t begin, uint32_t end) {
        if (s.fixed_)
            return false;
        Unit* b = s.buffer_;
        // remove_if packs the kept units of the range to its front, and the tail after end then
        // moves down over the gap.
        Unit* kept = std::remove_if(b + begin, b + end, [](Unit u) { return isSpace(u); });
        uint32_t removed = static_cast<uint32_t>(b + end - kept);
        if (removed == 0)
            return false;
        std::memmove(kept, b + end, (s.length_ - end) * sizeof(Unit));
        s.length_ -= removed;
        terminate(s);
        return true;
    }

    // Removes everything up to and including the first u; without a u nothing changes.
    static bool removeThrough(S& s, Unit u) {
        if (s.fixed_)
            return false;
        uint32_t at = 0;
        if (!findUnit(s, u, 0, at))
            return false;
        return remove(s, 0, at + 1);
    }

    // Removes only the white space before the first u; the other units and the u itself stay.
    static bool removeSpaceBefore(S& s, Unit u) {
        if (s.fixed_)
            return false;
        uint32_t at = 0;
        if (!findUnit(s, u, 0, at))
            return false;
        return removeSpaceIn(s, 0, at);
    }

    static bool trimLeft(S& s) {
        if (s.fixed_)
            return false;
        uint32_t n = 0;
        while (n < s.length_ && isSpace(s.buffer_[n]))
            ++n;
        return n > 0 && remove(s, 0, n);
    }

    static bool trimRight(S& s) {
        if (s.fixed_)
            return false;
        uint32_t n = s.length_;
        while (n > 0 && isSpace(s.buffer_[n - 1]))
            --n;
        if (n == s.length_)
            return false;
        // Shortening the length is enough here, since nothing before the cut moves.
        s.length_ = n;
        terminate(s);
        return true;
    }

    // Scans left to right without overlap: replacing "aa" in "aaa" matches at 0 and keeps the last
    // "a". A toLength of 0 deletes the matches.
    static bool replaceAll(S& s, const Unit* from, uint32_t fromLength, const Unit* to,
                           uint32_t toLength) {
        if (s.fixed_ || !from || fromLength == 0)
            return false;
        std::vector<Unit> out;
        out.reserve(s.length_);
        uint32_t i = 0;
        while (i < s.length_) {
            // Testing the remaining length first keeps std::equal from reading past length_.
            if (s.length_ - i >= fromLength && std::equal(from, from + fromLength, s.buffer_ + i)) {
                out.insert(out.end(), to, to + toLength);
                i += fromLength;
            } else {
                out.push_back(s.buffer_[i++]);
            }
        }
        return replaceContents(s, out);
    }

    // Commits a rebuilt contents, all or nothing.
    static bool replaceContents(S& s, const std::vector<Unit>& out) {
        // assign refuses a fixed string and an overlong result; out is a separate vector, so
        // stable never needs to copy it.
        if (out.size() > kMaxCapacity)
            return false;
        return assign(s, out.data(), static_cast<uint32_t>(out.size()));
    }

    // Only ASCII a-z change; every other unit, wide ones included, stays as it is.
    static bool makeUpper(S& s) {
        if (s.fixed_)
            return false;
        for (uint32_t i = 0; i < s.length_; ++i)
            if (s.buffer_[i] >= 'a' && s.buffer_[i] <= 'z')
                s.buffer_[i] -= 32;
        return true;
    }

    static bool makeLower(S& s) {
        if (s.fixed_)
            return false;
        for (uint32_t i = 0; i < s.length_; ++i)
            if (s.buffer_[i] >= 'A' && s.buffer_[i] <= 'Z')
                s.buffer_[i] += 32;
        return true;
    }

    // ------------------------------------------------------ compare, search

    static uint32_t key(Unit u, bool caseSensitive) {
        uint32_t c = u;
        return caseSensitive ? c : foldUpper(c);
    }

    // Sign of (argument - this) at the first difference of n units.
    static int compareUnits(const Unit* mine, const Unit* theirs, uint32_t n, bool cs) {
        // Example: with mine "abd" and theirs "abc", index 2 has a = 'd' > b = 'c', so the result
        // is -1 and the argument sorts first.
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t a = key(mine[i], cs);
            uint32_t b = key(theirs[i], cs);
            if (a != b)
                return a > b ? -1 : 1;
        }
        return 0;
    }

    static int compareAt(const S& s, uint32_t position, const Unit* p, uint32_t n, bool cs,
                         bool cutCount) {
        // An empty string matches only an empty argument at 0. A position at or past the end
        // returns 1, and an empty or null argument otherwise returns -1. With cutCount, an
        // argument longer than the rest is cut to the rest; without it, the result is 1.
        if (s.length_ == 0 && n == 0 && position == 0)
            return 0;
        if (position >= s.length_ || s.length_ == 0)
            return 1;
        if (n == 0 || !p)
            return -1;
        uint32_t remaining = s.length_ - position;
        if (n > remaining) {
            if (!cutCount)
                return 1;
            n = remaining;
        }
        return compareUnits(s.buffer_ + position, p, n, cs);
    }

    static int compare(const S& s, const Unit* p, uint32_t n, bool cs) {
        if (!p)
            n = 0;
        int r = compareAt(s, 0, p, n, cs, true);
        if (r != 0)
            return r;
        // When the common prefix is equal, the longer side wins: a longer argument returns 1, a
        // shorter one -1.
        if (n > s.length_)
            return 1;
        if (s.length_ > n)
            return -1;
        return 0;
    }

    static int startsWith(const S& s, const Unit* p, uint32_t n, bool cs) {
        // 0 means this string begins with the argument; an argument longer than the string returns
        // 1 without comparing.
        if (!p)
            n = 0;
        if (n > s.length_)
            return 1;
        return compareUnits(s.buffer_, p, n, cs);
    }

    // Finds needle in hay: occurrence n > 0 forward, n < 0 backward, without
    // overlapping occurrences.
    static bool findIn(const Unit* hay, uint32_t hayLength, const Unit* needle,
                       uint32_t needleLength, bool cs, int occurrence, uint32_t& position) {
        // Example: in "ababab" with needle "ab", occurrence 2 finds 2, occurrence -1 finds 4, and
        // occurrence -2 finds 2.
        if (occurrence == 0 || needleLength == 0 || !needle || !hay || needleLength > hayLength)
            return false;
        auto matchesAt = [&](uint32_t i) {
            return compareUnits(hay + i, needle, needleLength, cs) == 0;
        };
        int found = 0;
        if (occurrence > 0) {
            uint32_t i = 0;
            while (i + needleLength <= hayLength) {
                if (matchesAt(i)) {
                    if (++found == occurrence) {
                        position = i;
                        return true;
                    }
                    i += needleLength;
                } else {
                    ++i;
                }
            }
        } else {
            // A signed index lets the backward scan end below zero; hayLength >= needleLength was
            // checked above.
            int64_t i = hayLength - needleLength;
            while (i >= 0) {
                if (matchesAt(static_cast<uint32_t>(i))) {
                    if (++found == -static_cast<int64_t>(occurrence)) {
                        position = static_cast<uint32_t>(i);
                        return true;
                    }
                    // After a match the scan steps back a whole needle length, so the next match
                    // ends at or before this one's start.
                    i -= needleLength;
                } else {
                    --i;
                }
            }
        }
        return false;
    }

    // ------------------------------------------------------------- wildcards

    // Units compared by a pattern: a wide string compares low bytes.
    static uint32_t patternKey(uint32_t u, bool cs) {
        // Masking to the low byte makes a wide unit 0x141 compare as 0x41, the same as 'A'.
        if (kWide)
            u &= 0xFF;
        return cs ? u : foldUpper(u);
    }

    // '^' makes the next wildcard literal, '*' takes any run, '?' any one unit and '#' one decimal
    // digit.
    static bool isWildcard(uint32_t c) { return c == '^' || c == '*' || c == '?' || c == '#'; }

    // One wildcard match of pattern against text. With several "*"s the
    // results at (pattern index, text index) are remembered, so that the
    // tries of nested "*"s stay polynomial instead of exponential.
    template <class T>
    struct Matcher {
        const Unit* pat;
        uint32_t patLength;
        const T* text;
        uint32_t textLength;
        bool cs;
        std::vector<int64_t> memo;  // -2 unknown, -1 no match, else the end

        // At most 2^22 cells, 32 MiB of int64_t; a larger grid runs without the memo.
        static constexpr uint64_t kMaxMemo = uint64_t{1} << 22;

        Matcher(const Unit* pattern, uint32_t pl, const T* t, uint32_t tl, bool caseSensitive)
            : pat(pattern), patLength(pl), text(t), textLength(tl), cs(caseSensitive) {
            // Stars are counted case-sensitively on the raw pattern, and a pattern with at most
            // one '*' runs without the memo.
            uint32_t stars = 0;
            for (uint32_t i = 0; i < patLength; ++i)
                stars += patternKey(pat[i], true) == '*';
            uint64_t cells = (uint64_t{patLength} + 1) * (uint64_t{textLength} + 1);
            if (stars > 1 && cells <= kMaxMemo)
                memo.assign(cells, -2);
        }

        bool from(uint32_t p, uint32_t t, uint32_t& end) {
            if (memo.empty())
                return run(p, t, end);
            // One row per pattern index and one column per text index, the end included, hence the
            // stride textLength + 1.
            int64_t& cell = memo[uint64_t{p} * (textLength + 1) + t];
            if (cell == -2) {
                uint32_t e = 0;
                cell = run(p, t, e) ? int64_t{e} : -1;
            }
            if (cell < 0)
                return false;
            end = static_cast<uint32_t>(cell);
            return true;
        }

        // Matches pattern[p..] against text[t..]; end receives the text index
        // after the match.
        bool run(uint32_t p, uint32_t t, uint32_t& end) {
            while (p < patLength) {
                uint32_t c = patternKey(pat[p], true);
                if (c == '*') {
                    // A trailing '*' takes the whole rest of the text.
                    if (p + 1 == patLength) {
                        end = textLength;
                        return true;
                    }
                    // Find the first position where the rest matches, then
                    // keep going while it matches at each next position.
                    bool matched = false;
                    uint32_t lastEnd = 0;
                    // Example: for the pattern "a*b" against "abb", after 'a' the rest "b" matches
                    // at 1 (end 2) and at 2 (end 3), position 3 fails, so the end is 3.
                    for (uint32_t pos = t; pos <= textLength; ++pos) {
                        uint32_t e = 0;
                        if (from(p + 1, pos, e)) {
                            matched = true;
                            lastEnd = e;
                        } else if (matched) {
                            break;
                        }
                    }
                    if (!matched)
                        return false;
                    end = lastEnd;
                    return true;
                }
                // Every pattern unit other than '*' needs a text unit.
                if (t >= textLength)
                    return false;
                uint32_t tc = patternKey(text[t], cs);
                // '?' takes any one unit.
                if (c == '?') {
                } else if (c == '#') {
                    if (!isDigit(tc))
                        return false;
                } else if (c == '^') {
                    // A '^' at the end of the pattern, or before a non-wildcard, matches nothing.
                    if (p + 1 >= patLength)
                        return false;
                    uint32_t literal = patternKey(pat[p + 1], true);
                    if (!isWildcard(literal) || tc != literal)
                        return false;
                    ++p;
                } else if (patternKey(c, cs) != tc) {
                    return false;
                }
                ++p;
                ++t;
            }
            // The pattern is used up: the match ends where the text stands, and text after it is
            // allowed.
            end = t;
            return true;
        }
    };

    template <class T>
    static bool match(const S& s, const T* text, uint32_t count, bool cs, uint32_t& consumed) {
        // The string itself is the pattern; consumed is the number of text units the match covers
        // from the start, which need not be all of them. An empty pattern matches only an empty
        // text.
        if (s.length_ == 0 && count == 0) {
            consumed = 0;
            return true;
        }
        if (s.length_ == 0 || count == 0 || !text)
            return false;
        Matcher<T> matcher(s.buffer_, s.length_, text, count, cs);
        uint32_t end = 0;
        if (!matcher.from(0, 0, end))
            return false;
        consumed = end;
        return true;
    }

    // Pattern characters less the "*"s, a "^" pair counting once.
    static uint32_t minimumMatch(const S& s) {
        // Example: "a*^?#" counts 'a', the "^?" pair once, and '#', giving 3.
        uint32_t n = 0;
        for (uint32_t i = 0; i < s.length_; ++i) {
            uint32_t c = patternKey(s.buffer_[i], true);
            if (c == '*')
                continue;
            if (c == '^')
                ++i;
            ++n;
        }
        return n;
    }

    template <class T>
    static bool findMatch(const S& s, const T* text, uint32_t count, bool cs, int occurrence,
                          uint32_t& position) {
        // Tries the pattern at each position; a forward hit skips what it consumed, at least one
        // unit, so forward hits do not overlap.
        if (occurrence == 0 || !text)
            return false;
        uint32_t minimum = minimumMatch(s);
        if (count < minimum)
            return false;
        int found = 0;
        if (occurrence > 0) {
            uint32_t pos = 0;
            while (pos < count) {
                uint32_t used = 0;
                if (match(s, text + pos, count - pos, cs, used)) {
                    if (++found == occurrence) {
                        position = pos;
                        return true;
                    }
                    pos += std::max<uint32_t>(used, 1);
                } else {
                    ++pos;
                }
            }
        } else {
            // The backward scan starts at the last position that could hold minimum units, and
            // after a hit it steps back by the minimum rather than by what was consumed.
            int64_t pos = count - minimum;
            while (pos >= 0) {
                uint32_t used = 0;
                auto at = static_cast<uint32_t>(pos);
                if (match(s, text + at, count - at, cs, used)) {
                    if (++found == -static_cast<int64_t>(occurrence)) {
                        position = at;
                        return true;
                    }
                    pos -= std::max<uint32_t>(minimum, 1);
                } else {
                    --pos;
                }
            }
        }
        return false;
    }

    // ------------------------------------------------------- numbers in text

    static bool skipParseSpace(const S& s, uint32_t start, uint32_t& position) {
        // position receives the first unit that is not parse space; a rest of only spaces fails.
        for (uint32_t i = start; i < s.length_; ++i) {
            if (!isParseSpace(s.buffer_[i])) {
                position = i;
                return true;
            }
        }
        return false;
    }

    // Shared by the decimal (with sign, 10 digits) and hex (8 digits) parsers.
    static uint32_t parseNumber(const S& s, uint32_t start, uint32_t end, bool hex,
                                uint32_t& consumed, bool& negative) {
        // end is inclusive and clamped to the last unit. Spaces may stand before and after a sign,
        // and only decimal takes a sign. Digits stop at a non-digit or after maxDigits. Example: "
        // -42x" from 0 skips two spaces, reads the sign at 2 and the digits at 3 and 4, so
        // consumed is 5.
        consumed = 0;
        negative = false;
        if (start >= s.length_)
            return 0;
        if (end >= s.length_)
            end = s.length_ - 1;
        const Unit* b = s.buffer_;
        uint32_t i = start;
        auto skip = [&] {
            while (i <= end && isParseSpace(b[i]))
                ++i;
        };
        skip();
        if (!hex && i <= end && (b[i] == '+' || b[i] == '-')) {
            negative = b[i] == '-';
            ++i;
            skip();
        }
        uint32_t value = 0;
        uint32_t digits = 0;
        const uint32_t maxDigits = hex ? 8 : 10;
        while (i <= end && digits < maxDigits) {
            int d = hex ? hexValue(b[i]) : (isDigit(b[i]) ? static_cast<int>(b[i] - '0') : -1);
            if (d < 0)
                break;
            value = value * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
            ++digits;
            ++i;
        }
        if (digits == 0)
            return 0;
        consumed = i - start;
        // A negative value comes back as its two's complement in uint32_t: -42 gives 0xFFFFFFD6.
        return negative ? 0u - value : value;
    }

    // Leading parse space is stripped from the string itself, and it stays stripped when no number
    // follows. Then the number and one following comma are removed. Example: " 12,34" leaves "34"
    // with value 12.
    static bool takeNumber(S& s, bool allowSign, uint32_t& value) {
        if (s.fixed_)
            return false;
        uint32_t n = 0;
        while (n < s.length_ && isParseSpace(s.buffer_[n]))
            ++n;
        if (n)
            remove(s, 0, n);
        const Unit* b = s.buffer_;
        uint32_t i = 0;
        bool negative = false;
        if (allowSign && i < s.length_ && (b[i] == '+' || b[i] == '-')) {
            negative = b[i] == '-';
            ++i;
            // A lone sign at the end counts as a number worth 0.
            if (i < s.length_ && !isDigit(b[i]))
                return false;
        } else if (i >= s.length_ || !isDigit(b[i])) {
            return false;
        }
        uint32_t v = 0;
        while (i < s.length_ && isDigit(b[i]))
            v = v * 10 + (b[i++] - '0');
        if (i < s.length_ && b[i] == ',')
            ++i;
        remove(s, 0, i);
        value = negative ? 0u - v : v;
        return true;
    }

    // pairs holds up to pairCount (lo, hi) pairs whose ends may come in either order, and a
    // negative first end stops the list early. An empty string is true, and when no pairs are used
    // any non-empty string is false.
    static bool allInRanges(const S& s, const int* pairs, int pairCount) {
        int used = 0;
        while (used < pairCount && pairs[2 * used] >= 0)
            ++used;
        for (uint32_t i = 0; i < s.length_; ++i) {
            int64_t c = s.buffer_[i];
            bool inside = false;
            for (int r = 0; r < used && !inside; ++r) {
                int64_t lo = std::min(pairs[2 * r], pairs[2 * r + 1]);
                int64_t hi = std::max(pairs[2 * r], pairs[2 * r + 1]);
                inside = c >= lo && c <= hi;
            }
            if (!inside)
                return false;
        }
        return true;
    }

    static bool parseNumberList(const S& s, uint32_t& position, uint32_t maximum, uint32_t& count,
                                uint32_t* values) {
        // Reads decimal numbers separated by single dots, up to maximum, and is true only when the
        // whole string was read. A place where no number starts still stores and counts a 0.
        // Example: "1.2.3" gives count 3 and position 5; "1.x" gives the values 1 and 0, position
        // 2, and false.
        position = 0;
        count = 0;
        if (!values)
            return false;
        while (count < maximum && position < s.length_) {
            uint32_t consumed = 0;
            bool negative = false;
            uint32_t v = parseNumber(s, position, s.length_ - 1, false, consumed, negative);
            values[count++] = v;
            if (consumed == 0)
                break;
            position += consumed;
            if (position < s.length_ && s.buffer_[position] == '.')
                ++position;
        }
        return position == s.length_;
    }

    // ------------------------------------------------------ escapes and hex

    static void pushHex(std::vector<Unit>& out, uint32_t value, int digits) {
        // Most significant digit first: 0x3A with 2 digits gives "3A".
        for (int d = digits - 1; d >= 0; --d)
            out.push_back(kHexDigits[(value >> (4 * d)) & 0xF]);
    }

    // Backslash, "x" when escape with x is set, two hex digits of the low byte.
    static void pushByteEscape(const S& s, std::vector<Unit>& out, uint32_t value) {
        out.push_back('\\');
        if (s.escapeWithX_)
            out.push_back('x');
        pushHex(out, value & 0xFF, 2);
    }

    static void pushEscape(const S& s, std::vector<Unit>& out, uint32_t value) {
        if constexpr (kWide) {
            if (s.escapeStyle_ == 1) {
                out.push_back('\\');
                out.push_back('u');
                pushHex(out, value, 4);
                return;
            }
        }
        pushByteEscape(s, out, value);
    }

    static bool escape(S& s, bool all) {
        // With all set, every unit is escaped, a backslash included. Otherwise a backslash is
        // doubled and only units below 0x20 or above 0x7E are escaped. Example: "a\tb" without
        // escape with x becomes "a\09b".
        if (s.fixed_)
            return false;
        std::vector<Unit> out;
        out.reserve(s.length_ * 2);
        for (uint32_t i = 0; i < s.length_; ++i) {
            uint32_t c = s.buffer_[i];
            if (!all && c == '\\') {
                out.push_back('\\');
                out.push_back('\\');
            } else if (all || c < 0x20 || c > 0x7E) {
                pushEscape(s, out, c);
            } else {
                out.push_back(static_cast<Unit>(c));
            }
        }
        return replaceContents(s, out);
    }

    // Reads exactly n hex digits at b[i..]; false when fewer stand there.
    static bool readHex(const Unit* b, uint32_t length, uint32_t i, uint32_t n, uint32_t& value) {
        if (static_cast<uint64_t>(i) + n > length)
            return false;
        uint32_t v = 0;
        for (uint32_t k = 0; k < n; ++k) {
            int d = hexValue(b[i + k]);
            if (d < 0)
                return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        value = v;
        return true;
    }

    static bool unescape(S& s) {
        if (s.fixed_)
            return false;
        Unit* b = s.buffer_;
        uint32_t w = 0;
        uint32_t i = 0;
        bool ok = true;
        while (i < s.length_) {
            if (b[i] != '\\') {
                b[w++] = b[i++];
                continue;
            }
            if (i + 1 >= s.length_) {
                ok = false;
                break;
            }
            uint32_t next = b[i + 1];
            if (next == '\\') {
                b[w++] = '\\';
                i += 2;
                continue;
            }
            uint32_t value = 0;
            uint32_t skip = 1;
            uint32_t digits = 2;
            if (next == 'x' || next == 'X') {
                skip = 2;
            } else if (kWide && (next == 'u' || next == 'U')) {
                skip = 2;
                digits = 4;
            }
            if (!readHex(b, s.length_, i + skip, digits, value)) {
                ok = false;
                break;
            }
            b[w++] = static_cast<Unit>(value);
            i += skip + digits;
        }
        s.length_ = w;
        terminate(s);
        return ok;
    }

    static uint32_t hexGroup(const S& s) {
        // Hex digits per unit: four for a wide string in escape style 1, else two.
        if constexpr (kWide)
            return s.escapeStyle_ == 1 ? 4 : 2;
        return 2;
    }

    static bool bytesToHex(S& s) {
        if (s.fixed_)
            return false;
        // Example: the byte string "AB" becomes "4142"; with two-digit groups a wide unit gives
        // only its low byte.
        uint32_t digits = hexGroup(s);
        std::vector<Unit> out;
        out.reserve(static_cast<size_t>(s.length_) * digits);
        for (uint32_t i = 0; i < s.length_; ++i) {
            uint32_t v = s.buffer_[i];
            pushHex(out, digits == 2 ? (v & 0xFF) : v, static_cast<int>(digits));
        }
        return replaceContents(s, out);
    }

    // Converts hex groups in place (and quoted text when quoted is set); what
    // was converted stays on failure. shortEnd reports a group cut short by
    // the end (accepted as its value); open reports an unclosed quote.
    static bool hexToUnits(S& s, bool quoted, bool lowByteOnly, bool& shortEnd, bool& open) {
        shortEnd = false;
        open = false;
        if (s.fixed_)
            return false;
        // w never passes i, since each group or quote yields at most one unit. Units inside quotes
        // are copied whole. Example with two-digit groups and quoted set: 41"hi"4 gives 'A', 'h',
        // 'i' and 0x04, with shortEnd set.
        Unit* b = s.buffer_;
        const uint32_t group = hexGroup(s);
        uint32_t w = 0;
        uint32_t i = 0;
        bool ok = true;
        bool inQuotes = false;
        while (i < s.length_) {
            if (quoted && b[i] == '"') {
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            if (inQuotes) {
                b[w++] = b[i++];
                continue;
            }
            uint32_t v = 0;
            uint32_t k = 0;
            while (k < group && i + k < s.length_) {
                int d = hexValue(b[i + k]);
                if (d < 0)
                    break;
                v = v * 16 + static_cast<uint32_t>(d);
                ++k;
            }
            // A group that ends early at a non-hex unit, even one at the group's start, stops the
            // conversion; a group cut short by the end is accepted.
            if (k < group && i + k < s.length_) {
                ok = false;  // a non-hex unit before the end
                break;
            }
            if (k < group)
                shortEnd = true;
            b[w++] = static_cast<Unit>(lowByteOnly ? (v & 0xFF) : v);
            i += k;
        }
        open = inQuotes;
        s.length_ = w;
        terminate(s);
        return ok;
    }
};

// Length of a zero-terminated text of bytes or units (null: 0).
template <class T>
uint32_t textLength(const T* text) {
    // A text longer than kMaxCapacity is measured as if it ended there.
    if (!text)
        return 0;
    size_t n = 0;
    if constexpr (sizeof(T) == 1) {
        n = std::strlen(reinterpret_cast<const char*>(text));
    } else {
        while (text[n] != 0)
            ++n;
    }
    return static_cast<uint32_t>(std::min<size_t>(n, kMaxCapacity));
}

}  // namespace rellith::detail
