// The image scanner: its version and dump, the image write after ">#RP",
// its fault plan, how it follows its RS-232 row, and its program on a
// pseudo-terminal.

#include "sim/image_scanner.h"
#include "sim/in_process_port.h"
#include "sim_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;
using platform::SerialSettings;
using platform::VirtualClock;
using sim::ImageScanner;
using Answer = ImageScanner::Answer;

namespace {

// Each byte is its index times 7, wrapped to 8 bits: index 40 gives 280, so 24. Tests compare
// slices of it to tell which bytes were overwritten.
ImageScanner::Image countingImage() {
    ImageScanner::Image image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    return image;
}

// Bundles a virtual clock, a scanner and a port. The clock must be declared first because
// options() takes its address while the scanner is being built, and the port needs both of them.
struct Bench {
    explicit Bench(int model) : scanner(model, countingImage(), options()) {}

    ImageScanner::Options options() {
        ImageScanner::Options o;
        o.clock = &clock;
        return o;
    }

    // Moves virtual time on by 1s before draining. Replies due within a second are returned, and
    // later ones stay pending.
    std::string exchange(std::string_view text) {
        port.writeAll(text, 1s);
        clock.advance(1s);
        std::string got;
        char buffer[256];
        while (const auto n = port.read(buffer, sizeof buffer))
            got.append(buffer, n);
        return got;
    }

    VirtualClock clock;
    ImageScanner scanner;
    sim::InProcessPort port{clock, scanner};
};

// Copies count bytes starting at from. The caller keeps the range inside the image.
std::string imageBytes(const ImageScanner::Image& image, std::size_t from, std::size_t count) {
    return std::string(image.begin() + static_cast<std::ptrdiff_t>(from),
                       image.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace

TEST(ImageScanner, VersionAndDumpOfItsModel) {
    for (const int model : {13, 21, 23}) {
        Bench b(model);
        const std::string version = b.exchange(">!VR\r");
        EXPECT_EQ(version, ImageScanner::versionText(model));
        EXPECT_GE(version.size(), 17u);
        EXPECT_LE(version.size(), 35u);

        const std::string dump = b.exchange(">!DP\r");
        // For example, model 21 gives 3 + 736 + 4 = 743 bytes: "OK" and the header, the first 736
        // image bytes, then the AA 55 AA 55 trailer.
        const std::size_t header = model == 23 ? 15 : 3;
        ASSERT_EQ(dump.size(), header + 736 + 4);
        EXPECT_EQ(dump.substr(0, 2), "OK");
        EXPECT_EQ(dump.substr(header, 736), imageBytes(countingImage(), 0, 736));
        EXPECT_EQ(dump.substr(header + 736), "\xAA\x55\xAA\x55");
    }
    // versionText() is static, so it also serves models that are not benched here.
    EXPECT_NE(ImageScanner::versionText(13).find("/FalquinB"), std::string::npos);
    EXPECT_NE(ImageScanner::versionText(15).find("/Voskar \r"), std::string::npos);
}

TEST(ImageScanner, TakesTheImageAfterRpAndKeepsItsTail) {
    Bench b(21);
    EXPECT_EQ(b.exchange(">#RP\r"), "OK\r");
    // The block holds carriage returns and ">" like any other bytes.
    std::string block(720, '\r');
    block[0] = '>';
    block[40] = 0x05;  // RS-232 row byte 4 is byte 36; leave the row alone
    // 300 of 720 bytes give no reply. The remaining 420 complete the block and get "OK1\r".
    EXPECT_EQ(b.exchange(block.substr(0, 300)), "");
    EXPECT_EQ(b.exchange(block.substr(300)), "OK1\r");
    const auto image = b.scanner.image();
    EXPECT_EQ(imageBytes(image, 0, 720), block);
    // Bytes 720 to 839 keep their counting values, so the block overwrites only the front of the
    // image.
    EXPECT_EQ(imageBytes(image, 720, 120), imageBytes(countingImage(), 720, 120));
    ASSERT_EQ(b.scanner.imageBlocks().size(), 1u);
    // After the block it takes commands again.
    EXPECT_EQ(b.exchange(">!VR\r"), ImageScanner::versionText(21));
    // Once the block is taken, ">5#01" is parsed as a command and refused.
    EXPECT_EQ(b.exchange(">5#01\r"), "NG\r");
}

TEST(ImageScanner, FollowsItsRs232RowAfterTheImage) {
    // The RS-232 row starts at byte 32. Once the block is taken, the scanner changes to the
    // settings written there.
    Bench b(22);
    EXPECT_EQ(b.exchange(">#RP\r"), "OK\r");
    std::string block(720, '\0');
    block[32] = 1;      // RTS/CTS
    block[32 + 4] = 9;  // 115200
    block[32 + 5] = 2;  // even
    block[32 + 6] = 1;  // 7 data bits
    block[32 + 7] = 1;  // 2 stop bits
    EXPECT_EQ(b.exchange(block), "OK1\r");
    const SerialSettings expected{115200, 7, platform::Parity::Even, platform::StopBits::Two,
                                  platform::FlowControl::RtsCts};
    EXPECT_EQ(b.scanner.lineSettings(), expected);
    // Bytes at the old settings are noise now.
    EXPECT_EQ(b.exchange(">!VR\r"), "");
    EXPECT_TRUE(b.scanner.history().back().noise);
}

TEST(ImageScanner, FaultPlan) {
    struct Case {
        const char* code;
        Answer answer;
        std::size_t keep;
        std::string reply;
    };
    const Case cases[] = {
        {"!VR", Answer::Refuse, 1, "NG\r"},
        {"!VR", Answer::Silent, 1, ""},
        {"!VR", Answer::Short, 5, ImageScanner::versionText(18).substr(0, 5)},
        {"!DP", Answer::Short, 738, ""},  // checked by size below
        {"!VR", Answer::Garbled, 1, ""},
    };
    // Each case uses a fresh bench. The fault fires once and keeps its first `keep` bytes: 738 of
    // the dump for the short case.
    for (const Case& c : cases) {
        Bench b(18);
        b.scanner.addFault({c.code, c.answer, std::nullopt, 1, c.keep});
        const std::string reply = b.exchange(std::string(">") + c.code + "\r");
        if (std::string_view(c.code) == "!DP") {
            EXPECT_EQ(reply.size(), 738u);
        } else if (c.answer == Answer::Garbled) {
            ASSERT_EQ(reply.size(), ImageScanner::versionText(18).size());
            EXPECT_EQ(reply.find("OK"), std::string::npos);
        } else {
            EXPECT_EQ(reply, c.reply) << c.code;
        }
        // Once only: the next query is answered normally.
        EXPECT_EQ(b.exchange(">!VR\r"), ImageScanner::versionText(18));
    }
    // A late answer, and a refused image block that changes nothing.
    Bench b(18);
    // The reply is due at 1500ms, but exchange() only advances 1s. The extra second brings the
    // clock to 2s, so the late version text arrives ahead of the "OK" for "#RP".
    b.scanner.addFault({"!VR", Answer::Ok, 1500ms, 1});
    EXPECT_EQ(b.exchange(">!VR\r"), "");
    b.clock.advance(1s);
    // Refusing the image block answers "NG" and leaves the image unchanged.
    b.scanner.addFault({std::string(ImageScanner::kImageBlock), Answer::Refuse});
    EXPECT_EQ(b.exchange(">#RP\r"), ImageScanner::versionText(18) + "OK\r");
    EXPECT_EQ(b.exchange(std::string(720, 'x')), "NG\r");
    EXPECT_EQ(b.scanner.image(), countingImage());
}

TEST(ImageScannerProgram, AnswersOnAPtyAndPrintsItsImageWhenStopped) {
    std::string why;
    const auto program = fennick::test::SimProgram::start(
        {IMAGE_SCANNER_SIM, "--model", "20", "--rate", "115200"}, &why);
    ASSERT_TRUE(program) << why;
    {
        auto port = platform::openSerialPort(program->ptyPath(), SerialSettings{115200});
        // The program runs on real time. This helper polls every 100ms until the expected number
        // of bytes has arrived or 5s have passed.
        const auto exchange = [&](std::string_view text, std::size_t expect) {
            port->writeAll(text, 1s);
            std::string reply;
            const auto giveUp = std::chrono::steady_clock::now() + 5s;
            char buffer[256];
            while (reply.size() < expect && std::chrono::steady_clock::now() < giveUp) {
                if (port->waitReadable(100ms) == platform::WaitResult::Readable)
                    reply.append(buffer, port->read(buffer, sizeof buffer));
            }
            return reply;
        };
        const std::string version = ImageScanner::versionText(20);
        EXPECT_EQ(exchange(">!VR\r", version.size()), version);
        // With 736 image bytes and a 4-byte trailer, 755 bytes means a 15-byte header for model
        // 20.
        EXPECT_EQ(exchange(">!DP\r", 755).size(), 755u);
        EXPECT_EQ(exchange(">#RP\r", 3), "OK\r");
        std::string block(720, '\0');
        // Byte 67 is the fourth byte of the row that starts at 64, and it appears in the printed
        // output below.
        block[64 + 3] = 0x07;
        block[32 + 4] = 9;  // the RS-232 row keeps the scanner at 115200
        EXPECT_EQ(exchange(block, 4), "OK1\r");
    }
    // stop() gives back the wait status and everything the program printed: its line settings and
    // its image in hex.
    const auto stopped = program->stop();
    EXPECT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), 0);
    const std::string& out = stopped.output;
    EXPECT_NE(out.find("line 115200 8N1\n"), std::string::npos) << out;
    // Row 4 (bytes 64-79) as written; the last row its own.
    EXPECT_NE(out.find("\n00 00 00 07 00 00 00 00 00 00 00 00 00 00 00 00\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\nE0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF\n"), std::string::npos)
        << out;
}
