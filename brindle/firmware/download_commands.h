#pragma once
// What the Tool menu's "Download All" commands decide before the firmware
// dialog opens: whether a USB-HID scanner is upgraded, and whether it is
// first switched into its DFU mode by the 'U' feature report.

#include <functional>

#include "app/interaction.h"
#include "link/hid_link.h"
#include "platform/clock.h"

namespace brindle::firmware {

struct DownloadCommandServices {
    HidScanners& scanners;
    platform::Clock& clock;
    Interaction& ui;
    std::string caption;                 // the program's title
    std::function<int()> chooseScanner;  // the scanner list: the index chosen
};

// "Download All(Scanner)": kind 3, 5 (models 20, 23, 24 with a HID
// scanner) or 7 (the others of models 14, 15, 17-26 after the switch and
// 2000 ms).
int downloadAllScannerKind(int model, const DownloadCommandServices& s);
// "Download All(Cradle)": kind 6, or 7 for models 20, 23, 24 after the
// switch.
int downloadAllCradleKind(int model, const DownloadCommandServices& s);

// The kinds of the other download commands.
inline constexpr int kProgramCommandKind = 1;
inline constexpr int kParametersCommandKind = 2;
inline constexpr int kQuillonIbmCommandKind = 4;
inline constexpr int kQuillonUsbCommandKind = 5;

}  // namespace brindle::firmware
