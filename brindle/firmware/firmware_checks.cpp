/*
 * Decides, for each firmware kind and model, where a file keeps its version and model texts, and
 * checks a chosen file against them. It also works out which bytes of the file are sent, picks the
 * serial commands that ask for a version or a model, reads versions and models out of the replies,
 * and names a DFU device from its identity block. fileTextPlaces feeds checkFirmwareFileForModel,
 * and checkFirmwareFile adds the device test on top of it. All of the shared state is constant:
 * the model sets and the reply-code table.
 */
#include "firmware/firmware_checks.h"

#include <algorithm>
#include <array>

#include "app/model_set.h"

namespace brindle::firmware {

namespace {

// Membership in this set selects the U-prefixed commands, the 'M'/'A' last-byte test, the
// parameter places at 784 and the DFU identity. Model 26 is in both this set and
// kBootLoaderModels.
const ModelSet kDfuModels = ModelSet::of(14) | ModelSet::of(15) | ModelSet::range(17, 26);
const ModelSet kWholeSetModels = ModelSet::of({20, 23, 24});
const ModelSet kBootLoaderModels = ModelSet::range(0, 9) | ModelSet::of({11, 12, 26});
const ModelSet kPairedCradleModels = ModelSet::range(6, 9);

// Makes no bounds check; each caller first makes sure that the file reaches place.end().
std::string_view at(std::span<const std::uint8_t> bytes, TextPlace place) {
    return {reinterpret_cast<const char*>(bytes.data() + place.offset), place.length};
}

// A fixed-width text field: it ends early at a zero byte.
std::string fieldText(std::string_view field) {
    // With no zero byte, find gives npos and substr keeps the whole field.
    return std::string(field.substr(0, field.find('\0')));
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Texts follow one another unless a place is given.
FileTextPlaces places(std::uint64_t versionAt, std::size_t versionLength, std::size_t modelLength) {
    // Example: places(256, 7, 10) puts the version at 256..262 and the model code at 263..272, and
    // leaves the last two members at zero.
    return {{versionAt, versionLength}, {versionAt + versionLength, modelLength}, 0, 0};
}

// Kinds 1, 3, 6 and 7: the whole-image files.
std::optional<FileTextPlaces> wholeImagePlaces(int kind, int model) {
    // The serial boot-loader models (0–9, 11, 12) all keep their texts at 256.
    if (ModelSet::range(0, 9).contains(model) || model == 11 || model == 12)
        return places(256, 7, 10);
    switch (model) {
        case 13:
        case 16:
            return places(130048, 8, 8);
        case 14: {
            auto p = places(113664, 8, 8);
            p.minimumLength = 113664;
            return p;
        }
        case 15:
        case 19:
            return places(16384, 8, 8);
        case 17:
        case 26:
            return places(0, 8, 8);
        case 18: {
            auto p = places(195584, 8, 8);
            // Model 18's file must reach 196608 bytes, which is past the end of its texts at
            // 195600.
            p.minimumLength = 196608;
            return p;
        }
        case 20:
        case 23:
        case 24:
            // Whole-set models keep their texts at a different offset in the scanner file (10240)
            // than in the cradle or DFU file (16384).
            if (kind == kKindAllScanner)
                return places(10240, 8, 8);
            if (kind == kKindAllCradle || kind == kKindDfu)
                return places(16384, 8, 8);
            return std::nullopt;  // program files keep no texts where they can be found
        case 21:
        case 22:
        case 25:
            return places(12288, 8, 8);
        default:
            return std::nullopt;
    }
}

// Parameter files; model 0 has a 4-character version where models 1–4 have 5.
std::optional<FileTextPlaces> parameterPlaces(int model) {
    if (model == 0)
        return places(1696, 4, 10);
    if (model >= 1 && model <= 4)
        return places(1696, 5, 10);
    if (model == 5)
        return places(1744, 5, 10);
    if (model == 13 || model == 16)
        return places(1792, 5, 8);
    if (ModelSet::range(6, 9).contains(model) || model == 11 || model == 12)
        return places(1792, 5, 10);
    // For DFU models the model code sits at 8, ahead of the version at 784, so both places are
    // given explicitly.
    if (kDfuModels.contains(model))
        return FileTextPlaces{{784, 8}, {8, 8}, 0, 0};
    return std::nullopt;
}

struct CodeRow {
    std::string_view code;
    int model;
};

// The model codes of serial replies, in the order they are searched.
// "FalquinB" and "HessalyB" are the two names of models 13 and 16: the
// longer name is searched before the shorter one it holds, so that such a
// scanner never counts as a Falquin or a Hessaly (whose files it must not
// take).
constexpr std::array<CodeRow, 21> kReplyCodes = {{
    {"Ozzandel", 0}, {"FalquinB", 13}, {"Falquin", 1},  {"Brennock", 2}, {"Trovaine", 5},
    {"Sildane", 6},  {"Pemmick", 7},   {"Jorvast", 8},  {"Cuvenna", 9},  {"Nimbrel", 14},
    {"Wimbral", 21}, {"Halvern", 23},  {"Droskel", 22}, {"Moltena", 25}, {"Kasprel", 18},
    {"Voskar ", 15}, {"Pulvane", 20},  {"Lumivo", 17},  {"Zentro", 19},  {"HessalyB", 13},
    {"Hessaly", 3},
}};

}  // namespace

bool isDfuModel(int model) {
    return kDfuModels.contains(model);
}

bool isWholeSetModel(int model) {
    return kWholeSetModels.contains(model);
}

// Returns empty when the mark is absent, not the whole text. Example: "V2.10/Pulvane" with '/'
// gives "V2.10".
std::string textBefore(std::string_view text, char mark) {
    const auto at = text.find(mark);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

// Model 10's all-scanner files may have any .BIN name, and whole-set models take their ALL file
// for the Quillon USB kind.
std::string_view filePattern(int kind, int model) {
    switch (kind) {
        case kKindProgram:
            return "*PGM.BIN";
        case kKindParameters:
            return "*PAR.BIN";
        case kKindAllScanner:
            return model == 10 ? "*.BIN" : "*ALL.BIN";
        case kKindQuillonIbm:
            return "*IBM.BIN";
        case kKindQuillonUsb:
            return isWholeSetModel(model) ? "*ALL.BIN" : "*USB.BIN";
        default:
            return "*ALL.BIN";
    }
}

// Model 10 and invalid models have no places, so checking their files returns the default
// FileCheck.
std::optional<FileTextPlaces> fileTextPlaces(int kind, int model) {
    if (model == 10 || !isValidModel(model))
        return std::nullopt;
    switch (kind) {
        case kKindProgram:
        case kKindAllScanner:
        case kKindAllCradle:
        case kKindDfu: {
            auto p = wholeImagePlaces(kind, model);
            // Only DFU models get a last-byte test: 'M' for program files, 'A' for all-scanner
            // files, and none for the other kinds.
            if (p && kDfuModels.contains(model)) {
                if (kind == kKindProgram)
                    p->lastByte = 'M';
                else if (kind == kKindAllScanner)
                    p->lastByte = 'A';
            }
            return p;
        }
        case kKindParameters:
            return parameterPlaces(model);
        case kKindQuillonIbm:
        case kKindQuillonUsb:
            // Quillon files keep a 9-character version at 6, with the code right after it at 15: 8
            // characters long for models 13 and up, 10 below.
            if (isWholeSetModel(model))
                return places(10240, 9, 8);
            return places(6, 9, model >= 13 ? 8 : 10);
        default:
            return std::nullopt;
    }
}

// An empty code skips the code test in the file check. Models 1–3 under the Quillon kinds and
// model 4 get none, and model 7's parameter file is checked for "Pemmik" rather than "Pemmick".
std::string_view fileModelCode(int kind, int model) {
    switch (model) {
        case 0:
            return "Ozzandel";
        case 1:
        case 2:
        case 3:
            return kind == kKindQuillonIbm || kind == kKindQuillonUsb ? "" : "Brennock";
        case 5:
            return "Trovaine";
        case 6:
            return "Sildane";
        case 7:
            return kind == kKindParameters ? "Pemmik" : "Pemmick";
        case 8:
            return "Jorvast";
        case 9:
            return "Cuvenna";
        case 13:
        case 16:
            return "HessalyB";
        case 14:
            return "Nimbrel";
        case 15:
            return "Voskar ";
        case 17:
            return "Lumivo";
        case 18:
            return "Kasprel";
        case 19:
            return "Zentro";
        case 20:
            return "Pulvane";
        case 21:
        case 22:
            return "Wimbral";
        case 23:
        case 24:
            return "Halvern";
        case 25:
            return "Moltena";
        default:
            return "";
    }
}

// Models 1–3 check as model 2 (for example 3 becomes 2) and the rest stay as they are, so all
// three accept the same files.
int fileCheckModel(int model) {
    return model >= 1 && model <= 3 ? 2 : model;
}

// The tests run in order: places, length, last byte, version read, model code, and finally the
// first letter of paired-cradle versions. The first one that fails sets the verdict.
FileCheck checkFirmwareFileForModel(std::span<const std::uint8_t> file, int kind, int model) {
    FileCheck check;
    check.model = model;
    const auto p = fileTextPlaces(kind, model);
    if (!p)
        return check;
    const std::uint64_t length = file.size();
    // Example: model 0 with the program kind uses places(256, 7, 10), so the file needs at least
    // 273 bytes.
    if (length < p->minimumLength || length < p->version.end() || length < p->model.end()) {
        check.verdict = FileVerdict::TooShort;
        return check;
    }
    // The length test keeps back() from being called on an empty file.
    if (p->lastByte != 0 &&
        (length == 0 || file.back() != static_cast<std::uint8_t>(p->lastByte))) {
        check.verdict = FileVerdict::WrongLastByte;
        return check;
    }
    check.downloadVersion = fieldText(at(file, p->version));
    // From here on the result carries the mapped model, which checkFirmwareFile compares against
    // the device.
    check.model = fileCheckModel(model);
    const auto code = fileModelCode(kind, model);
    if (!code.empty() && !contains(at(file, p->model), code)) {
        check.verdict = FileVerdict::WrongCode;
        return check;
    }
    // For models 6–9 an all-scanner file's version must begin with 'A', and every other
    // non-parameter kind must begin with 'C'.
    if (kPairedCradleModels.contains(model) && kind != kKindParameters) {
        const char wanted = kind == kKindAllScanner ? 'A' : 'C';
        if (check.downloadVersion.empty() || check.downloadVersion.front() != wanted) {
            check.verdict = FileVerdict::WrongFirstLetter;
            return check;
        }
    }
    check.verdict = FileVerdict::Passed;
    return check;
}

// WrongDevice can only replace Passed. Example: dialog model 1 with detected model 3 passes, since
// both map to 2. A detected 5, or the unset -1, fails.
FileCheck checkFirmwareFile(std::span<const std::uint8_t> file, int kind, int model,
                            int detectedModel) {
    FileCheck check = checkFirmwareFileForModel(file, kind, model);
    // The device's model is mapped as the dialog's is: a Falquin or a
    // Hessaly takes the Brennock files it is checked against.
    if (check.verdict == FileVerdict::Passed && fileCheckModel(detectedModel) != check.model)
        check.verdict = FileVerdict::WrongDevice;
    return check;
}

// Each mark the file is long enough to hold is tested, and a later match overwrites an earlier
// one. The result stays empty when no mark matches.
std::string xandrelFileVersion(std::span<const std::uint8_t> file) {
    struct Mark {
        TextPlace place;
        std::string_view text;
        std::string_view version;
    };
    static constexpr std::array<Mark, 3> kMarks = {{
        {{770328, 11}, "62947713-18", "1.81"},
        {{770822, 12}, "62947713-218", "2.18"},
        {{770827, 12}, "62947713-208", "2.08"},
    }};
    std::string version;
    for (const auto& m : kMarks) {
        if (file.size() >= m.place.end() && contains(at(file, m.place), m.text))
            version = m.version;
    }
    return version;
}

// The cases are tried in order: whole-set models, then boot-loader models (start 0, tail 0, which
// covers model 26), then the switch. Example: model 19 with a 100000-byte file gives start 16384
// and 100000 − 16384 − 5 = 83611 bytes.
std::optional<PayloadPlace> payloadPlace(int model, int kind, std::uint64_t length,
                                         std::string_view currentVersion) {
    // Start of the payload and the bytes at the file's end that are not sent.
    std::uint64_t start = 0;
    std::uint64_t tail = 0;
    if (isWholeSetModel(model)) {
        // The cradle's set starts behind a longer head; its tail is the same.
        start = kind == kKindAllCradle ? 16384 : kWholeSetHead;
        tail = 5;
    } else if (kBootLoaderModels.contains(model)) {
        start = 0;
    } else {
        switch (model) {
            case 14:
            case 17:
                tail = 5;
                break;
            case 19:
                start = 16384;
                tail = 5;
                break;
            case 13:
            case 16:
                // For models 13 and 16, a current version containing ".XX" moves the payload start
                // from 12288 to 4096.
                start = contains(currentVersion, ".XX") ? 4096 : 12288;
                break;
            case 15:
            case 18:
                start = 16384;
                break;
            case 21:
            case 22:
            case 25:
                start = 12288;
                break;
            default:
                return std::nullopt;
        }
    }
    // A file no longer than the head plus the tail has nothing to send, and this test also keeps
    // the subtraction below from wrapping.
    if (length <= start + tail)
        return std::nullopt;
    return PayloadPlace{start, length - start - tail};
}

// Always returns exactly length bytes, and any byte past the file's end stays kPortionFill.
// Example: file 1000 bytes, start 900, offset 50, length 100 → 50 bytes are copied and 50 are
// filled. Reading from or beyond the end gives all fill.
std::vector<std::uint8_t> requestedPortion(std::span<const std::uint8_t> file,
                                           const PayloadPlace& place, std::uint64_t offset,
                                           std::size_t length) {
    std::vector<std::uint8_t> portion(length, kPortionFill);
    const std::uint64_t from = place.start + offset;
    if (from < file.size()) {
        const auto held = std::min<std::uint64_t>(length, file.size() - from);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(from),
                    static_cast<std::ptrdiff_t>(held), portion.begin());
    }
    return portion;
}

// DFU models use the U-prefixed commands. Among all-scanner files, models 6–12 use ">!RVR" before
// the DFU test, and models 23 and 24 stay on ">!VR".
std::string_view askVersionCommand(int kind, int model) {
    const bool dfuModel = kDfuModels.contains(model);
    switch (kind) {
        case kKindProgram:
            return dfuModel ? ">!UVR\r" : ">!VR\r";
        case kKindParameters:
            return dfuModel ? ">!UVP\r" : ">!VP\r";
        case kKindAllScanner:
            if (ModelSet::range(6, 12).contains(model))
                return ">!RVR\r";
            if (dfuModel && model != 23 && model != 24)
                return ">!UVR\r";
            return ">!VR\r";
        case kKindQuillonIbm:
        case kKindQuillonUsb:
            return ">!VC\r";
        case kKindAllCradle:
            return isWholeSetModel(model) ? ">!VC\r" : ">!VR\r";
        default:
            // Kind 7 is asked over RS-232 only when no DFU device answered:
            // the application's own version query.
            return ">!UVR\r";
    }
}

// Whole-set scanners are asked with ">!RVR" only for the all-scanner kind; other DFU models use
// ">!UVR".
std::string_view modelQueryCommand(int kind, int model) {
    if (isWholeSetModel(model) && kind == kKindAllScanner)
        return ">!RVR\r";
    if (kDfuModels.contains(model))
        return ">!UVR\r";
    return ">!VR\r";
}

// For Quillon kinds the version is taken from the first 'R' after "IBM" or "USB", up to 9
// characters (fewer near the end). It is empty when either mark is missing.
std::string askVersionFromReply(std::string_view reply, int kind, int model) {
    if (kind == kKindQuillonIbm || kind == kKindQuillonUsb) {
        const auto mark = reply.find(kind == kKindQuillonIbm ? "IBM" : "USB");
        if (mark == std::string_view::npos)
            return {};
        const auto r = reply.find('R', mark);
        if (r == std::string_view::npos)
            return {};
        return std::string(reply.substr(r, 9));
    }
    std::string text(reply);
    // For a Halvern reply in model 23's dialog, or a Quesny reply in model 24's, carriage returns
    // become '/', so the version ends at whichever comes first.
    if ((model == 23 && contains(reply, "Halvern")) || (model == 24 && contains(reply, "Quesny")))
        std::replace(text.begin(), text.end(), '\r', '/');
    return textBefore(text, '/');
}

// The first code found in table order decides the result, and a reply with no code gives the
// default result. Only Halvern, the B names and Pulvane replies also set currentVersion.
ModelQueryResult modelFromReply(std::string_view reply, int kind, int model, int previousDetected) {
    ModelQueryResult result;
    for (const auto& row : kReplyCodes) {
        if (!contains(reply, row.code))
            continue;
        if (row.code == "Halvern") {
            const bool halvernDialog = model == 23 || model == 24;
            // A Halvern reply outside the 23/24 dialogs leaves the earlier detected model in
            // place.
            result.detectedModel = halvernDialog ? model : previousDetected;
            if (model == 23) {
                if (kind == kKindAllScanner)
                    result.currentVersion = textBefore(reply, '\r');
                else if (kind == kKindAllCradle)
                    result.currentVersion = textBefore(reply, '/');
            } else {
                result.currentVersion = textBefore(reply, '/');
            }
        } else if (row.code == "HessalyB" || row.code == "FalquinB") {
            // Both B names become 13 in model 13's dialog and 16 otherwise; the table's own model
            // value is not used here.
            result.detectedModel = model == 13 ? 13 : 16;
            result.currentVersion = textBefore(reply, '/');
        } else {
            result.detectedModel = row.model;
            if (row.code == "Pulvane")
                result.currentVersion = textBefore(reply, '/');
        }
        return result;
    }
    return result;
}

// Only the all-scanner kind has a code here: 6 gives "Cuvenna", 7 "Jorvast", 8 "Pemmick", 9
// "Sildane", and every other model gives empty.
std::string_view mismatchedScannerCode(int detectedModel, int kind) {
    if (kind != kKindAllScanner)
        return {};
    switch (detectedModel) {
        case 6:
            return "Cuvenna";
        case 7:
            return "Jorvast";
        case 8:
            return "Pemmick";
        case 9:
            return "Sildane";
        default:
            return {};
    }
}

// from() gives empty past the reply's end, so a short reply fails each listed model. Example: a
// 7-character reply for model 14 compares "" with "Nimbrel". Models not listed always pass.
bool setUpModelTestPasses(std::string_view reply, int model) {
    const auto from = [&](std::size_t at) {
        return at < reply.size() ? reply.substr(at) : std::string_view();
    };
    const auto beginsAt = [&](std::size_t at, std::string_view code) {
        return from(at).substr(0, code.size()) == code;
    };
    switch (model) {
        case 14:
            return beginsAt(8, "Nimbrel");
        case 15:
            return beginsAt(8, "Voskar ");
        case 18:
            return beginsAt(8, "Kasprel");
        case 17:
            return beginsAt(10, "Lumivo");
        case 19:
            return beginsAt(10, "Zentro");
        case 20:
            return contains(from(9), "Pulvane");
        case 23:
            return contains(from(9), "Halvern");
        case 24:
            return contains(from(9), "Quesny");
        default:
            return true;
    }
}

// For a file check, model 18's two blocks swap order, models 21 and 22 also accept a third code,
// and model 25's code gains a trailing space. Models without a case have no identity.
std::optional<DfuIdentity> dfuIdentity(int model, bool forFileCheck) {
    DfuIdentity id;
    id.blockCount = 1;
    switch (model) {
        case 14:
            id.blocks[0] = 113;
            id.code = "Nimbrel";
            break;
        case 15:
            id.blocks[0] = 2;
            id.code = "Voskar ";
            break;
        case 17:
            id.code = "Lumivo";
            break;
        case 18:
            id.blockCount = 2;
            id.blocks[0] = forFileCheck ? 177 : 2;
            id.blocks[1] = forFileCheck ? 2 : 177;
            id.code = "Kasprel";
            break;
        case 19:
            id.code = "Zentro";
            break;
        case 20:
            id.code = "Pulvane";
            break;
        case 21:
        case 22:
            id.blocks[0] = 2;
            id.code = "Wimbral";
            id.otherCode = "Droskel";
            if (forFileCheck)
                id.fileCode = "Wimbrak";
            break;
        case 23:
        case 24:
            id.code = "Halvern";
            break;
        case 25:
            id.blocks[0] = 2;
            id.code = forFileCheck ? "Moltena " : "Moltena";
            break;
        default:
            return std::nullopt;
    }
    return id;
}

// The name must begin at byte 8 and may be any of the identity's non-empty codes. Because substr
// clamps, a block too short to hold the whole name fails. The version is the first 8 bytes, cut at
// a zero byte.
std::optional<std::string> dfuIdentityVersion(std::span<const std::uint8_t> block, int model,
                                              bool forFileCheck) {
    const auto id = dfuIdentity(model, forFileCheck);
    if (!id || block.size() < 8)
        return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
    const auto named = [&](std::string_view code) {
        return !code.empty() && text.substr(8, code.size()) == code;
    };
    if (!named(id->code) && !named(id->otherCode) && !named(id->fileCode))
        return std::nullopt;
    return fieldText(text.substr(0, 8));
}

}  // namespace brindle::firmware
