#pragma once
// The "Upgrade Firmware" dialog's work without its widgets: a package file
// (*.pkg) brings a cradle and the scanner standing in it to new firmware in
// four steps. When the cradle goes into USB DFU mode, its image goes in
// through the DFU road and the scanner's afterwards over USB-HID through the
// cradle; otherwise one serial transfer does both. Download blocks until
// the road ends; the dialog runs it in a worker and reads the bar and the
// step rows from its timer. Every box and question goes through the
// interaction seam.

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/interaction.h"
#include "app/settings_records.h"
#include "firmware/dfu_road.h"
#include "firmware/firmware_package.h"
#include "firmware/firmware_texts.h"
#include "firmware/serial_firmware.h"
#include "link/hid_link.h"
#include "link/serial_port_library.h"
#include "platform/clock.h"
#include "platform/dfu.h"

namespace brindle::firmware {

// The step list's rows, in order.
inline constexpr std::array<std::string_view, 4> UpgradeStepNames = {
    "Upgrade Cradle", "Connect device", "Search Scanner", "Upgrade Scanner"};

struct PackageServices {
    SerialPortLibrary& port;
    platform::Clock& clock;
    Interaction& ui;
    platform::usb::DfuBus& dfuBus;
    HidScanners& scanners;
    std::function<int()> chooseScanner;     // the scanner list: the index chosen
    std::function<void()> showUpgradeCode;  // the upgrade-code window, modal
    FirmwareTexts texts = firmwareTexts();
    std::filesystem::path tempParent{};  // where extracted images go (empty: the system's)
};

class PackageUpgrade {
public:
    PackageUpgrade(PackageServices services, int model, SerialPortSettings* serial);

    // Set-up: a USB device the user wants upgraded is switched into DFU
    // mode and looked for.
    void init();
    // Find with the chosen package; true when Download is enabled.
    bool findPackage(const std::filesystem::path& path);
    // The road; true when the dialog is to close (it stays after a failed
    // DFU phase or a search the user gave up).
    bool download();
    // Asks a running download to stop at its next step.
    void requestStop();

    bool downloadEnabled() const { return downloadEnabled_; }
    bool dfuFlag() const { return dfuFlag_; }
    const std::string& downloadVersion() const { return downloadVersion_; }
    const std::string& cradleVersion() const { return cradleVersion_; }
    int progressPercent() const;

    struct Row {
        std::string text;
        bool checked = false;
    };
    std::array<Row, 4> rows() const;

private:
    bool stopped() const { return stop_; }
    void setRow(int step, std::string_view state, bool checked = false);
    void rowPercent(int step, int percent);
    bool ask(const std::string& text);

    // Runs `attempt` until it finds what it looks for, `pause` apart; the
    // step's row shows "Searching", and "fail" with `question` after every
    // `perQuestion` tries.
    enum class Attempt { Found, NotYet, Error };
    enum class Search { Found, GaveUp, Error };
    Search search(int step, int perQuestion, const std::string& question,
                  platform::Clock::Duration pause, const std::function<Attempt()>& attempt);
    bool dfuRoad();
    bool searchAndUpgradeScanner();
    bool hidUpgradeScannerFile(bool newScanner);
    bool upgradeSerial();
    bool upgradeLumivoSerial();
    bool openSerial();
    std::string readSerial(int maxCount);
    std::string readUntilQuiet();
    // Mode 1; `entry1` through the library's second write entry.
    bool writeSerial(std::span<const std::uint8_t> bytes, bool entry1);
    bool writeSerial(std::string_view text, bool entry1);

    PackageServices s_;
    int model_;
    SerialPortSettings* serial_;
    bool dfuFlag_ = false;
    bool downloadEnabled_ = false;
    std::string cradleVersion_;
    std::string downloadVersion_;
    std::filesystem::path packagePath_;
    std::optional<FirmwarePackage> package_;
    std::unique_ptr<PrivateFolder> extracted_;
    std::filesystem::path cradleImage_;
    std::filesystem::path scannerImage_;
    DfuDownload dfu_;
    mutable SerialFirmwareRoad serialRoad_;
    std::atomic<int> progress_{0};
    // The serial transfer running (its kind; 0 none): the bar and its row
    // follow the serial road's progress then.
    std::atomic<int> serialPhase_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex rowsMutex_;
    std::array<Row, 4> rows_;
};

}  // namespace brindle::firmware
