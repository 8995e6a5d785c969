/*
 * Fills the firmware download's texts from the string table and picks the message for a firmware
 * file that cannot be read.
 */
#include "firmware/firmware_texts.h"

#include <cerrno>

#include "firmware/firmware_checks.h"
#include "res/ids.h"
#include "res/strings.h"

namespace brindle::firmware {

FirmwareTexts firmwareTexts() {
    FirmwareTexts t;
    // Only these eight come from the string table; the other members keep their English defaults.
    t.caption = res::loadStringBytes(res::str::kDownloadFirmwareCaption);
    t.fileNotFound = res::loadStringBytes(res::str::kFileNotFound);
    t.openFileFailure = res::loadStringBytes(res::str::kOpenFileFailure);
    t.deviceNotReady = res::loadStringBytes(res::str::kFirmwareDeviceNotReady);
    t.downloadFailure = res::loadStringBytes(res::str::kDownloadFirmwareFailure);
    t.fileNotMatch = res::loadStringBytes(res::str::kFileNotMatch);
    t.cradleMismatch = res::loadStringBytes(res::str::kCradleScannerMismatch);
    t.checkSettings = res::loadStringBytes(res::str::kDownloadFailureCheckSettings);
    return t;
}

std::string unreadableFileText(const platform::FileContents& file, const FirmwareTexts& texts) {
    // ENOTDIR counts as missing too; every other case, a too-large file included, gets the file's
    // own reason with the 64 MiB limit.
    if (file.status == platform::FileStatus::OpenFailed &&
        (file.systemError == ENOENT || file.systemError == ENOTDIR))
        return texts.fileNotFound;
    return file.reason(kMaxFirmwareFileSize);
}

}  // namespace brindle::firmware
