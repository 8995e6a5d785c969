/*
 * Builds, as static tables, the page specifications of the linear and 2D symbology sheets and of
 * the EAN/UPC supplementary dialog, and picks which of those pages a model's sheet shows. A Column
 * collects the ControlSpecs of one record's column, tying each control to that record's "selected"
 * flag. The page() helper wraps the columns' sections into a PageSpec. Per-model differences are
 * not separate tables: each control carries ModelSet rules (fieldOn, labelOn, itemsOn,
 * enabledOnly, shownOnly) that swap its field, label or items or restrict it on given models.
 * Every table lives in one Pages object built on the first call to pagesTable(), so the pointers
 * the public functions return stay valid for the rest of the run.
 */
#include "pages/symbology_pages.h"

#include <deque>
#include <stdexcept>
#include <string>

#include "res/ids.h"

namespace brindle::pages {

// Each call appends a new string, even one equal to an earlier text, so the pool only grows. A
// deque's emplace_back leaves existing elements in place, which keeps every c_str() pointer handed
// out earlier valid.
PageText PageText::owned(std::string text) {
    // The tables are built once; a deque never moves the texts it holds.
    static std::deque<std::string> pool;
    return PageText(pool.emplace_back(std::move(text)).c_str());
}

// Resolves a field by name in the record's layout. An unknown name throws std::logic_error naming
// the record type and the field, so a misspelt name in these tables fails when the tables are
// first built. The found index is narrowed to 16 bits.
FieldRef field(RecordId record, std::string_view name) {
    const RecordInfo& rec = recordInfo(record);
    if (auto index = rec.indexOf(name))
        return FieldRef{record, static_cast<std::uint16_t>(*index)};
    throw std::logic_error(std::string(rec.typeName) + " has no field " + std::string(name));
}

namespace {

using namespace model_sets;
using R = RecordId;
namespace str = res::str;

// Model sets of the page rules.
const ModelSet kExchange = mr(21, 24);                    // check-digit pair exchanged
// kExchange (21-24) and kCombinedFirst (13-16, 18-20) are disjoint, so the rules checkPair
// attaches for one never overlap those for the other.
const ModelSet kCombinedFirst = mr(13, 16) | mr(18, 20);  // first box lists the combined mode
// The union of kCombinedFirst and kExchange: every model on which a check-digit box or a plain
// flag is shown as "Morvellan".
const ModelSet kMorvellanRow = mr(13, 16) | mr(18, 24);
const ModelSet kMorvellan2D = m(15) | m(16) | m(18);
const ModelSet kMorvellanEanUcc = m(15) | mr(18, 26);
// Models 5 through the last model index.
const ModelSet kFromModel5 = mr(5, kModelCount - 1);

const ItemList kDisableEnable{"Disable", "Enable"};
const ItemList kCombined{"Disable/Disable", "Disable/Enable", "Enable/Enable"};

// Sets only the base label and field; model rules are chained on afterwards. When a flag record is
// given, the control is tied to that record's "selected" field. Columns pass their own record
// here, while enable boxes pass none because they edit "selected" themselves.
ControlSpec control(int id, ControlKind kind, PageText label, std::optional<FieldRef> ref,
                    std::optional<RecordId> flag) {
    ControlSpec c;
    c.id = id;
    c.kind = kind;
    c.label.base = label;
    c.field.base = ref;
    if (flag)
        c.flag = field(*flag, "selected");
    return c;
}

// The labels of the repeated block, with or without mnemonics.
struct BlockLabels {
    const char* reading;
    const char* maxLength;
    const char* minLength;
    const char* leading;
    const char* ending;
    const char* codeId;
    const char* insert;
    const char* verify;
    const char* transmit;
};

// The two label sets differ only in the '&' access-key markers. Each page picks one for all its
// columns, and the texts must match field for field.
const BlockLabels kMnemonic{
    "&Code reading enabled",   "Ma&x. code length",       "Mi&n. code length",
    "Truncate &leading",       "Truncate &ending",        "Code &ID setting",
    "Insert gro&up selection", "Check-sum &verification", "Check-sum &transmission"};
const BlockLabels kPlain{
    "Code reading enabled",   "Max. code length",       "Min. code length",
    "Truncate leading",       "Truncate ending",        "Code ID setting",
    "Insert group selection", "Check-sum verification", "Check-sum transmission"};

// The item lists of a check-digit pair.
struct PairLists {
    // The defaults fit pages whose check digit is a plain on/off. Code 11 and MSI/Plessey replace
    // all three lists.
    ItemList verify = kDisableEnable;     // the template's first list
    ItemList combinedFirst = kCombined;   // first box, models 13-16 and 18-20
    ItemList combinedSecond = kCombined;  // second box, models 21-24
};

// Builds the controls of one record's column.
class Column {
public:
    // Keeps a reference to the label set. kMnemonic and kPlain are namespace-scope constants, so
    // they outlive every Column.
    Column(R record, const BlockLabels& labels) : record_(record), labels_(labels) {}

    FieldRef f(std::string_view name) const { return field(record_, name); }

    // Returns a reference into controls_. The next push_back may reallocate the vector, so a chain
    // of rule calls on the returned spec must finish before the next control is added.
    ControlSpec& add(int id, ControlKind kind, PageText label, std::optional<FieldRef> ref) {
        controls_.push_back(control(id, kind, label, ref, record_));
        return controls_.back();
    }
    ControlSpec& check(int id, PageText label, std::string_view name) {
        return add(id, ControlKind::Check, label, f(name));
    }
    ControlSpec& combo(int id, PageText label, std::string_view name, ItemList items) {
        ControlSpec& c = add(id, ControlKind::Combo, label, f(name));
        c.items.base = std::move(items);
        return c;
    }
    ControlSpec& number(int id, PageText label, std::string_view name) {
        return add(id, ControlKind::Number, label, f(name));
    }

    // A non-null label replaces the set's "reading" text; the field is always readingEnabled.
    Column& reading(int id, const char* label = nullptr) {
        check(id, label != nullptr ? label : labels_.reading, "readingEnabled");
        return *this;
    }
    // Both length boxes get the same enabled-model set, which by default is every model.
    Column& lengths(int maxId, int minId, ModelSet enabledOn = kAllModels) {
        number(maxId, labels_.maxLength, "maxLength").enabledOnly(enabledOn);
        number(minId, labels_.minLength, "minLength").enabledOnly(enabledOn);
        return *this;
    }
    Column& truncation(int leadingId, int endingId) {
        number(leadingId, labels_.leading, "truncateLeading");
        number(endingId, labels_.ending, "truncateEnding");
        return *this;
    }
    // A labelId of 0 is still passed to withLabelId.
    Column& codeId(int id, int labelId = 0, const char* label = nullptr) {
        add(id, ControlKind::CodeId, label != nullptr ? label : labels_.codeId, f("codeId"))
            .withLabelId(labelId);
        return *this;
    }
    // The second box always has the fixed label "second group" and is placed beside the first.
    // Only the first box takes the label override and the label id.
    Column& insertGroups(int firstId, int secondId, int labelId = 0, const char* label = nullptr) {
        number(firstId, label != nullptr ? label : labels_.insert, "insertGroupSelect1")
            .withLabelId(labelId);
        number(secondId, "second group", "insertGroupSelect2").besidePrevious = true;
        return *this;
    }
    // The Morvellan flag of a record without check-digit fields, shown on
    // `shownOn` only.
    Column& morvellan(int id, int labelId, ModelSet shownOn) {
        // The combo is shown only on shownOn. On other models the record has no visible Morvellan
        // box on this page.
        combo(id, "Morvellan", "morvellanEnabled", kDisableEnable)
            .withLabelId(labelId)
            .shownOnly(shownOn);
        return *this;
    }

    // The check-digit pair with the rules every page shares: on models 21-24
    // the first box edits the Morvellan flag (checkDigitTransmit) and the
    // second the combined mode (checkDigitVerify); on models 13-16 and
    // 18-20 the first box lists the combined mode and the second is the
    // Morvellan flag; elsewhere verification and transmission as labelled.
    Column& checkPair(int firstId, int firstLabel, int secondId, int secondLabel,
                      const PairLists& lists = {}, ModelSet enabledOn = kAllModels) {
        // Worked through for model 22 (in kExchange): the first box edits checkDigitTransmit, is
        // labelled "Morvellan" and offers Disable/Enable. The second box edits checkDigitVerify,
        // is labelled "CkSm Transmit/Verify" and offers lists.combinedSecond. For model 14 (in
        // kCombinedFirst) the fields stay unswapped, and only the labels and the first box's items
        // change. enabledOn restricts both boxes alike.
        combo(firstId, labels_.verify, "checkDigitVerify", lists.verify)
            .withLabelId(firstLabel)
            .fieldOn(kExchange, f("checkDigitTransmit"))
            .labelOn(kExchange, "Morvellan")
            .labelOn(kCombinedFirst, "CkSm Transmit/Verify")
            .itemsOn(kExchange, kDisableEnable)
            .itemsOn(kCombinedFirst, lists.combinedFirst)
            .enabledOnly(enabledOn);
        combo(secondId, labels_.transmit, "checkDigitTransmit", kDisableEnable)
            .withLabelId(secondLabel)
            .fieldOn(kExchange, f("checkDigitVerify"))
            .labelOn(kExchange, "CkSm Transmit/Verify")
            .labelOn(kCombinedFirst, "Morvellan")
            .itemsOn(kExchange, lists.combinedSecond)
            .enabledOnly(enabledOn);
        return *this;
    }

    // The EAN and UPC pair: relabelled only; the first box is the
    // check-digit transmission on the relabelled models.
    Column& retailPair(int firstId, int firstLabel, int secondId, int secondLabel,
                       ModelSet relabelled, const char* firstText, ModelSet firstEnabled) {
        // Unlike checkPair, both boxes keep Disable/Enable on every model. On `relabelled` models
        // only the labels change, and the fields swap only on kExchange. Only the first box
        // carries an enabled-model restriction.
        combo(firstId, labels_.verify, "checkDigitVerify", kDisableEnable)
            .withLabelId(firstLabel)
            .fieldOn(kExchange, f("checkDigitTransmit"))
            .labelOn(kExchange, "Morvellan")
            .labelOn(relabelled, firstText)
            .enabledOnly(firstEnabled);
        combo(secondId, labels_.transmit, "checkDigitTransmit", kDisableEnable)
            .withLabelId(secondLabel)
            .fieldOn(kExchange, f("checkDigitVerify"))
            .labelOn(relabelled, "Morvellan");
        return *this;
    }

    // Moves the collected controls out. Call it once, after the last control is added, because the
    // moved-from vector's contents are unspecified.
    SectionSpec section(PageText title = {}) { return SectionSpec{title, std::move(controls_)}; }

private:
    R record_;
    const BlockLabels& labels_;
    std::vector<ControlSpec> controls_;
};

// The section count is read before the move, because the move leaves `sections` in an unspecified
// state. By default every section sits in one row; callers may override sectionsPerRow afterwards.
PageSpec page(int dialogId, PageText caption, std::vector<SectionSpec> sections) {
    PageSpec p;
    p.dialogId = dialogId;
    p.caption.base = caption;
    p.sectionsPerRow = static_cast<int>(sections.size());
    p.sections = std::move(sections);
    return p;
}

// ---- The enable pages ----

struct EnableBox {
    int id;
    const char* label;
    R record;
    ModelSet enabledOn = kAllModels;
};

// The box edits the record's own "selected" field, so it is not gated by any other flag. Its
// enabled models are set directly from the entry.
ControlSpec enableBox(const EnableBox& box) {
    ControlSpec c =
        control(box.id, ControlKind::Check, box.label, field(box.record, "selected"), std::nullopt);
    c.enabledOn = box.enabledOn;
    c.writeThrough = true;
    return c;
}

SectionSpec enableSection(PageText title, std::initializer_list<EnableBox> boxes) {
    SectionSpec s{title, {}};
    for (const EnableBox& box : boxes)
        s.controls.push_back(enableBox(box));
    return s;
}

// A preview control with a resource-string label and no field.
SectionSpec noteSection() {
    ControlSpec preview =
        control(res::ctl::kPreview, ControlKind::Preview, PageText::string(str::kSelectBarcodeType),
                std::nullopt, std::nullopt);
    return SectionSpec{"Note", {preview}};
}

PageSpec linearEnablePage() {
    // EAN.UCC is enabled everywhere except models 0-4, 11-14, 16 and 21-24. The three DataBar
    // boxes are enabled everywhere except 0, 1 and 13.
    const ModelSet eanUcc = allModelsExcept(mr(0, 4) | mr(11, 14) | m(16) | mr(21, 24));
    const ModelSet dataBar = allModelsExcept(ModelSet::of({0, 1, 13}));
    PageSpec p =
        page(res::dlg::kLinearSymbologies, "Symbologies",
             {
                 enableSection({},
                               {
                                   {1090, "&Code 11", R::Code11},
                                   {1084, "Code &39", R::Code39},
                                   {1085, "Code &93", R::Code93},
                                   {1086, "Code 1&28", R::Code128},
                                   {1087, "Coda&bar", R::Codabar},
                                   {1091, "&Telepen", R::Telepen},
                                   {1144, "&Matrix 25 Eur", R::Matrix25},
                                   {1158, "China post", R::ChinaPost},
                                   {1119, "Italian pharmacode", R::ItalianPharma},
                                   {1178, "EAN.UCC", R::EanUcc, eanUcc},
                                   {1195, "Code4 && Code 5", R::Code45, ModelSet{}},
                               }),
                 enableSection("EAN", {{1088, "EAN &8", R::Ean8}, {1092, "EAN &13", R::Ean13}}),
                 enableSection("I 25", {{1093, "In&dustrial 2 of 5", R::Industrial25},
                                        {1094, "In&terleaved 2 of 5", R::Interleaved25},
                                        {1142, "&Standard 2 of 5", R::Standard25}}),
                 enableSection("Plessey", {{1143, "MS&I/plessey", R::MsiPlessey},
                                           {1089, "&UK/plessey", R::UkPlessey}}),
                 enableSection("GS1 DataBar", {{1161, "Omnidirectional", R::DataBar14, dataBar},
                                               {1162, "Limited", R::DataBarLimited, dataBar},
                                               {1163, "Expanded", R::DataBarExpanded, dataBar}}),
                 enableSection("UPC", {{1114, "UPC&A", R::UpcA}, {1115, "UPC&E", R::UpcE}}),
                 noteSection(),
             });
    // page() set one row of seven sections; this wraps them three to a row, giving rows of 3, 3
    // and 1.
    p.sectionsPerRow = 3;
    return p;
}

// The PDF417 box is disabled on models 15, 20 and 21, and the Micro-PDF box is enabled only on 5-9
// and 18.
PageSpec enable2DPage() {
    PageSpec p = page(
        res::dlg::k2DSymbologies, "Symbologies",
        {
            enableSection("Stack Linears", {{1084, "&PDF417", R::Pdf417,
                                             allModelsExcept(ModelSet::of({15, 20, 21}))},
                                            {1085, "&Code 16K", R::Code16k},
                                            {1086, "Micro-PDF", R::MicroPdf, mr(5, 9) | m(18)}}),
            noteSection(),
        });
    p.sectionsPerRow = 1;
    return p;
}

// ---- Code 11, 39, 93, 128, Codabar ----

PageSpec code11Page() {
    // Code 11 replaces all three pair lists. On model 14, for instance, the first box offers the
    // five "Disable/…" and "Enable/…" combined entries instead of Disable/Enable.
    Column c(R::Code11, kMnemonic);
    c.reading(1084);
    c.checkPair(1044, 1689, 1126, 1690,
                {{"Disable", "One digit", "Two digits"},
                 {"Disable/Disable", "Disable/One Digital", "Disable/Two Digitals",
                  "Enable/One Digital", "Enable/Two Digitals"},
                 {"Disable/Disable", "Disable/1 digit", "Disable/2 digits", "Enable/1 digit",
                  "Enable/2 digits"}});
    c.lengths(1100, 1101).truncation(1102, 1103).codeId(1104).insertGroups(1105, 1106);
    return page(res::dlg::kCode11Page, "Code 11", {c.section()});
}

PageSpec code39Page() {
    Column c(R::Code39, kMnemonic);
    c.reading(1084);
    c.checkPair(1044, 1695, 1126, 1696);
    c.combo(1045, "&Format", "format", {"Standard", "Full ASCII"});
    c.combo(1049, "&Append", "append", kDisableEnable);
    c.combo(1050, "&Start/End transmission", "startStopTransmit", kDisableEnable);
    c.lengths(1101, 1102).truncation(1103, 1104).codeId(1105).insertGroups(1106, 1100);
    return page(res::dlg::kCode39Page, "Code 39", {c.section()});
}

PageSpec code93Page() {
    Column c(R::Code93, kMnemonic);
    c.reading(1084);
    c.checkPair(1044, 1697, 1126, 1698);
    c.lengths(1101, 1102).truncation(1103, 1104).codeId(1105).insertGroups(1106, 1100);
    return page(res::dlg::kCode93Page, "Code 93", {c.section()});
}

PageSpec code128Page() {
    const ModelSet appendFnc4 = mr(20, 24);
    Column c(R::Code128, kMnemonic);
    c.reading(1084);
    c.checkPair(1044, 1691, 1126, 1692);
    c.combo(1045, "&Format", "format", {"Standard", "UCC/EAN-128"});
    // On models 20-24 the Append box is relabelled "Append/FNC4 Control" and offers four combined
    // entries. Elsewhere it stays Disable/Enable.
    c.combo(1048, "&Append", "append", kDisableEnable)
        .withLabelId(1778)
        .labelOn(appendFnc4, "Append/FNC4 Control")
        .itemsOn(appendFnc4,
                 {"Disable/Enable", "Enable/Disable", "Disable/Ignore", "Enable/Ignore"});
    // The identifier text lives in a different field by model.
    c.add(1100, ControlKind::OneChar, "UCC/EAN-128 I&D setting", c.f("ucc128IdText"))
        .fieldOn(mr(6, 12), c.f("ucc128IdTextB"))
        .fieldOn(m(15) | mr(20, 24), field(R::Strings, "stringSlot17"));
    c.add(1107, ControlKind::OneChar, "Field &separator code", c.f("fieldSeparator"));
    // ISBT is enabled only from model 5 on.
    c.combo(1049, "ISBT", "isbt", kDisableEnable).withLabelId(1171).enabledOnly(kFromModel5);
    c.lengths(1101, 1102).truncation(1103, 1104).codeId(1105).insertGroups(1106, 1108);
    return page(res::dlg::kCode128Page, "Code 128", {c.section()});
}

PageSpec codabarPage() {
    Column c(R::Codabar, kMnemonic);
    c.reading(1084);
    c.checkPair(1044, 1693, 1126, 1694);
    c.combo(1045, "&Start/End type", "startStopType",
            {"ABCD/ABCD", "abcd/abcd", "ABCD/TN*E", "abcd/tn*e"});
    c.combo(1048, "Start/End trans&mission", "startStopTransmit", kDisableEnable);
    c.lengths(1101, 1102).truncation(1103, 1104).codeId(1105).insertGroups(1106, 1107);
    return page(res::dlg::kCodabarPage, "Codabar", {c.section()});
}

// ---- EAN, UPC, EAN.UCC composite ----

ItemList supplementList() {
    // Eight resource-string entries, used on every model outside 0-4.
    return {
        PageText::string(str::kSupplementNone),       PageText::string(str::kSupplement2Digits),
        PageText::string(str::kSupplement5Digits),    PageText::string(str::kSupplement25Digits),
        PageText::string(str::kSupplementUccEan128),  PageText::string(str::kSupplement2UccEan128),
        PageText::string(str::kSupplement5UccEan128), PageText::string(str::kSupplementAll)};
}

// The five-entry list that supplementDigits puts on models 0-4.
ItemList supplementListModels0to4() {
    return {PageText::string(str::kSupplementNone), PageText::string(str::kSupplement2Digits),
            PageText::string(str::kSupplement5Digits), PageText::string(str::kSupplementUccEan128),
            PageText::string(str::kSupplementAutoDetection)};
}

// Each model sees exactly one of the two lists, so a stored index means a different entry
// depending on the model.
void supplementDigits(Column& c, int id) {
    c.combo(id, "Supplement digits", "supplementDigits", supplementList())
        .itemsOn(mr(0, 4), supplementListModels0to4());
}

// "Truncation/Expansion": the template's two items, extended on `expandOn`.
void truncationExpansion(Column& c, int id, ModelSet expandOn, ItemList extra) {
    // `extended` is the two base items followed by `extra`. For UPC-E on models 1, 3 and 5 onwards
    // this gives four items, with the two expansion strings after the base pair.
    ItemList extended{"None", "Truncate leading zero"};
    extended.insert(extended.end(), extra.begin(), extra.end());
    c.combo(id, "Truncation/Expansion", "truncationExpansion", {"None", "Truncate leading zero"})
        .itemsOn(expandOn, extended);
}

void supplementaryButton(Column& c, int id, ModelSet enabledOn) {
    // A button with no field; add() still ties it to the column's "selected" flag.
    ControlSpec& b = c.add(id, ControlKind::Button, "Supplementary", std::nullopt);
    b.action = PageAction::Supplementary;
    // Assigned directly rather than through enabledOnly.
    b.enabledOn = enabledOn;
}

// Two side-by-side columns with separate control ids. Both reuse the same left and right
// supplementary button ids as the UPC page.
PageSpec eanPage() {
    // Models 13-16, 18-20 and 26: on these the first check-digit box is relabelled "CkSum
    // Transmit" and the second "Morvellan".
    const ModelSet relabelled = kCombinedFirst | m(26);
    const ModelSet firstEnabled = mr(0, 5) | mr(13, 15) | mr(18, 26);
    const ModelSet buttons = mr(0, 9) | ModelSet::of({13, 14, 18, 19});
    const PageText expand = PageText::string(str::kExpandToEan13);

    Column e8(R::Ean8, kPlain);
    e8.reading(1084);
    e8.retailPair(1048, 1699, 1126, 1700, relabelled, "CkSum Transmit", firstEnabled);
    supplementDigits(e8, 1044);
    truncationExpansion(e8, 1050, allModelsExcept(ModelSet::of({0, 2, 3, 4})), {expand});
    e8.combo(1051, "Expansion", "expansion", kDisableEnable);
    e8.truncation(1100, 1101).codeId(1102).insertGroups(1103, 1104);
    supplementaryButton(e8, res::ctl::kSupplementaryLeft, buttons);

    Column e13(R::Ean13, kPlain);
    e13.reading(1089);
    e13.retailPair(1049, 1701, 1127, 1702, relabelled, "CkSum Transmit", firstEnabled);
    supplementDigits(e13, 1109);
    e13.combo(1141, "ISBN/ISSN conversion", "isbnConversion", kDisableEnable);
    e13.truncation(1110, 1111).codeId(1112).insertGroups(1113, 1105);
    // The ISBN ID character is enabled only from model 6 on.
    e13.add(1106, ControlKind::OneChar, "ISBN ID", e13.f("isbnId"))
        .withLabelId(1171)
        .enabledOnly(mr(6, kModelCount - 1));
    supplementaryButton(e13, res::ctl::kSupplementaryRight, buttons);

    return page(res::dlg::kEanPage, "EAN", {e8.section("EAN 8"), e13.section("EAN 13")});
}

PageSpec upcPage() {
    // The UPC first box is enabled on 0-5, 14-15 and 18-26, and relabelling covers kCombinedFirst
    // only, without model 26. The supplementary buttons here also include model 16.
    const ModelSet firstEnabled = mr(0, 5) | mr(14, 15) | mr(18, 26);
    const ModelSet buttons = mr(0, 9) | ModelSet::of({13, 14, 16, 18, 19});
    const PageText toEan13 = PageText::string(str::kExpandToEan13);

    Column a(R::UpcA, kPlain);
    a.reading(1084);
    a.retailPair(1044, 1705, 1126, 1706, kCombinedFirst, "ChkSm Transmit", firstEnabled);
    supplementDigits(a, 1045);
    truncationExpansion(a, 1049, m(1) | kFromModel5, {toEan13});
    a.truncation(1100, 1101).codeId(1102).insertGroups(1103, 1104);
    supplementaryButton(a, res::ctl::kSupplementaryLeft, buttons);

    Column e(R::UpcE, kPlain);
    e.reading(1089);
    e.retailPair(1109, 1707, 1127, 1708, kCombinedFirst, "ChkSm Transmit", firstEnabled);
    supplementDigits(e, 1128);
    truncationExpansion(e, 1050, m(1) | m(3) | kFromModel5,
                        {toEan13, PageText::string(str::kExpandToUpcA)});
    e.combo(1051, "Expansion", "expansion", kDisableEnable);
    e.combo(1048, "UPCE-1", "upcE1", kDisableEnable).withLabelId(1171);
    e.truncation(1110, 1111).codeId(1112).insertGroups(1113, 1105);
    supplementaryButton(e, res::ctl::kSupplementaryRight, buttons);

    return page(res::dlg::kUpcPage, "UPC", {a.section("UPC-A"), e.section("UPC-E")});
}

PageSpec eanUccPage() {
    Column c(R::EanUcc, kPlain);
    c.reading(1084);
    c.morvellan(1126, 1173, kMorvellanEanUcc);
    // The length boxes are enabled only on models 0-5, 14 and 18.
    c.lengths(1100, 1101, mr(0, 5) | m(14) | m(18));
    c.truncation(1102, 1103).codeId(1104).insertGroups(1105, 1106);
    c.combo(1044, "UCC/EAN 128 emulation", "ucc128Emulation", kDisableEnable);
    return page(res::dlg::kEanUccPage, "EAN.UCC composite", {c.section()});
}

// ---- 2 of 5, China Post, Italian Pharmacode, Code 4 & Code 5 ----

PageSpec i25Page() {
    // Industrial 2 of 5 has no check-digit fields, so it gets a single Morvellan flag shown on
    // kMorvellanRow models.
    Column ind(R::Industrial25, kPlain);
    ind.reading(1084);
    ind.morvellan(1049, 1778, kMorvellanRow);
    ind.lengths(1100, 1101).truncation(1102, 1103).codeId(1104).insertGroups(1105, 1106);

    Column std25(R::Standard25, kPlain);
    std25.reading(1119);
    // The Standard 2 of 5 check-digit pair is disabled on models 0-4.
    std25.checkPair(1045, 1171, 1048, 1172, {}, allModelsExcept(mr(0, 4)));
    std25.lengths(1120, 1121).truncation(1114, 1115).codeId(1116).insertGroups(1117, 1107);

    // Both fixed-length boxes of Interleaved 2 of 5 are enabled only on these models.
    const ModelSet fixedLengths = mr(6, 12) | m(17) | m(25) | m(26);
    Column il(R::Interleaved25, kPlain);
    il.reading(1089);
    il.checkPair(1044, 1703, 1126, 1704);
    il.lengths(1110, 1111).truncation(1112, 1113).codeId(1123).insertGroups(1122, 1108);
    il.number(1118, "Fix length1", "fixedLength1").withLabelId(1173).enabledOnly(fixedLengths);
    il.number(1192, "Fix length2", "fixedLength2").withLabelId(1202).enabledOnly(fixedLengths);

    return page(res::dlg::kI25Page, "I25",
                {ind.section("Industrial 2 of 5"), std25.section("Standard 2 of 5"),
                 il.section("Interleaved 2 of 5")});
}

PageSpec matrix25Page() {
    Column c(R::Matrix25, kMnemonic);
    c.reading(1084);
    c.checkPair(1044, 1715, 1126, 1716);
    c.lengths(1100, 1101).truncation(1102, 1103).codeId(1104).insertGroups(1105, 1106);
    return page(res::dlg::kMatrix25Page, "Matrix 25 Eur", {c.section()});
}

PageSpec chinaPostPage() {
    Column c(R::ChinaPost, kPlain);
    // This label replaces the set's "reading" text.
    c.reading(1084, "  Code reading enabled");
    c.morvellan(1044, 1717, kMorvellanRow);
    c.lengths(1100, 1101).truncation(1102, 1103).codeId(1104).insertGroups(1105, 1106);
    return page(res::dlg::kChinaPostPage, "China Post", {c.section()});
}

PageSpec italianPharmaPage() {
    Column c(R::ItalianPharma, kPlain);
    c.reading(1084);
    c.morvellan(1045, 1724, kMorvellanRow);
    c.lengths(1100, 1101);
    c.truncation(1102, 1103).codeId(1104, 1729).insertGroups(1105, 1106, 1730);
    c.combo(1044, "Leading \"A\"", "leadingA", kDisableEnable).withLabelId(1731);
    PageSpec p = page(res::dlg::kItalianPharmaPage, "Italian Pharmacode", {c.section()});
    // The length and truncation labels have ids of their own on this page.
    const std::pair<int, int> labelIds[] = {{1100, 1725}, {1101, 1726}, {1102, 1727}, {1103, 1728}};
    // lengths() and truncation() take no label id, so the ids are patched into the built page.
    // Every control of the single section is compared with all four pairs, and only ids 1100-1103
    // change.
    for (ControlSpec& ctl : p.sections[0].controls) {
        for (const auto& [id, labelId] : labelIds) {
            if (ctl.id == id)
                ctl.labelId = labelId;
        }
    }
    return p;
}

PageSpec code45Page() {
    Column c(R::Code45, kPlain);
    // This page has no length or truncation boxes. The code ID and insert-group boxes get their
    // own labels.
    c.reading(1084, "Code Reading Enable ");
    c.combo(1044, "Data Transmit Format", "dataFormat", {"Hex", "Decimal"});
    c.codeId(1100, 0, "Code &ID Setting");
    c.insertGroups(1101, 1102, 0, "Data transmit format");
    return page(res::dlg::kCode45Page, "Code 4 && Code 5", {c.section()});
}

// ---- Plessey, Telepen ----

PageSpec plesseyPage() {
    Column msi(R::MsiPlessey, kPlain);
    msi.reading(1084);
    msi.checkPair(1044, 1711, 1126, 1712,
                  {{"Disable", "Mod 10", "Mod 10/10", "Mod 11/10"},
                   {"N/Disable", "N/Mod10", "N/Mod10,10", "N/Mod11,10", "Y/Mod10", "Y/Mod10,10",
                    "Y/Mod11,10"},
                   {"Disable/Disable", "Disable/Mod10", "Disable/Mod10,10", "Disable/Mod11,10",
                    "Enable/Mod10", "Enable/Mod10,10", "Enable/Mod11,10"}});
    msi.lengths(1101, 1102).truncation(1103, 1104).codeId(1105).insertGroups(1106, 1100);

    Column uk(R::UkPlessey, kPlain);
    uk.reading(1089);
    uk.checkPair(1109, 1713, 1127, 1714);
    uk.lengths(1111, 1112).truncation(1113, 1123).codeId(1122).insertGroups(1118, 1107);

    return page(res::dlg::kPlesseyPage, "Plessey",
                {msi.section("MSI/plessey"), uk.section("UK/plessey")});
}

PageSpec telepenPage() {
    Column c(R::Telepen, kPlain);
    c.reading(1089);
    c.checkPair(1109, 1709, 1127, 1710);
    c.combo(1128, "Format", "format", {"Numeric only", "Full ASCII"});
    c.lengths(1100, 1101).truncation(1102, 1103).codeId(1104).insertGroups(1105, 1106);
    return page(res::dlg::kTelepenPage, "Telepen", {c.section()});
}

// ---- GS1 DataBar ----

PageSpec dataBarPage() {
    Column omni(R::DataBar14, kPlain);
    omni.reading(1084);
    // Omnidirectional and Limited have a single transmit box that is relabelled "Morvellan" on
    // kMorvellanRow models. Expanded instead uses morvellan(), shown only there.
    omni.combo(1046, "Checksum Transmission", "checkDigitTransmit", kDisableEnable)
        .withLabelId(1171)
        .labelOn(kMorvellanRow, "Morvellan");
    // The length boxes are enabled per column: Omnidirectional on 0-5, Limited also on 15 and
    // 21-24, Expanded also on 13-16 and 18-24.
    omni.lengths(1100, 1101, mr(0, 5));
    omni.truncation(1102, 1103).codeId(1104).insertGroups(1105, 1106);
    omni.combo(1044, "UCC/EAN128 emulation", "ucc128Emulation", kDisableEnable);

    Column lim(R::DataBarLimited, kPlain);
    lim.reading(1119);
    lim.combo(1048, "Checksum Transmission", "checkDigitTransmit", kDisableEnable)
        .withLabelId(1172)
        .labelOn(kMorvellanRow, "Morvellan");
    lim.lengths(1120, 1121, mr(0, 5) | m(15) | mr(21, 24));
    lim.truncation(1114, 1115).codeId(1116).insertGroups(1117, 1159);
    lim.combo(1045, "UCC/EAN128 emulation", "ucc128Emulation", kDisableEnable);

    Column exp(R::DataBarExpanded, kPlain);
    exp.reading(1089);
    exp.morvellan(1049, 1173, kMorvellanRow);
    exp.lengths(1110, 1111, mr(0, 5) | mr(13, 16) | mr(18, 24));
    exp.truncation(1112, 1113).codeId(1123).insertGroups(1122, 1118);
    exp.combo(1126, "UCC/EAN128 emulation", "ucc128Emulation", kDisableEnable);

    return page(res::dlg::kDataBarPage, "GS1 DataBar",
                {omni.section("GS1 DataBar Omnidirectional"), lim.section("GS1 DataBar Limited"),
                 exp.section("GS1 DataBar Expanded")});
}

// ---- PDF417, Code 16K, MicroPDF417 ----

PageSpec stackedPage(int dialogId, const char* caption, R record,
                     std::optional<ItemList> escapeItems, ModelSet escapeEnabled) {
    // The escape-sequence combo is added only when items are given; Code 16K passes none. The
    // Morvellan flag of every stacked page is shown only on models 15, 16 and 18.
    Column c(record, kMnemonic);
    c.reading(1084);
    c.truncation(1100, 1101).codeId(1102).insertGroups(1103, 1104);
    if (escapeItems) {
        c.combo(1044, "Escape sequence transmit", "escapeSequence", *escapeItems)
            .enabledOnly(escapeEnabled);
    }
    c.morvellan(1126, 1172, kMorvellan2D);
    return page(dialogId, caption, {c.section()});
}

PageSpec supplementaryDialog() {
    // `boxes` and `fields` are parallel arrays, and entry i of each forms one control. The loop
    // bound comes from `boxes`, so both arrays must keep the same length and order. The fields
    // belong to the Wand record, and the boxes carry no flag.
    const std::pair<int, const char*> boxes[] = {
        {1580, "Auto-Discrimination Enable"}, {1581, "Prefix 378/379 Enable"},
        {1582, "Prefix 414/419 Enable"},      {1583, "Prefix 434/439 Enable"},
        {1584, "Prefix 977 Enable"},          {1585, "Prefix 978 Enable"},
        {1586, "Prefix 979 Enable"},
    };
    const char* fields[] = {"supplementAutoDiscrimination", "supplementPrefix378_379",
                            "supplementPrefix414_419",      "supplementPrefix434_439",
                            "supplementPrefix977",          "supplementPrefix978",
                            "supplementPrefix979"};
    SectionSpec s{"Supplementary", {}};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        s.controls.push_back(control(boxes[i].first, ControlKind::Check, boxes[i].second,
                                     field(R::Wand, fields[i]), std::nullopt));
    }
    return page(res::dlg::kSupplementary, "EAN/UPC Supplementary", {s});
}

// Members are initialised in declaration order on the first pagesTable() call. A bad field name in
// any builder throws from that call.
struct Pages {
    PageSpec linearEnable = linearEnablePage();
    PageSpec code11 = code11Page();
    PageSpec code39 = code39Page();
    PageSpec code93 = code93Page();
    PageSpec code128 = code128Page();
    PageSpec codabar = codabarPage();
    PageSpec ean = eanPage();
    PageSpec i25 = i25Page();
    PageSpec plessey = plesseyPage();
    PageSpec telepen = telepenPage();
    PageSpec upc = upcPage();
    PageSpec matrix25 = matrix25Page();
    PageSpec chinaPost = chinaPostPage();
    PageSpec dataBar = dataBarPage();
    PageSpec italianPharma = italianPharmaPage();
    PageSpec eanUcc = eanUccPage();
    PageSpec code45 = code45Page();
    PageSpec enable2D = enable2DPage();
    PageSpec pdf417 =
        stackedPage(res::dlg::kPdf417Page, "PDF-417", R::Pdf417, kDisableEnable, kFromModel5);
    PageSpec code16k =
        stackedPage(res::dlg::kCode16kPage, "Code-16K", R::Code16k, std::nullopt, kAllModels);
    PageSpec microPdf = stackedPage(res::dlg::kMicroPdfPage, "Micro-PDF", R::MicroPdf,
                                    ItemList{"None", "GLI protocol", "ECI protocol"}, kAllModels);
    PageSpec supplementary = supplementaryDialog();
};

const Pages& pagesTable() {
    // A function-local static is initialised once, even when first calls run concurrently. If a
    // builder throws, initialisation is retried on the next call.
    static const Pages pages;
    return pages;
}

// The command-line models, whose linear sheet ends with EAN.UCC and Code 4 & 5.
const ModelSet kCommandLineModels = mr(0, 9) | m(11) | m(12);

}  // namespace

// Decided entirely by hasGenericPayload.
bool hasGenericSymbologySheets(std::int32_t model) {
    return hasGenericPayload(model);
}

std::vector<const PageSpec*> linearSheetPages(std::int32_t model) {
    if (!hasGenericSymbologySheets(model))
        return {};
    const Pages& p = pagesTable();
    std::vector<const PageSpec*> pages{
        &p.linearEnable, &p.code11,   &p.code39,    &p.code93,  &p.code128,
        &p.codabar,      &p.ean,      &p.i25,       &p.plessey, &p.telepen,
        &p.upc,          &p.matrix25, &p.chinaPost, &p.dataBar, &p.italianPharma,
    };
    if (kCommandLineModels.contains(model)) {
        pages.push_back(&p.eanUcc);
        pages.push_back(&p.code45);
    } else if (ModelSet::of({15, 18, 20}).contains(model)) {
        pages.push_back(&p.eanUcc);
    }
    return pages;
}

// The same four pages for every served model.
std::vector<const PageSpec*> barcode2DSheetPages(std::int32_t model) {
    if (!hasGenericSymbologySheets(model))
        return {};
    const Pages& p = pagesTable();
    return {&p.enable2D, &p.pdf417, &p.code16k, &p.microPdf};
}

std::vector<const PageSpec*> allSymbologyPages() {
    // Model 0 is a command-line model, so, if it is served, this list holds all seventeen linear
    // pages, and the 2D pages bring the total to 21. The supplementary dialog is not included.
    std::vector<const PageSpec*> pages = linearSheetPages(0);
    for (const PageSpec* p : barcode2DSheetPages(0))
        pages.push_back(p);
    return pages;
}

// Not part of any sheet list; it is reached only through this accessor.
const PageSpec& supplementaryDialogSpec() {
    return pagesTable().supplementary;
}

}  // namespace brindle::pages
