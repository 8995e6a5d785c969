// The simulated cradle: its SSI packets in pass-through, the model block
// and its check byte, the Moltena's commands, and its program on a
// pseudo-terminal.

#include "sim/cradle_scanner.h"
#include "sim/in_process_port.h"
#include "sim_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;
using platform::SerialSettings;
using platform::VirtualClock;
using sim::CradleScanner;

namespace {

// Bytes with their SSI checksum behind them, summed here by hand.
std::string framed(std::string body) {
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    const unsigned check = (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu;
    return body + static_cast<char>(check >> 8) + static_cast<char>(check & 0xFF);
}

// Bytes written as numbers, zeros included.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values)
        text += static_cast<char>(v);
    return text;
}

const std::string kAck = framed({'\x04', '\xD0', '\0', '\0'});
const std::string kNak = framed({'\x04', '\xD1', '\0', '\0'});

struct Bench {
    explicit Bench(int model)
        : cradle(model, std::vector<std::uint8_t>(CradleScanner::blockSize(model), 0x11),
                 options()) {}

    CradleScanner::Options options() {
        CradleScanner::Options o;
        o.clock = &clock;
        return o;
    }

    std::string exchange(std::string_view text) {
        port.writeAll(text, 1s);
        clock.advance(1s);
        std::string got;
        char buffer[1024];
        while (const auto n = port.read(buffer, sizeof buffer))
            got.append(buffer, n);
        return got;
    }

    VirtualClock clock;
    CradleScanner cradle;
    sim::InProcessPort port{clock, cradle};
};

}  // namespace

TEST(CradleScanner, SsiPacketsOnlyInPassThrough) {
    Bench bench(17);
    // Send 0A = 5 and F022 = 6 (a byte of F0 and above begins a 16-bit number).
    const std::string send = framed("\x0A\xC6\x04\x08\xFF\x0A\x05\xF0\x22\x06");
    // Out of pass-through the packet is only part of a line it does not know.
    EXPECT_EQ(bench.exchange(send + "\r"), "NG\r");
    EXPECT_TRUE(bench.cradle.parameters().empty());

    EXPECT_EQ(bench.exchange(">#RP1\r"), "OK\r");
    EXPECT_EQ(bench.exchange(send), kAck);
    EXPECT_EQ(bench.cradle.parameter(0x0A), 5);
    EXPECT_EQ(bench.cradle.parameter(0xF022), 6);

    // A request is answered in the order and widths asked for; a number
    // never set holds its default.
    const std::string request = framed(bytes({0x08, 0xC7, 0x04, 0x00, 0xF0, 0x22, 0x0A, 0x1C}));
    const std::string reply = framed(bytes({0x0C, 0xC6, 0x00, 0x00, 0xFF, 0xF0, 0x22, 0x06, 0x0A,
                                            0x05, 0x1C, CradleScanner::defaultValue(0x1C)}));
    EXPECT_EQ(bench.exchange(request), reply);

    // A wrong checksum, another source or opcode: the refusal packet.
    std::string badSum = send;
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    EXPECT_EQ(bench.exchange(badSum), kNak);
    EXPECT_EQ(bench.exchange(framed(bytes({0x07, 0xC6, 0x00, 0x08, 0xFF, 0x0A, 0x09}))), kNak);
    EXPECT_EQ(bench.exchange(framed(bytes({0x07, 0xC5, 0x04, 0x08, 0xFF, 0x0A, 0x09}))), kNak);
    EXPECT_EQ(bench.cradle.parameter(0x0A), 5);

    EXPECT_EQ(bench.exchange(">!DP0\r"), "OK\r");
    EXPECT_FALSE(bench.cradle.passThrough());
}

// A Zentro block of 3s that keeps the cradle on its line (9600 8N1).
std::string zentroBlockAt9600() {
    std::string block(214, '\x03');
    block[29] = 0;  // no flow control
    block[31] = 5;  // 9600
    block[32] = 8;  // 8N1
    return block;
}

char checkByteOf(const std::string& block) {
    unsigned sum = 0;
    for (const char c : block)
        sum += static_cast<unsigned char>(c);
    return static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF);
}

TEST(CradleScanner, ModelBlockNeedsItsCheckByte) {
    Bench bench(19);
    const std::string block = zentroBlockAt9600();
    EXPECT_EQ(bench.exchange(">#RP2\r"), "OK\r");
    EXPECT_EQ(bench.exchange(block + static_cast<char>(checkByteOf(block) + 1)), "NG\r");
    EXPECT_EQ(bench.cradle.block(), std::vector<std::uint8_t>(214, 0x11));
    EXPECT_EQ(bench.exchange(">#RP2\r"), "OK\r");
    EXPECT_EQ(bench.exchange(block + checkByteOf(block)), "OK\r");
    EXPECT_EQ(bench.cradle.block(), std::vector<std::uint8_t>(block.begin(), block.end()));
    EXPECT_EQ(bench.exchange(">!DP2\r"), "OK\r" + block);
}

// A block the scanner takes moves it to the line the block holds, once its
// answer has gone out at the old one; a refused block leaves the line.
TEST(CradleScanner, ATakenBlockMovesTheScannerToItsLine) {
    struct Case {
        int model;
        std::size_t flowAt;  // then the baud index 2 later, the frame code 3 later
        const char* write;   // the command before the block
        const char* taken;   // the block's answer
    };
    const Case cases[] = {
        {17, 218, ">#RP2\r", "OK\r"},
        {19, 29, ">#RP2\r", "OK\r"},
        {25, 29, ">#RP1\r", "OK1\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        Bench bench(c.model);
        std::string block(CradleScanner::blockSize(c.model), '\0');
        block[c.flowAt] = 1;      // RTS/CTS
        block[c.flowAt + 2] = 6;  // 19200
        block[c.flowAt + 3] = 0;  // 7E1
        if (c.model != 25) {
            // A wrong check byte: refused, the line stays.
            EXPECT_EQ(bench.exchange(c.write), "OK\r");
            EXPECT_EQ(bench.exchange(block + static_cast<char>(checkByteOf(block) + 1)), "NG\r");
            EXPECT_EQ(bench.cradle.lineSettings(), SerialSettings{});
            block += checkByteOf(block);
        }
        EXPECT_EQ(bench.exchange(c.write), "OK\r");
        EXPECT_EQ(bench.exchange(block), c.taken);
        SerialSettings moved{19200};
        moved.dataBits = 7;
        moved.parity = platform::Parity::Even;
        moved.flowControl = platform::FlowControl::RtsCts;
        EXPECT_EQ(bench.cradle.lineSettings(), moved);
        EXPECT_EQ(bench.exchange(">!DP0\r"), "") << "the old line is noise now";
    }
}

TEST(CradleScanner, Moltena) {
    Bench bench(25);
    EXPECT_EQ(bench.exchange(">!VR\r"), CradleScanner::versionText());
    EXPECT_EQ(bench.exchange(">#RP1\r"), "OK\r");
    const std::string block(538, '\x42');
    EXPECT_EQ(bench.exchange(block), "OK1\r");
    EXPECT_EQ(bench.exchange(">!DP\r"), "OK\r" + block);
    EXPECT_EQ(bench.exchange(">!DP2\r"), "NG\r");
}

TEST(CradleScanner, SplitAnswer) {
    Bench bench(25);
    bench.cradle.addFault({"!VR", CradleScanner::Answer::Split, 10ms, -1, 4, 3s});
    EXPECT_EQ(bench.exchange(">!VR\r"), "OK\rF");
    EXPECT_EQ(bench.exchange(""), "");
    bench.clock.advance(2s);
    std::string rest(64, '\0');
    rest.resize(bench.port.read(rest.data(), rest.size()));
    EXPECT_EQ("OK\rF" + rest, CradleScanner::versionText());
}

TEST(CradleScannerProgram, TakesPacketsOnAPtyAndPrintsWhatItHolds) {
    std::string why;
    const auto program =
        fennick::test::SimProgram::start({CRADLE_SIM, "--model", "17", "--rate", "115200"}, &why);
    ASSERT_TRUE(program) << why;
    {
        auto port = platform::openSerialPort(program->ptyPath(), SerialSettings{115200});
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
        EXPECT_EQ(exchange(">#RP1\r", 3), "OK\r");
        EXPECT_EQ(exchange(framed("\x0A\xC6\x04\x08\xFF\x0A\x05\xF1\x6F\x0D"), 6), kAck);
        EXPECT_EQ(exchange(">!DP0\r", 3), "OK\r");
    }
    const auto stopped = program->stop();
    EXPECT_TRUE(WIFEXITED(stopped.status));
    EXPECT_EQ(WEXITSTATUS(stopped.status), 0);
    const std::string& out = stopped.output;
    EXPECT_NE(out.find("line 115200 8N1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("param 0A=05\nparam F16F=0D\n"), std::string::npos) << out;
}
