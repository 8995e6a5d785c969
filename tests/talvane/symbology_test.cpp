// The symbology item against a scripted engine: what each operation sends
// and what it stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "items.h"
#include "scripted_engine.h"
#include "session.h"
#include "symbology_tags.h"
#include "talvane.h"

using namespace talvane;
using namespace talvane_test;

namespace {

// Drives the SDK's symbology functions against a scripted engine and checks two things: the
// command bodies each call sends, and what the call leaves in the session cache and in the
// caller's record. Before each call, a test scripts the engine's answers with reply, replies,
// acknowledgeAll, failAll, tails or an answer function, and often clears engine.sent so that
// bodies() holds only that call's commands. Records are addressed by symbology index through
// symbologyTable() offsets, with a 4-byte mask after the size field. Tests check the numeric
// results: 0 for success, and the codes 4, 15, 16, 260, 262 and 279 for each failure case they
// script.
class Symbology : public ScriptedSession {
protected:
    // Extended identity starts on, so tag reads are allowed until a test turns it off (the
    // index-45 read then gives 16). The default answer "." holds no entries, so a call that
    // nothing else scripts stores nothing.
    void SetUp() override {
        ScriptedSession::SetUp();
        session().identity.extendedIdentity = true;
        reply(".");
    }
    // Copies the bodies sent from position from to the end; from counts entries of
    // engine.bodies(), not bytes.
    std::vector<std::string> sentSince(std::size_t from) const {
        const auto all = engine.bodies();
        return {all.begin() + static_cast<long>(from), all.end()};
    }
};

// Each case writes flags alone (mask 0x1) and expects exactly one body. Bit 0 gives the enable tag
// as 1. For Code 39, bits 1 and 2 together choose C39CK2: 0x5 (bit 2 alone) gives 0, 0x3 (bit 1
// alone) gives 1, and 0x7 (both) gives 2. For index 26, bits 17 and 18 together give AUSINT1 and
// bit 18 alone gives AUSINT2.
TEST_F(Symbology, WritesEncodeTheFlags) {
    const struct {
        int index;
        int32_t size;
        uint32_t flags;
        const char* body;
    } cases[] = {
        {5, 20, 0x5, "C39ENA1;C39APP0;C39SSX0;C39ASC0;C39CK20"},
        {5, 20, 0x3, "C39ENA1;C39APP0;C39SSX0;C39ASC0;C39CK21"},
        {5, 20, 0x7, "C39ENA1;C39APP0;C39SSX0;C39ASC0;C39CK22"},
        {26, 12, (1u << 17) | (1u << 18), "AUSENA0;AUSBAR0;AUSINT1"},
        {26, 12, 1u << 18, "AUSENA0;AUSBAR0;AUSINT2"},
        {22, 12, 0x1, "UPEEN10;UPECKX0;UPENSX0;UPEEXP0;UPEARQ0;UPEADS0;UPEAD20;UPEAD50"},
        {41, 20, 1u << 26, "TELENA0;TELOLD1"},
        {43, 20, 1u << 28, "POSENA0;POSLIM2"},
        {32, 20, 0x4, "MSIENA0;MSICHK1"},
        {19, 20, 1u << 24, "RSEENA0;RSLENA1;RSSENA0"},
        {1, 12, 1u << 20, "1MSENA0;3MSENA0;9MSENA1;IMSENA0;EMSENA0;UMSENA0"},
        {37, 12, 0x1, "C39B321"},
    };
    // Every body is answered as taken, so each write can return 0.
    acknowledgeAll();
    for (const auto& c : cases) {
        engine.sent.clear();
        // Record fields are size, mask, flags, minimum, maximum; the size is 12 or 20 bytes
        // depending on the index.
        SymbologyRecord r{c.size, 0x1, c.flags, 0, 0};
        ASSERT_EQ(kvxWriteSymbologyConfig(c.index, &r), 0u) << c.body;
        EXPECT_EQ(engine.bodies(), std::vector<std::string>{c.body});
    }
    // Mask 0x6 asks for both lengths. The maximum goes out before the minimum, and the cache takes
    // the written maximum once the answer settles it.
    SymbologyRecord lengths{20, 0x6, 0, 3, 30};
    engine.sent.clear();
    ASSERT_EQ(kvxWriteSymbologyConfig(4, &lengths), 0u);
    EXPECT_EQ(engine.bodies(), std::vector<std::string>{"128MAX30;128MIN3"});
    EXPECT_EQ(session().cache.symbology.code128.maxLength, 30);
}

// Argument checks return 15, and unsupported or unavailable requests return 16; none of the cases
// below reaches the engine. Indexes -1, 101 and 50 are out of range. Index 47 or an EAN-8 index
// passed a 20-byte record fails on size with 260.
TEST_F(Symbology, ChecksOfReaderAndWriter) {
    SymbologyRecord r{20, 0x1, 0, 0, 0};
    SymbologyConfig all{};
    all.size = 1600;
    EXPECT_EQ(kvxReadSymbologyConfig(1, -1, &r), 15u);
    EXPECT_EQ(kvxReadSymbologyConfig(1, 101, &r), 15u);
    EXPECT_EQ(kvxReadSymbologyConfig(1, 50, &r), 15u);
    EXPECT_EQ(kvxReadSymbologyConfig(1, 47, &r), 260u) << "47 names all: a whole record";
    EXPECT_EQ(kvxReadSymbologyConfig(1, 10, &r), 260u) << "EAN-8 has a 12-byte record";
    r.mask = 0;
    EXPECT_EQ(kvxWriteSymbologyConfig(5, &r), 15u);
    EXPECT_EQ(kvxWriteSymbologyConfig(5, nullptr), 15u);
    EXPECT_TRUE(engine.sent.empty());
    session().symbologySupport[9] = false;
    r = {20, 0x1, 1, 0, 0};
    EXPECT_EQ(kvxWriteSymbologyConfig(9, &r), 16u) << "unsupported: nothing to send";
    session().identity.extendedIdentity = false;
    SymbologyFlagsRecord tag{12, 0x1, 0};
    EXPECT_EQ(kvxReadSymbologyConfig(1, 45, &tag), 16u);
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_EQ(kvxWriteSymbologyConfig(100, &all), 16u) << "every sub-record mask 0";
}

// Mask 0x2 asks only for the minimum, so one query goes out. The maximum and flags come from the
// cache, and the caller's mask is left as given.
TEST_F(Symbology, ReadOfOneCopiesFromTheCache) {
    reply("C39MIN3\x06.");
    session().cache.symbology.code39.flags = 0x21;
    session().cache.symbology.code39.maxLength = 40;
    Guarded<SymbologyRecord> g;
    g.record = {20, 0x2, 0, 0, 0};
    ASSERT_EQ(kvxReadSymbologyConfig(1, 5, &g.record), 0u);
    EXPECT_EQ(engine.bodies(), std::vector<std::string>{"C39MIN?"});
    EXPECT_EQ(g.record.minLength, 3);
    EXPECT_EQ(g.record.maxLength, 40);
    EXPECT_EQ(g.record.flags, 0x21u);
    EXPECT_EQ(g.record.mask, 0x2u);
    EXPECT_TRUE(g.intact());
    // NAK in place of ACK gives 16, and no answer at all gives 4.
    reply("C39MIN\x15.");
    EXPECT_EQ(kvxReadSymbologyConfig(1, 5, &g.record), 16u) << "the reply ends in NAK";
    failAll(rellith::kErrorCommandNoReply);
    EXPECT_EQ(kvxReadSymbologyConfig(1, 5, &g.record), 4u);
}

// After a whole-item read, a read of one symbology returns the fields its
// mask did not ask for as that read left them.
TEST_F(Symbology, FieldsNotAskedComeFromAnEarlierWholeRead) {
    // The whole read fills the cache: Code 39 enabled with lengths 3 to 40, PosiCode enabled with
    // POSLIM1 and lengths 2 to 30, and OCR with template "ddd". The single reads below answer only
    // what their mask names.
    reply(
        "C39ENA1\x06;C39MAX40\x06;C39MIN3\x06;POSENA1\x06;POSLIM1\x06;POSMAX30\x06;"
        "POSMIN2\x06;OCRENA2\x06;OCRTMPddd\x06.");
    SymbologyConfig all{};
    all.size = 1600;
    ASSERT_EQ(kvxReadSymbologyConfig(1, 100, &all), 0u);
    const struct {
        const char* name;
        int index;
        uint32_t mask;
        const char* answer;
        const char* body;
        uint32_t flags;
        int32_t minLength, maxLength;
    } cases[] = {
        {"PosiCode, flags only", 43, 0x1, "POSENA0\x06;POSLIM2\x06.", "POSENA?;POSLIM?", 1u << 28,
         2, 30},
        {"Code 39, maximum only", 5, 0x4, "C39MAX50\x06.", "C39MAX?", 0x1, 3, 50},
    };
    // PosiCode: POSENA0 clears bit 0 and POSLIM2 stands for bit 28, while the lengths 2 and 30
    // survive from the whole read. Code 39: only the maximum moves to 50, and flags 0x1 and
    // minimum 3 are kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.answer);
        engine.sent.clear();
        Guarded<SymbologyRecord> g;
        g.record = {20, c.mask, 0, 0, 0};
        ASSERT_EQ(kvxReadSymbologyConfig(1, c.index, &g.record), 0u);
        EXPECT_EQ(engine.bodies(), std::vector<std::string>{c.body});
        EXPECT_EQ(g.record.flags, c.flags);
        EXPECT_EQ(g.record.minLength, c.minLength);
        EXPECT_EQ(g.record.maxLength, c.maxLength);
        EXPECT_EQ(g.record.mask, c.mask);
        EXPECT_TRUE(g.intact());
    }
    // OCR: the mode asked, the template as the whole read left it.
    reply("OCRENA1\x06.");
    // Mask 0x8 asks for the mode alone, and 848 is the OCR record's size.
    Guarded<OcrRecord> ocr;
    ocr.record.size = 848;
    ocr.record.mask = 0x8;
    ASSERT_EQ(kvxReadSymbologyConfig(1, 15, &ocr.record), 0u);
    EXPECT_EQ(ocr.record.mode, 1);
    EXPECT_STREQ(ocr.record.templateText, "ddd");
    EXPECT_TRUE(ocr.intact());
}

TEST_F(Symbology, WholeItemReadOfTheShortestLayout) {
    reply(
        "C39ENA1\x06;C39APP0\x06;C39SSX0\x06;C39ASC0\x06;C39CK20\x06;C39MAX48\x06;C39MIN0\x06;"
        "KPCENA0\x06;KPCMAX80\x06;TRIENA1\x06.");
    // A 1420-byte buffer reaches no further than the symbologies before 36, so their tags are
    // never queried. A sub-record's mask is set to all ones only when every one of its entries was
    // answered: Code 39's were, Korea Post lacks its minimum, and Code 128 had no answers.
    GuardedBytes r(1420);
    ASSERT_EQ(kvxReadConfigItem(1, 5, r.data()), 0u);
    const std::string body = engine.bodies().at(0);
    EXPECT_EQ(body.find("TRIENA"), std::string::npos) << "36-46 lie beyond 1420 bytes";
    EXPECT_NE(body.find("KPCMAX?"), std::string::npos);
    EXPECT_EQ(r.word(0), 1420);
    EXPECT_EQ(r.as<SymbologyConfig>()->code39.flags, 1u);
    EXPECT_EQ(r.as<SymbologyConfig>()->code39.mask, 0xFFFFFFFFu);
    EXPECT_EQ(r.as<SymbologyConfig>()->koreaPost.maxLength, 80);
    EXPECT_EQ(r.as<SymbologyConfig>()->koreaPost.mask, 0u) << "its minimum unanswered: not read";
    EXPECT_EQ(r.as<SymbologyConfig>()->code128.mask, 0u) << "not answered at all";
    EXPECT_TRUE(r.intact());
}

// With 34 symbologies, index 34 names all of them, so enabling it sends the single ALLENA. Index
// 35 is refused with 16 by the read and 15 by defaults; index 40 is refused with 15 by enable.
TEST_F(Symbology, ThirtyFourSymbologiesOnOlderFirmware) {
    session().symbologyCount = 34;
    acknowledgeAll();
    EXPECT_EQ(kvxEnableDisableSymbology(34, 1), 0u);
    EXPECT_EQ(engine.bodies(), std::vector<std::string>{"ALLENA"});
    reply(".");
    SymbologyRecord r{20, 0x1, 0, 0, 0};
    EXPECT_EQ(kvxReadSymbologyConfig(1, 35, &r), 16u);
    EXPECT_EQ(kvxEnableDisableSymbology(40, 1), 15u);
    EXPECT_EQ(kvxSetSymbologyDefaults(35), 15u);
    engine.sent.clear();
    SymbologyConfig all{};
    all.size = 1600;
    ASSERT_EQ(kvxReadSymbologyConfig(1, 34, &all), 16u) << "the reply '.' stores nothing";
    // The whole read at this count leaves out tags of the later symbologies such as X25.
    EXPECT_EQ(engine.bodies().at(0).find("X25"), std::string::npos);
}

// With no answer the write returns 4 and leaves the cache untouched.
TEST_F(Symbology, WholeItemWriteWithALateAnswerCountsAsSent) {
    SymbologyConfig all{};
    all.size = 1600;
    all.code39 = {20, 0x1, 1, 0, 0};
    failAll(rellith::kErrorCommandNoReply);
    EXPECT_EQ(kvxWriteSymbologyConfig(100, &all), 4u) << "nothing came at all";
    EXPECT_EQ(session().cache.symbology.code39.flags, 0u) << "the cache is left as it was";
    const std::string answer = "C39ENA1\x06;C39APP0\x06;C39SSX0\x06;C39ASC0\x06;C39CK20\x06.";
    // failAll is still in force; the late answer in tails alone makes the write count as sent and
    // updates the cache.
    engine.tails = {answer};
    EXPECT_EQ(kvxWriteSymbologyConfig(100, &all), 0u) << "the answer came late";
    EXPECT_EQ(session().cache.symbology.code39.flags, 1u);
    // A failed write is not rescued by a late answer and still returns 4.
    failAll(rellith::kErrorWriteFailed);
    engine.tails = {answer};
    EXPECT_EQ(kvxWriteSymbologyConfig(100, &all), 4u);
}

// An option the engine refuses keeps, in the cached record, every bit it
// stands for; the options of two bits keep both, whichever way they moved.
TEST_F(Symbology, ARefusedOptionKeepsAllItsBits) {
    const struct {
        int index;
        int32_t size;
        const char* tag;
        uint32_t bits;
    } cases[] = {
        {5, 20, "C39CK2", 0x6},
        {32, 20, "MSICHK", 0x6},
        {26, 12, "AUSINT", 3u << 17},
        {43, 20, "POSLIM", 3u << 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Locates the cached flags word of the symbology: the cache base, plus the table offset of
        // its sub-record, plus the offset of flags.
        char* cached = reinterpret_cast<char*>(&session().cache.symbology) +
                       symbologyTable()[c.index].offset + offsetof(SymbologyFlagsRecord, flags);
        // Each option is tried from both starting states, with all its bits clear and with all its
        // bits set.
        for (const uint32_t before : {0u, c.bits}) {
            std::memcpy(cached, &before, sizeof before);
            // The engine takes the enable and refuses the option.
            engine.answer = [tag = std::string(c.tag)](const std::string& body) {
                std::string answer = acknowledged(body);
                const std::size_t at = answer.find(tag);
                if (at != std::string::npos)
                    answer[answer.find('\x06', at)] = '\x15';
                return std::optional<std::string>(answer);
            };
            // The written flags flip every option bit and set the enable. For C39CK2 (bits 0x6)
            // starting from 0, flags 0x7 go out; the refusal leaves the cache at 0x1, which is 0 |
            // 0x1.
            SymbologyRecord r{c.size, 0x1, (c.bits & ~before) | 0x1, 0, 0};
            // A refused entry gives 262.
            EXPECT_EQ(kvxWriteSymbologyConfig(c.index, &r), 262u);
            uint32_t after;
            std::memcpy(&after, cached, sizeof after);
            EXPECT_EQ(after, before | 0x1) << "the enable taken, the option's bits kept";
        }
    }
}

// A write whose answer was cut short leaves unknown in the cache (mask bit
// cleared) each field it sent that the answer did not settle: the engine
// may hold the old value or the new. What the engine took stays known, and
// a field not sent keeps what was known of it.
TEST_F(Symbology, AWriteWhoseAnswerWasCutForgetsWhatItDidNotSettle) {
    const struct {
        const char* name;
        uint32_t writeMask;
        const char* answer;
        uint32_t result;
        uint32_t maskAfter;  // of the cached Code 39, known whole before
    } cases[] = {
        {"flags, cut after two of five entries", 0x1, "C39ENA1\x06;C39APP0\x06;C39S", 4, 0x6},
        {"flags, cut inside the first entry", 0x1, "C39E", 4, 0x6},
        {"lengths, cut after the maximum", 0x6, "C39MAX30\x06;C39M", 4, 0x5},
        {"lengths, answered whole", 0x6, "C39MAX30\x06;C39MIN3\x06.", 0, 0x7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Code 39 starts fully known: mask 0x7, minimum 2, maximum 40.
        session().cache.symbology.code39 = {20, 0x7, 0x0, 2, 40};
        reply(c.answer);
        SymbologyRecord r{20, c.writeMask, 0x1, 3, 30};
        // Cut flags clear mask bit 0x1 even where some flag entries were taken, and the lengths
        // bits stay. A cut after the maximum clears only the minimum's bit 0x2, which gives 0x5. A
        // whole answer leaves 0x7.
        EXPECT_EQ(kvxWriteSymbologyConfig(5, &r), c.result);
        EXPECT_EQ(session().cache.symbology.code39.mask, c.maskAfter);
    }
}

// The enable and defaults commands keep none of the values they set: each
// sub-record they touch is unknown afterwards, whatever the engine
// answered; the others keep what was known of them.
TEST_F(Symbology, EnableAndDefaultsForgetTheSubRecordsTheyTouch) {
    // Reads the mask word at byte 4 of the sub-record of the given index in the cache.
    auto maskOf = [](int index) {
        uint32_t mask;
        std::memcpy(&mask,
                    reinterpret_cast<const char*>(&session().cache.symbology) +
                        symbologyTable()[index].offset + 4,
                    sizeof mask);
        return mask;
    };
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        std::vector<int> touched;
        bool all;
    } cases[] = {
        {"enable Code 39", [] { return kvxEnableDisableSymbology(5, 1); }, {5}, false},
        {"defaults of GS1 DataBar", [] { return kvxSetSymbologyDefaults(19); }, {19}, false},
        {"enable all", [] { return kvxEnableDisableSymbology(100, 1); }, {}, true},
    };
    acknowledgeAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every sub-record is marked known (0x7) before each case, so any cleared mask comes from
        // the call alone.
        for (const SymbologyTags& row : symbologyTable()) {
            const uint32_t known = 0x7;
            std::memcpy(reinterpret_cast<char*>(&session().cache.symbology) + row.offset + 4,
                        &known, sizeof known);
        }
        ASSERT_EQ(c.call(), 0u);
        for (const int index : c.touched)
            EXPECT_EQ(maskOf(index), 0u) << symbologyTable()[index].name;
        // Code 128 (index 4) is cleared only by the call on all symbologies.
        EXPECT_EQ(maskOf(4), c.all ? 0u : 0x7u) << "Code 128";
    }
}

// One enable can send several tags: index 19 sends three. Disable all starts in table order with
// Aztec, then the Aztec Mesa tags in their own order.
TEST_F(Symbology, EnableAndDisable) {
    acknowledgeAll();
    ASSERT_EQ(kvxEnableDisableSymbology(19, 1), 0u);
    EXPECT_EQ(engine.bodies(), std::vector<std::string>{"RSSENA1;RSLENA1;RSEENA1"});
    engine.sent.clear();
    ASSERT_EQ(kvxEnableDisableSymbology(100, 0), 0u);
    const std::string body = engine.bodies().at(0);
    EXPECT_EQ(body.rfind("AZTENA0;UMSENA0;EMSENA0;IMSENA0;9MSENA0;3MSENA0;1MSENA0;CBRENA0", 0), 0u);
    EXPECT_NE(body.find("4CBENA0"), std::string::npos);
    // An engine NAK gives 262 and an ENQ gives 16.
    failAll(rellith::kErrorEngineNak);
    EXPECT_EQ(kvxEnableDisableSymbology(5, 1), 262u);
    failAll(rellith::kErrorEngineEnq);
    EXPECT_EQ(kvxEnableDisableSymbology(5, 1), 16u);
}

TEST_F(Symbology, DefaultsOfUpcE1ReadTheCurrentValues) {
    // Defaults of index 22 first query the current values. The write then sends UPEEN1 as 0, sends
    // UPEEN0 not at all, and sends each other entry as it was read, such as UPECKX1.
    replies(
        {"UPEEN11\x06;UPEEN01\x06;UPECKX1\x06;UPENSX0\x06;UPEEXP0\x06;UPEARQ0\x06;UPEADS0\x06;"
         "UPEAD20\x06;UPEAD50\x06."});
    ASSERT_EQ(kvxSetSymbologyDefaults(22), 0u);
    const auto bodies = engine.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], "UE0?;UPE?");
    EXPECT_EQ(bodies[1], "UPEEN10;UPECKX1;UPENSX0;UPEEXP0;UPEARQ0;UPEADS0;UPEAD20;UPEAD50");
}

TEST_F(Symbology, DefaultsCollectTagsAndReportAFailingStep) {
    acknowledgeAll();
    // Where every tag has a defaults form, the tags are collected into one body.
    ASSERT_EQ(kvxSetSymbologyDefaults(19), 0u);
    EXPECT_EQ(engine.bodies(), std::vector<std::string>{"RSSDFT;RSLDFT;RSEDFT"});
    engine.sent.clear();
    // Index 23 is a copy step: the value answered to ISBENA^ is written back in the second body.
    reply("ISBENA1\x06.");
    ASSERT_EQ(kvxSetSymbologyDefaults(23), 0u);
    EXPECT_EQ(engine.bodies(), (std::vector<std::string>{"ISBENA^", "ISBENA1"}));
    // All: the copy step of Aztec Mesa fails; what was collected is still
    // sent and the step's error returned.
    engine.sent.clear();
    int calls = 0;
    engine.failure = rellith::kErrorWriteFailed;
    // Only the first body, the Aztec Mesa copy step, goes unanswered, so engine.failure applies to
    // it alone.
    engine.answer = [&](const std::string& body) -> std::optional<std::string> {
        if (++calls == 1)
            return std::nullopt;
        return acknowledged(body);
    };
    EXPECT_EQ(kvxSetSymbologyDefaults(100), 4u);
    EXPECT_EQ(engine.bodies(), (std::vector<std::string>{
                                   "1MSENA^;3MSENA^;9MSENA^;IMSENA^;EMSENA^;UMSENA^", "AZTDFT"}));
}

// A copy step's write that the engine does not take whole is reported even
// when the tags collected after it go through.
TEST_F(Symbology, DefaultsReportACopyStepTheEngineDidNotTakeWhole) {
    // The copy step's write-back gets ENQ on COMUPC instead of ACK, so the defaults call returns
    // 16 although every later body is acknowledged.
    engine.answer = [](const std::string& body) -> std::optional<std::string> {
        if (body.starts_with("COMENA^"))
            return std::string("COMENA1\x06;COMUPC0\x06;COMMAX2435\x06;COMMIN1\x06.");
        if (body.starts_with("COMENA1"))
            return std::string("COMENA1\x06;COMUPC\x05;COMMAX2435\x06;COMMIN1\x06.");
        return acknowledged(body);
    };
    EXPECT_EQ(kvxSetSymbologyDefaults(100), 16u);
    const auto bodies = engine.bodies();
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "COMENA1;COMUPC0;COMMAX2435;COMMIN1"),
              bodies.end());
    EXPECT_NE(bodies.back().find("AZTDFT"), std::string::npos) << "the collected tags went out";
}

TEST_F(Symbology, Ranges) {
    // A range is read with a "*" query sent with raw 0, and the answer "0-48" splits into minimum
    // and maximum.
    reply("C39MIN0-48\x06.");
    int32_t min = 5, max = 5;
    ASSERT_EQ(kvxReadSymbologyRangeMaxMin(5, &min, &max), 0u);
    EXPECT_EQ(engine.sent.back().bytes, "C39MIN*");
    EXPECT_EQ(engine.sent.back().raw, 0);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 48);
    // A refused range gives 279 and sets the minimum to -1. Index 1 has no range tag and also
    // gives 279; a null pointer gives 15.
    reply("C39MIN\x15.");
    EXPECT_EQ(kvxReadSymbologyRangeMaxMin(5, &min, &max), 279u);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(kvxReadSymbologyRangeMaxMin(1, &min, &max), 279u) << "Aztec Mesa has no range";
    EXPECT_EQ(kvxReadSymbologyRangeMaxMin(-1, &min, &max), 279u);
    EXPECT_EQ(kvxReadSymbologyRangeMaxMin(5, nullptr, &max), 15u);

    // All: an entry refused in the middle does not shift the others.
    reply("AZTMIN1-3832\x06;CBRMIN\x15;C11MIN1-80\x06.");
    // The 77 fill shows that every slot is written. Aztec Mesa (index 1) has no range tag, so the
    // answer's second entry belongs to index 2. Slots after the last answered entry get -1.
    int32_t mins[47], maxs[47];
    std::fill(std::begin(mins), std::end(mins), 77);
    std::fill(std::begin(maxs), std::end(maxs), 77);
    ASSERT_EQ(kvxReadSymbologyRangeMaxMin(47, mins, maxs), 0u);
    EXPECT_EQ(mins[0], 1);
    EXPECT_EQ(maxs[0], 3832);
    EXPECT_EQ(mins[1], -1) << "no range tag";
    EXPECT_EQ(mins[2], -1) << "refused";
    EXPECT_EQ(mins[3], 1);
    EXPECT_EQ(maxs[3], 80);
    EXPECT_EQ(mins[4], -1) << "no entry left";
}

// Whatever a read can leave in a text field (up to 255 characters and the
// NUL) goes out whole between its quotes; only a field without its NUL is
// refused, and then nothing is sent.
TEST_F(Symbology, OcrTextsGoOutWholeBetweenTheirQuotes) {
    struct Case {
        const char* name;
        std::string text;  // written into the template field, NUL-filled after it
        bool terminated;   // false: the field is filled to its end
        std::string sent;  // "" : refused with 15
    };
    // The field is 256 bytes, so 255 characters is the longest text that still leaves room for the
    // NUL.
    const std::string full(255, 'd');
    acknowledgeAll();
    const Case cases[] = {
        {"254 characters", std::string(254, 'd'), true, "OCRTMP\"" + std::string(254, 'd') + "\""},
        {"255 characters, the field's longest", full, true, "OCRTMP\"" + full + "\""},
        {"quotes inside are dropped", "\"a\"b\"", true, "OCRTMP\"ab\""},
        {"empty", "", true, "OCRTMP\"\""},
        {"no terminating NUL", std::string(256, 'd'), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OcrRecord ocr{};
        ocr.size = 848;
        ocr.mask = 0x20;
        // Only the text's bytes are copied into the zeroed field; the 256-byte case leaves no NUL.
        std::memcpy(ocr.templateText, c.text.data(), c.text.size());
        ASSERT_EQ(c.terminated, c.text.size() < sizeof ocr.templateText);
        const std::size_t sentBefore = engine.bodies().size();
        // A field without its NUL is refused with 15 before anything is sent; every other text
        // goes out in one body, with any quotes inside it dropped.
        EXPECT_EQ(kvxWriteSymbologyConfig(15, &ocr), c.sent.empty() ? 15u : 0u);
        if (c.sent.empty()) {
            EXPECT_EQ(engine.bodies().size(), sentBefore);
        } else {
            ASSERT_EQ(engine.bodies().size(), sentBefore + 1);
            EXPECT_EQ(engine.bodies().back(), c.sent);
        }
    }
}

}  // namespace
