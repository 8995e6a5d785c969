// The serial-port library and the serial link: the record's value codes, the
// rate-scaled waits and the two reply helpers, on virtual time.

#include "link/serial_link.h"

#include <gtest/gtest.h>

#include <chrono>

#include "link_test_support.h"
#include "platform/pty.h"

using namespace std::chrono_literals;
using brindle::SerialLink;
using brindle::SerialPortSettings;
using brindle::test::ScriptedDevice;
using brindle::test::SimulatedPorts;
using platform::SerialSettings;
using platform::VirtualClock;

namespace {

// Whole milliseconds, so the tables below can compare elapsed time as plain integers.
std::int64_t elapsedMs(const VirtualClock& clock) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count();
}

// Opens COM1 at 9600 8N1.
void open9600(brindle::SerialPortLibrary& library) {
    // Port number 4 is COM1 to the library; 5 names COM2, which the simulated ports do not have.
    ASSERT_EQ(library.PortOpen_Entry(4, 0, 7, 8, 0, 1, 0, 0, 0, 0), brindle::kPortOpened);
}

}  // namespace

// Codes 0 and 7 both give 9600; 1, 8, 10, 11 and 14 give 38400, and so does -1, so these codes
// outside the table fall to 38400 too.
TEST(SerialLinkCodes, BaudRateOfCode) {
    const std::pair<int, int> cases[] = {
        {0, 9600},   {1, 38400},   {2, 300},    {3, 600},    {4, 1200},   {5, 2400},
        {6, 4800},   {7, 9600},    {8, 38400},  {9, 19200},  {10, 38400}, {11, 38400},
        {12, 57600}, {13, 115200}, {14, 38400}, {-1, 38400},
    };
    for (const auto& [code, rate] : cases)
        EXPECT_EQ(brindle::BaudRateOfCode(code), rate) << code;
}

// The results fit the base wait scaled by 9600 over the rate and truncated: 2000 × 9600 / 57600 =
// 333.3 gives 333, and 2000 × 9600 / 115200 = 166.7 gives 166. The high-rate wait comes out about
// twice the plain one at 57600 and 115200, and the try counts scale from their 9600 values in the
// same way.
TEST(SerialLinkCodes, RateScaledWaits) {
    using brindle::kDumpWait;
    using brindle::kDumpWaitHighRate;
    using brindle::rateScaledWait;
    EXPECT_EQ(rateScaledWait(kDumpWait, 7), 2000);  // 9600 bit/s
    EXPECT_EQ(rateScaledWait(kDumpWait, 10), 500);  // 38400
    EXPECT_EQ(rateScaledWait(kDumpWait, 12), 333);  // 57600, then one further wait
    EXPECT_EQ(rateScaledWait(kDumpWaitHighRate, 12), 666);
    EXPECT_EQ(rateScaledWait(kDumpWait, 13), 166);  // 115200, then two further waits
    EXPECT_EQ(rateScaledWait(kDumpWaitHighRate, 13), 333);
    EXPECT_EQ(rateScaledWait(kDumpWait, 8), 500);  // an unknown code waits as 38400
    EXPECT_EQ(rateScaledWait(brindle::kLaterGeneralLineTries, 7), 20);
    EXPECT_EQ(rateScaledWait(brindle::kOtherListLineTries, 7), 80);
}

// Each record field maps to one library argument: port index 2 becomes port 6 and 0 becomes 4,
// data-bit index 0 gives 7 bits and 1 gives 8, stop-bit index 1 gives 2 and 0 gives 1, and flow
// index 1 sets the eighth argument while 2 sets the ninth. The rate and parity codes pass through
// unchanged.
TEST(SerialLinkCodes, RecordBecomesLibraryArguments) {
    const SerialPortSettings rtsCts{2, 9, 0, 1, 1, 1};
    EXPECT_EQ(brindle::portOpenArguments(rtsCts),
              (brindle::PortOpenArguments{6, 0, 9, 7, 1, 2, 0, 1, 0, 0}));
    const SerialPortSettings xonXoff{0, 7, 1, 2, 0, 2};
    EXPECT_EQ(brindle::portOpenArguments(xonXoff),
              (brindle::PortOpenArguments{4, 0, 7, 8, 2, 1, 0, 0, 1, 0}));
}

// ports.opens counts successful device opens, so it stays at 1 after the refused record and rises
// to 2 when a valid record opens the port again.
TEST(SerialPortLibrary, OpensTheRecordsPortWithItsSettings) {
    VirtualClock clock;
    ScriptedDevice device;
    SimulatedPorts ports(clock, device);
    // COM1, 19200, 7 data bits, even parity, 2 stop bits, RTS/CTS.
    ASSERT_TRUE(brindle::openPortWithRecord(ports.library, SerialPortSettings{0, 9, 0, 1, 1, 1}));
    EXPECT_EQ(ports.library.openSettings(),
              (SerialSettings{19200, 7, platform::Parity::Even, platform::StopBits::Two,
                              platform::FlowControl::RtsCts}));

    // A flow-control index outside 0-2 opens nothing; the port open before is closed.
    EXPECT_FALSE(brindle::openPortWithRecord(ports.library, SerialPortSettings{0, 7, 1, 0, 0, 3}));
    EXPECT_EQ(ports.opens, 1);
    brindle::openPortWithRecord(ports.library, SerialPortSettings{0, 7, 1, 0, 0, 0});
    EXPECT_EQ(ports.opens, 2);
}

// Each call below is refused for one field: port 5, rate code 14, 9 data bits, parity code 3 and
// stop code 3. None reaches the device, and lastError holds the most recent reason, the stop bits.
TEST(SerialPortLibrary, RefusesWhatItCannotOpen) {
    VirtualClock clock;
    ScriptedDevice device;
    SimulatedPorts ports(clock, device);
    auto& lib = ports.library;
    EXPECT_EQ(lib.PortOpen_Entry(5, 0, 7, 8, 0, 1, 0, 0, 0, 0), brindle::kPortNoDevice);  // COM2
    EXPECT_EQ(lib.PortOpen_Entry(4, 0, 14, 8, 0, 1, 0, 0, 0, 0), brindle::kPortBadSettings);
    EXPECT_EQ(lib.PortOpen_Entry(4, 0, 7, 9, 0, 1, 0, 0, 0, 0), brindle::kPortBadSettings);
    EXPECT_EQ(lib.PortOpen_Entry(4, 0, 7, 8, 3, 1, 0, 0, 0, 0), brindle::kPortBadSettings);
    EXPECT_EQ(lib.PortOpen_Entry(4, 0, 7, 8, 0, 3, 0, 0, 0, 0), brindle::kPortBadSettings);
    EXPECT_EQ(ports.opens, 0);
    EXPECT_FALSE(lib.isOpen());
    EXPECT_NE(lib.lastError().find("stop bits"), std::string::npos) << lib.lastError();

    // Without a port nothing is written or read.
    const std::uint8_t byte = 'x';
    std::uint8_t buffer[4];
    EXPECT_EQ(lib.PortWrite_Entry(1, 1, &byte), 0);
    EXPECT_EQ(lib.PortRead_Entry(buffer, 4), 0);
    lib.PortSerialSet_Entry(7, 8, 0, 1, 0, 0, 0);  // harmless
    EXPECT_EQ(device.received, "");
}

// The opener throws a SerialError; the library catches it, reports kPortOpenFailed rather than
// kPortNoDevice, and keeps the error's text as lastError. The path lookup maps every port number
// to the same device path.
TEST(SerialPortLibrary, OpenFailureOfTheDeviceIsReported) {
    brindle::SerialPortLibrary lib(
        [](const std::string& path, const std::optional<SerialSettings>&,
           platform::SerialAccess) -> std::unique_ptr<platform::SerialPort> {
            throw platform::SerialError(EBUSY, "open " + path + ": the port is in use");
        },
        [](int) { return std::optional<std::string>("/dev/ttyS0"); });
    EXPECT_EQ(lib.PortOpen_Entry(4, 0, 7, 8, 0, 1, 0, 0, 0, 0), brindle::kPortOpenFailed);
    EXPECT_EQ(lib.lastError(), "open /dev/ttyS0: the port is in use");
}

// A port that does not take a line is told apart from one that does not
// open, at the open and at a re-set, and the line it refused is named; the
// next open, re-set or close forgets it.
TEST(SerialPortLibrary, APortThatRefusesTheLineIsToldApartAndNamed) {
    // eightBitsWithoutParityOnly makes the simulated port refuse any line but 8 data bits without
    // parity, so a refused line can be told from a port that does not open.
    VirtualClock clock;
    ScriptedDevice device;
    SimulatedPorts ports(clock, device, platform::SerialAccess::ReadWrite,
                         sim::eightBitsWithoutParityOnly);
    auto& lib = ports.library;
    const std::string otherwise = "Device not ready.";

    // COM1 at 38400 bit/s, 7 data bits, even parity, 2 stop bits, RTS/CTS.
    EXPECT_FALSE(brindle::openPortWithRecord(lib, SerialPortSettings{0, 10, 0, 1, 1, 1}));
    EXPECT_FALSE(lib.isOpen());
    // LineRefusal holds the port number, the full line asked for and the device's reason;
    // portFailureText writes them as one sentence and falls back to the given text when no refusal
    // is held.
    EXPECT_EQ(lib.lineRefusal(), (brindle::SerialPortLibrary::LineRefusal{
                                     4,
                                     {38400, 7, platform::Parity::Even, platform::StopBits::Two,
                                      platform::FlowControl::RtsCts},
                                     "the device does not take 7 data bits"}));
    EXPECT_EQ(brindle::portFailureText(lib, otherwise),
              "The port COM1 cannot be set to 38400 bit/s, 7 data bits, even parity, 2 stop bits, "
              "RTS/CTS flow control: the device does not take 7 data bits.");

    // A successful open clears the refusal.
    open9600(lib);
    EXPECT_EQ(lib.lineRefusal(), std::nullopt);
    EXPECT_EQ(brindle::portFailureText(lib, otherwise), otherwise);
    // A re-set the port refuses keeps the line it had.
    EXPECT_FALSE(lib.PortSerialSet_Entry(9, 8, 2, 1, 0, 0, 1));
    EXPECT_EQ(lib.openSettings(), SerialSettings{9600});
    EXPECT_EQ(brindle::portFailureText(lib, otherwise),
              "The port COM1 cannot be set to 19200 bit/s, 8 data bits, odd parity, 1 stop bit, "
              "Xon/Xoff flow control: the device does not take odd parity.");
    lib.PortClose_Entry();
    EXPECT_EQ(brindle::portFailureText(lib, otherwise), otherwise);

    // Failures of another kind name no line.
    EXPECT_FALSE(brindle::openPortWithRecord(lib, SerialPortSettings{0, 7, 0, 1, 0, 0}));
    EXPECT_FALSE(brindle::openPortWithRecord(lib, SerialPortSettings{0, 7, 0, 1, 0, 3}));
    EXPECT_EQ(brindle::portFailureText(lib, otherwise), otherwise) << "a flow index outside 0-2";
    // Port index 1 is COM2, which has no device.
    EXPECT_FALSE(brindle::openPortWithRecord(lib, SerialPortSettings{1, 7, 0, 1, 0, 0}));
    EXPECT_EQ(brindle::portFailureText(lib, otherwise), otherwise) << "COM2 names no port";
}

// The real termios layer on a pseudo-terminal, which has 8 data bits and no
// parity only: the host's own refusal, asked for a road whose port another layer opens,
// leaves no port open.
TEST(SerialPortLibrary, APseudoTerminalRefusesAWordFormatAndItIsNamed) {
    // hostLineRefusal opens the pseudo-terminal through the record, returns the refused line as
    // text or an empty string, and leaves the port closed either way.
    const platform::PtyPair pty;
    brindle::test::PtyPorts ports(pty.slavePath());
    EXPECT_EQ(brindle::hostLineRefusal(ports.library, SerialPortSettings{0, 6, 0, 1, 0, 0}),
              "The port COM1 cannot be set to 4800 bit/s, 7 data bits, even parity, 1 stop bit: "
              "the device does not take 7 data bits.");
    EXPECT_EQ(brindle::hostLineRefusal(ports.library, SerialPortSettings{0, 6, 1, 2, 0, 0}),
              "The port COM1 cannot be set to 4800 bit/s, 8 data bits, odd parity, 1 stop bit: "
              "the device does not take odd parity.");
    // Data index 1 with parity 0 is 8 bits without parity, which the pseudo-terminal takes, so
    // there is nothing to report.
    EXPECT_EQ(brindle::hostLineRefusal(ports.library, SerialPortSettings{0, 6, 1, 0, 0, 0}), "");
    EXPECT_FALSE(ports.library.isOpen());
    EXPECT_EQ(brindle::hostLineRefusal(ports.library, SerialPortSettings{1, 6, 1, 1, 0, 0}), "")
        << "a port that does not exist refuses no line";
}

TEST(SerialPortLibrary, LibraryCodesAndDefaults) {
    VirtualClock clock;
    ScriptedDevice device;
    SimulatedPorts ports(clock, device);
    // These are the library's own rate codes, a table apart from BaudRateOfCode: code 8 opens at
    // 14400 here while BaudRateOfCode gives 38400 for it.
    const std::pair<int, std::uint32_t> codes[] = {
        {0, 9600}, {1, 110}, {2, 300}, {8, 14400}, {11, 56000}, {12, 57600}, {13, 115200}};
    for (const auto& [code, rate] : codes) {
        // Data bits and stop bits 0 are the library's defaults, 8 and 1.
        ASSERT_EQ(ports.library.PortOpen_Entry(4, 0, code, 0, 0, 0, 0, 0, 0, 0),
                  brindle::kPortOpened);
        EXPECT_EQ(ports.library.openSettings(), SerialSettings{rate}) << code;
    }
}

TEST(SerialPortLibrary, WritesReadsResetsAndCloses) {
    VirtualClock clock;
    // The device echoes each write back after 5 ms of virtual time.
    ScriptedDevice device([](std::string_view bytes, sim::Line& line) { line.send(bytes, 5ms); });
    SimulatedPorts ports(clock, device);
    auto& lib = ports.library;
    open9600(lib);

    const std::string text = ">!VR\r";
    EXPECT_NE(lib.PortWrite_Entry(2, static_cast<int>(text.size()),
                                  reinterpret_cast<const std::uint8_t*>(text.data())),
              0);
    std::uint8_t buffer[3] = {};
    EXPECT_EQ(lib.PortRead_Entry(buffer, 3), 0);  // nothing yet, and no waiting
    // Advancing by the echo delay makes all five echoed bytes readable at once.
    clock.advance(5ms);
    EXPECT_EQ(lib.PortRead_Entry(buffer, 3), 3);  // at most the count asked for
    EXPECT_EQ(std::string(buffer, buffer + 3), ">!V");
    // The two bytes left of the five-byte echo.
    EXPECT_EQ(lib.PortRead_Entry(buffer, 3), 2);

    // A re-set on an open port changes its line in place: rate code 13, 7 bits, parity code 2, 2
    // stop bits and the Xon/Xoff flag give 115200 bit/s, odd parity, two stop bits and Xon/Xoff.
    lib.PortSerialSet_Entry(13, 7, 2, 2, 0, 0, 1);
    EXPECT_EQ(lib.openSettings(),
              (SerialSettings{115200, 7, platform::Parity::Odd, platform::StopBits::Two,
                              platform::FlowControl::XonXoff}));
    // Settings the library does not know leave the port as it was.
    lib.PortSerialSet_Entry(14, 8, 0, 1, 0, 0, 0);
    EXPECT_EQ(lib.openSettings()->baudRate, 115200u);

    lib.PortClose_Entry();
    EXPECT_FALSE(lib.isOpen());
    // After close, writes return 0 just as before any open.
    EXPECT_EQ(lib.PortWrite_Entry(1, 1, buffer), 0);
}

TEST(SerialPortLibrary, FailedWriteGivesZero) {
    VirtualClock clock;
    ScriptedDevice device;
    // A read-only port still opens, but each write returns 0 and lastError names the read-only
    // access.
    SimulatedPorts ports(clock, device, platform::SerialAccess::ReadOnly);
    open9600(ports.library);
    const std::uint8_t byte = 'x';
    EXPECT_EQ(ports.library.PortWrite_Entry(1, 1, &byte), 0);
    EXPECT_NE(ports.library.lastError().find("reading only"), std::string::npos);
}

// Each case checks the result, the virtual time spent and the reply left behind. Every try waits
// 200 ms and then reads: five silent tries take 1000 ms, an OK sent at 50 ms is found after the
// first try at 200 ms, and O at 100 ms with K at 300 ms join across two tries at 400 ms. An answer
// at 650 ms misses three tries that end at 600 ms.
TEST(WaitSerialOk, JudgesTheBytesOfThisWaitOnly) {
    struct Reply {
        std::chrono::milliseconds at;
        std::string bytes;
    };
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::int64_t tries;
        int result;
        std::int64_t ms;
        std::string reply;
    };
    const Case cases[] = {
        {"OK between other characters", {{50ms, "xxOKyy"}}, 5, 1, 200, "xxOKyy"},
        {"O and K in two reads", {{100ms, "O"}, {300ms, "K\r"}}, 5, 1, 400, "OK\r"},
        {"silence", {}, 5, 0, 1000, ""},
        {"no OK", {{10ms, "NG\r"}}, 3, 0, 600, "NG\r"},
        {"answer after the last try", {{650ms, "OK"}}, 3, 0, 600, ""},
        {"no tries", {{0ms, "OK"}}, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        ScriptedDevice device([&](std::string_view, sim::Line& line) {
            for (const Reply& r : c.replies)
                line.send(r.bytes, r.at);
        });
        SimulatedPorts ports(clock, device);
        open9600(ports.library);
        SerialLink link(ports.library, clock);
        link.write(">5#\r");
        // Pre-filled with an old OK: every case expects the reply to hold only this wait's bytes,
        // so the helper must empty it first.
        std::string reply = "OK left from before";
        EXPECT_EQ(link.WaitSerialOk(c.tries, reply, 100), c.result) << c.name;
        EXPECT_EQ(elapsedMs(clock), c.ms) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
    }
}

// With a chunk of 3 the eight bytes take three reads, abc, def and OK, so the OK is seen on the
// third try at 3 × 200 = 600 ms.
TEST(WaitSerialOk, ReadsAtMostAChunkPerTry) {
    VirtualClock clock;
    ScriptedDevice device([](std::string_view, sim::Line& line) { line.send("abcdefOK"); });
    SimulatedPorts ports(clock, device);
    open9600(ports.library);
    SerialLink link(ports.library, clock);
    link.write("?");
    std::string reply;
    EXPECT_EQ(link.WaitSerialOk(10, reply, 3), 1);
    EXPECT_EQ(reply, "abcdefOK");
    EXPECT_EQ(elapsedMs(clock), 600);
}

// Each try writes the command and waits 1500 ms for its reply, so one try costs 1500 ms and three
// cost 4500 ms; the first OK ends the tries, and "  OK" counts because OK may sit anywhere in the
// reply.
TEST(SendSerialCommandExpectOk, TriesThreeTimesEachOnItsOwnReply) {
    struct Case {
        const char* name;
        // Replies to the first, second and third write (nullopt: silence).
        std::vector<std::optional<std::string>> answers;
        int result;
        std::size_t writes;
        std::int64_t ms;
    };
    const Case cases[] = {
        {"OK at once", {"OK\r"}, 1, 1, 1500},
        {"OK on the third try", {"NG\r", std::nullopt, "  OK"}, 1, 3, 4500},
        {"never OK", {"NG\r", "NG\r", "NG\r"}, 0, 3, 4500},
        {"silence", {}, 0, 3, 4500},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        std::size_t n = 0;
        // n counts writes so each write gets the answer at its own index.
        ScriptedDevice device([&](std::string_view, sim::Line& line) {
            if (n < c.answers.size() && c.answers[n])
                line.send(*c.answers[n], 100ms);
            ++n;
        });
        SimulatedPorts ports(clock, device);
        open9600(ports.library);
        SerialLink link(ports.library, clock);
        std::string reply;
        EXPECT_EQ(link.SendSerialCommandExpectOk(">6#00\r", reply), c.result) << c.name;
        EXPECT_EQ(device.writes.size(), c.writes) << c.name;
        // The device must have received the command once per write and nothing else.
        EXPECT_EQ(device.received, [&] {
            std::string all;
            for (std::size_t i = 0; i < c.writes; ++i)
                all += ">6#00\r";
            return all;
        }()) << c.name;
        EXPECT_EQ(elapsedMs(clock), c.ms) << c.name;
    }
}

TEST(SendSerialCommandExpectOk, OAndKInTwoReadsDoNotCount) {
    VirtualClock clock;
    // The first write is answered "O" at once and "K" 1600 ms later, after
    // the first try has read: the K alone is the second try's reply.
    bool first = true;
    ScriptedDevice device([&](std::string_view, sim::Line& line) {
        if (!first)
            return;
        first = false;
        line.send("O");
        line.send("K", 1600ms);
    });
    SimulatedPorts ports(clock, device);
    open9600(ports.library);
    SerialLink link(ports.library, clock);
    std::string reply;
    EXPECT_EQ(link.SendSerialCommandExpectOk("?", reply), 0);
    // The O alone fails the first try and the K alone the second, so all three tries are spent.
    EXPECT_EQ(device.writes.size(), 3u);
}

// The OK for "early" arrives at 2000 ms and sits unread when the command starts at 2500 ms; the
// result 0 shows it was not taken as this command's answer.
TEST(SendSerialCommandExpectOk, StaleOkOnTheLineIsNotAnAnswer) {
    VirtualClock clock;
    ScriptedDevice device([](std::string_view bytes, sim::Line& line) {
        if (bytes == "early")
            line.send("OK\r", 2000ms);  // arrives late
    });
    SimulatedPorts ports(clock, device);
    open9600(ports.library);
    SerialLink link(ports.library, clock);
    link.write("early");
    clock.advance(2500ms);
    std::string reply;
    EXPECT_EQ(link.SendSerialCommandExpectOk("later", reply), 0);
}

// Writes fail on a read-only port, yet each try still spends its 1500 ms wait, so the three tries
// take 4500 ms and the device receives nothing.
TEST(SendSerialCommandExpectOk, FailedWritesCountAsTries) {
    VirtualClock clock;
    ScriptedDevice device;
    SimulatedPorts ports(clock, device, platform::SerialAccess::ReadOnly);
    open9600(ports.library);
    SerialLink link(ports.library, clock);
    std::string reply;
    EXPECT_EQ(link.SendSerialCommandExpectOk("?", reply), 0);
    EXPECT_EQ(elapsedMs(clock), 4500);
    EXPECT_TRUE(device.writes.empty());
}
