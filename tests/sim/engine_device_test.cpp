// The imager engine simulator, driven through an in-process port on
// virtual time.

#include "sim/engine_device.h"
#include "sim/engine_tags.h"
#include "sim/in_process_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Mode = sim::EngineDevice::Mode;

namespace {

// ASCII SYN and GS. Every command to the engine starts with kSyn, and in a decode message kGs
// separates the header bytes from the data.
const std::string kSyn = "\x16", kGs = "\x1D";
// These are the status bytes the engine puts after each menu entry. ACK means the entry was
// accepted. NAK means it was refused: read-only, out of range, not a number, or too long. ENQ
// means the tag or group is unknown.
const char kAck = 0x06, kNak = 0x15, kEnq = 0x05;

// Frames a menu command as SYN, 'M', CR, the body, then a terminator. For example, menu("BEPLVL?")
// gives "\x16M\rBEPLVL?.". The reply still ends with '.' when the command ends with '!'.
std::string menu(const std::string& body, char end = '.') {
    return kSyn + "M\r" + body + end;
}

// Drains only the bytes the port has already delivered, and never moves the virtual clock. Replies
// scheduled for later are left behind until a test advances the clock.
std::string readAll(platform::SerialPort& port) {
    std::string got;
    char buffer[256];
    while (const auto n = port.read(buffer, sizeof buffer))
        got.append(buffer, n);
    return got;
}

// Each test gets a fresh engine with its default settings, on a port at 115200 with its own
// virtual clock.
class Engine : public ::testing::Test {
protected:
    // Returns only what is due at the current virtual time. With no reply delay or byte gap set,
    // that is the whole answer.
    std::string ask(const std::string& bytes) {
        port.writeAll(bytes, 1s);
        return readAll(port);
    }
    platform::VirtualClock clock;
    sim::EngineDevice engine;
    // The port is built from the clock and the engine, so it must stay declared after both:
    // members are initialised in declaration order.
    sim::InProcessPort port{clock, engine, "sim", platform::SerialSettings{115200}};
};

TEST_F(Engine, AnswersMenuCommandsEntryByEntry) {
    struct Row {
        const char* name;
        std::string command;
        std::string reply;
    };
    // The rows run in order against one engine, so "the set value stays" depends on the "set" row
    // before it. Several entries are separated by ';' and answered in the same order, each with
    // its own status byte.
    const std::vector<Row> rows = {
        {"query", menu("BEPLVL?"), "BEPLVL2" + std::string(1, kAck) + "."},
        {"set", menu("BEPLVL3"), "BEPLVL3" + std::string(1, kAck) + "."},
        {"the set value stays", menu("BEPLVL?"), "BEPLVL3" + std::string(1, kAck) + "."},
        {"out of range", menu("BEPLVL9"), "BEPLVL9" + std::string(1, kNak) + "."},
        {"not a number", menu("BEPLVLx"), "BEPLVLx" + std::string(1, kNak) + "."},
        {"unknown tag", menu("XXXXXX1"), "XXXXXX" + std::string(1, kEnq) + "."},
        {"several entries", menu("IMGFMT?;TRGMOD4", '!'),
         "IMGFMT6" + std::string(1, kAck) + ";TRGMOD4" + std::string(1, kAck) + "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(row.command), row.reply);
    }
    // A command split over two writes is one command.
    port.writeAll(kSyn + "M\rIMG", 1s);
    // The first half has no terminator, so the engine holds it and says nothing. The second write
    // completes "IMGFMT?." and the reply names the whole tag.
    EXPECT_EQ(readAll(port), "");
    EXPECT_EQ(ask("FMT?."), "IMGFMT6" + std::string(1, kAck) + ".");
    // TRGMOD is still 4 from the "several entries" row. value() reads the engine's store directly,
    // not over the line.
    EXPECT_EQ(engine.value("TRGMOD"), "4");
}

TEST_F(Engine, ProbeTriggerAndSpecialCommands) {
    const std::string probeAnswer = {kAck, kNak, '\xCE', '\x01'};
    // The probe answer is compared as four raw bytes.
    EXPECT_EQ(ask(kSyn + "C\r"), probeAnswer);
    engine.setDecodeData("ABC");
    engine.setDecodeHeader('A', 'b', '0');
    // The body is laid out as the data length in four digits ("0003" for "ABC"), the three header
    // bytes set above, GS, then the data.
    const std::string body = "0003Ab0" + kGs + "ABC";
    EXPECT_EQ(engine.decodeMessage(), body);
    // DECHDR is still at its default here.
    EXPECT_EQ(ask(kSyn + "T\r."), "ABC") << "without decode headers, the data alone";
    engine.setValue("DECHDR", "1");
    // packet() is static, so the expected bytes come from the same framing the engine uses to
    // send.
    EXPECT_EQ(ask(kSyn + "T\r."), sim::EngineDevice::packet("MSGGET", body))
        << "with them, one packet: length, header bytes, GS, data";
    EXPECT_EQ(ask(kSyn + "U\r."), "") << "releasing the trigger sends nothing";
    // The two NULs are counted as wake bytes, and "noise" is skipped up to the SYN. Only the
    // framed reset reaches the engine.
    EXPECT_EQ(ask(std::string(2, '\0') + "noise" + kSyn + "N,RESET\r"), "");
    EXPECT_EQ(engine.wakeBytes(), 2);
    EXPECT_EQ(engine.commands().back(), kSyn + "N,RESET\r");
    // Five commands: the probe, two triggers, the release and the reset.
    EXPECT_EQ(engine.commands().size(), 5u) << "noise is not a command";
}

TEST_F(Engine, KnowsEveryTagWithItsCurrentDefaultAndRange) {
    const std::string ack(1, kAck), nak(1, kNak), enq(1, kEnq);
    struct Row {
        const char* name;
        std::string body;
        std::string reply;
    };
    // All rows share one engine, so the BEPLVL3 set in one row shows up in the later "BEP?" row.
    // The suffixes ask for different things: '*' the range, '?' the current value, '^' the
    // default. A bare tag (HDWTOK) is answered like a query. A three-letter group answers its
    // member tags sorted by tag. C39DFT resets one symbology, ALLENA0 clears every enable switch,
    // and the CA entries empty a prefix, suffix or data format.
    const std::vector<Row> rows = {
        {"identification", "P_NAME?", "P_NAMEPeltrix" + ack + "."},
        {"asked alone", "HDWTOK;TERMID?", "HDWTOK0x22" + ack + ";TERMID0" + ack + "."},
        {"range", "BEPLVL*", "BEPLVL0-3" + ack + "."},
        {"read-only: refused, kept", "IMGMXX1024;IMGMXX?",
         "IMGMXX1024" + nak + ";IMGMXX640" + ack + "."},
        {"out of range: refused, kept", "PDFMAX9999;PDFMAX?",
         "PDFMAX9999" + nak + ";PDFMAX2750" + ack + "."},
        {"set, then current and default", "BEPLVL3;BEPLVL?;BEPLVL^",
         "BEPLVL3" + ack + ";BEPLVL3" + ack + ";BEPLVL2" + ack + "."},
        {"group query", "BEP?",
         "BEPBEP1" + ack + ";BEPBIP0" + ack + ";BEPDEC1" + ack + ";BEPFQ13250" + ack + ";BEPLED1" +
             ack + ";BEPLVL3" + ack + ";BEPRPT1" + ack + "."},
        {"group defaults", "BEP^",
         "BEPBEP1" + ack + ";BEPBIP0" + ack + ";BEPDEC1" + ack + ";BEPFQ13250" + ack + ";BEPLED1" +
             ack + ";BEPLVL2" + ack + ";BEPRPT1" + ack + "."},
        {"UPC-E1 group leaves out UPC-E0's switch", "UE1?",
         "UPEAD20" + ack + ";UPEAD50" + ack + ";UPEADS0" + ack + ";UPEARQ0" + ack + ";UPECKX1" +
             ack + ";UPEEN10" + ack + ";UPEEXP0" + ack + ";UPENSX1" + ack + "."},
        {"a symbology's defaults", "C39CK22;C39DFT;C39CK2?",
         "C39CK22" + ack + ";C39DFT" + ack + ";C39CK20" + ack + "."},
        {"every enable switch", "ALLENA0;QRCENA?;UPEEN0?;C39B32?",
         "ALLENA0" + ack + ";QRCENA0" + ack + ";UPEEN00" + ack + ";C39B320" + ack + "."},
        {"a text setting", "SEQBLK6A000141FFFF;SEQBLK?",
         "SEQBLK6A000141FFFF" + ack + ";SEQBLK6A000141FFFF" + ack + "."},
        {"a text too long", "OCRCHK" + std::string(64, 'x'),
         "OCRCHK" + std::string(64, 'x') + nak + "."},
        {"prefixes cleared", "PREBK2995C80;PRECA2;PREBK2?;SUFBK2990D;SUFCA2;SUFBK2?",
         "PREBK2995C80" + ack + ";PRECA2" + ack + ";PREBK2" + ack + ";SUFBK2990D" + ack +
             ";SUFCA2" + ack + ";SUFBK2" + ack + "."},
        {"data formats cleared", "DFMBK3099999F10D;DFMCA3;DFMBK3?",
         "DFMBK3099999F10D" + ack + ";DFMCA3" + ack + ";DFMBK3" + ack + "."},
        {"unknown tag, unknown group", "XYZABC?;XYZ?", "XYZABC" + enq + ";XYZ" + enq + "."},
    };
    // SCOPED_TRACE puts the row's name into any failure message.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(menu(row.body)), row.reply);
    }
    // Back to the defaults, but the line keeps its settings.
    ask(menu("232WRD5"));
    // DEFALT brings BEPLVL back to 2, but 232WRD keeps the 5 written just before. A query on
    // ALLENA is refused, and the reply echoes the '?'.
    EXPECT_EQ(ask(menu("DEFALT;BEPLVL?;ALLENA?;232WRD?")),
              "DEFALT" + ack + ";BEPLVL2" + ack + ";ALLENA?" + nak + ";232WRD5" + ack + ".");
    // QRCENA was cleared by the ALLENA0 row, so reading 1 shows that DEFALT restored the enable
    // switches too.
    EXPECT_EQ(engine.value("QRCENA"), "1");

    // Every tag answers a whole-configuration query, each with its ACK.
    const std::string all = ask(menu("?"));
    for (const sim::EngineTag& t : sim::engineTags()) {
        SCOPED_TRACE(t.tag);
        // For each tag in the table, the reply must hold the tag, its current value and ACK, in
        // that order.
        EXPECT_NE(all.find(t.tag + engine.value(t.tag) + ack), std::string::npos);
    }
    // A setting the engine is told to forget is unknown from then on.
    engine.forget("BEPLVL");
    // After forget(), the tag is treated like any unknown tag and answered with ENQ.
    EXPECT_EQ(ask(menu("BEPLVL?")), "BEPLVL" + enq + ".");
}

TEST_F(Engine, IdentifiesWithANameTheSdkKnows) {
    // A serial engine, not a CF2D one, whose firmware switches every feature
    // on; its name's third character is not '4' (the extended identity).
    EXPECT_EQ(ask(kSyn + "Y\rP_NAME?."), "P_NAMEPeltrix" + std::string(1, kAck) + ".");
    // The query above uses the letter 'Y' instead of 'M' and gets the same kind of reply. These
    // identity fields are read straight from the engine's store.
    EXPECT_EQ(engine.value("TERMID"), "0");
    EXPECT_EQ(engine.value("HDWTOK").substr(0, 3), "0x2");
    EXPECT_NE(engine.value("ENGFSL").find("0A1.150.1.1"), std::string::npos);
}

TEST_F(Engine, PacketsCarryTheirLengthLittleEndian) {
    const std::string body(300, 'x');
    const std::string bytes = sim::EngineDevice::packet("IMGSHP", body);
    // The length counts the six tag bytes plus the 300-byte body: 306 is 0x0132, stored low byte
    // first. The header is SYN, 0xFE, four length bytes and CR, seven bytes in all.
    const std::string length = {'\x32', '\x01', 0, 0};  // 306
    EXPECT_EQ(bytes.substr(0, 7), kSyn + "\xFE" + length + "\r");
    EXPECT_EQ(bytes.substr(7), "IMGSHP" + body);

    // The call returns true because a port is attached. The packet only becomes readable once the
    // clock reaches 10ms.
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
    // Nak and Enq keep the value but swap ACK for their own status byte. Garbage sends a fixed
    // string in place of the reply.
    const std::vector<Row> rows = {
        {Mode::Silent, ""},
        {Mode::Nak, "BEPLVL2" + std::string(1, kNak) + "."},
        {Mode::Enq, "BEPLVL2" + std::string(1, kEnq) + "."},
        {Mode::Garbage, "#garbled#"},
    };
    for (const Row& row : rows) {
        // The mode stays until it is set again, so each row sets its own.
        engine.setMode(row.mode);
        EXPECT_EQ(ask(menu("BEPLVL?")), row.reply);
    }
    engine.setMode(Mode::Silent);
    // Silent mode holds for the probe as well as for menu commands.
    EXPECT_EQ(ask(kSyn + "C\r"), "") << "silent to the probe too";
}

// Engines that name their answers otherwise: refusals without their tag,
// tags in the letters the host wrote them in. What the engine keeps is the
// same either way.
TEST_F(Engine, CanNameItsAnswersAsOtherEnginesDo) {
    const std::string ack(1, kAck), nak(1, kNak), enq(1, kEnq);
    struct Row {
        const char* name;
        bool unnamedRefusals;
        bool tagsAsSent;
        Mode mode;
        std::string body;
        std::string reply;
    };
    // Flags and mode are set again for every row. With unnamed refusals, a refused entry loses its
    // tag text while an accepted one keeps it. With tags as sent, each reply entry echoes the
    // host's letters, yet a group query still answers its members in upper case. In Mode::Enq
    // every entry is refused.
    const std::vector<Row> rows = {
        {"refusals without their tags", true, false, Mode::Normal, "BEPLVL9;XXXXXX1;BEPLVL3;XYZ?",
         nak + ";" + enq + ";BEPLVL3" + ack + ";" + enq + "."},
        {"every entry refused, none named", true, false, Mode::Enq, "BUFMOD0;TRGMOD?",
         enq + ";" + enq + "."},
        {"tags as sent", false, true, Mode::Normal, "beplvl1;TrgMod?;bep?;232bad9",
         "beplvl1" + ack + ";TrgMod0" + ack + ";BEPBEP1" + ack + ";BEPBIP0" + ack + ";BEPDEC1" +
             ack + ";BEPFQ13250" + ack + ";BEPLED1" + ack + ";BEPLVL1" + ack + ";BEPRPT1" + ack +
             ";232bad9" + ack + "."},
        {"tags as sent, refused", false, true, Mode::Normal, "beplvl9;xxxxxx",
         "beplvl9" + nak + ";xxxxxx" + enq + "."},
        {"both", true, true, Mode::Normal, "beplvl9;beplvl2", nak + ";beplvl2" + ack + "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.setUnnamedRefusals(row.unnamedRefusals);
        engine.setTagsAsSent(row.tagsAsSent);
        engine.setMode(row.mode);
        EXPECT_EQ(ask(menu(row.body)), row.reply);
    }
    // BEPLVL was set to 1 by a lower-case entry and to 2 by the last row, and "232bad9" was stored
    // under 232BAD. So the engine keeps values under one tag however the host spells it.
    EXPECT_EQ(engine.value("BEPLVL"), "2");
    EXPECT_EQ(engine.value("232BAD"), "9");
}

TEST_F(Engine, CanBeSlow) {
    engine.setReplyDelay(300ms);
    // The whole 9-byte reply ("BEPLVL2", ACK, ".") is held back until 300ms.
    port.writeAll(menu("BEPLVL?"), 1s);
    clock.advance(299ms);
    EXPECT_EQ(readAll(port), "");
    clock.advance(1ms);
    EXPECT_EQ(readAll(port).size(), 9u);

    engine.setReplyDelay(0ms);
    // With a 20ms gap, byte k of the reply is due at k × 20ms. 'B' is due at 0, 'E' at 20, and the
    // last of the nine at 160. Advancing 20ms and then 140ms reaches 160, so the other seven
    // arrive together.
    engine.setByteGap(20ms);
    port.writeAll(menu("BEPLVL?"), 1s);
    EXPECT_EQ(readAll(port), "B") << "the first byte at once";
    clock.advance(20ms);
    EXPECT_EQ(readAll(port), "E");
    clock.advance(140ms);
    EXPECT_EQ(readAll(port), "PLVL2" + std::string(1, kAck) + ".");
}

TEST_F(Engine, HearsOnlyAtItsRateAndSwitchesOnBaudCommand) {
    EXPECT_EQ(engine.rate(), 115200u) << "its own rate from the start";
    // setRate refuses 0 and any rate not in the engine's own list. A rate it accepts also updates
    // 232BAD.
    EXPECT_FALSE(engine.setRate(0));
    EXPECT_FALSE(engine.setRate(14400)) << "not one of the engine's rates";
    ASSERT_TRUE(engine.setRate(9600));
    EXPECT_EQ(engine.value("232BAD"), "5");
    // While host and engine run at different rates, the engine drops everything: commands, the
    // probe, even the NUL wake byte.
    EXPECT_EQ(ask(menu("BEPLVL?")), "") << "the host runs at 115200";
    EXPECT_EQ(ask(kSyn + "C\r"), "") << "nor is the probe heard";
    EXPECT_EQ(ask(std::string(1, '\0')), "");
    EXPECT_EQ(engine.wakeBytes(), 0) << "not even the wake byte";
    port.configure(platform::SerialSettings{9600});
    EXPECT_EQ(ask(kSyn + "C\r").size(), 4u);
    // The ACK goes out at 9600. Only after that does the engine switch to 115200, so the next
    // query at 9600 goes unheard.
    EXPECT_EQ(ask(menu("232BAD9!")), "232BAD9" + std::string(1, kAck) + ".")
        << "answered at the old rate";
    EXPECT_EQ(engine.rate(), 115200u);
    EXPECT_EQ(ask(menu("BEPLVL?")), "");
    port.configure(platform::SerialSettings{115200});
    EXPECT_EQ(ask(menu("BEPLVL?")), "BEPLVL2" + std::string(1, kAck) + ".");
    // 13 is outside the engine's rate table, so it is refused and the rate stays the same.
    EXPECT_EQ(ask(menu("232BAD13")), "232BAD13" + std::string(1, kNak) + ".") << "no 14th rate";
    EXPECT_EQ(engine.rate(), 115200u);
}

// The engine outlives its port. sendRaw() succeeds while a port is attached and fails once the
// port is destroyed, which shows the port detaches itself.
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
