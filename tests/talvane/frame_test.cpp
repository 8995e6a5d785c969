// The interface frame (error texts, the not-connected rule), the menu body
// builders, the reply parser and the SEQBLK codec.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "items.h"
#include "menu.h"
#include "rellith/debug_print.h"
#include "scripted_engine.h"
#include "session.h"
#include "talvane.h"

using namespace talvane;
using talvane_test::ScriptedSession;

namespace {

// ------------------------------------------------------------ error texts

struct ErrorCase {
    uint32_t code;
    // Compared with strcmp, so every letter and space counts as written, including the double
    // space after "!".
    const char* text;
};

// Every defined code must give its own text, and codes with none must give "Undefined Error", both
// those between defined ones (5, 24, 256, 276, 278) and those far past them (281, 0x80000000,
// 0xFFFFFFFF); 21 and 273 share one text.
TEST(ErrorMessage, EveryCodeHasItsExactText) {
    const ErrorCase cases[] = {
        {0, "Success"},
        {1, "Bad File Name"},
        {2, "Connection Not Supported."},
        {4, "Failed To Communicate With Imager."},
        {6, "Error Cccurred During A File Operation."},
        {13, "Critical Error!  Imager Did Not Respond."},
        {14, "Imager Not Connected."},
        {15, "An Invalid Function Parameter Was Specified."},
        {22, "The Captured Image Is Too Large To Perform Intelligent Imaging"},
        {23, "Buffer For Returned Data Too Small"},
        {21, "The Device Did Not Capture A Valid Image For Intelligent Imaging."},
        {273, "The Device Did Not Capture A Valid Image For Intelligent Imaging."},
        {260, "Structure Size Mismatch"},
        {269, "Data Bits,Parity,Stopbits Combination Not Supported"},
        {275, "DLL File Not Found Or No Useable Functions"},
        {279, "Symbology Has No Max/Min"},
        {280, "Received Barcode Data Corrupt"},
        {5, "Undefined Error"},
        {24, "Undefined Error"},
        {256, "Undefined Error"},
        {276, "Undefined Error"},
        {278, "Undefined Error"},
        {281, "Undefined Error"},
        {0x80000000u, "Undefined Error"},
        {0xFFFFFFFFu, "Undefined Error"},
    };
    for (const ErrorCase& c : cases) {
        char text[128];
        // Filling the buffer with 'x' first means a text without its terminating zero makes
        // EXPECT_STREQ fail instead of passing on a buffer that happened to be zeroed.
        std::memset(text, 'x', sizeof text);
        // ASSERT stops at the first code whose call fails, because the text check after it would
        // read an unfilled buffer; the streamed code names the failing case.
        ASSERT_EQ(kvxGetErrorMessage(c.code, text, sizeof text), 0u) << c.code;
        EXPECT_STREQ(text, c.text) << c.code;
    }
}

TEST(ErrorMessage, BufferMustHoldTheTextAndItsZero) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    // "Success" has 7 characters, so 7 bytes leave no room for its zero: the call answers 23 and
    // writes nothing, while 8 bytes fit exactly.
    EXPECT_EQ(kvxGetErrorMessage(0, text, 7), 23u);
    EXPECT_EQ(text[0], 'x') << "nothing copied";
    EXPECT_EQ(kvxGetErrorMessage(0, text, 8), 0u);
    EXPECT_STREQ(text, "Success");
    // A zero length with a valid pointer is a buffer too small (23), not a bad parameter.
    EXPECT_EQ(kvxGetErrorMessage(0, text, 0), 23u);
    EXPECT_EQ(kvxGetErrorMessage(5, text, 15), 23u) << "\"Undefined Error\" has 15 characters";
    // The fallback text follows the same rule: 15 characters need 16 bytes.
    EXPECT_EQ(kvxGetErrorMessage(5, text, 16), 0u);
}

TEST(ErrorMessage, NullOrUnreadableTextGives15) {
    EXPECT_EQ(kvxGetErrorMessage(0, nullptr, 100), 15u);
    // A null pointer gives 15 even with a zero length, which gives 23 for a valid pointer, so the
    // null check comes before the size check.
    EXPECT_EQ(kvxGetErrorMessage(14, nullptr, 0), 15u);
    // A PROT_NONE page is mapped but can be neither read nor written; the call must answer 15 for
    // it rather than fault while copying the text.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(kvxGetErrorMessage(0, static_cast<char*>(page), 100), 15u);
    munmap(page, 4096);
}

// Every function that talks to the engine answers 14 without a connection,
// whatever its arguments.
TEST(Frame, EveryEngineFunctionGives14WhenNotConnected) {
    // The session is process-wide, so it is reset here to leave no connection from an earlier
    // test.
    resetSession();
    AllConfig all{};
    all.size = sizeof all;
    char buffer[64];
    uint32_t length = 0;
    ImagerCapabilities caps{sizeof caps, 0, 0, 0, 0, 0};
    SymbologyRecord code39{20, 1, 0, 0, 0};
    int32_t mins[47], maxs[47];
    // Each call runs while the array is built, in order, and its result is kept beside a name the
    // failure message shows; the arguments mix valid ones with a null pointer, item 99 and
    // symbology 100, so a missing connection must be reported before any argument check.
    const std::pair<const char*, uint32_t> calls[] = {
        {"kvxReadConfigItem", kvxReadConfigItem(1, KVX_ITEM_ALL, &all)},
        {"kvxReadConfigItem null", kvxReadConfigItem(1, 0, nullptr)},
        {"kvxWriteConfigItem", kvxWriteConfigItem(KVX_ITEM_ALL, &all)},
        {"kvxWriteConfigItem bad item", kvxWriteConfigItem(99, &all)},
        {"kvxSetConfigItemToDefaults", kvxSetConfigItemToDefaults(0)},
        {"kvxReadConfigStream", kvxReadConfigStream(buffer, sizeof buffer, &length)},
        {"kvxWriteConfigStream", kvxWriteConfigStream("BEPLVL1", 7)},
        {"kvxReadImagerCapabilities", kvxReadImagerCapabilities(&caps)},
        {"kvxReadSymbologyConfig", kvxReadSymbologyConfig(1, 5, &code39)},
        {"kvxWriteSymbologyConfig", kvxWriteSymbologyConfig(5, &code39)},
        {"kvxSetSymbologyDefaults", kvxSetSymbologyDefaults(100)},
        {"kvxEnableDisableSymbology", kvxEnableDisableSymbology(100, 1)},
        {"kvxReadSymbologyRangeMaxMin", kvxReadSymbologyRangeMaxMin(100, mins, maxs)},
    };
    for (const auto& [name, result] : calls)
        EXPECT_EQ(result, 14u) << name;
}

// ---------------------------------------------------------------- builders

TEST(MenuBody, EntriesAreJoinedBySemicolons) {
    std::string body;
    // 9 is the length of "BEPLVL-15"; the body was empty, so the entry's length and the body's
    // agree, and the first entry gets no leading semicolon.
    EXPECT_EQ(AppendTagValue(body, "BEPLVL", -15), 9u);
    AppendTagValue(body, "BEPDEC", 0);
    AppendTagValue(body, "MSG_MX", 123456789);
    // The query mark given is written as is, a range query adds '*', and AppendTag writes the tag
    // alone.
    AppendTagQuery(body, "BEP", '?');
    AppendTagQuery(body, "BEPBIP", '^');
    AppendTagRangeQuery(body, "C39MIN");
    AppendTag(body, "REV_BT");
    // The view holds a zero at position 4; the text stops there, so "junk" never reaches the body.
    AppendTagText(body, "SEQBLK", std::string_view("FFFF\0junk", 9));
    EXPECT_EQ(body, "BEPLVL-15;BEPDEC0;MSG_MX123456789;BEP?;BEPBIP^;C39MIN*;REV_BT;SEQBLKFFFF");
}

TEST(MenuBody, TextIsCutAt256Characters) {
    std::string body;
    // 300 characters go in; only the first 256 follow the tag.
    AppendTagText(body, "OCRTMP", std::string(300, 'a'));
    EXPECT_EQ(body, "OCRTMP" + std::string(256, 'a'));
}

TEST(MenuBody, ModifierAndQuoting) {
    std::string body = "IMGSNP";
    // The value and its modifier letters are appended straight onto the body, with no semicolon.
    AppendValueModifier(body, "P", 2);
    EXPECT_EQ(body, "IMGSNP2P");
    // Double quotes inside the text are dropped and the result is wrapped in quotes; an empty text
    // still gives the two quotes.
    EXPECT_EQ(QuoteText("a\"b\"c"), "\"abc\"");
    EXPECT_EQ(QuoteText(""), "\"\"");
}

TEST(MenuBody, FrameMenuCommand) {
    // The frame is the prefix "\x16M\r", the body unchanged, then '!'.
    EXPECT_EQ(FrameMenuCommand("232?"), std::string("\x16M\r232?!"));
}

// ---------------------------------------------------------------- numbers

TEST(MenuNumbers, Helpers) {
    EXPECT_EQ(ParseDecimalValue("BEPLVL3"), 3);
    EXPECT_EQ(ParseDecimalValue("BEPLVL"), -1);
    // A minus sign is not a digit, so no number follows the tag and the result is -1.
    EXPECT_EQ(ParseDecimalValue("BEPLVL-3"), -1) << "numbers are unsigned digit runs";
    // Reading stops at the first character that is not a digit.
    EXPECT_EQ(ParseDecimalValue("BEPLVL12x4"), 12);
    // A run of digits too large for int32_t is clamped to INT32_MAX rather than wrapping.
    EXPECT_EQ(ParseDecimalValue("BEPLVL99999999999"), INT32_MAX);
    // ParseFixedNumber reads exactly the given width, in hex when the last argument is true: "7a"
    // gives 0x7a, "0123" in decimal gives 123, a stray character anywhere or a text shorter than
    // the width gives -1.
    EXPECT_EQ(ParseFixedNumber("7a", 2, true), 0x7a);
    EXPECT_EQ(ParseFixedNumber("0123", 4, false), 123);
    EXPECT_EQ(ParseFixedNumber("01x3", 4, false), -1);
    EXPECT_EQ(ParseFixedNumber("1", 2, true), -1);
    // position is shared between calls: each call skips non-digits, reads a run and leaves
    // position after it, so the third call finds no digits and gives -1.
    uint32_t position = 0;
    EXPECT_EQ(ParseNextNumber("ab12,34", position), 12);
    EXPECT_EQ(ParseNextNumber("ab12,34", position), 34);
    EXPECT_EQ(ParseNextNumber("ab12,34", position), -1);
}

// ----------------------------------------------------------------- parser

class Parser : public ::testing::Test {
protected:
    // Each parser test starts from a reset session, so checks that a field is still 0 or at its
    // reset value mean nothing was stored.
    void SetUp() override { resetSession(); }
    int parse(const std::string& reply) {
        // The size is passed explicitly, so the control bytes inside a reply count as part of it.
        return ParseMenuReply(reply.data(), static_cast<uint32_t>(reply.size()));
    }
    // A reference to the same global session that ParseMenuReply fills; resetting it keeps the
    // object, so the reference stays good.
    Session& s = session();
};

TEST_F(Parser, CommaEntriesTakeTheGroupPrefix) {
    // ",LVL3" after "BEPDEC1" is read as BEPLVL, taking the first three letters of the entry
    // before; the result is nonzero once something is stored, and mask 0x9 has one bit for each of
    // the two fields filled.
    EXPECT_NE(parse("BEPDEC1\x06,LVL3\x06."), 0);
    EXPECT_EQ(s.cache.beeper.beepOnDecode, 1);
    EXPECT_EQ(s.cache.beeper.beeperVolume, 3);
    EXPECT_EQ(s.cache.beeper.mask, 0x9u);
}

TEST_F(Parser, AnUnknownTagKeepsTheLastGroup) {
    // XYZABC is unknown, yet ",LVL2" after it still becomes BEPLVL; MNUBEP is a whole tag of its
    // own, and ",BIP1" after it becomes BEPBIP, so shortBeep is set.
    parse("BEPDEC1\x06;XYZABC7\x06,LVL2\x06;MNUBEP1\x06,BIP1\x06.");
    EXPECT_EQ(s.cache.beeper.beeperVolume, 2);
    EXPECT_EQ(s.cache.beeper.beepOnMenuCommand, 1);
    EXPECT_EQ(s.cache.beeper.shortBeep, 1) << "MNUBEP is no group: BEP stays";
}

// What a reply says is stored only where it is a value of a tag asked: an
// entry the engine refused (NAK) or does not know (ENQ) is none, nor is an
// entry cut short or one that ran on into the next (no status byte), nor
// what a reply says of tags nobody asked.
TEST_F(Parser, OnlyWholeValuesOfTheTagsAskedAreStored) {
    // Preset to 5 so that any value written by a reply shows.
    s.cache.beeper.beeperVolume = 5;
    s.cache.beeper.shortBeep = 5;
    // An entry the engine does not know, with no value, and one it refused both give 0 and store
    // nothing.
    EXPECT_EQ(parse("BEPLVL\x05."), 0);
    EXPECT_EQ(parse("BEPBIP1\x15."), 0);
    EXPECT_EQ(s.cache.beeper.beeperVolume, 5);
    EXPECT_EQ(s.cache.beeper.shortBeep, 5);

    // BEPDEC with its ACK is stored and the result is nonzero, while "BEPLVL1" without a status
    // byte is left alone because its value may have gone on.
    EXPECT_NE(parse("BEPDEC1\x06;BEPLVL1"), 0) << "cut inside BEPLVL12";
    EXPECT_EQ(s.cache.beeper.beepOnDecode, 1);
    EXPECT_EQ(s.cache.beeper.beeperVolume, 5);
    // An entry that reaches its semicolon without a status byte makes ParseMenuReply answer 0 for
    // this reply.
    EXPECT_EQ(parse("BEPLVL2;BEPBIP1\x06."), 0) << "a status byte that is none";
    // Here the '2' stands where the status byte would be, so the value cannot be told from its
    // status and nothing is stored.
    EXPECT_EQ(parse("BEPLVL12."), 0) << "a byte in the status byte's place, a digit";
    EXPECT_EQ(s.cache.beeper.beeperVolume, 5);

    const std::string other = "BEPLVL4\x06;IMGWNL600\x06;IMGSUB4\x06;TRGSTO1000\x06.";
    // Only BEPLVL is asked, so only beeperVolume takes its value; windowLeft, subsample and
    // triggerTimeout keep what the reset gave them, which is why subsample is 2 and not the
    // reply's 4.
    const AskedTags asked("BEPLVL?");
    EXPECT_NE(ParseMenuReply(other.data(), static_cast<uint32_t>(other.size()), &asked), 0);
    EXPECT_EQ(s.cache.beeper.beeperVolume, 4);
    EXPECT_EQ(s.currentTransfer.windowLeft, 0);
    EXPECT_EQ(s.currentTransfer.subsample, 2);
    EXPECT_EQ(s.activeTrigger.triggerTimeout, 0);
}

TEST(AskedTags, TagsGroupsAndEverything) {
    // Tags are matched without regard to case ("mnubep?" covers MNUBEP, "IMGMXX*" covers
    // "imgmxx"); a trailing '*' covers only its own tag, so IMGMXY is not covered, and
    // three-letter names such as "BEP" or "MNU" are no tags.
    const AskedTags asked("BEP?;mnubep?;UE0^;IMGMXX*");
    for (const char* tag : {"BEPLVL", "BEPDEC", "MNUBEP", "UPEEN0", "UPECKX", "imgmxx"})
        EXPECT_TRUE(asked.covers(tag)) << tag;
    for (const char* tag : {"TRGSTO", "IMGMXY", "MNU", "BEP"})
        EXPECT_FALSE(asked.covers(tag)) << tag;
    // A bare "?" covers every tag, as does everything().
    EXPECT_TRUE(AskedTags("?").covers("TRGSTO"));
    EXPECT_TRUE(AskedTags::everything().covers("IMGWNL"));
}

// The engine's answer to settings: the first entry it refused gives the
// code, every such entry is named, a group prefix the engine left out is
// put back. A reply that names nothing that was sent is no answer (4) and
// nothing in it counts as taken. A setting is taken where its tag comes
// back with the value sent (or none) and ACK, or no status byte before the
// closing "."; any other answer leaves it not taken (4).
TEST(SettingsReply, NamesWhatTheEngineDidNotTake) {
    // body is what was sent and reply the engine's answer; refused lists, in order, the tags named
    // as refused or unknown ("" for a refusal that names no tag), and taken lists every tag that
    // must count as taken.
    struct Case {
        const char* name;
        std::string body;
        std::string reply;
        uint32_t code;
        std::vector<std::string> refused;
        std::vector<std::string> taken;
    };
    // The codes seen: 262 for a refusal, 16 for an unknown tag and 4 for no usable answer; where
    // entries differ, the first one that fails decides, as in "unknown first, then refused" giving
    // 16.
    const Case cases[] = {
        {"taken whole", "BEPDEC1;BEPLVL3", "BEPDEC1\x06;BEPLVL3\x06.", 0, {}, {"BEPDEC", "BEPLVL"}},
        {"refused after a group prefix",
         "BEPDEC1;BEPLVL9",
         "BEPDEC1\x06,LVL9\x15.",
         262,
         {"BEPLVL"},
         {"BEPDEC"}},
        {"unknown first, then refused",
         "XXXXXX;PRTWGT99;DECMOD2",
         "XXXXXX\x05;PRTWGT99\x15;DECMOD2\x06.",
         16,
         {"XXXXXX", "PRTWGT"},
         {"DECMOD"}},
        {"a text with its value", "OCRTMP\"ab\"", "OCRTMP\"ab\"\x15.", 262, {"OCRTMP"}, {}},
        {"an entry without a status byte", "BEPDEC1", "BEPDEC1.", 0, {}, {"BEPDEC"}},
        {"cut before its status byte", "BEPDEC1", "BEPDEC1", 4, {}, {}},
        {"another value", "232BAD4", "232BAD9\x06.", 4, {}, {}},
        {"a status byte that is none", "BEPLVL3", "BEPLVL3\x07.", 4, {}, {}},
        {"no value echoed", "BEPLVL3", "BEPLVL\x06.", 0, {}, {"BEPLVL"}},
        {"one of two missing", "BEPDEC1;BEPLVL3", "BEPDEC1\x06.", 4, {}, {"BEPDEC"}},
        {"named twice, refused once", "BEPLVL3", "BEPLVL3\x15;BEPLVL3\x06.", 262, {"BEPLVL"}, {}},
        {"a query among the settings",
         "BEPLVL?;BEPDEC1",
         "BEPLVL2\x06;BEPDEC1\x06.",
         0,
         {},
         {"BEPLVL", "BEPDEC"}},
        {"sent in small letters", "imgfmt6", "IMGFMT6\x06.", 0, {}, {"imgfmt", "IMGFMT"}},
        {"no entries", "BEPDEC1", ".", 4, {}, {}},
        {"garbled", "232BAD5;232WRD2", "#garbled#", 4, {}, {}},
        {"another command's reply", "BEPDEC1", "BEPLVL3\x06.", 4, {}, {}},
        {"a refusal that names no setting", "BEPDEC1", "\x15.", 262, {""}, {}},
        // The refusal is of a setting the reply does not name; the one it
        // names with its value and ACK is the engine's.
        {"a named acceptance beside a refusal that names none",
         "BEPDEC1;BEPLVL9",
         "BEPDEC1\x06;\x15.",
         262,
         {""},
         {"BEPDEC"}},
        {"a word format taken, the rate refused without its tag",
         "232BAD8;232WRD5",
         "\x15;232WRD5\x06.",
         262,
         {""},
         {"232WRD"}},
        {"a refusal without its tag, another value with ACK",
         "232BAD8;232WRD5",
         "\x15;232WRD2\x06.",
         262,
         {""},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // examineSettingsReply works only on the two strings and reads no session.
        const SettingsAnswer answer = examineSettingsReply(c.body, c.reply);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.refused, c.refused);
        // Every tag of the body must be taken exactly when the case lists it.
        for (const std::string& tag : bodyTags(c.body)) {
            const bool taken = std::find(c.taken.begin(), c.taken.end(), tag) != c.taken.end();
            EXPECT_EQ(answer.took(tag), taken) << tag;
        }
        // The taken list is checked on its own as well, since "IMGFMT" is not in the body's tags,
        // yet must count as taken for the body's "imgfmt".
        for (const std::string& tag : c.taken)
            EXPECT_TRUE(answer.took(tag)) << tag;
    }
}

// The code of the settings a caller asked for, beside one the SDK added.
TEST(SettingsReply, TheCallersSettingsDecide) {
    // The caller asked for 232BAD and 232WRD; 232CTS is the setting the SDK added.
    const std::string body = "232BAD5;232CTS1;232WRD2";
    struct Case {
        const char* name;
        std::string reply;
        uint32_t all, callers;
    };
    // all is the code over every setting, callers the code over the caller's two only: a fault in
    // the added setting changes all alone, while a missing entry, a garbled reply or a refusal
    // that names nothing counts against the caller's too.
    const Case cases[] = {
        {"the added one unknown", "232BAD5\x06,CTS1\x05,WRD2\x06.", 16, 0},
        {"the added one refused", "232BAD5\x06,CTS1\x15,WRD2\x06.", 262, 0},
        {"the caller's refused", "232BAD5\x15,CTS1\x06,WRD2\x06.", 262, 262},
        {"the caller's unknown", "232BAD5\x06,CTS1\x06,WRD2\x05.", 16, 16},
        {"the caller's missing", "232BAD5\x06,CTS1\x06.", 4, 4},
        {"no answer", "#garbled#", 4, 4},
        // It could be the caller's.
        {"a refusal that names nothing", "232BAD5\x06;\x05;232WRD2\x06.", 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsAnswer answer = examineSettingsReply(body, c.reply);
        EXPECT_EQ(answer.code, c.all);
        EXPECT_EQ(answer.codeFor({"232BAD", "232WRD"}), c.callers);
    }
}

TEST_F(Parser, NothingRecognisedGivesZero) {
    // Unknown tags and the two-letter "ZZ" store nothing, so the result is 0.
    EXPECT_EQ(parse("FOOBAR1\x06;ZZ\x06."), 0);
    EXPECT_EQ(parse(""), 0);
    EXPECT_EQ(parse("."), 0);
    std::string tooLong = "BEPLVL3\x06;";
    // At 16385 bytes the reply is refused whole, although it begins with a valid "BEPLVL3" and
    // ACK, so beeperVolume keeps its reset value of 0.
    tooLong.resize(16385, ';');
    EXPECT_EQ(parse(tooLong), 0);
    EXPECT_EQ(s.cache.beeper.beeperVolume, 0) << "nothing stored";
}

// The baud rate, data bits, parity letter and stop bits expected in serialCache after each reply.
struct SerialCase {
    const char* reply;
    uint32_t baud, dataBits, parity, stopBits;
};

TEST_F(Parser, SerialSettings) {
    // The cases run in order without a reset, so each starts from the one before: index 5 gives
    // 9600, a bad index 13 gives 0xFFFFFFFF, an empty 232BAD keeps that, and a word format the
    // parser does not take (15) leaves the previous row's bits, parity and stop bits.
    const SerialCase cases[] = {
        {"232BAD5\x06,WRD2\x06.", 9600, 8, 'N', 1},
        {"232BAD12\x06;232WRD13\x06.", 921600, 7, 'M', 2},
        {"232BAD13\x06;232WRD15\x06.", 0xFFFFFFFFu, 7, 'M', 2},  // bad index, row unchanged
        {"232BAD\x05;232WRD9\x06.", 0xFFFFFFFFu, 7, 'S', 1},     // no digits: baud stays
    };
    for (const SerialCase& c : cases) {
        parse(c.reply);
        EXPECT_EQ(s.serialCache.baudRate, c.baud) << c.reply;
        EXPECT_EQ(s.serialCache.dataBits, c.dataBits) << c.reply;
        EXPECT_EQ(s.serialCache.parity, c.parity) << c.reply;
        EXPECT_EQ(s.serialCache.stopBits, c.stopBits) << c.reply;
    }
}

TEST_F(Parser, ImageTransferEncodings) {
    // Engine format numbers map to compression codes (5 to 0, 9 to 1, 6 and 7 both to 2), stored
    // in the cached item and in the current transfer.
    const std::pair<const char*, int32_t> formats[] = {
        {"IMGFMT5\x06.", 0}, {"IMGFMT9\x06.", 1}, {"IMGFMT6\x06.", 2}, {"IMGFMT7\x06.", 2}};
    for (const auto& [reply, value] : formats) {
        parse(reply);
        EXPECT_EQ(s.cache.imageTransfer.compression, value) << reply;
        EXPECT_EQ(s.currentTransfer.compression, value) << reply;
    }
    // ROT2 sets flipImage and ROT1 clears it again; BPP fills both the transfer item and the
    // capabilities, and MXX and MXY give the columns and rows.
    parse("IMGROT2\x06,FSP3\x06,BPP1\x06;IMGMXX640\x06,MXY480\x06.");
    EXPECT_EQ(s.cache.imageTransfer.flipImage, 1);
    EXPECT_EQ(s.cache.imageTransfer.speckleFilter, 1);
    EXPECT_EQ(s.cache.imageTransfer.bitsPerPixel, 1);
    EXPECT_EQ(s.capabilities.bitsPerPixel, 1);
    EXPECT_EQ(s.capabilities.columns, 640);
    EXPECT_EQ(s.capabilities.rows, 480);
    parse("IMGROT1\x06.");
    EXPECT_EQ(s.cache.imageTransfer.flipImage, 0);
}

TEST_F(Parser, SharedTagsFillEveryItemThatCarriesThem) {
    // A tag that more than one item carries fills each: TRGMOD goes into the trigger and power
    // items and SCNAIM into the decoder and power items, and each mask records the fields its item
    // took from this reply.
    parse("TRGMOD2\x06,STO300\x06;SCNAIM1\x06.");
    EXPECT_EQ(s.cache.trigger.triggerMode, 2);
    EXPECT_EQ(s.cache.power.triggerMode, 2);
    EXPECT_EQ(s.activeTrigger.triggerTimeout, 300);
    EXPECT_EQ(s.activeTrigger.mask, 0x3u);
    EXPECT_EQ(s.cache.decoder.aimersDuringDecode, 1);
    EXPECT_EQ(s.cache.power.aimerMode, 1);
    EXPECT_EQ(s.cache.power.mask, 0x23u);
}

TEST_F(Parser, SystemSpeedBelowItsFirmware) {
    // PWRSPD is ignored until the session's firmware feature flag for it is set.
    parse("PWRSPD5\x06.");
    EXPECT_EQ(s.cache.power.systemSpeed, 0);
    s.firmware[kFeatureSystemSpeed] = true;
    parse("PWRSPD5\x06.");
    EXPECT_EQ(s.cache.power.systemSpeed, 5);
}

TEST_F(Parser, Identification) {
    // A short name fills both the identity and the cached version item, and extendedIdentity stays
    // false.
    parse("P_NAMEIT4600\x06.");
    EXPECT_STREQ(s.identity.deviceName, "IT4600");
    EXPECT_FALSE(s.identity.extendedIdentity);
    EXPECT_STREQ(s.cache.version.deviceName, "IT4600");
    // The longer name is cut to its first 15 characters; after this reply extendedIdentity is set
    // and TERMID0 marks a serial imager.
    parse("P_NAMEA long name of twenty\x06;HDWTOK0x31\x06;TERMID0\x06.");
    EXPECT_STREQ(s.identity.deviceName, "A long name of ");
    EXPECT_TRUE(s.identity.extendedIdentity);
    EXPECT_STREQ(s.identity.deviceToken, "0x31");
    EXPECT_TRUE(s.identity.serialImager);
    // An empty HDWTOK keeps the earlier token, while TERMID1 clears serialImager.
    parse("HDWTOK\x06;TERMID1\x06.");
    EXPECT_STREQ(s.identity.deviceToken, "0x31") << "an empty token leaves it";
    EXPECT_FALSE(s.identity.serialImager);
}

TEST_F(Parser, Revisions) {
    // The firmware revision is taken from between "$ProjectRevision: " and " $", "$Boot$" gives an
    // empty text, "xx31205" gives "31205", and text without markers is kept as it is; mask 0x4E
    // records the four fields filled.
    parse(
        "REV_SW$ProjectRevision: 1.64.2.16 $\x06;REV_BT$Boot$\x06;REV_WAxx31205\x06;"
        "REV_DRplain text\x06.");
    EXPECT_STREQ(s.cache.version.firmwareRevision, "1.64.2.16");
    EXPECT_STREQ(s.cache.version.bootRevision, "");
    EXPECT_STREQ(s.cache.version.firmwareRevisionWA, "31205");
    EXPECT_STREQ(s.cache.version.decoderRevision, "plain text");
    EXPECT_EQ(s.cache.version.mask, 0x4Eu);
}

TEST_F(Parser, EngineInformation) {
    // Set before parsing so the run starts from a known session state.
    s.capabilities.columns = 752;
    s.identity.serialImager = false;
    // Each colon-separated field begins with two characters naming it and the rest is its value:
    // "03" then "12" gives aimerX 12, "0c" then "1" gives ledColor 1, which also goes into the
    // decoder item.
    parse("ENGFSL00ab:01SN-0042:0312:0496:0c1:0av2.1:12999999999999999\x06.");
    EXPECT_STREQ(s.engineInfo.engineId, "ab");
    EXPECT_STREQ(s.engineInfo.serialNumber, "SN-0042");
    EXPECT_STREQ(s.cache.version.engineSerial, "SN-0042");
    EXPECT_EQ(s.engineInfo.aimerX, 12);
    EXPECT_EQ(s.engineInfo.aimerY, 96);
    EXPECT_EQ(s.engineInfo.ledColor, 1);
    EXPECT_EQ(s.cache.decoder.illuminationLeds, 1);
    EXPECT_STREQ(s.engineInfo.engineFirmwareRevision, "v2.1");
    // The last field's fifteen 9s are kept only up to the width of registerChecksum.
    EXPECT_STREQ(s.engineInfo.registerChecksum, "9999999") << "cut to its width";
    EXPECT_EQ(s.engineInfo.size, 140u);
    EXPECT_TRUE(s.identity.extendedIdentity);
    EXPECT_EQ(s.capabilities.engineCode, 111);
}

TEST_F(Parser, SymbologyFlags) {
    // Reaches the flags word of the symbology record at the given offset inside the cached
    // symbology config, so one table can check any symbology.
    auto flagsAt = [&](size_t offset) -> uint32_t& {
        return reinterpret_cast<SymbologyFlagsRecord*>(reinterpret_cast<char*>(&s.cache.symbology) +
                                                       offset)
            ->flags;
    };
    const struct {
        const char* reply;
        size_t offset;
        uint32_t before, after;
    } cases[] = {
        {"RSLENA1\x06.", offsetof(SymbologyConfig, gs1DataBar), 0, (1u << 24) | 1},
        {"RSLENA0\x06.", offsetof(SymbologyConfig, gs1DataBar), (1u << 24) | 1, 0},
        {"RSLENA0\x06.", offsetof(SymbologyConfig, gs1DataBar), (1u << 24) | (1u << 23) | 1,
         (1u << 23) | 1},
        {"TELOLD1\x06.", offsetof(SymbologyConfig, telepen), 0, 1u << 26},
        {"C39CK22\x06.", offsetof(SymbologyConfig, code39), 0, 0x6},
        {"C39CK21\x06.", offsetof(SymbologyConfig, code39), 0x6, 0x2},
        {"C39CK2\x05.", offsetof(SymbologyConfig, code39), 0x7, 0x7},  // unknown: no value
        {"MSICHK1\x06.", offsetof(SymbologyConfig, msi), 0, 0x6},
        {"AUSINT2\x06.", offsetof(SymbologyConfig, australianPost), 1u << 17, 1u << 18},
        {"AUSINT0\x06.", offsetof(SymbologyConfig, australianPost), 3u << 17, 0},
        {"POSLIM1\x06.", offsetof(SymbologyConfig, posiCode), 1u << 28, 1u << 27},
        {"POSLIM5\x06.", offsetof(SymbologyConfig, posiCode), 1u << 27, 1u << 28},
        {"UPEEN11\x06,EN01\x06,EXP1\x06.", offsetof(SymbologyConfig, upcE), 0,
         (1u << 12) | 1 | (1u << 11)},
        {"C39B321\x06.", offsetof(SymbologyConfig, code32), 0, 1},
        {"1MSENA1\x06;EMSENA1\x06.", offsetof(SymbologyConfig, aztecMesa), 0,
         (1u << 18) | (1u << 22)},
        {"EA8ENA1\x06,CKX1\x06,AD51\x06.", offsetof(SymbologyConfig, ean8), 0,
         1 | (1u << 2) | (1u << 8)},
        {"TAGENA1\x06;4CBENA1\x06.", offsetof(SymbologyConfig, upuIdTag), 0, 1},
    };
    for (const auto& c : cases) {
        // Reset per case, since the fixture resets only once and earlier cases change other
        // records.
        resetSession();
        flagsAt(c.offset) = c.before;
        parse(c.reply);
        EXPECT_EQ(flagsAt(c.offset), c.after) << c.reply;
    }
}

TEST_F(Parser, SymbologyLengthsAndOcr) {
    // OCRTMP keeps its quotes, the 80 OCRCHK characters are kept as 63, and the code39 mask has
    // one bit for each of its two lengths.
    parse("C39MIN2\x06,MAX48\x06;OCRENA1\x06;OCRTMP\"ddd\"\x06;OCRCHK" + std::string(80, 'c') +
          "\x06.");
    EXPECT_EQ(s.cache.symbology.code39.minLength, 2);
    EXPECT_EQ(s.cache.symbology.code39.maxLength, 48);
    EXPECT_EQ(s.cache.symbology.code39.mask, 0x6u);
    EXPECT_EQ(s.cache.symbology.ocr.mode, 1);
    EXPECT_STREQ(s.cache.symbology.ocr.templateText, "\"ddd\"");
    EXPECT_EQ(std::string(s.cache.symbology.ocr.checkChars), std::string(63, 'c'));
    EXPECT_EQ(s.cache.symbology.ocr.mask, 0x8u | 0x20u | 0x100u);
}

TEST_F(Parser, RecognisedTagsAreLogged) {
    char name[] = "/tmp/talvane_log_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // Only the unique name is wanted: the file is closed and removed so the log can create it
    // afresh.
    unlink(name);
    CDebugPrint& log = debugLog();
    ASSERT_EQ(log.SetDebugFileName(name), 1);
    log.SetWriteToLogFile(1);
    parse("BEPLVL3\x06;FOOBAR1\x06;ENGFSL0c1\x06.");
    // Writing is turned off before the file is read, so it holds only what the parse logged.
    log.SetWriteToLogFile(0);
    std::ifstream in(name);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    unlink(name);
    // Log lines end in "\r\n"; an unknown tag is not logged, and ENGFSL logs its whole record,
    // with LED color 1 written as Red.
    EXPECT_NE(text.find("BEPLVL: 3\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("FOOBAR"), std::string::npos);
    EXPECT_NE(text.find("EngineInfo_t:\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tLED Color               Red\r\n"), std::string::npos) << text;
}

// The tags the parser knows are exactly the engine's vocabulary.
TEST_F(Parser, KnowsEveryTagOfTheVocabulary) {
    const std::string listed =
        "BEPDEC BEPBIP MNUBEP BEPLVL TRGMOD TRGSTO TRGLPT PWRLDC PWRSPD SCNADR SCNDLY SCNAAM "
        "SDRTIM 232LPT SCNAIM MSG_MX SHOTGN PRTWGT DECMOD DECWIN DECLFT DECTOP DECRGT DECBOT "
        "ENGILL DLYADD DLYCOM DLYCCT REV_SW REV_WA REV_BT REV_DR REV_SD P_NAME ENGFSL 232BAD "
        "232WRD SNPWHT SNPDEL SNPTRY SNPLED SNPAIM SNPGAN SNPEXP SNPFRM SNPSTY IMGVGA IMGBPP "
        "IMGSUB IMGWNL IMGWNT IMGWNR IMGWNB IMGHIS IMGFMT IMGJQF IMGEDG IMGGAM IMGUSH IMGINF "
        "IMGROT IMGFSP SEQ_EN SEQBLK IMGMXX IMGMXY HDWTOK TERMID "
        "128ENA 128MAX 128MIN 16KENA 16KMAX 16KMIN 1MSENA 3MSENA 9MSENA IMSENA EMSENA UMSENA "
        "4CBENA A25ENA A25MAX A25MIN AUSBAR AUSENA AUSINT AZTENA AZTRUN AZTMAX AZTMIN BPOENA "
        "C11ENA C11MAX C11MIN C11CK2 C39ENA C39APP C39SSX C39ASC C39CK2 C39MAX C39MIN C39B32 "
        "C49ENA C49MAX C49MIN C93ENA C93MAX C93MIN CANENA CBFENA CBFMAX CBFMIN CBRENA CBRSSX "
        "CBRCK2 CBRCCT CBRMAX CBRMIN COMENA COMUPC COMMAX COMMIN CPNENA CPCENA CPCMAX CPCMIN "
        "E13ENA E13CKX E13AD2 E13AD5 E13ADS E13ARQ EA8ENA EA8CKX EA8AD2 EA8AD5 EA8ADS EA8ARQ "
        "I25ENA I25CK2 I25MAX I25MIN IDMENA IDMMAX IDMMIN ISBENA JAPENA KIXENA KPCENA KPCMAX "
        "KPCMIN MAXENA MAXMAX MAXMIN MPDENA MPDMAX MPDMIN MSIENA MSICHK MSIMAX MSIMIN NETENA "
        "NETCKX OCRENA OCRDIR OCRTMP OCRGPG OCRGPH OCRCHK PDFENA PDFMAX PDFMIN PLNENA PLNCKX "
        "PLSENA PLSMAX PLSMIN POSENA POSLIM POSMAX POSMIN QRCENA QRCMAX QRCMIN R25ENA R25MAX "
        "R25MIN RSEENA RSEMAX RSEMIN RSLENA RSSENA T39ENA TAGENA TELENA TELOLD TELMAX TELMIN "
        "TRIENA UPAENA UPACKX UPAAD2 UPAAD5 UPAADS UPAARQ UPANSX UPEEN0 UPEEN1 UPECKX UPENSX "
        "UPEEXP UPEAD2 UPEAD5 UPEADS UPEARQ X25ENA X25MAX X25MIN";
    std::istringstream words(listed);
    std::set<std::string> expected{std::istream_iterator<std::string>(words), {}};
    const std::vector<std::string> known = recognisedTags();
    EXPECT_EQ(std::set<std::string>(known.begin(), known.end()), expected);
    // The count is checked beside the sets because a name listed twice would collapse in the set
    // and go unseen.
    EXPECT_EQ(expected.size(), 220u);
}

// ------------------------------------------------------------------ SEQBLK

SequenceModeConfig sequence(std::initializer_list<SequenceBlock> blocks) {
    // Value-initialised, so blocks past the list stay zero; the list must fit in r.blocks.
    SequenceModeConfig r{};
    r.size = sizeof r;
    r.blockCount = static_cast<uint32_t>(blocks.size());
    std::copy(blocks.begin(), blocks.end(), r.blocks);
    return r;
}

TEST(SequenceBlocks, FormatsBlocks) {
    std::string text;
    // No blocks give "FFFF".
    EXPECT_EQ(FormatSequenceBlocks(sequence({}), text), 0u);
    EXPECT_EQ(text, "FFFF");
    // A first block of index 47 ends the list, so the text is the same as for none.
    EXPECT_EQ(FormatSequenceBlocks(sequence({{47, 5, "x"}}), text), 0u);
    EXPECT_EQ(text, "FFFF") << "a first block of index 47 means none";
    // Each block is two characters naming its symbology, its length as four decimal digits, its
    // match bytes as two hex digits each ("A\x80" gives "4180") and "FF"; one more "FF" ends the
    // list.
    EXPECT_EQ(FormatSequenceBlocks(sequence({{5, 12, "A\x80"}, {11, 9999, ""}}), text), 0u);
    EXPECT_EQ(text,
              "620012"
              "4180"
              "FF"
              "649999"
              "FF"
              "FF");
}

TEST(SequenceBlocks, ClampsAndRefuses) {
    std::string text;
    SequenceModeConfig r = sequence({});
    for (SequenceBlock& b : r.blocks) {
        // Every block gets index 4 and length 1, and match bytes with no terminating zero.
        b = {4, 1, {}};
        std::memset(b.matchBytes, 'a', sizeof b.matchBytes);  // no NUL
    }
    r.blockCount = 1000;
    EXPECT_EQ(FormatSequenceBlocks(r, text), 15u) << "12 blocks of 31 bytes do not fit in 256";
    r.blockCount = 3;
    EXPECT_EQ(FormatSequenceBlocks(r, text), 0u);
    // 3 blocks of 6 + 62 + 2 characters plus the closing "FF" give 212.
    EXPECT_EQ(text.size(), 3u * (6 + 62 + 2) + 2) << "31 match bytes per block";
    // Index 48 and length 10000 are refused with 15, while 9999 is accepted.
    r = sequence({{48, 1, ""}});
    EXPECT_EQ(FormatSequenceBlocks(r, text), 15u);
    r = sequence({{3, 10000, ""}});
    EXPECT_EQ(FormatSequenceBlocks(r, text), 15u);
}

TEST(SequenceBlocks, ParsesBothWays) {
    SequenceModeConfig r{};
    // "FFFF" gives no blocks, yet the first block is set to index 47 and length 9999, the values
    // that mean none.
    EXPECT_EQ(ParseSequenceBlocks("FFFF", r), 0u);
    EXPECT_EQ(r.blockCount, 0u);
    EXPECT_EQ(r.blocks[0].symbologyIndex, 47);
    EXPECT_EQ(r.blocks[0].length, 9999);
    // EAN-13 shares "d" with EAN-8 and comes back as 10.
    const SequenceModeConfig written = sequence({{11, 13, "97"}, {2, 0, ""}, {0, 7, "\x80\x01"}});
    std::string text;
    ASSERT_EQ(FormatSequenceBlocks(written, text), 0u);
    ASSERT_EQ(ParseSequenceBlocks(text, r), 0u);
    ASSERT_EQ(r.blockCount, 3u);
    EXPECT_EQ(r.blocks[0].symbologyIndex, 10);
    EXPECT_EQ(r.blocks[0].length, 13);
    EXPECT_STREQ(r.blocks[0].matchBytes, "97");
    EXPECT_EQ(r.blocks[1].symbologyIndex, 2);
    EXPECT_STREQ(r.blocks[1].matchBytes, "");
    EXPECT_EQ(r.blocks[2].symbologyIndex, 0);
    EXPECT_STREQ(r.blocks[2].matchBytes, "\x80\x01");
    // A length that is not four digits gives 15, and a failed parse leaves blockCount at 0.
    EXPECT_EQ(ParseSequenceBlocks("6200124180ff64ffFF", r), 15u) << "length not a number";
    EXPECT_EQ(r.blockCount, 0u);
    EXPECT_EQ(ParseSequenceBlocks("5a0001FFFF", r), 15u) << "no symbology has Z";
    EXPECT_EQ(ParseSequenceBlocks("62001", r), 15u) << "text ends inside a block";
    // A text that ends right after a block's match bytes, without "FF", still gives that one
    // block.
    EXPECT_EQ(ParseSequenceBlocks("62001241", r), 0u) << "parsing stops at the text's end";
    EXPECT_EQ(r.blockCount, 1u);
    EXPECT_STREQ(r.blocks[0].matchBytes, "A");
}

}  // namespace
