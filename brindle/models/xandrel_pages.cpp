/*
 * Builds all Xandrel pages once in a static table and exposes them as pointer lists: the linear
 * pages, the 2D pages, the setup pages that come before the data format, and the image transfer
 * page. Three builders share PageBuilder: enablePage makes check-box pages whose ticks are option
 * flags, SymbologyPage binds controls to bits and words of symbology sub-records and greys each
 * group by its flag, and SetupPage binds setup items under one flag for the whole page. The enable
 * pages write each tick into the document at once, so the pages that use those flags follow it
 * before OK.
 */
#include "models/xandrel_pages.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <tuple>

#include "app/imager_options.h"
#include "models/page_builder.h"
#include "res/ids.h"

namespace brindle::models {
namespace {

using namespace xandrel_record;
using pages::ImagerArea;
using pages::ImagerWord;

// Linear flags are consecutive option words, so lin(i) is the i-th one; lin(19), for example, is
// the Postal page's flag.
constexpr int kLinearFlag = imager_option::kFirstSymbologyFlag;  // 20 flags
// The 2D flags follow directly, so two(0) equals kLinearFlag + 20 and two(12), the last, is OCR.
constexpr int k2DFlag = kLinearFlag + 20;                        // 13 flags

// The whole option word at index, in the Options area.
ImagerWord optionWord(int index) {
    return ImagerWord::whole(ImagerArea::Options, index);
}

// 26 names, used as they stand by the Code 93, 128, 39, Aztec and Data Matrix code page combos;
// the combo index is the stored value.
const ItemList kCodePages{"ISO 2022-04 (UK)",
                          "ISO 2022-11 (Sweden)",
                          "ISO 2022-15 (Italy)",
                          "ISO 2022-17 (Spain)",
                          "ISO 2022-21 (Germany)",
                          "ISO 2022-25 (France)",
                          "ISO 2022-61 (Norway)",
                          "ISO 2022-69 (France)",
                          "ISO 2022-xx (Denmark)",
                          "ISO 2022-xx (Switzerland)",
                          "ISO 2022 Auto",
                          "ISO 8859-1",
                          "ISO 8859-10",
                          "ISO 8859-13",
                          "ISO 8859-14",
                          "ISO 8859-15",
                          "ISO 8859-2",
                          "ISO 8859-3",
                          "ISO 8859-4",
                          "ISO 8859-5",
                          "ISO 8859-6",
                          "ISO 8859-7",
                          "ISO 8859-8",
                          "ISO 8859-9",
                          "KIO8-R (Russian)",
                          "KIO8-U (UKraine)"};

// Used by the PDF417 and Composite combos. kCodePages is a namespace-scope constant of this file
// and is built before any page function runs.
ItemList windowsCodePages() {
    ItemList list{"CP1250 (Windows)",   "CP1251 (Windows)", "CP1252 (Windows)", "CP1253 (Windows)",
                  "CP1254 (Windows)",   "CP1255 (Windows)", "CP1256 (Windows)", "CP1257 (Windows)",
                  "CP437 (MS-DOS USA)", "CP737 (MS-DOS)",   "CP775 (MS-DOS)",   "CP850 (MS-DOS)",
                  "CP852 (MS-DOS)",     "CP855 (MS-DOS)",   "CP857 (MS-DOS)",   "CP862 (MS-DOS)",
                  "CP864 (MS-DOS)",     "CP866 (MS-DOS)"};
    // Index 11 is "ISO 8859-1", so the 11 ISO 2022 entries are dropped and the 15 others follow
    // the 18 Windows and DOS pages, 33 names in all.
    list.insert(list.end(), kCodePages.begin() + 11, kCodePages.end());
    return list;
}

// A symbology page: groups greyed by their enable flag, controls on the
// flags, lengths and option words, Default buttons that set the flags word.
class SymbologyPage : public PageBuilder {
public:
    using PageBuilder::PageBuilder;

    // A group box greyed by enable flag `flag` (an option word).
    SymbologyPage& group(PageText title, int flag) {
        // The flag is stored so that every control and Default button added until the next group
        // is greyed by it.
        section(title);
        flag_ = flag;
        return *this;
    }
    // The sub-record's mask follows the group's flag at OK.
    void maskOf(int record) { table().masksOnOk.emplace_back(record + kMask, flag_); }

    // A group of the common shape: "Decoding On" (bit 0), the two lengths,
    // the Default button (setting the flags word) and the mask.
    struct Standard {
        PageText title;
        int flag;
        int record;
        // onId and onDefault are for the "Decoding On" box on bit 0.
        int onId;
        int onDefault;
        int minId;
        int maxId;
        int lo;
        int hi;
        int minDefault;
        int maxDefault;
        // defaultId is the Default button; flagsDefault is written whole into the record's flags
        // word.
        int defaultId;
        int flagsDefault;
        // -1 makes the maximum use lo; Codablock F gives 2, so its maximum ranges over 2..2048
        // while its minimum ranges over 1..2048.
        int maxLo = -1;  // the maximum's own lower bound, where it differs
    };
    // The last Default button added also sets this word whole.
    void alsoResetOnLastDefault(int word, std::int32_t value) {
        // Edits the last control of the last section, so it must run right after the Default
        // button it extends; on a page with no controls, back() would have nothing to return.
        table().sections.back().controls.back().resetWords.emplace_back(word, value);
    }
    // `extras` adds the group's other controls before its Default button.
    void standard(const Standard& g, const std::function<void()>& extras = {}) {
        // The order fixes the layout: Decoding On, the lengths, the extras, then Default, so the
        // button comes after every control it resets.
        group(g.title, g.flag);
        bit(g.onId, "Decoding On", g.record, 0, g.onDefault);
        lengths(g.minId, g.maxId, g.record, g.lo, g.hi, g.minDefault, g.maxDefault, g.maxLo);
        // An empty std::function skips the extras.
        if (extras)
            extras();
        defaultButton(g.defaultId, "Default", g.record, g.flagsDefault);
        // maskOf adds no control, so the Default button stays the last control for
        // alsoResetOnLastDefault.
        maskOf(g.record);
    }

    // Binds through the imager word instead of block bindings; bitNo 3 gives the mask 0x8. def -1
    // leaves defaultValue unset.
    ControlSpec& bit(int id, PageText label, int record, int bitNo, int def = -1) {
        ImagerWord w = ImagerWord::whole(ImagerArea::Records, record + kFlags);
        w.bits = 1u << bitNo;
        ControlSpec& c = add(id, ControlKind::Check, label, {});
        return bound(c, w, def);
    }
    // bits masks the part of the flags word the group owns; patterns holds the bits written for
    // each item in order, and readBack pairs a bit with the item it shows. ids must not be empty,
    // since its first id names the control.
    ControlSpec& radios(std::vector<int> ids, PageText title, ItemList labels, int record,
                        std::uint32_t bits, std::vector<std::uint32_t> patterns,
                        std::vector<std::pair<std::uint32_t, int>> readBack, int def = -1) {
        ImagerWord w = ImagerWord::whole(ImagerArea::Records, record + kFlags);
        w.bits = bits;
        w.patterns = std::move(patterns);
        w.readBack = std::move(readBack);
        ControlSpec& c = add(ids.front(), ControlKind::Radio, title, {});
        c.radioIds = std::move(ids);
        c.items.base = std::move(labels);
        return bound(c, w, def);
    }
    // Minimum and maximum sit at record + kMinLength and record + kMaxLength.
    void lengths(int minId, int maxId, int record, int lo, int hi, int minDef, int maxDef,
                 int maxLo = -1) {
        ControlSpec& min = add(minId, ControlKind::Number, "Minimum Length", {});
        min.range = FieldRange{lo, hi};
        bound(min, ImagerWord::whole(ImagerArea::Records, record + kMinLength), minDef);
        ControlSpec& max = add(maxId, ControlKind::Number, "Maximum Length", {});
        max.range = FieldRange{maxLo >= 0 ? maxLo : lo, hi};
        bound(max, ImagerWord::whole(ImagerArea::Records, record + kMaxLength), maxDef);
    }
    // Option combos get no Default value here.
    ControlSpec& optionCombo(int id, PageText label, ItemList items, int option) {
        ControlSpec& c = add(id, ControlKind::Combo, label, {});
        c.items.base = std::move(items);
        return bound(c, optionWord(option), -1);
    }
    // A Default button; `flags` sets the record's flags word whole (none:
    // only the controls' defaults).
    ControlSpec& defaultButton(int id, PageText label, int record, std::optional<int> flags) {
        ControlSpec& c = defaults(id);
        c.label.base = label;
        c.imagerFlag = flag_;
        if (flags)
            c.resetWords.emplace_back(record + kFlags, *flags);
        return c;
    }

private:
    // Every bound control is greyed by the current group's flag; only def >= 0 becomes a default.
    ControlSpec& bound(ControlSpec& c, ImagerWord w, int def) {
        c.imager = std::move(w);
        c.imagerFlag = flag_;
        if (def >= 0)
            c.defaultValue = def;
        return c;
    }

    // -1 until the first group call.
    int flag_ = -1;
};

// Check-character radio groups: none, validate, validate and transmit
// (bits 1-2; bit 2 reads back as the third choice).
const std::vector<std::uint32_t> kCheckPatterns{0, 0x2, 0x6};
// Each pair is a bit and the item it shows: 0x4 gives item 2 and 0x2 gives item 1.
const std::vector<std::pair<std::uint32_t, int>> kCheckReadBack{{0x4, 2}, {0x2, 1}};

// One check box of an enable page; its place in the page's list is its
// flag. The group box it sits in names the page that edits the flag.
struct EnableCheck {
    // The check box's control id; ids may repeat across pages.
    int id;
    const char* text;
    // The group box title, also the key that groups checks, compared as text.
    const char* box;
};

// Each check's flag is firstFlag plus its index in checks, whatever its id or box.
PageSpec enablePage(int dialogId, PageText caption, int firstFlag,
                    const std::vector<EnableCheck>& checks, int boxesPerRow, PageText note) {
    // A plain PageBuilder: the checks carry no group flag, since they are the flags.
    PageBuilder p(dialogId, caption);
    p.perRow(boxesPerRow);
    // The boxes in the order their first check comes in the list.
    std::vector<const char*> boxes;
    // Collects distinct box names in the order of their first check; a name seen again adds
    // nothing.
    for (const EnableCheck& check : checks) {
        const auto same = [&](const char* box) { return std::string_view(box) == check.box; };
        if (std::none_of(boxes.begin(), boxes.end(), same))
            boxes.push_back(check.box);
    }
    for (const char* box : boxes) {
        p.section(box);
        // Checks are placed in list order within their box, and the index is kept as the flag
        // offset.
        for (std::size_t flag = 0; flag < checks.size(); ++flag) {
            if (std::string_view(checks[flag].box) != box)
                continue;
            ControlSpec& c = p.add(checks[flag].id, ControlKind::Check, checks[flag].text, {});
            // "Code 93" is index 4 in the linear list, so its option word is lin(4), the flag that
            // greys the Code 93 group on codabar93.
            c.imager = optionWord(firstFlag + static_cast<int>(flag));
            // In the document at once, so the other pages follow the tick;
            // put back when the sheet is cancelled.
            c.writeThrough = true;
        }
    }
    // Every enable page ends with a Note section holding the same Preview control id 1149.
    p.section("Note");
    p.add(1149, ControlKind::Preview, note, {});
    return p.take();
}

// Dialog 284 with 20 checks, one for each of the 20 linear flags.
PageSpec linearEnable() {
    constexpr const char* kCodabar = "Codabar/Code 93";
    constexpr const char* kCode11 = "Code 11/128/39";
    constexpr const char* kUpc = "UPC Codes";
    constexpr const char* kEan = "EAN Codes";
    constexpr const char* k2of5 = "2 of 5 Codes";
    constexpr const char* kPlessey = "Plessey Codes";
    constexpr const char* kOther = "Telepen/GS1 DataBar/PosiCode/Trioptic Code";
    // Flag order (the option words) differs from the id order and from the
    // order of the boxes.
    const std::vector<EnableCheck> flags{{1520, "Codabar", kCodabar},
                                         {1506, "Code 11", kCode11},
                                         {1513, "Code 128", kCode11},
                                         {1519, "Code 39", kCode11},
                                         {1530, "Code 93", kCodabar},
                                         {1507, "UPCA", kUpc},
                                         {1514, "UPCE", kUpc},
                                         {1531, "EAN-8", kEan},
                                         {1532, "EAN-13", kEan},
                                         {1523, "IATA 2 of 5", k2of5},
                                         {1524, "Interleaved 2 of 5", k2of5},
                                         {1508, "Matrix 2 of 5", k2of5},
                                         {1515, "Code 2 of 5", k2of5},
                                         {1509, "MSI", kPlessey},
                                         {1516, "Plessey", kPlessey},
                                         {1510, "Telepen", kOther},
                                         {1517, "GS1 DataBar", kOther},
                                         {1511, "PosiCode", kOther},
                                         {1518, "Trioptic Code", kOther},
                                         {1528, "Postal Codes", "Postal Codes"}};
    // Eight boxes in two columns keep the page short.
    return enablePage(284, "Symbologies", kLinearFlag, flags, 2,
                      PageText::string(res::str::kSelectBarcodeType));
}

// Dialog 283 with 13 checks for the 13 2D flags, one box per row; Aztec is index 8, matching
// two(8) on the 2D page.
PageSpec enable2D() {
    constexpr const char* kStack = "Stack Linears";
    constexpr const char* k2D = "2D Barcodes";
    return enablePage(283, "Symbologies", k2DFlag,
                      {{1502, "PDF417", kStack},
                       {1503, "Micro PDF", kStack},
                       {1504, "Composite Code", kStack},
                       {1505, "Code 16K", kStack},
                       {1506, "Code 49", kStack},
                       {1507, "Codablock F", kStack},
                       {1508, "EAN-UCC Emulation", kStack},
                       {1509, "TLC39", kStack},
                       {1510, "Aztec", k2D},
                       {1512, "MaxiCode", k2D},
                       {1511, "Data Matrix", k2D},
                       {1513, "QR Code", k2D},
                       {1519, "OCR", "OCR"}},
                      1, PageText::string(res::str::kSelectBarcodeType));
}

// Dialog 282: the seven group flags start at kCommunicationsGroupFlag; "Image Transfer Options",
// index 6, gets the flag plus 6. Its note is a literal, not a string resource.
PageSpec setupEnable() {
    constexpr const char* kScanner = "Scanner Settings";
    constexpr const char* kDataFormat = "Data Format Settings";
    return enablePage(282, "Scanner Setup", imager_option::kCommunicationsGroupFlag,
                      {{1500, "Communications", kScanner},
                       {1501, "Device Settings", kScanner},
                       {1502, "Scanning Options", kScanner},
                       {1506, "Output Sequence", kDataFormat},
                       {1505, "Prefix/Suffix", kDataFormat},
                       {1503, "Data Format", kDataFormat},
                       {1504, "Image Transfer Options", kDataFormat}},
                      1, "Please select scanner setting groups before setting the parameters.");
}

// lin and two map an index in the enable lists to its flag word.
int lin(int i) {
    return kLinearFlag + i;
}
int two(int i) {
    return k2DFlag + i;
}

// Dialog 271: four 2 of 5 groups; only Interleaved has extras.
PageSpec twoOf5() {
    SymbologyPage p(271, "2 of 5 Codes");
    // IATA: flag lin(9), minimum id 1478, maximum id 1100, range 1..48, defaults 4 and 48, and a
    // flags default of 0.
    p.standard({"IATA 2/5", lin(9), kIata25, 1330, 0, 1478, 1100, 1, 48, 4, 48, 1331, 0});
    p.standard(
        {"Interleave 2/5", lin(10), kInterleaved25, 1294, 1, 1103, 1104, 1, 80, 4, 80, 1298, 1},
        [&] {
            // Check radios on bits 1-2 of the Interleaved record, default item 0.
            p.radios({1333, 1334, 1335}, "Check Character",
                     {"No Check Character", "Vaildate but Don't Transmit", "Validate and Transmit"},
                     kInterleaved25, 0x6, kCheckPatterns, kCheckReadBack, 0);
        });
    p.standard({"Matrix 2/5", lin(11), kMatrix25, 1332, 0, 1101, 1102, 1, 80, 4, 80, 1292, 0});
    p.standard({"Code 2/5", lin(12), kCode25, 1305, 0, 1105, 1106, 1, 48, 4, 48, 1304, 0});
    return p.perRow(2).take();
}

// Dialog 268: Codabar with its extras, then Code 93 with a code page combo.
PageSpec codabar93() {
    SymbologyPage p(268, "Codabar/Code 93");
    p.standard({"Codabar", lin(0), kCodabar, 1308, 1, 1100, 1101, 2, 60, 4, 60, 1310, 1}, [&] {
        // Start/stop transmission is bit 3 of the Codabar flags word.
        p.bit(1309, "Transmit Start/Stop Characters", kCodabar, 3, 0);
        p.radios(
            {1312, 1313, 1314}, "Check Character",
            {"No Check Character", "Validate MOD 16 - No Transmit", "Validate MOD 16 - Transmit"},
            kCodabar, 0x6, kCheckPatterns, kCheckReadBack, 0);
        // "Required" is stored like "On".
        p.radios({1316, 1317, 1318}, "Concatenation", {"Off", "On", "Required"}, kCodabar, 1u << 29,
                 {0, 1u << 29, 1u << 29}, {{1u << 29, 1}}, 0);
    });
    p.standard({"Code 93", lin(4), kCode93, 1479, 1, 1102, 1103, 0, 80, 0, 80, 1292, 1},
               [&] { p.optionCombo(1535, "Code Page", kCodePages, imager_option::kMenuC93DCP); });
    return p.perRow(2).take();
}

// Dialog 267: three groups per row.
PageSpec code11_128_39() {
    SymbologyPage p(267, "Code 11/128/39");
    // flagsDefault 6 sets bits 1 and 2 and leaves bit 0 clear, which matches a Decoding On default
    // of 0 with "Two Check Digits" on bit 1 defaulting to 1.
    p.standard({"Code 11", lin(1), kCode11, 1282, 0, 1100, 1101, 1, 80, 4, 80, 1286, 6},
               [&] { p.bit(1283, "Two Check Digits", kCode11, 1, 1); });
    p.standard({"Code 128", lin(2), kCode128, 1288, 1, 1102, 1103, 0, 80, 0, 80, 1291, 1}, [&] {
        p.optionCombo(1536, "Code Page", kCodePages, imager_option::kMenu128DCP);
        // ISBT 128 follows Code 128's flag.
        p.bit(1293, "ISBT Decoding On", kIsbt128, 0, 0);
        p.maskOf(kIsbt128);
    });
    p.standard({"Code 39", lin(3), kCode39, 1295, 1, 1104, 1105, 0, 48, 0, 48, 1298, 1}, [&] {
        p.bit(1299, "Transmit Start/Stop Character", kCode39, 3, 0);
        p.radios({1304, 1305, 1306}, "Check Character",
                 {"No Check Character", "Validate but Don't Transmit", "Validate and Transmit"},
                 kCode39, 0x6, kCheckPatterns, kCheckReadBack, 0);
        p.bit(1300, "Append Mode", kCode39, 4, 0);
        p.bit(1301, "Full ASCII Mode", kCode39, 5, 0);
        p.optionCombo(1537, "Code Page", kCodePages, imager_option::kMenuC39DCP);
        // Code 32 follows Code 39's flag; the Code 39 Default clears it.
        p.bit(1302, "Code 32 (PARAF) Decoding On", kCode32, 0, 0);
        p.maskOf(kCode32);
    });
    // Follows the Code 39 standard call, whose Default button 1298 is then the last control added.
    p.alsoResetOnLastDefault(kCode32 + kFlags, 0);
    return p.perRow(3).take();
}

// The EAN and UPC check boxes: bit and the Default's state.
struct FlagBox {
    int id;
    const char* text;
    int bit;
    int def;
};

// One check box per entry, all on the record's flags word.
void flagBoxes(SymbologyPage& p, int record, const std::vector<FlagBox>& boxes) {
    for (const FlagBox& b : boxes)
        p.bit(b.id, b.text, record, b.bit, b.def);
}

// Dialog 270: the two EAN groups are built by hand so that EAN-13 can add its ISBN box before its
// Default.
PageSpec eanCodes() {
    SymbologyPage p(270, "EAN Codes");
    // The two groups have the same boxes on the same bits.
    auto eanBoxes = [&p](int record, const std::array<int, 6>& ids) {
        const std::pair<const char*, int> boxes[] = {
            {"Decoding On", 0},      {"Check Digit Transmit", 2}, {"2 Digits Addenda", 7},
            {"5 Digits Addenda", 8}, {"Addenda Required", 9},     {"Addenda Separator", 10}};
        // Indexes match the box list above, so the defaults agree with the 1029 the Default button
        // writes.
        const int defaults[] = {1, 1, 0, 0, 0, 1};  // 1029: bits 0, 2 and 10
        for (std::size_t i = 0; i < ids.size(); ++i)
            p.bit(ids[i], boxes[i].first, record, boxes[i].second, defaults[i]);
    };
    p.group("EAN/JAN-8", lin(7));
    eanBoxes(kEan8, {1322, 1329, 1330, 1331, 1332, 1333});
    p.defaultButton(1320, "Default", kEan8, 1029);
    p.maskOf(kEan8);
    p.group("EAN/JAN-13", lin(8));
    eanBoxes(kEan13, {1321, 1323, 1324, 1325, 1326, 1327});
    // ISBN lives in an option word, not a record bit, so it is bound by hand with the group flag
    // lin(8) and default 0.
    ControlSpec& isbn = p.add(1328, ControlKind::Check, "ISBN On", {});
    isbn.imager = optionWord(imager_option::kMenuE13ISB);
    isbn.imagerFlag = lin(8);
    isbn.defaultValue = 0;
    p.defaultButton(1319, "Default", kEan13, 1029);
    p.maskOf(kEan13);
    return p.perRow(2).take();
}

// Dialog 272: MSI and Plessey, both with lengths 4..48.
PageSpec msiPlessey() {
    SymbologyPage p(272, "MSI/Plessey");
    p.standard({"MSI", lin(13), kMsi, 1340, 0, 1100, 1101, 4, 48, 4, 48, 1341, 0}, [&] {
        // Two choices on bit 2 alone: item 0 writes 0 and item 1 writes 0x4.
        p.radios({1342, 1343}, "Check Character",
                 {"Validate MOD 10 - No Transmit", "Vaildate MOD 10 - Transmit"}, kMsi, 0x4,
                 {0, 0x4}, {{0x4, 1}}, 0);
    });
    p.standard({"Plessey Code", lin(14), kPlesseyCode, 1299, 0, 1102, 1103, 4, 48, 4, 48, 1302, 0});
    return p.perRow(2).take();
}

// Dialog 273: Telepen, the three GS1 DataBar variants, PosiCode and Trioptic.
PageSpec other() {
    SymbologyPage p(273, "Telepen/GS1 DataBar/PosiCode/TriopticCode");
    p.standard({"Telepen", lin(15), kTelepen, 1360, 0, 1100, 1101, 1, 60, 1, 60, 1480, 0}, [&] {
        // Bit 26: "AIM" writes 0 and "Original" writes the bit.
        p.radios({1362, 1363}, "Telepen Output", {"AIM", "Original"}, kTelepen, 1u << 26,
                 {0, 1u << 26}, {{1u << 26, 1}}, 0);
    });
    // The three variants share one box; each Default only adds its own.
    p.group("GS1 DataBar", lin(16));
    // The three variants use bits 25, 24 and 23 of one record.
    p.bit(1347, "Omnidirectional Decoding On", kGs1DataBar, 25, 1);
    // nullopt leaves the flags word unwritten, and defaultsOnly restricts the button to control
    // 1347.
    p.defaultButton(1357, "Omnidirectional Default", kGs1DataBar, std::nullopt).defaultsOnly = {
        1347};
    p.bit(1348, "Limited Decoding On", kGs1DataBar, 24, 1);
    p.defaultButton(1356, "Limited Default", kGs1DataBar, std::nullopt).defaultsOnly = {1348};
    p.bit(1345, "Expanded Decoding On", kGs1DataBar, 23, 1);
    p.lengths(1104, 1105, kGs1DataBar, 4, 74, 4, 74);
    // The Expanded Default also covers its two length fields.
    p.defaultButton(1346, "Expanded Default", kGs1DataBar, std::nullopt).defaultsOnly = {1345, 1104,
                                                                                         1105};
    // One mask for the shared record, added after all three variants.
    p.maskOf(kGs1DataBar);
    p.standard(
        {"Posicode", lin(17), kPosiCode, 1350, 1, 1102, 1103, 2, 80, 4, 48, 1351, 0x10000001}, [&] {
            p.radios({1352, 1353, 1364}, "PosiCode Limited",
                     {"Disable", "'A' Limited", "'B' Limited"}, kPosiCode, (1u << 27) | (1u << 28),
                     {0, 1u << 27, 1u << 28}, {{1u << 27, 1}, {1u << 28, 2}}, 2);
        });
    // No default value and no Default button, only the bit and its mask.
    p.group("Triotpic", lin(18));
    p.bit(1355, "Decoding On", kTriopticCode, 0);
    p.maskOf(kTriopticCode);
    return p.perRow(2).take();
}

// Dialog 269: three groups per row, and UPC-E's nine boxes include E1 and expansion bits 12 and
// 11.
PageSpec upcCodes() {
    // This page keeps the masks as they are.
    SymbologyPage p(269, "UPC Codes");
    p.group("UPC-A", lin(5));
    flagBoxes(p, kUpcA,
              {{1288, "Decoding On", 0, 1},
               {1305, "Check Digit Transmit", 2, 1},
               {1306, "Number System Digit Transmit", 6, 1},
               {1307, "2 Digits Addenda", 7, 0},
               {1308, "5 Digits Addenda", 8, 0},
               {1309, "Addenda Required", 9, 0},
               {1311, "Addenda Separator", 10, 1}});
    p.defaultButton(1316, "Default", kUpcA, 0x445);
    // Shares UPC-A's flag lin(5) and has no Default button.
    p.group("UPC-A/EAN-13 Extended Coupon Code", lin(5));
    p.bit(1310, "Decoding On", kCouponCode, 0);
    p.group("UPC-E", lin(6));
    flagBoxes(p, kUpcE,
              {{1293, "E0 Decoding On", 0, 1},
               {1297, "E1 Decoding On", 12, 0},
               {1298, "E Expanded", 11, 0},
               {1299, "E Check Digit Transmit", 2, 1},
               {1300, "E Number System Digit Transmit", 6, 1},
               {1301, "E0/E1 2 Digits Addenda", 7, 0},
               {1302, "E0/E1 5 Digits Addenda", 8, 0},
               {1303, "E0/E1 Addenda Required", 9, 0},
               {1304, "E0/E1 Addenda Separator", 10, 1}});
    // Same 0x445 as UPC-A: the UPC-E boxes defaulting to 1 are also bits 0, 2, 6 and 10.
    p.defaultButton(1296, "Default", kUpcE, 0x445);
    return p.perRow(3).take();
}

// Dialog 276: every group on this page is greyed by the single Postal flag lin(19).
PageSpec postal() {
    SymbologyPage p(276, "Postal");
    const int flag = lin(19);
    p.group({}, flag);
    const std::pair<int, std::pair<int, const char*>> boxes[] = {
        {kAustralianPost, {1391, "Australian Post Code Decoding On"}},
        {kBritishPost, {1388, "British Postal Code Decoding On"}},
        {kCanadianPost, {1389, "Canadian Post Code Decoding On"}},
        {kJapanesePost, {1390, "Japanese Post Code Decoding On"}},
        {kKixPost, {1392, "KIX (Netherlands) Post Code Decoding On"}},
        {kUpuIdTag, {1393, "ID-tag (UPU 4-State)"}},
        {kFourCb, {1394, "4-CB (4 State Customer Barcode)"}},
        {kPostnet, {1386, "Postnet Decoding On"}}};
    // Each postal code has its own record, with decoding on bit 0 and its own mask.
    for (const auto& [record, box] : boxes) {
        p.bit(box.first, box.second, record, 0);
        p.maskOf(record);
    }
    // Placed after the loop, so it shares the untitled first section; bit 2 of the Postnet record.
    p.bit(1387, "Postnet Check Digit Transmit", kPostnet, 2);
    p.group("Planet Code", flag);
    p.bit(1395, "Decoding On", kPlanetCode, 0);
    p.bit(1396, "Check Digit Transmit", kPlanetCode, 2);
    p.maskOf(kPlanetCode);
    // China Post and Korean Postal Code both use lengths 2..80 with defaults 4 and 80, and flags
    // defaults of 0.
    p.standard({"China Post", flag, kChinaPost, 1322, 0, 1100, 1101, 2, 80, 4, 80, 1320, 0});
    p.standard(
        {"Korean Postal Code", flag, kKoreaPost, 1323, 0, 1102, 1103, 2, 80, 4, 80, 1321, 0});
    return p.perRow(2).take();
}

// Dialog 274: the Windows list is built once and passed to both code page combos.
PageSpec stackLinear() {
    const ItemList windows = windowsCodePages();
    SymbologyPage p(274, "Stack Linears");
    p.standard({"PDF417", two(0), kPdf417, 1374, 1, 1100, 1101, 1, 2750, 1, 2750, 1375, 0},
               [&] { p.optionCombo(1534, "Code Page", windows, imager_option::kMenuPDFDCP); });
    p.standard({"Micro PDF", two(1), kMicroPdf, 1359, 0, 1102, 1103, 1, 366, 1, 366, 1360, 0});
    p.standard(
        {"Composite Code", two(2), kComposite, 1353, 0, 1104, 1105, 1, 2435, 1, 2435, 1354, 0},
        [&] {
            // Bit 13 of the Composite record, with no default value.
            p.bit(1355, "Enable On UPC/EAN", kComposite, 13);
            p.optionCombo(1532, "Code Page", windows, imager_option::kMenuCOMDCP);
        });
    p.standard({"Code 16K", two(3), kCode16K, 1362, 0, 1106, 1107, 1, 160, 1, 160, 1363, 0});
    p.standard({"Code 49", two(4), kCode49, 1356, 1, 1108, 1193, 1, 81, 1, 81, 1357, 1});
    p.standard(
        {"Codablock F", two(5), kCodablockF, 1365, 0, 1110, 1111, 1, 2048, 1, 2048, 1372, 0, 2});
    p.group("EAN-UCC Emulation", two(6));
    // Stored at OK whatever the flag.
    ControlSpec& emulation = p.add(1379, ControlKind::Radio, "EAN-UCC Emulation", {});
    emulation.radioIds = {1379, 1380, 1381};
    emulation.items.base = {"EAN-UCC Emulation Off", "128 Emulation", "RSS Emulation"};
    emulation.imager = optionWord(imager_option::kMenuEANEMU);
    emulation.imagerFlag = two(6);
    p.group("TLC39", two(7));
    p.bit(1377, "Decoding On", kTlc39, 0);
    p.maskOf(kTlc39);
    return p.perRow(3).take();
}

// Dialog 275: four standard groups; the flag order Aztec 8, Data Matrix 10, Maxi Code 9 and QR 11
// follows the 2D enable list, not the page order.
PageSpec barcodes2D() {
    SymbologyPage p(275, "2D Barcode");
    p.standard({"Aztec Code", two(8), kAztec, 1383, 1, 1478, 1100, 1, 3832, 1, 3832, 1384, 1}, [&] {
        p.bit(1385, "Aztec Runes On", kAztec, 14, 0);
        p.optionCombo(1531, "Code Page", kCodePages, imager_option::kMenuAZTDCP);
    });
    p.standard(
        {"Data Matrix", two(10), kDataMatrix, 1376, 1, 1101, 1102, 1, 3116, 1, 3116, 1377, 1},
        [&] { p.optionCombo(1532, "Code Page", kCodePages, imager_option::kMenuIDMDCP); });
    p.standard({"Maxi Code", two(9), kMaxiCode, 1378, 1, 1103, 1104, 1, 150, 1, 150, 1379, 1});
    p.standard({"QR Code", two(11), kQrCode, 1380, 1, 1105, 1106, 1, 7089, 1, 7089, 1381, 1});
    return p.perRow(2).take();
}

// ---- Setup pages ----

// Words of the configuration items inside the all-items record.
constexpr int kBeeper = 1;
// Item offsets add to word numbers: recordWord(kPower + 2), for example, is word 29 of the records
// area.
constexpr int kTrigger = 7;
constexpr int kDecoder = 11;
constexpr int kPower = 27;

// A setup page: every input greyed by the page's setup flag.
class SetupPage : public PageBuilder {
public:
    // The flag is fixed for the whole page and stamped on every control and Default button.
    SetupPage(int dialogId, PageText caption, int flag)
        : PageBuilder(dialogId, caption), flag_(flag) {}

    // These overloads hide PageBuilder's check, number and radios of the same names, so calls
    // through a SetupPage bind an imager word instead of block bindings.
    ControlSpec& check(int id, PageText label, ImagerWord word, int def = -1) {
        return bound(add(id, ControlKind::Check, label, {}), std::move(word), def);
    }
    ControlSpec& number(int id, PageText label, ImagerWord word, int lo, int hi, int def = -1) {
        ControlSpec& c = add(id, ControlKind::Number, label, {});
        c.range = FieldRange{lo, hi};
        return bound(c, std::move(word), def);
    }
    // values maps each item to its stored value; an empty list stores nothing in valueMap.
    ControlSpec& radios(std::vector<int> ids, PageText title, ItemList labels, ImagerWord word,
                        std::vector<std::int32_t> values = {}, int def = -1) {
        ControlSpec& c = add(ids.front(), ControlKind::Radio, title, {});
        c.radioIds = std::move(ids);
        c.items.base = std::move(labels);
        c.valueMap.base = std::move(values);
        return bound(c, std::move(word), def);
    }
    // Unlike the symbology Default buttons, this one writes no whole words.
    ControlSpec& defaultButton(int id, PageText label) {
        ControlSpec& c = defaults(id);
        c.label.base = label;
        c.imagerFlag = flag_;
        return c;
    }

private:
    // Same rule as SymbologyPage's bound: only def >= 0 becomes a default.
    ControlSpec& bound(ControlSpec& c, ImagerWord w, int def) {
        c.imager = std::move(w);
        c.imagerFlag = flag_;
        if (def >= 0)
            c.defaultValue = def;
        return c;
    }
    int flag_;
};

// The whole word at index in the Records area.
ImagerWord recordWord(int index) {
    return ImagerWord::whole(ImagerArea::Records, index);
}

// Dialog 264: interface, USB options and the serial settings in three sections.
PageSpec communications() {
    using namespace imager_option;
    SetupPage p(264, "Communications", kCommunicationsGroupFlag);
    p.section();
    p.radios({1209, 1212, 1210, 1211}, "Interface",
             {"PC USB Keyboard", "MAC USB Keyboard", "USB COM Port Emulation", "RS-232"},
             optionWord(kMenuTERMID), {}, 2);
    p.section("USB COM Port Emulation");
    p.check(1214, "CTS Enable", optionWord(kMenuUSBCTS), 0);
    p.check(1215, "ACK Enable", optionWord(kMenuUSBACK), 0);
    p.section();
    // The SDK's baud codes 5-9.
    p.radios({1218, 1219, 1220, 1221, 1222}, "Baud Rate",
             {"9600", "19200", "38400", "57600", "115200"}, optionWord(kMenu232BAD),
             {5, 6, 7, 8, 9}, 4);
    p.radios({1229, 1230, 1231, 1232}, "Flow Control", {"None", "RTS/CTS", "Xon/Xoff", "ACK/NAK"},
             optionWord(kMenu232Handshake), {}, 0);
    p.radios({1234, 1235, 1236, 1237, 1238, 1239, 1240, 1241, 1242}, "Parity_Data bit_Stop bit",
             {"None,7 Data,1 Stop", "None,7 Data,2 Stop", "None,8 Data,1 Stop",
              "Even,7 Data,1 Stop", "Even,7 Data,2 Stop", "Even,8 Data,1 Stop", "Odd,7 Data,1 Stop",
              "Odd,7 Data,2 Stop", "Odd,8 Data,1 Stop"},
             optionWord(kMenu232WRD), {}, 2);
    // Id 3, placed in the last section; defaultsWholePage makes it reset every control of the
    // page.
    p.defaultButton(3, "Default").defaultsWholePage = true;
    return p.perRow(3).take();
}

// Dialog 265 has no Default button, and its controls get no default values.
PageSpec deviceSettings() {
    using namespace imager_option;
    SetupPage p(265, "Device Settings", kDeviceSettingsGroupFlag);
    p.section();
    // The trigger record keeps the power record's mode and time-out: both
    // are written at every OK.
    ControlSpec& mode = p.radios({1226, 1227, 1228, 1229, 1230, 1231}, "Trigger Mode",
                                 {"Manual/Serial", "Manual Low Power", "Auto-sense Mode",
                                  "Scan Stand Mode", "Host Notify Mode", "Snap And Ship Mode"},
                                 recordWord(kPower + 2), {0, 2, 3, 4, 5, 6});
    mode.imagerMirror = recordWord(kTrigger + 2);
    mode.normalizeOnOk = true;
    ControlSpec& timeout =
        p.number(1234, "Read Time-out (milliseconds)", recordWord(kPower + 3), 0, 300000);
    timeout.imagerMirror = recordWord(kTrigger + 3);
    timeout.normalizeOnOk = true;
    p.number(1237, "Hands Free Time-out (milliseconds)", optionWord(kMenuTRGPTO), 0, 300000);
    p.number(1240, "Low Power Time-out (sec)", recordWord(kPower + 4), 0, 300);
    p.number(1243, "Aimer Delay (ms)", recordWord(kPower + 9), 0, 4000);
    ControlSpec& aimer =
        p.radios({1245, 1246, 1247}, "Aimer Mode", {"Off", "Concurrent", "Interlaced"},
                 recordWord(kPower + 7), {0, 2, 1});
    // unmatchedIndex is 2, the "Interlaced" item.
    aimer.unmatchedIndex = 2;
    p.number(1250, "Re-read Delay (hands free mode only (ms))", optionWord(kMenuDLYRRD), 0, 30000);
    p.number(1258, "Good Read Delay (ms)", optionWord(kMenuDLYGRD), 0, 30000);
    p.section("Power");
    p.number(1253, "LED Duty Cycle", optionWord(kMenuPWRLDC), 0, 100);
    p.section("Presentation Mode Modifier");
    p.check(1259, "Presentation LED Behavior After Decode", optionWord(kMenuTRGPCK));
    p.number(1256, "Presentation Sensitivity", optionWord(kMenuTRGPMS), 0, 20);
    return p.perRow(3).take();
}

// Dialog 266: scanning options, then beeper and delays.
PageSpec scanningOptions() {
    using namespace imager_option;
    SetupPage p(266, "Scanning Options", kScanningOptionsGroupFlag);
    p.section();
    p.check(1261, "Decode Reverse Video Images", optionWord(kMenuVIDREV));
    p.check(1263, "Illumination Lights", optionWord(kMenuSCNLED));
    p.check(1265, "Centering On", recordWord(kDecoder + 7));
    // The window edges are decoder words +8 to +11 in the order left, top, right, bottom, which
    // differs from the order of the fields.
    p.number(1271, "Top of Centering Window", recordWord(kDecoder + 9), 0, 100);
    p.number(1272, "Bottom of Centering Window", recordWord(kDecoder + 11), 0, 100);
    p.number(1273, "Left of Centering Window", recordWord(kDecoder + 8), 0, 100);
    p.number(1274, "Right of Centering Window", recordWord(kDecoder + 10), 0, 100);
    p.radios({1276, 1277, 1278}, "Decode Mode",
             {"Full Omnidirectional", "Quick Omnidirectional", "Advanced Linear Decoding"},
             recordWord(kDecoder + 6), {0, 1, 3});
    p.check(1279, "Multiple Symbols", recordWord(kDecoder + 3));
    p.number(1283, "Print Weight", recordWord(kDecoder + 5), 1, 7);
    p.radios({1285, 1286, 1287, 1288}, "Working Orientation",
             {"Upright", "Rotate Clockwise 90 Degree", "Upside Down",
              "Rotate Counterclockwise 90 Degree"},
             optionWord(kMenuROTATN));
    p.section();
    p.check(1290, "Beeper Duration Short", recordWord(kBeeper + 3));
    p.number(1292, "Number of Beepers per Good Read", optionWord(kMenuBEPRPT), 1, 9);
    // Its own option word; the beeper record's beep-on-decode is left alone.
    p.check(1293, "Beep On Good Read", optionWord(kMenuBEPBEP));
    p.number(1296, "Good Read Beep Frequency", optionWord(kMenuBEPFQ1), 400, 9000);
    ControlSpec& volume =
        p.radios({1297, 1298, 1299, 1300}, "Volume", {"Off", "Low", "Medium", "High"},
                 recordWord(kBeeper + 5), {0, 1, 2, 3});
    // unmatchedIndex is 3, the "High" item.
    volume.unmatchedIndex = 3;
    p.check(1302, "Good Read LED", optionWord(kMenuBEPLED));
    p.check(1304, "Remove Function Codes", optionWord(kMenuRMVFNC));
    // The labels give 5 ms units, so 0..100 spans 0 to 500 ms.
    p.number(1307, "Intercharacter ( x5ms)", optionWord(kMenuDLYCHR), 0, 100);
    p.number(1310, "Interfunction (x 5ms)", optionWord(kMenuDLYFNC), 0, 100);
    p.number(1311, "Intermessage (x 5ms)", optionWord(kMenuDLYMSG), 0, 100);
    return p.perRow(2).take();
}

// Dialog 281: 28 consecutive option words from kMenuIMGVGA, used in order from word(0) to
// word(27).
PageSpec imageTransfer() {
    using namespace imager_option;
    SetupPage p(281, "Image Transfer Options", kImageTransferGroupFlag);
    auto word = [](int i) { return optionWord(kMenuIMGVGA + i); };
    p.section("Image Ship Parameters");
    p.check(1433, "Force VGA Resolution", word(0), 1);
    p.check(1434, "Compensation Enabled", word(1), 0);
    p.number(1100, "Sharpen Edges", word(2), 0, 23, 0);
    p.check(1436, "Histogram Stretch Enabled", word(3), 0);
    p.number(1101, "JPEG Image Quality", word(4), 0, 100, 50);
    p.number(1102, "Gamma Correction", word(5), 0, 255, 0);
    // The crop edges reach 751 unless VGA resolution is forced.
    for (const auto& [id, label, index, def] :
         {std::tuple{1103, "Image Cropping Left Edge", 6, 0},
          std::tuple{1104, "Image Cropping Right Edge", 7, 639}}) {
        // rangeControl names the "Force VGA Resolution" box 1433, and rangeWhenChecked is the
        // range used while it is ticked.
        ControlSpec& c = p.number(id, label, word(index), 0, 751, def);
        c.rangeControl = 1433;
        c.rangeWhenChecked = FieldRange{0, 639};
    }
    p.number(1105, "Image Cropping Top Edge", word(8), 0, 479, 0);
    p.number(1106, "Image Cropping Bottom Edge", word(9), 0, 479, 479);
    p.number(1107, "Image Cropping Margin", word(10), 0, 238, 0);
    p.number(1108, "Pixel Ship", word(11), 1, 3, 1);
    p.number(1193, "Document Image Filter", word(12), 0, 255, 0);
    p.check(1448, "Histogram Enabled", word(13), 0);
    p.check(1449, "Infinity Filter Enabled", word(14), 0);
    // The three choices one above the other, beside the numbers: the page
    // then fits beside the snap parameters.
    ControlSpec& format =
        p.radios({1426, 1427, 1428, 1429, 1430, 1431, 1432}, "File Format",
                 {"TIFF Binary", "TIFF Binary Group 4 Compressed", "TIFF Grayscale",
                  "Uncompressed Binary", "Uncompressed Grayscale", "JPEG", "BMP"},
                 word(15), {}, 5);
    // The file format radios open a new column beside the numbers, each item on its own line.
    format.newColumn = true;
    format.stacked = true;
    p.radios({1451, 1452, 1453, 1454}, "Protocol",
             {"None", "None KModem", "KModem Compressed", "KModem Uncompressed"}, word(16), {}, 2)
        .stacked = true;
    p.radios({1460, 1461, 1462, 1463}, "Rotation",
             {"Upright", "Rotate Clockwise 90 Degrees", "Upside Down",
              "Rotate Counterclockwise 90 Degrees"},
             word(17), {}, 0)
        .stacked = true;
    // One Default button for the ship and the snap parameters.
    p.defaultButton(1455, "Ship Default").defaultsWholePage = true;
    // Follows the Ship Default, so the snap controls form a section of their own that the same
    // button still resets.
    p.section("Image Snap Parameters");
    p.radios({1465, 1466, 1467}, "Imaging Style", {"Decoding", "Photo", "Manual"}, word(18), {}, 1);
    p.radios({1470, 1471}, "LED State", {"Off", "On"}, word(19), {}, 0);
    p.number(1110, "Delta For Acceptance", word(20), 0, 255, 25);
    p.number(1111, "Update Tries", word(21), 0, 10, 6);
    p.number(1112, "Target White Value", word(22), 0, 255, 125);
    // Exposure defaults to its maximum, 7874.
    p.number(1113, "Exposure", word(23), 1, 7874, 7874);
    p.number(1123, "Gain", word(24), 1, 8, 1);
    p.number(1122, "Target Set Point Percentage", word(25), 1, 99, 50);
    p.check(1475, "Beep After Snap", word(26), 0);
    p.check(1476, "Wait For Trigger", word(27), 0);
    return p.perRow(2).take();
}

// Dialog 277: built by hand on a SymbologyPage, since OCR has one mode option and four texts
// instead of flags and lengths.
PageSpec ocrPage() {
    SymbologyPage p(277, "OCR");
    p.group("TYPE", two(12));
    ControlSpec& mode = p.add(1394, ControlKind::Radio, "TYPE", {});
    mode.radioIds = {1394, 1395, 1396, 1397, 1398, 1399};
    mode.items.base = {"OCR Off",          "OCR-A On",      "OCR-B On",
                       "U.S. Currency On", "MICR E-13B On", "SEMI Font On"};
    // The mode is an option word, default 0, the "OCR Off" item.
    mode.imager = optionWord(imager_option::kMenuOCRENA);
    mode.imagerFlag = two(12);
    mode.defaultValue = 0;
    p.maskOf(kOcr);
    p.section("OCR Template");
    // The texts of the OCR sub-record, stored between double quotes; the
    // page keeps the quoted text within its field.
    const struct {
        int id;
        const char* label;
        int firstWord;
        int bytes;
        const char* def;
    } texts[] = {{1100, "Template", kOcr + 4, 256, "\"dddddddd\""},
                 {1101, "G Variable", kOcr + 68, 256, "\"\""},
                 {1102, "H Variable", kOcr + 132, 256, "\"\""},
                 {1103, "Check Character", kOcr + 196, 64, "\"\""}};
    for (const auto& t : texts) {
        // Text controls bind the first word and the byte count of their text.
        ControlSpec& c = p.add(t.id, ControlKind::Text, t.label, {});
        ImagerWord w = ImagerWord::whole(ImagerArea::Records, t.firstWord);
        w.textBytes = t.bytes;
        c.imager = w;
        c.imagerFlag = two(12);
        c.defaultText = t.def;
    }
    // Default also sets the record's own mode and direction to 0.
    ControlSpec& def = p.defaults(1401);
    def.imagerFlag = two(12);
    def.defaultsWholePage = true;
    def.resetWords = {{kOcr + 2, 0}, {kOcr + 3, 0}};
    return p.take();
}

// Members are built in declaration order, once, when pagesTable is first called.
struct Pages {
    PageSpec linearEnablePage = linearEnable();
    PageSpec linear[8] = {twoOf5(),     codabar93(), code11_128_39(), eanCodes(),
                          msiPlessey(), other(),     upcCodes(),      postal()};
    PageSpec enable2DPage = enable2D();
    PageSpec stack = stackLinear();
    PageSpec twoD = barcodes2D();
    PageSpec setupEnablePage = setupEnable();
    PageSpec setup[3] = {communications(), deviceSettings(), scanningOptions()};
    PageSpec imageTransferPage = imageTransfer();
    PageSpec ocr = ocrPage();
};

const Pages& pagesTable() {
    static const Pages pages;
    return pages;
}

}  // namespace

// Nine pointers: the linear enable page, then the eight linear pages in table order.
std::vector<const PageSpec*> xandrelLinearPages() {
    const Pages& p = pagesTable();
    std::vector<const PageSpec*> list{&p.linearEnablePage};
    for (const PageSpec& page : p.linear)
        list.push_back(&page);
    return list;
}

// The 2D enable page, Stack Linears, 2D Barcode, then OCR.
std::vector<const PageSpec*> xandrel2DPages() {
    const Pages& p = pagesTable();
    return {&p.enable2DPage, &p.stack, &p.twoD, &p.ocr};
}

// The setup enable page, then Communications, Device Settings and Scanning Options.
std::vector<const PageSpec*> xandrelSetupPagesBeforeDataFormat() {
    const Pages& p = pagesTable();
    return {&p.setupEnablePage, &p.setup[0], &p.setup[1], &p.setup[2]};
}

// A reference into the same static table, valid for the rest of the program.
const PageSpec& xandrelImageTransferPage() {
    return pagesTable().imageTransferPage;
}

}  // namespace brindle::models
