// The SDK against an engine that answers badly: the engine simulator, whose
// state follows every command it hears, with its answers cut short, naming
// other settings or other values, with any status byte, late or not at all.
// After every call: the call succeeded only where the engine took what was
// asked, what the SDK holds of the engine and its port's line agree with the
// engine, and the call ended within the bound of its waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_agreement.h"
#include "items.h"
#include "platform/clock.h"
#include "rellith/imager.h"
#include "session.h"
#include "sim/engine_device.h"
#include "sim/hostile_answers.h"
#include "sim/in_process_port.h"
#include "talvane.h"
#include "talvane_fixture.h"

using namespace talvane;
using Kind = sim::AnswerMutation::Kind;

namespace {

// Each menu command the engine hears costs the SDK at most its first-byte
// wait (2.5 s), the reads of its tail (1 s) and what the driver adds.
constexpr auto kExchangeBound = std::chrono::milliseconds(4000);

// The SDK on a driver whose port is wired to the engine on virtual time, as
// connect leaves it. The port takes what a pseudo-terminal takes: 8 data
// bits, no parity.
class HostileEngine : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start() {
        resetSession();
        setSdkClock(&clock);
        engine = std::make_unique<sim::EngineDevice>();
        driver = std::make_unique<CComImager>();
        driver->setClock(&clock);
        driver->setPortOpener([this](const std::string& name) {
            return std::make_unique<sim::InProcessPort>(
                clock, *engine, name, platform::SerialSettings{}, platform::SerialAccess::ReadWrite,
                sim::eightBitsWithoutParityOnly);
        });
        ASSERT_EQ(driver->OpenDriver("COM3:"), 1);
        _tagRS232_PORT_CONFIG port{115200, 0, 0, 8, 0, 1};
        ASSERT_EQ(driver->SetCommPortConfig(&port), 1);
        attachDriver(driver.get());
        SetBufferedMode(0, true);
        connection().imageBuffer.assign(640 * 3 * 480 / 2 + 16384, 0);
        ASSERT_EQ(IdentifyDevice(), 1);
        ASSERT_EQ(CheckFirmwareFeatures(), 1);
        session().symbologyCount = 47;
        ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
        ASSERT_EQ(kvxReadImagerCapabilities(&caps), 0u);
        TriggerConfig trigger{sizeof trigger, 0x3, 0, 0};
        ASSERT_EQ(kvxReadConfigItem(1, KVX_ITEM_TRIGGER, &trigger), 0u);
        connection().triggerTimeout = trigger.triggerTimeout;
        agreement = std::make_unique<talvane_test::EngineAgreement>(*engine);
        scans = std::make_unique<talvane_test::ScanLedger>();
    }
    void stop() {
        scans.reset();
        detachDriver();
        driver.reset();
        setSdkClock(nullptr);
        resetSession();
    }

    // The n-th answer of the engine from now on (0: the next) goes out as
    // the mutation makes it; the others as they are.
    void hostile(sim::AnswerMutation m, int which = 0) {
        auto count = std::make_shared<int>(0);
        engine->setAnswerRule([m, which, count](std::string_view body, const std::string& a) {
            return (*count)++ == which ? sim::mutateAnswer(m, body, a)
                                       : sim::EngineDevice::Answer{a, {}};
        });
    }
    // Every answer from now on goes out as the rule makes it.
    void hostile(sim::EngineDevice::AnswerRule rule) { engine->setAnswerRule(std::move(rule)); }

    // Runs a call and holds the SDK to the engine after it: what it changed
    // is what the engine holds, the host is on the engine's line, and the
    // call ended within the waits of the commands the engine heard.
    uint32_t run(const std::function<uint32_t()>& call) {
        agreement->before();
        const std::size_t heard = engine->commands().size();
        const auto start = clock.now();
        const uint32_t result = call();
        const auto took = clock.now() - start;
        engine->setAnswerRule(nullptr);
        const std::vector<std::string> all = engine->commands();
        frames = {all.begin() + static_cast<long>(std::min(heard, all.size())), all.end()};
        for (const std::string& fault : agreement->after(*driver))
            ADD_FAILURE() << fault;
        EXPECT_LE(took, kExchangeBound * static_cast<long>(frames.size() + 1))
            << frames.size() << " frames";
        return result;
    }

    // Every answer of the engine's from now on goes out as the mutation
    // makes its stream, its scans from the ledger.
    void hostileStream(const sim::StreamMutation& m) {
        engine->setAnswerRule([m, this](std::string_view, const std::string& a) {
            return sim::streamAnswer(m, {a}, scans->maker());
        });
    }
    // What reached the caller as scans after a call, against what the
    // engine sent: a fault for each difference.
    void scansReachedTheCallerOnce() {
        for (const std::string& fault : scans->settle(clock))
            ADD_FAILURE() << fault;
    }

    platform::VirtualClock clock;
    std::unique_ptr<sim::EngineDevice> engine;
    std::unique_ptr<CComImager> driver;
    std::unique_ptr<talvane_test::EngineAgreement> agreement;
    std::unique_ptr<talvane_test::ScanLedger> scans;
    std::vector<std::string> frames;  // what the engine heard during the last call
};

BeeperConfig beeper(uint32_t mask, int32_t volume = 0) {
    return {sizeof(BeeperConfig), mask, 0, 0, 0, volume};
}

SerialPortConfig serial(uint32_t rate, uint32_t dataBits = 8, char parity = 'N') {
    return {sizeof(SerialPortConfig), rate, dataBits, static_cast<uint32_t>(parity), 1, 0};
}

// A decoder write of the centre window 11, 21, 31, 41.
uint32_t writeDecoderWindow() {
    DecoderConfig r{};
    r.size = sizeof r;
    r.mask = 0x40;
    r.centerWindowLeft = 11;
    r.centerWindowTop = 21;
    r.centerWindowRight = 31;
    r.centerWindowBottom = 41;
    return kvxWriteConfigItem(KVX_ITEM_DECODER, &r);
}

// The menu bodies among frames.
bool heardBody(const std::vector<std::string>& frames, std::string_view body) {
    for (const std::string& f : frames)
        if (f.size() >= 4 && std::string_view(f).substr(3, f.size() - 4) == body)
            return true;
    return false;
}

// One call against one answer rule; beside what run() holds every call to,
// what the case adds.
struct Case {
    const char* name;
    std::function<void(sim::EngineDevice&)> engineState;  // beyond its defaults; null: none
    sim::AnswerMutation mutation;                         // of the call's first answer
    sim::EngineDevice::AnswerRule rule;                   // instead, for every answer
    std::function<uint32_t()> call;
    uint32_t result;
    std::function<void(const sim::EngineDevice&, const std::vector<std::string>& frames)> more;
};

TEST_F(HostileEngine, EachCallSucceedsOnlyWhereTheEngineTookItAndKeepsWhatTheEngineHolds) {
    static BeeperConfig record;
    const auto untouched = [](const sim::EngineDevice&, const std::vector<std::string>&) {
        EXPECT_EQ(record.beeperVolume, 77) << "the caller's record as it was";
    };
    const auto nothingSent = [](const sim::EngineDevice&, const std::vector<std::string>& f) {
        EXPECT_TRUE(f.empty()) << f.size() << " frames";
    };
    const auto noRate4 = [](sim::EngineDevice& e) { e.setRange("232BAD", 5, 12); };
    const Case cases[] = {
        // A reply cut short is no answer: a read fails, its record as it was,
        // and a defaults call writes nothing it did not read.
        {"a beeper read cut in half",
         nullptr,
         {Kind::Cut, 128},
         nullptr,
         [] {
             record = {sizeof record, 0xF, 77, 77, 77, 77};
             return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &record);
         },
         4,
         untouched},
        {"the beeper's defaults, their query cut in half",
         [](sim::EngineDevice& e) {
             e.setValue("BEPLVL", "3");
             e.setValue("MNUBEP", "0");
         },
         {Kind::Cut, 128},
         nullptr,
         [] { return kvxSetConfigItemToDefaults(KVX_ITEM_BEEPER); },
         4,
         [](const sim::EngineDevice& e, const std::vector<std::string>& f) {
             EXPECT_EQ(e.value("BEPLVL"), "3");
             EXPECT_EQ(e.value("MNUBEP"), "0");
             EXPECT_FALSE(heardBody(f, "BEPDEC1;BEPBIP0;MNUBEP1;BEPLVL2")) << "no write";
         }},
        {"a serial read cut",
         nullptr,
         {Kind::Cut, 200},
         nullptr,
         [] {
             SerialPortConfig r = serial(0);
             return kvxReadConfigItem(1, KVX_ITEM_SERIAL_PORT, &r);
         },
         4,
         nullptr},
        {"a symbology read cut",
         nullptr,
         {Kind::Cut, 150},
         nullptr,
         [] {
             SymbologyRecord r{20, 0x7, 0, 0, 0};
             return kvxReadSymbologyConfig(1, 5, &r);
         },
         4,
         nullptr},
        {"a read of everything cut",
         nullptr,
         {Kind::Cut, 250},
         nullptr,
         [] {
             static AllConfig all;
             all = {};
             all.size = KVX_SIZEOF_ALL_CONFIG;
             return kvxReadConfigItem(1, KVX_ITEM_ALL, &all);
         },
         15,
         nullptr},
        {"the engine information cut",
         nullptr,
         {Kind::Cut, 100},
         nullptr,
         [] {
             EngineInfo_t info{};
             info.size = sizeof info;
             return kvxReadEngineInfo(&info);
         },
         4,
         nullptr},
        {"a beeper write whose answer ends before its status byte",
         nullptr,
         {Kind::Cut, 220},
         nullptr,
         [] {
             BeeperConfig r = beeper(0x8, 3);
             return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
         },
         4,
         nullptr},
        // What a reply says of settings nobody asked about is not kept.
        {"a beeper read answered with other settings",
         nullptr,
         {Kind::OtherTags},
         nullptr,
         [] {
             record = {sizeof record, 0xF, 77, 77, 77, 77};
             return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &record);
         },
         4,
         untouched},
        {"the capabilities answered with other settings",
         nullptr,
         {Kind::OtherTags},
         nullptr,
         [] {
             ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
             return kvxReadImagerCapabilities(&caps);
         },
         4,
         nullptr},
        // A long answer that stops a moment inside an entry is read whole.
        {"the capabilities answered with a pause before their last entries",
         nullptr,
         {},
         [](std::string_view body, const std::string& answer) {
             sim::EngineDevice::Answer a{answer};
             if (body.find("IDMMAX") != std::string_view::npos) {
                 a.pauseAt = answer.find("IDMMAX") + 3;
                 a.pause = std::chrono::milliseconds(300);
             }
             return a;
         },
         [] {
             ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
             return kvxReadImagerCapabilities(&caps);
         },
         0,
         nullptr},
        // A setting is taken where its tag comes back with the value sent.
        {"a serial write answered with another rate, the engine staying",
         noRate4,
         {},
         [](std::string_view, const std::string&) {
             return sim::EngineDevice::Answer{"232BAD9\x06,WRD2\x06.", {}};
         },
         [] {
             SerialPortConfig r = serial(4800);
             return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &r);
         },
         4,
         [](const sim::EngineDevice& e, const std::vector<std::string>&) {
             EXPECT_EQ(e.rate(), 115200u);
         }},
        {"a serial write answered with another rate, the engine moving",
         nullptr,
         {Kind::OtherValue},
         nullptr,
         [] {
             SerialPortConfig r = serial(4800);
             return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &r);
         },
         4,
         [](const sim::EngineDevice& e, const std::vector<std::string>&) {
             EXPECT_EQ(e.rate(), 4800u) << "the host found it there";
         }},
        {"a write answered twice, refused the second time",
         nullptr,
         {Kind::Repeated},
         nullptr,
         [] {
             BeeperConfig r = beeper(0x8, 3);
             return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
         },
         262,
         nullptr},
        {"a write answered in small letters",
         nullptr,
         {Kind::SmallLetters},
         nullptr,
         [] {
             BeeperConfig r = beeper(0x8, 3);
             return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
         },
         0,
         nullptr},
        {"an acquisition write answered with another value",
         nullptr,
         {Kind::OtherValue},
         nullptr,
         [] {
             ImageAcquisitionConfig r{};
             r.size = sizeof r;
             r.mask = 0xA0;
             r.fixedGain = 2;
             r.frameRate = 15;
             return kvxWriteConfigItem(KVX_ITEM_IMAGE_ACQUISITION, &r);
         },
         4,
         nullptr},
        {"a transfer write refused by a status byte",
         nullptr,
         {Kind::StatusByte, 0x15},
         nullptr,
         [] {
             ImageTransferConfig r{};
             r.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
             r.mask = 0x6;
             r.subsample = 4;
             r.windowLeft = 600;
             r.windowTop = 0;
             r.windowRight = 639;
             r.windowBottom = 479;
             return kvxWriteConfigItem(KVX_ITEM_IMAGE_TRANSFER, &r);
         },
         262,
         nullptr},
        {"a transfer window the engine took three sides of",
         [](sim::EngineDevice& e) {
             // The SDK holds no window: a read of the step alone clears it.
             ImageTransferConfig r{};
             r.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
             r.mask = 0x2;
             kvxReadConfigItem(1, KVX_ITEM_IMAGE_TRANSFER, &r);
             e.setValue("IMGWNL", "78");
         },
         {},
         nullptr,
         [] {
             ImageTransferConfig r{};
             r.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
             r.mask = 0x4;
             r.windowLeft = 700;  // beyond the engine's 639: refused
             r.windowTop = 0;
             r.windowRight = 639;
             r.windowBottom = 479;
             return kvxWriteConfigItem(KVX_ITEM_IMAGE_TRANSFER, &r);
         },
         262,
         nullptr},
        {"a symbology write garbled",
         nullptr,
         {Kind::Garbage},
         nullptr,
         [] {
             SymbologyRecord r{20, 0x6, 0, 4, 30};
             return kvxWriteSymbologyConfig(5, &r);
         },
         4,
         nullptr},
        {"the sequence defaults unanswered",
         nullptr,
         {Kind::Silent},
         nullptr,
         [] { return kvxSetConfigItemToDefaults(KVX_ITEM_SEQUENCE_MODE); },
         4,
         nullptr},
        {"a capture's time-out answered with another value",
         nullptr,
         {Kind::OtherValue},
         nullptr,
         [] {
             // The hardware line pulls the trigger: no decode comes back to
             // stand in the next command's answer.
             session().hardwareTrigger = [](int) {};
             return kvxCaptureRawBarcode(nullptr, 5000, 0);
         },
         0,
         [](const sim::EngineDevice& e, const std::vector<std::string>&) {
             EXPECT_EQ(e.value("TRGSTO"), "5000") << "the engine took it; the SDK does not know";
         }},
        {"the transfer's defaults read",
         [](sim::EngineDevice& e) {
             // The SDK holds the engine's current step, 3; its default is 1.
             e.setValue("IMGSUB", "3");
             ImageTransferConfig r{};
             r.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
             r.mask = 0x2;
             kvxReadConfigItem(1, KVX_ITEM_IMAGE_TRANSFER, &r);
         },
         {},
         nullptr,
         [] {
             ImageTransferConfig r{};
             r.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
             r.mask = 0x2;
             const uint32_t result = kvxReadConfigItem(0, KVX_ITEM_IMAGE_TRANSFER, &r);
             return r.subsample == 1 ? result : 99;
         },
         0,
         nullptr},
        // A message carrying a line command: its result says whether the
        // engine took the line, and the host finds the engine either way.
        {"a rate in a message, no reply buffer, the engine silent and moving",
         nullptr,
         {Kind::Silent},
         nullptr,
         [] { return kvxSendMessage("232BAD4", 7, 0, nullptr, 0, nullptr); },
         4,
         [](const sim::EngineDevice& e, const std::vector<std::string>&) {
             EXPECT_EQ(e.rate(), 4800u);
         }},
        {"a rate in a message, no reply buffer, the engine silent and staying",
         noRate4,
         {Kind::Silent},
         nullptr,
         [] { return kvxSendMessage("232BAD4", 7, 0, nullptr, 0, nullptr); },
         4,
         [](const sim::EngineDevice& e, const std::vector<std::string>&) {
             EXPECT_EQ(e.rate(), 115200u);
         }},
        {"a rate in a message answered 2 s late",
         nullptr,
         {Kind::Late, 222},
         nullptr,
         [] { return kvxSendMessage("232BAD4", 7, 0, nullptr, 0, nullptr); },
         0,
         nullptr},
        {"the handshake in a message, silent",
         nullptr,
         {Kind::Silent},
         nullptr,
         [] { return kvxSendMessage("232CTS1", 7, 0, nullptr, 0, nullptr); },
         4,
         nullptr},
        // A reply read whole must be whole: one that ends without its
        // closing "." is cut, whatever entries it holds whole.
        {"all symbologies, their reply without its closing '.'",
         nullptr,
         {},
         [](std::string_view body, const std::string& answer) {
             return sim::EngineDevice::Answer{
                 body.find("C39") != std::string_view::npos ? answer.substr(0, answer.size() - 1)
                                                              : answer,
                 {}};
         },
         [] {
             static SymbologyConfig all;
             all = {};
             all.size = sizeof all;
             all.code39.size = 20;
             all.code39.mask = 0x7;
             return kvxReadSymbologyConfig(1, KVX_SYMBOLOGY_ALL, &all);
         },
         4,
         nullptr},
        {"the configuration stream without its closing '.'",
         nullptr,
         {},
         [](std::string_view body, const std::string& answer) {
             return sim::EngineDevice::Answer{
                 body == "$" ? answer.substr(0, answer.size() - 1) : answer, {}};
         },
         [] {
             static std::vector<char> stream(16384);
             uint32_t length = 0;
             return kvxReadConfigStream(stream.data(), 16384, &length);
         },
         4,
         nullptr},
        // A tag the reply names twice, saying two things, is not answered.
        {"a beeper read naming its volume twice with two values",
         nullptr,
         {},
         [](std::string_view, const std::string& answer) {
             const std::size_t at = answer.find("BEPLVL");
             return sim::EngineDevice::Answer{
                 at == std::string::npos ? answer
                                         : answer.substr(0, answer.size() - 1) + ";BEPLVL4\x06.",
                 {}};
         },
         [] {
             record = {sizeof record, 0xF, 77, 77, 77, 77};
             return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &record);
         },
         4,
         untouched},
        // The capabilities name both maximum lengths, each with a value or
        // refused: without the one of PDF417 they are no answer.
        {"the capabilities without their PDF417 length",
         nullptr,
         {},
         [](std::string_view, const std::string& answer) {
             std::string a = answer;
             const std::size_t at = a.find("PDFMAX");
             if (at != std::string::npos)
                 a.erase(at - 1, a.find('\x06', at) + 1 - (at - 1));
             return sim::EngineDevice::Answer{a, {}};
         },
         [] {
             ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
             return kvxReadImagerCapabilities(&caps);
         },
         4,
         [](const sim::EngineDevice&, const std::vector<std::string>& f) {
             EXPECT_TRUE(heardBody(f, "IMG?;IDMMAX?;PDFMAX?"));
             EXPECT_EQ(session().cache.symbology.pdf417.maxLength, 2750) << "as it was";
         }},
        // Defaults read back without a value (a setting whose default the
        // engine does not tell) are not written: the others are, and taken.
        {"the beeper's defaults, one without a value",
         [](sim::EngineDevice& e) { e.setValue("BEPLVL", "4"); },
         {},
         [](std::string_view body, const std::string& answer) {
             std::string a = answer;
             const std::size_t at = a.find("BEPBIP");
             if (body.find('^') != std::string_view::npos && at != std::string::npos)
                 a.replace(at, a.find('\x06', at) + 1 - at, "BEPBIP\x05");
             return sim::EngineDevice::Answer{a, {}};
         },
         [] { return kvxSetConfigItemToDefaults(KVX_ITEM_BEEPER); },
         0,
         [](const sim::EngineDevice& e, const std::vector<std::string>& f) {
             EXPECT_EQ(e.value("BEPLVL"), e.defaultValue("BEPLVL"));
             for (const std::string& frame : f)
                 EXPECT_EQ(frame.find("BEPBIP-1"), std::string::npos) << frame;
         }},
        // Plug-and-play succeeds only where the engine took it: an entry it
        // refused, does not know or answers twice refused, a refusal
        // without its tag, no answer, each fail.
        {"plug-and-play refused",
         nullptr,
         {Kind::StatusByte, 0x15},
         nullptr,
         [] { return kvxSendPlugAndPlayCommand(0); },
         262,
         nullptr},
        {"plug-and-play taken, then refused",
         nullptr,
         {Kind::Repeated},
         nullptr,
         [] { return kvxSendPlugAndPlayCommand(0); },
         262,
         nullptr},
        {"plug-and-play unknown",
         [](sim::EngineDevice& e) { e.forget("PAPOPP"); },
         {},
         nullptr,
         [] { return kvxSendPlugAndPlayCommand(0); },
         16,
         nullptr},
        {"plug-and-play refused without its tag",
         nullptr,
         {},
         [](std::string_view, const std::string&) {
             return sim::EngineDevice::Answer{"\x15.", {}};
         },
         [] { return kvxSendPlugAndPlayCommand(0); },
         262,
         nullptr},
        {"plug-and-play answered with a status byte that is none",
         nullptr,
         {Kind::StatusByte, 0x07},
         nullptr,
         [] { return kvxSendPlugAndPlayCommand(0); },
         271,
         nullptr},
        {"plug-and-play unanswered",
         nullptr,
         {Kind::Silent},
         nullptr,
         [] { return kvxSendPlugAndPlayCommand(0); },
         4,
         nullptr},
        {"plug-and-play taken",
         nullptr,
         {},
         nullptr,
         [] { return kvxSendPlugAndPlayCommand(0); },
         0,
         nullptr},
        // A command of the caller's says what the engine did with it, with
        // or without a reply buffer.
        {"a beep refused", nullptr, {Kind::StatusByte, 0x15}, nullptr,
         [] { return kvxSendActionCommand(2, 0); }, 262, nullptr},
        {"test mode unknown", nullptr, {Kind::StatusByte, 0x05}, nullptr,
         [] { return kvxSendActionCommand(0, 1); }, 16, nullptr},
        {"a beep unanswered", nullptr, {Kind::Silent}, nullptr,
         [] { return kvxSendActionCommand(2, 1); }, 4, nullptr},
        {"a menu command refused, with a reply buffer",
         nullptr,
         {},
         nullptr,
         [] {
             char reply[8];
             uint32_t length = 0;
             const uint32_t result = kvxSendMessage("BEPLVL9", 7, 0, reply, sizeof reply, &length);
             return length == 8 && std::string_view(reply, 8) == "BEPLVL9\x15" ? result : 99;
         },
         262,
         nullptr},
        // A write whose answer is cut says nothing of what it did not read:
        // the SDK forgets those settings (asks again), whatever it knew.
        {"a decoder window write whose answer is cut",
         [](sim::EngineDevice&) {
             DecoderConfig r{};
             r.size = sizeof r;
             r.mask = 0x40;
             kvxReadConfigItem(1, KVX_ITEM_DECODER, &r);
         },
         {Kind::Cut, 100},
         nullptr,
         [] {
             EXPECT_NE(session().cache.decoder.mask & 0x40, 0u) << "known before the write";
             return writeDecoderWindow();
         },
         4,
         [](const sim::EngineDevice& e, const std::vector<std::string>&) {
             EXPECT_EQ(e.value("DECBOT"), "41") << "the engine took it";
             EXPECT_EQ(session().cache.decoder.mask & 0x40, 0u) << "forgotten";
         }},
        // A read whose reply is cut leaves nothing of it behind: not the
        // part of the window it held whole.
        {"a decoder read cut after part of its window",
         nullptr,
         {Kind::Cut, 138},
         nullptr,
         [] {
             DecoderConfig r{};
             r.size = sizeof r;
             r.mask = 0x44E;
             return kvxReadConfigItem(1, KVX_ITEM_DECODER, &r);
         },
         4,
         [](const sim::EngineDevice&, const std::vector<std::string>&) {
             EXPECT_EQ(session().cache.decoder.mask, 0u) << "nothing claimed";
         }},
        // A line this port cannot carry is not asked of the engine.
        {"a serial write at 7E1 on a port without parity",
         nullptr,
         {},
         nullptr,
         [] {
             SerialPortConfig r = serial(115200, 7, 'E');
             return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &r);
         },
         269,
         nothingSent},
        {"a word format in a message",
         nullptr,
         {},
         nullptr,
         [] { return kvxSendMessage("232WRD3", 7, 0, nullptr, 0, nullptr); },
         269,
         nothingSent},
        {"a word format in a configuration stream",
         nullptr,
         {},
         nullptr,
         [] { return kvxWriteConfigStream("BEPLVL3;232WRD3", 15); },
         269,
         nothingSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        start();
        if (c.engineState)
            c.engineState(*engine);
        if (c.rule)
            hostile(c.rule);
        else
            hostile(c.mutation);
        EXPECT_EQ(run(c.call), c.result);
        if (c.more)
            c.more(*engine, frames);
        EXPECT_EQ(kvxEngineConnected(), 1u);
        BeeperConfig next = beeper(0x8);
        EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &next); }), 0u)
            << "the next command is answered";
    }
}

// Every value of the status byte after a setting the engine took: only ACK
// counts as taken, NAK and ENQ as refusals, anything else as no answer; the
// beeper's cache and the host's line follow only what counts. After a
// value asked: ACK gives the value, NAK and ENQ -1, anything else no answer
// (a digit there would end the value).
TEST_F(HostileEngine, EveryStatusByte) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        hostile({Kind::StatusByte, static_cast<uint8_t>(byte)});
        BeeperConfig read = beeper(0x8, 77);
        const uint32_t readCode = byte == 0x06 || byte == 0x15 || byte == 0x05 ? 0 : 4;
        EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &read); }), readCode);
        const int32_t held = std::stoi(engine->value("BEPLVL"));
        EXPECT_EQ(read.beeperVolume, byte == 0x06 ? held : readCode == 0 ? -1 : 77);

        const uint32_t expected = byte == 0x06 ? 0 : byte == 0x15 ? 262 : byte == 0x05 ? 16 : 4;
        hostile({Kind::StatusByte, static_cast<uint8_t>(byte)});
        BeeperConfig r = beeper(0x8, byte % 4);
        EXPECT_EQ(run([&] { return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r); }), expected);

        ASSERT_TRUE(engine->setRate(115200));
        _tagRS232_PORT_CONFIG port{115200, 0, 0, 8, 0, 1};
        ASSERT_EQ(driver->SetCommPortConfig(&port), 1);
        hostile({Kind::StatusByte, static_cast<uint8_t>(byte)});
        SerialPortConfig line = serial(57600);
        EXPECT_EQ(run([&] { return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &line); }), expected);
    }
}

// The stream an answer travels in: split anywhere with pauses within the
// reply's wait, a scan glued before, inside or after it, late within the
// wait, sent twice. Each call reads its answers whole and says what it
// would say of them whole; every scan reaches the caller once and no answer
// reaches it as a scan; what the SDK holds stays the engine's.
TEST_F(HostileEngine, EachCallReadsItsAnswerWholeWhateverTheStream) {
    using namespace std::chrono_literals;
    struct Stream {
        const char* name;
        sim::StreamMutation m;
    };
    const Stream streams[] = {
        {"split after its first byte", {{{1, 200ms}}}},
        {"split in the middle for 2 s", {{{128, 2000ms}}}},
        {"split before its last byte", {{{250, 300ms}}}},
        {"split three times", {{{40, 700ms}, {90, 10ms}, {200, 1500ms}}}},
        {"a scan before it", {{}, true}},
        {"a scan inside it", {{{100, 200ms}}, false, true}},
        {"a scan after it", {{}, false, false, true}},
        {"scans everywhere, split", {{{60, 50ms}, {180, 400ms}}, true, true, true}},
        {"2 s late, a scan before it", {{}, true, false, false, 2000ms}},
        {"sent twice at once", {{}, false, false, false, {}, true}},
        {"sent twice, the copy 300 ms later, a scan after",
         {{}, false, false, true, {}, true, 300ms}},
    };
    struct Call {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t result;
    };
    static BeeperConfig beeperRead;
    const Call calls[] = {
        {"a beeper read",
         [] {
             beeperRead = beeper(0xF);
             return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeperRead);
         },
         0},
        {"a beeper write",
         [] {
             BeeperConfig r = beeper(0xF, 3);
             return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
         },
         0},
        {"a decoder window write", [] { return writeDecoderWindow(); }, 0},
        {"a serial write",
         [] {
             SerialPortConfig r = serial(57600);
             return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &r);
         },
         0},
        {"a menu command without a reply buffer",
         [] { return kvxSendMessage("BEPLVL9", 7, 0, nullptr, 0, nullptr); }, 262},
        {"a menu command with a reply buffer",
         [] {
             char reply[64];
             uint32_t length = 0;
             return kvxSendMessage("BEPLVL3", 7, 0, reply, sizeof reply, &length);
         },
         0},
        {"an action command", [] { return kvxSendActionCommand(2, 1); }, 0},
        {"a capture's time-out",
         [] {
             session().hardwareTrigger = [](int) {};
             return kvxCaptureRawBarcode(nullptr, 5000, 0);
         },
         0},
        {"the configuration stream",
         [] {
             static std::vector<char> stream(16384);
             uint32_t length = 0;
             return kvxReadConfigStream(stream.data(), 16384, &length);
         },
         0},
        {"the capabilities",
         [] {
             ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
             return kvxReadImagerCapabilities(&caps);
         },
         0},
    };
    for (const Stream& stream : streams) {
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(c.name) + ", " + stream.name + ": " + sim::describe(stream.m));
            stop();
            start();
            engine->setValue("BEPLVL", "2");
            hostileStream(stream.m);
            EXPECT_EQ(run(c.call), c.result);
            const bool glued = stream.m.frameBefore || stream.m.frameBetween || stream.m.frameAfter;
            EXPECT_EQ(scans->sent() > 0, glued) << "the engine's scans";
            scansReachedTheCallerOnce();
            EXPECT_EQ(kvxEngineConnected(), 1u);
            BeeperConfig next = beeper(0x8);
            EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &next); }), 0u)
                << "the next command is answered";
            EXPECT_EQ(next.beeperVolume, std::stoi(engine->value("BEPLVL")));
            scansReachedTheCallerOnce();
        }
    }
}

// What comes of an answer after its call stopped waiting (its late part,
// the whole answer late, a copy sent again) arrives when no call waits, or
// in the wait of the next: it is never handed to the caller as a scan, and
// the next call is answered.
TEST_F(HostileEngine, AnAnswersLatePartOrLateCopyNeverReachesTheCallerAsAScan) {
    using namespace std::chrono_literals;
    using Answer = sim::EngineDevice::Answer;
    // The n-th answer from now on as `rules[n]` makes it; later ones as
    // they are.
    auto answers = [this](std::vector<std::function<Answer(const std::string&)>> rules) {
        auto count = std::make_shared<std::size_t>(0);
        engine->setAnswerRule([rules, count](std::string_view, const std::string& a) {
            const std::size_t n = (*count)++;
            return n < rules.size() && rules[n] ? rules[n](a) : Answer{a};
        });
    };
    auto split = [](double at, std::chrono::milliseconds pause) {
        return [at, pause](const std::string& a) {
            Answer out{a};
            out.pauseAt = static_cast<std::size_t>(static_cast<double>(a.size()) * at);
            out.pause = pause;
            return out;
        };
    };
    auto beeperWrite = [] {
        BeeperConfig r = beeper(0xF, 3);
        return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
    };
    auto beeperRead = [] {
        BeeperConfig r = beeper(0xF);
        return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r);
    };
    const struct {
        const char* name;
        std::vector<std::function<Answer(const std::string&)>> rules;
        std::function<uint32_t()> call;
        uint32_t result;
        bool settleFirst;  // the late bytes arrive before the next call
    } cases[] = {
        {"a write whose answer pauses 3 s inside", {split(0.6, 3000ms)}, beeperWrite, 4, true},
        {"a read split just after its first ACK and ';' for 200 ms",
         {[](const std::string& a) {
             Answer out{a};
             out.pauseAt = a.find(';') + 1;
             out.pause = 200ms;
             return out;
         }},
         beeperRead,
         0,
         true},
        {"a menu command without a reply buffer, answered 3 s late",
         {[](const std::string& a) {
             return Answer{a, 3000ms};
         }},
         [] { return kvxSendMessage("BEPLVL9", 7, 0, nullptr, 0, nullptr); },
         4,
         true},
        {"a write whose answer comes again 3 s later",
         {[](const std::string& a) {
             Answer out{a};
             out.then.push_back({a, 3000ms});
             return out;
         }},
         beeperWrite,
         0,
         true},
        {"a write whose copy comes in the next call's wait, before its answer",
         {[](const std::string& a) {
              Answer out{a};
              out.then.push_back({a, 100ms});
              return out;
          },
          [](const std::string& a) {
              return Answer{a, 1000ms};
          }},
         beeperWrite,
         0,
         false},
        {"a write whose late part comes in the next call's wait",
         {split(0.5, 2600ms),
          [](const std::string& a) {
              return Answer{a, 2000ms};
          }},
         beeperWrite,
         4,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        start();
        answers(c.rules);
        EXPECT_EQ(run(c.call), c.result);
        if (c.settleFirst)
            scansReachedTheCallerOnce();
        // The next call: its answer may come after the late bytes.
        BeeperConfig next = beeper(0x8);
        const uint32_t nextResult =
            run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &next); });
        if (nextResult == 0) {
            EXPECT_EQ(next.beeperVolume, std::stoi(engine->value("BEPLVL")));
        }
        scansReachedTheCallerOnce();
        engine->setAnswerRule(nullptr);
        EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &next); }), 0u)
            << "once the engine answers as it should";
    }
}

// An image the engine never sends: 266 once the header's 25 s have passed,
// not later.
TEST_F(HostileEngine, AnImageThatNeverComesEndsWithinTheHeadersWait) {
    hostile([](std::string_view body, const std::string& a) {
        return sim::EngineDevice::Answer{body.starts_with("IMGSHP") ? "" : a, {}};
    });
    std::vector<uint8_t> buffer(640 * 480);
    ImageRecord record{};
    record.size = sizeof record;
    record.buffer = buffer.data();
    record.bufferSize = static_cast<uint32_t>(buffer.size());
    const auto start = clock.now();
    EXPECT_EQ(kvxAcquireImage(&record, nullptr, nullptr, 1), 266u);
    const auto took = clock.now() - start;
    EXPECT_GE(took, std::chrono::seconds(25));
    EXPECT_LE(took, std::chrono::seconds(27));
}

// ------------------------------------------------ the line's state

// The engine's output held up 5.5 s (flow control, a stalled adapter), in
// order, calls back to back: the read whose answer is held up fails, the
// write after it is sent once that answer has come and says what the
// engine did, and the next read gives the engine's value: no call takes an
// earlier call's answer as its own.
TEST_F(HostileEngine, AnOutputHeldUpMakesNoCallTakeAnothersAnswer) {
    using namespace std::chrono_literals;
    engine->setValue("BEPLVL", "2");
    const auto stallEnd = clock.now() + 5500ms;
    hostile([this, stallEnd](std::string_view, const std::string& a) {
        return sim::EngineDevice::Answer{
            a, std::max<platform::Clock::Duration>(stallEnd - clock.now(), {})};
    });
    BeeperConfig first = beeper(0x8, 77);
    EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &first); }), 4u)
        << "its answer came after its wait";
    EXPECT_EQ(first.beeperVolume, 77);
    BeeperConfig write = beeper(0x8, 3);
    const auto start = clock.now();
    EXPECT_EQ(run([&] { return kvxWriteConfigItem(KVX_ITEM_BEEPER, &write); }), 0u)
        << "the engine took it, and its answer says so";
    EXPECT_GE(clock.now() - start, 3000ms) << "sent once the read's answer had come";
    EXPECT_EQ(engine->value("BEPLVL"), "3");
    BeeperConfig next = beeper(0x8, 77);
    EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &next); }), 0u);
    EXPECT_EQ(next.beeperVolume, 3);
    scansReachedTheCallerOnce();
}

// What bytes outside every frame are follows from the line's state, never
// from their shape. While the engine sends decode headers, no block of
// them is a scan but one with the message markers; once the caller turns
// them off (or the engine refuses them), every block the engine sends by
// itself reaches the caller once, whole, whatever it looks like. An
// answer's head that comes after its call gave up is its rest either way.
TEST_F(HostileEngine, BytesOutsideFramesAreScansByTheDecodeHeaderSetting) {
    using namespace std::chrono_literals;
    const std::string shapes[] = {"APP,4711",  "BOOT,42", "...",
                                  "LOT\x06;7", "AB\x06.", std::string(1, '\0'),
                                  "\xFF",      "SCAN.",   "BEPLVL2\x06."};
    auto lateHead = [&] {
        hostile([](std::string_view, const std::string&) {
            return sim::EngineDevice::Answer{"BEPLVL", 2800ms};
        });
        BeeperConfig r = beeper(0x8);
        EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r); }), 4u);
        scansReachedTheCallerOnce();
    };
    for (const int step : {0, 1, 2}) {
        SCOPED_TRACE(step == 0   ? "with decode headers"
                     : step == 1 ? "the caller turned them off"
                                 : "the engine refuses them");
        if (step == 1) {
            EXPECT_EQ(kvxSendMessage("DECHDR0", 7, 0, nullptr, 0, nullptr), 0u);
            EXPECT_EQ(engine->value("DECHDR"), "0");
        }
        if (step == 2) {
            stop();
            start();
            engine->forget("DECHDR");
            session().bufferedMode = 1;
            SetBufferedMode(0, true);
        }
        // Asking the engine what it holds changes nothing of it.
        for (const std::string query : {"DECHDR?", "DECHDR*", "dechdr?"}) {
            const uint32_t code = kvxSendMessage(query.data(), 7, 0, nullptr, 0, nullptr);
            EXPECT_EQ(code, step == 2 ? 16u : 0u) << query;
        }
        const bool headers = step == 0;
        EXPECT_EQ(driver->DecodeHeaders(), headers ? 1 : 0);
        for (const std::string& block : shapes) {
            engine->sendRaw(scans->raw(block, !headers));
            scansReachedTheCallerOnce();
        }
        engine->sendRaw(scans->marked());
        scansReachedTheCallerOnce();
        lateHead();
        BeeperConfig r = beeper(0x8);
        EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r); }), 0u);
    }
    // The engine's own decode without headers: its data alone, one raw scan.
    engine->setDecodeData("RAWDECODE");
    scans->raw("RAWDECODE", true);
    EXPECT_EQ(kvxCaptureRawBarcode(nullptr, -1, 0), 0u);
    scansReachedTheCallerOnce();
}

// A decode frame cut short is no scan, and what follows the cut is read as
// what it is: a reply after it answers its call.
TEST_F(HostileEngine, ACutFrameIsNoScanAndTheReplyAfterItAnswersItsCall) {
    using namespace std::chrono_literals;
    const std::string cut =
        sim::EngineDevice::packet("MSGGET", std::string("0004Cj0\x1D") + "CUT!");
    const std::function<sim::EngineDevice::Answer(const std::string&)> streams[] = {
        // Its first 16 bytes, the reply, then its rest.
        [&](const std::string& a) {
            sim::EngineDevice::Answer out{cut.substr(0, 16) + a};
            out.then.push_back({cut.substr(16), 100ms});
            return out;
        },
        // Its last 5 bytes lost, then the reply.
        [&](const std::string& a) { return sim::EngineDevice::Answer{cut.substr(0, 20) + a}; },
    };
    for (const auto& stream : streams) {
        engine->setValue("BEPLVL", "4");
        hostile([&](std::string_view, const std::string& a) { return stream(a); });
        BeeperConfig r = beeper(0x8, 77);
        EXPECT_EQ(run([&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r); }), 0u);
        EXPECT_EQ(r.beeperVolume, 4);
        scansReachedTheCallerOnce();
    }
}

// The identification query (SYN "Y" CR) is a menu command: its answer is
// read to its end through a pause inside it.
TEST_F(HostileEngine, TheIdentificationAnswerIsReadWholeThroughAPause) {
    using namespace std::chrono_literals;
    hostile([](std::string_view body, const std::string& a) {
        sim::EngineDevice::Answer out{a};
        if (body.starts_with("P_NAME")) {
            out.pauseAt = a.size() / 2;
            out.pause = 400ms;
        }
        return out;
    });
    std::snprintf(session().identity.deviceName, sizeof session().identity.deviceName, "none");
    EXPECT_EQ(IdentifyDevice(), 1);
    EXPECT_EQ(std::string(session().identity.deviceName), engine->value("P_NAME"));
}

// ------------------------------------------------ on a pseudo-terminal

// The SDK as its callers meet it: the exported functions, the engine on a
// pseudo-terminal in real time (which carries no parity), the read thread
// running.
class HostileEngineOnAPty : public talvane_test::PtyEngine {
protected:
    void SetUp() override {
        PtyEngine::SetUp();
        engine.setPicture(20, 10, std::string(200, '\x33'));
        ASSERT_EQ(connect(), 0u);
    }
    // Runs a call, which must end within `bound`.
    uint32_t timed(std::chrono::milliseconds bound, const std::function<uint32_t()>& call) {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t result = call();
        EXPECT_LE(std::chrono::steady_clock::now() - start, bound);
        return result;
    }
    uint32_t nextRead() {
        BeeperConfig r = beeper(0x8);
        return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r);
    }
    static ImageRecord imageRecord(std::vector<uint8_t>& buffer) {
        ImageRecord r{};
        r.size = sizeof r;
        r.buffer = buffer.data();
        r.bufferSize = static_cast<uint32_t>(buffer.size());
        r.outputFormat = KVX_IMAGE_RAW;
        return r;
    }

    // The decode frame of a scan of its own.
    static std::string scan(const std::string& data) {
        char length[8];
        std::snprintf(length, sizeof length, "%04u", static_cast<unsigned>(data.size() % 10000));
        return sim::EngineDevice::packet("MSGGET", length + std::string("Cj0\x1D") + data);
    }
    // The results that reached the caller, up to a last scan the engine
    // sends once it has sent everything else (the read thread hands on in
    // order: once that one is there, everything the engine sent before it
    // has been handed on): each as its type and data.
    static std::atomic<int>& heard() {
        static std::atomic<int> count{0};
        return count;
    }
    static void onResult(int32_t, int32_t) { ++heard(); }
    std::vector<std::pair<uint32_t, std::string>> resultsHeard() {
        // After whatever the engine still has to send.
        for (int i = 0; i < 10000 && !runner->settled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine.sendRaw(scan("LAST"));
        for (int i = 0; i < 10000; ++i) {
            std::vector<std::pair<uint32_t, std::string>> results;
            while (true) {
                uint32_t type = 99;
                union {
                    DecodeResult decode;
                    RawDecodeResult raw;
                } r{};
                r.decode.size = sizeof r.decode;
                const uint32_t code = kvxGetAsyncResult(&type, &r);
                if (code == KVX_ERR_STRUCT_SIZE && type == KVX_RESULT_RAW_DECODE) {
                    r.raw.size = sizeof r.raw;
                    kvxGetAsyncResult(&type, &r);
                    collected_.emplace_back(type, std::string(r.raw.data, r.raw.length));
                    continue;
                }
                if (type != KVX_RESULT_DECODE && type != KVX_RESULT_TRIGGER)
                    break;  // the ring is empty: the last image's entry
                collected_.emplace_back(type, std::string(r.decode.data, r.decode.length));
            }
            if (!collected_.empty() && collected_.back().second == "LAST") {
                collected_.pop_back();
                return std::exchange(collected_, {});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the last scan never came";
        return std::exchange(collected_, {});
    }

private:
    std::vector<std::pair<uint32_t, std::string>> collected_;
};

// The engine's stream as a serial line carries it, in real time, with the
// read thread running: a decode frame glued before or after an answer, an
// answer split with a pause inside it, one whose late part comes after the
// call: each call reads its answer whole and says what the engine did; every
// scan reaches the caller once; no answer, nor part of one, does.
TEST_F(HostileEngineOnAPty, TheStreamAnAnswerComesInCostsNoScanAndMakesNone) {
    using namespace std::chrono_literals;
    using Answer = sim::EngineDevice::Answer;
    kvxSetAsyncMethods(0, 0, onResult);
    const struct {
        const char* name;
        std::function<Answer(std::string_view body, const std::string&)> rule;
        std::function<uint32_t()> call;
        uint32_t result;
        std::vector<std::string> scans;  // as the caller gets them
    } cases[] = {
        {"a menu command without a reply buffer, refused",
         [](std::string_view, const std::string& a) { return Answer{a}; },
         [] { return kvxSendMessage("BEPLVL9", 7, 0, nullptr, 0, nullptr); },
         262,
         {}},
        {"a write, a scan after its answer in the same read",
         [](std::string_view, const std::string& a) { return Answer{a + scan("AFTER")}; },
         [] {
             BeeperConfig r = beeper(0x8, 1);
             return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
         },
         0,
         {"AFTER"}},
        {"a write, a scan before its answer",
         [](std::string_view, const std::string& a) { return Answer{scan("BEFORE") + a}; },
         [] {
             BeeperConfig r = beeper(0x8, 1);
             return kvxWriteConfigItem(KVX_ITEM_BEEPER, &r);
         },
         0,
         {"BEFORE"}},
        {"a read split 200 ms after a status byte",
         [](std::string_view, const std::string& a) {
             Answer out{a};
             out.pauseAt = a.find('\x06') + 1;
             out.pause = 200ms;
             return out;
         },
         [] {
             BeeperConfig r = beeper(0xF);
             return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r);
         },
         0,
         {}},
        {"a decoder window write split 200 ms after its first ACK, a scan in the pause",
         [](std::string_view, const std::string& a) {
             const std::size_t at = a.find('\x06') + 1;
             Answer out{a.substr(0, at) + scan("INSIDE")};
             out.then.push_back({a.substr(at), 200ms});
             return out;
         },
         [] {
             const uint32_t result = writeDecoderWindow();
             const DecoderConfig& held = session().cache.decoder;
             return (held.mask & 0x40) && held.centerWindowLeft == 11 &&
                            held.centerWindowBottom == 41
                        ? result
                        : 99;
         },
         0,
         {"INSIDE"}},
        {"a read whose answer pauses 3 s inside",
         [](std::string_view, const std::string& a) {
             Answer out{a};
             out.pauseAt = a.size() / 2;
             out.pause = 3000ms;
             return out;
         },
         [] {
             BeeperConfig r = beeper(0xF);
             return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r);
         },
         4,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setAnswerRule(c.rule);
        EXPECT_EQ(timed(std::chrono::seconds(6), c.call), c.result);
        engine.setAnswerRule(nullptr);
        std::vector<std::pair<uint32_t, std::string>> expected;
        for (const std::string& data : c.scans)
            expected.emplace_back(KVX_RESULT_DECODE, data);
        EXPECT_EQ(resultsHeard(), expected);
        EXPECT_EQ(nextRead(), 0u);
    }
}

// The engine's answer names other settings than those asked: the read
// fails, and the next image is asked with the SDK's own transfer settings,
// not what that answer said of them.
TEST_F(HostileEngineOnAPty, WhatAReplySaysOfOtherSettingsReachesNoLaterCommand) {
    engine.setAnswerRule([](std::string_view body, const std::string& a) {
        return sim::mutateAnswer({Kind::OtherTags}, body, a);
    });
    BeeperConfig r = beeper(0xF);
    EXPECT_EQ(
        timed(std::chrono::seconds(5), [&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r); }),
        4u);
    engine.setAnswerRule(nullptr);
    std::vector<uint8_t> buffer(4096);
    ImageRecord image = imageRecord(buffer);
    mark();
    ASSERT_EQ(kvxAcquireImage(&image, nullptr, nullptr, 1), 0u);
    const auto sent = frames();
    const auto shp = std::find_if(sent.begin(), sent.end(),
                                  [](const std::string& f) { return f.find("IMGSHP") != f.npos; });
    ASSERT_NE(shp, sent.end());
    // The window and step as the engine holds them.
    const std::string expected = "IMGSHP3P" + engine.value("IMGWNL") + "L" +
                                 engine.value("IMGWNT") + "T" + engine.value("IMGWNR") + "R" +
                                 engine.value("IMGWNB") + "B" + engine.value("IMGSUB") + "S";
    EXPECT_NE(shp->find(expected), std::string::npos) << *shp;
}

// A rate the engine says it holds instead of the one sent, by an engine
// that refused it: the write fails, the host stays where the engine is.
TEST_F(HostileEngineOnAPty, ALineAnsweredWithAnotherRateLeavesTheHostWithTheEngine) {
    engine.setRange("232BAD", 5, 12);
    engine.setAnswerRule([](std::string_view, const std::string&) {
        return sim::EngineDevice::Answer{"232BAD9\x06,WRD2\x06.", {}};
    });
    SerialPortConfig r = serial(4800);
    EXPECT_EQ(timed(std::chrono::seconds(5),
                    [&] { return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &r); }),
              4u);
    engine.setAnswerRule(nullptr);
    EXPECT_EQ(engine.rate(), 115200u);
    EXPECT_EQ(nextRead(), 0u);
}

// A rate sent without a reply buffer to an engine that takes it and says
// nothing: not success, and the host finds the engine on its new rate (its
// first probe, on the old line, waits the quiet of the answer given up).
TEST_F(HostileEngineOnAPty, ARateNobodyAnsweredIsNoSuccessAndTheHostFindsTheEngine) {
    engine.setAnswerRule(
        [](std::string_view, const std::string&) { return sim::EngineDevice::Answer{}; });
    EXPECT_EQ(timed(std::chrono::seconds(5) + std::chrono::milliseconds(CComImager::kOwedQuietMs),
                    [&] { return kvxSendMessage("232BAD4", 7, 0, nullptr, 0, nullptr); }),
              4u);
    engine.setAnswerRule(nullptr);
    EXPECT_EQ(engine.rate(), 4800u);
    EXPECT_EQ(nextRead(), 0u);
}

// A word format this port cannot carry (a pseudo-terminal has no parity):
// nothing reaches the engine, the connection stays, and a connection asked
// at it does not come about and leaves the engine as it was.
TEST_F(HostileEngineOnAPty, AWordFormatThePortCannotCarryReachesNeitherSide) {
    SerialPortConfig r = serial(115200, 7, 'E');
    mark();
    EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &r), 269u);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(engine.value("232WRD"), "2");
    EXPECT_EQ(kvxEngineConnected(), 1u);
    EXPECT_EQ(nextRead(), 0u);

    kvxDisconnect();
    EXPECT_EQ(connect(&r), 14u);
    EXPECT_EQ(kvxEngineConnected(), 0u);
    EXPECT_EQ(engine.value("232WRD"), "2");
    EXPECT_EQ(connect(), 0u);
    EXPECT_EQ(nextRead(), 0u);
}

// A reply cut in half: the read fails and its record stays as it was; the
// defaults of the item are not written from it.
TEST_F(HostileEngineOnAPty, AReplyCutShortIsNoAnswer) {
    engine.setValue("BEPLVL", "3");
    engine.setAnswerRule([](std::string_view body, const std::string& a) {
        return sim::mutateAnswer({Kind::Cut, 128}, body, a);
    });
    BeeperConfig r{sizeof r, 0xF, 77, 77, 77, 77};
    EXPECT_EQ(
        timed(std::chrono::seconds(5), [&] { return kvxReadConfigItem(1, KVX_ITEM_BEEPER, &r); }),
        4u);
    EXPECT_EQ(r.beeperVolume, 77);
    EXPECT_EQ(r.beepOnDecode, 77);
    // Its two commands each wait for the answer given up before them.
    const auto eachCommand = kExchangeBound + std::chrono::milliseconds(CComImager::kOwedQuietMs);
    EXPECT_EQ(timed(2 * eachCommand, [] { return kvxSetConfigItemToDefaults(KVX_ITEM_BEEPER); }),
              4u);
    EXPECT_EQ(engine.value("BEPLVL"), "3");
    engine.setAnswerRule(nullptr);
    EXPECT_EQ(nextRead(), 0u);
}

// Image messages the engine sends that are no image: the capture says the
// engine's data was unusable (264), at once, and the next image comes. What
// follows a message beyond the length its header gave reaches the caller as
// other data, not in place of the image's result.
TEST_F(HostileEngineOnAPty, AnImageMessageThatIsNoImageGives264) {
    const std::string gs(1, '\x1D');
    const struct {
        const char* name;
        std::string message;
        uint32_t beyond = 0;  // bytes after what the header counts
    } cases[] = {
        {"dimensions larger than the data",
         "IMGSHP0L99R0T99B8D1S5F0G0X" + gs + std::string(10, 'a')},
        {"a window of no width", "IMGSHP5L0R0T9B8D1S5F0G0X" + gs + std::string(10, 'a')},
        {"negative values", "IMGSHP0L99R-5T99B8D1S5F0G0X" + gs + std::string(10, 'a')},
        {"garbage compressed data", "IMGSHP0L99R0T99B8D1S6F0G0X" + gs + "not a JPEG at all"},
        {"NULs in the parameters",
         std::string("IMGSHP0L99\0R0T99B8D1S5F0G0X", 27) + gs + std::string(20, 'a')},
        {"more than its header counts", "IMGSHP0L99R0T99B8D1S5F0G0X" + gs + std::string(10000, 'a'),
         400},
    };
    std::vector<uint8_t> buffer(4096);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setAnswerRule([&](std::string_view body, const std::string& a) {
            if (!body.starts_with("IMGSHP"))
                return sim::EngineDevice::Answer{a, {}};
            std::string packet = sim::EngineDevice::packet("IMGSHP", "");
            const auto length = static_cast<uint32_t>(c.message.size() - c.beyond + 8);
            for (int i = 0; i < 4; ++i)
                packet[2 + i] = static_cast<char>(length >> (8 * i));
            return sim::EngineDevice::Answer{packet + "2P" + c.message, {}};
        });
        ImageRecord image = imageRecord(buffer);
        EXPECT_EQ(timed(std::chrono::seconds(10),
                        [&] { return kvxAcquireImage(&image, nullptr, nullptr, 1); }),
                  264u);
        engine.setAnswerRule(nullptr);
        image = imageRecord(buffer);
        EXPECT_EQ(kvxAcquireImage(&image, nullptr, nullptr, 1), 0u);
        EXPECT_EQ(image.imageLength, 200u);
    }
}

}  // namespace
