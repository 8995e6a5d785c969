#include "firmware/download_commands.h"

#include "app/model_set.h"
#include "firmware/firmware_checks.h"

namespace brindle::firmware {

namespace {

using namespace std::chrono_literals;

const std::string kUpgradeHidScanner = "Do you want to upgrade your HID scanner?";
const std::string kUpgradeUsbDevice = "Do you want to upgrade your USB device?";
const std::string kSwitchRefused =
    "Please check Device Manager and wait for device to switch to DFU mode.";

// Selects the scanner to upgrade: the first, or the one chosen from the
// list when there are several.
void selectScanner(const DownloadCommandServices& s, int count) {
    s.scanners.setSelected(0);
    if (count > 1 && s.chooseScanner)
        s.scanners.setSelected(s.chooseScanner());
}

// Sends {report id, 'U'}, the rest zero; the device leaves HID and comes
// back as a DFU device.
void switchToDfu(const DownloadCommandServices& s) {
    HidFeatureReport report = hidCommandReport("U");
    if (!s.scanners.writeReport(report))
        s.ui.message(kSwitchRefused, s.caption, MessageIcon::None);
}

}  // namespace

int downloadAllScannerKind(int model, const DownloadCommandServices& s) {
    if (!isDfuModel(model))
        return kKindAllScanner;
    const int count = s.scanners.EnumerateHidScanners(model);
    if (count == 0)
        return kKindAllScanner;
    if (!s.ui.askOkCancel(kUpgradeHidScanner, s.caption, MessageIcon::Question))
        return kKindAllScanner;
    selectScanner(s, count);
    if (isWholeSetModel(model))
        return kKindQuillonUsb;
    switchToDfu(s);
    WaitCursor wait(s.ui);
    s.clock.sleep(2000ms);
    return kKindDfu;
}

int downloadAllCradleKind(int model, const DownloadCommandServices& s) {
    if (!isWholeSetModel(model))
        return kKindAllCradle;
    const int count = s.scanners.EnumerateHidScanners(model);
    if (count == 0)
        return kKindAllCradle;
    if (!s.ui.askOkCancel(kUpgradeUsbDevice, s.caption, MessageIcon::Question))
        return kKindAllCradle;
    selectScanner(s, count);
    switchToDfu(s);
    { WaitCursor wait(s.ui); }
    return kKindDfu;
}

}  // namespace brindle::firmware
