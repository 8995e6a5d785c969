#include "firmware/firmware_texts.h"

#include "res/ids.h"
#include "res/strings.h"

namespace brindle::firmware {

FirmwareTexts firmwareTexts() {
    FirmwareTexts t;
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

}  // namespace brindle::firmware
