/*
 * Describes the settings pages of models 17, 19 and 25 as PageSpec data: eight linear-symbology
 * pages, four 2D pages and one MISC page. BlockBinding lists tie each control to a byte or word of
 * a model's value block. S binds one byte of the SSI block for models 17 and 19, LZM binds
 * per-model offsets for 17, 19 and 25, and operator+ joins such lists, so one control can reach a
 * different offset on each model. The pages are built together once, on the first call into
 * pagesTable, and the three public accessors hand out pointers and references into that static
 * table.
 */
#include "models/caldrix_pages.h"

#include "models/page_builder.h"

namespace brindle::models {
namespace {

using model_sets::m;

// A byte of the SSI value block (models 17 and 19).
std::vector<BlockBinding> S(int offset, ByteCodec codec = ByteCodec::Raw, int factor = 1) {
    // factor goes with the Scaled codec, as in S(115, ByteCodec::Scaled, 2) below, and stays 1
    // otherwise; the binding is handed to onModels with models 17 and 19.
    BlockBinding b;
    b.offset = offset;
    b.codec = codec;
    b.block = BlockKind::Ssi;
    b.factor = factor;
    return onModels({17, 19}, b);
}

// The same byte in the Lumivo, Zentro and Moltena blocks (-1: none).
std::vector<BlockBinding> LZM(int lumivo, int zentro, int moltena,
                              ByteCodec codec = ByteCodec::Raw) {
    std::vector<BlockBinding> list;
    const int offsets[] = {lumivo, zentro, moltena};
    const int models[] = {17, 19, 25};
    // An offset of -1 drops that model: LZM(-1, -1, 10) binds only byte 10 on model 25, and
    // LZM(10, 2, 2) binds byte 10 on 17 and byte 2 on the other two.
    for (int i = 0; i < 3; ++i) {
        if (offsets[i] >= 0)
            list.push_back({models[i], offsets[i], codec});
    }
    return list;
}

// Appends b to a copy of a: S(70) + LZM(-1, -1, 10) reaches byte 70 on 17 and 19 and byte 10 on
// 25.
std::vector<BlockBinding> operator+(std::vector<BlockBinding> a,
                                    const std::vector<BlockBinding>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A length pair of one symbology.
void lengths(PageBuilder& p, int minId, int maxId, int minByte, int maxByte, int hi = 55) {
    // Both fields take 0 to hi, 55 unless given, each bound to its own byte.
    p.number(minId, "Minimum Length", 0, hi, S(minByte));
    p.number(maxId, "Maximum Length", 0, hi, S(maxByte));
}

PageSpec bar1() {
    // Control ids repeat from page to page (1084 opens most pages), so an id names a control only
    // within its page; the bytes need not follow screen order, as Full ASCII Conversion's byte 6
    // shows.
    PageBuilder p(406, "Code 11/39/93");
    p.section("Code 11");
    p.check(1084, "Read enable", S(0));
    lengths(p, 1100, 1101, 1, 2);
    p.check(1085, "Check Digit Verification", S(3));
    p.check(1086, "Transmit Check Digital", S(4));
    p.section("Code 39");
    p.check(1087, "Read enable", S(5));
    lengths(p, 1102, 1103, 7, 8);
    p.check(1088, "Check Digit Verification", S(9));
    p.check(1092, "Transmit Check Digital", S(10));
    p.check(1093, "Buffer Code 39", S(11));
    p.check(1094, "Full ASCII Conversion", S(6));
    p.check(1142, "Tcode 39 enable", S(12));
    p.section("Code 93");
    p.check(1143, "Read enable", S(15));
    lengths(p, 1104, 1105, 16, 17);
    return p.perRow(3).take();
}

PageSpec bar2() {
    PageBuilder p(410, "128");
    p.section("Code 128");
    p.check(1084, "Read enable", S(18));
    lengths(p, 1100, 1101, 19, 20);
    p.section("ISBT 128");
    p.check(1085, "Read enable", S(25));
    p.combo(1044, "Concatenation", {"Disable", "Enable", "Auto"}, S(119));
    p.number(1102, "Concatenation Redundancy", 2, 20, S(26));
    p.section("GS-1 128");
    p.check(1086, "Read enable", S(61));
    p.check(1087, "Coupon extended code", S(35));
    return p.perRow(3).take();
}

PageSpec bar3() {
    PageBuilder p(412, "EAN");
    p.section("EAN-8");
    p.check(1084, "Read enable", S(21));
    p.check(1085, "Extended", S(22));
    p.section("EAN-13");
    p.check(1086, "Read enable", S(23));
    p.check(1087, "Bookland EAN", S(24));
    p.combo(1044, "Bookland ISBN", {"ISBN-10", "ISBN-13"}, S(116));
    return p.perRow(2).take();
}

PageSpec bar4() {
    // One item list serves all three Preamble combos, each on its own byte: 28, 31 and 37.
    const ItemList preamble{"Disable", "Sys. char.", "Sys. char. & Country code"};
    PageBuilder p(413, "UPC");
    p.section("UPC-A");
    p.check(1084, "Read enable", S(27));
    p.check(1085, "Transmit Check Digital", S(29));
    p.combo(1044, "Preamble", preamble, S(28));
    p.section("UPC-E");
    p.check(1086, "Read enable", S(30));
    p.check(1087, "Transmit Check Digital", S(32));
    p.combo(1126, "Preamble", preamble, S(31));
    p.check(1088, "Convert to UPC-A", S(34));
    p.section("UPCE-1");
    p.check(1092, "Read enable", S(36));
    p.check(1093, "Transmit Check Digital", S(38));
    p.combo(1048, "Preamble", preamble, S(37));
    p.check(1094, "Convert to UPC-A", S(39));
    p.section();
    p.combo(1045, "Supplement",
            {"Ignore", "Enable.", "Auto", "Smart mode", "378/379 mode", "978/979 mode",
             "414/419/434/439 mode", "977 mode", "491 mode"},
            S(33));
    // Supplement (byte 33) and its redundancy (byte 40, 2 to 16) sit in an untitled section shared
    // by the three UPC kinds.
    p.number(1100, "Supplemental Redundancy", 2, 16, S(40));
    return p.perRow(2).take();
}

PageSpec bar5() {
    PageBuilder p(416, "Codabar/MSI");
    p.section("Codabar");
    p.check(1084, "Read enable", S(56));
    lengths(p, 1100, 1101, 57, 58);
    p.check(1085, "CLSI editing", S(59));
    p.check(1086, "NOTIS editing", S(60));
    p.combo(1044, "Start/Stop char.", {"Upper", "Lower"}, S(120));
    p.section("MSI");
    p.check(1087, "Read enable", S(50));
    lengths(p, 1102, 1103, 51, 52);
    p.combo(1126, "Check Digit Verify", {"2 digits", "1 digit"}, S(53));
    p.combo(1045, "Check Digit Algorithm", {"Mod 10/11", "Mod 10/10"}, S(54));
    p.check(1088, "Transmit Check Digital", S(55));
    return p.perRow(2).take();
}

PageSpec bar6() {
    PageBuilder p(417, "All 2 of 5");
    p.section("Discrete 2 of 5");
    p.check(1084, "Read enable", S(41));
    lengths(p, 1100, 1101, 42, 43);
    p.section("Interleaved 2 of 5");
    p.check(1085, "Read enable", S(44));
    lengths(p, 1102, 1103, 45, 46);
    p.check(1086, "Check Digit Verification", S(47));
    p.check(1087, "Transmit Check Digital", S(48));
    p.check(1088, "Convert to EAN-13", S(49));
    return p.perRow(2).take();
}

PageSpec bar7() {
    PageBuilder p(418, "Pharmacy/Databar");
    p.section("Italian Pharmacy (Code 32)");
    p.check(1084, "Read enable", S(13));
    p.check(1085, "C32 Prefix", S(14));
    p.section("GS-1 Databar");
    p.check(1086, "GS-1 Databar", S(102));
    p.check(1087, "GS-1 Databar Limited", S(103));
    p.check(1088, "GS-1 Databar Expanded", S(104));
    p.check(1092, "Convert to UPC/EAN", S(109));
    return p.perRow(2).take();
}

PageSpec bar8() {
    PageBuilder p(419, "Postal Code");
    struct Row {
        int id;
        const char* label;
        int byte;
    };
    // Single checks from one list, each on one flag byte; this page sets no perRow.
    for (const Row& r :
         {Row{1084, "US Postnet", 62}, Row{1085, "US Postnet Transmit Check Digital", 63},
          Row{1086, "US Planet", 64}, Row{1087, "USPS 4CB", 124}, Row{1088, "UPU FICS Postal", 125},
          Row{1092, "UK Postal", 65}, Row{1093, "UK Postal Transmit Check Digital", 66},
          Row{1094, "JAP Postal", 95}, Row{1142, "Australia Postal", 96},
          Row{1143, "Netherlands KIX Code", 101}, Row{1089, "Chinese 2 of 5", 111},
          Row{1090, "Korean 3 of 5", 114}})
        p.check(r.id, r.label, S(r.byte));
    return p.take();
}

PageSpec ocr() {
    PageBuilder p(421, "OCR");
    p.section("OCR-A");
    p.check(1084, "OCR-A Read enable", S(129));
    // Item 1 stands for value 3, and by the unmatched index any other value shows as Full ASCII.
    ControlSpec& a = p.combo(1044, "OCR-A Decode", {"Full ASCII", "Banking"}, S(130));
    a.valueMap.base = {0, 3};
    a.unmatchedIndex = 0;
    p.section("OCR-B");
    p.check(1085, "OCR-B Read enable", S(131));
    ControlSpec& b = p.combo(
        1126, "OCR-B Decode",
        {"Full ASCII", "Banking", "Limited", "Travel Document Ver. 1", "Passport", "ISBN 10-digits",
         "ISBN 13-digits", "Travel Document Ver. 2", "Visa Type A", "Visa Type B"},
        S(132));
    // Value 5 is shown as ISBN 10-digits and written back as its value, 6.
    b.valueMap.base = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
    b.aliases = {{5, 5}};
    b.normalizeOnOk = true;
    p.section();
    p.check(1086, "MICR E13B Read enable", S(133));
    p.check(1087, "US Currency Serial Number Read enable", S(134));
    p.number(1100, "Minimum Length", 3, 100, S(137));
    p.number(1101, "Maximum Length", 3, 100, S(138));
    return p.perRow(2).take();
}

// The Data Matrix flag lives in the model block.
std::vector<BlockBinding> dataMatrixByte() {
    // Unlike S, this gives a different raw offset per model, byte 25 on 17 and byte 17 on 19; it
    // serves both the Symbologies tick and the gating of Data Matrix Inverse.
    return {{17, 25, ByteCodec::Raw}, {19, 17, ByteCodec::Raw}};
}

PageSpec symbologies2D() {
    PageBuilder p(103, "Symbologies");
    auto through = [&](int id, PageText label, std::vector<BlockBinding> blocks) {
        // Written into the block at once, so the other pages follow the
        // tick, and put back when the sheet is cancelled.
        p.check(id, label, std::move(blocks)).writeThrough = true;
    };
    through(1766, "PDF417", S(67));
    through(1503, "Micro PDF417", S(68));
    through(1504, "Composite Code", S(105));
    // TLC39 is a plain check, not written through; its byte 108 is also the Composite TLC-39 check
    // on the Stack Linears page.
    p.check(1509, "TLC39", S(108));
    through(1744, "Aztec", S(113));
    through(1745, "Data Matrix", dataMatrixByte());
    through(1746, "MaxiCode", S(100));
    through(1747, "QR Code", S(98));
    through(1084, "MicroQR", S(97));
    p.section("Note");
    // A note with no bindings; it only shows text.
    p.add(1149, ControlKind::Preview,
          "Please select barcode type before setting the parameters. All selected types of "
          "barcode will be enable for reading.",
          {});
    // This combo binds no byte.
    p.combo(1049, "Decode Mirror Images", {"Never", "Always", "Auto"}, {}).shownOn = {};
    return p.take();
}

PageSpec stackLinears() {
    PageBuilder p(116, "Stack Linears");
    const auto composite = S(105);
    // Each control here has flagBlocks naming a tick on the Symbologies page: byte 105 (Composite
    // Code) for the first four, byte 68 (Micro PDF417) for Code 128 Emulation.
    p.check(1085, "Composite CC-A/B", S(106)).flagBlocks = composite;
    p.check(1086, "Composite TLC-39", S(108)).flagBlocks = composite;
    p.combo(1049, "UPC Composite Mode", {"Never Linked", "Always Linked", "Autodiscriminate"},
            S(107))
        .flagBlocks = composite;
    p.check(1087, "UCC/EAN Code 128 Emulation  Mode", S(112)).flagBlocks = composite;
    p.check(1090, "Code 128 Emulation", S(69)).flagBlocks = S(68);
    return p.take();
}

PageSpec inverse2D() {
    const ItemList inverse{"Regular", "Inverse Only", "Autodetect"};
    PageBuilder p(121, "2D Symbologies");
    // Two items over values 0 and 2, with any other value shown as Autodetect; the QR and Aztec
    // combos take the three-item list on their own bytes, each tied to its symbology's tick.
    ControlSpec& dm = p.combo(1044, "Data Matrix Inverse", {"Regular", "Autodetect"}, S(123));
    dm.valueMap.base = {0, 2};
    dm.unmatchedIndex = 1;
    dm.flagBlocks = dataMatrixByte();
    p.combo(1126, "QR Inverse", inverse, S(99)).flagBlocks = S(98);
    p.combo(1045, "Aztec Inverse", inverse, S(117)).flagBlocks = S(113);
    return p.take();
}

PageSpec misc() {
    const ItemList onOff{"Disable", "Enable"};
    const ModelSet lumivo = m(17);
    const ModelSet caldrix = ModelSet::of({17, 19});
    PageBuilder p(106, "MISC");
    p.section();
    // Byte 10 on model 17 and byte 2 on 19 and 25, read as signed.
    p.combo(1062, "Barcode Name", onOff, LZM(10, 2, 2, ByteCodec::Signed));
    p.combo(1063, "Barcode Length", onOff, LZM(9, 1, 1, ByteCodec::Signed));
    ControlSpec& sensing = p.combo(1109, "Auto-sensing", onOff, S(83));
    // Enable stands for 7; the control is enabled only on models 17 and 19, the only ones S binds.
    sensing.valueMap.base = {0, 7};
    sensing.unmatchedIndex = 0;
    sensing.enabledOn = caldrix;
    p.combo(1061, "ID transmit", onOff, S(70) + LZM(-1, -1, 10));

    ControlSpec& light = p.combo(1060, "Light intensity", {"Low", "Medium", "High"},
                                 S(127) + std::vector<BlockBinding>{{25, 502, ByteCodec::Word}});
    light.itemsOn(m(25), {"Low", "High"});
    // Values per item are 2, 5 and 10 by default, and 50 and 150 on model 25, which shows only Low
    // and High; so High writes 10 on model 17 and 150 on model 25.
    light.valueMap = {{2, 5, 10}, {{m(25), {50, 150}}}};
    light.unmatchedIndex = 0;
    light.normalizeOnOk = true;

    ControlSpec& aim = p.combo(
        1055, "Aimimg Pattern", onOff,
        S(115, ByteCodec::Scaled, 2) + std::vector<BlockBinding>{{25, 512, ByteCodec::Word}});
    aim.valueMap.overrides.emplace_back(m(25), std::vector<std::int32_t>{0, 2});
    aim.unmatchedIndex = 0;
    aim.normalizeOnOk = true;

    p.combo(1056, "Invert 1D", {"Regular", "Inverse", "Auto"},
            S(121) + std::vector<BlockBinding>{{25, 500, ByteCodec::Word}});
    // Scaled by 3 and enabled only on 17 and 19.
    p.combo(1058, "Mobile Phone Mode", onOff, S(122, ByteCodec::Scaled, 3)).enabledOn = caldrix;
    p.combo(1064, "Align Mode", onOff,
            S(128, ByteCodec::Scaled, 2) + LZM(-1, -1, 37, ByteCodec::Signed))
        .normalizeOnOk = true;
    // Bound on model 17 only and enabled there only.
    p.combo(1045, "Status lights", onOff, LZM(12, -1, -1, ByteCodec::Signed)).enabledOn = lumivo;

    // The Lumivo-only settings, hidden on the other two models.
    ControlSpec& mirror =
        p.combo(1059, "Decode Mirror Images", onOff, LZM(28, -1, -1, ByteCodec::Signed));
    mirror.labelOn(lumivo, "Deep sleep(Mobile)");
    mirror.itemsOn(lumivo, {"Disable", "1 minute", "5 minutes"});
    // The three items write 0, 1 and 5 into byte 28.
    mirror.valueMap.base = {0, 1, 5};
    mirror.shownOn = lumivo;
    ControlSpec& sleep = p.combo(
        1054, "Deep sleep", {"Disable", "10 minutes", "30 minutes", "60 minutes", "90 minutes"},
        LZM(224, -1, -1));
    sleep.labelOn(lumivo, "Deep sleep(Cradle)");
    // The five items write 0, 16, 48, 96 and 144 into byte 224, so 30 minutes writes 48.
    sleep.valueMap.base = {0, 16, 48, 96, 144};
    sleep.shownOn = lumivo;
    ControlSpec& cuff =
        p.combo(1053, "Hand cuff", {"Disable", "10 seconds", "30 seconds", "60 seconds"},
                LZM(20, -1, -1, ByteCodec::HighNibble));
    // Stored in the high nibble of byte 20; model 17 lists seven items in place of four.
    cuff.itemsOn(lumivo,
                 {"Disable", "10 sec.", "20 sec.", "30 sec.", "40 sec.", "50 sec.", "60 sec."});
    cuff.shownOn = lumivo;
    p.combo(1044, "Sleep partial", onOff, LZM(18, -1, -1, ByteCodec::Signed)).shownOn = lumivo;
    p.combo(1126, "Firmware auto update", onOff, LZM(17, -1, -1, ByteCodec::Signed)).shownOn =
        lumivo;
    p.combo(1065, "Data collection", onOff, LZM(21, -1, -1)).shownOn = lumivo;
    // Byte 30 on 17 and byte 22 on 25; model 19 has no binding, and the combo is shown only on 17
    // and 25.
    p.combo(
         1066, "Transmit Format",
         {"None", "Suffix1", "Suffix2", "Suff1&Suff2", "Prefix", "Pref&Suff1", "Pref&Suff2", "ALL"},
         LZM(30, -1, 22, ByteCodec::Signed))
        .shownOn = ModelSet::of({17, 25});

    // One byte each, typed as escape text: the prefix and suffixes are cut
    // to one character when the field is left; only the first character of
    // the GS1 text is stored.
    p.section();
    auto text = [&](int id, PageText label, int l, int z, int mo, int limit) {
        ControlSpec& c = p.add(id, ControlKind::Text, label, LZM(l, z, mo, ByteCodec::Text1));
        c.textLimit.base = limit;
    };
    text(1103, "GS1 char.", 29, 21, 21, 255);
    // Offsets per model: the prefix is byte 22 on 17 and byte 14 on 19 and 25.
    text(1100, "Prefx", 22, 14, 14, 1);
    text(1101, "Suffix1", 23, 15, 15, 1);
    text(1102, "Suffix2", 24, 16, 16, 1);
    return p.perRow(2).take();
}

struct Pages {
    // Members are built in declaration order, once, when pagesTable first runs.
    PageSpec linear[8] = {bar1(), bar2(), bar3(), bar4(), bar5(), bar6(), bar7(), bar8()};
    PageSpec symbologies = symbologies2D();
    PageSpec stack = stackLinears();
    PageSpec inverse = inverse2D();
    PageSpec ocrPage = ocr();
    PageSpec miscPage = misc();
};

const Pages& pagesTable() {
    // A function-local static, built on the first call (thread-safe under C++11) and alive to
    // program end, so the pointers handed out never dangle.
    static const Pages pages;
    return pages;
}

}  // namespace

std::vector<const PageSpec*> caldrixLinearPages() {
    // The eight linear pages in order, bar1 to bar8.
    std::vector<const PageSpec*> list;
    for (const PageSpec& page : pagesTable().linear)
        list.push_back(&page);
    return list;
}

std::vector<const PageSpec*> caldrix2DPages() {
    const Pages& p = pagesTable();
    // Four 2D pages, OCR last; the MISC page is reached only through lumivoMiscPage.
    return {&p.symbologies, &p.stack, &p.inverse, &p.ocrPage};
}

const PageSpec& lumivoMiscPage() {
    return pagesTable().miscPage;
}

}  // namespace brindle::models
