#pragma once
// The "Change Firmware" dialog's work without its widgets: set-up, Ask
// (the device's current version), Find (the file's checks), Download (the
// road by model, kind and link) and Cancel. Download blocks until the road
// ends; the dialog runs it in a worker and reads progressPercent() from its
// timer. Every box goes through the interaction seam.

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/interaction.h"
#include "app/settings_records.h"
#include "firmware/dfu_road.h"
#include "firmware/firmware_texts.h"
#include "firmware/serial_firmware.h"
#include "link/hid_link.h"
#include "link/imager_sdk.h"
#include "link/serial_port_library.h"
#include "platform/clock.h"
#include "platform/dfu.h"

namespace brindle::firmware {

struct DownloadServices {
    SerialPortLibrary& port;
    platform::Clock& clock;
    Interaction& ui;
    platform::usb::DfuBus& dfuBus;
    HidScanners& scanners;
    std::filesystem::path installFolder;
    std::function<int()> chooseScanner;  // the scanner list: the index chosen
    FirmwareTexts texts = firmwareTexts();
    ImagerSdk* sdk = nullptr;     // the Xandrel upgrade (null: the program's SDK)
    std::ostream* log = nullptr;  // the SDK's error texts (null: standard output)
};

class FirmwareDownload {
public:
    FirmwareDownload(DownloadServices services, int kind, int model, SerialPortSettings* serial);

    // Set-up; false when the dialog ends at once (cancel). For the serial
    // models that can be sent to their boot loader it asks the scanner
    // which model it is (">!VR"); one that passes the model's test is sent
    // to its loader, and the serial record moves to the loader's 115200 8N1.
    bool init();
    // Picture of a scanner in its cradle (else a handheld scanner).
    bool cradlePicture() const;
    std::string filePattern() const;

    // Ask; false when the dialog is to close (cancel).
    bool askVersion();
    // Find with the chosen file; false when the dialog is to close.
    bool findFile(const std::filesystem::path& path);
    bool downloadEnabled() const { return downloadEnabled_; }

    // The road; true when the dialog closes with OK.
    bool download();
    // Asks a running download to stop (from the UI thread while the worker
    // runs); then cancel() after the worker was joined.
    void requestStop();
    // Ends what set-up started: the DFU device let go, the engine
    // disconnected, or ">!EXIT" to a serial scanner (giveLineBack).
    void cancel();

    int progressPercent() const;

    int kind() const { return kind_; }
    int model() const { return model_; }
    int detectedModel() const { return detected_; }
    bool dfuFlag() const { return dfuFlag_; }
    const std::string& currentVersion() const { return currentVersion_; }
    const std::string& downloadVersion() const { return downloadVersion_; }
    const std::filesystem::path& filePath() const { return filePath_; }

private:
    bool openSerial(PortFlow flow, int tenth = 0);
    // Ask's and Find's open, with the record's flow control: a port that
    // cannot be opened says "Device not ready." before the dialog closes.
    bool openSerialForQuery();
    // Writes a query, reads after 1500 ms and once more; empty after the
    // box when nothing came; nullopt after the box when the write failed
    // (the port is then closed).
    std::optional<std::string> serialQuery(std::string_view command);
    bool queryDeviceModelSerial();
    // The HID scanner's firmware mode: 1 with its text, 0 when no scanner
    // is there or it did not answer (nothing said yet), -1 when the failure
    // was reported.
    int hidEnter(std::string& text);
    // The DFU device's identity: whether it named the model.
    bool dfuAsk();
    ImagerSdk& sdk();
    // Connects the engine unless it is; false after the box.
    bool sdkConnect();
    // The SDK's text of a failed call: printed, shown, then disconnected.
    void sdkFailure(std::uint32_t result);
    bool xandrelUpgrade();
    bool runDfu();
    // A scanner that set-up sent to its boot loader and that leaves it
    // before any download began (">!EXIT", or the USB loader let go) runs
    // its own line again, the line the user had: the record goes back to
    // it. After a download the record stays where the road left it.
    void giveLineBack();

    DownloadServices s_;
    int kind_;
    int model_;
    SerialPortSettings* serial_;
    int detected_ = -1;
    bool dfuFlag_ = false;
    bool downloadEnabled_ = false;
    std::string currentVersion_;
    std::string downloadVersion_;
    std::filesystem::path filePath_;
    std::atomic<int> progress_{0};
    DfuDownload dfu_;
    SerialFirmwareRoad serialRoad_;
    FirmwareProgress hidProgress_;
    std::atomic<bool> stop_{false};
    // The Xandrel engine: its connection record and the upgrade's percent.
    std::array<std::int32_t, 6> sdkRecord_{};
    std::atomic<std::uint32_t> sdkPercent_{0};
    std::atomic<bool> sdkUpgrading_{false};
    // Set-up's boot-loader call was written: the scanner runs its loader at
    // 115200 8N1, and the record was moved there from userLine_.
    bool sentToLoader_ = false;
    std::optional<SerialPortSettings> userLine_;
    bool downloadBegan_ = false;
};

}  // namespace brindle::firmware
