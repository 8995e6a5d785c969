#pragma once
// The texts of the firmware download, in the interface language where the
// string table has them; the rest are English as the program writes them.

#include <string>

#include "platform/file.h"

namespace brindle::firmware {

struct FirmwareTexts {
    std::string caption;          // "Download Firmware"
    std::string fileNotFound;     // "File not found."
    std::string openFileFailure;  // "Open file failure."
    std::string deviceNotReady;   // "Device not ready."
    std::string downloadFailure;  // "Download firmware failure."
    std::string fileNotMatch;     // the file belongs to another device or model
    std::string cradleMismatch;   // cradle and scanner differ
    std::string checkSettings;    // "Download failure!\nPlease check your settings."
    std::string complete = "Download complete!!!";
    std::string noUpgradeDevice = "Cannot find upgrade device! Please try it again.";
    std::string upgradeScannerFirst =
        "Please upgrade scanner first!\r\nOtherwise there will be some error!";
};

// The texts in the current interface language.
FirmwareTexts firmwareTexts();

// What the download version field shows for a firmware file that cannot be
// read: "File not found." when there is no such file, otherwise why the file
// there cannot be used ("Not a regular file", "Larger than 64 MiB", the
// system's reason).
std::string unreadableFileText(const platform::FileContents& file, const FirmwareTexts& texts);

}  // namespace brindle::firmware
