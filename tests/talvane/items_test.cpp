// The configuration items against a scripted engine: the exact command
// bodies for a table of masks, and the record bytes after canned replies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "async.h"
#include "items.h"
#include "menu.h"
#include "scripted_engine.h"
#include "session.h"
#include "talvane.h"

using namespace talvane;
using namespace talvane_test;

namespace {

// allFirmware marks every firmware feature flag as present, and illumination sets both identity
// flags that the decoder illumination queries depend on.
class Items : public ScriptedSession {
protected:
    void allFirmware() { session().firmware.fill(true); }
    void illumination() {
        session().identity.extendedIdentity = true;
        session().identity.illuminationSelection = true;
    }
};

// One table row. setup changes the session before the call, call runs one item function and
// returns its code, and bodies lists in order the command bodies the engine must receive. An empty
// list means nothing was sent.
struct BodyCase {
    const char* name;
    std::function<void(Session&)> setup;  // engine conditions
    std::function<uint32_t()> call;
    uint32_t result;
    std::vector<std::string> bodies;
};

// Zero-fills a record and sets only its size and mask, the two fields every item function checks
// first.
template <class Record>
Record make(uint32_t size, uint32_t mask) {
    Record r{};
    r.size = size;
    r.mask = mask;
    return r;
}

TEST_F(Items, ReadersAskForTheSelectedFields) {
    auto none = [](Session&) {};
    auto fw = [](Session& s) { s.firmware.fill(true); };
    auto full = [](Session& s) {
        s.firmware.fill(true);
        s.identity.extendedIdentity = true;
        s.identity.illuminationSelection = true;
    };
    // A first argument of 1 asks for current values, whose bodies end in ?, and 0 asks for
    // defaults, which end in ^. The engine answers everything with ".", which decodes nothing, so
    // a read that sends something returns 4. The table pins down which mask bits become which
    // queries for each record size.
    const BodyCase cases[] = {
        {"beeper all",
         none,
         [] {
             auto r = make<BeeperConfig>(24, 0xF);
             return kvxReadConfigItem(1, 0, &r);
         },
         4,
         {"BEP?;MNUBEP?"}},
        {"beeper two defaults",
         none,
         [] {
             // Mask 0x5 asks for two of the four fields, while 0xF above asks for the whole BEP
             // group with one query.
             auto r = make<BeeperConfig>(24, 0x5);
             return kvxReadConfigItem(0, 0, &r);
         },
         4,
         {"BEPDEC^;MNUBEP^"}},
        {"beeper unknown bit",
         none,
         [] {
             // An unknown bit alone sends nothing yet still returns 4. Mask 0 returns 15, and a
             // 25-byte record returns 260.
             auto r = make<BeeperConfig>(24, 0x10);
             return kvxReadConfigItem(1, 0, &r);
         },
         4,
         {}},
        {"beeper mask 0",
         none,
         [] {
             auto r = make<BeeperConfig>(24, 0);
             return kvxReadConfigItem(1, 0, &r);
         },
         15,
         {}},
        {"beeper size",
         none,
         [] {
             auto r = make<BeeperConfig>(25, 0xF);
             return kvxReadConfigItem(1, 0, &r);
         },
         260,
         {}},
        {"cf2d has no beeper",
         [](Session& s) { std::strcpy(s.identity.deviceName, "cf2d"); },
         [] {
             // For a device whose name is set to this string, a beeper write returns 0 and sends
             // nothing.
             auto r = make<BeeperConfig>(24, 0xF);
             return kvxWriteConfigItem(0, &r);
         },
         0,
         {}},
        {"trigger",
         none,
         [] {
             auto r = make<TriggerConfig>(16, 0x3);
             return kvxReadConfigItem(1, 1, &r);
         },
         4,
         {"TRGMOD?;TRGSTO?"}},
        {"decoder 48 all",
         none,
         [] {
             // A 48-byte record, written as raw bytes with the mask at offset 4, takes the older
             // decoder layout.
             GuardedBytes r(48);
             r.setWord(4, 0x7FF);
             return kvxReadConfigItem(0, 2, r.data());
         },
         4,
         {"MSG_MX^;SHOTGN^;SCNAIM^;PRTWGT^;DECMOD^;DEC^"}},
        {"decoder centre only",
         none,
         [] {
             auto r = make<DecoderConfig>(64, 0x20);
             return kvxReadConfigItem(1, 2, &r);
         },
         4,
         {"DECWIN?"}},
        {"decoder delays, old firmware",
         none,
         [] {
             auto r = make<DecoderConfig>(64, 0x702);
             // Without firmware flags the delay bits ask for nothing beyond SHOTGN. With every
             // flag and illumination selection, 0x782 adds ENGILL and the three delays.
             return kvxReadConfigItem(1, 2, &r);
         },
         4,
         {"SHOTGN?"}},
        {"decoder delays",
         full,
         [] {
             auto r = make<DecoderConfig>(64, 0x782);
             return kvxReadConfigItem(1, 2, &r);
         },
         4,
         {"SHOTGN?;ENGILL?;DLYADD?;DLYCCT?;DLYCOM?"}},
        {"decoder illumination not selectable",
         none,
         [] {
             auto r = make<DecoderConfig>(64, 0x80);
             const uint32_t result = kvxReadConfigItem(1, 2, &r);
             // When illumination is not selectable, the read sends nothing, returns 0 and sets
             // illuminationLeds to 1. A return of 99 marks a field that was not filled.
             return r.illuminationLeds == 1 ? result : 99;
         },
         0,
         {}},
        {"power 60",
         fw,
         [] {
             auto r = make<PowerConfig>(60, 0x1FFF);
             return kvxReadConfigItem(1, 3, &r);
         },
         4,
         {"TRGMOD?;TRGSTO?;TRGLPT?;PWRLDC?;PWRSPD?;SCNAIM?;SCNADR?;SCNDLY?;SCNAAM?;SDRTIM?;"
          "232LPT?"}},
        {"power 56",
         fw,
         [] {
             // The 56-byte power record asks the same as the 60-byte one, minus SCNAAM.
             GuardedBytes r(56);
             r.setWord(4, 0x1FFF);
             return kvxReadConfigItem(1, 3, r.data());
         },
         4,
         {"TRGMOD?;TRGSTO?;TRGLPT?;PWRLDC?;PWRSPD?;SCNAIM?;SCNADR?;SCNDLY?;SDRTIM?;232LPT?"}},
        {"power host fields only",
         none,
         [] {
             // Bit 0x400 alone is answered without the engine and returns 4.
             auto r = make<PowerConfig>(60, 0x400);
             return kvxReadConfigItem(1, 3, &r);
         },
         4,
         {}},
        {"version",
         full,
         [] {
             auto r = make<VersionInfo>(856, 0xFF);
             return kvxReadConfigItem(1, 4, &r);
         },
         4,
         {"REV_SW?;REV_WA?;REV_BT;REV_DR;REV_SD;ENGFSL"}},
        {"version 536 never asks ENGFSL",
         full,
         [] {
             // A 536-byte version record never asks for ENGFSL, even with every bit set.
             GuardedBytes r(536);
             r.setWord(4, 0x2A);
             return kvxReadConfigItem(1, 4, r.data());
         },
         4,
         {"REV_SW?;REV_BT"}},
        {"version 536 asks every revision, still not ENGFSL",
         full,
         [] {
             GuardedBytes r(536);
             r.setWord(4, 0xFF);
             return kvxReadConfigItem(1, 4, r.data());
         },
         4,
         {"REV_SW?;REV_WA?;REV_BT;REV_DR;REV_SD"}},
        {"version host only",
         none,
         [] {
             // Mask 0x11 selects only fields the host fills, so nothing is sent and the read
             // returns 0.
             auto r = make<VersionInfo>(856, 0x11);
             return kvxReadConfigItem(1, 4, &r);
         },
         0,
         {}},
        {"acquisition",
         none,
         [] {
             // A defaults read of acquisition that decodes nothing returns 13, not 4.
             auto r = make<ImageAcquisitionConfig>(56, 0xFFF);
             return kvxReadConfigItem(0, 7, &r);
         },
         13,
         {"SNPWHT^;SNPDEL^;SNPTRY^;SNPAIM^;SNPLED^;SNPGAN^;SNPEXP^;SNPFRM^;SNPSTY^;IMGVGA^"}},
        {"transfer, new firmware",
         fw,
         [] {
             auto r = make<ImageTransferConfig>(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG, 0x3FFF);
             return kvxReadConfigItem(1, 8, &r);
         },
         4,
         {"IMGBPP?;IMGSUB?;IMGWNL?;IMGWNT?;IMGWNR?;IMGWNB?;IMGHIS?;IMGFMT?;IMGJQF?;IMGEDG?;"
          "IMGGAM?;IMGUSH?;IMGINF?;IMGROT?;IMGFSP?"}},
        {"transfer, old firmware",
         none,
         [] {
             auto r = make<ImageTransferConfig>(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG, 0x3009);
             const uint32_t result = kvxReadConfigItem(1, 8, &r);
             // On old firmware mask 0x3009 asks only IMGBPP and IMGFMT, and the read sets
             // flipImage and speckleFilter to -1.
             return r.flipImage == -1 && r.speckleFilter == -1 ? result : 99;
         },
         4,
         {"IMGBPP?;IMGFMT?"}},
        {"transfer 76 is not a 64-bit size",
         none,
         [] {
             auto r = make<ImageTransferConfig>(76, 0x1);
             // A 76-byte record is accepted on 32-bit builds and refused with 260 where pointers
             // are 8 bytes.
             return kvxReadConfigItem(1, 8, &r);
         },
         sizeof(void*) == 8 ? 260u : 4u,
         {}},
        {"sequence",
         none,
         [] {
             auto r = make<SequenceModeConfig>(544, 0x3);
             return kvxReadConfigItem(1, 9, &r);
         },
         4,
         {"SEQ_EN?;SEQBLK?"}},
        {"sequence nothing selected",
         none,
         [] {
             auto r = make<SequenceModeConfig>(544, 0x4);
             return kvxReadConfigItem(1, 9, &r);
         },
         0,
         {}},
        {"serial",
         none,
         [] {
             SerialPortConfig r{24, 0, 0, 0, 0, 0};
             // The serial item's body is a whole frame with its own prefix and a ! ending, unlike
             // the other items.
             return kvxReadConfigItem(0, 6, &r);
         },
         4,
         {"\x16M\r232^!"}},
        {"item 11",
         none,
         [] {
             auto r = make<BeeperConfig>(24, 0xF);
             // Item 11 is past the last item and returns 15.
             return kvxReadConfigItem(1, 11, &r);
         },
         15,
         {}},
    };
    // Each case starts from a fresh session with the driver attached and an empty send log, so no
    // case can pass firmware flags or identity on to the next.
    for (const BodyCase& c : cases) {
        resetSession();
        attachDriver(&engine);
        engine.sent.clear();
        c.setup(session());
        reply(".");
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(engine.bodies(), c.bodies) << c.name;
    }
}

TEST_F(Items, WritersSendTheSelectedValues) {
    auto none = [](Session&) {};
    auto full = [](Session& s) {
        s.firmware.fill(true);
        s.identity.extendedIdentity = true;
        s.identity.illuminationSelection = true;
    };
    const BodyCase cases[] = {
        {"beeper",
         none,
         [] {
             // The four beeper values are sent in field order.
             BeeperConfig r{24, 0xF, 1, 0, 1, 3};
             return kvxWriteConfigItem(0, &r);
         },
         0,
         {"BEPDEC1;BEPBIP0;MNUBEP1;BEPLVL3"}},
        {"trigger",
         none,
         [] {
             // Mask 0x2 sends only the stop time, 5000. The trigger mode 2 is not sent.
             TriggerConfig r{16, 0x2, 2, 5000};
             return kvxWriteConfigItem(1, &r);
         },
         0,
         {"TRGSTO5000"}},
        {"decoder all",
         full,
         [] {
             // The message size 100 is never sent, DECWIN1 follows the four window corners, and
             // the last two delays come out as 9 then 8.
             DecoderConfig r{64, 0x7FF, 100, 1, 2, 3, 4, 1, 10, 20, 30, 40, 1, 7, 8, 9};
             return kvxWriteConfigItem(2, &r);
         },
         0,
         {"SHOTGN1;SCNAIM2;PRTWGT3;DECMOD4;DECLFT10;DECTOP20;DECRGT30;DECBOT40;DECWIN1;ENGILL1;"
          "DLYADD7;DLYCCT9;DLYCOM8"}},
        {"decoder message size is read only",
         none,
         [] {
             // The message-size bit alone is read-only: nothing is sent, and the write returns 4.
             auto r = make<DecoderConfig>(64, 0x1);
             return kvxWriteConfigItem(2, &r);
         },
         4,
         {}},
        {"power 56 scan-driver time-out",
         none,
         [] {
             // In the 56-byte layout the scan-driver time-out is the word at offset 40.
             GuardedBytes r(56);
             r.setWord(4, 0x100);
             r.setWord(40, 1234);
             return kvxWriteConfigItem(3, r.data());
         },
         0,
         {"SDRTIM1234"}},
        {"version is read only",
         none,
         [] {
             auto r = make<VersionInfo>(856, 0xFF);
             // Writing the version item returns 16 and sends nothing.
             return kvxWriteConfigItem(4, &r);
         },
         16,
         {}},
        {"acquisition never sends the aimer cycle",
         none,
         [] {
             // Of the first nine values, only 5 is not sent.
             ImageAcquisitionConfig r{56, 0xFFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0};
             return kvxWriteConfigItem(7, &r);
         },
         0,
         {"SNPWHT1;SNPDEL2;SNPTRY3;SNPLED4;SNPFRM8;SNPEXP7;SNPGAN6;SNPSTY9;IMGVGA1"}},
        {"transfer encodings",
         full,
         [] {
             // Compression 1 goes out as IMGFMT9 and flipImage 1 as IMGROT2. No IMGBPP appears
             // even though bit 0x1 is set.
             auto r = make<ImageTransferConfig>(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG, 0x301B);
             r.subsample = 1;
             r.compression = 1;
             r.flipImage = 1;
             r.speckleFilter = 3;
             r.bitsPerPixel = 8;
             return kvxWriteConfigItem(8, &r);
         },
         0,
         {"IMGSUB1;IMGHIS0;IMGFMT9;IMGROT2;IMGFSP3"}},
        {"transfer without flip firmware",
         none,
         [] {
             // Without the flip firmware only the format is sent, and compression 0 becomes
             // IMGFMT5.
             auto r = make<ImageTransferConfig>(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG, 0x1008);
             r.compression = 0;
             r.flipImage = 1;
             return kvxWriteConfigItem(8, &r);
         },
         0,
         {"IMGFMT5"}},
        {"sequence without blocks",
         none,
         [] {
             // A block count of zero is sent as SEQBLKFFFF.
             auto r = make<SequenceModeConfig>(544, 0x3);
             r.sequenceEnable = 1;
             return kvxWriteConfigItem(9, &r);
         },
         0,
         {"SEQ_EN1;SEQBLKFFFF"}},
        {"sequence text form",
         none,
         [] {
             SequenceModeTextConfig r{212, 0x2, 0, "620003FFFF"};
             return kvxWriteConfigItem(9, &r);
         },
         0,
         {"SEQBLK620003FFFF"}},
        {"serial 9600 8N1",
         none,
         [] {
             // 9600 baud becomes rate code 5, and 8N1 becomes word code 2.
             SerialPortConfig r{24, 9600, 8, 'N', 1, 0};
             return kvxWriteConfigItem(6, &r);
         },
         0,
         {"\x16M\r232BAD5;232WRD2!"}},
        {"serial with hardware flow",
         [](Session& s) { s.hardwareFlow = true; },
         [] {
             // 921600 baud becomes rate code 12 and 7M2 word code 13. The session's hardware flow
             // adds 232CTS1 between them.
             SerialPortConfig r{24, 921600, 7, 'M', 2, 0};
             return kvxWriteConfigItem(6, &r);
         },
         0,
         {"\x16M\r232BAD12;232CTS1;232WRD13!"}},
        {"serial 8E2 has no row",
         none,
         [] {
             // This table has no word code for 8E2, so the write returns 269 and sends nothing.
             SerialPortConfig r{24, 9600, 8, 'E', 2, 0};
             return kvxWriteConfigItem(6, &r);
         },
         269,
         {}},
        {"serial rate outside the table",
         none,
         [] {
             // A baud rate outside the table returns 15.
             SerialPortConfig r{24, 1234, 8, 'N', 1, 0};
             return kvxWriteConfigItem(6, &r);
         },
         15,
         {}},
    };
    for (const BodyCase& c : cases) {
        resetSession();
        attachDriver(&engine);
        engine.sent.clear();
        c.setup(session());
        acknowledgeAll();
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(engine.bodies(), c.bodies) << c.name;
    }
}

TEST_F(Items, SerialWriteMovesTheHostPort) {
    // The parity letters map to host-port codes 0 to 4 in the order N, O, E, S, M. Each write
    // reconfigures the host port exactly once and stores the letter itself in the session cache.
    const std::pair<char, uint32_t> parities[] = {{'N', 0}, {'O', 1}, {'E', 2}, {'S', 3}, {'M', 4}};
    for (const auto& [letter, code] : parities) {
        engine.portConfigs.clear();
        SerialPortConfig r{24, 57600, 7, static_cast<uint32_t>(letter), 2, 1};
        ASSERT_EQ(kvxWriteConfigItem(6, &r), 0u) << letter;
        ASSERT_EQ(engine.portConfigs.size(), 1u);
        const _tagRS232_PORT_CONFIG& p = engine.portConfigs[0];
        EXPECT_EQ(p.baudRate, 57600u);
        EXPECT_EQ(p.dataBits, 7u);
        EXPECT_EQ(p.parity, code) << letter;
        EXPECT_EQ(p.stopBits, 2u);
        EXPECT_EQ(p.rtsControl, 1u);
        EXPECT_EQ(session().serialCache.parity, static_cast<uint32_t>(letter));
    }
    engine.portConfigWorks = false;
    SerialPortConfig r{24, 9600, 8, 'N', 1, 0};
    // When the host port cannot be reconfigured, the write returns 4 and the cache keeps 57600.
    EXPECT_EQ(kvxWriteConfigItem(6, &r), 4u);
    EXPECT_EQ(session().serialCache.baudRate, 57600u) << "the cache keeps the old settings";
}

// The driver closes a port that cannot take a new line, so the read thread
// must be off the port as the line changes: a poll that is running when the
// engine's answer arrives is waited for first.
TEST_F(Items, TheLineChangesWithTheReadThreadOffThePort) {
    std::atomic<bool> inPoll{false};
    std::atomic<bool> changed{false};
    std::atomic<bool> pollingAtChange{false};
    // Holds the read thread inside a poll. changed is set only by the port change, so the poll
    // ends at its 300 ms limit unless the change happens while it runs.
    engine.onPoll = [&] {
        // This poll lasts until the line changes, or a short while.
        inPoll = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!changed && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    engine.onPortConfig = [&] {
        // Records whether the read thread is polling at the moment the host line changes.
        pollingAtChange = ReadThreadPolling();
        changed = true;
    };
    connection().imageBuffer.assign(16, 0);  // the thread polls a connection with one
    ASSERT_TRUE(StartAsyncReadThread());
    // Stopped however the test ends, as a connection's end stops it.
    struct Stop {
        // Stops the thread in the same order as a connection's end: begin, stop, finish.
        ~Stop() {
            BeginConnectionEnd();
            StopAsyncReadThread();
            FinishConnectionEnd();
        }
    } stop;
    // Triggers a poll and waits up to 10 s for the thread to enter it.
    async().pollTrigger.set();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inPoll && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inPoll) << "the read thread never polled";
    SerialPortConfig r{24, 57600, 8, 'E', 1, 0};
    // The write comes while the poll is held, so it must wait for the poll to end before the line
    // changes.
    EXPECT_EQ(kvxWriteConfigItem(6, &r), 0u);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(pollingAtChange) << "the line changed under a poll";
}

// A read thread that waits for the port (a command owns it, and would give
// it back only later) ends as its connection begins to end.
TEST_F(Items, AReadThreadWaitingForThePortEndsWithItsConnection) {
    std::atomic<bool> polled{false};
    engine.onPoll = [&] { polled = true; };
    connection().imageBuffer.assign(16, 0);
    ASSERT_TRUE(StartAsyncReadThread());
    async().pollTrigger.set();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!polled && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(polled) << "the read thread never polled";
    // A command takes the port: the thread goes to wait for it.
    async().pollTrigger.reset();
    WaitUntilNotPolling(1);
    // Beginning the end must free the waiting thread. StopAsyncReadThread gets 2000 ms and reports
    // whether the thread ended.
    BeginConnectionEnd();
    const bool ended = StopAsyncReadThread(2000);
    FinishConnectionEnd();
    EXPECT_TRUE(ended) << "the thread still waited for the port 2 s after the end began";
}

TEST_F(Items, BeeperReadCopiesTheWholeCachedRecord) {
    // The reply also answers BEPDEC, which was not asked.
    reply("BEPLVL3\x06;BEPDEC1\x06.");
    Guarded<BeeperConfig> g;
    // All fields start at 9. After the read the volume is 3 and the others are 0, so the whole
    // cached record is copied, while the mask stays 0x8.
    g.record = {24, 0x8, 9, 9, 9, 9};
    ASSERT_EQ(kvxReadConfigItem(1, 0, &g.record), 0u);
    EXPECT_EQ(g.record.beeperVolume, 3);
    EXPECT_EQ(g.record.beepOnDecode, 0) << "not asked: what the reply says of it is not taken";
    EXPECT_EQ(g.record.shortBeep, 0);
    EXPECT_EQ(g.record.mask, 0x8u);
    EXPECT_TRUE(g.intact());
    // A reply whose command is not recognized decodes nothing, so the read returns 4.
    reply("XXXXXX1\x06.");
    EXPECT_EQ(kvxReadConfigItem(1, 0, &g.record), 4u) << "nothing decoded";
}

TEST_F(Items, OldDecoderLayoutIsNotWrittenPastItsEnd) {
    // Words 0 to 11 of the 48-byte record take the size, the mask, the message size 4000, four
    // modes, DECWIN1 and the four corners. The ENGILL and DLYADD answers fall past its end, and
    // intact() shows they were not written.
    reply(
        "MSG_MX4000\x06;SHOTGN1\x06;SCNAIM2\x06;PRTWGT3\x06;DECMOD4\x06;DECWIN1\x06,LFT5\x06,"
        "TOP6\x06,RGT7\x06,BOT8\x06;ENGILL2\x06;DLYADD9\x06.");
    GuardedBytes r(48);
    r.setWord(4, 0x7FF);
    ASSERT_EQ(kvxReadConfigItem(1, 2, r.data()), 0u);
    const int32_t expected[] = {48, 0x7FF, 4000, 1, 2, 3, 4, 1, 5, 6, 7, 8};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.word(4 * i), expected[i]) << i;
    EXPECT_TRUE(r.intact());
}

TEST_F(Items, OldPowerLayoutShiftsTheLaterFields) {
    // In the 56-byte layout SDRTIM and 232LPT sit at offsets 40 and 44. Mask 0x1301 asks no SCNAAM
    // there, so the SCNAAM5 in the reply is ignored.
    session().firmware.fill(true);
    reply("TRGMOD2\x06;SCNAAM5\x06;SDRTIM7\x06;232LPT9\x06.");
    GuardedBytes r(56);
    r.setWord(4, 0x1301);
    ASSERT_EQ(kvxReadConfigItem(1, 3, r.data()), 0u);
    EXPECT_EQ(r.word(8), 2);
    EXPECT_EQ(r.word(40), 7);
    EXPECT_EQ(r.word(44), 9);
    EXPECT_TRUE(r.intact());
    EXPECT_EQ(engine.bodies().back(), "TRGMOD?;SDRTIM?;232LPT?");
}

TEST_F(Items, PowerWriteSwitchesLowPower) {
    // Mask 0x201 with triggerMode 2 turns low power on, triggerMode 0 turns it off, and an
    // rs232LowPowerTimeout of 60 turns it on again, giving 1, 0, 1. Mask 0x4 alone switches
    // nothing.
    PowerConfig r{60, 0x201, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(kvxWriteConfigItem(3, &r), 0u);
    r.triggerMode = 0;
    ASSERT_EQ(kvxWriteConfigItem(3, &r), 0u);
    r.rs232LowPowerTimeout = 60;
    ASSERT_EQ(kvxWriteConfigItem(3, &r), 0u);
    EXPECT_EQ(engine.lowPower, (std::vector<int>{1, 0, 1}));
    r.mask = 0x4;
    ASSERT_EQ(kvxWriteConfigItem(3, &r), 0u);
    EXPECT_EQ(engine.lowPower.size(), 3u);
}

TEST_F(Items, PowerReadOfTheHostFieldsFillsThemAndReturns4) {
    // Mask 0xC00 selects two fields filled by the host. They are set to 0 over the 77s, the read
    // returns 4, and nothing is sent.
    PowerConfig r{60, 0xC00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77, 77};
    EXPECT_EQ(kvxReadConfigItem(1, 3, &r), 4u);
    EXPECT_EQ(r.powerEvent, 0u) << "the engine has no power event";
    EXPECT_EQ(r.powerWindow, 0u);
    EXPECT_TRUE(engine.sent.empty());
}

TEST_F(Items, VersionRead) {
    session().identity.extendedIdentity = true;
    std::strcpy(session().identity.deviceName, "IT5600");
    // The software revision keeps the text between "$ProjectRevision: " and " $". ENGFSL01SER77
    // gives SER77 once its first two characters are dropped, and the device name comes from the
    // session.
    reply("REV_SW$ProjectRevision: 1.64.2.16 $\x06;REV_BT2.01\x06;ENGFSL01SER77\x06.");
    Guarded<VersionInfo> g;
    g.record.size = 856;
    g.record.mask = 0x3B;
    ASSERT_EQ(kvxReadConfigItem(1, 4, &g.record), 0u);
    EXPECT_STREQ(g.record.sdkRevision, "SDK Rev: 1.35\r\nCom Rev: 1.27");
    EXPECT_STREQ(g.record.firmwareRevision, "1.64.2.16");
    EXPECT_STREQ(g.record.bootRevision, "2.01");
    EXPECT_STREQ(g.record.deviceName, "IT5600");
    EXPECT_STREQ(g.record.engineSerial, "SER77");
    EXPECT_EQ(g.record.size, 856u);
    EXPECT_TRUE(g.intact());

    session().identity.extendedIdentity = false;
    // A 536-byte record read with extended identity off still gets the SDK revision and writes
    // nothing past its end.
    GuardedBytes old(536);
    old.setWord(4, 0x21);
    ASSERT_EQ(kvxReadConfigItem(1, 4, old.data()), 0u);
    EXPECT_STREQ(old.as<VersionInfo>()->sdkRevision, "SDK Rev: 1.35\r\nCom Rev: 1.27");
    EXPECT_TRUE(old.intact());

    // The decoder and scan-driver revisions are asked for the older record
    // too; their answer lies beyond its end and is not copied.
    reply("REV_DRD1.0\x06;REV_SDS2.0\x06.");
    // Mask 0xC0 sends one command for the two revisions, and the size word stays 536.
    const std::size_t before = engine.sent.size();
    GuardedBytes older(536);
    older.setWord(4, 0xC0);
    ASSERT_EQ(kvxReadConfigItem(1, 4, older.data()), 0u);
    EXPECT_EQ(engine.sent.size(), before + 1);
    EXPECT_EQ(engine.sent.back().bytes, "REV_DR;REV_SD");
    EXPECT_EQ(older.word(0), 536);
    EXPECT_TRUE(older.intact());
}

TEST_F(Items, FirmwareFeatures) {
    // Each revision string gives a return value and six firmware flags, which are cleared before
    // each case. "V2" gives 0 and no flags, while "1.59" gives 1 and still no flags.
    const struct {
        const char* revision;
        int result;
        std::array<bool, 6> flags;
    } cases[] = {
        {"1.64.2.16", 1, {true, true, false, true, false, false}},
        {"1.150.1.1", 1, {true, true, true, true, true, true}},
        {"1.59", 1, {false, false, false, false, false, false}},
        {"V2", 0, {false, false, false, false, false, false}},
        {"2.0.0.0.7", 1, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        session().firmware.fill(false);
        EXPECT_EQ(ApplyFirmwareRevision(c.revision), c.result) << c.revision;
        EXPECT_EQ(session().firmware, c.flags) << c.revision;
    }
}

TEST_F(Items, IdentifyDevice) {
    // Three commands are sent: the name query as a whole frame, the identity group, and then the
    // ENGILL range query.
    replies({"P_NAMEIT4200\x06.", "HDWTOK0x31\x06;TERMID1\x06;ENGFSL01S1\x06.", "ENGILL0-2\x06."});
    EXPECT_EQ(IdentifyDevice(), 1);
    EXPECT_STREQ(session().identity.deviceName, "IT4200");
    EXPECT_STREQ(session().identity.deviceToken, "0x31");
    EXPECT_FALSE(session().identity.serialImager);
    EXPECT_TRUE(session().identity.extendedIdentity) << "any ENGFSL reply";
    EXPECT_TRUE(session().identity.illuminationSelection) << "a range reply of 10 bytes or more";
    EXPECT_EQ(engine.bodies(),
              (std::vector<std::string>{"\x16Y\rP_NAME?.", "HDWTOK;TERMID?;ENGFSL", "ENGILL*"}));
    engine.sent.clear();
    // With serialImager set, the stored name is replaced by a fixed one, whatever P_NAME returns.
    session().identity.serialImager = true;
    replies({"P_NAMEIT4200\x06.", "HDWTOK0x31;TERMID1;ENGFSL."});
    EXPECT_EQ(IdentifyDevice(), 1);
    EXPECT_STREQ(session().identity.deviceName, "Peltrix");
}

TEST_F(Items, AcquisitionReadAnswersFromTheCurrentSettings) {
    reply("SNPFRM15\x06;SNPGAN2\x06.");
    // A 52-byte record with mask 0x6A0 takes the frame rate and gain from the reply, and takes
    // captureOption from the session.
    auto r = make<ImageAcquisitionConfig>(52, 0x6A0);
    session().imgAcqu.captureOption = 5;
    ASSERT_EQ(kvxReadConfigItem(1, 7, &r), 0u);
    EXPECT_EQ(r.frameRate, 15);
    EXPECT_EQ(r.fixedGain, 2);
    EXPECT_EQ(r.reserved, 5) << "52 bytes: captureOption sits at 48";
    ASSERT_EQ(kvxReadConfigItem(0, 7, &r), 0u);
    EXPECT_EQ(r.reserved, 0) << "defaults give captureOption 0";
    // With no reply at all, the acquisition read returns 13.
    failAll(rellith::kErrorCommandNoReply);
    EXPECT_EQ(kvxReadConfigItem(1, 7, &r), 13u);
}

TEST_F(Items, OlderTransferLayouts) {
    session().firmware.fill(true);
    reply(
        "IMGBPP8\x06;IMGSUB1\x06;IMGWNL1\x06;IMGWNT2\x06;IMGWNR3\x06;IMGWNB4\x06;IMGFMT9\x06;"
        "IMGHIS1\x06;IMGJQF70\x06;IMGEDG1\x06.");
    // In the 52-byte layout the returned mask loses the bits above 0x3F, IMGFMT9 decodes as
    // compression 1, and progressWindow and percentPointer keep what the caller put there.
    GuardedBytes r(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V52);
    auto* v52 = r.as<ImageTransferConfigV52>();
    v52->mask = 0x3F | 0x100;
    v52->progressWindow = 42;
    uint32_t percent = 0;
    v52->percentPointer = &percent;
    ASSERT_EQ(kvxReadConfigItem(1, 8, r.data()), 0u);
    EXPECT_EQ(v52->size, KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V52);
    EXPECT_EQ(v52->mask, 0x3Fu) << "bits 0x100-0x1000 cleared";
    EXPECT_EQ(v52->bitsPerPixel, 8);
    EXPECT_EQ(v52->windowBottom, 4);
    EXPECT_EQ(v52->compression, 1);
    EXPECT_EQ(v52->jpegQuality, 70);
    EXPECT_EQ(v52->progressWindow, 42u);
    EXPECT_EQ(v52->percentPointer, &percent);
    EXPECT_TRUE(r.intact());

    // The padding before the 52-byte layout's pointer-sized fields is no field.
    GuardedBytes padded(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V52);
    padded.as<ImageTransferConfigV52>()->mask = 0x102;
    padded.as<ImageTransferConfigV52>()->subsample = 3;
    // The padding from offset 44 to progressWindow is filled with 0x7F. Mask 0x102 still sends
    // IMGEDG0, so the edge value does not come from the padding.
    std::memset(static_cast<char*>(padded.data()) + 44, 0x7F,
                offsetof(ImageTransferConfigV52, progressWindow) - 44);
    acknowledgeAll();
    engine.sent.clear();
    ASSERT_EQ(kvxWriteConfigItem(8, padded.data()), 0u);
    EXPECT_EQ(engine.bodies(), std::vector<std::string>{"IMGSUB3;IMGEDG0"});

    // The 72-byte layout takes the flip bit 0x1000 and sends it as IMGROT2.
    auto v72 = ImageTransferConfigV72{};
    v72.size = KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V72;
    v72.mask = 0x1002;
    v72.subsample = 3;
    v72.flipImage = 1;
    engine.sent.clear();
    ASSERT_EQ(kvxWriteConfigItem(8, &v72), 0u);
    EXPECT_EQ(engine.bodies(), std::vector<std::string>{"IMGSUB3;IMGROT2"});
}

TEST_F(Items, TransferFailuresMapDriverErrors) {
    auto r = make<ImageTransferConfig>(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG, 0x2);
    // A NAK gives 262, an ENQ gives 16 for both reads and writes, and no reply gives 4.
    failAll(rellith::kErrorEngineNak);
    EXPECT_EQ(kvxWriteConfigItem(8, &r), 262u);
    failAll(rellith::kErrorEngineEnq);
    EXPECT_EQ(kvxWriteConfigItem(8, &r), 16u);
    EXPECT_EQ(kvxReadConfigItem(1, 8, &r), 16u);
    failAll(rellith::kErrorCommandNoReply);
    EXPECT_EQ(kvxWriteConfigItem(8, &r), 4u);
    reply("\x06.");
    EXPECT_EQ(kvxReadConfigItem(1, 8, &r), 4u) << "a reply no longer than the body";
}

TEST_F(Items, SequenceReadBothForms) {
    // The block text becomes two blocks, and the second has symbology 10 and match bytes "A".
    reply("SEQ_EN1\x06;SEQBLK620012FF64999941FFFF\x06.");
    Guarded<SequenceModeConfig> g;
    g.record.size = 544;
    g.record.mask = 0x3;
    ASSERT_EQ(kvxReadConfigItem(1, 9, &g.record), 0u);
    EXPECT_EQ(g.record.sequenceEnable, 1);
    ASSERT_EQ(g.record.blockCount, 2u);
    EXPECT_EQ(g.record.blocks[1].symbologyIndex, 10);
    EXPECT_STREQ(g.record.blocks[1].matchBytes, "A");
    EXPECT_TRUE(g.intact());

    // The text form keeps the block string exactly as received.
    Guarded<SequenceModeTextConfig> t;
    t.record.size = 212;
    t.record.mask = 0x2;
    ASSERT_EQ(kvxReadConfigItem(1, 9, &t.record), 0u);
    EXPECT_STREQ(t.record.blockText, "620012FF64999941FFFF");
    EXPECT_TRUE(t.intact());
}

TEST_F(Items, SequenceWriteUpdatesTheCache) {
    SequenceModeConfig r{};
    r.size = 544;
    r.mask = 0x2;
    r.blockCount = 12;
    for (int i = 0; i < 12; ++i)
        r.blocks[i] = {i, i, ""};
    // All 12 written blocks and their count are copied into the session cache.
    ASSERT_EQ(kvxWriteConfigItem(9, &r), 0u);
    EXPECT_EQ(std::memcmp(session().cache.sequenceMode.blocks, r.blocks, sizeof r.blocks), 0);
    EXPECT_EQ(session().cache.sequenceMode.blockCount, 12u);
}

TEST_F(Items, ReadAllFillsTheRecord) {
    // A single "?" body reads everything. The second reply answers the separate version query.
    replies(
        {"BEPLVL2\x06;TRGMOD1\x06;DECMOD3\x06;PWRLDC50\x06;C39ENA1\x06,MIN3\x06;"
         "SNPFRM20\x06;IMGJQF80\x06;SEQ_EN1\x06.",
         // Each revision asked answered: a version reply that leaves one
         // out keeps nothing.
         "REV_SW1.2.3.4\x06;REV_WA5\x06;REV_BT6\x06;REV_DR7\x06;REV_SD8\x06."});
    session().firmware.fill(true);
    Guarded<AllConfig> g;
    g.record.size = KVX_SIZEOF_ALL_CONFIG;
    ASSERT_EQ(kvxReadConfigItem(1, 10, &g.record), 0u);
    EXPECT_EQ(engine.bodies().front(), "?");
    EXPECT_EQ(g.record.size, KVX_SIZEOF_ALL_CONFIG);
    EXPECT_EQ(g.record.beeper.beeperVolume, 2);
    EXPECT_EQ(g.record.trigger.triggerMode, 1);
    EXPECT_EQ(g.record.decoder.decodeMethod, 3);
    EXPECT_EQ(g.record.power.ledIntensityPercent, 50);
    EXPECT_EQ(g.record.symbology.code39.flags, 1u);
    EXPECT_EQ(g.record.symbology.code39.minLength, 3);
    // The read fills in the size of the OCR sub-record.
    EXPECT_EQ(g.record.symbology.ocr.size, 848);
    EXPECT_EQ(g.record.imageAcquisition.frameRate, 20);
    EXPECT_EQ(g.record.imageTransfer.jpegQuality, 80);
    EXPECT_EQ(g.record.sequenceMode.sequenceEnable, 1);
    EXPECT_STREQ(g.record.version.firmwareRevision, "1.2.3.4");
    EXPECT_TRUE(g.intact());

    // A 2928-byte whole record is refused with 260.
    g.record.size = 2928;
    EXPECT_EQ(kvxReadConfigItem(1, 10, &g.record), 260u) << "older sizes are refused on 64-bit";
    // A defaults read whose answer decodes nothing returns 15 and leaves the record unchanged.
    reply("XXXXXX.");
    g.record.size = KVX_SIZEOF_ALL_CONFIG;
    g.record.beeper.beeperVolume = 77;
    EXPECT_EQ(kvxReadConfigItem(0, 10, &g.record), 15u);
    EXPECT_EQ(g.record.beeper.beeperVolume, 77) << "left as it was";
}

TEST_F(Items, WriteAllStopsAtTheFirstFailure) {
    AllConfig all{};
    all.size = KVX_SIZEOF_ALL_CONFIG;
    all.beeper = {24, 0x8, 0, 0, 0, 2};
    all.trigger = {16, 0x1, 1, 0};
    all.decoder = make<DecoderConfig>(64, 0x10);
    all.power = make<PowerConfig>(60, 0x8);
    int calls = 0;
    // The third command gets no answer, so the write returns 4 and the power part is never sent.
    engine.answer = [&](const std::string& body) -> std::optional<std::string> {
        return ++calls == 3 ? std::nullopt : std::optional<std::string>(acknowledged(body));
    };
    EXPECT_EQ(kvxWriteConfigItem(10, &all), 4u);
    EXPECT_EQ(engine.bodies(), (std::vector<std::string>{"BEPLVL2", "TRGMOD1", "DECMOD0"}));
}

TEST_F(Items, DefaultsOfTheSerialItem) {
    // The defaults are read as a frame and then the current values. When the rates are equal
    // nothing is written, and only the working-mode body follows.
    reply("232BAD9\x06,WRD2\x06.");
    ASSERT_EQ(kvxSetConfigItemToDefaults(6), 0u);
    EXPECT_EQ(engine.bodies(), (std::vector<std::string>{"\x16M\r232^!", "\x16M\r232?!",
                                                         "BUFMOD0;SHWNRD1;DECHDR1;HIBAUD1"}))
        << "equal settings: nothing written, the working mode sent again";
    engine.sent.clear();
    // Default rate code 9 differs from the current 5, so 232BAD9 is written and the host port
    // moves to 115200 baud: code 9 is 115200.
    replies({"232BAD9\x06,WRD2\x06.", "232BAD5\x06,WRD2\x06."});
    ASSERT_EQ(kvxSetConfigItemToDefaults(6), 0u);
    EXPECT_EQ(engine.bodies()[2], "\x16M\r232BAD9;232WRD2!");
    ASSERT_EQ(engine.portConfigs.size(), 1u);
    EXPECT_EQ(engine.portConfigs[0].baudRate, 115200u);
}

TEST_F(Items, DefaultsOfOtherItems) {
    // The beeper defaults are read with BEP^ and MNUBEP^ and then written back as plain values.
    reply("BEPDEC1\x06;BEPBIP0\x06;MNUBEP1\x06;BEPLVL2\x06.");
    ASSERT_EQ(kvxSetConfigItemToDefaults(0), 0u);
    EXPECT_EQ(engine.bodies()[0], "BEP^;MNUBEP^");
    EXPECT_EQ(engine.bodies()[1], "BEPDEC1;BEPBIP0;MNUBEP1;BEPLVL2");
    engine.sent.clear();
    acknowledgeAll();
    EXPECT_EQ(kvxSetConfigItemToDefaults(9), 0u);
    EXPECT_EQ(engine.bodies()[0], "SEQDFT");
    // Resetting the version item returns 16, and item 11 returns 15.
    EXPECT_EQ(kvxSetConfigItemToDefaults(4), 16u);
    EXPECT_EQ(kvxSetConfigItemToDefaults(11), 15u);
    failAll(rellith::kErrorEngineNak);
    EXPECT_EQ(kvxSetConfigItemToDefaults(9), 262u);
    failAll(rellith::kErrorEngineEnq);
    EXPECT_EQ(kvxSetConfigItemToDefaults(9), 16u);
}

TEST_F(Items, DefaultsOfAllKeepTheSerialSettings) {
    // Six bodies are sent. The line is set to rate code 9 before DEFALT and set back to code 5
    // after it.
    replies({"232BAD5\x06,WRD2\x06.", "232BAD9\x06,WRD2\x06."});
    ASSERT_EQ(kvxSetConfigItemToDefaults(10), 0u);
    const auto bodies = engine.bodies();
    ASSERT_EQ(bodies.size(), 6u);
    EXPECT_EQ(bodies[2], "\x16M\r232BAD9;232WRD2!");
    EXPECT_EQ(bodies[3], "DEFALT");
    EXPECT_EQ(bodies[4], "\x16M\r232BAD5;232WRD2!");
}

TEST_F(Items, ConfigurationStream) {
    // The stream is read with one $ body. The serial, revision and IMGMXX entries are dropped,
    // leaving BEPLVL2 and DECMOD1 with their ACK bytes, joined by ;.
    reply("232BAD5\x06,WRD2\x06;BEPLVL2\x06;REV_SW1.0\x06;IMGMXX640\x06;DECMOD1\x06.");
    char buffer[64];
    std::memset(buffer, 'z', sizeof buffer);
    uint32_t length = 0;
    ASSERT_EQ(kvxReadConfigStream(buffer, sizeof buffer, &length), 0u);
    EXPECT_EQ(std::string(buffer, length), "BEPLVL2\x06;DECMOD1\x06");
    EXPECT_EQ(buffer[length], 'z') << "no terminating zero";
    EXPECT_EQ(engine.bodies()[0], "$");
    const uint32_t whole = 54;  // the reply without its "."
    // A buffer exactly as long as the unfiltered 54-byte reply gets 23 and a length of 54, even
    // though the filtered text would fit. One byte more succeeds.
    EXPECT_EQ(kvxReadConfigStream(buffer, whole, &length), 23u);
    EXPECT_EQ(length, whole);
    EXPECT_EQ(kvxReadConfigStream(buffer, whole + 1, &length), 0u);
    reply("232BAD5\x06;232WRD1\x06.");
    // A reply made only of serial entries leaves nothing, so the length is 0.
    ASSERT_EQ(kvxReadConfigStream(buffer, sizeof buffer, &length), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(kvxReadConfigStream(nullptr, 10, &length), 15u);
    EXPECT_EQ(kvxReadConfigStream(buffer, 10, nullptr), 15u);

    engine.sent.clear();
    acknowledgeAll();
    // Writing a stream sends the text and then the working-mode body.
    ASSERT_EQ(kvxWriteConfigStream("BEPLVL1;DECMOD2", 15), 0u);
    EXPECT_EQ(engine.bodies(),
              (std::vector<std::string>{"BEPLVL1;DECMOD2", "BUFMOD0;SHWNRD1;DECHDR1;HIBAUD1"}));
    failAll(rellith::kErrorCommandNoReply);
    EXPECT_EQ(kvxWriteConfigStream("BEPLVL1", 7), 4u);
}

TEST_F(Items, Capabilities) {
    std::strcpy(session().identity.deviceName, "IT5600");
    session().identity.extendedIdentity = true;
    session().identity.serialImager = false;
    // The IMG group gives columns, rows and depth, and the IDMMAX and PDFMAX answers give class 2.
    // The ENGFSL reply, an ENQ, gives engine code 101 and marks symbology 45 as supported.
    replies({"IMGMXX640\x06,MXY480\x06,BPP8\x06;IDMMAX3116\x06;PDFMAX2710\x06.", "ENGFSL\x05."});
    Guarded<ImagerCapabilities> g;
    g.record.size = 24;
    ASSERT_EQ(kvxReadImagerCapabilities(&g.record), 0u);
    EXPECT_EQ(g.record.columns, 640);
    EXPECT_EQ(g.record.rows, 480);
    EXPECT_EQ(g.record.bitsPerPixel, 8);
    EXPECT_EQ(g.record.symbologyClass, 2);
    EXPECT_EQ(g.record.engineCode, 101);
    EXPECT_TRUE(g.intact());
    EXPECT_EQ(engine.bodies(), (std::vector<std::string>{"IMG?;IDMMAX?;PDFMAX?", "ENGFSL"}));
    EXPECT_TRUE(session().symbologySupport[45]);

    engine.sent.clear();
    // A 20-byte record never asks ENGFSL. IDMMAX and PDFMAX answered with ENQ give class 0 and
    // clear support for 9 and 16, while 5 stays set.
    replies({"IMGMXX1280\x06,MXY1024\x06;IDMMAX\x05;PDFMAX\x05."});
    GuardedBytes small(20);
    ASSERT_EQ(kvxReadImagerCapabilities(small.as<ImagerCapabilities>()), 0u);
    EXPECT_EQ(small.word(4), 1280);
    EXPECT_EQ(small.word(16), 0) << "class 0";
    EXPECT_TRUE(small.intact());
    EXPECT_EQ(engine.sent.size(), 1u) << "a 20-byte record never asks ENGFSL";
    EXPECT_FALSE(session().symbologySupport[9]);
    EXPECT_FALSE(session().symbologySupport[16]);
    EXPECT_TRUE(session().symbologySupport[5]);

    reply("IMG?XXXXXXXXXXXXXXXXXXXXXXX\x06.");
    EXPECT_EQ(kvxReadImagerCapabilities(&g.record), 4u) << "an answer that decodes nothing";
    // A 28-byte capabilities record is refused with 260.
    g.record.size = 28;
    EXPECT_EQ(kvxReadImagerCapabilities(&g.record), 260u);
}

TEST_F(Items, PortNumberFromName) {
    // A trailing colon is ignored, COMX and the empty name give 0, and bare digits work.
    // /dev/ttyS300 gives 44, which is 300 modulo 256.
    const std::pair<const char*, uint32_t> cases[] = {
        {"COM12:", 12},       {"COM5", 5}, {"COM100", 100}, {"COM20", 20},
        {"/dev/ttyS300", 44}, {"COMX", 0}, {"", 0},         {"7", 7}};
    for (const auto& [name, number] : cases)
        EXPECT_EQ(PortNumberFromName(name), number) << name;
}

}  // namespace
