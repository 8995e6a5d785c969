// Results the engine sends on its own and the captures that wait for them,
// through the exported functions, against the engine simulator on a
// pseudo-terminal: callbacks, events, window messages and the ring.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>
#include <atomic>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "rellith/imager.h"
#include "session.h"
#include "talvane_fixture.h"

using talvane_test::PtyEngine;

namespace {

const std::string kGs = "\x1D";

struct Seen {
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> calls;  // type, length
};
Seen& seen() {
    static Seen s;
    return s;
}
void record(int32_t type, int32_t length) {
    std::lock_guard lock(seen().mutex);
    seen().calls.emplace_back(type, length);
}
std::size_t callCount() {
    std::lock_guard lock(seen().mutex);
    return seen().calls.size();
}

class Posted final : public rellith::MessageSink {
public:
    void postMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard lock(mutex);
        messages.push_back({message, static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam)});
    }
    void sendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        postMessage(message, wParam, lParam);
    }
    struct Message {
        uint32_t message, type;
        int32_t length;
    };
    std::mutex mutex;
    std::vector<Message> messages;
};

class Async : public PtyEngine {
protected:
    void SetUp() override {
        PtyEngine::SetUp();
        {
            std::lock_guard lock(seen().mutex);
            seen().calls.clear();
        }
        ASSERT_EQ(connect(), 0u);
    }
    // Waits (real time) until the callback has been called n times.
    bool waitCalls(std::size_t n) {
        for (int i = 0; i < 3000 && callCount() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return callCount() >= n;
    }
    static DecodeResult decodeRecord() {
        DecodeResult r{};
        r.size = sizeof r;
        return r;
    }
};

TEST_F(Async, DecodedMessagesReachEveryTargetAndTheRing) {
    const int fd = ::eventfd(0, EFD_NONBLOCK);
    Posted window;
    const uint32_t token = talvane::registerMessageSink(&window);
    ASSERT_EQ(kvxSetAsyncMethods(static_cast<uint32_t>(fd), token, record), 0u);
    engine.setDecodeData("HELLO");
    engine.sendPacket("MSGGET", engine.decodeMessage());
    ASSERT_TRUE(waitCalls(1));
    uint64_t signalled = 0;
    EXPECT_EQ(::read(fd, &signalled, sizeof signalled), 8) << "the event is set";
    {
        std::lock_guard lock(window.mutex);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].message, 15558u);
        EXPECT_EQ(window.messages[0].type, 0u);
    }
    uint32_t type = 99;
    DecodeResult r = decodeRecord();
    ASSERT_EQ(kvxGetAsyncResult(&type, &r), 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_STREQ(r.data, "HELLO");
    EXPECT_EQ(r.length, 5u);
    EXPECT_EQ(r.aimId, 'C');
    EXPECT_EQ(r.codeId, 'j');
    EXPECT_EQ(r.aimModifier, '0');
    talvane::unregisterMessageSink(token);
    kvxSetAsyncMethods(0, 0, nullptr);
    ::close(fd);
}

TEST_F(Async, BlocksSplitIntoMessagesRawDataNoReadsAndTriggerEvents) {
    kvxSetAsyncMethods(0, 0, record);
    // Two messages in one block, each followed by its marker.
    const std::string marker = std::string("MSGGET") + '\x06';
    engine.sendRaw("0005Cj0ABCDE" + marker + "0003Qe1XYZ" + marker);
    ASSERT_TRUE(waitCalls(2));
    {
        std::lock_guard lock(seen().mutex);
        EXPECT_EQ(seen().calls[0], seen().calls[1]) << "same type, the block's length";
        EXPECT_EQ(seen().calls[0].second, 36);
    }
    uint32_t type = 0;
    DecodeResult r = decodeRecord();
    ASSERT_EQ(kvxGetAsyncResult(&type, &r), 0u);
    EXPECT_STREQ(r.data, "ABCDE");
    ASSERT_EQ(kvxGetAsyncResult(&type, &r), 0u);
    EXPECT_STREQ(r.data, "XYZ");
    EXPECT_EQ(r.aimId, 'Q');

    // Data without any marker, from an engine that sends no decode headers
    // (the caller turned them off), is raw: it needs the raw record.
    ASSERT_EQ(kvxSendMessage("DECHDR0", 7, 0, nullptr, 0, nullptr), 0u);
    engine.sendRaw("plain text\r\n");
    ASSERT_TRUE(waitCalls(3));
    EXPECT_EQ(kvxGetAsyncResult(&type, &r), 260u);
    EXPECT_EQ(type, 2u);
    RawDecodeResult raw{};
    raw.size = sizeof raw;
    ASSERT_EQ(kvxGetAsyncResult(&type, &raw), 0u);
    EXPECT_EQ(std::string(raw.data, raw.length), "plain text\r\n");

    // A no-read, then the trigger pulled.
    engine.sendPacket("MSGGET", "0004NR\r\n");
    ASSERT_TRUE(waitCalls(4));
    r = decodeRecord();
    std::strcpy(r.data, "untouched");
    EXPECT_EQ(kvxGetAsyncResult(&type, &r), 10u);
    EXPECT_STREQ(r.data, "untouched") << "nothing copied";
    engine.sendPacket("TRGEVT", "001");
    ASSERT_TRUE(waitCalls(5));
    int32_t pulled = -1;
    ASSERT_EQ(kvxGetAsyncResult(&type, &pulled), 0u);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(pulled, 1);
    // The ring is empty: the last image's entry, none yet.
    EXPECT_EQ(kvxGetAsyncResult(&type, nullptr), 12u);
    EXPECT_EQ(type, 1u);
}

// A callback that disconnects or connects would wait for its own thread's
// end: it is refused and the connection stays.
std::atomic<uint32_t> disconnectFromCallback{99};
std::atomic<uint32_t> connectFromCallback{99};
void disconnectingCallback(int32_t type, int32_t length) {
    disconnectFromCallback = kvxDisconnect();
    connectFromCallback = kvxNamedConnect("COM1", nullptr);
    record(type, length);
}

// A decode packet cut shorter than its own length and identifier fields is
// no scan: nothing of it reaches the caller, and the read thread goes on.
TEST_F(Async, ACutDecodePacketIsNoScan) {
    kvxSetAsyncMethods(0, 0, record);
    engine.sendPacket("MSGGET", "04");
    engine.setDecodeData("WHOLE");
    engine.sendPacket("MSGGET", engine.decodeMessage());
    ASSERT_TRUE(waitCalls(1));
    uint32_t type = 99;
    DecodeResult r = decodeRecord();
    ASSERT_EQ(kvxGetAsyncResult(&type, &r), 0u);
    EXPECT_STREQ(r.data, "WHOLE") << "the whole one, handed on after the cut one";
    EXPECT_EQ(kvxGetAsyncResult(&type, nullptr), 12u) << "nothing more: the last image's entry";
    EXPECT_EQ(kvxEngineConnected(), 1u);
}

TEST_F(Async, ACallbackCannotEndTheConnection) {
    kvxSetAsyncMethods(0, 0, disconnectingCallback);
    engine.sendPacket("MSGGET", engine.decodeMessage());
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(disconnectFromCallback.load(), 258u);
    EXPECT_EQ(connectFromCallback.load(), 258u);
    EXPECT_EQ(kvxEngineConnected(), 1u);
    kvxSetAsyncMethods(0, 0, nullptr);
    EXPECT_EQ(kvxDisconnect(), 0u);
}

TEST_F(Async, ASlowCallerKeepsTheLastSixteen) {
    kvxSetAsyncMethods(0, 0, record);
    for (int i = 0; i < 20; ++i) {
        engine.setDecodeData("code" + std::to_string(i));
        engine.sendPacket("MSGGET", engine.decodeMessage());
    }
    ASSERT_TRUE(waitCalls(20));
    uint32_t type = 0;
    for (int i = 4; i < 20; ++i) {
        DecodeResult r = decodeRecord();
        ASSERT_EQ(kvxGetAsyncResult(&type, &r), 0u) << i;
        EXPECT_EQ(std::string(r.data), "code" + std::to_string(i));
    }
    EXPECT_EQ(kvxGetAsyncResult(&type, nullptr), 12u) << "then the ring is empty";
}

TEST_F(Async, CaptureWaitsForTheDecode) {
    kvxSetAsyncMethods(0, 0, record);
    engine.setDecodeData("4006381333931");
    DecodeResult r = decodeRecord();
    ASSERT_EQ(kvxCaptureBarcode(&r, 300, 1), 0u);
    EXPECT_STREQ(r.data, "4006381333931");
    EXPECT_EQ(engine.value("TRGSTO"), "1000") << "300 ms becomes 1000";
    EXPECT_EQ(callCount(), 0u) << "a waiting capture is not notified";
    // Raw capture into the same record, the engine's own time-out.
    ASSERT_EQ(kvxCaptureRawBarcode(&r, -1, 1), 0u);
    EXPECT_STREQ(r.data, "4006381333931");
    DecodeResult wrong = decodeRecord();
    wrong.size = 4104;
    EXPECT_EQ(kvxCaptureBarcode(&wrong, 0, 1), 260u);
    EXPECT_EQ(kvxCaptureBarcode(nullptr, 0, 1), 15u);
}

// The engine puts GS between a message's header and its data: only that
// one goes, a GS inside the data (GS1 field separators) stays.
TEST_F(Async, TheSeparatorBeforeTheDataIsRemovedAndTheDataKept) {
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"plain", "ABC-123"},
        {"a field separator inside", "0104006381333931" + kGs + "10LOT7"},
        {"data beginning with GS", kGs + "X"},
        {"GS alone", kGs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setDecodeData(c.data);
        engine.setDecodeHeader(']', 'C', '1');
        DecodeResult r = decodeRecord();
        ASSERT_EQ(kvxCaptureBarcode(&r, -1, 1), 0u);
        EXPECT_EQ(std::string(r.data, r.length), c.data);
        EXPECT_EQ(r.data[r.length], '\0');
        EXPECT_EQ(r.aimId, ']');
        EXPECT_EQ(r.codeId, 'C');
        EXPECT_EQ(r.aimModifier, '1');
    }
}

TEST_F(Async, CaptureWithoutWaitArrivesByNotification) {
    kvxSetAsyncMethods(0, 0, record);
    engine.setDecodeData("ASYNC");
    ASSERT_EQ(kvxCaptureBarcode(nullptr, -1, 0), 0u);
    ASSERT_TRUE(waitCalls(1));
    uint32_t type = 0;
    DecodeResult r = decodeRecord();
    ASSERT_EQ(kvxGetAsyncResult(&type, &r), 0u);
    EXPECT_STREQ(r.data, "ASYNC");
}

TEST_F(Async, CancelEndsAWaitingCapture) {
    engine.setMode(sim::EngineDevice::Mode::Silent);
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kvxCancelIo();
    });
    DecodeResult r = decodeRecord();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kvxCaptureBarcode(&r, -1, 1), 261u);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (int i = 0; i < 1000 && frames().back() != "\x16U\r."; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(frames().back(), std::string("\x16U\r.")) << "the trigger is off";
}

TEST_F(Async, MessagesAndCommands) {
    char reply[64] = {};
    uint32_t length = 0;
    ASSERT_EQ(kvxSendMessage("BEPLVL?", 7, 0, reply, sizeof reply, &length), 0u);
    EXPECT_EQ(std::string(reply, length), "BEPLVL2\x06.");
    // A small reply buffer gets what fits and nothing more.
    char small[5] = {'x', 'x', 'x', 'x', '#'};
    ASSERT_EQ(kvxSendMessage("BEPLVL?", 7, 0, small, 4, &length), 0u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(small[4], '#');
    const std::string raw = "\x16M\rBEPLVL3.";
    ASSERT_EQ(kvxSendMessage(raw.data(), static_cast<uint32_t>(raw.size()), 1, reply, sizeof reply,
                             &length),
              0u);
    EXPECT_EQ(engine.value("BEPLVL"), "3");
    const std::string big(1020, 'A');
    EXPECT_EQ(kvxSendMessage(big.data(), 1020, 0, nullptr, 0, nullptr), 15u);
    EXPECT_EQ(kvxSendMessage(reply, 0, 0, nullptr, 0, nullptr), 15u);
    EXPECT_EQ(kvxSendMessage("BEPLVL?", 7, 0, reply, sizeof reply, nullptr), 15u);

    mark();
    EXPECT_EQ(kvxSendActionCommand(0, 1), 0u);
    EXPECT_EQ(kvxSendActionCommand(0, 0), 0u);
    EXPECT_EQ(kvxSendActionCommand(2, 1), 0u);
    EXPECT_EQ(kvxSendActionCommand(1, 0), 0u);
    EXPECT_EQ(kvxSendActionCommand(5, 0), 15u);
    const std::vector<std::string> expected = {"\x16M\rTSTAON.", "\x16M\rTSTAOF.",
                                               "\x16M\rBEPEXE1;BEPEXE1."};
    EXPECT_EQ(frames(), expected);
    EXPECT_EQ(kvxSendPlugAndPlayCommand(0), 0u);
    EXPECT_EQ(kvxSendPlugAndPlayCommand(1), 15u);

    engine.setMode(sim::EngineDevice::Mode::Silent);
    EXPECT_EQ(kvxSendMessage("BEPLVL?", 7, 0, reply, sizeof reply, &length), 4u)
        << "nothing received";
    EXPECT_EQ(length, 0u);
}

TEST_F(Async, EngineInformation) {
    EngineInfo_t info{};
    info.size = 136;
    EXPECT_EQ(kvxReadEngineInfo(&info), 260u);
    info.size = sizeof info;
    ASSERT_EQ(kvxReadEngineInfo(&info), 0u);
    EXPECT_EQ(info.size, 140u);
    EXPECT_NE(info.serialNumber[0], 0);
}

}  // namespace

namespace {

TEST_F(Async, AnUnsolicitedImageWithinTheBufferIsTaken) {
    kvxSetAsyncMethods(0, 0, record);
    std::string pixels(32 * 20, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>(i * 3);
    engine.setPicture(32, 20, pixels);
    // A raw image whose count is more than the image buffer: refused.
    std::string refused = sim::EngineDevice::packet("IMGSHP", "2P");
    refused[2] = refused[3] = refused[4] = '\xFF';
    refused[5] = '\x7F';
    engine.sendRaw(refused);
    // Then one that fits.
    engine.sendPacket("IMGSHP", "2P" + engine.pictureMessage(), std::chrono::milliseconds(50));
    ASSERT_TRUE(waitCalls(1));
    {
        std::lock_guard lock(seen().mutex);
        ASSERT_EQ(seen().calls.size(), 1u) << "only the image that fits";
        EXPECT_EQ(seen().calls[0], (std::pair<int32_t, int32_t>(1, 32 * 20)));
    }
    std::vector<char> buffer(32 * 20);
    ImageRecord image{};
    image.size = sizeof image;
    image.buffer = buffer.data();
    image.bufferSize = static_cast<uint32_t>(buffer.size());
    image.outputFormat = KVX_IMAGE_RAW;
    uint32_t type = 0;
    ASSERT_EQ(kvxGetAsyncResult(&type, &image), 0u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), pixels);
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(image.height, 20u);
}

}  // namespace

#include <dlfcn.h>

namespace {

TEST_F(Async, AHardwareLineLibraryTakesTheTrigger) {
    ASSERT_EQ(kvxSetHardwareLineDllFileName(TRELLINE_STUB), 0u);
    void* stub = ::dlopen(TRELLINE_STUB, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(stub, nullptr) << "loaded by the SDK";
    auto* on = static_cast<int*>(::dlsym(stub, "stubTriggerOn"));
    mark();
    DecodeResult r = decodeRecord();
    kvxCaptureBarcode(&r, -1, 0);
    EXPECT_EQ(*on, 1) << "the library's trigger";
    for (const std::string& f : frames())
        EXPECT_NE(f, "\x16T\r.") << "no trigger command";
    ::dlclose(stub);
    // A null name unloads it; the trigger command is back.
    ASSERT_EQ(kvxSetHardwareLineDllFileName(nullptr), 0u);
    EXPECT_EQ(::dlopen(TRELLINE_STUB, RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded";
    mark();
    kvxCaptureBarcode(nullptr, -1, 0);
    for (int i = 0; i < 1000 && frames().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(frames()[0], "\x16T\r.");
    // A library with none of the functions: 275; an unreadable name: 15.
    EXPECT_EQ(kvxSetHardwareLineDllFileName("libm.so.6"), 275u);
    EXPECT_EQ(kvxSetHardwareLineDllFileName(reinterpret_cast<const char*>(8)), 15u);
}

}  // namespace

// ------------------------------------------------------- how a connection ends

#include <filesystem>
#include <memory>

#include "async.h"
#include "child_process.h"
#include "connection_life.h"

namespace {

using talvane_test::gate;
using talvane_test::gatedCallback;
using talvane_test::nextDecode;
using talvane_test::within;

// A disconnection while the callback runs waits for it; a call made on
// another thread meanwhile is told at once that there is no connection and
// sends nothing. Nothing of the ended connection is left: a connection to
// an engine in its boot code (which starts no read thread) then runs its
// calls, no longer waiting on a pass of the thread that ended.
TEST_F(Async, AConnectionEndedWhileACallbackRanLeavesNothingBehind) {
    gate().reset(true);
    kvxSetAsyncMethods(0, 0, gatedCallback);
    engine.sendPacket("MSGGET", engine.decodeMessage());
    ASSERT_TRUE(gate().waitFor([] { return gate().holding; })) << "the callback was not called";
    mark();
    std::atomic<uint32_t> during{99};
    std::thread other([&] {
        within([] { return talvane::ConnectionEnding(); }, std::chrono::seconds(5));
        BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
        during = kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper);
        gate().release();
    });
    EXPECT_EQ(kvxDisconnect(), 0u);
    other.join();
    EXPECT_EQ(during.load(), 14u) << "a call during the disconnection";
    for (const std::string& f : frames())
        EXPECT_EQ(f.find("BEP"), std::string::npos) << "sent during the disconnection: " << f;

    engine.setMode(sim::EngineDevice::Mode::Enq);
    ASSERT_EQ(connect(), 267u);
    // Kept for a call that hangs: the teardown's disconnection ends it.
    auto upgrade = std::make_shared<std::atomic<uint32_t>>(99);
    std::thread([upgrade] {
        *upgrade = kvxUpgradeFirmware("/nonexistent/firmware.bin", nullptr, 0);
    }).detach();
    ASSERT_TRUE(within([&] { return *upgrade != 99; }, std::chrono::seconds(5)))
        << "a call on the boot-code connection hangs";
    EXPECT_EQ(upgrade->load(), 8u);
}

// A read thread that does not end within its bound (it is inside the
// caller's callback) is left, and the disconnection says so; the next
// connection's thread reads on meanwhile, and its results reach the caller
// once the left callback returned, in order, never beside it. One that is
// not held ends with its connection.
TEST_F(Async, AReadThreadLeftInTheCallbackIsWaitedFor) {
    talvane_test::HurriedClock clock(20);
    const talvane_test::DisconnectFirst disconnect;
    clock.hurried = true;
    ASSERT_EQ(kvxDisconnect(), 0u) << "the read thread did not end with its connection";
    clock.hurried = false;
    ASSERT_EQ(connect(), 0u);

    gate().reset(true);
    kvxSetAsyncMethods(0, 0, gatedCallback);
    engine.setDecodeData("FIRST");
    engine.sendPacket("MSGGET", engine.decodeMessage());
    ASSERT_TRUE(gate().waitFor([] { return gate().holding; })) << "the callback was not called";
    clock.hurried = true;
    EXPECT_EQ(kvxDisconnect(), 258u) << "a thread inside the callback is left at its bound";
    clock.hurried = false;

    ASSERT_EQ(connect(), 0u);
    for (const char* data : {"SECOND", "THIRD"}) {
        engine.setDecodeData(data);
        engine.sendPacket("MSGGET", engine.decodeMessage());
        EXPECT_EQ(nextDecode(), data) << "the new connection's thread reads on";
    }
    {
        std::lock_guard lock(gate().mutex);
        EXPECT_EQ(gate().most, 1) << "a callback ran beside the left one";
        EXPECT_EQ(gate().calls, 1);
    }
    gate().release();
    EXPECT_TRUE(gate().waitFor([] { return gate().calls == 3; }))
        << "the results owed to the caller";
    {
        std::lock_guard lock(gate().mutex);
        EXPECT_EQ(gate().most, 1) << "callbacks ran side by side";
    }
    BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the new connection's calls";
    std::lock_guard lock(gate().mutex);
    EXPECT_EQ(gate().calls, 3) << "the left thread called again";
}

// The engine is told to stop an image it may still be sending as the
// connection ends, before it is told to reset: the read thread that was
// taking the image, or waiting for an intelligent image's header, gives up.
TEST_F(Async, AnImageStillArrivingAtTheDisconnectionIsAborted) {
    const struct {
        const char* name;
        std::function<void()> start;
        std::function<bool()> arriving;  // the engine has begun, or has the command
    } cases[] = {
        {"an image whose blocks never come",
         [&] {
             engine.setKmodemFaults({.withholdImage = true});
             static std::vector<uint8_t> pixels(640 * 480 + 2048);
             ImageRecord image{};
             image.size = sizeof image;
             image.buffer = pixels.data();
             image.bufferSize = static_cast<uint32_t>(pixels.size());
             ASSERT_EQ(kvxAcquireImage(&image, nullptr, nullptr, 0), 0u)
                 << "the read thread takes it";
         },
         [] { return true; }},
        {"an intelligent image whose header has not come",
         [&] {
             engine.setAnswerRule([](std::string_view body, const std::string& answer) {
                 return sim::EngineDevice::Answer{body.starts_with("IMGBOX") ? "" : answer, {}};
             });
             IntelligentImageRequest request{sizeof request, 1, 0, 0, 64, 32, 0, 0, 0};
             ASSERT_EQ(kvxAcquireIntelligentImage(&request, nullptr, -1, nullptr, 0), 0u);
         },
         [&] {
             const auto sent = frames();
             return std::any_of(sent.begin(), sent.end(), [](const std::string& f) {
                 return f.find("IMGBOX") != std::string::npos;
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (kvxEngineConnected() == 0) {
            ASSERT_EQ(connect(), 0u);
        }
        mark();
        c.start();
        ASSERT_TRUE(within(c.arriving, std::chrono::seconds(10))) << "the engine got no command";
        const std::size_t before = engine.received().size();
        EXPECT_EQ(kvxDisconnect(), 0u);
        // The engine reads what the host wrote in its own time.
        const std::string reset = "\x16N,RESET\r";
        auto after = [&] { return engine.received().substr(before); };
        ASSERT_TRUE(within([&] { return after().find(reset) != std::string::npos; },
                           std::chrono::seconds(10)))
            << "no reset among: " << after();
        const std::string sent = after();
        const std::size_t abort = sent.find("\x1B\x1B\x1B");
        EXPECT_NE(abort, std::string::npos) << "no abort among: " << sent;
        EXPECT_LT(abort, sent.find(reset)) << "the abort comes after the reset: " << sent;
    }
}

// The library the SDK keeps loaded while a read thread may run the
// caller's callback, seen from the test: a copy of the hardware-line stub at
// a path of its own (the SDK's own code is inside the test program), which
// the SDK is told to hold in place of its own library.
class HeldLibrary {
public:
    HeldLibrary() {
        static int made = 0;
        path_ =
            std::filesystem::temp_directory_path() /
            ("talvane-held-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".so");
        std::filesystem::copy_file(TRELLINE_STUB, path_);
        load(RTLD_NOW);
    }
    ~HeldLibrary() {
        talvane::setHeldLibraryAddress(nullptr);
        if (handle_)
            ::dlclose(handle_);
        std::filesystem::remove(path_);
    }
    HeldLibrary(const HeldLibrary&) = delete;
    HeldLibrary& operator=(const HeldLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Whether the library stays loaded once the test lets go of it: the SDK
    // holds it. The test takes it again either way.
    bool heldBySdk() {
        ::dlclose(handle_);
        if (load(RTLD_NOW | RTLD_NOLOAD))
            return true;
        load(RTLD_NOW);
        return false;
    }

private:
    bool load(int flags) {
        handle_ = ::dlopen(path_.c_str(), flags);
        talvane::setHeldLibraryAddress(handle_ ? ::dlsym(handle_, "stubTriggerOn") : nullptr);
        return handle_ != nullptr;
    }
    std::filesystem::path path_;
    void* handle_ = nullptr;
};

// A callback set before connecting is held by the read thread the connect
// starts, and let go of as that thread ends with its connection.
TEST_F(Async, ACallbackSetBeforeConnectingKeepsTheLibraryLoadedWhileConnected) {
    ASSERT_EQ(kvxDisconnect(), 0u);
    HeldLibrary library;
    ASSERT_TRUE(library.loaded());
    kvxSetAsyncMethods(0, 0, record);
    EXPECT_FALSE(library.heldBySdk()) << "held with no read thread to run the callback";
    ASSERT_EQ(connect(), 0u);
    EXPECT_TRUE(library.heldBySdk()) << "not held while the read thread may run the callback";
    EXPECT_EQ(kvxDisconnect(), 0u);
    EXPECT_FALSE(library.heldBySdk()) << "still held once the read thread ended";
}

// A read thread left inside the callback (it did not end within its bound)
// returns into the library whenever the callback returns: the library stays
// held, whatever the caller does meanwhile.
TEST_F(Async, ALibraryStaysHeldWhileAReadThreadIsLeftInTheCallback) {
    talvane_test::HurriedClock clock(100);
    HeldLibrary library;
    ASSERT_TRUE(library.loaded());
    gate().reset(true);
    kvxSetAsyncMethods(0, 0, gatedCallback);
    EXPECT_TRUE(library.heldBySdk()) << "a callback set while connected";
    engine.sendPacket("MSGGET", engine.decodeMessage());
    ASSERT_TRUE(gate().waitFor([] { return gate().holding; })) << "the callback was not called";
    clock.hurried = true;
    EXPECT_EQ(kvxDisconnect(), 258u) << "a thread inside the callback is left at its bound";
    clock.hurried = false;
    kvxSetAsyncMethods(0, 0, nullptr);
    EXPECT_TRUE(library.heldBySdk()) << "let go of while a thread is left in the callback";
    gate().release();
    EXPECT_TRUE(gate().waitFor([] { return gate().inside == 0; })) << "the callback did not return";
}

// While no command holds the port, a read thread may still be kept from
// polling (the engine kept its buffered mode): it waits for either, and
// ends at once as its connection ends.
TEST_F(Async, AReadThreadKeptFromPollingEndsWithItsConnection) {
    engine.setRange("BUFMOD", 1, 1);  // the engine leaves its buffered mode no more
    // The defaults take the engine out of its working mode and ask for it
    // again; refused (or answered too late, on a busy machine), it stays.
    kvxSetConfigItemToDefaults(KVX_ITEM_BEEPER);
    ASSERT_FALSE(talvane::async().pollTrigger.isSet()) << "the read thread may poll";
    ASSERT_TRUE(fennick::test::waitUntilOtherThreadsSleep(std::chrono::seconds(5)))
        << "the read thread did not come to rest";
    talvane_test::HurriedClock clock(20);
    clock.hurried = true;
    EXPECT_EQ(kvxDisconnect(), 0u) << "the read thread did not end with its connection";
}

// Notifications owed while a thread that was left runs the callback belong
// to their connection: one that ends forgets them with its ring, and the
// next connection tells the caller of its own results only.
TEST_F(Async, NotificationsOwedAreForgottenAsTheirConnectionEnds) {
    talvane_test::HurriedClock clock(100);
    const talvane_test::DisconnectFirst disconnect;
    auto send = [&](const std::string& data) {
        engine.setDecodeData(data);
        engine.sendPacket("MSGGET", engine.decodeMessage());
        return static_cast<int32_t>(engine.decodeMessage().size() + 6);  // with "MSGGET"
    };
    gate().reset(true);
    kvxSetAsyncMethods(0, 0, gatedCallback);
    const int32_t held = send("HELD");
    ASSERT_TRUE(gate().waitFor([] { return gate().holding; })) << "the callback was not called";
    clock.hurried = true;
    ASSERT_EQ(kvxDisconnect(), 258u) << "a thread inside the callback is left at its bound";
    clock.hurried = false;

    ASSERT_EQ(connect(), 0u);
    send("OWED BY A CONNECTION THAT ENDS");
    EXPECT_EQ(nextDecode(), "OWED BY A CONNECTION THAT ENDS") << "its notification is owed";
    EXPECT_EQ(kvxDisconnect(), 0u);

    ASSERT_EQ(connect(), 0u);
    gate().release();
    ASSERT_TRUE(gate().waitFor([] { return gate().inside == 0; })) << "the callback did not return";
    const int32_t fresh = send("NEW");
    EXPECT_EQ(nextDecode(), "NEW");
    EXPECT_TRUE(gate().waitFor([&] {
        return std::find(gate().lengths.begin(), gate().lengths.end(), fresh) !=
               gate().lengths.end();
    })) << "the new connection's result was not told";
    std::lock_guard lock(gate().mutex);
    EXPECT_EQ(gate().lengths, (std::vector<int32_t>{held, fresh}));
}

}  // namespace
