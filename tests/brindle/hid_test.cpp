// The USB-HID link and settings transfers against simulated scanners on the
// in-process HID bus, on virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <numeric>

#include "app/model_defaults.h"
#include "export_test_support.h"
#include "link/export_session.h"
#include "link/hid_link.h"
#include "link/hid_roads.h"
#include "link/hid_transfer.h"
#include "link/ssi_packets.h"
#include "sim/hid_scanner.h"

using brindle::DocumentData;
using brindle::HidScanners;
using brindle::HidSettingsTransfer;
using brindle::ParamImage;
using brindle::RecordId;
using brindle::RecordingInteraction;
using brindle::test::modelDocument;
using Kind = sim::HidScanner::Kind;
using Report = sim::HidScanner::Report;

namespace {

// The report id these tests expect as the first byte of every report sent to a scanner.
// writeReport puts it there, whatever byte 0 held before.
constexpr std::uint8_t kId = 0xFD;
// The message every refused write ends with.
const std::string kUnable = "Unable to connect to device!";

// Gives the kind of simulator for each model number: models 17, 19 and 25 have kinds of their own,
// and every other model gets the image kind.
Kind kindOf(int model) {
    switch (model) {
        case 17:
            return Kind::Lumivo;
        case 19:
            return Kind::Zentro;
        case 25:
            return Kind::Moltena;
        default:
            return Kind::Image;
    }
}

// Looks the model up in the program's model table and widens each character of its product text. A
// model without a row gets an empty product.
std::u32string productOf(int model) {
    for (const brindle::HidModelRow& row : brindle::hidModelTable()) {
        if (row.model == model)
            return std::u32string(row.product.begin(), row.product.end());
    }
    return U"";
}

// A scanner of the model, found and selected.
struct HidBench {
    // Builds `scanners` devices for the model, with serials SN0, SN1 and so on, and enumerates
    // them. It expects all of them to be found and selects the first one. `start` is read last, so
    // every frame time a test checks is measured from the end of this setup. The clock is declared
    // first because each simulated scanner is built on it.
    explicit HidBench(int model, int scanners = 1) {
        for (int i = 0; i < scanners; ++i) {
            devices.push_back(std::make_shared<sim::HidScanner>(
                clock, kindOf(model), productOf(model), U"SN" + std::u32string(1, U'0' + i)));
            bus.add("sim/hidraw" + std::to_string(i), devices.back());
        }
        EXPECT_EQ(list.EnumerateHidScanners(model), scanners);
        list.setSelected(0);
        start = clock.now();
    }
    sim::HidScanner& scanner(std::size_t i = 0) { return *devices[i]; }
    // Gives a new transfer on each call, with the caption that its message boxes carry.
    HidSettingsTransfer transfer() { return HidSettingsTransfer(list, clock, ui, "Fennick"); }

    platform::VirtualClock clock;
    platform::hid::FakeBus bus;
    std::vector<std::shared_ptr<sim::HidScanner>> devices;
    HidScanners list{bus};
    RecordingInteraction ui;
    platform::Clock::TimePoint start;
};

// ---- expected frames ----

struct Step {
    // A write is checked by direction, time and bytes. A read is checked only by direction and
    // time, so its bytes stay zero.
    bool write;
    std::int64_t ms;
    Report bytes{};
};
using Steps = std::vector<Step>;

// Gives a report filled with zeros, with the report id at byte 0 and the text from byte 1 on.
Report command(std::string_view text) {
    Report r{};
    r[0] = kId;
    std::copy(text.begin(), text.end(), r.begin() + 1);
    return r;
}

// Copies the data at offset `at` over the zeros, or over the end of the text if the two overlap.
Report withData(std::string_view text, std::size_t at, std::span<const std::uint8_t> data) {
    Report r = command(text);
    std::copy(data.begin(), data.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
    return r;
}

// Appends a single digit and CR, so n must be 0 to 9. For example, ("!DP", 3) gives "!DP3\r".
std::string numbered(std::string_view prefix, int n) {
    return std::string(prefix) + static_cast<char>('0' + n) + "\r";
}

// "!DP1".."!DP7", a read 200 ms after each; ends at t + 1400.
std::int64_t addDump(Steps& s, std::int64_t t) {
    // Starting at t = 0, the writes fall at 0, 200, ..., 1200 and the reads at 200, ..., 1400, and
    // the result is 1400.
    for (int n = 1; n <= 7; ++n, t += 200) {
        s.push_back({true, t, command(numbered("!DP", n))});
        s.push_back({false, t + 200});
    }
    return t;
}

// "#RP1".."#RP7" with image bytes at 8; a read after chunks 1-6.
std::int64_t addImage(Steps& s, std::int64_t t, const ParamImage& image) {
    // Chunk n carries image bytes (n - 1) * 120 to n * 120 - 1, placed from report byte 8, so
    // seven chunks cover 840 bytes. Starting at 1500, the writes fall at 1500 to 2700, and the
    // result is 2900 with no read after the seventh chunk.
    for (int n = 1; n <= 7; ++n, t += 200) {
        const auto chunk = std::span(image).subspan(static_cast<std::size_t>(n - 1) * 120, 120);
        s.push_back({true, t, withData(numbered("#RP", n), 8, chunk)});
        if (n < 7)
            s.push_back({false, t + 200});
    }
    return t;
}

// Puts the packet after the report id, from byte 1 on.
Report packetReport(const brindle::SsiPacket& packet) {
    Report r{};
    r[0] = kId;
    std::copy(packet.begin(), packet.end(), r.begin() + 1);
    return r;
}

// The count is asserted first, so a missing or extra frame stops the comparison instead of reading
// past the end. Times are whole milliseconds since the bench's start.
void expectSteps(HidBench& bench, const Steps& expected) {
    const auto frames = bench.scanner().frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(frames[i].fromHost, expected[i].write);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(frames[i].at - bench.start)
                      .count(),
                  expected[i].ms);
        if (expected[i].write) {
            EXPECT_EQ(frames[i].bytes, expected[i].bytes);
        }
    }
}

// Byte i holds i * 7 + seed, wrapped to a byte, so neighbouring bytes differ and a byte that ends
// up in the wrong place shows.
ParamImage patterned(std::uint8_t seed) {
    ParamImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return image;
}

// The image as a dump gives it back for sending: the scanner's bytes with
// 318-319 and 720-839 zero.
ParamImage sentBack(ParamImage image) {
    image[318] = image[319] = 0;
    std::fill(image.begin() + 720, image.end(), 0);
    return image;
}

// The names of the settings fields that differ, for a readable failure.
std::vector<std::string> differingFields(const DocumentData& a, const DocumentData& b) {
    std::vector<std::string> out;
    for (const brindle::RecordInfo& record : brindle::settingsRecords()) {
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const brindle::FieldRef ref{record.id, static_cast<std::uint16_t>(i)};
            if (!brindle::sameField(a.records(), b.records(), ref))
                out.push_back(brindle::qualifiedName(ref));
        }
    }
    for (std::size_t i = 0; i < a.dataRules.rows.size(); ++i) {
        const auto& x = a.dataRules.rows[i];
        const auto& y = b.dataRules.rows[i];
        if (x != y) {
            out.push_back("rule " + std::to_string(i) + ": " + std::to_string(x.operation) + " " +
                          std::to_string(x.operandA) + " " + std::to_string(x.operandB) + " / " +
                          std::to_string(y.operation) + " " + std::to_string(y.operandA) + " " +
                          std::to_string(y.operandB));
        }
    }
    if (a.dataRules.dataRulesEnable != b.dataRules.dataRulesEnable)
        out.push_back("dataRulesEnable");
    return out;
}

// Starts from the model's base document and changes several codes, the prefix and data rule 0. The
// loop runs after rule 0 is set, so rule 0, with operation 2, is not turned off. Rule 1 is then
// forced fully off whatever it held before.
DocumentData changedDocument(int model) {
    DocumentData doc = brindle::test::baseDocument(model);
    doc.code39Settings.maxLength = 31;
    doc.code39Settings.minLength = 3;
    doc.code128Settings.readingEnabled = 0;
    doc.stringSettings.prefix = "AB\\x1B";
    doc.dataRules.rows[0] = {2, 12, 34};
    // A rule that is off carries no operands in the image: FF FF FF.
    for (brindle::DataRuleRow& rule : doc.dataRules.rows) {
        if (rule.operation == brindle::kRuleOff)
            rule = {brindle::kRuleOff, brindle::kRuleOff, brindle::kRuleOff};
    }
    doc.dataRules.rows[1] = {brindle::kRuleOff, brindle::kRuleOff, brindle::kRuleOff};
    return doc;
}

}  // namespace

// ---- enumeration ----

struct PlainDevice final : platform::hid::FakeDevice {
    // A device that answers only the enumeration questions. Setting a feature always succeeds, and
    // getting one reports the whole buffer without filling it.
    PlainDevice(std::u32string p, std::optional<std::u32string> s,
                std::vector<std::uint8_t> d = sim::HidScanner::scannerDescriptor(0x55, 3))
        : product(std::move(p)), serial(std::move(s)), descriptor(std::move(d)) {}
    std::optional<std::u32string> productString() override { return product; }
    std::optional<std::u32string> serialString() override { return serial; }
    std::vector<std::uint8_t> reportDescriptor() override { return descriptor; }
    bool setFeature(std::span<const std::uint8_t>) override { return true; }
    int getFeature(std::span<std::uint8_t> r) override { return static_cast<int>(r.size()); }
    std::optional<std::u32string> product;
    std::optional<std::u32string> serial;
    std::vector<std::uint8_t> descriptor;
};

// One enumeration case: the devices' product and serial texts, the model to enumerate for, and the
// expected count and list text.
struct EnumerationCase {
    const char* name;
    std::vector<std::pair<std::u32string, std::optional<std::u32string>>> devices;
    int model;
    int count;
    std::string listText;
};

TEST(HidEnumeration, MatchesProductTextsExactly) {
    const std::vector<EnumerationCase> cases = {
        {"trailing blank matches", {{U"Voskar ", U"12AB"}}, 15, 1, "Voskar(12AB);"},
        {"without its blank no row", {{U"Voskar", U"12AB"}}, 15, 0, ""},
        {"two scanners",
         {{U"Voskar ", U"12AB"}, {U"Voskar ", U"34CD"}},
         15,
         2,
         "Voskar(12AB);Voskar(34CD);"},
        {"serial loses letters beyond f", {{U"Pulvane", U"12ab-xyz"}}, 20, 1, "Pulvane(12ab-);"},
        {"other model's scanner", {{U"Pulvane", U"1"}}, 21, 0, ""},
        {"15-character entry with its tab",
         {{U"Halvern/Quesny\t", U"9"}},
         24,
         1,
         "Halvern/Quesny(9);"},
        {"tab entry belongs to 24 only", {{U"Halvern/Quesny\t", U"9"}}, 23, 0, ""},
        {"Lumivo with a tab", {{U"Lumivo\t", U"7"}}, 17, 1, "Lumivo(7);"},
        {"braces dropped from the product", {{U"Kas{p}rel|~", U"1"}}, 18, 1, "Kasprel(1);"},
        {"low byte of each character",
         {{std::u32string{0x14B, 0x161, 0x172, 0x16F}, U"1"}},
         25,
         0,
         ""},
        {"text ends at a zero character",
         {{std::u32string(U"Moltena\0junk", 12), U"5"}},
         25,
         1,
         "Moltena(5);"},
        {"shorter product after a longer one",
         {{U"Halvern/Quesny", U"1"}, {U"Zentro", U"2"}},
         19,
         1,
         "Zentro(2);"},
        {"no serial string", {{U"Zentro", std::nullopt}}, 19, 1, "Zentro();"},
        {"separator in a serial is one line", {{U"Zentro", U"1;2"}}, 19, 1, "Zentro(1;2);"},
        {"no product string", {{U"", U"1"}}, 19, 0, ""},
    };
    for (const EnumerationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new bus and a new list, so no case sees another's devices.
        platform::hid::FakeBus bus;
        int i = 0;
        for (const auto& [product, serial] : c.devices) {
            auto device = std::make_shared<PlainDevice>(product, serial);
            // An empty product in the table stands for a device that gives no product string at
            // all.
            if (product.empty())
                device->product.reset();
            bus.add("d" + std::to_string(i++), device);
        }
        HidScanners list(bus);
        // The count returned, count(), the joined text of "Product(serial);" lines and the number
        // of list lines must all agree.
        EXPECT_EQ(list.EnumerateHidScanners(c.model), c.count);
        EXPECT_EQ(list.count(), c.count);
        EXPECT_EQ(list.listText(), c.listText);
        EXPECT_EQ(list.listLines().size(), static_cast<std::size_t>(c.count));
    }
}

TEST(HidEnumeration, OnlyTheFirstVendorFeatureValueCounts) {
    // Usage 0x54 first, then 0x55: not a scanner.
    const std::vector<std::uint8_t> twoFeatures = {0x06, 0x00, 0xFF, 0xA1, 0x01, 0x85, 0x01, 0x09,
                                                   0x54, 0x75, 0x08, 0x95, 0x10, 0xB1, 0x02, 0x85,
                                                   0x02, 0x09, 0x55, 0x95, 0x80, 0xB1, 0x02, 0xC0};
    const std::vector<std::uint8_t> noVendor = {0x05, 0x01, 0x09, 0x55, 0x75, 0x08, 0xB1, 0x02};
    platform::hid::FakeBus bus;
    bus.add("a", std::make_shared<PlainDevice>(U"Kasprel", U"1", twoFeatures));
    bus.add("b", std::make_shared<PlainDevice>(U"Kasprel", U"2", noVendor));
    bus.add("c", std::make_shared<PlainDevice>(U"Kasprel", U"3"));
    bus.add("d", std::make_shared<PlainDevice>(U"Kasprel", U"4"));
    // Device "d" matches but cannot be opened, and "a" and "b" fail on their descriptors. So only
    // "c", with the default descriptor, counts.
    bus.refuseOpen("d");
    HidScanners list(bus);
    EXPECT_EQ(list.EnumerateHidScanners(18), 1);
    EXPECT_EQ(list.listText(), "Kasprel(3);");
}

TEST(HidEnumeration, ReportsGoToTheSelectedScannerWithItsReportId) {
    HidBench bench(18, 2);
    bench.list.setSelected(1);
    // Byte 0 is set to another value to show that writeReport overwrites it in place, since `r` is
    // checked after the call.
    brindle::HidFeatureReport r = brindle::hidCommandReport("!DP0\r");
    r[0] = 0x77;
    EXPECT_TRUE(bench.list.writeReport(r));
    EXPECT_EQ(r[0], kId);
    EXPECT_TRUE(bench.scanner(0).written().empty());
    ASSERT_EQ(bench.scanner(1).written().size(), 1u);
    // An index past the found scanners makes both writing and reading fail.
    bench.list.setSelected(2);  // no such scanner
    EXPECT_FALSE(bench.list.writeReport(r));
    EXPECT_FALSE(bench.list.readReport(r));
    // A new enumeration that finds nothing leaves nothing to talk to.
    bench.bus.remove("sim/hidraw0");
    bench.bus.remove("sim/hidraw1");
    // After an enumeration that finds nothing, even index 0 has no scanner behind it.
    EXPECT_EQ(bench.list.EnumerateHidScanners(18), 0);
    bench.list.setSelected(0);
    EXPECT_FALSE(bench.list.writeReport(r));
}

// ---- image models ----

TEST(HidTransfer, ChangedSettingsWithNoFlagSendsTheScannersImageBack) {
    for (int model : {15, 20, 23}) {
        SCOPED_TRACE(model);
        HidBench bench(model);
        const ParamImage held = patterned(static_cast<std::uint8_t>(model));
        bench.scanner().setImage(held);
        const DocumentData doc = brindle::test::baseDocument(model);
        // A base document flags no group, yet the whole image is still written back. It is the
        // scanner's own image with the dump's empty ranges cleared.
        EXPECT_EQ(bench.transfer().HidExportChangedSettings(doc), 0);
        Steps steps;
        // Dump from 0 to 1400, a 100 ms pause, then the image from 1500 to 2900. The clock ends
        // exactly at 2900, so nothing waits after the last chunk.
        const std::int64_t t = addDump(steps, 0) + 100;
        EXPECT_EQ(addImage(steps, t, sentBack(held)), 2900);
        expectSteps(bench, steps);
        EXPECT_EQ(bench.clock.now() - bench.start, std::chrono::milliseconds(2900));
        EXPECT_TRUE(bench.ui.messages().empty());
    }
}

TEST(HidTransfer, ChangedSettingsRewritesOnlyTheFlaggedGroups) {
    for (int model : {15, 20, 23}) {
        SCOPED_TRACE(model);
        HidBench bench(model);
        const ParamImage held = patterned(3);
        bench.scanner().setImage(held);
        DocumentData doc = changedDocument(model);
        brindle::test::select(doc, '1');
        brindle::test::select(doc, '7');
        doc.code39Settings.selected = 1;
        doc.pdf417Settings.selected = 1;  // never rewritten
        ParamImage built = held;
        // `built` starts as the scanner's image, so only what BuildParamImage writes differs from
        // it.
        brindle::BuildParamImage(doc, built);
        EXPECT_EQ(bench.transfer().HidExportChangedSettings(doc), 0);

        ParamImage expected = sentBack(held);
        for (std::size_t i : {0, 1, 2})
            expected[i] = built[i];
        if (model == 15 || model == 20 || model == 23)
            expected[8] = built[8];  // upgradeMode (scan group) or interface byte 8
        for (std::size_t i = 96; i <= 110; ++i)
            expected[i] = built[i];
        // Byte 108 is expected to hold the document's alarm duration cast to a byte, whatever
        // `built` has there.
        expected[108] = static_cast<std::uint8_t>(doc.scanSettings.handcuffAlarmDuration);
        // Code 39: bytes 0-13 but its spare byte 12.
        const std::size_t code39 = brindle::findParamRow('B')->start;
        for (std::size_t i = 0; i <= 13; ++i) {
            if (i != 12)
                expected[code39 + i] = built[code39 + i];
        }

        const auto written = bench.scanner().written();
        // Seven dump commands, then seven image chunks. The image is rebuilt from the last seven
        // writes, 120 bytes from byte 8 of each.
        ASSERT_EQ(written.size(), 14u);
        ParamImage sent{};
        for (int n = 0; n < 7; ++n)
            std::copy_n(written[7 + n].begin() + 8, 120, sent.begin() + n * 120);
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i], expected[i]) << "image byte " << i;
    }
}

TEST(HidTransfer, ChangedSettingsRewriteBothBytesOfTheCodeIdentifier) {
    struct Case {
        std::string codeId;
        std::uint8_t byte7;
        std::uint8_t byte8;
    };
    // Each case gives the two bytes expected at row bytes 7 and 8. Two letters go as they are. The
    // escape gives one byte and a zero. An empty text gives two zeros. A third letter is dropped.
    const Case cases[] = {
        {"XY", 'X', 'Y'},
        {"\\x1D", 0x1D, 0x00},
        {"", 0x00, 0x00},
        {"XYZ", 'X', 'Y'},
    };
    for (int model : {15, 20, 21, 23, 24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(model) + " codeId " + c.codeId);
            HidBench bench(model);
            ParamImage held{};
            // Filling with 0x5A makes every byte the export leaves alone easy to tell apart.
            held.fill(0x5A);
            bench.scanner().setImage(held);
            DocumentData doc = brindle::test::baseDocument(model);
            for (const brindle::ParamRow& row : brindle::paramRows()) {
                // Rows with a key below 'A' are skipped. Only the lettered rows carry a code
                // identifier.
                if (row.key < 'A')
                    continue;
                brindle::test::word(doc, row.record, brindle::kSelectedFlag) = 1;
                brindle::test::text(doc, row.record, "codeId") = c.codeId;
            }
            ASSERT_EQ(bench.transfer().HidExportChangedSettings(doc), 0);
            const ParamImage now = bench.scanner().image();
            for (const brindle::ParamRow& row : brindle::paramRows()) {
                if (row.key < 'A')
                    continue;
                SCOPED_TRACE(std::string("row ") + row.key);
                // PDF417 and MicroPDF417 are never rewritten.
                const bool kept = row.key == 'Q' || row.key == 'X';
                EXPECT_EQ(now[row.start + 7], kept ? 0x5A : c.byte7);
                EXPECT_EQ(now[row.start + 8], kept ? 0x5A : c.byte8);
                // The code-identifier letters stay the scanner's.
                EXPECT_EQ(now[row.start + 14], 0x5A);
                EXPECT_EQ(now[row.start + 15], 0x5A);
            }
        }
    }
}

TEST(HidTransfer, ChangedSettingsKeepTheScannersRuleBytesUnlessRulesAreSelected) {
    HidBench bench(23);
    ParamImage held = patterned(1);
    held[288] = 0x12;
    held[289] = 0xAB;  // not BCD: must go back as it came
    bench.scanner().setImage(held);
    DocumentData doc = changedDocument(23);
    ASSERT_EQ(bench.transfer().HidExportChangedSettings(doc), 0);
    // Data rules are not enabled, so rule bytes 288 and 289 return unchanged, even 0xAB, which is
    // not a BCD value.
    EXPECT_EQ(bench.scanner().image()[288], 0x12);
    EXPECT_EQ(bench.scanner().image()[289], 0xAB);

    doc.dataRules.dataRulesEnable = 1;
    ASSERT_EQ(bench.transfer().HidExportChangedSettings(doc), 0);
    const ParamImage now = bench.scanner().image();
    // With rules enabled, rule 0 {2, 12, 34} goes as BCD, 0x02 0x12 0x34. Byte 291 starts rule 1,
    // which is off and so reads 0xFF.
    EXPECT_EQ(now[288], 0x02);
    EXPECT_EQ(now[289], 0x12);
    EXPECT_EQ(now[290], 0x34);
    EXPECT_EQ(now[291], 0xFF);
}

TEST(HidTransfer, ChangedSettingsSendTheDataGroupPositionsAsBcd) {
    HidBench bench(21);
    bench.scanner().setImage(patterned(0));
    DocumentData doc = brindle::test::baseDocument(21);
    brindle::test::select(doc, '6');
    const brindle::ParamRow& row6 = *brindle::findParamRow('6');
    // Row 6 bytes 2 to 5 get 14, 15, 16 and 17. The checks show 14 arriving as 0x14 and 17 as
    // 0x17, in BCD.
    for (std::size_t i = 2; i <= 5; ++i)
        brindle::test::word(doc, row6.record, row6.bytes[i].field) = 12 + static_cast<int>(i);
    ASSERT_EQ(bench.transfer().HidExportChangedSettings(doc), 0);
    const ParamImage now = bench.scanner().image();
    EXPECT_EQ(now[82], 0x14);
    EXPECT_EQ(now[85], 0x17);
}

TEST(HidTransfer, FullExportWritesTheBuiltImage) {
    for (int model : {18, 22}) {
        SCOPED_TRACE(model);
        HidBench bench(model);
        const DocumentData doc = changedDocument(model);
        ParamImage image{};
        image[0] = 0xFF;
        brindle::BuildParamImage(doc, image);
        ASSERT_EQ(bench.transfer().HidExportSettings(doc), 0);
        Steps steps;
        // A full export sends no dump first: seven chunks from 0, ending at 1400.
        EXPECT_EQ(addImage(steps, 0, image), 1400);
        expectSteps(bench, steps);
        // The seventh chunk carries image bytes 720-839: all zero.
        const Report last = bench.scanner().written().back();
        EXPECT_TRUE(std::all_of(last.begin() + 8, last.begin() + 128, [](auto b) { return !b; }));
    }
}

TEST(HidTransfer, MoltenaSendsAndReadsItsImageBlock) {
    HidBench bench(25);
    DocumentData doc = modelDocument(25);
    brindle::MoltenaImageBlock block{};
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    doc.moltenaImageBlock = block;
    ASSERT_EQ(bench.transfer().HidExportSettings(doc), 0);
    ParamImage image{};
    // The block fills the start of the image and the rest stays zero. This is what the seven
    // chunks are expected to carry.
    std::copy(block.begin(), block.end(), image.begin());
    Steps steps;
    const std::int64_t t = addImage(steps, 0, image);
    expectSteps(bench, steps);

    DocumentData read = modelDocument(25);
    // The block is emptied so that only the import can fill it again.
    read.moltenaImageBlock.reset();
    ASSERT_EQ(bench.transfer().HidImportSettings(read), 0);
    EXPECT_EQ(read.moltenaImageBlock, block);
    // The import's seven dump steps follow the export's steps in the same frame history, starting
    // where the export ended.
    addDump(steps, t);
    expectSteps(bench, steps);
    // The clock stops 100 ms after the last dump read.
    EXPECT_EQ(bench.clock.now() - bench.start, std::chrono::milliseconds(t + 1400 + 100));
}

TEST(HidTransfer, ImageImportReadsTheDumpThenDecodes) {
    // The Import dialog reads 15, 20 and 23 with HidImportImageSettings;
    // File > New reads 15 and 20 with HidImportSettings.
    const std::vector<std::pair<int, bool>> runs = {
        {15, true}, {20, true}, {23, true}, {15, false}, {20, false}};
    for (const auto& [model, imageReader] : runs) {
        SCOPED_TRACE(std::to_string(model) + (imageReader ? " image" : " settings"));
        HidBench bench(model);
        const DocumentData source = changedDocument(model);
        ParamImage image{};
        brindle::BuildParamImage(source, image);
        bench.scanner().setImage(image);
        DocumentData doc = modelDocument(model);
        // Both readers exchange the same seven dump commands. They may differ only in how they
        // decode what they read.
        ASSERT_EQ(imageReader ? bench.transfer().HidImportImageSettings(doc)
                              : bench.transfer().HidImportSettings(doc),
                  0);
        Steps steps;
        addDump(steps, 0);
        expectSteps(bench, steps);
        // 1400 ms of dump plus a 100 ms pause at the end.
        EXPECT_EQ(bench.clock.now() - bench.start, std::chrono::milliseconds(1500));
        EXPECT_EQ(doc.code39Settings.maxLength, 31);
        EXPECT_EQ(doc.code39Settings.minLength, 3);
        EXPECT_EQ(doc.code128Settings.readingEnabled, 0);
        EXPECT_EQ(doc.stringSettings.prefix, "AB\\x1B");
        EXPECT_EQ(doc.dataRules.rows[0], (brindle::DataRuleRow{2, 12, 34}));
        EXPECT_EQ(doc.dataRules.rows[1].operation, brindle::kRuleOff);
    }
}

TEST(HidTransfer, DumpRulesAreBcdDecodedOnceAndTakenAsTheyAre) {
    brindle::HidDump dump{};
    dump[2][48] = 0x12;
    dump[2][49] = 0x34;
    dump[2][50] = 0xFF;
    dump[0][0] = 0x11;
    dump[3][0] = 0x44;
    dump[6][39] = 0x77;
    dump[6][40] = 0x99;  // beyond the 40 bytes chunk 7 gives
    ParamImage image{};
    // Chunk 2 byte 48 lands on image byte 288, chunk 3 byte 0 on 320, and chunk 6 byte 39 on 719.
    // Rule bytes are decoded from BCD (0x12 to 12, 0x34 to 34), and 0xFF is kept. Chunk 6 byte 40
    // is not placed, so byte 720 stays zero.
    brindle::PlaceHidDump(dump, image);
    EXPECT_EQ(image[288], 12);
    EXPECT_EQ(image[289], 34);
    EXPECT_EQ(image[290], 0xFF);
    EXPECT_EQ(image[0], 0x11);
    EXPECT_EQ(image[320], 0x44);
    EXPECT_EQ(image[719], 0x77);
    EXPECT_EQ(image[720], 0);

    HidBench bench(23);
    ParamImage held{};
    held[288] = 0x12;
    held[289] = 0x34;
    held[290] = 0xFF;
    bench.scanner().setImage(held);
    DocumentData doc = modelDocument(23);
    ASSERT_EQ(bench.transfer().HidImportImageSettings(doc), 0);
    // If the BCD were decoded a second time, 12 would come out different. {12, 34, 0xFF} shows
    // that each reader decodes exactly once.
    EXPECT_EQ(doc.dataRules.rows[0], (brindle::DataRuleRow{12, 34, 0xFF}));

    // The other import decodes the same bytes once too.
    HidBench other(21);
    other.scanner().setImage(held);
    DocumentData doc21 = modelDocument(21);
    ASSERT_EQ(other.transfer().HidImportSettings(doc21), 0);
    EXPECT_EQ(doc21.dataRules.rows[0], (brindle::DataRuleRow{12, 34, 0xFF}));
}

TEST(HidTransfer, ImageImportReadsRawBytesUnsigned) {
    HidBench bench(23);
    DocumentData source = modelDocument(23);
    ParamImage image{};
    brindle::BuildParamImage(source, image);
    const brindle::ParamRow& row5 = *brindle::findParamRow('5');
    std::size_t rawAt = 0;
    // Looks for the first raw, non-BCD byte of row 5 from index 1 on. A result of 0 means none was
    // found, so index 0 is never chosen.
    for (std::size_t i = 0; i < 16 && rawAt == 0; ++i) {
        if (row5.bytes[i].coding == brindle::ParamCoding::Raw && row5.bytes[i].decodeBcd.empty())
            rawAt = i;
    }
    ASSERT_NE(rawAt, 0u);
    image[row5.start + rawAt] = 0xC8;
    bench.scanner().setImage(image);
    DocumentData doc = modelDocument(23);
    ASSERT_EQ(bench.transfer().HidImportImageSettings(doc), 0);
    // 0xC8 must come in as 200, not as a negative signed byte.
    EXPECT_EQ(brindle::test::word(doc, row5.record, row5.bytes[rawAt].field), 200);
}

TEST(HidTransfer, ExportThenImportEndsEqual) {
    for (int model : {18, 22}) {
        SCOPED_TRACE(model);
        HidBench bench(model);
        const DocumentData source = changedDocument(model);
        ASSERT_EQ(bench.transfer().HidExportSettings(source), 0);
        DocumentData doc = brindle::test::baseDocument(model);
        ASSERT_EQ(bench.transfer().HidImportSettings(doc), 0);
        // The field names go first so that a failure names what differs. The full equality then
        // covers everything else.
        EXPECT_EQ(differingFields(doc, source), std::vector<std::string>{});
        EXPECT_TRUE(doc == source);
        EXPECT_EQ(doc.code39Settings.maxLength, 31);
    }
}

// ---- Lumivo and Zentro ----

brindle::SsiValueBlock ssiBlock(std::uint8_t seed) {
    // Value i is i + seed, wrapped to a byte.
    brindle::SsiValueBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i + seed);
    return block;
}

// Five packets carry values 0 to 139. The first 50 A parameters take values 0 to 49, the other 20
// take 50 to 69, the 25 B parameters take 70 to 94, and the wide ones take 95 to 114 and 115 to
// 139. Value 140 is never sent.
std::vector<brindle::SsiPacket> ssiSends(const brindle::SsiValueBlock& block) {
    using namespace brindle;
    const std::span<const std::uint8_t> v(block);
    const std::span<const std::uint8_t> a(SsiParamsA);
    const std::span<const std::uint16_t> w(SsiParamsWideHid);
    return {BuildSsiParamSend(a.first(50), v.subspan(0, 50)),
            BuildSsiParamSend(a.subspan(50), v.subspan(50, 20)),
            BuildSsiParamSend(SsiParamsB, v.subspan(70, 25)),
            BuildSsiParamSendWide(w.first(20), v.subspan(95, 20)),
            BuildSsiParamSendWide(w.subspan(20), v.subspan(115, 25))};
}

TEST(HidTransfer, LumivoAndZentroExportFrames) {
    for (int model : {17, 19}) {
        SCOPED_TRACE(model);
        HidBench bench(model);
        DocumentData doc = modelDocument(model);
        doc.ssiValueBlock = ssiBlock(5);
        // Model 17's block is 226 bytes and model 19's is 214, numbered 0, 1, 2 and so on so that
        // each byte's place shows.
        std::vector<std::uint8_t> block(model == 17 ? 226 : 214);
        std::iota(block.begin(), block.end(), std::uint8_t{0});
        if (model == 17)
            std::copy(block.begin(), block.end(), doc.lumivoModelBlock.emplace().begin());
        else
            std::copy(block.begin(), block.end(), doc.zentroModelBlock.emplace().begin());
        ASSERT_EQ(bench.transfer().HidExportSettings(doc), 0);

        // "!DP1" at 0, answered at 2000. Each packet then takes 200 ms, with its answer 100 ms
        // after it is written: 2000 to 2800, so t = 3000.
        Steps steps{{true, 0, command("!DP1\r")}, {false, 2000}};
        std::int64_t t = 2000;
        const auto packets = ssiSends(*doc.ssiValueBlock);
        EXPECT_EQ(packets[0][0], 105);  // 50 one-byte numbers
        for (const auto& packet : packets) {
            steps.push_back({true, t, packetReport(packet)});
            steps.push_back({false, t + 100});
            t += 200;
        }
        // Model 19 sends "!DP0" first and waits 100 ms before the block, so t = 3100.
        if (model == 19) {
            steps.push_back({true, t, command("!DP0\r")});
            t += 100;
        }
        // Each half is answered.
        const std::span<const std::uint8_t> b(block);
        // The first half is 123 bytes from report byte 6. Its answer comes 50 ms later for model
        // 17 and 1000 ms later for model 19.
        steps.push_back({true, t, withData("#RP2\r", 6, b.first(123))});
        t += model == 17 ? 50 : 1000;
        steps.push_back({false, t});
        Report second = withData("#RP3\r", 6, b.subspan(123));
        // The check byte follows the second half's data. For model 17 that is 226 - 123 = 103
        // bytes, so it sits at report byte 109.
        second[6 + block.size() - 123] = brindle::hidBlockCheckByte(block);
        steps.push_back({true, t, second});
        steps.push_back({false, t + 500});
        expectSteps(bench, steps);
        // Model 17 ends at 3000 + 50 + 500 = 3550 and model 19 at 3100 + 1000 + 500 = 4600.
        EXPECT_EQ(bench.clock.now() - bench.start, std::chrono::milliseconds(t + 500));
        EXPECT_TRUE(bench.scanner().blockCheckOk());
        EXPECT_EQ(bench.scanner().modelBlock(), block);
        EXPECT_EQ(bench.scanner().ssiValue(brindle::SsiParamsA[0]), 5);
        EXPECT_EQ(bench.scanner().ssiValue(0xF170), 5 + 95 + 31);
        EXPECT_FALSE(bench.scanner().ssiValue(0xF102).has_value());
    }
}

TEST(HidTransfer, LumivoBlockSecondHalfEndsWithTheCheckByte) {
    HidBench bench(17);
    DocumentData doc = modelDocument(17);
    brindle::LumivoModelBlock block{};
    std::iota(block.begin(), block.end(), std::uint8_t{0});
    doc.lumivoModelBlock = block;
    ASSERT_EQ(bench.transfer().HidExportSettings(doc), 0);
    const auto written = bench.scanner().written();
    const Report& first = written[written.size() - 2];
    const Report& second = written.back();
    // The first half carries bytes 0 to 122 at report bytes 6 to 128. The second starts with 123
    // and ends with 225 at 6 + 102, then the check byte, then zeros.
    EXPECT_EQ(first[6], 0);
    EXPECT_EQ(first[128], 122);
    EXPECT_EQ(second[6], 123);
    EXPECT_EQ(second[6 + 102], 225);
    EXPECT_EQ(second[6 + 103], 0xAF);
    EXPECT_EQ(second[6 + 104], 0);
}

TEST(HidTransfer, LumivoAndZentroImportFrames) {
    for (int model : {17, 19}) {
        SCOPED_TRACE(model);
        HidBench bench(model);
        const brindle::SsiValueBlock values = ssiBlock(9);
        // The scanner is loaded with the values that ssiBlock(9) gives for all 140 parameters sent
        // over USB-HID, so the import can be compared with `values`.
        for (std::size_t i = 0; i < 70; ++i)
            bench.scanner().setSsiValue(brindle::SsiParamsA[i], values[i]);
        for (std::size_t i = 0; i < 25; ++i)
            bench.scanner().setSsiValue(brindle::SsiParamsB[i], values[70 + i]);
        for (std::size_t i = 0; i < 45; ++i)
            bench.scanner().setSsiValue(brindle::SsiParamsWideHid[i], values[95 + i]);
        std::vector<std::uint8_t> block(model == 17 ? 226 : 214);
        std::iota(block.begin(), block.end(), std::uint8_t{40});
        bench.scanner().setModelBlock(block);

        DocumentData doc = modelDocument(model);
        ASSERT_EQ(bench.transfer().HidImportSettings(doc), 0);

        using namespace brindle;
        const std::span<const std::uint8_t> a(SsiParamsA);
        const std::span<const std::uint16_t> w(SsiParamsWideHid);
        Steps steps{{true, 0, command("!DP1\r")}, {false, 2000}};
        steps.push_back({true, 2000, packetReport(BuildSsiParamRequest(a.first(50)))});
        steps.push_back({false, 2300});
        steps.push_back({true, 2300, packetReport(BuildSsiParamRequest(a.subspan(50)))});
        steps.push_back({false, 2600});
        // The expected timeline has a 300 ms pause before the B request and before the second wide
        // request, on top of each 300 ms answer wait.
        steps.push_back({true, 2900, packetReport(BuildSsiParamRequest(SsiParamsB))});
        steps.push_back({false, 3200});
        steps.push_back({true, 3200, packetReport(BuildSsiParamRequestWide(w.first(20)))});
        steps.push_back({false, 3500});
        steps.push_back({true, 3800, packetReport(BuildSsiParamRequestWide(w.subspan(20)))});
        steps.push_back({false, 4100});
        // The last answer comes at 4100 and the block reads start 100 ms later.
        std::int64_t t = 4200;
        if (model == 19) {
            steps.push_back({true, t, command("!DP0\r")});
            t += 100;
        }
        // Each half of the block is asked for with its own command and answered 2000 ms later.
        // "!DP0" at t + 4100 ends the exchange and gets no answer.
        steps.push_back({true, t, command("!DP2\r")});
        steps.push_back({false, t + 2000});
        steps.push_back({true, t + 2100, command("!DP3\r")});
        steps.push_back({false, t + 4100});
        steps.push_back({true, t + 4100, command("!DP0\r")});
        expectSteps(bench, steps);
        // 100 ms pass after that final "!DP0".
        EXPECT_EQ(bench.clock.now() - bench.start, std::chrono::milliseconds(t + 4200));

        SsiValueBlock expected = values;
        // Value 140 never travels, so the document keeps the model's default there.
        expected[140] = defaultSsiValueBlock(model)[140];  // never sent over USB-HID
        EXPECT_EQ(doc.ssiValueBlock, expected);
        const std::vector<std::uint8_t> got =
            model == 17 ? std::vector<std::uint8_t>(doc.lumivoModelBlock->begin(),
                                                    doc.lumivoModelBlock->end())
                        : std::vector<std::uint8_t>(doc.zentroModelBlock->begin(),
                                                    doc.zentroModelBlock->end());
        EXPECT_EQ(got, block);
    }
}

TEST(HidTransfer, LumivoExportThenImportEndsEqual) {
    HidBench bench(17);
    DocumentData source = modelDocument(17);
    source.ssiValueBlock = ssiBlock(77);
    (*source.lumivoModelBlock)[5] = 0x5A;
    ASSERT_EQ(bench.transfer().HidExportSettings(source), 0);
    DocumentData doc = modelDocument(17);
    (*doc.ssiValueBlock)[140] = (*source.ssiValueBlock)[140];
    ASSERT_EQ(bench.transfer().HidImportSettings(doc), 0);
    EXPECT_TRUE(doc == source);
}

// ---- refusals ----

enum class Op { Export, ExportChanged, Import, ImportImage };

struct RefusalCase {
    int model;
    Op op;
    // `nth` counts writes when `write` is true and reads otherwise. `message` says whether the
    // connection box is expected. In these cases write refusals show it and read refusals do not.
    bool write;  // refuse a write, else a read
    int nth;
    bool message;
};

// A new transfer runs the chosen operation. -1 is the failure result.
int runOp(HidBench& bench, Op op, DocumentData& doc) {
    auto t = bench.transfer();
    switch (op) {
        case Op::Export:
            return t.HidExportSettings(doc);
        case Op::ExportChanged:
            return t.HidExportChangedSettings(doc);
        case Op::Import:
            return t.HidImportSettings(doc);
        case Op::ImportImage:
            return t.HidImportImageSettings(doc);
    }
    return 0;
}

TEST(HidTransfer, EveryRefusalEndsTheTransferAndLeavesTheDocument) {
    const std::vector<RefusalCase> cases = {
        {22, Op::Export, true, 1, true},          {22, Op::Export, true, 7, true},
        {22, Op::Export, false, 3, false},        {23, Op::ExportChanged, true, 1, true},
        {23, Op::ExportChanged, false, 7, false}, {23, Op::ExportChanged, true, 9, true},
        {23, Op::ExportChanged, false, 8, false}, {21, Op::Import, true, 4, true},
        {21, Op::Import, false, 7, false},        {25, Op::Import, true, 5, true},
        {20, Op::ImportImage, true, 2, true},     {20, Op::ImportImage, false, 1, false},
        {17, Op::Export, true, 1, true},          {17, Op::Export, false, 1, false},
        {17, Op::Export, true, 3, true},          {17, Op::Export, false, 4, false},
        {19, Op::Export, true, 8, true},          {17, Op::Export, true, 7, true},
        {19, Op::Import, true, 2, true},          {19, Op::Import, false, 3, false},
        {17, Op::Import, true, 7, true},          {17, Op::Import, false, 7, false},
        {19, Op::Import, true, 9, true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " op " + std::to_string(static_cast<int>(c.op)) +
                     (c.write ? " write " : " read ") + std::to_string(c.nth));
        HidBench bench(c.model);
        bench.scanner().setImage(patterned(1));
        if (c.write)
            bench.scanner().refuseWrite(c.nth);
        else
            bench.scanner().refuseRead(c.nth);
        DocumentData doc = changedDocument(c.model);
        // The copy is checked after the failure: a failed transfer must leave every field of the
        // document as it was.
        const DocumentData before = doc;
        EXPECT_EQ(runOp(bench, c.op, doc), -1);
        EXPECT_TRUE(doc == before);
        const auto messages = bench.ui.messages();
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, kUnable);
            EXPECT_EQ(messages[0].caption, "Fennick");
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // Nothing is sent after the refusal.
        const std::size_t writes = bench.scanner().written().size();
        // A refused write is not counted, so refusing write 7 allows at most 6 writes. A refused
        // read allows at most nth + 1 writes, for example 4 when read 3 is refused.
        EXPECT_LE(writes, static_cast<std::size_t>(c.write ? c.nth - 1 : c.nth + 1));
    }
}

// An answer that refuses what was sent ends the export before anything
// more goes out, said as the RS-232 roads say it for the same packet or
// chunk, and then as a failed USB-HID export: through the Export dialog's
// session, as a user meets it.
TEST(HidTransfer, AnExportEndsAtTheFirstAnswerThatRefuses) {
    struct Case {
        const char* name;
        int model;
        // Image models with changed settings count the seven dump commands first, which is why the
        // last case refuses write 7 + 6, the sixth image chunk.
        int refusedWrite;  // counted from the first write
        std::string box;
    };
    const Case cases[] = {
        {"Lumivo, the second SSI packet", 17, 3, "Package Error!"},
        {"Zentro, the last SSI packet", 19, 6, "Package Error!"},
        {"Lumivo, the block's first half", 17, 7, "Device not ready."},
        {"Zentro, the block's second half", 19, 9, "Device not ready."},
        {"Kasprel, image chunk 3", 18, 3, "Device not ready."},
        {"Moltena, image chunk 1", 25, 1, "Device not ready."},
        {"Halvern changed settings, image chunk 6", 23, 7 + 6, "Device not ready."},
    };
    // With no serial ports and the HID question answered yes, the session can only take the
    // USB-HID road.
    brindle::SerialPortLibrary noPort = brindle::test::noSerialPorts();
    const brindle::CommandLists lists;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HidBench bench(c.model);
        bench.scanner().setImage(patterned(1));
        bench.scanner().refuseCommand(c.refusedWrite);
        DocumentData doc = changedDocument(c.model);
        bench.ui.queueAnswer(true);  // "Export to HID Device?"
        brindle::ExportSession session(
            {noPort, bench.clock, bench.ui, lists, brindle::exportTexts(),
             brindle::hidExportLink(bench.list, bench.clock, [] { return 0; })},
            &doc, "Scanner", c.model);
        ASSERT_TRUE(session.useHid());
        // The session reports Completed even though the export failed. The failure is said through
        // the two boxes that follow.
        EXPECT_EQ(session.OnExport(), brindle::ExportOutcome::Completed);
        std::vector<std::string> boxes;
        for (const auto& m : bench.ui.messages())
            boxes.push_back(m.text + "|" + m.caption);
        EXPECT_EQ(boxes,
                  (std::vector<std::string>{c.box + "|Fennick", "Data export fail!!!|Fennick"}));
        EXPECT_EQ(bench.ui.messages().at(0).icon, brindle::MessageIcon::Error);
        // The refusal was read, and nothing went out after it.
        const auto frames = bench.scanner().frames();
        ASSERT_FALSE(frames.empty());
        // The last frame is the answer that refused, and the number of writes equals the refused
        // write's position.
        EXPECT_FALSE(frames.back().fromHost);
        EXPECT_EQ(bench.scanner().written().size(), static_cast<std::size_t>(c.refusedWrite));
    }
}

TEST(HidTransfer, NoDp1OkEndsWithoutAMessage) {
    for (Op op : {Op::Export, Op::Import}) {
        // The bench is used here only for its clock and its recorder. The transfer runs on a list
        // of its own over `bus`.
        HidBench bench(17);
        bench.scanner().setModelBlock({});
        // A scanner of the image kind under Lumivo's name answers "!DP1" with a dump.
        platform::hid::FakeBus bus;
        auto wrong = std::make_shared<sim::HidScanner>(bench.clock, Kind::Image, U"Lumivo");
        bus.add("w", wrong);
        HidScanners list(bus);
        ASSERT_EQ(list.EnumerateHidScanners(17), 1);
        HidSettingsTransfer transfer(list, bench.clock, bench.ui, "Fennick");
        DocumentData doc = modelDocument(17);
        const DocumentData before = doc;
        EXPECT_EQ(
            op == Op::Export ? transfer.HidExportSettings(doc) : transfer.HidImportSettings(doc),
            -1);
        EXPECT_TRUE(doc == before);
        EXPECT_TRUE(bench.ui.messages().empty());
        // Only "!DP1" went out: the unexpected answer ends the transfer at once, with -1 and no
        // box.
        EXPECT_EQ(wrong->written().size(), 1u);
    }
}

TEST(HidTransfer, AnAnswerShorterThanTheReportIsAFailedRead) {
    struct ShortCase {
        int model;
        Op op;
        int nth;  // the read answered short
        std::size_t bytes;
    };
    const ShortCase cases[] = {
        {21, Op::Import, 6, 40},         // a dump chunk of an import
        {15, Op::Import, 7, 128},        // one byte short
        {23, Op::ImportImage, 6, 40},    //
        {20, Op::ImportImage, 1, 9},     // nothing of the data
        {24, Op::ExportChanged, 3, 40},  // the scanner's image
        {23, Op::ExportChanged, 8, 1},   // the answer to an image chunk
        {22, Op::Export, 2, 100},        //
        {17, Op::Import, 1, 6},          // "DP1OK" without the rest
        {19, Op::Import, 7, 100},        // the model block's first half
        {17, Op::Export, 3, 50},         // the answer to an SSI packet
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " op " + std::to_string(static_cast<int>(c.op)) +
                     " read " + std::to_string(c.nth) + " of " + std::to_string(c.bytes));
        HidBench bench(c.model);
        bench.scanner().setImage(patterned(1));
        // Read `nth` returns only `bytes` bytes. Every case expects -1, an unchanged document and
        // no message.
        bench.scanner().shortenRead(c.nth, c.bytes);
        DocumentData doc = changedDocument(c.model);
        const DocumentData before = doc;
        EXPECT_EQ(runOp(bench, c.op, doc), -1);
        EXPECT_TRUE(doc == before);
        EXPECT_TRUE(bench.ui.messages().empty());
        // The short answer is the last thing that happened.
        const auto frames = bench.scanner().frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_FALSE(frames.back().fromHost);
        // The short answer is the last frame, so the number of reads equals its position.
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](auto& f) { return !f.fromHost; }),
                  c.nth);
    }
}

TEST(HidTransfer, ModelsWithoutATransferSendNothing) {
    HidBench bench(14);
    DocumentData doc = modelDocument(14);
    // Model 14 succeeds with nothing to send.
    EXPECT_EQ(bench.transfer().HidExportSettings(doc), 0);
    EXPECT_EQ(bench.transfer().HidImportSettings(doc), 0);
    EXPECT_TRUE(bench.scanner().frames().empty());
    // No frame is exchanged, yet the two calls together move the clock by 100 ms.
    EXPECT_EQ(bench.clock.now() - bench.start, std::chrono::milliseconds(100));
}

// ---- File > New's offer ----

struct OfferBench {
    // The HID bench is built in the initialiser list and the document in the body, for the same
    // model.
    explicit OfferBench(int model, int scanners) : hid(model, scanners) {
        doc = modelDocument(model);
    }
    // Every callback captures `this`, so the offer must be used while this bench lives and where
    // it was built. The chooser counts its calls and gives `chosen`. The reader records which
    // reader was asked for and then really imports from the bench's list. The serial callback
    // records only the model.
    brindle::NewDocumentImport offer() {
        return {ui,
                "Fennick",
                [this](int model) { return hid.list.EnumerateHidScanners(model); },
                [this] {
                    ++chooseCalls;
                    return chosen;
                },
                [this](brindle::HidImportReader reader, DocumentData& d, int index,
                       brindle::Interaction& u) {
                    readers.push_back(reader);
                    return brindle::runHidImport(hid.list, hid.clock, reader, d, index, u);
                },
                [this](int model) { serialImports.push_back(model); }};
    }
    HidBench hid;
    RecordingInteraction ui;
    DocumentData doc;
    int chosen = 0;
    int chooseCalls = 0;
    std::vector<brindle::HidImportReader> readers;
    std::vector<int> serialImports;
};

TEST(NewDocumentImport, OneScannerIsReadWithoutTheList) {
    OfferBench bench(20, 1);
    const DocumentData source = changedDocument(20);
    ParamImage image{};
    brindle::BuildParamImage(source, image);
    bench.hid.scanner().setImage(image);
    // A single scanner is read without calling the chooser, and the question asked first is the
    // HID one.
    EXPECT_TRUE(brindle::OfferImportAfterNew(bench.doc, bench.offer()));
    EXPECT_EQ(bench.chooseCalls, 0);
    // File > New reads model 20 with HidImportSettings, unlike the Import dialog.
    EXPECT_EQ(bench.readers, (std::vector{brindle::HidImportReader::Settings}));
    EXPECT_EQ(bench.doc.code39Settings.maxLength, 31);
    const auto messages = bench.ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Data import complete!!!");
    EXPECT_EQ(bench.ui.events()[0].text, "Import from HID Device?");
}

TEST(NewDocumentImport, TwoScannersAskTheListAndReadTheChosenOne) {
    OfferBench bench(23, 2);
    bench.chosen = 1;
    EXPECT_TRUE(brindle::OfferImportAfterNew(bench.doc, bench.offer()));
    // Two scanners call the chooser once. Model 23 is read with the image reader. Only scanner 1
    // receives the seven dump commands.
    EXPECT_EQ(bench.chooseCalls, 1);
    EXPECT_EQ(bench.readers, (std::vector{brindle::HidImportReader::ImageSettings}));
    EXPECT_TRUE(bench.hid.scanner(0).frames().empty());
    EXPECT_EQ(bench.hid.scanner(1).written().size(), 7u);
}

TEST(NewDocumentImport, FailureLeavesTheDefaultsAndSaysSo) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "a refused read" : "a dump chunk answered short");
        OfferBench bench(refused ? 18 : 21, 1);
        bench.hid.scanner().setImage(patterned(1));
        // Model 18 has its fourth read refused, and model 21 gets its sixth read answered short.
        // In both cases the import must fail, leave the defaults and show one failure box.
        if (refused)
            bench.hid.scanner().refuseRead(4);
        else
            bench.hid.scanner().shortenRead(6, 40);
        const DocumentData before = bench.doc;
        EXPECT_FALSE(brindle::OfferImportAfterNew(bench.doc, bench.offer()));
        EXPECT_TRUE(bench.doc == before);
        const auto messages = bench.ui.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Data import fail!!!");
    }
}

TEST(NewDocumentImport, NoAndNoScannerCases) {
    {
        OfferBench bench(18, 1);
        // Answering no to the HID question reads nothing and shows no box.
        bench.ui.queueAnswer(false);
        EXPECT_FALSE(brindle::OfferImportAfterNew(bench.doc, bench.offer()));
        EXPECT_TRUE(bench.readers.empty());
        EXPECT_TRUE(bench.ui.messages().empty());
    }
    // With no scanner, models 17 and 19 ask the serial question instead and hand their model to
    // the serial import.
    for (int model : {17, 19}) {
        OfferBench bench(model, 0);
        EXPECT_FALSE(brindle::OfferImportAfterNew(bench.doc, bench.offer()));
        ASSERT_EQ(bench.ui.events().size(), 1u);
        EXPECT_EQ(bench.ui.events()[0].text, "Import from Device?");
        EXPECT_EQ(bench.serialImports, (std::vector{model}));
    }
    // With no scanner, these models ask nothing and start no serial import.
    for (int model : {15, 21, 16, 9}) {
        OfferBench bench(model, 0);
        EXPECT_FALSE(brindle::OfferImportAfterNew(bench.doc, bench.offer()));
        EXPECT_TRUE(bench.ui.events().empty());
        EXPECT_TRUE(bench.serialImports.empty());
    }
}

// ---- a real scanner ----

// Reads a connected scanner without changing it. Runs only when
// FENNICK_HID_MODEL names the scanner's model (15, 17-25) and the user may
// open its /dev/hidraw node; see the README's "USB-HID scanners".
TEST(HidRealScanner, ReadsTheConnectedScanner) {
    const char* modelText = std::getenv("FENNICK_HID_MODEL");
    if (modelText == nullptr)
        GTEST_SKIP() << "set FENNICK_HID_MODEL to the model of a connected scanner";
    // atoi gives 0 for text that is not a number.
    const int model = std::atoi(modelText);
    HidScanners list(platform::hid::systemBus());
    ASSERT_GE(list.EnumerateHidScanners(model), 1) << "no scanner of model " << model;
    list.setSelected(0);
    RecordingInteraction ui;
    HidSettingsTransfer transfer(list, platform::steadyClock(), ui, "Fennick");
    DocumentData doc = modelDocument(model);
    // Models 15, 20, 23 and 24 are read with the image reader and the others with the settings
    // reader. Both only read, so the connected scanner is left as it was.
    const bool imageReader = model == 15 || model == 20 || model == 23 || model == 24;
    EXPECT_EQ(imageReader ? transfer.HidImportImageSettings(doc) : transfer.HidImportSettings(doc),
              0);
    EXPECT_TRUE(ui.messages().empty());
    // Prints what was found, so a run against real hardware shows which scanners it saw.
    std::cout << "scanners: " << list.listText() << "\n";
}
