/*
 * Builds the twelve symbology pages of model 25 once, as a static table, and hands out pointers
 * into it: eight linear pages and four 2D pages. Each page function drives a local Page builder,
 * which extends PageBuilder so that a control is created together with its Default value and bound
 * to one word of the model's block at a byte offset. A group opens with a section followed by its
 * Default button, so every control added after it belongs to that group until the next group call.
 * The returned pointers refer to function-local static storage and stay valid for the rest of the
 * program.
 */
#include "models/moltena_pages.h"

#include "models/page_builder.h"

namespace brindle::models {
namespace {

// The model number that every binding made in this file carries, including the raw Data Matrix
// binding on the 2D page.
constexpr int kMoltena = 25;

// A 16-bit value of the image block.
std::vector<BlockBinding> W(int offset) {
    // One binding per control: the control edits only the word at offset, and only on model 25.
    return {{kMoltena, offset, ByteCodec::Word}};
}

// Two 16-bit flags shown as one addenda choice.
std::vector<BlockBinding> addenda(int twoDigits, int fiveDigits) {
    // WordPair with a second offset lets one combo read and write the two flag words at twoDigits
    // and fiveDigits together.
    BlockBinding b{kMoltena, twoDigits, ByteCodec::WordPair};
    b.offset2 = fiveDigits;
    return {b};
}

// Shared by the EAN-8 and EAN-13 groups; the UPC-A group passes its own list, which differs only
// in the capital of "Digits".
const ItemList kAddenda{"None", "2 digits", "5 digits", "2 & 5 digits"};
// Shared by the Code 39, Interleaved 2 of 5 and NEC 2 of 5 combos; none of those combos sets a
// valueMap.
const ItemList kCheckDigit{"Disable", "Enable/No transmission", "Enable/Transmission"};

// Builders that take the Default value with the control.
struct Page : PageBuilder {
    using PageBuilder::PageBuilder;

    // A group box with its Default button.
    Page& group(PageText title, int defaultButton) {
        // The section must exist first so that the Default button is added to it, as the first
        // control of the new group.
        section(title);
        defaults(defaultButton);
        return *this;
    }
    // A check box on the word at offset; def becomes the control's defaultValue, used by the
    // group's Default button.
    ControlSpec& on(int id, PageText label, int offset, int def) {
        return withDefault(check(id, label, W(offset)), def);
    }
    // A combo on the word at offset with its items; def is stored as the control's defaultValue.
    ControlSpec& list(int id, PageText label, ItemList items, int offset, int def) {
        return withDefault(combo(id, label, std::move(items), W(offset)), def);
    }
    // Both numbers share the range lo..hi and nothing here keeps the minimum below the maximum.
    // For Code 11, 1, 80, 4, 80 gives two fields ranging 1..80 whose defaults are 4 and 80.
    void lengths(int minId, int maxId, int minOffset, int maxOffset, int lo, int hi, int minDef,
                 int maxDef) {
        withDefault(number(minId, "Minimum Length", lo, hi, W(minOffset)), minDef);
        withDefault(number(maxId, "Maximum Length", lo, hi, W(maxOffset)), maxDef);
    }
    // The addenda choice, enabled while its "Addenda Required" box is ticked.
    void addendaCombo(int id, int twoDigits, int fiveDigits, ItemList items, int requiredBox) {
        // The addenda combo always defaults to 0.
        ControlSpec& c =
            withDefault(combo(id, "Addenda", std::move(items), addenda(twoDigits, fiveDigits)), 0);
        // The id of the "Addenda Required" box, for example 1086 on the EAN-8 group.
        c.enabledBy = requiredBox;
    }
};

// Dialog 369 holds three groups; the Default button ids 1130, 1776 and 1777 recur on every page,
// and control ids only need to be unique within one page.
PageSpec bar1() {
    Page p(369, "Code 11/39/93");
    p.group("Code 11", 1130);
    p.on(1084, "Decoding On", 284, 0);
    p.list(1044, "Check digit", {"1 digit", "2 digits"}, 290, 1);
    // Code 11 lengths range over 1..80 and default to 4..80.
    p.lengths(1100, 1101, 286, 288, 1, 80, 4, 80);
    p.group("Code 39", 1776);
    p.on(1085, "Decoding On", 230, 1);
    p.list(1126, "Check Digit", kCheckDigit, 236, 0);
    p.on(1086, "Buffer C39", 234, 0);
    p.on(1087, "Full ASCII Mode", 232, 0);
    p.on(1088, "Code 32 Decoding On", 240, 0);
    // Code 39 lengths range over 0..48, so 0 is accepted as a minimum here.
    p.lengths(1102, 1103, 242, 244, 0, 48, 0, 48);
    p.group("Code 93", 1777);
    p.on(1092, "Decoding On", 256, 1);
    p.lengths(1104, 1105, 258, 260, 0, 80, 0, 80);
    p.on(1093, "Append", 264, 0);
    // perRow(3) puts the three groups in one row; take() moves the table out, so p is not used
    // afterwards.
    return p.perRow(3).take();
}

// Dialog 372: Code 128 with three boxes and its lengths, then GS1 128, two groups per row.
PageSpec bar2() {
    Page p(372, "Code 128/GS1 128");
    p.group("Code 128", 1130);
    p.on(1084, "Decoding On", 292, 1);
    p.on(1085, "Append", 302, 1);
    p.on(1086, "ISBT Concatenation", 504, 0);
    p.lengths(1100, 1101, 294, 296, 0, 80, 0, 80);
    p.group("GS1 128", 1776);
    p.on(1087, "Decoding On", 304, 1);
    // Ticked only for the value 2; written as 2 or 0, so OK turns any other
    // value into 0.
    ControlSpec& coupon = p.on(1088, "Coupon Externed Code", 508, 0);
    // The list gives the stored value per state: index 0 (unticked) stores 0, index 1 (ticked)
    // stores 2.
    coupon.valueMap.base = {0, 2};
    coupon.normalizeOnOk = true;
    return p.perRow(2).take();
}

// Dialog 373: each EAN group has its own addenda words and its own "Addenda Required" box for
// greying.
PageSpec bar3() {
    Page p(373, "EAN-8/EAN-13");
    p.group("EAN-8", 1130);
    p.on(1084, "Decoding On", 356, 1);
    p.on(1085, "Check digit transmission", 358, 1);
    p.on(1086, "Addenda Required", 364, 0);
    // EAN-8 addenda on words 360 and 362, greyed unless box 1086 is ticked.
    p.addendaCombo(1044, 360, 362, kAddenda, 1086);
    p.on(1087, "Addenda Separator", 366, 1);
    p.group("EAN-13", 1776);
    p.on(1088, "Decoding On", 342, 1);
    p.on(1092, "Check digit transmission", 344, 1);
    p.on(1093, "Addenda Required", 350, 0);
    // EAN-13 addenda on words 346 and 348, tied to its own box 1093 rather than EAN-8's.
    p.addendaCombo(1126, 346, 348, kAddenda, 1093);
    p.on(1094, "Addenda Separator", 352, 1);
    p.on(1142, "ISBN/ISSN discriminated", 354, 0);
    return p.perRow(2).take();
}

// Dialog 374: UPC-A and UPC-E groups; UPC-E has no addenda controls.
PageSpec bar4() {
    Page p(374, "UPC-A/UPC-E");
    p.group("UPC-A", 1130);
    p.on(1084, "Decoding On", 506, 1);
    p.on(1085, "Check digit transmission", 312, 1);
    p.on(1086, "Addenda Required", 320, 0);
    // UPC-A's addenda on words 316 and 318, greyed by box 1086 of this page.
    p.addendaCombo(1044, 316, 318, {"None", "2 Digits", "5 digits", "2 & 5 digits"}, 1086);
    p.on(1087, "Addenda Separator", 322, 1);
    p.on(1088, "Numneric System", 314, 1);
    // Ticked when the value is 0.
    p.on(1092, "Convert ot EAN-13", 310, 0).valueMap.base = {1, 0};
    p.group("UPC-E", 1776);
    p.on(1093, "UPC-E0 Decoding On", 324, 1);
    p.on(1094, "Check digit transmission", 330, 1);
    p.on(1142, "Leading Zero", 332, 1);
    p.on(1143, "Convert ot UPC-A", 328, 0);
    p.on(1089, "UPC-E1 Decoding On", 326, 0);
    return p.perRow(2).take();
}

// Dialog 375: three 2 of 5 groups, each with its own length words.
PageSpec bar5() {
    Page p(375, "Standard/Discrete/Interleaved 2 of 5");
    p.group("Standard 2 of 5 (IATA)", 1130);
    p.on(1084, "Decoding On", 272, 0);
    p.lengths(1100, 1101, 274, 276, 1, 48, 4, 48);
    p.group("Discrete 2 of 5 (Industrial)", 1776);
    p.on(1085, "Decoding On", 266, 0);
    p.lengths(1102, 1103, 268, 270, 1, 48, 4, 48);
    p.group("Interleaved 2 of 5", 1777);
    p.on(1086, "Decoding On", 248, 1);
    p.list(1044, "Check Digit", kCheckDigit, 250, 0);
    // Interleaved 2 of 5 lengths start at 2, unlike the other two groups here, which start at 1.
    p.lengths(1104, 1105, 252, 254, 2, 80, 4, 80);
    return p.perRow(3).take();
}

// Dialog 376: Matrix and NEC 2 of 5; only NEC has a check digit combo.
PageSpec bar6() {
    Page p(376, "Matrix/NEC 2 of 5");
    p.group("Matrix 2 of 5", 1130);
    p.on(1084, "Decoding On", 278, 0);
    p.lengths(1100, 1101, 280, 282, 1, 80, 4, 80);
    p.group("NEC 2 of 5", 1776);
    p.on(1085, "Decoding On", 522, 0);
    p.list(1044, "Check Digit", kCheckDigit, 524, 0);
    p.lengths(1102, 1103, 526, 528, 2, 80, 4, 80);
    return p.perRow(2).take();
}

// Dialog 377: MSI and Codabar groups, two per row.
PageSpec bar7() {
    Page p(377, "MSI/Codabar");
    p.group("MSI", 1130);
    p.on(1084, "Decoding On", 368, 0);
    // The item shown is (value + 1) mod 7: the value 6 is "None".
    p.list(1044, "Check Digit",
           {"None", "1 digit-No transmission", "1 digit-Transmission", "Mod 10/10-No transmission",
            "Mod 10/10-Transmission", "Mod 11/10-No transmission", "Mod 11/10-Transmission"},
           370, 1)
        .valueMap.base = {6, 0, 1, 2, 3, 4, 5};
    // MSI lengths range over 4..48 with defaults 4 and 48.
    p.lengths(1100, 1101, 372, 374, 4, 48, 4, 48);
    p.group("Codabar", 1776);
    p.on(1085, "Decoding On", 218, 1);
    p.list(1126, "Check Digit", {"None", "Mod 16/No transmission", "Mod 16/Transmission"}, 222, 0);
    p.lengths(1102, 1103, 226, 228, 2, 60, 4, 60);
    p.on(1086, "Start/Stop char. transmission", 220, 0);
    // Three concatenation states on word 224, default 0.
    p.list(1045, "Concatenation", {"Disable", "Enable", "Required"}, 224, 0);
    return p.perRow(2).take();
}

// Dialog 378: Chinese 2 of 5 and Korean 3 of 5.
PageSpec bar8() {
    Page p(378, "Postal Code");
    p.group("Chinese 2 of 5", 1130);
    p.on(1084, "Decoding On", 386, 0);
    p.lengths(1100, 1101, 388, 390, 2, 80, 4, 80);
    p.group("Korean 3 of 5", 1776);
    p.on(1085, "Decoding On", 392, 0);
    p.on(1086, "Check digit transmission", 398, 0);
    // Korean lengths range up to 80, but the maximum defaults to 48.
    p.lengths(1102, 1103, 394, 396, 2, 80, 4, 48);
    return p.perRow(2).take();
}

// Dialog 379: Codablock A ranges up to 600 characters and Codablock F up to 2048.
PageSpec codablock() {
    Page p(379, "Codablock");
    p.group("Codablock A", 1130);
    p.on(1084, "Decoding On", 402, 0);
    p.lengths(1100, 1101, 404, 406, 1, 600, 1, 600);
    p.group("Codablock F", 1776);
    p.on(1085, "Decoding On", 408, 1);
    p.lengths(1102, 1103, 410, 412, 1, 2048, 1, 2048);
    return p.perRow(2).take();
}

// Dialog 380 has no group or Default button: its section has a title only, and none of its
// controls is given a default value.
PageSpec postal2D() {
    Page p(380, "2D Postal Code");
    p.section("Postal Selection");
    // One combo on word 492 picks the postal code or combination; the item index is the only thing
    // this page sets for it.
    p.combo(1044, "2D Postal Code",
            {"Off",
             "Australian",
             "InfoMail",
             "Japanese",
             "KIX",
             "Planet Code",
             "Postnet",
             "British",
             "InfoMail & British",
             "Postal-4i",
             "Intelligent Mail Bar",
             "Postnet with B and B' Fields",
             "Planet & Postnet",
             "Planet & Postal-4i",
             "Postnet & Postal-4i",
             "Planet & Intelligent Mail Bar",
             "Postnet & Intelligent Mail Bar",
             "Postal-4i & Intelligent Mail Bar",
             "Planet & Postnet with B and B' Field",
             "Postal-4i & Postnet with B and B' Field",
             "Intelligent Mail Bar & Postnet with B and B' Field",
             "Planet, Postnet & Postal-4i",
             "Planet, Postnet, & Intelligent Mail Bar",
             "Planet, Postal-4i & Intelligent Mail Bar",
             "Postnet Postal-4i & Intelligent Mail Bar",
             "Planet, Postal-4i & Postnet with B and B' Field",
             "Planet, Intelligent Mail Bar & Postnet wit B and B' Field",
             "Postal-4i, Intelligent Mail Bar & Postnet with B and B' Field",
             "Planet, Postal-4i,Intelligent Mail Bar & Postnet",
             "Planet, Postal-4i,Intelligent Mail Bar & Postnet with B and B' Field",
             "Canadian"},
            W(492));
    // The two check digit boxes have no default and no greying.
    p.check(1084, "Planet Check digit transmission", W(494));
    p.check(1085, "Postnet Check digit Transmisssion", W(496));
    // PageBuilder has no radio helper, so the group is added as a Radio control whose id is also
    // its first radio id.
    ControlSpec& radios = p.add(1047, ControlKind::Radio, "Post Interpretation", W(498));
    radios.radioIds = {1047, 1048, 1049, 1050};
    // Four labels, one for each of the four radio ids; "&&" is Qt's escape for a literal ampersand
    // in a label.
    radios.items.base = {"Bar Output", "Numberic N Table", "Alphanumeric C Table",
                         "Combination C && NTables"};
    // A single section, so no perRow is set.
    return p.take();
}

// Dialog 381: one untitled group whose Default button covers all 2D decoding boxes.
PageSpec barcode2D() {
    Page p(381, "2D Barcode");
    p.group({}, 1130);
    p.on(1084, "PDF417 Decodeing on", 414, 1);
    p.on(1085, "MacroPDF417 Decoding on", 416, 1);
    p.on(1086, "MicroPDF417 Decoding on", 428, 0);
    p.on(1087, "QR Code Decoding on            ", 450, 1);
    // The QR append mode combo is greyed unless the QR box 1087 is ticked.
    p.list(1044, "Append", {"Off", "One Scan", "Swipe", "Point and Shoot"}, 458, 1).enabledBy =
        1087;
    p.on(1088, "MaxiCode Decoding on", 468, 1);
    p.on(1092, "Han Xin Decodeing on", 486, 0);
    p.on(1093, "Aztec Decoding on", 474, 1);
    // Built with check and withDefault directly because it binds offset 17 with the Raw codec
    // instead of a word through W.
    withDefault(p.check(1094, "Data Matrix Decodeing on", {{kMoltena, 17, ByteCodec::Raw}}), 1);
    return p.take();
}

// Dialog 384: GS1 DataBar and GS1 Composite groups, two per row.
PageSpec gs1() {
    Page p(384, "GS1");
    p.group("GS1 Databar", 1130);
    p.on(1084, "Decoding On", 376, 1);
    p.on(1085, "Limit Decoding On", 378, 1);
    p.on(1086, "Expanded  Decoding On", 380, 1);
    p.group("GS1 Composite", 1776);
    p.on(1087, "Decoding On", 436, 0);
    p.on(1088, "UPC/EAN Version", 438, 0);
    // Five conversion choices on word 446, default 0.
    p.list(1044, "Convert",
           {"Off", "No Convert When AIM ID on", "Convert to UPC/EAN", "Depend on EPC-E0 expand",
            "Convert EAN-8  to EAN-13"},
           446, 0);
    p.on(1092, "Composite TLC39", 448, 0);
    return p.perRow(2).take();
}

// Members are initialised in declaration order, so every page function runs exactly once when the
// table is built.
struct Pages {
    PageSpec linear[8] = {bar1(), bar2(), bar3(), bar4(), bar5(), bar6(), bar7(), bar8()};
    PageSpec twoD[4] = {codablock(), postal2D(), barcode2D(), gs1()};
};

// A function-local static: built on the first call, and C++11 makes that initialisation
// thread-safe; later calls return the same object.
const Pages& pagesTable() {
    static const Pages pages;
    return pages;
}

}  // namespace

// Pointers to the eight linear pages in order bar1 to bar8, all into the static table.
std::vector<const PageSpec*> moltenaLinearPages() {
    std::vector<const PageSpec*> list;
    for (const PageSpec& page : pagesTable().linear)
        list.push_back(&page);
    return list;
}

// Pointers to codablock, postal2D, barcode2D and gs1, in that order.
std::vector<const PageSpec*> moltena2DPages() {
    std::vector<const PageSpec*> list;
    for (const PageSpec& page : pagesTable().twoD)
        list.push_back(&page);
    return list;
}

}  // namespace brindle::models
