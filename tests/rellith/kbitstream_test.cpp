// KBITSTREAM: bits most significant first over a KSTRING.
#include <gtest/gtest.h>

#include "codec/kbitstream.h"
#include "codec_samples.h"

namespace {

using codec_samples::Bytes;

// Copies the bytes of the stream's underlying KSTRING up to its reported length.
Bytes bytesOf(const KBITSTREAM& stream) {
    return Bytes(stream.string().data(), stream.string().data() + stream.string().length());
}

// The fields cross byte boundaries and include a zero-bit write and two 32-bit values:
// 1+3+3+12+17+32+0+32+2 = 102 bits, so 13 bytes with 6 bits in the last. Reading them back stays
// within the written bits, so the end is never reached.
TEST(KBitStream, WritesMostSignificantFirstAndReadsBack) {
    struct Field {
        uint32_t value;
        uint32_t count;
    };
    const Field fields[] = {{1, 1},           {0, 3}, {0x5, 3},         {0xABC, 12}, {0x1FFFF, 17},
                            {0xFFFFFFFF, 32}, {0, 0}, {0x12345678, 32}, {0x3, 2}};
    KBITSTREAM stream(4, true);
    for (const auto& f : fields) {
        ASSERT_TRUE(stream.WriteBits(f.value, f.count));
    }
    // 1 000 101 101010111100 11111111111111111 (32 ones) 0x12345678 11
    EXPECT_EQ(bytesOf(stream), codec_samples::bits("1000 1011 0101 0111 1001 1111 1111 1111 1111 "
                                                   "11111111111111111111111111111111 "
                                                   "00010010001101000101011001111000 11"));
    // Reset moves the reader back to the start; the next test shows it moves the writer too.
    stream.Reset();
    for (const auto& f : fields) {
        EXPECT_EQ(stream.ReadBits(f.count), f.value);
    }
    EXPECT_FALSE(stream.endReached());
}

TEST(KBitStream, LengthCountsAPartlyWrittenByteAndNewBytesStartEmpty) {
    KBITSTREAM stream(8, true);
    ASSERT_TRUE(stream.WriteBits(0xFF, 8));
    ASSERT_TRUE(stream.WriteBits(0xFF, 8));
    stream.Reset();
    ASSERT_TRUE(stream.WriteBits(0, 3));
    EXPECT_EQ(stream.string().length(), 1u);  // position + 1 while a byte is partly written
    EXPECT_EQ(bytesOf(stream), Bytes{0x00});  // the old 0xFF was cleared, not merged
    ASSERT_TRUE(stream.WriteBits(0x1F, 5));
    EXPECT_EQ(stream.string().length(), 1u);
    ASSERT_TRUE(stream.WriteBits(1, 1));
    // 000 followed by 11111 fills the first byte as 0x1F. The single 1 bit then opens a second
    // byte as 0x80.
    EXPECT_EQ(bytesOf(stream), (Bytes{0x1F, 0x80}));
}

// Without auto-resize the stream holds 2 bytes. After 10 bits, 7 more would need 17 of 16 bits, so
// the write is refused whole and nothing of it lands. The 6-bit write then fits exactly and leaves
// no room for one more bit.
TEST(KBitStream, AStreamThatCannotGrowRefusesWholeWrites) {
    KBITSTREAM stream(2);  // auto-resize off
    ASSERT_TRUE(stream.WriteBits(0xAB, 8));
    ASSERT_TRUE(stream.WriteBits(0x3, 2));
    EXPECT_FALSE(stream.WriteBits(0x7F, 7));  // needs a third byte
    EXPECT_EQ(bytesOf(stream), (Bytes{0xAB, 0xC0}));
    EXPECT_TRUE(stream.WriteBits(0x3F, 6));
    EXPECT_EQ(bytesOf(stream), (Bytes{0xAB, 0xFF}));
    EXPECT_FALSE(stream.WriteBits(1, 1));
}

// 8 + 2 written bits give 2 bytes, 16 bits of storage. After reading 4 bits, 12 remain, so a
// 13-bit read returns all ones and sets endReached without moving. The next 6 bits are 0101 01
// from 1010 0101 0100, which is 0x15.
TEST(KBitStream, ReadingPastTheEndGivesAllOnesAndStaysPut) {
    KBITSTREAM stream(2, true);
    ASSERT_TRUE(stream.WriteBits(0xA5, 8));
    ASSERT_TRUE(stream.WriteBits(0x1, 2));
    stream.Reset();
    EXPECT_EQ(stream.ReadBits(4), 0xAu);
    EXPECT_EQ(stream.ReadBits(13), 0xFFFFFFFFu);  // only 12 bits of bytes remain
    EXPECT_TRUE(stream.endReached());
    EXPECT_EQ(stream.ReadBits(6), 0x15u);  // the reader did not move
    EXPECT_FALSE(stream.AtEnd());
    // The reader stands at bit 10; aligning moves it to bit 16, the end of the 2 bytes.
    stream.AlignRead();
    EXPECT_TRUE(stream.AtEnd());
}

// Flushing with ones turns 000 into 0x1F and starts the next write in a new byte. Flushing with
// zeros turns 111 into 0xE0. A second flush on a byte boundary adds nothing, and Clear leaves a
// stream of length 0 that reads as at its end.
TEST(KBitStream, FlushFillsTheRestOfTheByte) {
    KBITSTREAM ones(4, true);
    ASSERT_TRUE(ones.WriteBits(0, 3));
    ones.FlushBits(true);
    ASSERT_TRUE(ones.WriteBits(1, 1));
    EXPECT_EQ(bytesOf(ones), (Bytes{0x1F, 0x80}));

    KBITSTREAM zeros(4, true);
    ASSERT_TRUE(zeros.WriteBits(7, 3));
    zeros.FlushBits(false);
    zeros.FlushBits(true);  // on a byte boundary: nothing
    EXPECT_EQ(bytesOf(zeros), (Bytes{0xE0}));

    zeros.Clear();
    EXPECT_EQ(zeros.string().length(), 0u);
    EXPECT_TRUE(zeros.AtEnd());
}

}  // namespace
