// KTag tagged parameters and the IMGSHP image object: decoding, replies,
// messages with data, the image hooks, and the message layout.

#include "ktag.h"

#include "link_pair.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The group separator byte that ends the tagged parameters and starts the data in every encoded
// message checked here.
const std::string kGs = "\x1D";

// Passes a std::string to DecodeParameters as raw bytes, so test texts may hold zero or high
// bytes; the return is the decoder's status code.
int decode(KTAG& tag, const std::string& text) {
    return tag.DecodeParameters(reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<uint32_t>(text.size()));
}

// Same for DecodeWithData; headerRequired is passed through, and the default false lets a message
// without the packet header decode.
int decodeWithData(KTAG& tag, const std::string& message, bool headerRequired = false) {
    return tag.DecodeWithData(reinterpret_cast<const unsigned char*>(message.data()),
                              static_cast<uint32_t>(message.size()), headerRequired);
}

TEST(KTag, AFreshImageCommandMessage) {
    KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
    KSTRING out;
    // Each parameter is written value first and name after: "2P" is P=2 and "2047B" is B=2047, and
    // the defaults end with F=5 before the separator.
    ASSERT_TRUE(image.Encode(&out, nullptr, 0, false));
    EXPECT_EQ(std::string(out.text(), out.length()), "IMGSHP2P0L0R2047B0T0M8D1S5F" + kGs);

    // A set parameter is written too, and the packet header counts the rest.
    ASSERT_EQ(image.SetNumber("G", 42), KTAG::kOk);
    // Passing true asks for the packet header; "xy" is the data that follows the separator.
    ASSERT_TRUE(image.Encode(&out, reinterpret_cast<const unsigned char*>("xy"), 2, true));
    const std::string body = "IMGSHP2P0L0R2047B0T0M8D1S5F42G" + kGs + "xy";
    // The header is seven bytes: two fixed bytes, a one-byte count, three zero bytes and a
    // carriage return. The count is body.size(), 33 here: 30 bytes of name and parameters, the
    // separator and the 2 data bytes.
    EXPECT_EQ(std::string(out.text(), out.length()), std::string("\x16\xFE", 2) +
                                                         static_cast<char>(body.size()) +
                                                         std::string(3, '\0') + "\r" + body);
}

TEST(KTag, ParametersDecodeIntoTheTable) {
    // Each row has a case name, the text to decode, the expected status, and an optional check of
    // the stored fields.
    struct Row {
        const char* name;
        std::string text;
        int result;
        std::function<void(const KTAG_IMAGE_SHIP&)> check;
    };
    const std::vector<Row> rows = {
        {"a protocol", "IMGSHP3P", KTAG::kOk, [](auto& t) { EXPECT_EQ(t.P, 3); }},
        {"Q out of range: a bad value, the rest stored", "IMGSHP2Q77G5X", -21,
         [](auto& t) {
             // Q=2 lies outside Q's range, so Q keeps 0 and the status is -21, but the decode
             // still stores G=77 and X=5.
             EXPECT_EQ(t.Q, 0);
             EXPECT_EQ(t.G, 77);
             EXPECT_EQ(t.X, 5);
         }},
        {"a number too long for 32 bits", "IMGSHP9999999999L3T", -7,
         [](auto& t) {
             // 9999999999 is more than a 32-bit field can hold, so L keeps 0 and the status is -7,
             // while the 3T after it still sets T.
             EXPECT_EQ(t.L, 0);
             EXPECT_EQ(t.T, 3);
         }},
        {"I sets IX and IY", "IMGSHP1I", KTAG::kOk,
         [](auto& t) {
             EXPECT_EQ(t.IX, 1);
             EXPECT_EQ(t.IY, 1);
         }},
        {"an unknown name goes on", "IMGSHP1NOPE2IR", KTAG::kUnknownName,
         [](auto& t) { EXPECT_EQ(t.IR, 2); }},
        {"a text value with escapes", "IMGSHP\"a\\22b\\\\c\"DEVNAME", KTAG::kOk,
         [](auto& t) { EXPECT_STREQ(t.DEVNAME.text(), "a\"b\\c"); }},
        {"a hex escape padded with a space", "IMGSHP\"a\\ 5b\\ Fc\"DEVNAME", KTAG::kOk,
         [](auto& t) { EXPECT_EQ(std::string(t.DEVNAME.text()), "a\5b\17c"); }},
        {"no closing quote", "IMGSHP\"abc", KTAG::kNoClosingQuote, nullptr},
        {"a name without a value", "IMGSHPL", KTAG::kNoValue, nullptr},
        {"a value without a name", "IMGSHP5", KTAG::kEmptyName, nullptr},
        {"a window the wrong way round", "IMGSHP10L5R", KTAG_IMAGE::kBadWindow, nullptr},
        {"a margin wider than the window", "IMGSHP0L9R0T9B6M", KTAG_IMAGE::kBadMargin, nullptr},
        {"a window smaller than the step", "IMGSHP0L1R0T1B5S", KTAG_IMAGE::kBadSize, nullptr},
        {"a window and a step", "IMGSHP0L199R0T99B2S", KTAG::kOk,
         [](auto& t) {
             // Width 100 is (199 - 0 + 1) / 2 and height 50 is (99 - 0 + 1) / 2: each window size
             // divided by the step S=2.
             EXPECT_EQ(t.width, 100);
             EXPECT_EQ(t.height, 50);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh table for each row, so a field stored by an earlier row cannot satisfy a later
        // check.
        KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
        EXPECT_EQ(decode(image, row.text), row.result);
        if (row.check)
            row.check(image);
    }
    // In a plain KTAG, "P" runs from 2 to 5: 7 ends the decode as a failure.
    KTAG plain(nullptr, nullptr, nullptr, 0);
    plain.SetCommandName("CMD");
    EXPECT_EQ(decode(plain, "CMD7P1CR"), KTAG::kFailed);
    EXPECT_FALSE(KTAG::Succeeded(KTAG::kFailed));
}

// A number is set within its range, its ends included; outside it, or on a
// text or an unknown name, it is refused and the value stays.
TEST(KTag, SetNumberTakesOnlyValuesInTheRange) {
    // Each row has a name, the value to set, the expected status, and the value read back
    // afterwards. On refusal that value is the default: J 80, S 1, G 0.
    const struct {
        const char* name;
        int32_t value;
        int result;
        int32_t stored;
    } rows[] = {
        {"J", 100, KTAG::kOk, 100},  // the maximum
        {"J", 101, KTAG::kSetOutOfRange, 80},
        {"S", 1, KTAG::kOk, 1},  // the minimum
        {"S", 0, KTAG::kSetOutOfRange, 1},
        {"S", 11, KTAG::kSetOutOfRange, 1},
        {"G", INT32_MAX, KTAG::kOk, INT32_MAX},
        {"G", -1, KTAG::kSetOutOfRange, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.value));
        KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
        EXPECT_EQ(image.SetNumber(row.name, row.value), row.result);
        // Find takes the name and its length and gives the entry's index, which must not be
        // negative here. Entries()[i].number points at the stored field.
        const int i = image.Find(row.name, std::strlen(row.name));
        ASSERT_GE(i, 0);
        EXPECT_EQ(*image.Entries()[static_cast<size_t>(i)].number, row.stored);
        // Only a successful set marks the name as received, so a refused value leaves it unmarked.
        EXPECT_EQ(image.Received(row.name), row.result == KTAG::kOk);
    }
    KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
    // DEVNAME holds text, so a number for it is refused with kSetWrongKind.
    EXPECT_EQ(image.SetNumber("DEVNAME", 1), KTAG::kSetWrongKind);
    EXPECT_EQ(image.SetNumber("NOPE", 1), KTAG::kUnknownName);
}

TEST(KTag, TextsSurviveARoundTrip) {
    KTAG_IMAGE_SHIP a(nullptr, nullptr, nullptr);
    // The value holds a quote, a backslash, a space, the separator byte and a high byte, and each
    // must come back unchanged after encoding and decoding.
    const std::string odd = "q\"uote\\ gs\x1D high\xE9";
    ASSERT_EQ(a.SetText("DEVNAME", odd.c_str()), KTAG::kOk);
    KSTRING message;
    ASSERT_TRUE(a.Encode(&message, nullptr, 0, false));
    KTAG_IMAGE_SHIP b(nullptr, nullptr, nullptr);
    // The encoded message ends with the separator, so it is read back through DecodeWithData.
    EXPECT_EQ(decodeWithData(b, std::string(message.text(), message.length())), KTAG::kOk);
    EXPECT_EQ(std::string(b.DEVNAME.text(), b.DEVNAME.length()), odd);
}

// Every byte, alone between a letter and a hex digit (so that a short escape
// would swallow the digit), and all of them in one value.
TEST(KTag, EveryByteOfATextSurvivesARoundTrip) {
    std::vector<std::string> values;
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // Byte b sits between x and the hex digit 7. Byte 0 is among them.
        values.push_back("x" + std::string(1, static_cast<char>(b)) + "7");
        all += static_cast<char>(b);
    }
    values.push_back(all);
    for (const std::string& value : values) {
        SCOPED_TRACE(testing::PrintToString(value));
        KTAG_IMAGE_SHIP a(nullptr, nullptr, nullptr);
        // SetText takes a C string, which would stop at a zero byte, so the text is first made
        // empty and then given its exact bytes with Assign.
        ASSERT_EQ(a.SetText("DEVNAME", ""), KTAG::kOk);
        ASSERT_TRUE(a.DEVNAME.Assign(value.data(), static_cast<uint32_t>(value.size())));
        KSTRING message;
        ASSERT_TRUE(a.Encode(&message, nullptr, 0, false));
        KTAG_IMAGE_SHIP b(nullptr, nullptr, nullptr);
        ASSERT_EQ(decodeWithData(b, std::string(message.text(), message.length())), KTAG::kOk);
        EXPECT_EQ(std::string(b.DEVNAME.text(), b.DEVNAME.length()), value);
    }
}

// The bytes a text value puts on the wire. The reader also takes a hex
// escape padded with a space, so only the written bytes show that the
// writer pads with zeros, in upper case.
TEST(KTag, TextValuesAreWrittenAsTheEngineReadsThem) {
    struct Row {
        std::string value;
        std::string written;
    };
    // A backslash is written doubled, and a quote as \22. Bytes outside space to tilde become two
    // upper-case hex digits, so "\x0F" then "7" gives \0F7 and the 7 stays a plain character.
    const std::vector<Row> rows = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {" ~", R"(" ~")"},  // the printable range's ends stay as they are
        {"a\\b", R"("a\\b")"},
        {"say \"hi\"", R"("say \22hi\22")"},
        {"a\x1D"
         "b",
         R"("a\1Db")"},
        {std::string("\0", 1), R"("\00")"},
        {"\x05", R"("\05")"},
        {"\t\r\n", R"("\09\0D\0A")"},
        {"\x0F"
         "7",
         R"("\0F7")"},
        {"\x1F\x7F", R"("\1F\7F")"},
        {"caf\xE9\xFF", R"("caf\E9\FF")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.value));
        // A plain KTAG named CMD keeps the expected text short: only P=2 and DEVNAME appear in it.
        KTAG tag(nullptr, nullptr, nullptr, 0);
        tag.SetCommandName("CMD");
        ASSERT_EQ(tag.SetText("DEVNAME", ""), KTAG::kOk);
        ASSERT_TRUE(tag.DEVNAME.Assign(row.value.data(), static_cast<uint32_t>(row.value.size())));
        KSTRING message;
        ASSERT_TRUE(tag.Encode(&message, nullptr, 0, false));
        EXPECT_EQ(std::string(message.text(), message.length()),
                  "CMD2P" + row.written + "DEVNAME" + kGs);
    }
}

TEST(KTag, TablesOfOneShapeCopyTheirValues) {
    KTAG_IMAGE_SHIP a(nullptr, nullptr, nullptr), b(nullptr, nullptr, nullptr);
    ASSERT_EQ(decode(a, "IMGSHP4P0L99R0T49B\"dev\"DEVNAME"), KTAG::kOk);
    // Between tables of the same shape, CopyFrom copies the values together with their received
    // flags.
    EXPECT_EQ(b.CopyFrom(a), KTAG::kOk);
    EXPECT_EQ(b.P, 4);
    EXPECT_EQ(b.R, 99);
    EXPECT_STREQ(b.DEVNAME.text(), "dev");
    EXPECT_TRUE(b.Received("R"));
    KTAG plain(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(plain.CopyFrom(a), KTAG::kTableDiffers) << "another shape";
    EXPECT_EQ(plain.P, 2) << "nothing copied";
}

TEST(KTag, RepliesEndWithAStatus) {
    KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
    // The text before the name is skipped. The reply ends in the status byte \x06 and a dot.
    const std::string ok = "noise IMGSHP12G\x06.";
    uint32_t tail = 0;
    EXPECT_EQ(image.DecodeReply(reinterpret_cast<const unsigned char*>(ok.data()),
                                static_cast<uint32_t>(ok.size()), &tail),
              KTAG::kOk);
    EXPECT_EQ(image.G, 12);
    EXPECT_EQ(tail, 11u);
    // With \x15 in place of \x06, the same parameters give kRefused. The tail pointer may be left
    // out.
    const std::string refused = "IMGSHP12G\x15.";
    EXPECT_EQ(image.DecodeReply(reinterpret_cast<const unsigned char*>(refused.data()),
                                static_cast<uint32_t>(refused.size())),
              KTAG::kRefused);
}

TEST(KTag, MessagesWithData) {
    KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
    // The bytes after the separator go into image.data. The width is 100 from the window 0..99
    // with the default step S=1.
    EXPECT_EQ(decodeWithData(image, "IMGSHP0L99R0T49B5F" + kGs + "pixels"), KTAG::kOk);
    EXPECT_EQ(std::string(image.data.string().text(), image.data.string().length()), "pixels");
    EXPECT_EQ(image.width, 100);
    // Without a separator the result is kNoGs. With headerRequired true, the seven-byte packet
    // header must come first, and without it the result is kNoPacketHeader.
    EXPECT_EQ(decodeWithData(image, "IMGSHP5F"), KTAG::kNoGs);
    EXPECT_EQ(decodeWithData(image, "IMGSHP5F" + kGs, true), KTAG::kNoPacketHeader);
    // Protocol 1: escaped ESC and EOT bytes, a closing EOT.
    EXPECT_EQ(decodeWithData(image, "IMGSHP1P" + kGs + "a\x1B\x1B" + "b\x1B\x04" + "c\x04"),
              KTAG::kOk);
    // In protocol 1 the data "a ESC ESC b ESC EOT c EOT" becomes "a ESC b EOT c". Each ESC is
    // dropped and the byte after it is kept, and the unescaped EOT ends the data.
    EXPECT_EQ(std::string(image.data.string().text(), image.data.string().length()),
              "a\x1B"
              "b\x04"
              "c");
    KTAG plain(nullptr, nullptr, nullptr, 0);
    // A plain KTAG has nowhere to put data, so even a message with a separator gives kNoTarget.
    EXPECT_EQ(decodeWithData(plain, "x" + kGs), KTAG::kNoTarget);
}

TEST(KTag, ImageRepliesAnnounceTheirFormat) {
    // The engine's header: depth, size, window and step; then the image and
    // the tagged trailer.
    const std::string pixels(5000, '\x42');
    // Each row has a case name, the reply, the expected status, the format code, the depth, and
    // the number of bytes kept in data.
    struct Row {
        const char* name;
        std::string reply;
        int result;
        int format;
        int depth;
        size_t imageBytes;
    };
    // The header rows have an 8-byte lead and seven four-digit fields: 100, 50, then the window
    // edges 0, 0, 99, 49, then step 1. Changing 99 to 89 makes the window 90 wide, which does not
    // match width 100. A zero width or a non-digit gives kRefused. For TIFF, BMP and JPEG, data
    // keeps the signature plus the pixels (4+5000, 2+5000, 4+5000), and any tagged trailer after
    // them is not counted.
    const std::vector<Row> rows = {
        {"engine header",
         "]!!)8bT("
         "0100"
         "0050"
         "0000"
         "0000"
         "0099"
         "0049"
         "0001" +
             pixels + "IMGSHP\x06.",
         KTAG::kOk, 0, 8, 5000},
        {"packed header",
         "]!!)1bU("
         "0100"
         "0050"
         "0000"
         "0000"
         "0099"
         "0049"
         "0001" +
             pixels.substr(0, 650),
         KTAG::kOk, 4, 1, 650},
        {"a size that does not match the window",
         "]!!)8bU("
         "0100"
         "0050"
         "0000"
         "0000"
         "0089"
         "0049"
         "0001" +
             pixels,
         KTAG_IMAGE::kBadWindow, 0, 0, 0},
        {"a header without a size",
         "]!!)8bU("
         "0000"
         "0050"
         "0000"
         "0000"
         "0099"
         "0049"
         "0001" +
             pixels,
         KTAG::kRefused, 0, 0, 0},
        {"not digits",
         "]!!)8bU("
         "01x0"
         "0050"
         "0000"
         "0000"
         "0099"
         "0049"
         "0001" +
             pixels,
         KTAG::kRefused, 0, 0, 0},
        {"TIFF", std::string("II*\0", 4) + pixels + "IMGSHP77G\x06.", KTAG::kOk, 3, 8, 5004},
        {"BMP", "BM" + pixels, KTAG::kOk, 8, 8, 5002},
        {"JPEG", "\xFF\xD8\xFF\xE0" + pixels, KTAG::kOk, 6, 8, 5004},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
        EXPECT_EQ(decodeWithData(image, row.reply), row.result);
        // A failing row stops here, and no field is checked after an error.
        if (row.result != KTAG::kOk)
            continue;
        EXPECT_EQ(image.format, row.format);
        EXPECT_EQ(image.depth, row.depth);
        EXPECT_EQ(image.data.string().length(), row.imageBytes);
        if (row.format == 0) {
            EXPECT_EQ(image.width, 100);
            EXPECT_EQ(image.height, 50);
        }
    }
}

TEST(KTag, ProtocolZeroMessagesAreTheImageHeaderAndTheData) {
    KTAG_IMAGE_SHIP image(nullptr, nullptr, nullptr);
    // P=0 makes Encode write the image header in place of tagged text.
    ASSERT_EQ(decode(image, "IMGSHP0P0L99R0T49B5F"), KTAG::kOk);
    const std::string pixels(5000, 'p');
    KSTRING message;
    ASSERT_TRUE(image.Encode(&message, reinterpret_cast<const unsigned char*>(pixels.data()),
                             static_cast<uint32_t>(pixels.size()), false));
    // The first 36 bytes are the 8-byte lead and seven four-digit fields (8 + 7 × 4 = 36), taken
    // from the window 0..99 by 0..49 and step 1, which gives width 100 and height 50.
    EXPECT_EQ(std::string(message.text(), 36),
              "]!!)8bU("
              "0100"
              "0050"
              "0000"
              "0000"
              "0099"
              "0049"
              "0001");
    KTAG_IMAGE_SHIP back(nullptr, nullptr, nullptr);
    EXPECT_EQ(decodeWithData(back, std::string(message.text(), message.length())), KTAG::kOk);
    // Reading the message back gives format 5, the window size and all 5000 data bytes.
    EXPECT_EQ(back.format, 5);
    EXPECT_EQ(back.width, 100);
    EXPECT_EQ(back.height, 50);
    EXPECT_EQ(back.data.string().length(), 5000u);

    KTAG plain(nullptr, nullptr, nullptr, 0);
    // A plain table has no image header to write, so Encode with P=0 fails.
    plain.P = 0;
    EXPECT_FALSE(plain.Encode(&message, nullptr, 0, false)) << "a plain table has no header";
}

// ------------------------------------------------------------ transfers

TEST(KTagTransfer, TheTableAndDataTravelByEveryProtocol) {
    // Byte (i / 7) % 256 gives every byte value, zero included, in runs of seven that wrap every
    // 1792 bytes.
    std::string pixels(20000, '\0');
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>((i / 7) % 256);
    for (const int protocol : {2, 3, 4, 5}) {
        SCOPED_TRACE(protocol);
        // Each protocol gets its own clock and link pair, so nothing is left over between runs.
        platform::VirtualClock clock;
        test_support::LinkPair pair(clock);
        KTRANSFER_STATUS status;
        // The sender writes on end a and the receiver reads from end b. Both report into the same
        // status object.
        KTAG_IMAGE_SHIP sender(&pair.a(), &status, nullptr);
        ASSERT_EQ(decode(sender, "IMGSHP" + std::to_string(protocol) + "P0L199R0T99B5F33G"),
                  KTAG::kOk);
        bool sent = false;
        // Sending runs on its own thread while this thread receives from the other end. The sender
        // leaves its end once SendData returns.
        std::thread transmitter([&] {
            sent = sender.SendData(reinterpret_cast<const unsigned char*>(pixels.data()),
                                   static_cast<uint32_t>(pixels.size()), true);
            pair.a().leave();
        });
        // The receiver knows the command from the packet header and name.
        char head[13];
        uint32_t got = 0, have = 0;
        // Read may give fewer bytes than asked, so it repeats, waiting up to 1000 each time, until
        // all 13 bytes are in: the 7-byte packet header and the 6-letter name.
        while (have < 13 && pair.b().Read(head + have, &got, 13 - have, 1000))
            have += got;
        ASSERT_EQ(have, 13u);
        // Bytes 2 to 4 of the header form a 24-bit count, low byte first.
        const uint32_t count = static_cast<unsigned char>(head[2]) |
                               static_cast<unsigned char>(head[3]) << 8 |
                               static_cast<unsigned char>(head[4]) << 16;
        KTAG_IMAGE_SHIP receiver(&pair.b(), &status, nullptr);
        KSTRING payload(64, true);
        // The name counted in count has already been read here, hence the 6 taken off. ReceiveData
        // reads the protocol itself and sets P from it, as the check below shows.
        const bool received = receiver.ReceiveData(&payload, count - 6 - 2);
        pair.b().leave();
        transmitter.join();
        ASSERT_TRUE(sent) << sender.StatusText().text();
        ASSERT_TRUE(received) << receiver.StatusText().text();
        EXPECT_STREQ(receiver.StatusText().text(), "Successfully received KTag data");
        EXPECT_EQ(receiver.P, protocol);
        // The payload is the rest of the message, decoded into G, the window and the data.
        EXPECT_EQ(decodeWithData(receiver, std::string(payload.text(), payload.length())),
                  KTAG::kOk);
        EXPECT_EQ(receiver.G, 33);
        EXPECT_EQ(receiver.width, 200);
        EXPECT_TRUE(std::string(receiver.data.string().text(), receiver.data.string().length()) ==
                    pixels);
    }
}

TEST(KTagTransfer, AMissingOrBadProtocolFailsTheReceive) {
    struct Row {
        const char* name;
        std::string sent;
        const char* text;
    };
    // Each row has the bytes sent before end a is left, and the status text the failed receive
    // must give.
    const std::vector<Row> rows = {
        {"nothing", "", "Timeout while waiting for protocol\r\n"},
        {"not a number", "XP", "Bad protocol\r\n"},
        {"another name", "3Q", "Incorrect protocol parameter name\r\n"},
        {"raw data cut short", "2P0L",
         "Timeout while waiting for remaining 6 bytes of KTag data\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::VirtualClock clock;
        test_support::LinkPair pair(clock);
        // All input is written and end a is left before the receive starts, so input cut short
        // ends in a timeout.
        pair.a().Write(row.sent.data(), static_cast<int>(row.sent.size()));
        pair.a().leave();
        KTRANSFER_STATUS status;
        KTAG_IMAGE_SHIP receiver(&pair.b(), &status, nullptr);
        KSTRING target(64, true);
        // ReceiveData is asked for 8 bytes. In the last row "2P" is read as the protocol, leaving
        // 8 - 2 = 6, and only "0L" arrives, so the message names 6 bytes.
        EXPECT_FALSE(receiver.ReceiveData(&target, 8));
        EXPECT_STREQ(receiver.StatusText().text(), row.text);
    }
}

}  // namespace
