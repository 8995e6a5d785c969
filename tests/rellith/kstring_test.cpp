/*
 * Table-driven GoogleTest checks of the KSTRING byte string and the free rellith text helpers.
 * Most tests build a fresh string in each row, often through make so that embedded NUL bytes
 * survive. Each row runs one operation and compares the returned bool and the bytes read back
 * through str with the row's expectations. Recurring checks are that a refused call leaves
 * contents and capacity as they were, and that a zero byte sits at index length(). No state passes
 * between rows, so one row's edits cannot leak into the next.
 */
#include "rellith/kstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Reads exactly length() bytes from text() instead of stopping at the first NUL, so contents such
// as "\1\0\2" compare in full.
std::string str(const KSTRING& s) {
    return std::string(s.text(), s.length());
}

// Passes an explicit size so embedded NULs and high bytes are copied. The flags give an
// auto-resizing, non-fixed string, the same as the "bytes" row of the first test.
KSTRING make(const std::string& bytes) {
    return KSTRING(bytes.data(), static_cast<uint32_t>(bytes.size()), true, false);
}

// ------------------------------------------------------------ construction

TEST(KString, ConstructorsSetCapacityLengthAndFlags) {
    // A mutable array for the four-argument constructor. Its last argument is false here, and the
    // row expects a non-borrowed copy; the borrowed cases below pass true.
    char text[] = "hello";
    unsigned char bytes[] = {1, 0, 2};
    // One way to build a string, plus the capacity, contents and three flags it must end up with.
    struct Row {
        const char* name;
        // A factory, so each string is built inside the loop. text and bytes are captured by
        // reference and outlive every call.
        std::function<KSTRING()> build;
        uint32_t capacity;
        std::string contents;
        bool autoResize, fixed, borrowed;
    };
    // Text constructors set the capacity to the text's exact length, and a null pointer gives
    // capacity 0. In the "other" row the outer constructor's flags win over the fixed source's
    // flags, unlike the copy constructor tested next.
    const std::vector<Row> rows = {
        {"default", [] { return KSTRING(); }, 200, "", true, false, false},
        {"capacity", [] { return KSTRING(16, false); }, 16, "", false, false, false},
        {"text", [] { return KSTRING("abc", true, true); }, 3, "abc", true, true, false},
        {"null text", [] { return KSTRING(static_cast<const char*>(nullptr), true, false); }, 0, "",
         true, false, false},
        {"text copied", [&] { return KSTRING(text, false, false, false); }, 5, "hello", false,
         false, false},
        {"bytes", [&] { return KSTRING(bytes, 3, true, false); }, 3, std::string("\1\0\2", 3), true,
         false, false},
        {"other", [] { return KSTRING(KSTRING("xy", false, true), true, false); }, 2, "xy", true,
         false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s = row.build();
        EXPECT_EQ(s.Capacity(), row.capacity);
        EXPECT_EQ(str(s), row.contents);
        EXPECT_EQ(s.isAutoResize(), row.autoResize);
        EXPECT_EQ(s.isFixed(), row.fixed);
        EXPECT_EQ(s.isBorrowed(), row.borrowed);
        // Every constructor starts with escapeWithX off and a growth increment of 200, whatever
        // capacity it was given.
        EXPECT_FALSE(s.escapeWithX());
        EXPECT_EQ(s.growthIncrement(), 200u);
        // Holds even where length equals Capacity(), as for "abc" with capacity 3, so the zero
        // byte lies one past the reported capacity.
        EXPECT_EQ(s.data()[s.length()], 0) << "NUL after the last byte";
    }
}

// The copy constructor keeps the source's fixed and auto-resize flags but never its borrowing. A
// copy of a lent buffer owns new storage.
TEST(KString, CopiesOwnTheirBytesAndKeepTheSourceFlags) {
    char caller[] = "abc";
    // Arguments after the text are auto-resize false, fixed true and borrowed true.
    KSTRING borrowed(caller, false, true, true);
    KSTRING copy(borrowed);
    EXPECT_FALSE(copy.isBorrowed());
    EXPECT_TRUE(copy.isFixed());
    EXPECT_FALSE(copy.isAutoResize());
    // Different data pointers show the bytes were copied, not aliased to the caller's array.
    EXPECT_NE(copy.data(), borrowed.data());
    EXPECT_EQ(str(copy), "abc");

    KSTRING assigned;
    assigned = copy;
    // Assignment into a default string copies too; the target gets its own buffer.
    EXPECT_NE(assigned.data(), copy.data());
    EXPECT_EQ(str(assigned), "abc");
}

// ----------------------------------------------------------- fixed strings

TEST(KString, FixedStringRefusesEveryChange) {
    // Each entry is a named mutation that must return false on a fixed string. Calls that would
    // succeed as no-ops elsewhere, such as PrependRepeated with count 0 and Assign of null, are
    // still refused. So the fixed check comes before any argument check.
    const std::vector<std::pair<const char*, std::function<bool(KSTRING&)>>> changes = {
        {"Assign", [](KSTRING& s) { return s.Assign("zz"); }},
        {"Assign null", [](KSTRING& s) { return s.Assign(static_cast<const char*>(nullptr)); }},
        {"AssignChar", [](KSTRING& s) { return s.AssignChar('z'); }},
        {"Append", [](KSTRING& s) { return s.Append("zz"); }},
        {"AppendChar", [](KSTRING& s) { return s.AppendChar('z'); }},
        {"PrependRepeated 0", [](KSTRING& s) { return s.PrependRepeated('z', 0); }},
        {"InsertAt", [](KSTRING& s) { return s.InsertAt("z", 1); }},
        {"WriteAt", [](KSTRING& s) { return s.WriteAt(0, "z", 1); }},
        {"PutNumber", [](KSTRING& s) { return s.PutNumber(0, 7, 1); }},
        {"Remove", [](KSTRING& s) { return s.Remove(0, 1); }},
        {"MoveBlock", [](KSTRING& s) { return s.MoveBlock(0, 1, 1); }},
        {"TrimLeft", [](KSTRING& s) { return s.TrimLeft(); }},
        {"ReplaceAll", [](KSTRING& s) { return s.ReplaceAll("b", "q"); }},
        {"MakeLower", [](KSTRING& s) { return s.MakeLower(); }},
        {"Widen", [](KSTRING& s) { return s.Widen(); }},
        {"EscapeAll", [](KSTRING& s) { return s.EscapeAll(); }},
        {"BytesToHex", [](KSTRING& s) { return s.BytesToHex(); }},
        {"SetLength", [](KSTRING& s) { return s.SetLength(1); }},
        {"Resize", [](KSTRING& s) { return s.Resize(50, true); }},
        {"GrowFor", [](KSTRING& s) { return s.GrowFor(50); }},
        {"TakeUnsigned",
         [](KSTRING& s) {
             uint32_t v = 0;
             // TakeUnsigned counts as a change because on an unfixed string it strips the leading
             // white space even when no number follows, as the "  abc" row of
             // TakeIntegerAndUnsigned shows.
             return s.TakeUnsigned(v);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // The leading space gives TrimLeft and the parsers something to strip, and the capital B
        // gives MakeLower work. A capacity of 4, equal to the length, means any growth would show.
        KSTRING s(" aBc", true, true);
        EXPECT_FALSE(change(s));
        EXPECT_EQ(str(s), " aBc");
        // An unchanged capacity shows that Resize and GrowFor were refused as well, not only the
        // edits to content.
        EXPECT_EQ(s.Capacity(), 4u);
    }
}

// -------------------------------------------------------------------- growth

TEST(KString, WithoutAutoResizeFillsToCapacityButNoFurther) {
    // Capacity 4 with auto-resize off.
    KSTRING s(4, false);
    // Exactly filling the capacity is allowed.
    EXPECT_TRUE(s.Append("abcd"));
    // One byte too many is refused outright. Nothing is partly appended, as the contents check
    // below confirms.
    EXPECT_FALSE(s.Append("e"));
    EXPECT_FALSE(s.AppendRepeated('e', 1));
    EXPECT_EQ(str(s), "abcd");
    EXPECT_EQ(s.Capacity(), 4u);
}

TEST(KString, FirstGrowthIsExact) {
    // Capacity 0 with auto-resize on.
    KSTRING s(0, true);
    // The first growth gives exactly the 3 bytes needed, with no increment added.
    ASSERT_TRUE(s.Append("abc"));
    EXPECT_EQ(s.Capacity(), 3u);
    ASSERT_TRUE(s.AppendChar('d'));
    // On the second growth the capacity becomes the needed 4 plus an increment of 20000, which is
    // 100 times the default 200 seen in the first test.
    EXPECT_EQ(s.Capacity(), 4u + 20000u) << "then the increment, a hundredfold after one request";
}

// Appends 1000-byte chunks up to 2,000,000 bytes (2000 calls), where the increment is expected to
// reach 64000 within 40 reallocations. Single bytes up to 200,000 are expected to finish at 20000
// within 12.
TEST(KString, FrequentGrowthTakesEverLargerStepsUpToTheCap) {
    struct Row {
        uint32_t chunk;
        uint32_t total;
        uint32_t finalIncrement;
        uint32_t maxReallocations;
    };
    // Large chunks need a growth after few requests, so the increment climbs
    // to its cap; byte-wise appends grow after many requests and keep theirs.
    const std::vector<Row> rows = {
        {1000, 2'000'000, 64000, 40},
        {1, 200'000, 20000, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        KSTRING s;
        const std::string chunk(row.chunk, 'x');
        uint32_t reallocations = 0;
        // Starts from the default string's increment of 200 and its current buffer address.
        uint32_t lastIncrement = s.growthIncrement();
        const unsigned char* before = s.data();
        for (uint32_t done = 0; done < row.total; done += row.chunk) {
            ASSERT_TRUE(s.Append(chunk.data(), row.chunk));
            // A reallocation is noticed only when data() moves. A growth that kept the same
            // address would go uncounted, which can only lower the count checked against the
            // bound.
            if (s.data() != before) {
                ++reallocations;
                before = s.data();
                // The increment may stay the same or rise but never falls, and it never exceeds
                // 64000 at any growth.
                EXPECT_GE(s.growthIncrement(), lastIncrement);
                EXPECT_LE(s.growthIncrement(), 64000u);
                lastIncrement = s.growthIncrement();
            }
        }
        EXPECT_EQ(s.growthIncrement(), row.finalIncrement);
        EXPECT_LE(reallocations, row.maxReallocations);
        // Every appended byte is kept and the result stays terminated after all the moves.
        EXPECT_EQ(s.length(), row.total);
        EXPECT_EQ(s.data()[row.total], 0);
    }
}

// Capacity 10 holding "abcdef". Every row returns true and keeps the contents, but the capacity
// changes only when growing, or when shrinking with reset to a size no smaller than the length: 8
// with reset gives 8. A size of 3 is below length 6, so the capacity stays 10 even with reset.
TEST(KString, ResizeRules) {
    struct Row {
        const char* name;
        uint32_t size;
        bool reset;
        bool result;
        uint32_t capacity;
    };
    // A string of capacity 10 holding "abcdef".
    const std::vector<Row> rows = {
        {"same size", 10, true, true, 10},
        {"below length", 3, true, true, 10},
        {"smaller without reset", 8, false, true, 10},
        {"smaller with reset", 8, true, true, 8},
        {"larger", 50, false, true, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s(10, true);
        s.Append("abcdef");
        EXPECT_EQ(s.Resize(row.size, row.reset), row.result);
        EXPECT_EQ(s.Capacity(), row.capacity);
        EXPECT_EQ(str(s), "abcdef");
    }
}

TEST(KString, SetLengthGrowsWithoutClearing) {
    // Auto-resize is off, yet SetLength(6) below still grows the capacity.
    KSTRING s(2, false);
    s.Append("ab");
    ASSERT_TRUE(s.SetLength(6));
    EXPECT_EQ(s.length(), 6u);
    EXPECT_GE(s.Capacity(), 6u);
    // Only the first two bytes are compared, because bytes 2 to 5 come from the buffer without
    // being cleared.
    EXPECT_EQ(std::string(s.text(), 2), "ab");
    // Shrinking the length truncates, and str then shows only "a".
    ASSERT_TRUE(s.SetLength(1));
    EXPECT_EQ(str(s), "a");
}

// --------------------------------------------------------- borrowed buffers

TEST(KString, BorrowedBufferIsWrittenOnlyInsideTheCallersSize) {
    // Five bytes lent, then guard bytes that must never change.
    unsigned char memory[8] = {'a', 'b', 'c', 'd', 'e', 0xEE, 0xEE, 0xEE};
    {
        // Lends exactly five bytes with auto-resize off, not fixed, and borrowed. data() is then
        // the caller's array itself.
        KSTRING s(memory, 5, false, false, true);
        EXPECT_TRUE(s.isBorrowed());
        EXPECT_EQ(s.data(), memory);
        // After this the length equals the lent size. The test expects 0xEE to remain at
        // memory[5], so the terminator is not written past the five bytes.
        EXPECT_TRUE(s.WriteAt(0, "VWXYZ", 5));  // fills the buffer exactly: no terminator
        EXPECT_FALSE(s.AppendChar('!')) << "no auto-resize: refused";
        // Shortening to 4 bytes gives the terminator a slot at memory[4].
        EXPECT_TRUE(s.Remove(4, 1));  // terminator now fits inside
        EXPECT_EQ(memory[4], 0);
    }  // the destructor must not free the caller's buffer
    // The array stays readable and keeps the edits after the string is destroyed.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory), 4), "VWXY");
    EXPECT_EQ(memory[5], 0xEE);
    EXPECT_EQ(memory[7], 0xEE);
}

TEST(KString, BorrowedBufferMovesOutInsteadOfGrowingInto) {
    char caller[] = "abc";
    // Arguments are auto-resize true, fixed false and borrowed true.
    KSTRING s(caller, true, false, true);
    // Eight bytes do not fit the lent four-byte array (three letters plus the terminator), so the
    // content moves into storage the string owns and borrowing ends.
    ASSERT_TRUE(s.Append("defgh"));
    EXPECT_FALSE(s.isBorrowed());
    EXPECT_NE(s.text(), caller);
    EXPECT_EQ(str(s), "abcdefgh");
    EXPECT_STREQ(caller, "abc") << "the caller's buffer is left as it was";
}

// ------------------------------------------------------- assign and append

TEST(KString, AddingOperations) {
    // Each row starts from "abcd" with auto-resize on, and lists the result and the bytes expected
    // after one adding call.
    struct Row {
        const char* name;
        std::function<bool(KSTRING&)> op;
        bool result;
        std::string after;  // the string starts as "abcd"
    };
    // Captured by reference in the Assign and InsertAt rows that take a KSTRING pointer.
    KSTRING other("XY", true, false);
    const unsigned char raw[] = {'0', '1', '2', '3', '4'};
    // AssignRange copies the inclusive range from its third to its fourth index, in reverse when
    // the third is larger: 4 down to 2 on "01234" gives "432". An index of 5 on a five-byte source
    // is refused. Self-sourced calls (Append(&s), AssignRange(&s, ...), InsertAt(s.data(), ...))
    // must read the original bytes even though the same buffer is rewritten. InsertAt at position
    // 4 appends; at 5 or with empty text it is refused.
    const std::vector<Row> rows = {
        {"Assign string", [&](KSTRING& s) { return s.Assign(&other); }, true, "XY"},
        {"Assign null string", [](KSTRING& s) { return s.Assign(static_cast<KSTRING*>(nullptr)); },
         true, ""},
        {"Assign bytes", [&](KSTRING& s) { return s.Assign(raw, 3); }, true, "012"},
        {"AssignChar", [](KSTRING& s) { return s.AssignChar(0); }, true, std::string(1, '\0')},
        {"AssignRange up", [&](KSTRING& s) { return s.AssignRange(raw, 5, 1, 3); }, true, "123"},
        {"AssignRange down", [&](KSTRING& s) { return s.AssignRange(raw, 5, 4, 2); }, true, "432"},
        {"AssignRange out of range", [&](KSTRING& s) { return s.AssignRange(raw, 5, 1, 5); }, false,
         "abcd"},
        {"AssignRange from self", [](KSTRING& s) { return s.AssignRange(&s, 3, 0); }, true, "dcba"},
        {"Append self", [](KSTRING& s) { return s.Append(&s); }, true, "abcdabcd"},
        {"Append embedded NUL", [](KSTRING& s) { return s.Append("\0z", 2); }, true,
         std::string("abcd\0z", 6)},
        {"AppendRepeated", [](KSTRING& s) { return s.AppendRepeated('-', 3); }, true, "abcd---"},
        {"PrependRepeated", [](KSTRING& s) { return s.PrependRepeated('-', 2); }, true, "--abcd"},
        {"PrependRepeated 0", [](KSTRING& s) { return s.PrependRepeated('-', 0); }, true, "abcd"},
        {"InsertAt middle", [](KSTRING& s) { return s.InsertAt("12", 2); }, true, "ab12cd"},
        {"InsertAt end", [&](KSTRING& s) { return s.InsertAt(&other, 4); }, true, "abcdXY"},
        {"InsertAt past end", [](KSTRING& s) { return s.InsertAt("1", 5); }, false, "abcd"},
        {"InsertAt nothing", [](KSTRING& s) { return s.InsertAt("", 1); }, false, "abcd"},
        {"InsertAt own bytes", [](KSTRING& s) { return s.InsertAt(s.data(), 2, 4); }, true,
         "abcdab"},
        {"WriteAt inside", [](KSTRING& s) { return s.WriteAt(1, "XY", 2); }, true, "aXYd"},
        {"WriteAt over the end", [](KSTRING& s) { return s.WriteAt(3, "XYZ", 3); }, true, "abcXYZ"},
        {"WriteAt past a gap", [](KSTRING& s) { return s.WriteAt(6, "Z", 1); }, true,
         std::string("abcd\0\0Z", 7)},
        {"OverwriteRange up", [](KSTRING& s) { return s.OverwriteRange(1, 2, "XYZ", 3); }, true,
         "aXYd"},
        {"OverwriteRange down", [](KSTRING& s) { return s.OverwriteRange(5, 3, "XYZ", 3); }, true,
         "abcZYX"},
        {"OverwriteRange short source", [](KSTRING& s) { return s.OverwriteRange(4, 6, "X", 1); },
         true, std::string("abcdX\0\0", 7)},
    };
    // WriteAt past the length fills the gap with zero bytes: position 6 on length 4 gives two
    // NULs. OverwriteRange writes from its first index to its second, backwards when the first is
    // larger ("XYZ" over 5 to 3 puts Z at 3). It zero-fills the range once the source runs out, so
    // "X" over 4 to 6 gives "abcdX\0\0".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s("abcd", true, false);
        // Assign of a null KSTRING pointer empties the string and succeeds here, where the same
        // kind of call on a fixed string failed.
        EXPECT_EQ(row.op(s), row.result);
        EXPECT_EQ(str(s), row.after);
        EXPECT_EQ(s.data()[s.length()], 0);
    }
}

// PutNumber stores the value little-endian in the given width. A wider width pads with zeros (0xAB
// into 4 gives AB 00 00 00), and a narrower one keeps the low bytes (0x1234 into 1 gives 34).
// Writing past the end lengthens the string: width 4 at position 1 of a two-byte string gives
// length 5. AppendNumber(-2, 4) appends the two's-complement bytes FE FF FF FF.
TEST(KString, PutNumberWritesLittleEndianIntoTheWidth) {
    struct Row {
        const char* name;
        std::function<bool(KSTRING&)> op;
        bool result;
        std::vector<unsigned char> after;  // starts as 01 02
    };
    const std::vector<Row> rows = {
        {"byte into 1",
         [](KSTRING& s) { return s.PutNumber(0, uint8_t{0xAB}, 1); },
         true,
         {0xAB, 0x02}},
        {"byte into 4",
         [](KSTRING& s) { return s.PutNumber(1, uint8_t{0xAB}, 4); },
         true,
         {0x01, 0xAB, 0, 0, 0}},
        {"16-bit into 2",
         [](KSTRING& s) { return s.PutNumber(2, uint16_t{0x1234}, 2); },
         true,
         {0x01, 0x02, 0x34, 0x12}},
        {"16-bit into 1",
         [](KSTRING& s) { return s.PutNumber(0, uint16_t{0x1234}, 1); },
         true,
         {0x34, 0x02}},
        {"32-bit into 4",
         [](KSTRING& s) { return s.PutNumber(0, 0x11223344u, 4); },
         true,
         {0x44, 0x33, 0x22, 0x11}},
        {"32-bit into 6",
         [](KSTRING& s) { return s.PutNumber(0, 0x11223344u, 6); },
         true,
         {0x44, 0x33, 0x22, 0x11, 0, 0}},
        {"negative position",
         [](KSTRING& s) { return s.PutNumber(-1, 5, 1); },
         false,
         {0x01, 0x02}},
        {"AppendNumber 16",
         [](KSTRING& s) { return s.AppendNumber(uint16_t{0xBEEF}, 2); },
         true,
         {0x01, 0x02, 0xEF, 0xBE}},
        {"AppendNumber int",
         [](KSTRING& s) { return s.AppendNumber(-2, 4); },
         true,
         {0x01, 0x02, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the two bytes 01 02.
        KSTRING s = make(std::string("\x01\x02", 2));
        EXPECT_EQ(row.op(s), row.result);
        // The contents are compared as byte vectors, since they hold zeros and values above 0x7F.
        EXPECT_EQ(std::vector<unsigned char>(s.data(), s.data() + s.length()), row.after);
    }
}

TEST(KString, ConcatenationLeavesBothOperands) {
    // The arguments after the text are auto-resize and fixed, so a is growable and b is fixed.
    KSTRING a("ab", true, false);
    KSTRING b("cd", false, true);
    KSTRING c = a + b;
    EXPECT_EQ(str(c), "abcd");
    // The result's capacity is exactly the 4 bytes of the two operands.
    EXPECT_EQ(c.Capacity(), 4u);
    // The right operand can also be a plain C string.
    EXPECT_EQ(str(a + "xyz"), "abxyz");
    EXPECT_EQ(str(a), "ab");
    EXPECT_EQ(str(b), "cd");
}

// ----------------------------------------------------------- remove and edit

TEST(KString, EditingOperations) {
    // Each row gives its own starting text, the edit, the expected result and the bytes after.
    struct Row {
        const char* name;
        std::string before;
        std::function<bool(KSTRING&)> op;
        bool result;
        std::string after;
    };
    // MoveBlock takes source, destination and count: (4, 1, 2) moves "ef" to index 1, and (0, 3,
    // 2) leaves "ab" starting at index 3. A destination block ending past the length is refused,
    // while a count of 0 succeeds whatever the positions. RemoveThrough drops everything up to and
    // including the first '=' and fails, unchanged, without one. The RemoveWhitespace row removes
    // the NUL byte too, and the call returns false when nothing was removed.
    const std::vector<Row> rows = {
        {"Remove", "abcdef", [](KSTRING& s) { return s.Remove(1, 2); }, true, "adef"},
        {"Remove too far", "abc", [](KSTRING& s) { return s.Remove(2, 2); }, false, "abc"},
        {"MoveBlock down", "abcdef", [](KSTRING& s) { return s.MoveBlock(4, 1, 2); }, true,
         "aefbcd"},
        {"MoveBlock up", "abcdef", [](KSTRING& s) { return s.MoveBlock(0, 3, 2); }, true, "cdeabf"},
        {"MoveBlock outside", "abcdef", [](KSTRING& s) { return s.MoveBlock(0, 5, 2); }, false,
         "abcdef"},
        {"MoveBlock nothing", "abc", [](KSTRING& s) { return s.MoveBlock(9, 9, 0); }, true, "abc"},
        {"RemoveThrough", "key=value", [](KSTRING& s) { return s.RemoveThrough('='); }, true,
         "value"},
        {"RemoveThrough absent", "key", [](KSTRING& s) { return s.RemoveThrough('='); }, false,
         "key"},
        {"RemoveWhitespace", std::string(" a\tb\0c\r\n", 8),
         [](KSTRING& s) { return s.RemoveWhitespace(); }, true, "abc"},
        {"RemoveWhitespace none", "abc", [](KSTRING& s) { return s.RemoveWhitespace(); }, false,
         "abc"},
        {"RemoveWhitespaceBefore", " k y = v w",
         [](KSTRING& s) { return s.RemoveWhitespaceBefore('='); }, true, "ky= v w"},
        {"TrimLeft", " \t ab ", [](KSTRING& s) { return s.TrimLeft(); }, true, "ab "},
        {"TrimRight", " ab \r\n", [](KSTRING& s) { return s.TrimRight(); }, true, " ab"},
        {"TrimRight none", "ab", [](KSTRING& s) { return s.TrimRight(); }, false, "ab"},
        {"ReplaceAll", "aXbXXc", [](KSTRING& s) { return s.ReplaceAll("X", "YX"); }, true,
         "aYXbYXYXc"},
        {"ReplaceAll case", "abAB", [](KSTRING& s) { return s.ReplaceAll("ab", ""); }, true, "AB"},
        {"ReplaceAll empty pattern", "ab", [](KSTRING& s) { return s.ReplaceAll("", "x"); }, false,
         "ab"},
        {"MakeUpper", "az\xE9{", [](KSTRING& s) { return s.MakeUpper(); }, true, "AZ\xE9{"},
        {"MakeLower", "AZ\xC9@", [](KSTRING& s) { return s.MakeLower(); }, true, "az\xC9@"},
        {"Widen", "A\xE9", [](KSTRING& s) { return s.Widen(); }, true, std::string("A\0\xE9\0", 4)},
        {"Narrow", std::string("A\0\xE9\0", 4), [](KSTRING& s) { return s.Narrow(); }, true,
         "A\xE9"},
    };
    // RemoveWhitespaceBefore strips only up to the '=' and keeps later spaces. ReplaceAll is
    // case-sensitive, does not rescan its own output ("X" to "YX" ends), and refuses an empty
    // pattern. MakeUpper and MakeLower leave 0xE9, 0xC9 and punctuation alone. Widen adds a zero
    // byte after each byte, and Narrow removes them.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s = make(row.before);
        EXPECT_EQ(row.op(s), row.result);
        EXPECT_EQ(str(s), row.after);
    }
}

// ------------------------------------------------------------------- reading

TEST(KString, ReadingNumbersAndBytes) {
    // The bytes are 34 12 78 56 FF, read back as little-endian numbers.
    KSTRING s = make(std::string("\x34\x12\x78\x56\xFF", 5));
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    EXPECT_TRUE(s.GetNumber(0, 2, v16));
    EXPECT_EQ(v16, 0x1234);
    EXPECT_TRUE(s.GetNumber(0, 4, v32));
    EXPECT_EQ(v32, 0x56781234u);
    // A single 0xFF byte read into 32 bits gives 0xFF, zero-extended rather than sign-extended.
    EXPECT_TRUE(s.GetNumber(4, 1, v32));
    EXPECT_EQ(v32, 0xFFu);
    v32 = 7;
    // A 4-byte read at position 2 would need bytes 2 to 5 of a five-byte string, so it is refused
    // and v32 is left at 7.
    EXPECT_FALSE(s.GetNumber(2, 4, v32)) << "reads only inside the length";
    EXPECT_EQ(v32, 7u);

    unsigned char out[3] = {};
    // out receives bytes 1 to 3 (12 78 56) although 10 was passed, so the copy stops at the
    // destination's 3 bytes.
    EXPECT_TRUE(s.CopyOut(1, 10, out, 3));
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[2], 0x56);
    EXPECT_FALSE(s.CopyOut(3, 3, out, 3));

    char text[4];
    // CopyToText returns how many bytes it copied. Two letters leave room for the NUL in the
    // four-byte buffer.
    EXPECT_EQ(KSTRING("ab", true, false).CopyToText(text, 4), 2u);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(KSTRING("abcdef", true, false).CopyToText(text, 4), 4u);
    // text is not terminated here, so it is compared with an explicit length.
    EXPECT_EQ(std::string(text, 4), "abcd") << "no room left for the NUL";

    KSTRING sub;
    // A count running past the end is cut short: from position 4 only "ef" remains.
    EXPECT_TRUE(KSTRING("abcdef", true, false).Substring(4, 10, &sub));
    EXPECT_EQ(str(sub), "ef");
    // A start past the end still succeeds and gives an empty result.
    EXPECT_TRUE(KSTRING("abc", true, false).Substring(5, 1, &sub));
    EXPECT_EQ(str(sub), "");
}

TEST(KString, FindingAndSkippingBytes) {
    // Positions are zero-based on "aabbaa". The forward and backward searches include their start
    // position.
    KSTRING s("aabbaa", true, false);
    uint32_t at = 99;
    EXPECT_TRUE(s.Contains('b'));
    EXPECT_FALSE(s.Contains('z'));
    EXPECT_TRUE(s.FindChar('a', 2, at));
    EXPECT_EQ(at, 4u);
    // Starting at the length, 6, there is nothing to search.
    EXPECT_FALSE(s.FindChar('a', 6, at));
    EXPECT_TRUE(s.FindCharBackward('a', 3, at));
    EXPECT_EQ(at, 1u);
    EXPECT_TRUE(s.SkipChar('a', 0, at));
    EXPECT_EQ(at, 2u);
    // From position 4 every byte to the end is 'a', so there is nothing to skip to.
    EXPECT_FALSE(s.SkipChar('a', 4, at));
    EXPECT_TRUE(s.SkipCharBackward('a', 5, at));
    EXPECT_EQ(at, 3u);
}

// --------------------------------------------------------- compare and search

TEST(KString, Comparisons) {
    // The member comparisons return positive when this string sorts before the argument and
    // negative when after. For example, "bd" at position 1 of "abd" against "bc" gives -1, and a
    // shorter string or one that runs out, as in "CompareAt past end", gives 1. Bytes compare
    // unsigned, so 0xF0 sorts after 0x10. The boolean argument true means case-sensitive.
    // ComparePrefix compares only as far as this string reaches. StartsWith returns 0 for a match
    // and 1 otherwise.
    struct Row {
        const char* name;
        std::string self;
        std::function<int(const KSTRING&)> op;
        int expected;
    };
    const std::vector<Row> rows = {
        {"CompareAt prefix", "abc", [](const KSTRING& s) { return s.CompareAt(0, "ab", 2, true); },
         0},
        {"CompareAt too short", "a", [](const KSTRING& s) { return s.CompareAt(0, "ab", 2, true); },
         1},
        {"CompareAt empty argument", "abc",
         [](const KSTRING& s) { return s.CompareAt(0, "", 0, true); }, -1},
        {"CompareAt both empty", "", [](const KSTRING& s) { return s.CompareAt(0, "", 0, true); },
         0},
        {"CompareAt past end", "abc", [](const KSTRING& s) { return s.CompareAt(3, "a", 1, true); },
         1},
        {"CompareAt this greater", "abd",
         [](const KSTRING& s) { return s.CompareAt(1, "bc", 2, true); }, -1},
        {"CompareAt unsigned bytes", "\xF0",
         [](const KSTRING& s) { return s.CompareAt(0, "\x10", 1, true); }, -1},
        {"CompareAt folded", "ABC",
         [](const KSTRING& s) { return s.CompareAt(0, "abc", 3, false); }, 0},
        {"CompareAt not folded", "ABC",
         [](const KSTRING& s) { return s.CompareAt(0, "abc", 3, true); }, 1},
        {"ComparePrefix cuts", "ab",
         [](const KSTRING& s) { return s.ComparePrefix(0, "abcd", 4, true); }, 0},
        {"Compare equal", "abc", [](const KSTRING& s) { return s.Compare("abc", true); }, 0},
        {"Compare longer argument", "ab", [](const KSTRING& s) { return s.Compare("abc", true); },
         1},
        {"Compare shorter argument", "abc", [](const KSTRING& s) { return s.Compare("ab", true); },
         -1},
        {"Compare empty self", "", [](const KSTRING& s) { return s.Compare("a", true); }, 1},
        {"Compare folded", "hello", [](const KSTRING& s) { return s.Compare("HELLO", false); }, 0},
        {"StartsWith", "abcd", [](const KSTRING& s) { return s.StartsWith("ab", 2, true); }, 0},
        {"StartsWith longer", "ab", [](const KSTRING& s) { return s.StartsWith("abc", 3, true); },
         1},
        {"StartsWith different", "ab", [](const KSTRING& s) { return s.StartsWith("b", 1, true); },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s = make(row.self);
        EXPECT_EQ(row.op(s), row.expected);
    }
}

// Find counts matches without overlap: in "aaaa", "aa" occurs at 0 and 2, not 1, and a third match
// fails. A negative occurrence counts from the end, so -1 gives 2 and -2 gives 0. Occurrence 0 and
// needles longer than the text always fail, and the position is checked only when a match was
// found.
TEST(KString, FindOccurrencesWithoutOverlap) {
    struct Row {
        std::string hay, needle;
        bool caseSensitive;
        int occurrence;
        bool found;
        uint32_t position;
    };
    const std::vector<Row> rows = {
        {"aaaa", "aa", true, 1, true, 0},   {"aaaa", "aa", true, 2, true, 2},
        {"aaaa", "aa", true, 3, false, 0},  {"aaaa", "aa", true, -1, true, 2},
        {"aaaa", "aa", true, -2, true, 0},  {"xAbyab", "ab", false, 1, true, 1},
        {"xAbyab", "ab", true, 1, true, 4}, {"ab", "abc", true, 1, false, 0},
        {"ab", "a", true, 0, false, 0},     {"abcabc", "c", true, -2, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hay + " / " + row.needle + " / " + std::to_string(row.occurrence));
        KSTRING s = make(row.hay);
        uint32_t at = 77;
        EXPECT_EQ(s.Find(row.needle.data(), static_cast<uint32_t>(row.needle.size()),
                         row.caseSensitive, row.occurrence, at),
                  row.found);
        if (row.found) {
            EXPECT_EQ(at, row.position);
        }

        // FindIn: the same with the roles swapped.
        KSTRING needle = make(row.needle);
        at = 77;
        // FindIn makes the string the needle and the argument the text searched, so each row must
        // give the same answer both ways.
        EXPECT_EQ(needle.FindIn(row.hay.data(), static_cast<uint32_t>(row.hay.size()),
                                row.caseSensitive, row.occurrence, at),
                  row.found);
        if (row.found) {
            EXPECT_EQ(at, row.position);
        }
    }
}

// Match reports how many leading text bytes the pattern consumed, not whether it covered the whole
// text. In the rows, '?' takes one byte, '#' one decimal digit, and '^' makes the next '*', '?',
// '#' or '^' literal. '^' before a letter or at the end of the pattern never matches. The empty
// pattern matches only the empty text, and "*" alone does not match an empty text.
TEST(KString, WildcardMatch) {
    struct Row {
        std::string pattern, text;
        bool caseSensitive;
        bool matched;
        uint32_t consumed;
    };
    const std::vector<Row> rows = {
        {"a*c", "abcbc", true, true, 3},
        {"a*c", "abccc", true, true, 5},
        {"a*c", "ac", true, true, 2},
        {"a*c", "abd", true, false, 0},
        {"a*", "abcdef", true, true, 6},
        {"a?c", "abcd", true, true, 3},
        {"a?c", "ac", true, false, 0},
        {"##", "42x", true, true, 2},
        {"##", "4x", true, false, 0},
        {"^*", "*", true, true, 1},
        {"^*", "a", true, false, 0},
        {"^a", "a", true, false, 0},
        {"a^", "a", true, false, 0},
        {"^^^?^#", "^?#", true, true, 3},
        {"ab**", "ab", true, true, 2},
        {"AB", "ab", false, true, 2},
        {"AB", "ab", true, false, 0},
        {"", "", true, true, 0},
        {"", "a", true, false, 0},
        {"*", "", true, false, 0},
        {"MSG*.", "MSGabc.x.", true, true, 7},
        // A "*" before a "*" tries every start of the inner one.
        {"*x", "axbxx", true, true, 2},
        {"**x", "axbxx", true, true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern + " on " + row.text);
        KSTRING pattern = make(row.pattern);
        uint32_t consumed = 99;
        EXPECT_EQ(pattern.Match(row.text.data(), static_cast<uint32_t>(row.text.size()),
                                row.caseSensitive, consumed),
                  row.matched);
        if (row.matched) {
            EXPECT_EQ(consumed, row.consumed);
        }
        KSTRING text = make(row.text);
        // MatchWhole is expected to succeed only for rows where Match consumed every byte of the
        // text.
        EXPECT_EQ(pattern.MatchWhole(&text, row.caseSensitive),
                  row.matched && row.consumed == row.text.size());
    }
}

TEST(KString, ManyStarsOnALongTextFinishWithTheRightAnswer) {
    // Nested "*"s would try exponentially many splits without remembering
    // the results they already know.
    KSTRING pattern("*?*?*?*?*?*?*?*?z", true, false);
    // 400 bytes of 'x' with no 'z', so the first Match must fail after trying all splits.
    std::string text(400, 'x');
    uint32_t consumed = 0;
    EXPECT_FALSE(pattern.Match(text.data(), 400, true, consumed));
    text.back() = 'z';
    // With the final byte made 'z', the match ends exactly at the end of the text.
    EXPECT_TRUE(pattern.Match(text.data(), 400, true, consumed));
    EXPECT_EQ(consumed, 400u);
}

TEST(KString, FindMatchForwardAndBackward) {
    // On "ab1xb2b3", "b#" matches at 1, 4 and 6.
    KSTRING pattern("b#", true, false);
    const std::string text = "ab1xb2b3";
    auto n = static_cast<uint32_t>(text.size());
    uint32_t at = 0;
    EXPECT_TRUE(pattern.FindMatch(text.data(), n, true, 1, at));
    EXPECT_EQ(at, 1u);
    EXPECT_TRUE(pattern.FindMatch(text.data(), n, true, 3, at));
    EXPECT_EQ(at, 6u);
    // There are only three matches, so a fourth fails. Negative counts run from the end and 0 is
    // refused.
    EXPECT_FALSE(pattern.FindMatch(text.data(), n, true, 4, at));
    EXPECT_TRUE(pattern.FindMatch(text.data(), n, true, -1, at));
    EXPECT_EQ(at, 6u);
    EXPECT_TRUE(pattern.FindMatch(text.data(), n, true, -3, at));
    EXPECT_EQ(at, 1u);
    EXPECT_FALSE(pattern.FindMatch(text.data(), n, true, 0, at));
    // "^*abc" means a literal '*' followed by "abc".
    EXPECT_FALSE(KSTRING("^*abc", true, false).FindMatch("*ab", 3, true, 1, at))
        << "text shorter than the pattern's minimum (4)";
}

// -------------------------------------------------------- escapes and hex text

TEST(KString, EscapesAndTheirReverse) {
    // EscapeNonPrintable writes a backslash and two uppercase hex digits, or "\x" and two digits
    // when escapeWithX is set. It doubles backslashes and keeps printables such as '~', but
    // escapes 0x7F and 0xFF. EscapeAll escapes every byte. Unescape accepts digits in either case,
    // with an optional x or X. When it meets a bad escape it returns false, keeps the bytes
    // converted before it and drops the rest.
    struct Row {
        const char* name;
        std::string before;
        bool withX;
        std::function<bool(KSTRING&)> op;
        bool result;
        std::string after;
    };
    auto nonPrintable = [](KSTRING& s) { return s.EscapeNonPrintable(); };
    auto all = [](KSTRING& s) { return s.EscapeAll(); };
    auto unescape = [](KSTRING& s) { return s.Unescape(); };
    const std::vector<Row> rows = {
        {"non-printable", std::string("a\\\x01\x7F\xFF~", 6), false, nonPrintable, true,
         "a\\\\\\01\\7F\\FF~"},
        {"non-printable with x", std::string("\r\n", 2), true, nonPrintable, true, "\\x0D\\x0A"},
        {"all", "A\\", false, all, true, "\\41\\5C"},
        {"all with x", "A", true, all, true, "\\x41"},
        {"unescape digits", "\\41", false, unescape, true, "A"},
        {"unescape x", "a\\x4a\\X4B", false, unescape, true, "aJK"},
        {"unescape backslash", "\\\\", false, unescape, true, "\\"},
        {"unescape single digit", "ab\\x4", false, unescape, false, "ab"},
        {"unescape bad digit keeps converted part", "A\\41\\4G\\42", false, unescape, false, "AA"},
        {"unescape trailing backslash", "a\\", false, unescape, false, "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s = make(row.before);
        // Set before the operation, because it changes what the escaping calls write.
        s.setEscapeWithX(row.withX);
        EXPECT_EQ(row.op(s), row.result);
        EXPECT_EQ(str(s), row.after);
    }
}

TEST(KString, EscapingRoundTripsEveryByte) {
    // Every byte value 0 to 255 once, in order.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    for (bool withX : {false, true}) {
        for (bool escapeAll : {false, true}) {
            KSTRING s = make(all);
            s.setEscapeWithX(withX);
            // All four pairings of the escape form and the escape scope must decode back to the
            // same 256 bytes.
            ASSERT_TRUE(escapeAll ? s.EscapeAll() : s.EscapeNonPrintable());
            ASSERT_TRUE(s.Unescape());
            EXPECT_EQ(str(s), all);
        }
    }
}

// HexToBytes converts digit pairs in either case. A lone final digit becomes a byte of its own
// value ("414" gives 41 04), and a bad digit stops with false, keeping the converted bytes. The
// quoted form copies the text between double quotes as it is and reports open in its
// out-parameter.
TEST(KString, HexText) {
    struct Row {
        const char* name;
        std::string before;
        bool quoted;
        bool result;
        std::string after;
        bool open;
    };
    const std::vector<Row> rows = {
        {"pairs", "41a2FF00", false, true, std::string("A\xA2\xFF\0", 4), false},
        {"single digit at the end", "414", false, true, "A\x04", false},
        {"bad digit keeps converted part", "41zz42", false, false, "A", false},
        {"quoted text", "41\"b c\"42", true, true, "Ab cB", false},
        {"quote left open", "41\"bc", true, true, "Abc", true},
        {"single digit at the end, quoted", "\"a\"4", true, true, "a\x04", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s = make(row.before);
        // Starts false so that rows using the unquoted call, which takes no out-parameter, expect
        // false.
        bool open = false;
        EXPECT_EQ(row.quoted ? s.HexToBytesQuoted(open) : s.HexToBytes(), row.result);
        EXPECT_EQ(str(s), row.after);
        EXPECT_EQ(open, row.open);
    }
    KSTRING s = make(std::string("\x00\x7F\xAB", 3));
    // Writes two uppercase hex digits per byte, and HexToBytes then restores the original three
    // bytes.
    ASSERT_TRUE(s.BytesToHex());
    EXPECT_EQ(str(s), "007FAB");
    ASSERT_TRUE(s.HexToBytes());
    EXPECT_EQ(str(s), std::string("\x00\x7F\xAB", 3));
}

// The flags, in order, are: name the control bytes, use hex for them, use backslash style, escape
// printables too, cover DEL and high bytes, and keep line breaks. Names sit in brackets padded to
// three characters, as in "[ BS]". Hex comes out as "[0x01]", or "\01" in backslash style. With
// line breaks kept, a CR LF or LF CR pair shows both names followed by one real CR LF. A lone CR
// at the end shows only its name.
TEST(KString, MakePrintable) {
    struct Row {
        const char* name;
        std::string before;
        bool controls, hexForControls, backslashStyle, printablesToo, highBytes, keepLineBreaks;
        std::string after;
    };
    const std::vector<Row> rows = {
        {"control name", "\x08", true, false, false, false, false, false, "[ BS]"},
        {"three-letter names", std::string("\x00\x16\x1B", 3), true, false, false, false, false,
         false, "[NUL][SYN][ESC]"},
        {"controls off", "\x01", false, false, false, false, false, false, "\x01"},
        {"hex for controls, backslash style", "\x01", true, true, true, false, false, false,
         "\\01"},
        {"hex for controls, bracket style", "\x01", true, true, false, false, false, false,
         "[0x01]"},
        {"backslash doubled", "a\\b", false, false, true, false, false, false, "a\\\\b"},
        {"DEL and high bytes", "\x7F\x80", true, false, false, false, true, false, "[0x7F][0x80]"},
        {"high bytes off", "\x80", true, false, false, false, false, false, "\x80"},
        {"printables too", "A\\", false, false, true, true, false, false, "\\41\\5C"},
        {"line breaks kept", "a\r\nb\n\rc\r", true, false, false, false, false, true,
         "a[ CR][ LF]\r\nb[ LF][ CR]\r\nc[ CR]"},
        {"CR LF CR", "\r\n\r", true, false, false, false, false, true, "[ CR][ LF]\r\n[ CR]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KSTRING s = make(row.before);
        EXPECT_TRUE(s.MakePrintable(row.controls, row.hexForControls, row.backslashStyle,
                                    row.printablesToo, row.highBytes, row.keepLineBreaks));
        EXPECT_EQ(str(s), row.after);
    }
}

// ------------------------------------------------------------ numbers in text

TEST(KString, ParseDecimalAndHex) {
    struct Row {
        std::string text;
        uint32_t start, end;
        bool hex;
        int64_t value;
        uint32_t consumed;
    };
    // Passed as the end argument to parse through to the end of the text.
    const uint32_t e = KSTRING::kToEnd;
    // Spaces, tabs and form feeds before the number are skipped, and white space may follow the
    // sign. consumed counts these bytes along with the digits. Decimal stops after 10 digits and
    // wraps at 32 bits, so "4294967297" gives 1. Hex stops after 8 digits and accepts no sign. A
    // text with no digits, or a start past the end, gives 0 with nothing consumed, even after a
    // sign.
    const std::vector<Row> rows = {
        {"123", 0, e, false, 123, 3},
        {" \t+ 45x", 0, e, false, 45, 6},
        {"- 7", 0, e, false, -7, 3},
        {"12345678901234", 0, e, false, static_cast<int32_t>(1234567890u), 10},
        {"4294967297", 0, e, false, 1, 10},  // wraps as unsigned 32-bit
        {"9999999999", 0, e, false, static_cast<int32_t>(9999999999ull & 0xFFFFFFFFu), 10},
        {"12345", 1, 2, false, 23, 2},
        {"abc", 0, e, false, 0, 0},
        {"-", 0, e, false, 0, 0},
        {"12", 2, e, false, 0, 0},
        {"\f1", 0, e, false, 1, 2},
        {std::string("\0"
                     "1",
                     2),
         0, e, false, 0, 0},  // NUL is no white space here
        {"fF", 0, e, true, 0xFF, 2},
        {" 123456789", 0, e, true, 0x12345678, 9},
        {"-1", 0, e, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        KSTRING s = make(row.text);
        uint32_t consumed = 99;
        // Both parsers' results are widened to int64_t so one column can hold the signed decimals
        // and the hex values.
        int64_t value = row.hex ? int64_t{s.ParseHex(row.start, row.end, consumed)}
                                : int64_t{s.ParseDecimal(row.start, row.end, consumed)};
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(consumed, row.consumed);
    }
}

TEST(KString, TakeIntegerAndUnsigned) {
    struct Row {
        std::string before;
        bool isSigned;
        bool result;
        int64_t value;
        std::string after;
    };
    // On success the number and one following comma are removed, so "7,," leaves ",", while a
    // following space stays. On failure the value is untouched, but leading white space is already
    // gone ("  abc" becomes "abc"). A lone "+" succeeds with 0. TakeUnsigned refuses a minus sign.
    const std::vector<Row> rows = {
        {"  -12,34", true, true, -12, "34"},
        {"+5 rest", true, true, 5, " rest"},
        {"+", true, true, 0, ""},
        {"-x", true, false, 999, "-x"},
        {"  abc", true, false, 999, "abc"},
        {"4294967296", true, true, 0, ""},  // wraps instead of overflowing
        {"7,,", false, true, 7, ","},
        {"-7", false, false, 999, "-7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        KSTRING s = make(row.before);
        int64_t value = 999;
        bool ok = false;
        if (row.isSigned) {
            int32_t v = 999;
            ok = s.TakeInteger(v);
            value = v;
        } else {
            uint32_t v = 999;
            ok = s.TakeUnsigned(v);
            value = v;
        }
        EXPECT_EQ(ok, row.result);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(str(s), row.after);
    }
}

TEST(KString, SkipWhitespaceAndRanges) {
    // Form feed, CR and LF all count as white space, so the first other byte is at index 4.
    KSTRING s(" \f\r\nx", true, false);
    uint32_t at = 0;
    EXPECT_TRUE(s.SkipWhitespace(0, at));
    EXPECT_EQ(at, 4u);
    // Returns false when only white space remains to the end of the string.
    EXPECT_FALSE(KSTRING("  ", true, false).SkipWhitespace(0, at));

    KSTRING digits("0123abc", true, false);
    // Bounds come in pairs, and a pair may be given high to low, as 'c' then 'a'.
    EXPECT_TRUE(digits.AllInRanges('0', '9', 'c', 'a'));
    EXPECT_FALSE(digits.AllInRanges('0', '9'));
    EXPECT_FALSE(digits.AllInRanges('0', '9', -1, 0, 'a', 'c')) << "the list ends at -1";
    // An empty string passes whatever ranges are listed.
    EXPECT_TRUE(KSTRING().AllInRanges(-1, -1));
}

TEST(KString, ParseNumberList) {
    struct Row {
        std::string text;
        uint32_t maximum;
        bool result;
        std::vector<uint32_t> values;
        uint32_t position;
    };
    const std::vector<Row> rows = {
        {"1.2.33", 8, true, {1, 2, 33}, 6},
        {"1..2", 8, false, {1, 0}, 2},
        {"1.2.3.4", 2, false, {1, 2}, 4},
        {"1.64.2.15", 8, true, {1, 64, 2, 15}, 9},
        {"", 8, true, {}, 0},
        {"1.x", 8, false, {1, 0}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        uint32_t values[8] = {};
        uint32_t position = 99;
        uint32_t count = 99;
        KSTRING s = make(row.text);
        EXPECT_EQ(rellith::ParseNumberList(&s, position, row.maximum, count, values), row.result);
        EXPECT_EQ(std::vector<uint32_t>(values, values + count), row.values);
        EXPECT_EQ(position, row.position);

        // The pointer-and-length form must agree in result and count. The position from the first
        // call is passed again here, and only the result and count are checked.
        EXPECT_EQ(rellith::ParseNumberList(row.text.data(), static_cast<uint32_t>(row.text.size()),
                                           position, row.maximum, count, values),
                  row.result);
        EXPECT_EQ(count, row.values.size());
    }
}

TEST(KString, FreeTextComparisons) {
    using namespace rellith;
    EXPECT_TRUE(IsDecimalDigit('0'));
    EXPECT_FALSE(IsDecimalDigit('a'));
    // The free CompareText uses the opposite sign from the members: "abd" against "abc" gives 1.
    // With its last flag false, a length difference after a common prefix counts as equal.
    EXPECT_EQ(CompareText("ab", "abc", false), 0);
    EXPECT_EQ(CompareText("ab", "abc", true), -1);
    EXPECT_EQ(CompareText("abd", "abc", true), 1);
    EXPECT_EQ(CompareText("\xF0", "a", false), 1) << "bytes compare unsigned";
    EXPECT_EQ(CompareTextNoCase("ABC", "abc", true), 0);
    EXPECT_EQ(CompareTextNoCase("ABC", "abd", true), -1);
    EXPECT_EQ(CompareTextN("abcX", "abcY", 3, false), 0);
    // With the flag false, n is cut to the shorter length, so "ab" and "abc" compare equal over 3.
    EXPECT_EQ(CompareTextN("ab", "abc", 3, false), 0) << "n cut to the shorter length";
    EXPECT_EQ(CompareTextN("ab", "abc", 3, true), -1);
    EXPECT_EQ(CompareTextNoCaseN("aBc", "AbD", 2, true), 0);
    // CompareNoCase returns the difference of the first unequal case-folded bytes, here 'C' minus
    // 'D'.
    EXPECT_EQ(CompareNoCase("abc", "ABD"), 'C' - 'D');
    EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
    EXPECT_EQ(CompareNoCaseN("abc", "ABD", 3), -1);
    EXPECT_EQ(CompareNoCaseN("abc", "ABD", 2), 0);
}

}  // namespace
