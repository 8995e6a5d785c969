// SSI parameter packets: the builders byte for byte, the sizes of the
// block's packets, and what each reply checker refuses.

#include "link/ssi_packets.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <set>
#include <string>

using brindle::SsiPacket;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The packet with its checksum, summed here independently of the code.
Bytes withChecksum(Bytes bytes) {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes)
        sum += b;
    const unsigned check = (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu;
    bytes.push_back(static_cast<std::uint8_t>(check >> 8));
    bytes.push_back(static_cast<std::uint8_t>(check & 0xFF));
    return bytes;
}

// The scanner's reply holding `entries` (pairs or triples, flattened).
Bytes replyOf(const Bytes& entries) {
    Bytes bytes = {static_cast<std::uint8_t>(5 + entries.size()), 0xC6, 0x00, 0x00, 0xFF};
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    return withChecksum(bytes);
}

// Bytes 0..L+1 of a whole packet sum (with the checksum as a 16-bit word) to 0.
bool checksumHolds(const SsiPacket& p) {
    const std::size_t length = p.at(0);
    if (p.size() != length + 2)
        return false;
    const unsigned sum = std::accumulate(p.begin(), p.begin() + static_cast<long>(length), 0u);
    const unsigned check = (unsigned{p[length]} << 8) | p[length + 1];
    return ((sum + check) & 0xFFFFu) == 0;
}

}  // namespace

TEST(SsiPackets, RequestForOneNumberByteForByte) {
    const std::uint8_t number = 0x0A;
    // 0x05 + 0xC7 + 0x04 + 0x00 + 0x0A = 0xDA, whose two's complement is FF26.
    EXPECT_EQ(brindle::BuildSsiParamRequest({&number, 1}),
              (Bytes{0x05, 0xC7, 0x04, 0x00, 0x0A, 0xFF, 0x26}));
}

TEST(SsiPackets, SmallPacketsByteForByte) {
    const std::uint8_t one = 0x0A;
    const std::uint8_t value = 0x01;
    const std::uint16_t wide = 0xF022;
    const std::uint8_t wideValue = 0x05;
    // 07+C6+04+08+FF+0A+01 = 0x1E3 -> FE1D.
    EXPECT_EQ(brindle::BuildSsiParamSend({&one, 1}, {&value, 1}),
              (Bytes{0x07, 0xC6, 0x04, 0x08, 0xFF, 0x0A, 0x01, 0xFE, 0x1D}));
    // 08+C6+04+08+FF+F0+22+05 = 0x2F0 -> FD10.
    EXPECT_EQ(brindle::BuildSsiParamSendWide({&wide, 1}, {&wideValue, 1}),
              (Bytes{0x08, 0xC6, 0x04, 0x08, 0xFF, 0xF0, 0x22, 0x05, 0xFD, 0x10}));
    // 06+C7+04+00+F0+22 = 0x1E3 -> FE1D.
    EXPECT_EQ(brindle::BuildSsiParamRequestWide({&wide, 1}),
              (Bytes{0x06, 0xC7, 0x04, 0x00, 0xF0, 0x22, 0xFE, 0x1D}));
    // The scanner's reply to the request for 0x0A holding 1:
    // 07+C6+00+00+FF+0A+01 = 0x1D7 -> FE29.
    const Bytes reply = {0x07, 0xC6, 0x00, 0x00, 0xFF, 0x0A, 0x01, 0xFE, 0x29};
    std::uint8_t out = 0;
    EXPECT_TRUE(brindle::ParseSsiReply(reply, {&one, 1}, {&out, 1}));
    EXPECT_EQ(out, 0x01);
}

TEST(SsiPackets, PacketsOfTheBlock) {
    Bytes block(brindle::kSsiBlockSize);
    std::iota(block.begin(), block.end(), std::uint8_t{0x40});
    const std::span<const std::uint8_t> values(block);

    const SsiPacket a = brindle::BuildSsiParamSend(brindle::SsiParamsA, values.first(70));
    ASSERT_EQ(a.size(), 147u);
    EXPECT_EQ(a[0], 0x91);  // 145
    EXPECT_EQ((Bytes{a.begin() + 1, a.begin() + 5}), (Bytes{0xC6, 0x04, 0x08, 0xFF}));
    for (std::size_t i = 0; i < 70; ++i) {
        EXPECT_EQ(a[5 + 2 * i], brindle::SsiParamsA[i]);
        EXPECT_EQ(a[6 + 2 * i], block[i]);
    }
    EXPECT_TRUE(checksumHolds(a));

    const SsiPacket b = brindle::BuildSsiParamSend(brindle::SsiParamsB, values.subspan(70, 25));
    ASSERT_EQ(b.size(), 57u);
    EXPECT_EQ(b[0], 55);
    EXPECT_EQ(b[5], 0x2D);
    EXPECT_EQ(b[6], block[70]);
    EXPECT_EQ(b[53], 0xEF);
    EXPECT_EQ(b[54], block[94]);
    EXPECT_TRUE(checksumHolds(b));

    const SsiPacket wide = brindle::BuildSsiParamSendWide(
        std::span(brindle::SsiParamsWide).first(46), values.subspan(95, 46));
    ASSERT_EQ(wide.size(), 145u);
    EXPECT_EQ(wide[0], 143);
    for (std::size_t i = 0; i < 46; ++i) {
        EXPECT_EQ(wide[5 + 3 * i], brindle::SsiParamsWide[i] >> 8);
        EXPECT_EQ(wide[6 + 3 * i], brindle::SsiParamsWide[i] & 0xFF);
        EXPECT_EQ(wide[7 + 3 * i], block[95 + i]);
    }
    EXPECT_EQ(wide[5 + 3 * 31 + 1], 0x02);  // byte 126 goes out as F102
    EXPECT_EQ(wide[5 + 3 * 45 + 1], 0x69);  // byte 140 as F169
    EXPECT_TRUE(checksumHolds(wide));

    const SsiPacket requestA = brindle::BuildSsiParamRequest(brindle::SsiParamsA);
    EXPECT_EQ(requestA.size(), 76u);
    EXPECT_EQ(requestA[0], 74);
    EXPECT_EQ(requestA[4], 0x0A);
    EXPECT_TRUE(checksumHolds(requestA));
    const SsiPacket requestWide = brindle::BuildSsiParamRequestWide(brindle::SsiParamsWide);
    EXPECT_EQ(requestWide.size(), 108u);
    EXPECT_EQ(requestWide[0], 106);
    EXPECT_EQ((Bytes{requestWide.end() - 4, requestWide.end() - 2}), (Bytes{0xF1, 0x6F}));
    EXPECT_TRUE(checksumHolds(requestWide));
}

TEST(SsiPackets, Tables) {
    // Every number of the block appears once.
    std::set<unsigned> numbers(brindle::SsiParamsA.begin(), brindle::SsiParamsA.end());
    numbers.insert(brindle::SsiParamsB.begin(), brindle::SsiParamsB.end());
    numbers.insert(brindle::SsiParamsWide.begin(), brindle::SsiParamsWide.end());
    EXPECT_EQ(numbers.size(), 70u + 25u + 51u);
    // One-byte numbers stay below F0, so a byte F0 and above begins a
    // 16-bit number on the wire.
    for (const unsigned n : numbers)
        EXPECT_TRUE(n < 0xF0 || n >= 0xF000) << n;
    // The USB-HID table: the first 45 wide numbers, F170 for F102.
    for (std::size_t i = 0; i < brindle::SsiParamsWideHid.size(); ++i) {
        EXPECT_EQ(brindle::SsiParamsWideHid[i],
                  i == 31 ? std::uint16_t{0xF170} : brindle::SsiParamsWide[i]);
    }
}

TEST(SsiPackets, BuildersRefuseWhatCannotBeFramed) {
    const Bytes three = {1, 2, 3};
    const Bytes two = {1, 2};
    const std::vector<std::uint16_t> wide(84, 0xF022);
    EXPECT_TRUE(brindle::BuildSsiParamSend(three, two).empty());
    EXPECT_TRUE(brindle::BuildSsiParamSendWide(std::span(wide).first(2), three).empty());
    // 84 triples need a length of 257.
    EXPECT_TRUE(brindle::BuildSsiParamSendWide(wide, Bytes(84)).empty());
    EXPECT_EQ(brindle::BuildSsiParamSendWide(std::span(wide).first(83), Bytes(83)).size(), 256u);
    EXPECT_TRUE(brindle::BuildSsiParamRequest(Bytes(252)).empty());
    EXPECT_EQ(brindle::BuildSsiParamRequest(Bytes(251)).size(), 257u);
}

// The four checkers, each given a reply for the numbers {0x0A, 0x1C} or
// {F022, F023} with the values 7 and 9.
TEST(SsiPackets, CheckersAcceptAndRefuse) {
    const Bytes narrow = {0x0A, 0x1C};
    const std::vector<std::uint16_t> wide = {0xF022, 0xF023};
    using Checker = std::function<bool(const Bytes& reply, Bytes& out)>;
    struct Form {
        std::string name;
        Bytes entries;         // the right reply's entries
        Bytes swapped;         // the same numbers in the other order
        std::size_t lastByte;  // where the second value lies in a reply
        Checker check;
    };
    std::vector<Form> forms = {
        {"ParseSsiReply",
         {0x0A, 7, 0x1C, 9},
         {0x1C, 9, 0x0A, 7},
         8,
         [&](const Bytes& r, Bytes& out) { return brindle::ParseSsiReply(r, narrow, out); }},
        {"ParseSsiReplyBuf",
         {0x0A, 7, 0x1C, 9},
         {0x1C, 9, 0x0A, 7},
         8,
         [&](const Bytes& r, Bytes& out) {
             Bytes scratch(2);
             return brindle::ParseSsiReplyBuf(scratch, r, narrow, out);
         }},
        {"ParseSsiWideReply",
         {0xF0, 0x22, 7, 0xF0, 0x23, 9},
         {0xF0, 0x23, 9, 0xF0, 0x22, 7},
         10,
         [&](const Bytes& r, Bytes& out) { return brindle::ParseSsiWideReply(r, wide, out); }},
        {"ParseSsiWideReplyBuf",
         {0xF0, 0x22, 7, 0xF0, 0x23, 9},
         {0xF0, 0x23, 9, 0xF0, 0x22, 7},
         10,
         [&](const Bytes& r, Bytes& out) {
             Bytes scratch(2);
             return brindle::ParseSsiWideReplyBuf(scratch, r, wide, out);
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const Bytes good = replyOf(form.entries);
        Bytes out = {0xEE, 0xEE};
        EXPECT_TRUE(form.check(good, out));
        EXPECT_EQ(out, (Bytes{7, 9}));

        // A longer delivery (a following packet's bytes) still holds the reply.
        Bytes longer = good;
        longer.push_back(0x04);
        out = {0xEE, 0xEE};
        EXPECT_TRUE(form.check(longer, out));

        struct Refusal {
            std::string what;
            Bytes reply;
        };
        std::vector<Refusal> refusals;
        Bytes badSum = good;
        badSum.back() ^= 1;
        refusals.push_back({"checksum", badSum});
        for (const auto& [at, value, what] : std::vector<std::tuple<std::size_t, int, std::string>>{
                 {1, 0xC7, "opcode"}, {2, 1, "source"}, {3, 8, "status"}, {4, 0, "beep"}}) {
            Bytes header = good;
            header.resize(header.size() - 2);
            header[at] = static_cast<std::uint8_t>(value);
            refusals.push_back({what, withChecksum(header)});
        }
        refusals.push_back({"order", replyOf(form.swapped)});
        refusals.push_back({"short by one byte", Bytes(good.begin(), good.end() - 1)});
        refusals.push_back({"only the length", Bytes{good[0]}});
        refusals.push_back({"empty", {}});
        // A sound packet too short for the second number.
        Bytes one(form.entries.begin(), form.entries.end() - (form.lastByte == 8 ? 2 : 3));
        refusals.push_back({"room for one number", replyOf(one)});
        // The value byte the checker would read lies behind the checksum.
        Bytes cut = good;
        cut[0] = static_cast<std::uint8_t>(form.lastByte);
        cut.resize(form.lastByte);
        refusals.push_back({"length inside the numbers", withChecksum(cut)});
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.what);
            out = {0xEE, 0xEE};
            EXPECT_FALSE(form.check(r.reply, out));
            EXPECT_EQ(out, (Bytes{0xEE, 0xEE}));
        }
    }
}

TEST(SsiPackets, NoNumbersAskedForAndSmallBuffers) {
    const Bytes empty = replyOf({});
    Bytes out;
    EXPECT_TRUE(brindle::ParseSsiReply(empty, {}, out));
    EXPECT_TRUE(brindle::ParseSsiWideReply(empty, {}, out));
    Bytes bad = empty;
    bad[2] = 1;
    EXPECT_FALSE(brindle::ParseSsiReply(bad, {}, out));

    const Bytes narrow = {0x0A, 0x1C};
    const Bytes good = replyOf({0x0A, 7, 0x1C, 9});
    Bytes scratch(1);
    Bytes two(2);
    Bytes one(1);
    EXPECT_FALSE(brindle::ParseSsiReplyBuf(scratch, good, narrow, two));
    EXPECT_FALSE(brindle::ParseSsiReply(good, narrow, one));
}

TEST(SsiPackets, AcknowledgementByItsSecondByte) {
    EXPECT_TRUE(brindle::IsSsiAcknowledgement(Bytes{0x04, 0xD0, 0x00, 0x00, 0xFF, 0x2C}));
    // The checksum is not examined.
    EXPECT_TRUE(brindle::IsSsiAcknowledgement(Bytes{0x04, 0xD0, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(brindle::IsSsiAcknowledgement(Bytes{0x00, 0xD0}));
    EXPECT_FALSE(brindle::IsSsiAcknowledgement(Bytes{0xD0}));
    EXPECT_FALSE(brindle::IsSsiAcknowledgement(Bytes{0x04, 0xD1, 0x00, 0x00, 0xFF, 0x2B}));
    EXPECT_EQ(brindle::SsiPacketSize(Bytes{}), 0u);
    EXPECT_EQ(brindle::SsiPacketSize(Bytes{0x91}), 147u);
}
