// The items against the engine simulator: an SDK session on the real driver,
// wired to the simulated engine through an in-process port on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "items.h"
#include "menu.h"
#include "platform/clock.h"
#include "rellith/imager.h"
#include "session.h"
#include "sim/engine_device.h"
#include "sim/engine_tags.h"
#include "sim/in_process_port.h"
#include "symbology_tags.h"
#include "talvane.h"

using namespace talvane;

namespace {

class EngineSession : public ::testing::Test {
protected:
    void SetUp() override {
        resetSession();
        driver = std::make_unique<CComImager>();
        driver->setClock(&clock);
        driver->setPortOpener([this](const std::string& name) {
            return std::make_unique<sim::InProcessPort>(clock, engine, name);
        });
        ASSERT_EQ(driver->OpenDriver("COM3:"), 1) << std::hex << driver->GetLastError();
        attachDriver(driver.get());
        // What connect does once the engine answered.
        ASSERT_EQ(IdentifyDevice(), 1);
        ASSERT_EQ(CheckFirmwareFeatures(), 1);
        session().symbologyCount = session().firmware[kFeatureSymbologies] ? 47 : 34;
        ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
        ASSERT_EQ(kvxReadImagerCapabilities(&caps), 0u);
        mark();
    }
    void TearDown() override {
        detachDriver();
        driver.reset();
        resetSession();
    }

    void mark() { mark_ = engine.commands().size(); }
    // The menu bodies the engine received since the mark.
    std::vector<std::string> bodies() const {
        std::vector<std::string> all;
        const auto commands = engine.commands();
        for (std::size_t i = mark_; i < commands.size(); ++i)
            all.push_back(commands[i].substr(3, commands[i].size() - 4));
        return all;
    }
    static std::string defaultOf(std::string_view tag) {
        for (const sim::EngineTag& t : sim::engineTags())
            if (tag == t.tag)
                return t.defaultValue;
        return "?";
    }
    static std::pair<long, long> rangeOf(std::string_view tag) {
        for (const sim::EngineTag& t : sim::engineTags())
            if (tag == t.tag)
                return {t.low, t.high};
        return {-1, -1};
    }

    platform::VirtualClock clock;
    sim::EngineDevice engine;
    std::unique_ptr<CComImager> driver;
    std::size_t mark_ = 0;  // the frames the engine had received at the mark
};

TEST_F(EngineSession, IdentificationAndCapabilities) {
    EXPECT_STREQ(session().identity.deviceName, "Peltrix");
    EXPECT_TRUE(session().identity.extendedIdentity);
    EXPECT_TRUE(session().identity.serialImager);
    EXPECT_EQ(session().firmware, (std::array<bool, 6>{true, true, true, true, true, true}));
    ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
    ASSERT_EQ(kvxReadImagerCapabilities(&caps), 0u);
    EXPECT_EQ(caps.columns, 640);
    EXPECT_EQ(caps.rows, 480);
    EXPECT_EQ(caps.bitsPerPixel, 8);
    EXPECT_EQ(caps.symbologyClass, 2);
    EXPECT_EQ(caps.engineCode, 110) << "answers ENGFSL, 640 columns, serial imager";
    EXPECT_STREQ(session().engineInfo.serialNumber, "SIM00000001");
}

TEST_F(EngineSession, ItemsRoundTrip) {
    BeeperConfig beeper{24, 0xF, 0, 1, 0, 3};
    ASSERT_EQ(kvxWriteConfigItem(0, &beeper), 0u);
    EXPECT_EQ(engine.value("BEPLVL"), "3");
    BeeperConfig read{24, 0xF, 9, 9, 9, 9};
    ASSERT_EQ(kvxReadConfigItem(1, 0, &read), 0u);
    EXPECT_EQ(std::memcmp(&read, &beeper, sizeof read), 0);
    ASSERT_EQ(kvxReadConfigItem(0, 0, &read), 0u);
    EXPECT_EQ(read.beeperVolume, std::stoi(defaultOf("BEPLVL")));

    DecoderConfig decoder{64, 0x7FE, 0, 1, 2, 5, 2, 1, 10, 20, 70, 80, 0, 100, 200, 300};
    ASSERT_EQ(kvxWriteConfigItem(2, &decoder), 0u);
    DecoderConfig back{64, 0x7FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(kvxReadConfigItem(1, 2, &back), 0u);
    EXPECT_EQ(back.maxMessageSize, 4094);
    back.maxMessageSize = 0;
    back.mask = decoder.mask;
    back.illuminationLeds = decoder.illuminationLeds;  // not selectable on this engine
    EXPECT_EQ(std::memcmp(&back, &decoder, sizeof back), 0);

    PowerConfig power{60, 0x13FF, 1, 6000, 30, 80, 1, 2, 300, 400, 500, 700, 90, 0, 0};
    ASSERT_EQ(kvxWriteConfigItem(3, &power), 0u);
    PowerConfig powerBack{60, 0x13FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(kvxReadConfigItem(1, 3, &powerBack), 0u);
    EXPECT_EQ(std::memcmp(&powerBack, &power, sizeof power), 0);

    ImageTransferConfig transfer{};
    transfer.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
    transfer.mask = 0x3F3F & ~0x1u;
    transfer.subsample = 2;
    transfer.windowRight = 319;
    transfer.windowBottom = 239;
    transfer.compression = 1;
    transfer.jpegQuality = 75;
    transfer.flipImage = 1;
    transfer.speckleFilter = 1;
    ASSERT_EQ(kvxWriteConfigItem(8, &transfer), 0u);
    EXPECT_EQ(engine.value("IMGFMT"), "9");
    EXPECT_EQ(engine.value("IMGROT"), "2");
    ImageTransferConfig transferBack{};
    transferBack.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG;
    transferBack.mask = 0x3F3F;
    ASSERT_EQ(kvxReadConfigItem(1, 8, &transferBack), 0u);
    EXPECT_EQ(transferBack.bitsPerPixel, 8);
    EXPECT_EQ(transferBack.windowRight, 319);
    EXPECT_EQ(transferBack.compression, 1);
    EXPECT_EQ(transferBack.jpegQuality, 75);
    EXPECT_EQ(transferBack.flipImage, 1);
    EXPECT_EQ(transferBack.speckleFilter, 1);

    SequenceModeConfig sequence{};
    sequence.size = 544;
    sequence.mask = 0x3;
    sequence.sequenceEnable = 1;
    sequence.blockCount = 2;
    sequence.blocks[0] = {5, 12, "AB"};
    sequence.blocks[1] = {18, 9999, ""};
    ASSERT_EQ(kvxWriteConfigItem(9, &sequence), 0u);
    EXPECT_EQ(engine.value("SEQBLK"), "6200124142FF739999FFFF");
    SequenceModeConfig sequenceBack{};
    sequenceBack.size = 544;
    sequenceBack.mask = 0x3;
    ASSERT_EQ(kvxReadConfigItem(1, 9, &sequenceBack), 0u);
    EXPECT_EQ(std::memcmp(&sequenceBack.blocks, &sequence.blocks, 2 * sizeof(SequenceBlock)), 0);
    EXPECT_EQ(sequenceBack.blockCount, 2u);
}

TEST_F(EngineSession, SoftwareTrigger) {
    ASSERT_NE(SetSoftwareTrigger(1), 0);
    ASSERT_NE(SetSoftwareTrigger(0), 0);
    const auto commands = engine.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], "\x16T\r.");
    EXPECT_EQ(commands.back(), "\x16U\r.");

    static int calls[2];
    session().hardwareTrigger = [](int on) { ++calls[on ? 1 : 0]; };
    mark();
    ASSERT_EQ(SetSoftwareTrigger(1), 1);
    ASSERT_EQ(SetSoftwareTrigger(0), 1);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[0], 1);
    EXPECT_TRUE(bodies().empty()) << "the hardware line replaces the command";
}

// The SDK's records that a write may change.
struct Records {
    AllConfig cache;
    ImageAcquisitionConfig acquisition;
    ImageTransferConfig transfer;
    TriggerConfig trigger;
    int32_t captureTimeout;
};
Records records() {
    const Session& s = session();
    return {s.cache, s.imgAcqu, s.currentTransfer, s.activeTrigger, connection().triggerTimeout};
}
// The mask words of the cached records (each symbology sub-record's too).
std::vector<uint32_t*> cacheMasks(AllConfig& c) {
    std::vector<uint32_t*> masks = {
        &c.beeper.mask,           &c.trigger.mask,       &c.decoder.mask,     &c.power.mask,
        &c.imageAcquisition.mask, &c.imageTransfer.mask, &c.sequenceMode.mask};
    for (const SymbologyTags& row : symbologyTable())
        masks.push_back(
            reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&c.symbology) + row.offset + 4));
    return masks;
}
// What differs between two caches where `after` learned something: a value
// that changed, or a mask bit that `after` claims and `before` did not. A
// mask bit it cleared (a setting the SDK forgot) is no difference.
bool learnedNothing(AllConfig before, AllConfig after) {
    const std::vector<uint32_t*> was = cacheMasks(before), is = cacheMasks(after);
    for (std::size_t i = 0; i < was.size(); ++i) {
        if (*is[i] & ~*was[i])
            return false;
        *is[i] = *was[i] = 0;
    }
    return std::memcmp(&before, &after, sizeof before) == 0;
}
// Writes an item from a record of its full size with the mask and what
// `set` puts in.
template <class Record, class Set>
uint32_t writeItem(uint32_t item, uint32_t mask, Set set) {
    Record record{};
    record.size = sizeof record;
    record.mask = mask;
    set(record);
    return kvxWriteConfigItem(item, &record);
}

// Every kind of call that sets something, with one setting the engine takes
// and one it refuses (out of its range): the call says so (262), the taken
// setting is in force in the engine and in the SDK's records, and the
// refused one keeps its old value in both.
TEST_F(EngineSession, ASettingTheEngineRefusesIsReportedAndNotKept) {
    using Field = std::function<int32_t(const Records&)>;
    struct InEngine {
        const char* taken;  // its value after the call; null: none
        const char* value;
        const char* refused;  // keeps its value
    };
    struct InSdk {
        Field taken;  // null: none
        int32_t value;
        std::vector<Field> refused;  // keep their values
    };
    struct Row {
        const char* name;
        std::function<uint32_t()> write;
        InEngine engine;
        InSdk sdk;
    };
    const std::vector<Row> rows = {
        {"beeper",
         [] { return writeItem<BeeperConfig>(0, 0x9, [](auto& r) { r.beeperVolume = 77; }); },
         {"BEPDEC", "0", "BEPLVL"},
         {[](const Records& r) { return r.cache.beeper.beepOnDecode; }, 0, {[](const Records& r) {
              return r.cache.beeper.beeperVolume;
          }}}},
        {"trigger",
         [] {
             return writeItem<TriggerConfig>(1, 0x3, [](auto& r) {
                 r.triggerMode = 3;
                 r.triggerTimeout = 400000;
             });
         },
         {"TRGMOD", "3", "TRGSTO"},
         {[](const Records& r) { return r.trigger.triggerMode; },
          3,
          {[](const Records& r) { return r.cache.trigger.triggerTimeout; },
           [](const Records& r) { return r.trigger.triggerTimeout; }}}},
        {"decoder",
         [] {
             return writeItem<DecoderConfig>(2, 0x18, [](auto& r) {
                 r.printWeight = 99;
                 r.decodeMethod = 2;
             });
         },
         {"DECMOD", "2", "PRTWGT"},
         {[](const Records& r) { return r.cache.decoder.decodeMethod; }, 2, {[](const Records& r) {
              return r.cache.decoder.printWeight;
          }}}},
        {"power",
         [] {
             return writeItem<PowerConfig>(3, 0x88, [](auto& r) {
                 r.ledIntensityPercent = 150;
                 r.aimerDelay = 300;
             });
         },
         {"SCNDLY", "300", "PWRLDC"},
         {[](const Records& r) { return r.cache.power.aimerDelay; }, 300, {[](const Records& r) {
              return r.cache.power.ledIntensityPercent;
          }}}},
        {"symbology",
         [] {
             SymbologyRecord r{20, 0x6, 0, 5, 99};
             return kvxWriteSymbologyConfig(5, &r);
         },
         {"C39MIN", "5", "C39MAX"},
         {[](const Records& r) { return r.cache.symbology.code39.minLength; },
          5,
          {[](const Records& r) { return r.cache.symbology.code39.maxLength; }}}},
        {"image acquisition",
         [] {
             return writeItem<ImageAcquisitionConfig>(7, 0xA0, [](auto& r) {
                 r.fixedGain = 9;
                 r.frameRate = 15;
             });
         },
         {"SNPFRM", "15", "SNPGAN"},
         {[](const Records& r) { return r.acquisition.frameRate; },
          15,
          {[](const Records& r) { return r.acquisition.fixedGain; },
           [](const Records& r) { return r.cache.imageAcquisition.fixedGain; }}}},
        {"image transfer",
         [] {
             return writeItem<ImageTransferConfig>(8, 0x22, [](auto& r) {
                 r.subsample = 99;
                 r.jpegQuality = 75;
             });
         },
         {"IMGJQF", "75", "IMGSUB"},
         {[](const Records& r) { return r.transfer.jpegQuality; },
          75,
          {[](const Records& r) { return r.transfer.subsample; },
           [](const Records& r) { return r.cache.imageTransfer.subsample; }}}},
        {"sequence mode",
         [] {
             return writeItem<SequenceModeConfig>(9, 0x3, [](auto& r) {
                 r.sequenceEnable = 5;
                 r.blockCount = 1;
                 r.blocks[0] = {5, 12, "AB"};
             });
         },
         {"SEQBLK", "6200124142FFFF", "SEQ_EN"},
         {[](const Records& r) { return int32_t(r.cache.sequenceMode.blockCount); },
          1,
          {[](const Records& r) { return r.cache.sequenceMode.sequenceEnable; }}}},
        {"configuration stream",
         [] { return kvxWriteConfigStream("BEPBIP1;BEPLVL77", 16); },
         {"BEPBIP", "1", "BEPLVL"},
         {}},
        // A capture sets the engine's trigger time-out first; refused, it
        // does not trigger.
        {"capture's trigger time-out",
         [] { return kvxCaptureRawBarcode(nullptr, 400000, 0); },
         {nullptr, nullptr, "TRGSTO"},
         {{}, 0, {[](const Records& r) { return r.captureTimeout; }}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string kept = engine.value(row.engine.refused);
        const Records before = records();
        EXPECT_EQ(row.write(), 262u);
        const Records after = records();
        if (row.engine.taken) {
            EXPECT_EQ(engine.value(row.engine.taken), row.engine.value);
        }
        EXPECT_EQ(engine.value(row.engine.refused), kept);
        if (row.sdk.taken) {
            EXPECT_EQ(row.sdk.taken(after), row.sdk.value);
        }
        for (std::size_t i = 0; i < row.sdk.refused.size(); ++i)
            EXPECT_EQ(row.sdk.refused[i](after), row.sdk.refused[i](before))
                << "the SDK's record " << i + 1 << " of the refused setting";
    }
    const auto commands = engine.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "\x16T\r."), 0) << "no trigger";
}

// The host port's line, as the driver has it.
_tagRS232_PORT_CONFIG hostLine(CImager& driver) {
    _tagRS232_PORT_CONFIG port{};
    EXPECT_EQ(driver.GetCommPortConfig(&port), 1);
    return port;
}

// A setting the engine does not know (ENQ) is reported as such (16); what
// it took is in force.
TEST_F(EngineSession, ASettingTheEngineDoesNotKnowIsReported) {
    engine.forget("RSLENA");
    EXPECT_EQ(kvxEnableDisableSymbology(19, 0), 16u);
    EXPECT_EQ(engine.value("RSSENA"), "0");
    EXPECT_EQ(engine.value("RSEENA"), "0");

    engine.forget("SEQ_EN");
    engine.forget("SEQBLK");
    EXPECT_EQ(kvxSetConfigItemToDefaults(KVX_ITEM_SEQUENCE_MODE), 16u) << "SEQDFT unknown";

    // A symbology option the engine does not know keeps its cached bit.
    SymbologyRecord code39{20, 0x1, 0, 0, 0};
    ASSERT_EQ(kvxReadSymbologyConfig(1, 5, &code39), 0u);
    ASSERT_EQ(code39.flags & 0x30, 0u) << "no check digit append, no full ASCII";
    engine.forget("C39ASC");
    code39.flags |= 0x30;
    EXPECT_EQ(kvxWriteSymbologyConfig(5, &code39), 16u);
    EXPECT_EQ(engine.value("C39APP"), "1");
    EXPECT_EQ(session().cache.symbology.code39.flags & 0x30, 0x10u);

    // The host's port follows the rate the engine took and keeps the word
    // format the engine does not know, so the link lives.
    engine.forget("232WRD");
    const uint32_t dataBits = session().serialCache.dataBits;
    SerialPortConfig serial{24, 57600, 7, 'E', 1, 0};
    EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &serial), 16u);
    EXPECT_EQ(engine.rate(), 57600u);
    const _tagRS232_PORT_CONFIG port = hostLine(*driver);
    EXPECT_EQ(port.baudRate, 57600u);
    EXPECT_EQ(port.dataBits, 8u);
    EXPECT_EQ(port.parity, 0u);
    EXPECT_EQ(session().serialCache.baudRate, 57600u);
    EXPECT_EQ(session().serialCache.dataBits, dataBits);
    BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the link lives";
}

// The mirror of the serial case above: the engine refuses the rate (outside
// the range it is told to take) and takes the word format. The write says
// so (262), whether or not the refusal names the tag; the host's port keeps
// its rate and follows the word format the reply names as taken, so the
// link lives (the engine hears only its own word format). Each pass starts
// with both ends at 8N1.
TEST_F(EngineSession, TheHostKeepsTheRateTheEngineRefused) {
    engine.setRange("232BAD", 0, 5);
    engine.setHearsWordFormat(true);
    const uint32_t rate = engine.rate();
    for (const bool unnamed : {false, true}) {
        SCOPED_TRACE(unnamed ? "the refusal names no tag" : "the refusal names the rate");
        engine.setValue("232WRD", "2");
        _tagRS232_PORT_CONFIG start = hostLine(*driver);
        start.dataBits = 8;
        start.parity = 0;
        ASSERT_EQ(driver->SetCommPortConfig(&start), 1);
        session().serialCache.dataBits = 8;
        session().serialCache.parity = 'N';
        engine.setUnnamedRefusals(unnamed);
        SerialPortConfig serial{24, 57600, 7, 'E', 1, 0};
        EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &serial), 262u);
        EXPECT_EQ(engine.rate(), rate);
        const _tagRS232_PORT_CONFIG port = hostLine(*driver);
        EXPECT_EQ(port.baudRate, rate) << "the host's port keeps the engine's rate";
        EXPECT_EQ(port.dataBits, 7u);
        EXPECT_EQ(port.parity, 2u);
        EXPECT_EQ(session().serialCache.dataBits, 7u);
        EXPECT_NE(session().serialCache.baudRate, 57600u);
        BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the link lives";
    }
}

// An engine that takes part of a line and answers unreadably: the host
// looks for it on each line it may be on, every mix of the asked and the
// old rate and word format, finds it, and holds what it found.
TEST_F(EngineSession, AfterAnUnreadableAnswerTheHostLooksForTheEngineOnEveryMix) {
    engine.setHearsWordFormat(true);
    const struct {
        const char* name;
        std::function<void()> engineTakes;  // its own make-up: what it refuses
    } cases[] = {
        {"the word format, not the rate", [&] { engine.setRange("232BAD", 9, 12); }},
        {"the rate, not the word format", [&] { engine.setRange("232WRD", 2, 2); }},
        {"both", [] {}},
        {"neither",
         [&] {
             engine.setRange("232BAD", 9, 12);
             engine.setRange("232WRD", 2, 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setRange("232BAD", 0, 12);
        engine.setRange("232WRD", 0, 14);
        ASSERT_TRUE(engine.setRate(115200));
        engine.setValue("232WRD", "2");
        _tagRS232_PORT_CONFIG start{115200, 0, 0, 8, 0, 1};
        ASSERT_EQ(driver->SetCommPortConfig(&start), 1);
        session().serialCache = {24, 115200, 8, 'N', 1, 0};
        c.engineTakes();
        // Every answer garbled: nothing of it tells what the engine took.
        engine.setAnswerRule([](std::string_view body, const std::string& answer) {
            return sim::EngineDevice::Answer{body.starts_with("232BAD") ? "#garbled#" : answer, {}};
        });
        SerialPortConfig serial{24, 9600, 8, 'E', 1, 0};
        EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &serial), 4u);
        engine.setAnswerRule(nullptr);
        const _tagRS232_PORT_CONFIG port = hostLine(*driver);
        EXPECT_EQ(port.baudRate, engine.rate());
        const bool even = engine.value("232WRD") == "5";
        EXPECT_EQ(port.parity, even ? 2u : 0u);
        EXPECT_EQ(session().serialCache.baudRate, engine.rate());
        EXPECT_EQ(session().serialCache.parity, even ? uint32_t{'E'} : uint32_t{'N'});
        BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the link lives";
    }
}

// A write gives the caller's record back with what the engine took, and
// leaves the caller's value where the engine refused one.
TEST_F(EngineSession, TheCallersRecordKeepsWhatTheEngineRefused) {
    ImageAcquisitionConfig acquisition{};
    acquisition.size = sizeof acquisition;
    acquisition.mask = 0xA0;
    acquisition.fixedGain = 9;  // refused: out of range
    acquisition.frameRate = 15;
    const int32_t gain = session().imgAcqu.fixedGain;
    ASSERT_NE(gain, 9);
    EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_IMAGE_ACQUISITION, &acquisition), 262u);
    EXPECT_EQ(acquisition.fixedGain, 9);
    EXPECT_EQ(acquisition.frameRate, 15);
    // The SDK keeps what the engine took, and the engine's value where it
    // refused.
    EXPECT_EQ(session().imgAcqu.frameRate, 15);
    EXPECT_EQ(session().imgAcqu.fixedGain, gain);
}

// A setting read from the cache after a refused write is the engine's, not
// the refused one: a Code 39 read of its minimum length also returns the
// maximum, from the cache.
TEST_F(EngineSession, AReadAfterARefusedWriteShowsTheEnginesValue) {
    SymbologyRecord code39{20, 0x7, 0, 0, 0};
    ASSERT_EQ(kvxReadSymbologyConfig(1, 5, &code39), 0u);
    const int32_t maxLength = code39.maxLength;
    SymbologyRecord refused{20, 0x4, 0, 0, 99};
    EXPECT_EQ(kvxWriteSymbologyConfig(5, &refused), 262u);
    SymbologyRecord back{20, 0x2, 0, -5, -5};
    ASSERT_EQ(kvxReadSymbologyConfig(1, 5, &back), 0u);
    EXPECT_EQ(back.maxLength, maxLength);
    EXPECT_EQ(engine.value("C39MAX"), std::to_string(maxLength));
}

TEST_F(EngineSession, ReadAllAndStream) {
    AllConfig all{};
    all.size = KVX_SIZEOF_ALL_CONFIG;
    ASSERT_EQ(kvxReadConfigItem(1, 10, &all), 0u);
    EXPECT_EQ(all.beeper.beeperVolume, std::stoi(defaultOf("BEPLVL")));
    EXPECT_EQ(all.power.triggerTimeout, std::stoi(defaultOf("TRGSTO")));
    EXPECT_EQ(all.symbology.pdf417.maxLength, std::stoi(defaultOf("PDFMAX")));
    EXPECT_EQ(all.symbology.code39.flags & 1, 1u);
    EXPECT_STREQ(all.version.firmwareRevision, "1.150.1.1");
    EXPECT_STREQ(all.version.deviceName, "Peltrix");

    std::vector<char> stream(16384);
    uint32_t length = 0;
    ASSERT_EQ(kvxReadConfigStream(stream.data(), static_cast<uint32_t>(stream.size()), &length),
              0u);
    const std::string text(stream.data(), length);
    EXPECT_NE(text.find("BEPLVL2\x06"), std::string::npos);
    EXPECT_EQ(text.find("232BAD"), std::string::npos);
    EXPECT_EQ(text.find("REV_"), std::string::npos);
}

// The handshake entry a line write adds itself (the machine's hardware
// flow) is not the caller's: an engine that does not know it still moves
// to the caller's rate and word format, and the write succeeds. A refusal
// of the caller's rate fails it.
TEST_F(EngineSession, AHandshakeTheSdkAddsDoesNotFailALineWrite) {
    session().hardwareFlow = true;
    engine.forget("232CTS");
    SerialPortConfig serial{24, 57600, 8, 'E', 1, 0};
    mark();
    EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &serial), 0u);
    // The line, then the probe on it and the handshake asked: where the
    // engine is and what it runs, as it shows.
    EXPECT_EQ(bodies(), (std::vector<std::string>{"232BAD8;232CTS1;232WRD5", "", "232CTS?"}));
    EXPECT_EQ(engine.rate(), 57600u);
    EXPECT_EQ(hostLine(*driver).baudRate, 57600u);
    EXPECT_EQ(hostLine(*driver).parity, 2u);
    EXPECT_EQ(session().serialCache.baudRate, 57600u);

    engine.setRange("232BAD", 0, 7);
    serial = {24, 115200, 8, 'E', 1, 0};
    EXPECT_EQ(kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &serial), 262u) << "the caller's rate";
    EXPECT_EQ(engine.rate(), 57600u);
    EXPECT_EQ(hostLine(*driver).baudRate, 57600u);
    EXPECT_EQ(session().serialCache.baudRate, 57600u);
}

// The defaults of everything leave the engine on its line: the line goes to
// the defaults and back wherever the engine took any part of the default
// line, so a part it refused, or the handshake the SDK adds that it does
// not know, does not keep it at the defaults. A refused defaults command
// fails.
TEST_F(EngineSession, DefaultsOfAllGiveTheLineBackWhateverPartOfItTheEngineTook) {
    const struct {
        const char* name;
        std::function<void()> setup;
        const char* toTheDefaults;  // the line command sent first
    } cases[] = {
        {"the handshake the SDK adds is unknown",
         [&] {
             session().hardwareFlow = true;
             engine.forget("232CTS");
         },
         "232BAD9;232CTS1;232WRD2"},
        {"the rate taken, the word format refused", [&] { engine.setRange("232WRD", 3, 14); },
         "232BAD9;232WRD2"},
        {"the word format taken, the rate refused", [&] { engine.setRange("232BAD", 0, 8); },
         "232BAD9;232WRD2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session().hardwareFlow = false;
        engine.setRange("232BAD", 0, 12);
        engine.setRange("232WRD", 0, 14);
        SerialPortConfig serial{24, 57600, 8, 'E', 1, 0};
        ASSERT_EQ(kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &serial), 0u);
        c.setup();
        engine.setValue("BEPLVL", "7");
        mark();
        EXPECT_EQ(kvxSetConfigItemToDefaults(KVX_ITEM_ALL), 0u);
        const auto sent = bodies();
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.toTheDefaults), sent.end())
            << "to the defaults first";
        EXPECT_EQ(engine.value("BEPLVL"), defaultOf("BEPLVL"));
        EXPECT_EQ(engine.rate(), 57600u);
        EXPECT_EQ(engine.value("232WRD"), "5");
        EXPECT_EQ(hostLine(*driver).baudRate, 57600u);
        EXPECT_EQ(hostLine(*driver).parity, 2u);
        BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the next command";
    }

    engine.setMode(sim::EngineDevice::Mode::Nak);
    EXPECT_EQ(kvxSetConfigItemToDefaults(KVX_ITEM_ALL), 262u);
    EXPECT_EQ(engine.rate(), 57600u);
    EXPECT_EQ(hostLine(*driver).baudRate, 57600u);
    engine.setMode(sim::EngineDevice::Mode::Normal);
    BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
    EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u);
}

// A capture's time-out the engine does not know, or answers with no
// answer, leaves it on its own time-out: the capture goes on, and the SDK
// keeps the time-out it knew. One the engine refuses stops the capture,
// whether or not its refusal names the tag.
TEST_F(EngineSession, ACaptureGoesOnWhenTheEngineDoesNotTakeItsTimeOut) {
    using Mode = sim::EngineDevice::Mode;
    // The hardware line pulls the trigger: no decode comes back to stand in
    // the next command's answer (this session runs no read thread).
    static int pulls;
    pulls = 0;
    session().hardwareTrigger = [](int on) { pulls += on; };
    auto triggers = [] { return pulls; };
    const int32_t kept = connection().triggerTimeout;
    const struct {
        const char* name;
        std::function<void()> setup;
        int32_t timeout;
        uint32_t result;
        bool triggered;
    } cases[] = {
        {"unknown", [&] { engine.forget("TRGSTO"); }, 5000, 0, true},
        {"no answer", [&] { engine.setMode(Mode::Garbage); }, 5000, 0, true},
        {"refused",
         [&] {
             engine.setValue("TRGSTO", "6000");
             engine.setRange("TRGSTO", 0, 300000);
         },
         400000, 262, false},
        {"refused, naming no tag",
         [&] {
             engine.setValue("TRGSTO", "6000");
             engine.setRange("TRGSTO", 0, 300000);
             engine.setUnnamedRefusals(true);
         },
         400000, 262, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setMode(Mode::Normal);
        engine.setUnnamedRefusals(false);
        c.setup();
        const auto before = triggers();
        EXPECT_EQ(kvxCaptureRawBarcode(nullptr, c.timeout, 0), c.result);
        EXPECT_EQ(triggers() - before, c.triggered ? 1 : 0);
        EXPECT_EQ(connection().triggerTimeout, kept);
        if (c.result) {
            EXPECT_EQ(engine.value("TRGSTO"), "6000");
        }
    }
}

// The working mode a capture needs (unbuffered, with decode headers) is the
// engine's only once its answer shows it took it: an engine that refuses
// it, does not know it or gives no answer is asked again at each capture,
// and no more once it took it.
TEST_F(EngineSession, EachCaptureAsksForTheWorkingModeUntilTheEngineTakesIt) {
    using Mode = sim::EngineDevice::Mode;
    static int pulls;
    pulls = 0;
    session().hardwareTrigger = [](int on) { pulls += on; };
    const std::string workingMode = "BUFMOD0;SHWNRD1;DECHDR1;HIBAUD1";
    auto askedFor = [&] {
        const auto sent = bodies();
        return std::count(sent.begin(), sent.end(), workingMode);
    };
    engine.setValue("BUFMOD", "1");  // buffered
    const struct {
        const char* name;
        std::function<void()> setup;
    } untaken[] = {
        {"refused", [&] { engine.setRange("BUFMOD", 1, 1); }},
        {"refused again", [] {}},
        {"unknown", [&] { engine.forget("BUFMOD"); }},
        {"no answer", [&] { engine.setMode(Mode::Garbage); }},
    };
    for (const auto& c : untaken) {
        SCOPED_TRACE(c.name);
        c.setup();
        mark();
        EXPECT_EQ(kvxCaptureRawBarcode(nullptr, -1, 0), 0u);
        EXPECT_EQ(askedFor(), 1);
    }
    EXPECT_EQ(pulls, 4) << "every capture triggered";

    engine.setMode(Mode::Normal);
    engine.setValue("BUFMOD", "1");
    mark();
    EXPECT_EQ(kvxCaptureRawBarcode(nullptr, -1, 0), 0u);
    EXPECT_EQ(askedFor(), 1);
    EXPECT_EQ(engine.value("BUFMOD"), "0") << "taken";
    mark();
    EXPECT_EQ(kvxCaptureRawBarcode(nullptr, -1, 0), 0u);
    EXPECT_EQ(askedFor(), 0) << "the engine has it already";
}

// An engine whose answers are none of the settings sent (garbled bytes):
// no write succeeds, nothing of the answer is cached, and the host stays on
// the engine's line, so the next command is answered once the engine
// answers again.
TEST_F(EngineSession, AnAnswerThatIsNoneIsNoSuccess) {
    using Mode = sim::EngineDevice::Mode;
    const struct {
        const char* name;
        std::function<uint32_t()> call;
    } cases[] = {
        {"the serial item",
         [] {
             SerialPortConfig serial{24, 9600, 8, 'N', 1, 0};
             return kvxWriteConfigItem(KVX_ITEM_SERIAL_PORT, &serial);
         }},
        {"the beeper",
         [] { return writeItem<BeeperConfig>(0, 0x8, [](auto& r) { r.beeperVolume = 3; }); }},
        {"a symbology",
         [] {
             SymbologyRecord r{20, 0x6, 0, 5, 20};
             return kvxWriteSymbologyConfig(5, &r);
         }},
        {"the configuration stream", [] { return kvxWriteConfigStream("BEPLVL3", 7); }},
        {"the sequence defaults",
         [] { return kvxSetConfigItemToDefaults(KVX_ITEM_SEQUENCE_MODE); }},
        {"the defaults of all", [] { return kvxSetConfigItemToDefaults(KVX_ITEM_ALL); }},
    };
    session().serialCache = {24, 115200, 8, 'N', 1, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Records before = records();
        engine.setMode(Mode::Garbage);
        EXPECT_EQ(c.call(), 4u);
        const Records after = records();
        EXPECT_TRUE(learnedNothing(before.cache, after.cache)) << "nothing cached";
        EXPECT_EQ(engine.rate(), 115200u);
        EXPECT_EQ(hostLine(*driver).baudRate, 115200u);
        EXPECT_EQ(session().serialCache.baudRate, 115200u);
        engine.setMode(Mode::Normal);
        BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the next command";
    }
}

TEST_F(EngineSession, SerialWriteMovesBothEnds) {
    SerialPortConfig serial{24, 57600, 8, 'E', 1, 0};
    ASSERT_EQ(kvxWriteConfigItem(6, &serial), 0u);
    EXPECT_EQ(engine.rate(), 57600u);
    SerialPortConfig back{24, 0, 0, 0, 0, 0};
    ASSERT_EQ(kvxReadConfigItem(1, 6, &back), 0u) << "the link survives the change";
    EXPECT_EQ(back.baudRate, 57600u);
    EXPECT_EQ(back.dataBits, 8u);
    EXPECT_EQ(back.parity, static_cast<uint32_t>('E'));
    ASSERT_EQ(kvxSetConfigItemToDefaults(6), 0u);
    EXPECT_EQ(engine.rate(), 115200u);
    ASSERT_EQ(kvxReadConfigItem(1, 6, &back), 0u);
    EXPECT_EQ(back.baudRate, 115200u);
}

// A caller's menu message that moves the engine's line: the host's port,
// the serial cache and the handshake follow what the engine's answer shows
// it took, so the next command is answered; a line the engine refused, or
// an answer that is none, leaves the host where the engine is, and the
// result says the engine did not take it. The bytes sent and the reply
// handed back are the engine's own.
TEST_F(EngineSession, AMessageThatMovesTheLineTakesTheHostAlong) {
    using Mode = sim::EngineDevice::Mode;
    struct Case {
        const char* name;
        std::string message;
        int32_t raw;
        bool replyBuffer;
        Mode mode;
        uint32_t result;
        std::string reply;  // handed back (with a reply buffer)
        uint32_t rate;      // of engine and host afterwards
        char parity;        // of host and cache afterwards
        bool flow;          // RTS/CTS afterwards
        // The engine names each tag in the caller's letters.
        bool tagsAsSent = false;
    };
    const Case cases[] = {
        {"a rate", "232BAD5.", 0, true, Mode::Normal, 0, "232BAD5\x06.", 9600, 'N', false},
        {"a rate, no reply buffer", "232BAD6", 0, false, Mode::Normal, 0, "", 19200, 'N', false},
        {"a rate in small letters", "232bad4.", 0, true, Mode::Normal, 0, "232BAD4\x06.", 4800, 'N',
         false},
        {"a rate in small letters, answered in them", "232bad4.", 0, true, Mode::Normal, 0,
         "232bad4\x06.", 4800, 'N', false, true},
        {"a rate in a frame sent raw", "\x16M\r232BAD8!", 1, true, Mode::Normal, 0, "232BAD8\x06.",
         57600, 'N', false},
        {"rate and word format", "232BAD7;232WRD5", 0, true, Mode::Normal, 0,
         "232BAD7\x06;232WRD5\x06.", 38400, 'E', false},
        {"the handshake", "232CTS1", 0, true, Mode::Normal, 0, "232CTS1\x06.", 115200, 'N', true},
        {"a rate refused", "232BAD5.", 0, true, Mode::Nak, 262, "232BAD5\x15.", 115200, 'N', false},
        // Not sent: no rate of the table, which the host could follow.
        {"a rate no table has", "232BAD13.", 0, true, Mode::Normal, 268, "", 115200, 'N', false},
        {"every entry refused", "232BAD5;232WRD5", 0, false, Mode::Nak, 262, "", 115200, 'N',
         false},
        {"a query", "232BAD?", 0, true, Mode::Normal, 0, "232BAD9\x06.", 115200, 'N', false},
        {"a garbled answer", "232BAD5", 0, true, Mode::Garbage, 4, "#garbled#", 115200, 'N', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Engine and host at 115200 8N1 without the handshake.
        engine.setMode(Mode::Normal);
        ASSERT_TRUE(engine.setRate(115200));
        engine.setValue("232WRD", "2");
        engine.setValue("232CTS", "0");
        session().hardwareFlow = false;
        driver->UseHardwareFlowControl(0);
        _tagRS232_PORT_CONFIG port = {115200, 0, 0, 8, 0, 1};
        ASSERT_EQ(driver->SetCommPortConfig(&port), 1);
        session().serialCache = {24, 115200, 8, 'N', 1, 0};
        engine.setMode(c.mode);
        engine.setTagsAsSent(c.tagsAsSent);
        mark();

        char reply[64] = {};
        uint32_t length = 0;
        const auto size = static_cast<uint32_t>(c.message.size());
        const uint32_t result =
            c.replyBuffer ? kvxSendMessage(c.message.data(), size, c.raw, reply, 64, &length)
                          : kvxSendMessage(c.message.data(), size, c.raw, nullptr, 0, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(reply, length), c.reply);
        const std::string framed =
            c.raw ? c.message : "\x16M\r" + c.message + (c.message.ends_with('.') ? "" : ".");
        const auto frames = engine.commands();
        if (c.result == 268) {
            EXPECT_EQ(frames.size(), mark_) << "nothing sent";
        } else {
            ASSERT_GT(frames.size(), mark_);
            EXPECT_EQ(frames.at(mark_), framed) << "the bytes as the caller gave them";
        }

        EXPECT_EQ(engine.rate(), c.rate);
        port = hostLine(*driver);
        EXPECT_EQ(port.baudRate, c.rate);
        EXPECT_EQ(port.parity, DriverParityCode(static_cast<unsigned char>(c.parity)));
        EXPECT_EQ(port.rtsControl, c.flow ? 2u : 1u) << "RTS/CTS";
        EXPECT_EQ(session().hardwareFlow, c.flow);
        EXPECT_EQ(session().serialCache.baudRate, c.rate);
        EXPECT_EQ(session().serialCache.parity, static_cast<unsigned char>(c.parity));
        engine.setMode(Mode::Normal);
        BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the next command";
    }

    // A configuration stream that sets the line takes the host along too,
    // in the caller's letters as in capitals.
    struct Stream {
        std::string text;
        bool tagsAsSent;
        uint32_t rate;
    };
    for (const Stream& stream :
         {Stream{"BEPLVL3;232BAD5", false, 9600}, Stream{"beplvl2;232bad7", true, 38400}}) {
        SCOPED_TRACE(stream.text);
        engine.setTagsAsSent(stream.tagsAsSent);
        EXPECT_EQ(
            kvxWriteConfigStream(stream.text.data(), static_cast<uint32_t>(stream.text.size())),
            0u);
        EXPECT_EQ(engine.rate(), stream.rate);
        EXPECT_EQ(hostLine(*driver).baudRate, stream.rate);
        BeeperConfig beeper{24, 0x8, 0, 0, 0, 0};
        EXPECT_EQ(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0u) << "the next command";
    }
}

// Every symbology: its write tags reach the engine and read back into the
// same record bits and lengths.
TEST_F(EngineSession, SymbologyTablesAgainstTheEngine) {
    for (const SymbologyTags& row : symbologyTable()) {
        SCOPED_TRACE(row.name);
        if (row.kind == SubRecord::Ocr)
            continue;  // below
        uint32_t flags = 0;
        for (const FlagTag& f : row.writeFlags)
            flags |= f.kind == FlagKind::CheckThree ? 0x6u : 1u << f.bit;
        SymbologyRecord record{static_cast<int32_t>(subRecordSize(row.kind)), 0x7, flags, 0, 0};
        if (row.kind == SubRecord::Lengths) {
            const auto [low, high] = rangeOf(row.minTag);
            record.minLength = static_cast<int32_t>(low + 1);
            record.maxLength = static_cast<int32_t>(high - 1);
        }
        mark();
        ASSERT_EQ(kvxWriteSymbologyConfig(row.index, &record), 0u);
        ASSERT_EQ(bodies().size(), 1u);
        for (const FlagTag& f : row.writeFlags)
            EXPECT_EQ(engine.value(f.tag), f.kind == FlagKind::CheckThree ? "2" : "1") << f.tag;
        if (row.kind == SubRecord::Lengths) {
            EXPECT_EQ(engine.value(row.minTag), std::to_string(record.minLength));
            EXPECT_EQ(engine.value(row.maxTag), std::to_string(record.maxLength));
        }
        SymbologyRecord back{record.size, 0x7, 0, -5, -5};
        ASSERT_EQ(kvxReadSymbologyConfig(1, row.index, &back), 0u);
        uint32_t expected = flags;
        if (row.index == 32)
            expected |= 0x2;  // a set MSI check reads back as both check bits
        if (row.index == 19)
            expected |= 0x1;  // any GS1 DataBar variant is the enable switch
        if (row.index == 21 || row.index == 22)
            expected = session().cache.symbology.upcE.flags;  // shared with the other UPC-E
        EXPECT_EQ(back.flags, expected);
        if (row.kind == SubRecord::Lengths) {
            EXPECT_EQ(back.minLength, record.minLength);
            EXPECT_EQ(back.maxLength, record.maxLength);
        }
        // And cleared again.
        record.flags = 0;
        ASSERT_EQ(kvxWriteSymbologyConfig(row.index, &record), 0u);
        ASSERT_EQ(kvxReadSymbologyConfig(1, row.index, &back), 0u);
        if (row.index != 21 && row.index != 22) {
            EXPECT_EQ(back.flags, 0u);
        }
    }
}

// A whole symbology write whose answer comes after the exchange's wait,
// with a pause inside it and a decode glued in: the late answer is read
// to its end, so the write counts as taken, and the decode reaches the
// caller as one.
TEST_F(EngineSession, ALateAnswerToAWholeSymbologyWriteIsReadToItsEnd) {
    const std::string frame = sim::EngineDevice::packet("MSGGET", "0004Cj0\x1DSCAN");
    engine.setAnswerRule([&](std::string_view body, const std::string& answer) {
        if (!body.starts_with("C39ENA"))
            return sim::EngineDevice::Answer{answer, {}};
        const std::size_t half = answer.size() / 2;
        return sim::EngineDevice::Answer{answer.substr(0, half) + frame + answer.substr(half),
                                         std::chrono::milliseconds(2700), half + frame.size(),
                                         std::chrono::milliseconds(300)};
    });
    SymbologyConfig all{};
    all.size = sizeof all;
    all.code39 = {20, 0x1, 0x1, 0, 0};
    ASSERT_EQ(kvxWriteSymbologyConfig(kAllSymbologies, &all), 0u);
    EXPECT_EQ(engine.value("C39ENA"), "1");
    EXPECT_EQ(session().cache.symbology.code39.flags, 0x1u);
    EXPECT_EQ(session().cache.symbology.code39.mask & 0x1, 0x1u) << "known: the engine took it";
    unsigned char pending[4097] = {};
    uint32_t length = 0;
    DataType_t type = DATA_TYPE_OTHER;
    ASSERT_EQ(driver->DataPending(pending, 4096, &length, &type), 1);
    EXPECT_EQ(type, DATA_TYPE_MESSAGE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending), length), "MSGGET0004Cj0\x1DSCAN");
}

TEST_F(EngineSession, UpcEReadsShareTheGroup) {
    SymbologyFlagsRecord e1{12, 0x1, 0};
    ASSERT_EQ(kvxReadSymbologyConfig(1, 22, &e1), 0u);
    EXPECT_EQ(bodies(), std::vector<std::string>{"UE1?;UPE?"});
    mark();
    SymbologyConfig all{};
    all.size = 1600;
    ASSERT_EQ(kvxReadSymbologyConfig(1, 100, &all), 0u);
    const std::string body = bodies().at(0);
    const auto e0 = body.find("UE0?;UPE?");
    EXPECT_NE(e0, std::string::npos);
    EXPECT_NE(body.find("UE1?", e0), std::string::npos);
    EXPECT_EQ(body.find("UPE?", e0 + 6), std::string::npos) << "no second UPE";
    EXPECT_EQ(all.upcE.flags & 1, 1u) << "UPC-E0 on by default";
    EXPECT_EQ(all.upcE.flags & (1u << 12), 0u) << "UPC-E1 off by default";
}

TEST_F(EngineSession, OcrRecord) {
    OcrRecord ocr{};
    ocr.size = 848;
    ocr.mask = 0x1F8;
    ocr.mode = 2;
    ocr.direction = 1;
    std::strcpy(ocr.templateText, "dd\"d");
    std::strcpy(ocr.groupG, "AB");
    std::strcpy(ocr.groupH, "CD");
    std::strcpy(ocr.checkChars, "0123");
    ASSERT_EQ(kvxWriteSymbologyConfig(15, &ocr), 0u);
    EXPECT_EQ(bodies(), std::vector<std::string>{"OCRENA2;OCRDIR1;OCRTMP\"ddd\";OCRGPG\"AB\";"
                                                 "OCRGPH\"CD\";OCRCHK\"0123\""});
    OcrRecord back{};
    back.size = 848;
    back.mask = 0x1F8;
    ASSERT_EQ(kvxReadSymbologyConfig(1, 15, &back), 0u);
    EXPECT_EQ(back.mode, 2);
    // The quotes delimit the texts; the engine keeps the texts alone.
    EXPECT_STREQ(back.templateText, "ddd");
    EXPECT_STREQ(back.checkChars, "0123");

    // A template as long as its field takes goes out and comes back whole.
    std::memset(ocr.templateText, 'x', 255);
    ocr.templateText[255] = '\0';
    ASSERT_EQ(kvxWriteSymbologyConfig(15, &ocr), 0u);
    ASSERT_EQ(kvxReadSymbologyConfig(1, 15, &back), 0u);
    EXPECT_EQ(std::string(back.templateText), std::string(255, 'x'));
}

TEST_F(EngineSession, EnableDefaultsAndRanges) {
    mark();
    ASSERT_EQ(kvxEnableDisableSymbology(100, 0), 0u);
    for (const SymbologyTags& row : symbologyTable()) {
        for (const std::string& tag : row.enableTags) {
            EXPECT_EQ(engine.value(tag), "0") << tag;
        }
    }
    ASSERT_EQ(kvxEnableDisableSymbology(100, 1), 0u);
    EXPECT_EQ(bodies().back(), "ALLENA");
    EXPECT_EQ(engine.value("C39ENA"), "1");
    mark();
    ASSERT_EQ(kvxEnableDisableSymbology(19, 1), 0u);
    EXPECT_EQ(bodies(), std::vector<std::string>{"RSSENA1;RSLENA1;RSEENA1"});

    SymbologyRecord code39{20, 0x7, 0x3F, 3, 20};
    ASSERT_EQ(kvxWriteSymbologyConfig(5, &code39), 0u);
    ASSERT_EQ(kvxSetSymbologyDefaults(100), 0u);
    for (const sim::EngineTag& t : sim::engineTags()) {
        const std::string tag = t.tag;
        if (tag.starts_with("C39") || tag.starts_with("CBR") || tag.starts_with("UPE")) {
            EXPECT_EQ(engine.value(tag), t.defaultValue) << tag;
        }
    }

    int32_t mins[47], maxs[47];
    std::fill(std::begin(mins), std::end(mins), 77);
    std::fill(std::begin(maxs), std::end(maxs), 77);
    ASSERT_EQ(kvxReadSymbologyRangeMaxMin(100, mins, maxs), 0u);
    for (const SymbologyTags& row : symbologyTable()) {
        const auto [low, high] = rangeOf(row.minTag);
        EXPECT_EQ(mins[row.index], row.rangeTag.empty() ? -1 : low) << row.name;
        EXPECT_EQ(maxs[row.index], row.rangeTag.empty() ? -1 : high) << row.name;
    }
    int32_t min = 0, max = 0;
    ASSERT_EQ(kvxReadSymbologyRangeMaxMin(5, &min, &max), 0u);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 48);
    mark();
    EXPECT_EQ(kvxReadSymbologyRangeMaxMin(1, &min, &max), 279u);
    EXPECT_TRUE(bodies().empty());
}

}  // namespace
