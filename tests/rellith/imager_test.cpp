/*
 * Tests the serial imager driver CComImager and its interface base CImager with no port ever
 * opened. The tests cover construction defaults, the last-error code each failing call leaves,
 * port-name and number mapping, timeouts, elapsed time on a virtual clock, reply stripping and
 * progress reporting. Progress goes through a recording message sink and the caller's own
 * variables. Also tested are the default bodies of KCOMM and KTRANSFER_STATUS and the loading of a
 * hardware-line shared library. Each test of that library reaches the fake library's shared state
 * through dlsym. A fixture keeps its own reference to the fake library, so that state stays
 * readable after the driver unloads it.
 */
#include "rellith/imager.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/clock.h"
#include "trelline_fake.h"

namespace {

using namespace rellith;

// Port names resolve to devices that do not exist, so that no open here
// reaches a serial device of the machine.
[[maybe_unused]] const bool kPortsPinned = [] {
    // Runs during static initialisation, before main and so before any test builds a driver. The
    // last argument, 1, replaces any value the environment already has.
    setenv("FENNICK_PORTS", "COM1=/nonexistent/tty1,COM2=/nonexistent/tty2", 1);
    return true;
}();

// Checked at compile time: a change that made the driver, its interface, the debug printer, the
// link or the status object copyable fails the build.
static_assert(!std::is_copy_constructible_v<CComImager> && !std::is_copy_assignable_v<CComImager>);
static_assert(!std::is_copy_constructible_v<CImager> && !std::is_copy_assignable_v<CImager>);
static_assert(!std::is_copy_constructible_v<CDebugPrint> &&
              !std::is_copy_assignable_v<CDebugPrint>);
static_assert(!std::is_copy_constructible_v<KCOMM> &&
              !std::is_copy_constructible_v<KTRANSFER_STATUS>);

// ------------------------------------------------------------- construction

TEST(Imager, ConstructionDefaults) {
    CComImager imager;
    EXPECT_EQ(imager.IsPortOpen(), 0);
    // With no port open, the handle is -1 and both error values are 0.
    EXPECT_EQ(imager.GetDriverHandle(), -1);
    EXPECT_EQ(imager.GetLastError(), 0u);
    uint32_t system = 99;
    EXPECT_EQ(imager.GetLastError(&system), 0u);
    EXPECT_EQ(system, 0u);
    EXPECT_EQ(imager.GetIoTimeOut(), 500u);
    EXPECT_EQ(imager.GetCommandTime(), 0u);
    // The default constructor leaves the device number all ones, while the numbered constructor on
    // the last line keeps the number given.
    EXPECT_EQ(imager.deviceNumber(), 0xFFFFFFFFu);
    EXPECT_STREQ(imager.portName(), "");
    const _tagRS232_PORT_CONFIG& port = imager.defaultPortConfig();
    EXPECT_EQ(port.baudRate, 115200u);
    EXPECT_EQ(port.stopBits, 0u);
    EXPECT_EQ(port.dataBits, 8u);
    EXPECT_EQ(port.parity, 0u);
    EXPECT_EQ(port.rtsControl, 0u);
    CommTimeouts t = imager.commTimeouts();
    EXPECT_EQ(t.readIntervalTimeout, 1u);
    EXPECT_EQ(t.readTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(t.readTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.writeTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(t.writeTotalTimeoutConstant, 0u);
    EXPECT_EQ(static_cast<int>(imager.GetCompressionMode()), 8);
    EXPECT_EQ(imager.GetPowerHwnd(), nullptr);
    EXPECT_EQ(imager.GetPowerEvent(), nullptr);
    EXPECT_EQ(imager.GetOverlappedEventHandle(), nullptr);
    // ImagerIsConnected reports 1 with no port, so only VerifyConnection reflects the closed port.
    EXPECT_EQ(imager.ImagerIsConnected(), 1);
    EXPECT_FALSE(imager.cancelRequested());
    EXPECT_EQ(imager.VerifyConnection(), 0) << "no port, no hardware-line library";

    EXPECT_EQ(CComImager(5).deviceNumber(), 5u);
}

TEST(Imager, InterfaceDefaults) {
    // CImager(5) ignores the number; every operation keeps its default body.
    CImager base(5);
    unsigned char buffer[8] = {};
    uint32_t length = 0;
    DataType_t type = DATA_TYPE_OTHER;
    // Calls with different return types share one table by returning long through std::function.
    // Every entry in this list must return 0, and every entry in the next list 1.
    const std::vector<std::pair<const char*, std::function<long()>>> calls = {
        {"ImagerIsConnected", [&] { return base.ImagerIsConnected(); }},
        {"OpenDriver", [&] { return base.OpenDriver(); }},
        {"OpenDriver name", [&] { return base.OpenDriver("COM1:"); }},
        {"OpenDriver number", [&] { return base.OpenDriver(1u); }},
        {"StopThread", [&] { return base.StopThread(); }},
        {"WriteBulkData", [&] { return base.WriteBulkData("x", 1); }},
        {"ReadBulkData", [&] { return base.ReadBulkData(buffer, 8, &length); }},
        {"DataPending", [&] { return base.DataPending(buffer, 8, &length, &type); }},
        {"StripReadBuffer", [&] { return static_cast<long>(base.StripReadBuffer(buffer, 3)); }},
        {"SetCompressionMode", [&] { return base.SetCompressionMode(IMAGE_COMPRESS_MODES{}); }},
        {"GetImagerClassVersion", [&] { return base.GetImagerClassVersion(nullptr, 0); }},
        {"LoadHardwareLineFile", [&] { return base.LoadHardwareLineFile(TRELLINE_FULL_PATH); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), 0);
    }
    const std::vector<std::pair<const char*, std::function<long()>>> ones = {
        {"VerifyConnection", [&] { return base.VerifyConnection(); }},
        {"EnableLowPower", [&] { return base.EnableLowPower(1); }},
        {"SetHardwareTrigger", [&] { return base.SetHardwareTrigger(1); }},
        {"RecycleConnection", [&] { return base.RecycleConnection(); }},
        {"FlushReadBuffer", [&] { return long{base.FlushReadBuffer()}; }},
        {"FlushWriteBuffer", [&] { return long{base.FlushWriteBuffer()}; }},
        {"CloseDriver", [&] { return base.CloseDriver(); }},
    };
    for (const auto& [name, call] : ones) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), 1);
    }
    EXPECT_EQ(static_cast<int>(base.GetCompressionMode()), 8);
    EXPECT_EQ(base.GetLastError(), 0u);
    // Unlike CComImager, which stores 500 for 0 further down, the interface keeps 0.
    base.SetIoTimeOut(0);
    EXPECT_EQ(base.GetIoTimeOut(), 0u) << "the interface stores the value as it is";
}

// -------------------------------------------------------------- last errors

TEST(Imager, ClassVersion) {
    // The text is 32 characters, so a caller needs 33 bytes to hold it with its terminating NUL.
    const std::string text = "Serial: $ProjectRevision: 1.27 $";
    ASSERT_EQ(text.size(), 32u);
    struct Row {
        const char* name;
        char* buffer;
        int32_t size;
        uint32_t error;
    };
    char exact[32];
    char enough[33];
    // A pointer of 16 counts as unreadable and is reported like null. A size of 32 or a negative
    // size is too short.
    const std::vector<Row> rows = {
        {"null buffer", nullptr, 100, kErrorVersionNullBuffer},
        {"unreadable buffer", reinterpret_cast<char*>(16), 100, kErrorVersionNullBuffer},
        {"32 bytes", exact, 32, kErrorVersionBufferShort},
        {"negative size", enough, -1, kErrorVersionBufferShort},
        {"33 bytes", enough, 33, kErrorNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CComImager imager;
        // A bad write first sets a nonzero error, so each row checks that the version call sets
        // its own code, including kErrorNone on success.
        imager.WriteBulkData(nullptr, 0);  // leaves an error that the call must clear
        std::memset(exact, 'x', sizeof exact);
        std::memset(enough, 'x', sizeof enough);
        // The return value never varies, so the outcome is read only from GetLastError.
        EXPECT_EQ(imager.GetImagerClassVersion(row.buffer, row.size), 0) << "always 0";
        EXPECT_EQ(imager.GetLastError(), row.error);
    }
    EXPECT_EQ(exact[0], 'x') << "a short buffer is left alone";
    // The 33-byte buffer now ends in a NUL at index 32, which lets it be read as a C string.
    EXPECT_EQ(std::string(enough), text);
}

TEST(Imager, ErrorsThatNeedNoPort) {
    struct Row {
        const char* name;
        std::function<long(CComImager&)> call;
        long result;
        uint32_t error;
    };
    unsigned char buffer[16];
    uint32_t length = 7;
    DataType_t type = DATA_TYPE_IMAGE;
    _tagRS232_PORT_CONFIG config = {9600, 0, 2, 7, 3, 1};
    const std::string longName(32, 'C');
    // Each row runs on a fresh driver and checks the return value, the error it leaves, and that
    // the port is still closed. A read on a closed port reports kErrorOpenFailed, not a
    // read-specific code. Closing or stopping while closed succeeds with 1, while recycling, low
    // power and flushing output return 0 yet set no error.
    const std::vector<Row> rows = {
        {"write: no data", [](CComImager& d) { return d.WriteBulkData(nullptr, 4, 0, 1); }, 0,
         kErrorWriteNoData},
        {"write: port closed", [](CComImager& d) { return d.WriteBulkData("imgfmt?", 7); }, 0,
         kErrorWritePortClosed},
        {"read: no buffer", [&](CComImager& d) { return d.ReadBulkData(nullptr, 16, &length); }, 0,
         kErrorReadNoBuffer},
        {"read: no length", [&](CComImager& d) { return d.ReadBulkData(buffer, 16, nullptr); }, 0,
         kErrorReadNoBuffer},
        {"read: port closed", [&](CComImager& d) { return d.ReadBulkData(buffer, 16, &length); }, 0,
         kErrorOpenFailed},
        {"command: null reply",
         [&](CComImager& d) { return d.WriteReadBulkData("x", 1, nullptr, 16, &length); }, 0,
         kErrorCommandNullPointer},
        {"command: null length",
         [&](CComImager& d) { return d.WriteReadBulkData("x", 1, buffer, 16, nullptr, 1); }, 0,
         kErrorCommandNullPointer},
        {"command: port closed",
         [&](CComImager& d) { return d.WriteReadBulkData("x", 1, buffer, 16, &length); }, 0,
         kErrorCommandPortClosed},
        {"pending: port closed",
         [&](CComImager& d) { return d.DataPending(buffer, 16, &length, &type); }, 0,
         kErrorPendingPortClosed},
        {"port configuration: port closed",
         [&](CComImager& d) { return d.SetCommPortConfig(&config); }, 0, kErrorConfigPortClosed},
        {"port configuration read: no state",
         [&](CComImager& d) { return d.GetCommPortConfig(&config); }, 0, kErrorConfigGetState},
        {"open: empty name", [](CComImager& d) { return d.OpenDriver(""); }, 0, kErrorOpenFailed},
        {"open: name too long", [&](CComImager& d) { return d.OpenDriver(longName.c_str()); }, 0,
         kErrorOpenFailed},
        {"firmware: no name",
         [](CComImager& d) { return d.DownloadFirmware(nullptr, IMAGE_COMPRESS_MODES{}); }, 0,
         kErrorFirmwareNoFileName},
        {"firmware: empty name",
         [](CComImager& d) { return d.DownloadFirmware("", IMAGE_COMPRESS_MODES{}); }, 0,
         kErrorFirmwareNoFileName},
        {"boot code: empty name", [](CComImager& d) { return d.DownloadBootCode(""); }, 0,
         kErrorBootCodeNoFileName},
        {"stop without a thread", [](CComImager& d) { return d.StopThread(); }, 1, kErrorNone},
        {"close while closed", [](CComImager& d) { return d.CloseDriver(); }, 1, kErrorNone},
        {"recycle while closed", [](CComImager& d) { return d.RecycleConnection(); }, 0,
         kErrorNone},
        {"low power while closed", [](CComImager& d) { return d.EnableLowPower(1); }, 0,
         kErrorNone},
        {"flush output while closed", [](CComImager& d) { return long{d.FlushWriteBuffer()}; }, 0,
         kErrorNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CComImager imager;
        EXPECT_EQ(row.call(imager), row.result);
        EXPECT_EQ(imager.GetLastError(), row.error);
        EXPECT_EQ(imager.IsPortOpen(), 0);
    }

    CComImager imager;
    // A failed state read records the system error, here EBADF from the invalid handle, beside the
    // driver's code.
    EXPECT_EQ(imager.GetCommPortConfig(&config), 0);
    uint32_t system = 0;
    EXPECT_EQ(imager.GetLastError(&system), kErrorConfigGetState);
    EXPECT_EQ(system, static_cast<uint32_t>(EBADF)) << "the system error beside the code";

    CComImager pending;
    // On a closed port DataPending clears the length and the type before failing.
    EXPECT_EQ(pending.DataPending(buffer, 16, &length, &type), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(type, DATA_TYPE_OTHER);
    // A null buffer returns before anything is touched, so the error from the call before it
    // stays.
    EXPECT_EQ(pending.DataPending(nullptr, 16, &length, &type), 0);
    EXPECT_EQ(pending.GetLastError(), kErrorPendingPortClosed) << "returns at once, untouched";

    CComImager configured;
    // The configuration is stored as the default before the closed port makes the call fail.
    configured.SetCommPortConfig(&config);
    EXPECT_EQ(configured.defaultPortConfig().baudRate, 9600u)
        << "the record becomes the default even with the port closed";
    EXPECT_EQ(configured.defaultPortConfig().parity, 3u);
}

TEST(Imager, OpenRejectsNumbersOutsideOneTo255WithoutAnError) {
    // Numbers outside 1 to 255 fail quietly. That range includes the default device number, all
    // ones, which the call with no argument uses. An empty name sets kErrorOpenFailed, but a null
    // name sets no error.
    for (uint32_t n : {0u, 256u, 0xFFFFFFFFu}) {
        CComImager imager;
        EXPECT_EQ(imager.OpenDriver(n), 0);
        EXPECT_EQ(imager.GetLastError(), kErrorNone);
    }
    CComImager unnamed;
    EXPECT_EQ(unnamed.OpenDriver(), 0) << "device number -1";
    EXPECT_EQ(unnamed.OpenDriver(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(unnamed.GetLastError(), kErrorNone);
}

TEST(Imager, PortNamesAndNumbers) {
    struct Row {
        uint32_t number;
        const char* name;
    };
    for (const Row& row :
         {Row{3, "COM3:"}, Row{9, "COM9:"}, Row{12, "\\\\.\\COM12:"}, Row{255, "\\\\.\\COM255:"}}) {
        CComImager imager;
        imager.OpenDriver(row.number);
        EXPECT_STREQ(imager.portName(), row.name);
        EXPECT_EQ(imager.deviceNumber(), row.number);
    }

    struct NameRow {
        const char* name;
        uint32_t number;
    };
    // The parse appears to gather every decimal digit in order: "A1B2" gives 12, and a name
    // without digits, an empty name or null gives 0.
    const std::vector<NameRow> names = {
        {"COM7:", 7},  {"\\\\.\\COM105:", 105},
        {"COM12", 12}, {"COMX", 0},
        {"7", 7},      {"A1B2", 12},
        {"", 0},       {nullptr, 0},
    };
    for (const NameRow& row : names) {
        SCOPED_TRACE(row.name ? row.name : "null");
        EXPECT_EQ(CComImager::GetCommPortFromName(row.name), row.number);
    }
}

// ---------------------------------------------------------------- settings

TEST(Imager, IoTimeOutAndPortSettings) {
    CComImager imager;
    // SetIoTimeOut returns the previous value. The sequence 0, 50, 70 returns 500, 500, 50,
    // because 0 is stored as 500.
    EXPECT_EQ(imager.SetIoTimeOut(0), 500u);
    EXPECT_EQ(imager.GetIoTimeOut(), 500u) << "0 stores 500";
    EXPECT_EQ(imager.SetIoTimeOut(50), 500u);
    EXPECT_EQ(imager.SetIoTimeOut(70), 50u);

    // Any field set to kKeepTimeout leaves that timeout as it was, so only the read total constant
    // changes to 40.
    CommTimeouts keepAll = {kKeepTimeout, kKeepTimeout, kKeepTimeout, kKeepTimeout, kKeepTimeout};
    imager.SetCommPortTimeouts(&keepAll);
    EXPECT_EQ(imager.commTimeouts().readIntervalTimeout, 1u);
    CommTimeouts one = keepAll;
    one.readTotalTimeoutConstant = 40;
    imager.SetCommPortTimeouts(&one);
    CommTimeouts now = imager.commTimeouts();
    EXPECT_EQ(now.readTotalTimeoutConstant, 40u);
    EXPECT_EQ(now.readIntervalTimeout, 1u);
    EXPECT_EQ(now.readTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(now.writeTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(now.writeTotalTimeoutConstant, 0u);
    imager.SetCommPortTimeouts(nullptr);

    _tagRS232_PORT_CONFIG config = {57600, 7, 2, 7, 4, 2};
    // A null configuration leaves the default at 115200.
    imager.SetDefaultPortConfig(nullptr);
    EXPECT_EQ(imager.defaultPortConfig().baudRate, 115200u);
    imager.SetDefaultPortConfig(&config);
    EXPECT_EQ(imager.defaultPortConfig().secondWord, 7u);
    EXPECT_EQ(imager.defaultPortConfig().parity, 4u);
}

TEST(Imager, CancelSetsTheFlagEvenWithoutAPort) {
    CComImager imager;
    // The flag is set even with no port or transfer to cancel.
    imager.CancelCurrentIo();
    EXPECT_TRUE(imager.cancelRequested());
}

TEST(Imager, ElapsedTimeCountsWholeSecondsOnTheClock) {
    platform::VirtualClock clock;
    CComImager imager;
    imager.setClock(&clock);
    // ElapsedTime counts from this point on the injected clock. 2999 ms gives 2 and 3000 ms gives
    // 3, since partial seconds are dropped.
    imager.ZeroElapsedTime();
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(imager.ElapsedTime(), 2u);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(imager.ElapsedTime(), 3u);
    KCOMM link;
    // The base link reports a fixed 0x7FFFFFFF.
    EXPECT_EQ(link.ElapsedTime(), 0x7FFFFFFFu);
}

TEST(Imager, StripReadBuffer) {
    struct Row {
        std::string reply;
        std::string stripped;
    };
    // A trailing 0x03 or 0x06 is removed, and so is everything up to and including a leading 0x02
    // 0x1B pair. The string is split after 0x1B because a hex escape would otherwise take in the
    // following A, B and C as further hex digits. Short replies and replies without a terminator
    // keep their tail.
    const std::vector<Row> rows = {
        {"ABC\x03", "ABC"},
        {"ABC\x06", "ABC"},
        {"\x02\x1B"
         "ABC\x03",
         "ABC"},
        {"X\x02\x1B"
         "ABC\x03",
         "ABC"},
        {"\x02\x1B"
         "ABC!",
         "ABC!"},
        {"AB", "AB"},
        {"ABCD", "ABCD"},
        {"X\x02\x1B", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        CComImager imager;
        // One guard byte beyond the length the call is given.
        std::vector<unsigned char> buffer(row.reply.begin(), row.reply.end());
        // The guard byte sits past the length passed in, so any write beyond that length would
        // show.
        buffer.push_back(0xEE);
        uint32_t n = imager.StripReadBuffer(buffer.data(), static_cast<uint32_t>(row.reply.size()));
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), row.stripped);
        if (n < row.reply.size()) {
            // When the result is shorter, the call writes a NUL in place right after it.
            EXPECT_EQ(buffer[n], 0) << "NUL after the result";
        }
        EXPECT_EQ(buffer.back(), 0xEE) << "nothing written past the given length";
    }
    EXPECT_EQ(CComImager().StripReadBuffer(nullptr, 5), 0u);
}

// ---------------------------------------------------------------- progress

class RecordingSink : public MessageSink {
public:
    // Records each message with whether it was posted or sent.
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        bool posted;
    };
    void postMessage(uint32_t m, uintptr_t w, intptr_t l) override {
        log.push_back({m, w, l, true});
    }
    void sendMessage(uint32_t m, uintptr_t w, intptr_t l) override {
        log.push_back({m, w, l, false});
    }
    std::vector<Message> log;
};

TEST(Imager, ProgressReachesTheCallersVariablesAndWindow) {
    CComImager imager;
    RecordingSink sink;
    uint32_t total = 0, done = 0, percent = 0;
    imager.SetMessageHwnd(&sink);
    imager.SetTransferStatusPointers(&total, &done);
    imager.SetPercentCompletePointer(&percent);
    std::vector<uint32_t> percents;
    for (int i = 0; i < 4; ++i) {
        // Each call adds its first argument to the done count and stores the total. 250 out of
        // 1000, four times, gives percents 25, 50, 75, 100, with a message carrying done and
        // total.
        EXPECT_TRUE(imager.MayContinue(250, 1000));
        percents.push_back(percent);
    }
    EXPECT_EQ(percents, (std::vector<uint32_t>{25, 50, 75, 100}));
    EXPECT_EQ(done, 1000u);
    EXPECT_EQ(total, 1000u);
    ASSERT_EQ(sink.log.size(), 4u);
    EXPECT_EQ(sink.log[3].message, kMessageTransferProgress);
    EXPECT_EQ(sink.log[3].wParam, 1000u);
    EXPECT_EQ(sink.log[3].lParam, 1000);
    EXPECT_FALSE(sink.log[3].posted) << "sent unless an image read posts it";

    // A zero delta sends nothing but still updates the total, so the percent becomes 1000*100/2000
    // = 50.
    EXPECT_TRUE(imager.MayContinue(0, 2000));
    EXPECT_EQ(sink.log.size(), 4u) << "delta 0: no message";
    EXPECT_EQ(total, 2000u);
    EXPECT_EQ(percent, 50u);
}

// ----------------------------------------------------------- the bases' bodies

// A link whose two innermost operations record what reaches them.
class RecordingLink : public KCOMM {
public:
    using KCOMM::Read;
    using KCOMM::Write;
    // Records the buffer it was handed, then appends at most three bytes of "hey" after clearing
    // the length.
    bool Read(KSTRING* s, uint32_t count, uint32_t) override {
        readInto = s->data();
        s->SetLength(0);
        return s->Append("hey", count < 3 ? count : 3);
    }
    bool Write(KSTRING* s, int start, int count, bool flag) override {
        written.assign(s->text(), s->length());
        args = {start, count, flag ? 1 : 0};
        return true;
    }
    unsigned char* readInto = nullptr;
    std::string written;
    std::vector<int> args;
};

TEST(Imager, LinkFormsWrapTheCallersBytes) {
    RecordingLink link;
    char buffer[8] = "0123456";
    uint32_t got = 0;
    // The char* form wraps the caller's buffer itself. A request for 5 bytes yields 3, and bytes
    // past what was read keep their values.
    EXPECT_TRUE(link.Read(buffer, &got, 5, 100));
    EXPECT_EQ(link.readInto, reinterpret_cast<unsigned char*>(buffer)) << "no copy";
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, 3), "hey");
    EXPECT_EQ(buffer[5], '5') << "nothing beyond the count";
    EXPECT_FALSE(link.Read(static_cast<char*>(nullptr), &got, 5, 100));

    // A single character becomes a one-byte write from offset 0 with the flag off. A pointer and
    // count give the same arguments with that count.
    EXPECT_TRUE(link.Write('A'));
    EXPECT_EQ(link.written, "A");
    EXPECT_EQ(link.args, (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(link.Write("N,RESET", 7));
    EXPECT_EQ(link.written, "N,RESET");
    EXPECT_EQ(link.args, (std::vector<int>{0, 7, 0}));
    EXPECT_FALSE(link.Write(static_cast<KSTRING*>(nullptr)));

    // A bare KCOMM fails writes and read flushes, accepts the 8-bit switch and reports baud rate
    // 0.
    KCOMM plain;
    EXPECT_FALSE(plain.Write(1));
    EXPECT_FALSE(plain.FlushReadBuffer());
    EXPECT_TRUE(plain.SwitchTo8BitTransferMode());
    EXPECT_EQ(plain.BaudRate(), 0);
    EXPECT_TRUE(KCOMMAND_HANDLER().WakeupDevice());
}

class CountingStatus : public KTRANSFER_STATUS {
public:
    using KTRANSFER_STATUS::PrepareDownloadStatus;
    using KTRANSFER_STATUS::SetProgressLevel;
    // The override is called by the base's parameterless form, which should pass an empty wide
    // string.
    void PrepareDownloadStatus(KWSTRING* text) override { prepared = text && text->length() == 0; }
    void SetProgressLevel(int level, int extra) override { levels = {level, extra}; }
    void ReceivedDataLockSemaphoreWasChanged() override { ++changes; }
    bool prepared = false;
    std::vector<int> levels;
    int changes = 0;
};

TEST(Imager, TransferStatusDefaults) {
    CountingStatus status;
    // The parameterless form must reach the override with an empty wide string.
    status.PrepareDownloadStatus();
    EXPECT_TRUE(status.prepared) << "with an empty wide string";
    status.SetProgressLevel(7);
    // The one-argument form passes -1 as the second level.
    EXPECT_EQ(status.levels, (std::vector<int>{7, -1}));
    EXPECT_TRUE(status.MayContinue(1, 2));
    // Decrementing at 0 leaves the count at 0 but still signals a change. The increment signals
    // the second change and raises the activity counter to 1.
    status.DecrementProcessReceivedDataLockSemaphore();
    EXPECT_EQ(status.GetProcessReceivedDataLockSemaphore(), 0) << "never below 0";
    status.IncrementProcessReceivedDataLockSemaphore();
    EXPECT_EQ(status.GetActivityCounter(), 1);
    EXPECT_EQ(status.changes, 2);
}

// ---------------------------------------------------- hardware-line library

class HardwareLine : public ::testing::Test {
protected:
    // Our own reference keeps a module loaded after the driver unloads it,
    // so that what it saw can still be read.
    TrellineFakeState* hold(const char* path) {
        // Loads with RTLD_NOW and keeps the handle, so the module stays mapped whatever the driver
        // does. The fake's shared state is then reset.
        void* module = dlopen(path, RTLD_NOW);
        EXPECT_NE(module, nullptr) << dlerror();
        held_.push_back(module);
        auto get = reinterpret_cast<TrellineFakeGetStateFn>(dlsym(module, "TrellineFakeGetState"));
        TrellineFakeState* state = get();
        *state = {};
        return state;
    }
    // Drops each reference hold took, after the driver has released its own.
    void TearDown() override {
        for (void* module : held_)
            dlclose(module);
    }
    static bool loaded(const char* path) {
        // RTLD_NOLOAD returns a handle only if the module is already loaded, without loading it.
        // The dlclose undoes the reference that the check itself added.
        void* module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (module)
            dlclose(module);
        return module != nullptr;
    }
    std::vector<void*> held_;
};

TEST_F(HardwareLine, RunsWithoutTheLibrary) {
    CComImager imager;
    // A missing file or an unreadable path pointer loads nothing and returns 0. The open of port 3
    // fails because its path is pinned to a nonexistent device.
    EXPECT_EQ(imager.LoadHardwareLineFile("/nonexistent/libtrelline.so"), 0);
    EXPECT_EQ(imager.LoadHardwareLineFile(reinterpret_cast<const char*>(16)), 0);
    EXPECT_EQ(imager.VerifyConnection(), 0) << "without the library: whether the port is open";
    EXPECT_EQ(imager.OpenDriver(3u), 0);
}

TEST_F(HardwareLine, LoadsTheLibraryAndUsesItsFunctions) {
    // Held first, so its state outlives the driver's own unload at the end of the inner block.
    TrellineFakeState* state = hold(TRELLINE_FULL_PATH);
    {
        CComImager imager;
        ASSERT_EQ(imager.LoadHardwareLineFile(TRELLINE_FULL_PATH), 1);
        EXPECT_EQ(state->handleCalls, 0) << "no port open: no handle at load time";

        // VerifyConnection asks the library once per call: not powered down gives 1 and powered
        // down gives 0, so two calls are counted.
        state->poweredDown = 0;
        EXPECT_EQ(imager.VerifyConnection(), 1) << "the library says the engine is up";
        state->poweredDown = 1;
        EXPECT_EQ(imager.VerifyConnection(), 0);
        EXPECT_EQ(state->poweredDownCalls, 2);

        // Every open attempt hands the library the port's handle, here invalid.
        EXPECT_EQ(imager.OpenDriver(4u), 0);
        EXPECT_EQ(state->handleCalls, 1);
        EXPECT_EQ(state->lastHandle, -1);
        // Set to a visible value so the destructor's hand-over of -1 can be told from the open's.
        state->lastHandle = 12345;
    }
    EXPECT_EQ(state->handleCalls, 2) << "the destructor hands over the invalid handle";
    EXPECT_EQ(state->lastHandle, -1);

    CComImager after;
    // A fresh driver with no library loaded has no wake-up function to ask.
    EXPECT_EQ(after.VerifyConnection(), 0) << "callbacks cleared with the library";
}

TEST_F(HardwareLine, KeepsOnlyTheFunctionsTheLibraryHas) {
    TrellineFakeState* wakeOnly = hold(TRELLINE_WAKE_ONLY_PATH);
    TrellineFakeState* full = hold(TRELLINE_FULL_PATH);
    CComImager imager;
    ASSERT_EQ(imager.LoadHardwareLineFile(TRELLINE_FULL_PATH), 1);
    // The second load replaces the first. The wake-only library answers VerifyConnection, and the
    // full library's handle function is no longer called on open.
    ASSERT_EQ(imager.LoadHardwareLineFile(TRELLINE_WAKE_ONLY_PATH), 1);
    wakeOnly->poweredDown = 0;
    EXPECT_EQ(imager.VerifyConnection(), 1);
    EXPECT_EQ(wakeOnly->poweredDownCalls, 1);
    imager.OpenDriver(2u);
    EXPECT_EQ(full->handleCalls, 0) << "nothing of the replaced library stays in use";

    // Loading null unloads the library, returns 0 and leaves no function for VerifyConnection.
    EXPECT_EQ(imager.LoadHardwareLineFile(nullptr), 0) << "null unloads";
    EXPECT_EQ(imager.VerifyConnection(), 0);
}

TEST_F(HardwareLine, LibraryWithoutAnyFunctionIsUnloaded) {
    CComImager imager;
    // A library with none of the looked-up functions is refused and unloaded. Nothing holds it
    // here, so loaded() sees the driver's state alone.
    EXPECT_EQ(imager.LoadHardwareLineFile(TRELLINE_NONE_PATH), 0);
    EXPECT_FALSE(loaded(TRELLINE_NONE_PATH));
    EXPECT_EQ(imager.LoadHardwareLineFile(TRELLINE_FULL_PATH), 1);
    EXPECT_TRUE(loaded(TRELLINE_FULL_PATH));
}

// No fixture hold here, so only the driver's reference keeps the library loaded until its
// destructor runs.
TEST_F(HardwareLine, DestroyingTheDriverUnloadsTheLibrary) {
    {
        CComImager imager;
        ASSERT_EQ(imager.LoadHardwareLineFile(TRELLINE_FULL_PATH), 1);
        EXPECT_TRUE(loaded(TRELLINE_FULL_PATH));
    }
    EXPECT_FALSE(loaded(TRELLINE_FULL_PATH));
}

TEST_F(HardwareLine, ANewDriverObjectClearsTheWakeUpFunctions) {
    TrellineFakeState* state = hold(TRELLINE_FULL_PATH);
    CComImager first;
    ASSERT_EQ(first.LoadHardwareLineFile(TRELLINE_FULL_PATH), 1);
    state->poweredDown = 0;
    EXPECT_EQ(first.VerifyConnection(), 1);
    // Constructing another driver clears the wake-up functions shared by every driver, so the
    // first driver loses them too. The handle callback remains and still runs on the first
    // driver's open.
    CComImager second;  // process-wide: its construction clears the wake-up pair
    EXPECT_EQ(first.VerifyConnection(), 0);
    first.OpenDriver(1u);
    EXPECT_EQ(state->handleCalls, 1) << "the other callbacks stay";
}

}  // namespace
