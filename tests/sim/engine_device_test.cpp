// The imager engine simulator, driven through an in-process port on
// virtual time.

#include "sim/engine_device.h"
#include "sim/in_process_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Mode = sim::EngineDevice::Mode;

namespace {

const std::string kSyn = "\x16";
const char kAck = 0x06, kNak = 0x15, kEnq = 0x05;

std::string menu(const std::string& body, char end = '.') {
    return kSyn + "M\r" + body + end;
}

std::string readAll(platform::SerialPort& port) {
    std::string got;
    char buffer[256];
    while (const auto n = port.read(buffer, sizeof buffer))
        got.append(buffer, n);
    return got;
}

class Engine : public ::testing::Test {
protected:
    std::string ask(const std::string& bytes) {
        port.writeAll(bytes, 1s);
        return readAll(port);
    }
    platform::VirtualClock clock;
    sim::EngineDevice engine;
    sim::InProcessPort port{clock, engine, "sim", platform::SerialSettings{115200}};
};

TEST_F(Engine, AnswersMenuCommandsEntryByEntry) {
    struct Row {
        const char* name;
        std::string command;
        std::string reply;
    };
    const std::vector<Row> rows = {
        {"query", menu("BEPLVL?"), "BEPLVL2" + std::string(1, kAck) + "."},
        {"set", menu("BEPLVL3"), "BEPLVL3" + std::string(1, kAck) + "."},
        {"the set value stays", menu("BEPLVL?"), "BEPLVL3" + std::string(1, kAck) + "."},
        {"out of range", menu("BEPLVL9"), "BEPLVL9" + std::string(1, kNak) + "."},
        {"not a number", menu("BEPLVLx"), "BEPLVLx" + std::string(1, kNak) + "."},
        {"unknown tag", menu("XXXXXX1"), "XXXXXX" + std::string(1, kEnq) + "."},
        {"several entries", menu("IMGFMT?;TRGMOD4", '!'),
         "IMGFMT0" + std::string(1, kAck) + ";TRGMOD4" + std::string(1, kAck) + "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(row.command), row.reply);
    }
    // A command split over two writes is one command.
    port.writeAll(kSyn + "M\rIMG", 1s);
    EXPECT_EQ(readAll(port), "");
    EXPECT_EQ(ask("FMT?."), "IMGFMT0" + std::string(1, kAck) + ".");
    EXPECT_EQ(engine.value("TRGMOD"), "4");
}

TEST_F(Engine, ProbeTriggerAndSpecialCommands) {
    const std::string probeAnswer = {kAck, kNak, '\xCE', '\x01'};
    EXPECT_EQ(ask(kSyn + "C\r"), probeAnswer);
    engine.setDecodeData("ABC");
    EXPECT_EQ(ask(kSyn + "T\r."), sim::EngineDevice::packet("TRGEVT", "001") +
                                      sim::EngineDevice::packet("MSGGET", "ABC"));
    EXPECT_EQ(ask(kSyn + "U\r."), sim::EngineDevice::packet("TRGEVT", "000"));
    EXPECT_EQ(ask(std::string(2, '\0') + "noise" + kSyn + "N,RESET\r"), "");
    EXPECT_EQ(engine.wakeBytes(), 2);
    EXPECT_EQ(engine.commands().back(), kSyn + "N,RESET\r");
    EXPECT_EQ(engine.commands().size(), 4u) << "noise is not a command";
}

TEST_F(Engine, PacketsCarryTheirLengthLittleEndian) {
    const std::string body(300, 'x');
    const std::string bytes = sim::EngineDevice::packet("IMGSHP", body);
    const std::string length = {'\x32', '\x01', 0, 0};  // 306
    EXPECT_EQ(bytes.substr(0, 7), kSyn + "\xFE" + length + "\r");
    EXPECT_EQ(bytes.substr(7), "IMGSHP" + body);

    EXPECT_TRUE(engine.sendPacket("MSGGET", "hi", 10ms));
    EXPECT_EQ(readAll(port), "");
    clock.advance(10ms);
    EXPECT_EQ(readAll(port), sim::EngineDevice::packet("MSGGET", "hi"));
}

TEST_F(Engine, CanBeSilentOrWrong) {
    struct Row {
        Mode mode;
        std::string reply;
    };
    const std::vector<Row> rows = {
        {Mode::Silent, ""},
        {Mode::Nak, "BEPLVL2" + std::string(1, kNak) + "."},
        {Mode::Enq, "BEPLVL2" + std::string(1, kEnq) + "."},
        {Mode::Garbage, "#garbled#"},
    };
    for (const Row& row : rows) {
        engine.setMode(row.mode);
        EXPECT_EQ(ask(menu("BEPLVL?")), row.reply);
    }
    engine.setMode(Mode::Silent);
    EXPECT_EQ(ask(kSyn + "C\r"), "") << "silent to the probe too";
}

TEST_F(Engine, CanBeSlow) {
    engine.setReplyDelay(300ms);
    port.writeAll(menu("BEPLVL?"), 1s);
    clock.advance(299ms);
    EXPECT_EQ(readAll(port), "");
    clock.advance(1ms);
    EXPECT_EQ(readAll(port).size(), 9u);

    engine.setReplyDelay(0ms);
    engine.setByteGap(20ms);
    port.writeAll(menu("BEPLVL?"), 1s);
    EXPECT_EQ(readAll(port), "B") << "the first byte at once";
    clock.advance(20ms);
    EXPECT_EQ(readAll(port), "E");
    clock.advance(140ms);
    EXPECT_EQ(readAll(port), "PLVL2" + std::string(1, kAck) + ".");
}

TEST_F(Engine, HearsOnlyAtItsRateAndSwitchesOnBaudCommand) {
    engine.setRate(9600);
    EXPECT_EQ(ask(menu("BEPLVL?")), "") << "the host runs at 115200";
    port.configure(platform::SerialSettings{9600});
    EXPECT_EQ(ask(menu("232BAD9!")), "232BAD9" + std::string(1, kAck) + ".")
        << "answered at the old rate";
    EXPECT_EQ(engine.rate(), 115200u);
    EXPECT_EQ(ask(menu("BEPLVL?")), "");
    port.configure(platform::SerialSettings{115200});
    EXPECT_EQ(ask(menu("BEPLVL?")), "BEPLVL2" + std::string(1, kAck) + ".");
    EXPECT_EQ(ask(menu("232BAD13")), "232BAD13" + std::string(1, kNak) + ".") << "no 14th rate";
}

TEST(EngineLine, ForgetsTheLineWhenThePortGoes) {
    platform::VirtualClock clock;
    sim::EngineDevice engine;
    {
        sim::InProcessPort port(clock, engine);
        EXPECT_TRUE(engine.sendRaw("x"));
    }
    EXPECT_FALSE(engine.sendRaw("x")) << "no line: nothing to send on";
}

}  // namespace
