#pragma once
// What the firmware download knows about firmware files and device replies,
// as tables: where a file keeps its version and model texts, which code a
// model's file and replies must hold, where each road's payload starts, the
// version queries and how their replies read. Plain code, no I/O.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::firmware {

// Download kinds 1-7, chosen by the Tool menu.
inline constexpr int kKindProgram = 1;
inline constexpr int kKindParameters = 2;
inline constexpr int kKindAllScanner = 3;
inline constexpr int kKindQuillonIbm = 4;
inline constexpr int kKindQuillonUsb = 5;
inline constexpr int kKindAllCradle = 6;
inline constexpr int kKindDfu = 7;

inline constexpr bool isValidKind(int kind) {
    return kind >= kKindProgram && kind <= kKindDfu;
}

// Largest firmware or package file the program reads.
inline constexpr std::uint64_t kMaxFirmwareFileSize = 64u * 1024 * 1024;

// Firmware files (*.BIN) are 10240 bytes of head and 5 bytes of tail around
// the whole-set payload of models 20, 23 and 24.
inline constexpr std::uint64_t kWholeSetHead = 10240;
inline constexpr std::uint64_t kWholeSetOverhead = 10245;

// The initial name of the file dialog for a kind and model.
std::string_view filePattern(int kind, int model);

// ---- Version and model texts in a firmware file ----

struct TextPlace {
    std::uint64_t offset = 0;
    std::size_t length = 0;
    std::uint64_t end() const { return offset + length; }
};

struct FileTextPlaces {
    TextPlace version;
    TextPlace model;
    std::uint64_t minimumLength = 0;  // besides the end of both texts
    char lastByte = 0;                // the byte the file must end with; 0: any
};

// Where a file of `kind` for `model` keeps its texts; nullopt when the file
// keeps none (then no file passes: the kind-1 file of models 20, 23, 24).
std::optional<FileTextPlaces> fileTextPlaces(int kind, int model);

// The code a model's file must hold in its model text for `kind`; empty
// when there is no test.
std::string_view fileModelCode(int kind, int model);

// The model the dialog works with once a file was checked: models 1-3 are
// all tested as model 2.
int fileCheckModel(int model);

// Why a firmware file was refused, or that it passed.
enum class FileVerdict {
    Passed,
    NoPlace,           // the kind and model keep no texts in their files
    TooShort,          // the file ends before its texts (or its minimum length)
    WrongLastByte,     // the file does not end with its kind's letter
    WrongCode,         // the model text does not hold the model's code
    WrongFirstLetter,  // models 6-9: the version does not begin with its kind's letter
    WrongDevice,       // the device answered as another model
};

struct FileCheck {
    FileVerdict verdict = FileVerdict::NoPlace;
    std::string downloadVersion;  // the version text, when the file holds one
    int model = 0;                // the dialog's model after the check
};

// The tests a firmware file passes on its own, whoever answered: its length,
// last byte and model code for `kind` and `model` (models 6-9 also the
// version's first letter). Passed when it passes them all. Every road that
// writes a maker's file runs these.
FileCheck checkFirmwareFileForModel(std::span<const std::uint8_t> file, int kind, int model);

// The same tests, then the model the device answered as (`detectedModel`,
// -1 for none) must be the file's, both taken as fileCheckModel() takes
// them (a Falquin answers for Brennock files).
FileCheck checkFirmwareFile(std::span<const std::uint8_t> file, int kind, int model,
                            int detectedModel);

// Model 10's file: its version is read at fixed places; empty when none.
std::string xandrelFileVersion(std::span<const std::uint8_t> file);

// ---- The payload each road sends ----

struct PayloadPlace {
    std::uint64_t start = 0;  // first byte sent
    std::uint64_t size = 0;   // bytes sent (what the size header announces)
};

// The payload of a firmware file of `length` bytes for the serial block
// transfer, the whole-set worker, the HID worker and the DFU road, or nullopt
// when the file is too short for its road (nothing past the end is ever
// sent). `currentVersion` decides the head of models 13 and 16.
std::optional<PayloadPlace> payloadPlace(int model, int kind, std::uint64_t length,
                                         std::string_view currentVersion);

// What fills a requested portion where the file has ended: the value of
// erased flash, so a device that writes the whole portion leaves the cells
// behind the firmware as an erased part holds them.
inline constexpr std::uint8_t kPortionFill = 0xFF;

// The answer to a device's request for `length` bytes at `offset` into the
// payload at `place` of `file`. A device that asks in fixed portions runs
// past the payload's end with its last one: the portion then carries what
// the file holds there (its tail) and kPortionFill for the rest. Every byte
// is the file's or the fill. The caller keeps `offset` within the payload.
std::vector<std::uint8_t> requestedPortion(std::span<const std::uint8_t> file,
                                           const PayloadPlace& place, std::uint64_t offset,
                                           std::size_t length);

// ---- Serial version queries ----

// The command of Ask (">!VR\r", ...) for `kind` and `model`.
std::string_view askVersionCommand(int kind, int model);
// The command of the model query run by Find.
std::string_view modelQueryCommand(int kind, int model);

// The current version that Ask reads from a reply for `kind`.
std::string askVersionFromReply(std::string_view reply, int kind, int model);

struct ModelQueryResult {
    int detectedModel = -1;
    std::optional<std::string> currentVersion;  // nullopt: left as it was
};

// The first model code found in a reply to the model query and the version
// it gives. `previousDetected` is kept where the reply says "Halvern" to a
// dialog that is not of models 23 or 24.
ModelQueryResult modelFromReply(std::string_view reply, int kind, int model, int previousDetected);

// Models 6-9 with kind 3 ask the cradle for its scanner (">!VS\r"); the
// code that tells that the scanner is not the cradle's pair; empty when
// no such check applies.
std::string_view mismatchedScannerCode(int detectedModel, int kind);

// The start-up model test of the dialog over RS-232 (reply to ">!VR\r").
bool setUpModelTestPasses(std::string_view reply, int model);

// The code text of a model in its DFU identity block and the blocks to
// upload (up to two; Find tries them in the other order for model 18).
struct DfuIdentity {
    std::uint16_t blocks[2] = {0, 0};
    int blockCount = 0;
    std::string_view code;
    std::string_view otherCode;  // a second accepted code (or empty)
    std::string_view fileCode;   // a third code only the file check accepts
};
std::optional<DfuIdentity> dfuIdentity(int model, bool forFileCheck);

// Whether a 16-byte identity block names `model`; the version is its first
// 8 bytes when it does.
std::optional<std::string> dfuIdentityVersion(std::span<const std::uint8_t> block, int model,
                                              bool forFileCheck);

// Models 14, 15 and 17-26: the models that may stand behind a DFU device.
bool isDfuModel(int model);
// Models 20, 23 and 24, whose whole set goes through the device's requests.
bool isWholeSetModel(int model);

// The text up to the first `mark` (empty when there is none).
std::string textBefore(std::string_view text, char mark);

}  // namespace brindle::firmware
