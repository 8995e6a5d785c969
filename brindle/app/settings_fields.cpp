/*
 * Declares, as compile-time tables, every field of every settings record. Each entry holds the
 * field's name and kind, its defaults per model, its allowed range, the file version and layouts
 * that carry it, and whether the snapshot keeps it. A spec starts from w() for numbers or t() for
 * texts, and FieldSpec's modifiers are chained onto it. makeInfos strips the member pointers off
 * into FieldInfo arrays, and record() pairs each array with Access functions that reach the member
 * through SettingsRecords. The public functions then find fields by FieldRef or by
 * "recordKey.fieldName", and read, write, copy or compare them without knowing their C++ types.
 */
#include "app/settings_fields.h"

#include <stdexcept>

namespace brindle {
namespace {

using namespace model_sets;

// One table entry: the field's declaration plus the member it names.
template <class R>
struct FieldSpec {
    // The declaration handed out through RecordInfo; the member pointers below stay behind in the
    // spec.
    FieldInfo info;
    // In every table entry exactly one of the two member pointers is set: w() sets wordMember and
    // t() sets textMember. Access checks which one is null to reject an access of the wrong kind.
    std::int32_t R::*wordMember = nullptr;
    std::string R::*textMember = nullptr;

    // Default for every model.
    constexpr FieldSpec dflt(TableValue v) const {
        // Each modifier copies the spec and returns the changed copy, which keeps the chains
        // constexpr. dflt replaces only defaults.base and leaves anything on() has already added.
        FieldSpec c = *this;
        c.info.defaults.base = v;
        return c;
    }
    // The defaults leave the field alone (unless an override applies).
    constexpr FieldSpec keep() const { return dflt(kKeep); }
    // Default `v` for the models of `set`.
    constexpr FieldSpec on(ModelSet set, TableValue v) const {
        FieldSpec c = *this;
        // Delegates to the defaults object's own on(), which returns a changed copy that is
        // assigned back here.
        c.info.defaults = c.info.defaults.on(set, v);
        return c;
    }
    // First carried by files of `version`; older files set `absent`.
    constexpr FieldSpec since(std::int32_t version, TableValue absent = kKeep) const {
        // With the default kKeep, a file older than `version` leaves the field as it was.
        // since(2020, 100), as ibmMaxSliceLength has, makes such a file set 100 instead.
        FieldSpec c = *this;
        c.info.sinceVersion = version;
        c.info.whenAbsent = absent;
        return c;
    }
    constexpr FieldSpec onlyIn(std::uint8_t layouts) const {
        // Replaces whatever layouts the spec had rather than adding to them.
        FieldSpec c = *this;
        c.info.fileLayouts = layouts;
        return c;
    }
    // A typed number of lo..hi (lo..narrowHi on the models of `narrowOn`).
    constexpr FieldSpec range(std::int32_t lo, std::int32_t hi, ModelSet narrowOn = {},
                              std::int32_t narrowHi = 0) const {
        // The narrowing shares the lower bound lo: range(0, 99, kLengths64, 64) allows 0..99 in
        // general and 0..64 on those models. range() builds a whole new FieldRange, so anything
        // rangeOn set earlier is lost; rangeOn therefore comes after it.
        FieldSpec c = *this;
        c.info.range = FieldRange{lo, hi, narrowOn, lo, narrowHi};
        return c;
    }
    // lo..hi on the models of `models` (after range()).
    constexpr FieldSpec rangeOn(ModelSet models, std::int32_t lo, std::int32_t hi) const {
        // Writes through the optional with ->, so the spec must already carry a range from
        // range().
        FieldSpec c = *this;
        c.info.range->otherOn = models;
        c.info.range->otherLo = lo;
        c.info.range->otherHi = hi;
        return c;
    }
    constexpr FieldSpec noSnapshot() const {
        FieldSpec c = *this;
        // Fields marked this way are skipped by copySnapshotFields and
        // fieldsDifferingFromSnapshot, so changing them never shows as a difference from the
        // snapshot.
        c.info.inSnapshot = false;
        return c;
    }
};

template <class R>
constexpr FieldSpec<R> w(const char* name, std::int32_t R::*member) {
    // Starts a number field with base default 0 and no range; every modifier above works from this
    // spec.
    FieldSpec<R> s;
    s.info.name = name;
    s.info.kind = FieldKind::Word;
    s.info.defaults.base = 0;
    s.wordMember = member;
    return s;
}

template <class R>
constexpr FieldSpec<R> t(const char* name, std::string R::*member) {
    // Starts a text field with an empty base default. The name pointer is stored as given, so it
    // must point to a string that lives for the whole program, such as a literal.
    FieldSpec<R> s;
    s.info.name = name;
    s.info.kind = FieldKind::Text;
    s.info.defaults.base = "";
    s.textMember = member;
    return s;
}

constexpr ModelSet kLong = kLongLayout;
// The models whose PDF417, Code 16K, MicroPDF417 and EAN.UCC composite pages
// show the Morvellan flag.
constexpr ModelSet kMorvellan2D = m(15) | mr(18, 26);

// String slots 11-17: carried by long-layout files from version 2050, not
// kept by the snapshot; the defaults set them only for `models`.
template <class R>
constexpr FieldSpec<R> longSlot(const char* name, std::string R::*member, ModelSet models,
                                const char* value) {
    // Modifier order matters: keep() first sets the base to kKeep, then on() adds the value for
    // `models` only. since(2050) leaves whenAbsent at kKeep, and noSnapshot keeps these slots out
    // of change detection.
    return t(name, member).keep().on(models, value).since(2050).onlyIn(kInLongFiles).noSnapshot();
}

// The Morvellan flag of a record without check-digit fields: carried by
// long-layout files from `since` on; the defaults clear it for `models` and
// leave it alone otherwise, and so does an older file that lacks it.
template <class R>
constexpr FieldSpec<R> morvellan(std::int32_t R::*member, ModelSet models, std::int32_t since) {
    // Same pattern: the base is kKeep and 0 is set for `models`. The field is carried only by
    // long-layout files from `since` on, and an older file sets nothing.
    return w("morvellanEnabled", member).keep().on(models, 0).onlyIn(kInLongFiles).since(since);
}

// ---- General groups ----

using Tx = TransmissionSettings;
// The position of an entry is its FieldRef index (fieldInfo reads fields[ref.index]), so inserting
// or reordering entries changes what every stored FieldRef names. The four data-group positions
// allow 0..63. A file older than 2020 sets ibmUsbDeviceUsage and ibmSliceControl to 1 and
// ibmMaxSliceLength to 100.
constexpr std::array kTransmission{
    w("preambleTransmission", &Tx::preambleTransmission),
    w("postambleTransmission", &Tx::postambleTransmission),
    w("dataGroup1Position", &Tx::dataGroup1Position).range(0, 63),
    w("dataGroup2Position", &Tx::dataGroup2Position).range(0, 63),
    w("dataGroup3Position", &Tx::dataGroup3Position).range(0, 63),
    w("dataGroup4Position", &Tx::dataGroup4Position).range(0, 63),
    w("codeIdPosition", &Tx::codeIdPosition),
    w("codeIdTransmission", &Tx::codeIdTransmission),
    w("codeLengthTransmission", &Tx::codeLengthTransmission),
    w("codeNameTransmission", &Tx::codeNameTransmission),
    w("caseConversion", &Tx::caseConversion),
    w("ibmCode39Conversion", &Tx::ibmCode39Conversion).since(2020, 0),
    w("ibmUsbDeviceUsage", &Tx::ibmUsbDeviceUsage).since(2020, 1),
    w("maxTransmitMessage", &Tx::maxTransmitMessage).range(0, 246).since(2020, 0),
    w("ibmSliceControl", &Tx::ibmSliceControl).since(2020, 1),
    w("ibmMaxSliceLength", &Tx::ibmMaxSliceLength).since(2020, 100),
    w("gtinEnable", &Tx::gtinEnable).since(2050, 0),
    w("charConversion1From", &Tx::charConversion1From).since(2050, 0),
    w("charConversion1To", &Tx::charConversion1To).since(2050, 0),
    w("charConversion2From", &Tx::charConversion2From).since(2050, 0),
    w("charConversion2To", &Tx::charConversion2To).since(2050, 0),
    w("transmissionGroupFlag", &Tx::transmissionGroupFlag),
};

using Ind = IndicationSettings;
// A base from dflt() combines with per-model values from on(): beepToneFrequency is 26 in general,
// 40 on mr(13, 14) and 27 on m(15) | mr(17, 26). inquiryBeep keeps base 0, is 8 on m(20) | m(23) |
// m(24), and a file older than 2050 sets 8.
constexpr std::array kIndication{
    w("powerOnAlert", &Ind::powerOnAlert).dflt(1),
    w("ledIndication", &Ind::ledIndication).dflt(1).on(m(15) | mr(18, 26), 3),
    w("beeperIndication", &Ind::beeperIndication).dflt(1),
    w("beepLoudness", &Ind::beepLoudness).range(0, 7).dflt(7),
    w("beepToneFrequency", &Ind::beepToneFrequency)
        .range(0, 99)
        .dflt(26)
        .on(mr(13, 14), 40)
        .on(m(15) | mr(17, 26), 27),
    w("beepToneDuration", &Ind::beepToneDuration)
        .range(0, 99)
        .dflt(8)
        .on(mr(0, 5) | mr(10, 14) | m(16) | m(17), 10),
    w("beepLampOption1", &Ind::beepLampOption1).since(2020, 1),
    w("beepLampOption2", &Ind::beepLampOption2).since(2020, 0),
    w("beepLampOption3", &Ind::beepLampOption3).since(2020, 0),
    w("inquiryBeep", &Ind::inquiryBeep).range(0, 8).on(m(20) | m(23) | m(24), 8).since(2050, 8),
    w("cradleBeepLoudness", &Ind::cradleBeepLoudness).on(m(20) | m(23) | m(24), 7).since(2050, 3),
    w("indicationGroupFlag", &Ind::indicationGroupFlag),
};

using Scan = ScanSettings;
constexpr std::array kScan{
    w("scanningMode", &Scan::scanningMode).dflt(1),
    w("standbyDuration", &Scan::standbyDuration)
        .range(0, 99)
        .rangeOn(m(20), 1, 99)
        .dflt(6)
        .on(m(0) | m(2) | m(4), 10),
    w("doubleReadTimeout", &Scan::doubleReadTimeout).range(0, 99).rangeOn(m(20), 1, 99).dflt(50),
    w("doubleConfirm", &Scan::doubleConfirm).range(0, 9),
    w("supplementCheckCount", &Scan::supplementCheckCount)
        .range(0, 64)
        .rangeOn(m(15) | mr(20, 24), 0, 99)
        .dflt(20)
        .on(m(15) | mr(18, 26), 5),
    w("globalMinCodeLength", &Scan::globalMinCodeLength).range(0, 99).dflt(4),
    w("globalMaxCodeLength", &Scan::globalMaxCodeLength)
        .range(0, 99)
        .dflt(99)
        .on(m(11) | m(12), 63)
        .on(m(24), 1),
    w("invertedImageScan", &Scan::invertedImageScan),
    w("ctsTrigger", &Scan::ctsTrigger),
    w("powerSaving", &Scan::powerSaving),
    w("positionIndication", &Scan::positionIndication),
    w("standMode", &Scan::standMode).on(mr(6, 9), 1).on(m(15) | mr(18, 26), 5).since(2050, 0),
    w("handcuffAlarmDuration", &Scan::handcuffAlarmDuration).range(0, 99).since(2050, 0),
    w("batchMode", &Scan::batchMode).on(mr(7, 9) | m(20), 1).on(m(24), 2).since(2050, 0),
    w("isbtConcatenationTimeout", &Scan::isbtConcatenationTimeout)
        .on(m(15) | m(18) | m(20) | mr(24, 26), 2)
        .on(m(19) | m(21) | m(22), 20)
        .since(2050, 0),
    w("scanGroupFlag", &Scan::scanGroupFlag),
};

using Kb = KeyboardSettings;
// keyboardSpeed defaults to 3 and to 1 on mr(0, 4). Both delays allow 0..99 and default to 2 and
// 10.
constexpr std::array kKeyboard{
    w("keyboardType", &Kb::keyboardType),
    w("keyboardLayout", &Kb::keyboardLayout),
    w("keyboardSpeed", &Kb::keyboardSpeed).dflt(3).on(mr(0, 4), 1),
    w("functionKey", &Kb::functionKey).dflt(1),
    w("numericKey", &Kb::numericKey),
    w("capsLock", &Kb::capsLock).dflt(1),
    w("powerOnSimulation", &Kb::powerOnSimulation),
    w("keyboardInterCharDelay", &Kb::keyboardInterCharDelay).range(0, 99).dflt(2),
    w("keyboardBlockDelay", &Kb::keyboardBlockDelay).range(0, 99).dflt(10),
    w("keyboardGroupFlag", &Kb::keyboardGroupFlag),
};

using Rs = Rs232Settings;
// baudRate is 9 by default and 5 on mr(0, 12). responseDelay defaults to 20 within 0..99.
constexpr std::array kRs232{
    w("flowControl", &Rs::flowControl),
    w("rs232InterCharDelay", &Rs::rs232InterCharDelay).range(0, 99),
    w("rs232BlockDelay", &Rs::rs232BlockDelay).range(0, 99),
    w("responseDelay", &Rs::responseDelay).range(0, 99).dflt(20),
    w("baudRate", &Rs::baudRate).dflt(9).on(mr(0, 12), 5),
    w("parity", &Rs::parity),
    w("dataBits", &Rs::dataBits),
    w("stopBits", &Rs::stopBits),
    w("rs232GroupFlag", &Rs::rs232GroupFlag),
};

using Wd = WandSettings;
// Only the two delays carry a range here. Every other field is a plain number with base default 0.
constexpr std::array kWand{
    w("barSpacePolarity", &Wd::barSpacePolarity),
    w("initialPolarity", &Wd::initialPolarity),
    w("outputSpeed", &Wd::outputSpeed),
    w("marginDelay", &Wd::marginDelay).range(0, 99),
    w("transmitDelay", &Wd::transmitDelay).range(0, 99),
    w("supplementAutoDiscrimination", &Wd::supplementAutoDiscrimination),
    w("supplementPrefix378_379", &Wd::supplementPrefix378_379),
    w("supplementPrefix414_419", &Wd::supplementPrefix414_419),
    w("supplementPrefix434_439", &Wd::supplementPrefix434_439),
    w("supplementPrefix977", &Wd::supplementPrefix977),
    w("supplementPrefix978", &Wd::supplementPrefix978),
    w("supplementPrefix979", &Wd::supplementPrefix979),
    w("wandGroupFlag", &Wd::wandGroupFlag),
};

using If = InterfaceSettings;
// The reserved and spare fields use since(2230) without an absent value, so an older file leaves
// them as they were, and noSnapshot keeps them out of change detection. upgradeMode is the one
// 2230 field that an older file sets, to 0. interfaceExtra sits after the group flag, so its
// FieldRef index is the last one.
constexpr std::array kInterface{
    w("interfaceSelection", &If::interfaceSelection).dflt(4),
    w("bluetoothConnection", &If::bluetoothConnection).dflt(2).on(m(23), 0).since(2020, 2),
    w("bluetoothReconnect", &If::bluetoothReconnect).since(2020, 0),
    w("interfaceRowItem4", &If::interfaceRowItem4).dflt(2).since(2020, 2),
    w("interfaceRowItem5", &If::interfaceRowItem5).since(2020, 0),
    w("interfaceReserved1", &If::interfaceReserved1).since(2230).noSnapshot(),
    w("interfaceReserved2", &If::interfaceReserved2).since(2230).noSnapshot(),
    w("interfaceReserved3", &If::interfaceReserved3).since(2230).noSnapshot(),
    w("upgradeMode", &If::upgradeMode).since(2230, 0).noSnapshot(),
    w("interfaceSpare1", &If::interfaceSpare1).since(2230).noSnapshot(),
    w("interfaceSpare2", &If::interfaceSpare2).since(2230).noSnapshot(),
    w("interfaceSpare3", &If::interfaceSpare3).since(2230).noSnapshot(),
    w("interfaceSpare4", &If::interfaceSpare4).since(2230).noSnapshot(),
    w("interfaceSpare5", &If::interfaceSpare5).since(2230).noSnapshot(),
    w("interfaceSpare6", &If::interfaceSpare6).since(2230).noSnapshot(),
    w("interfaceSpare7", &If::interfaceSpare7).since(2230).noSnapshot(),
    w("interfaceGroupFlag", &If::interfaceGroupFlag),
    w("interfaceExtra", &If::interfaceExtra).since(2020, 0),
};

// Slots 9 and 10 are first carried by version 2050; an older file leaves the
// model's defaults there: the configuration and GTIN identifiers of the short
// layout, insert groups 5 and 6 of the long layout. The long layout does not
// take the short layout's identifier texts there, which an export would send
// into the scanner's insert groups. Slots 11-17 are carried by the long layout
// only.
using St = StringSettings;
// Defaults keep their backslash escapes as text: "\\x0D" in the source is the four characters
// \x0D, not a control character. stringSlot9 is "Config.ID" in general and "GROUP5" on kLong.
// stringGroupFlag is a number field inside a table of texts, since the kind is set per field and
// the accessors check it per entry.
constexpr std::array kStrings{
    t("prefix", &St::prefix),
    t("suffix", &St::suffix).dflt("\\x0D"),
    t("preamble", &St::preamble).dflt("PREAMBLE"),
    t("postamble", &St::postamble).dflt("POSTAMBLE"),
    t("insertGroup1", &St::insertGroup1).dflt("GROUP1"),
    t("insertGroup2", &St::insertGroup2).dflt("GROUP2"),
    t("insertGroup3", &St::insertGroup3).dflt("GROUP3"),
    t("insertGroup4", &St::insertGroup4).dflt("GROUP4"),
    t("stringSlot9", &St::stringSlot9).dflt("Config.ID").on(kLong, "GROUP5").since(2050),
    t("stringSlot10", &St::stringSlot10).dflt("G").on(kLong, "GROUP6").since(2050),
    longSlot("stringSlot11", &St::stringSlot11, kLong, "GROUP7"),
    longSlot("stringSlot12", &St::stringSlot12, kLong, "GROUP8"),
    longSlot("stringSlot13", &St::stringSlot13, kLong, "GROUP9"),
    longSlot("stringSlot14", &St::stringSlot14, kLong, "GROUP10"),
    longSlot("stringSlot15", &St::stringSlot15, kLong, "ID"),
    longSlot("stringSlot16", &St::stringSlot16, kLong, "G"),
    longSlot("stringSlot17", &St::stringSlot17, mr(18, 26), "#"),
    w("stringGroupFlag", &St::stringGroupFlag).noSnapshot(),
};

// ---- Symbology records ----

// The models whose pages limit most code lengths to 64.
constexpr ModelSet kLengths64 = mr(20, 23);

using C11 = Code11Settings;
// The symbology tables share one shape: lengths 0..99 narrowed to 0..64 on kLengths64, truncation
// counts 0..15, insert-group selections 0..4 and a text codeId. With range(0, 99, kLengths64, 64),
// a maxLength of 80 is in range on a model outside kLengths64 and out of range on one inside it.
constexpr std::array kCode11{
    w("readingEnabled", &C11::readingEnabled),
    w("checkDigitVerify", &C11::checkDigitVerify).dflt(1),
    w("checkDigitTransmit", &C11::checkDigitTransmit),
    w("maxLength", &C11::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &C11::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &C11::truncateLeading).range(0, 15),
    w("truncateEnding", &C11::truncateEnding).range(0, 15),
    t("codeId", &C11::codeId).dflt("O"),
    w("insertGroupSelect1", &C11::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &C11::insertGroupSelect2).range(0, 4),
    w("selected", &C11::selected),
};

using C39 = Code39Settings;
// truncateLeading allows 0..20 here against 0..15 in the other tables, and minLength defaults to
// 1.
constexpr std::array kCode39{
    w("readingEnabled", &C39::readingEnabled).dflt(1),
    w("checkDigitVerify", &C39::checkDigitVerify),
    w("checkDigitTransmit", &C39::checkDigitTransmit),
    w("maxLength", &C39::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &C39::minLength).range(0, 99, kLengths64, 64).dflt(1),
    w("truncateLeading", &C39::truncateLeading).range(0, 20),
    w("truncateEnding", &C39::truncateEnding).range(0, 15),
    t("codeId", &C39::codeId).dflt("*"),
    w("insertGroupSelect1", &C39::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &C39::insertGroupSelect2).range(0, 4),
    w("format", &C39::format),
    w("append", &C39::append),
    w("spare", &C39::spare),
    w("startStopTransmit", &C39::startStopTransmit),
    w("selected", &C39::selected),
};

using C93 = Code93Settings;
// readingEnabled keeps base 0 and is 1 only on m(15) | mr(21, 24).
constexpr std::array kCode93{
    w("readingEnabled", &C93::readingEnabled).on(m(15) | mr(21, 24), 1),
    w("checkDigitVerify", &C93::checkDigitVerify).dflt(1),
    w("checkDigitTransmit", &C93::checkDigitTransmit),
    w("maxLength", &C93::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &C93::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &C93::truncateLeading).range(0, 15),
    w("truncateEnding", &C93::truncateEnding).range(0, 15),
    t("codeId", &C93::codeId).dflt("&"),
    w("insertGroupSelect1", &C93::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &C93::insertGroupSelect2).range(0, 4),
    w("selected", &C93::selected),
};

using C128 = Code128Settings;
// format is 1 only on m(15) | mr(20, 24). ucc128IdTextB is "#" both as the default and for a file
// older than 2050, so an old file and a fresh default give it the same value.
constexpr std::array kCode128{
    w("readingEnabled", &C128::readingEnabled).dflt(1),
    w("checkDigitVerify", &C128::checkDigitVerify).dflt(1),
    w("checkDigitTransmit", &C128::checkDigitTransmit),
    w("maxLength", &C128::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &C128::minLength).range(0, 99, kLengths64, 64).dflt(1),
    w("truncateLeading", &C128::truncateLeading).range(0, 15),
    w("truncateEnding", &C128::truncateEnding).range(0, 15),
    t("codeId", &C128::codeId).dflt("#"),
    w("insertGroupSelect1", &C128::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &C128::insertGroupSelect2).range(0, 4),
    w("format", &C128::format).on(m(15) | mr(20, 24), 1),
    w("append", &C128::append),
    t("ucc128IdText", &C128::ucc128IdText).dflt("#"),
    t("fieldSeparator", &C128::fieldSeparator).dflt("\\x1D"),
    w("isbt", &C128::isbt).since(2050, 0),
    t("ucc128IdTextB", &C128::ucc128IdTextB).dflt("#").since(2050, "#"),
    w("selected", &C128::selected),
};

using Cbar = CodabarSettings;
// Reading is enabled by default only on m(0) | m(15) | mr(20, 24), and start/stop transmission on
// mr(6, 9) | m(15) | mr(21, 24).
constexpr std::array kCodabar{
    w("readingEnabled", &Cbar::readingEnabled).on(m(0) | m(15) | mr(20, 24), 1),
    w("checkDigitVerify", &Cbar::checkDigitVerify),
    w("checkDigitTransmit", &Cbar::checkDigitTransmit),
    w("maxLength", &Cbar::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &Cbar::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &Cbar::truncateLeading).range(0, 15),
    w("truncateEnding", &Cbar::truncateEnding).range(0, 15),
    t("codeId", &Cbar::codeId).dflt("%"),
    w("insertGroupSelect1", &Cbar::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Cbar::insertGroupSelect2).range(0, 4),
    w("startStopType", &Cbar::startStopType),
    w("startStopTransmit", &Cbar::startStopTransmit).on(mr(6, 9) | m(15) | mr(21, 24), 1),
    w("selected", &Cbar::selected),
};

using E8 = Ean8Settings;
// This table declares no length fields. checkDigitVerify is 1 except on mr(6, 9), and
// checkDigitTransmit is 1 except on every long-layout model.
constexpr std::array kEan8{
    w("readingEnabled", &E8::readingEnabled).dflt(1),
    w("checkDigitVerify", &E8::checkDigitVerify).dflt(1).on(mr(6, 9), 0),
    w("checkDigitTransmit", &E8::checkDigitTransmit).dflt(1).on(kLong, 0),
    w("truncateLeading", &E8::truncateLeading).range(0, 15),
    w("truncateEnding", &E8::truncateEnding).range(0, 15),
    t("codeId", &E8::codeId).dflt("FF"),
    w("insertGroupSelect1", &E8::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &E8::insertGroupSelect2).range(0, 4),
    w("supplementDigits", &E8::supplementDigits),
    w("truncationExpansion", &E8::truncationExpansion),
    w("expansion", &E8::expansion),
    w("selected", &E8::selected),
};

using E13 = Ean13Settings;
// Same check-digit rule as EAN-8. isbnId is "I" both by default and for a file older than 2050.
constexpr std::array kEan13{
    w("readingEnabled", &E13::readingEnabled).dflt(1),
    w("checkDigitVerify", &E13::checkDigitVerify).dflt(1).on(mr(6, 9), 0),
    w("checkDigitTransmit", &E13::checkDigitTransmit).dflt(1).on(kLong, 0),
    w("truncateLeading", &E13::truncateLeading).range(0, 15),
    w("truncateEnding", &E13::truncateEnding).range(0, 15),
    t("codeId", &E13::codeId).dflt("F"),
    w("insertGroupSelect1", &E13::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &E13::insertGroupSelect2).range(0, 4),
    w("supplementDigits", &E13::supplementDigits),
    w("spare", &E13::spare),
    w("isbnConversion", &E13::isbnConversion),
    t("isbnId", &E13::isbnId).dflt("I").since(2050, "I"),
    w("selected", &E13::selected),
};

using I25 = Industrial25Settings;
// morvellanEnabled is a plain w() field here rather than morvellan(), so it has no onlyIn limit,
// and a file older than 2050 sets it to 0.
constexpr std::array kIndustrial25{
    w("readingEnabled", &I25::readingEnabled),
    w("spare", &I25::spare).since(2050, 0),
    w("morvellanEnabled", &I25::morvellanEnabled).since(2050, 0),
    w("maxLength", &I25::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &I25::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &I25::truncateLeading).range(0, 15),
    w("truncateEnding", &I25::truncateEnding).range(0, 15),
    t("codeId", &I25::codeId).dflt("i"),
    w("insertGroupSelect1", &I25::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &I25::insertGroupSelect2).range(0, 4),
    w("selected", &I25::selected),
};

using Il25 = Interleaved25Settings;
// The two fixed lengths allow 0..100, one more than the general length limit. A file older than
// 2050 sets both to 0.
constexpr std::array kInterleaved25{
    w("readingEnabled", &Il25::readingEnabled).dflt(1),
    w("checkDigitVerify", &Il25::checkDigitVerify),
    w("checkDigitTransmit", &Il25::checkDigitTransmit),
    w("maxLength", &Il25::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &Il25::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &Il25::truncateLeading).range(0, 15),
    w("truncateEnding", &Il25::truncateEnding).range(0, 15),
    t("codeId", &Il25::codeId).dflt("i"),
    w("insertGroupSelect1", &Il25::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Il25::insertGroupSelect2).range(0, 4),
    w("spare", &Il25::spare),
    t("spareText", &Il25::spareText),
    w("fixedLength1", &Il25::fixedLength1).range(0, 100).since(2050, 0),
    w("fixedLength2", &Il25::fixedLength2).range(0, 100).since(2050, 0),
    w("selected", &Il25::selected),
};

using S25 = Standard25Settings;
// The check-digit fields are carried from 2050 on; an older file sets both to 0.
constexpr std::array kStandard25{
    w("readingEnabled", &S25::readingEnabled),
    w("checkDigitVerify", &S25::checkDigitVerify).since(2050, 0),
    w("checkDigitTransmit", &S25::checkDigitTransmit).since(2050, 0),
    w("maxLength", &S25::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &S25::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &S25::truncateLeading).range(0, 15),
    w("truncateEnding", &S25::truncateEnding).range(0, 15),
    t("codeId", &S25::codeId).dflt("i"),
    w("insertGroupSelect1", &S25::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &S25::insertGroupSelect2).range(0, 4),
    w("selected", &S25::selected),
};

using Msi = MsiPlesseySettings;
// checkDigitVerify is 1 on every model except m(0).
constexpr std::array kMsiPlessey{
    w("readingEnabled", &Msi::readingEnabled),
    w("checkDigitVerify", &Msi::checkDigitVerify).dflt(1).on(m(0), 0),
    w("checkDigitTransmit", &Msi::checkDigitTransmit),
    w("maxLength", &Msi::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &Msi::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &Msi::truncateLeading).range(0, 15),
    w("truncateEnding", &Msi::truncateEnding).range(0, 15),
    t("codeId", &Msi::codeId).dflt("@"),
    w("insertGroupSelect1", &Msi::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Msi::insertGroupSelect2).range(0, 4),
    w("selected", &Msi::selected),
};

using Uk = UkPlesseySettings;
constexpr std::array kUkPlessey{
    w("readingEnabled", &Uk::readingEnabled),
    w("checkDigitVerify", &Uk::checkDigitVerify).dflt(1),
    w("checkDigitTransmit", &Uk::checkDigitTransmit),
    w("maxLength", &Uk::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &Uk::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &Uk::truncateLeading).range(0, 15),
    w("truncateEnding", &Uk::truncateEnding).range(0, 15),
    t("codeId", &Uk::codeId).dflt("@"),
    w("insertGroupSelect1", &Uk::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Uk::insertGroupSelect2).range(0, 4),
    w("selected", &Uk::selected),
};

using Tel = TelepenSettings;
constexpr std::array kTelepen{
    w("readingEnabled", &Tel::readingEnabled),
    w("checkDigitVerify", &Tel::checkDigitVerify),
    w("checkDigitTransmit", &Tel::checkDigitTransmit),
    w("maxLength", &Tel::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &Tel::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &Tel::truncateLeading).range(0, 15),
    w("truncateEnding", &Tel::truncateEnding).range(0, 15),
    t("codeId", &Tel::codeId).dflt("S"),
    w("insertGroupSelect1", &Tel::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Tel::insertGroupSelect2).range(0, 4),
    w("format", &Tel::format),
    w("selected", &Tel::selected),
};

using Ua = UpcASettings;
constexpr std::array kUpcA{
    w("readingEnabled", &Ua::readingEnabled).dflt(1),
    w("checkDigitVerify", &Ua::checkDigitVerify).dflt(1).on(mr(6, 9), 0),
    w("checkDigitTransmit", &Ua::checkDigitTransmit).dflt(1).on(kLong, 0),
    w("truncateLeading", &Ua::truncateLeading).range(0, 15),
    w("truncateEnding", &Ua::truncateEnding).range(0, 15),
    t("codeId", &Ua::codeId).dflt("A"),
    w("insertGroupSelect1", &Ua::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Ua::insertGroupSelect2).range(0, 4),
    w("supplementDigits", &Ua::supplementDigits),
    w("truncationExpansion", &Ua::truncationExpansion).dflt(1),
    w("selected", &Ua::selected),
};

using Ue = UpcESettings;
constexpr std::array kUpcE{
    w("readingEnabled", &Ue::readingEnabled).dflt(1),
    w("checkDigitVerify", &Ue::checkDigitVerify).dflt(1).on(mr(6, 9), 0),
    w("checkDigitTransmit", &Ue::checkDigitTransmit).dflt(1).on(kLong, 0),
    w("truncateLeading", &Ue::truncateLeading).range(0, 15),
    w("truncateEnding", &Ue::truncateEnding).range(0, 15),
    t("codeId", &Ue::codeId).dflt("E"),
    w("insertGroupSelect1", &Ue::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Ue::insertGroupSelect2).range(0, 4),
    w("supplementDigits", &Ue::supplementDigits),
    w("truncationExpansion", &Ue::truncationExpansion),
    w("expansion", &Ue::expansion),
    w("upcE1", &Ue::upcE1).since(2050, 0),
    w("selected", &Ue::selected),
};

using M25 = Matrix25Settings;
constexpr std::array kMatrix25{
    w("readingEnabled", &M25::readingEnabled),
    w("checkDigitVerify", &M25::checkDigitVerify),
    w("checkDigitTransmit", &M25::checkDigitTransmit),
    w("maxLength", &M25::maxLength).range(0, 99, kLengths64, 64),
    w("minLength", &M25::minLength).range(0, 99, kLengths64, 64),
    w("truncateLeading", &M25::truncateLeading).range(0, 15),
    w("truncateEnding", &M25::truncateEnding).range(0, 15),
    t("codeId", &M25::codeId).dflt("B"),
    w("insertGroupSelect1", &M25::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &M25::insertGroupSelect2).range(0, 4),
    w("selected", &M25::selected),
};

// China Post, the DataBar records and Italian Pharmacode are first carried
// by version 2020; the Morvellan flags only by the long layout, and an older
// file neither reads nor sets them.
using Cp = ChinaPostSettings;
// Each number field repeats its default as the absent value (maxLength 11 and 11, minLength 6 and
// 6, codeId "t" and "t"), so a file from before 2020 leaves this record at its base defaults. The
// long-layout limit comes from morvellan().
constexpr std::array kChinaPost{
    w("readingEnabled", &Cp::readingEnabled).since(2020, 0),
    morvellan(&Cp::morvellanEnabled, kLong, 2020),
    w("maxLength", &Cp::maxLength).range(0, 99, kLengths64, 64).dflt(11).since(2020, 11),
    w("minLength", &Cp::minLength).range(0, 99, kLengths64, 64).dflt(6).since(2020, 6),
    w("truncateLeading", &Cp::truncateLeading).range(0, 15).since(2020, 0),
    w("truncateEnding", &Cp::truncateEnding).range(0, 15).since(2020, 0),
    t("codeId", &Cp::codeId).dflt("t").since(2020, "t"),
    w("insertGroupSelect1", &Cp::insertGroupSelect1).range(0, 4).since(2020, 0),
    w("insertGroupSelect2", &Cp::insertGroupSelect2).range(0, 4).since(2020, 0),
    w("selected", &Cp::selected).since(2020, 0),
};

// Reading is switched on for these models in all three DataBar records.
constexpr ModelSet kDataBarReading = m(15) | mr(17, 26);

using Db14 = DataBar14Settings;
// codeId uses since(2020) with kKeep, so an older file leaves it as it was rather than setting
// "R4". The on(m(23), ...) values are defaults, not range limits.
constexpr std::array kDataBar14{
    w("readingEnabled", &Db14::readingEnabled).on(kDataBarReading, 1).since(2020, 0),
    w("checkDigitTransmit", &Db14::checkDigitTransmit).dflt(1).on(kLong, 0).since(2050, 1),
    w("maxLength", &Db14::maxLength).range(0, 99).on(m(23), 64).since(2020, 99),
    w("minLength", &Db14::minLength).range(0, 99).on(m(23), 1).since(2020, 1),
    w("truncateLeading", &Db14::truncateLeading).range(0, 15).since(2020, 0),
    w("truncateEnding", &Db14::truncateEnding).range(0, 15).since(2020, 0),
    t("codeId", &Db14::codeId).dflt("R4").since(2020),
    w("insertGroupSelect1", &Db14::insertGroupSelect1).range(0, 4).since(2020, 0),
    w("insertGroupSelect2", &Db14::insertGroupSelect2).range(0, 4).since(2020, 0),
    w("ucc128Emulation", &Db14::ucc128Emulation).since(2020, 0),
    w("selected", &Db14::selected).since(2020, 0),
};

using DbL = DataBarLimitedSettings;
// The narrowing uses mr(21, 23) rather than kLengths64, while the defaults 64 and 1 apply on m(23)
// | m(24), a model outside that narrowing.
constexpr std::array kDataBarLimited{
    w("readingEnabled", &DbL::readingEnabled).on(kDataBarReading, 1).since(2020, 0),
    w("checkDigitTransmit", &DbL::checkDigitTransmit).dflt(1).on(kLong, 0).since(2050, 1),
    w("maxLength", &DbL::maxLength)
        .range(0, 99, mr(21, 23), 64)
        .on(m(23) | m(24), 64)
        .since(2020, 99),
    w("minLength", &DbL::minLength)
        .range(0, 99, mr(21, 23), 64)
        .on(m(23) | m(24), 1)
        .since(2020, 1),
    w("truncateLeading", &DbL::truncateLeading).range(0, 15).since(2020, 0),
    w("truncateEnding", &DbL::truncateEnding).range(0, 15).since(2020, 0),
    t("codeId", &DbL::codeId).dflt("RL").since(2020),
    w("insertGroupSelect1", &DbL::insertGroupSelect1).range(0, 4).since(2020, 0),
    w("insertGroupSelect2", &DbL::insertGroupSelect2).range(0, 4).since(2020, 0),
    w("ucc128Emulation", &DbL::ucc128Emulation).since(2020, 0),
    w("selected", &DbL::selected).since(2020, 0),
};

using DbX = DataBarExpandedSettings;
// Both lengths default to 0 on mr(6, 9) and otherwise to 99 and 1, which is also what a file older
// than 2020 sets.
constexpr std::array kDataBarExpanded{
    w("readingEnabled", &DbX::readingEnabled).on(kDataBarReading, 1).since(2020, 0),
    morvellan(&DbX::morvellanEnabled, kLong, 2020),
    w("maxLength", &DbX::maxLength).range(0, 99).dflt(99).on(mr(6, 9), 0).since(2020, 99),
    w("minLength", &DbX::minLength).range(0, 99).dflt(1).on(mr(6, 9), 0).since(2020, 1),
    w("truncateLeading", &DbX::truncateLeading).range(0, 15).since(2020, 0),
    w("truncateEnding", &DbX::truncateEnding).range(0, 15).since(2020, 0),
    t("codeId", &DbX::codeId).dflt("RX").since(2020),
    w("insertGroupSelect1", &DbX::insertGroupSelect1).range(0, 4).since(2020, 0),
    w("insertGroupSelect2", &DbX::insertGroupSelect2).range(0, 4).since(2020, 0),
    w("ucc128Emulation", &DbX::ucc128Emulation).since(2020, 0),
    w("selected", &DbX::selected).since(2020, 0),
};

using Ip = ItalianPharmaSettings;
// Like China Post: the absent values equal the defaults, 12 and 9 for the lengths and "p" for
// codeId.
constexpr std::array kItalianPharma{
    w("readingEnabled", &Ip::readingEnabled).since(2020, 0),
    morvellan(&Ip::morvellanEnabled, kLong, 2020),
    w("maxLength", &Ip::maxLength).range(0, 99, kLengths64, 64).dflt(12).since(2020, 12),
    w("minLength", &Ip::minLength).range(0, 99, kLengths64, 64).dflt(9).since(2020, 9),
    w("truncateLeading", &Ip::truncateLeading).range(0, 15).since(2020, 0),
    w("truncateEnding", &Ip::truncateEnding).range(0, 15).since(2020, 0),
    t("codeId", &Ip::codeId).dflt("p").since(2020, "p"),
    w("insertGroupSelect1", &Ip::insertGroupSelect1).range(0, 4).since(2020, 0),
    w("insertGroupSelect2", &Ip::insertGroupSelect2).range(0, 4).since(2020, 0),
    w("leadingA", &Ip::leadingA).since(2020, 0),
    w("selected", &Ip::selected).since(2020, 0),
};

using Pdf = Pdf417Settings;
// codeId is "P" in general but an empty text on m(3) | m(15) | mr(17, 26). An empty Text value is
// written by setField, unlike kKeep, which writes nothing.
constexpr std::array kPdf417{
    w("readingEnabled", &Pdf::readingEnabled).dflt(1),
    morvellan(&Pdf::morvellanEnabled, kMorvellan2D, 2050),
    w("truncateLeading", &Pdf::truncateLeading).range(0, 15),
    w("truncateEnding", &Pdf::truncateEnding).range(0, 15),
    t("codeId", &Pdf::codeId).dflt("P").on(m(3) | m(15) | mr(17, 26), ""),
    w("insertGroupSelect1", &Pdf::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &Pdf::insertGroupSelect2).range(0, 4),
    w("escapeSequence", &Pdf::escapeSequence).since(2050, 0),
    w("selected", &Pdf::selected),
};

using C16 = Code16kSettings;
// codeId has no dflt, so its default is the empty text set by t().
constexpr std::array kCode16k{
    w("readingEnabled", &C16::readingEnabled),
    morvellan(&C16::morvellanEnabled, kMorvellan2D, 1000),
    w("truncateLeading", &C16::truncateLeading).range(0, 15),
    w("truncateEnding", &C16::truncateEnding).range(0, 15),
    t("codeId", &C16::codeId),
    w("insertGroupSelect1", &C16::insertGroupSelect1).range(0, 4),
    w("insertGroupSelect2", &C16::insertGroupSelect2).range(0, 4),
    w("selected", &C16::selected),
};

// MicroPDF417, EAN.UCC composite and Code 4/Code 5 are first carried by
// version 2050.
using Mpdf = MicroPdfSettings;
// escapeSequence is 2 both by default and for a file older than 2050; readingEnabled is 1 only on
// mr(6, 9).
constexpr std::array kMicroPdf{
    w("readingEnabled", &Mpdf::readingEnabled).on(mr(6, 9), 1).since(2050, 0),
    morvellan(&Mpdf::morvellanEnabled, kMorvellan2D, 2050),
    w("truncateLeading", &Mpdf::truncateLeading).range(0, 15).since(2050, 0),
    w("truncateEnding", &Mpdf::truncateEnding).range(0, 15).since(2050, 0),
    t("codeId", &Mpdf::codeId).dflt("U").since(2050, "U"),
    w("insertGroupSelect1", &Mpdf::insertGroupSelect1).range(0, 4).since(2050, 0),
    w("insertGroupSelect2", &Mpdf::insertGroupSelect2).range(0, 4).since(2050, 0),
    w("escapeSequence", &Mpdf::escapeSequence).dflt(2).since(2050, 2),
    w("selected", &Mpdf::selected).since(2050, 0),
};

using Eu = EanUccSettings;
// spare's layouts are kInNoFile, but it still has the base default 0 and stays in the snapshot.
// Its index sits between insertGroupSelect2 and ucc128Emulation.
constexpr std::array kEanUcc{
    w("readingEnabled", &Eu::readingEnabled).since(2050, 0),
    morvellan(&Eu::morvellanEnabled, kMorvellan2D, 2050),
    w("maxLength", &Eu::maxLength).range(0, 99).dflt(99).on(mr(6, 9), 0).since(2050, 99),
    w("minLength", &Eu::minLength).range(0, 99).dflt(1).on(mr(6, 9), 0).since(2050, 1),
    w("truncateLeading", &Eu::truncateLeading).range(0, 15).since(2050, 0),
    w("truncateEnding", &Eu::truncateEnding).range(0, 15).since(2050, 0),
    t("codeId", &Eu::codeId).dflt("RC").since(2050),
    w("insertGroupSelect1", &Eu::insertGroupSelect1).range(0, 4).since(2050, 0),
    w("insertGroupSelect2", &Eu::insertGroupSelect2).range(0, 4).since(2050, 0),
    w("spare", &Eu::spare).onlyIn(kInNoFile),
    w("ucc128Emulation", &Eu::ucc128Emulation).since(2050, 0),
    w("selected", &Eu::selected).since(2050, 0),
};

using C45 = Code45Settings;
// The table declares no length or truncation fields: only reading, codeId, insert groups,
// dataFormat and the selected flag.
constexpr std::array kCode45{
    w("readingEnabled", &C45::readingEnabled).since(2050, 0),
    t("codeId", &C45::codeId).dflt("N").since(2050, "N"),
    w("insertGroupSelect1", &C45::insertGroupSelect1).range(0, 4).since(2050, 0),
    w("insertGroupSelect2", &C45::insertGroupSelect2).range(0, 4).since(2050, 0),
    w("dataFormat", &C45::dataFormat).since(2050, 0),
    w("selected", &C45::selected).since(2050, 0),
};

// ---- Type-erased access ----

template <const auto& Specs>
constexpr auto makeInfos() {
    // Copies only the FieldInfo part, so RecordInfo can expose one span type across records whose
    // specs differ in R.
    std::array<FieldInfo, Specs.size()> infos{};
    for (std::size_t i = 0; i < Specs.size(); ++i)
        infos[i] = Specs[i].info;
    return infos;
}

// Specs is a reference template parameter, so each table gets its own array with static storage,
// which the span in record() points to.
template <const auto& Specs>
inline constexpr auto kInfos = makeInfos<Specs>();

[[noreturn]] void wrongKind(const FieldInfo& info, const char* wanted) {
    // Thrown as std::logic_error naming the field, for example "field codeId is not a word".
    throw std::logic_error(std::string("field ") + info.name + " is not a " + wanted);
}

// One pair of functions per record, fixed to a SettingsRecords member and its table, so RecordInfo
// can hold plain function pointers. Specs.at(i) throws std::out_of_range for an index past the
// table.
template <auto Member, const auto& Specs>
struct Access {
    static std::int32_t& word(SettingsRecords& records, std::size_t i) {
        const auto& entry = Specs.at(i);
        if (entry.wordMember == nullptr)
            wrongKind(entry.info, "word");
        // Two member-pointer steps: the record inside SettingsRecords, then the field inside that
        // record. The reference points into `records` itself.
        return (records.*Member).*(entry.wordMember);
    }
    static std::string& text(SettingsRecords& records, std::size_t i) {
        const auto& entry = Specs.at(i);
        if (entry.textMember == nullptr)
            wrongKind(entry.info, "text");
        return (records.*Member).*(entry.textMember);
    }
};

template <auto Member, const auto& Specs>
constexpr RecordInfo record(RecordId id, const char* typeName, const char* key) {
    // The typed Member and Specs live only in the Access instantiation; the RecordInfo holds the
    // FieldInfo span and two function pointers.
    return RecordInfo{id,
                      typeName,
                      key,
                      std::span<const FieldInfo>(kInfos<Specs>),
                      &Access<Member, Specs>::word,
                      &Access<Member, Specs>::text};
}

using SR = SettingsRecords;
using RI = RecordId;

// recordInfo indexes this array by the numeric RecordId, so the entries must stay in RecordId
// order, one per id. The key strings are what qualifiedName and findField use.
const std::array<RecordInfo, kRecordCount> kRecords{{
    record<&SR::transmissionSettings, kTransmission>(RI::Transmission, "TransmissionSettings",
                                                     "transmissionSettings"),
    record<&SR::indicationSettings, kIndication>(RI::Indication, "IndicationSettings",
                                                 "indicationSettings"),
    record<&SR::scanSettings, kScan>(RI::Scan, "ScanSettings", "scanSettings"),
    record<&SR::keyboardSettings, kKeyboard>(RI::Keyboard, "KeyboardSettings", "keyboardSettings"),
    record<&SR::rs232Settings, kRs232>(RI::Rs232, "Rs232Settings", "rs232Settings"),
    record<&SR::wandSettings, kWand>(RI::Wand, "WandSettings", "wandSettings"),
    record<&SR::interfaceSettings, kInterface>(RI::Interface, "InterfaceSettings",
                                               "interfaceSettings"),
    record<&SR::stringSettings, kStrings>(RI::Strings, "StringSettings", "stringSettings"),
    record<&SR::code11Settings, kCode11>(RI::Code11, "Code11Settings", "code11Settings"),
    record<&SR::code39Settings, kCode39>(RI::Code39, "Code39Settings", "code39Settings"),
    record<&SR::code93Settings, kCode93>(RI::Code93, "Code93Settings", "code93Settings"),
    record<&SR::code128Settings, kCode128>(RI::Code128, "Code128Settings", "code128Settings"),
    record<&SR::codabarSettings, kCodabar>(RI::Codabar, "CodabarSettings", "codabarSettings"),
    record<&SR::ean8Settings, kEan8>(RI::Ean8, "Ean8Settings", "ean8Settings"),
    record<&SR::ean13Settings, kEan13>(RI::Ean13, "Ean13Settings", "ean13Settings"),
    record<&SR::industrial25Settings, kIndustrial25>(RI::Industrial25, "Industrial25Settings",
                                                     "industrial25Settings"),
    record<&SR::interleaved25Settings, kInterleaved25>(RI::Interleaved25, "Interleaved25Settings",
                                                       "interleaved25Settings"),
    record<&SR::standard25Settings, kStandard25>(RI::Standard25, "Standard25Settings",
                                                 "standard25Settings"),
    record<&SR::msiPlesseySettings, kMsiPlessey>(RI::MsiPlessey, "MsiPlesseySettings",
                                                 "msiPlesseySettings"),
    record<&SR::ukPlesseySettings, kUkPlessey>(RI::UkPlessey, "UkPlesseySettings",
                                               "ukPlesseySettings"),
    record<&SR::telepenSettings, kTelepen>(RI::Telepen, "TelepenSettings", "telepenSettings"),
    record<&SR::upcASettings, kUpcA>(RI::UpcA, "UpcASettings", "upcASettings"),
    record<&SR::upcESettings, kUpcE>(RI::UpcE, "UpcESettings", "upcESettings"),
    record<&SR::matrix25Settings, kMatrix25>(RI::Matrix25, "Matrix25Settings", "matrix25Settings"),
    record<&SR::chinaPostSettings, kChinaPost>(RI::ChinaPost, "ChinaPostSettings",
                                               "chinaPostSettings"),
    record<&SR::dataBar14Settings, kDataBar14>(RI::DataBar14, "DataBar14Settings",
                                               "dataBar14Settings"),
    record<&SR::dataBarLimitedSettings, kDataBarLimited>(
        RI::DataBarLimited, "DataBarLimitedSettings", "dataBarLimitedSettings"),
    record<&SR::dataBarExpandedSettings, kDataBarExpanded>(
        RI::DataBarExpanded, "DataBarExpandedSettings", "dataBarExpandedSettings"),
    record<&SR::italianPharmaSettings, kItalianPharma>(RI::ItalianPharma, "ItalianPharmaSettings",
                                                       "italianPharmaSettings"),
    record<&SR::pdf417Settings, kPdf417>(RI::Pdf417, "Pdf417Settings", "pdf417Settings"),
    record<&SR::code16kSettings, kCode16k>(RI::Code16k, "Code16kSettings", "code16kSettings"),
    record<&SR::microPdfSettings, kMicroPdf>(RI::MicroPdf, "MicroPdfSettings", "microPdfSettings"),
    record<&SR::eanUccSettings, kEanUcc>(RI::EanUcc, "EanUccSettings", "eanUccSettings"),
    record<&SR::code45Settings, kCode45>(RI::Code45, "Code45Settings", "code45Settings"),
}};

// The order of the general records in a file, independent of kRecords: Interface comes first here
// though it is seventh in kRecords.
constexpr std::array<RecordId, kGeneralRecordCount> kGeneralFileOrder{
    RI::Interface,  RI::Keyboard,     RI::Rs232, RI::Wand,
    RI::Indication, RI::Transmission, RI::Scan,  RI::Strings,
};

// Pdf417 and Code16k come before ChinaPost here, while kRecords lists ChinaPost, the DataBar
// records and ItalianPharma before them.
constexpr std::array<RecordId, kSymbologyCount> kSymbologyFileOrder{
    RI::Code11,         RI::Code39,          RI::Code93,        RI::Code128,       RI::Codabar,
    RI::Ean8,           RI::Ean13,           RI::Industrial25,  RI::Interleaved25, RI::Standard25,
    RI::MsiPlessey,     RI::UkPlessey,       RI::Telepen,       RI::UpcA,          RI::UpcE,
    RI::Matrix25,       RI::Pdf417,          RI::Code16k,       RI::ChinaPost,     RI::DataBar14,
    RI::DataBarLimited, RI::DataBarExpanded, RI::ItalianPharma, RI::MicroPdf,      RI::EanUcc,
    RI::Code45,
};

}  // namespace

// Linear search by exact, case-sensitive name where the first match wins. The C-string name is
// compared with the view by content.
std::optional<std::size_t> RecordInfo::indexOf(std::string_view fieldName) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fieldName == fields[i].name)
            return i;
    }
    return std::nullopt;
}

std::span<const RecordInfo, kRecordCount> settingsRecords() {
    return kRecords;
}

const RecordInfo& recordInfo(RecordId id) {
    // at() throws std::out_of_range for an id whose number is not below kRecordCount.
    return kRecords.at(static_cast<std::size_t>(id));
}

std::span<const RecordId, kGeneralRecordCount> generalFileOrder() {
    return kGeneralFileOrder;
}

std::span<const RecordId, kSymbologyCount> symbologyFileOrder() {
    return kSymbologyFileOrder;
}

// Indexes the span without a check, so ref.index must be below the record's field count.
const FieldInfo& fieldInfo(FieldRef ref) {
    return recordInfo(ref.record).fields[ref.index];
}

// Example: the Scan record's standbyDuration gives "scanSettings.standbyDuration", which findField
// maps back to the same FieldRef.
std::string qualifiedName(FieldRef ref) {
    const RecordInfo& rec = recordInfo(ref.record);
    return std::string(rec.key) + "." + rec.fields[ref.index].name;
}

// Splits at the first dot. A text with no dot, or a key that no record has, gives nullopt. The
// search stops at the first record with that key, so a field name missing there is not looked for
// anywhere else.
std::optional<FieldRef> findField(std::string_view qualified) {
    const std::size_t dot = qualified.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = qualified.substr(0, dot);
    for (const RecordInfo& rec : kRecords) {
        if (key != rec.key)
            continue;
        if (auto index = rec.indexOf(qualified.substr(dot + 1))) {
            return FieldRef{rec.id, static_cast<std::uint16_t>(*index)};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Goes through the record's function pointer, so a text field's index throws logic_error and an
// index past the table throws out_of_range.
std::int32_t& wordAt(SettingsRecords& records, FieldRef ref) {
    return recordInfo(ref.record).wordRef(records, ref.index);
}

std::int32_t wordAt(const SettingsRecords& records, FieldRef ref) {
    // The accessors only form a reference into the record; nothing is written.
    return recordInfo(ref.record).wordRef(const_cast<SettingsRecords&>(records), ref.index);
}

// Like wordAt, a number field's index throws logic_error.
std::string& textAt(SettingsRecords& records, FieldRef ref) {
    return recordInfo(ref.record).textRef(records, ref.index);
}

const std::string& textAt(const SettingsRecords& records, FieldRef ref) {
    return recordInfo(ref.record).textRef(const_cast<SettingsRecords&>(records), ref.index);
}

// Keep leaves the field as it is. Word and Text go through the checked accessors, so a Word value
// aimed at a text field throws logic_error. Applying a keep() base writes nothing.
void setField(SettingsRecords& records, FieldRef ref, const TableValue& value) {
    switch (value.kind) {
        case TableValue::Kind::Keep:
            return;
        case TableValue::Kind::Word:
            wordAt(records, ref) = value.word;
            return;
        case TableValue::Kind::Text:
            textAt(records, ref) = value.text;
            return;
    }
}

// The field's kind picks the comparison: numbers by value, texts by content.
bool sameField(const SettingsRecords& a, const SettingsRecords& b, FieldRef ref) {
    if (fieldInfo(ref).kind == FieldKind::Word)
        return wordAt(a, ref) == wordAt(b, ref);
    return textAt(a, ref) == textAt(b, ref);
}

// Copies every field whose inSnapshot is set, record by record in kRecords order. Fields marked
// noSnapshot keep the values `to` already had.
void copySnapshotFields(const SettingsRecords& from, SettingsRecords& to) {
    for (const RecordInfo& rec : kRecords) {
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
            if (!rec.fields[i].inSnapshot)
                continue;
            const FieldRef ref{rec.id, static_cast<std::uint16_t>(i)};
            if (rec.fields[i].kind == FieldKind::Word) {
                wordAt(to, ref) = wordAt(from, ref);
            } else {
                textAt(to, ref) = textAt(from, ref);
            }
        }
    }
}

// Refs come in kRecords order, then field order, and noSnapshot fields never appear. After
// copySnapshotFields(current, snapshot) the result is empty until a snapshot field of `current`
// changes; a change to interfaceSpare1 still gives an empty list.
std::vector<FieldRef> fieldsDifferingFromSnapshot(const SettingsRecords& current,
                                                  const SettingsRecords& snapshot) {
    std::vector<FieldRef> changed;
    for (const RecordInfo& rec : kRecords) {
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
            const FieldRef ref{rec.id, static_cast<std::uint16_t>(i)};
            if (rec.fields[i].inSnapshot && !sameField(current, snapshot, ref)) {
                changed.push_back(ref);
            }
        }
    }
    return changed;
}

}  // namespace brindle
