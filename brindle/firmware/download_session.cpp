/*
 * Runs one firmware download for a model and kind, picking among four roads: the Xandrel engine
 * through its SDK, a whole-set scanner over HID, a DFU device through DfuDownload, or the serial
 * roads of SerialFirmwareRoad. The dialog's worker calls init, then askVersion and findFile as the
 * user asks, then download. Those calls share currentVersion_, downloadVersion_, downloadEnabled_,
 * detected_ and dfuFlag_: init or askVersion may switch the session onto the DFU road, and
 * findFile decides whether Download is enabled. requestStop and progressPercent are called while
 * the worker runs; cancel is called once it has ended.
 */
#include "firmware/download_session.h"

#include <cstring>
#include <iostream>
#include <thread>

#include "app/model_set.h"
#include "firmware/firmware_checks.h"
#include "firmware/firmware_package.h"
#include "firmware/hid_firmware.h"
#include "link/serial_link.h"
#include "link/talvane_sdk.h"
#include "link/xandrel_tables.h"
#include "models/imaging_session.h"

namespace brindle::firmware {

namespace {

using namespace std::chrono_literals;

// The wait between runDfu's onTimer steps, the same 300 ms as the dialog's timer.
constexpr auto kDfuPoll = 300ms;

// A view of the text's bytes, valid only as long as the text it views.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// True when `part` occurs anywhere in `text`; an empty `part` always matches.
bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The engine's version record: 856 bytes, size first, then the field mask;
// the second firmware revision text starts at byte 264.
constexpr std::size_t kVersionRecordBytes = 856;
// The config item that askVersion reads into the 856-byte record (214 int32 words).
constexpr std::uint32_t kVersionItem = 4;
// The revision's 128 bytes end at byte 392, well inside the record.
constexpr std::size_t kRevisionWaOffset = 264;
constexpr std::size_t kRevisionBytes = 128;

// The version a Xandrel engine's second firmware revision names ("" when it
// names none the dialog knows; the later test wins).
std::string xandrelEngineVersion(std::string_view revision) {
    // Both tests run, so a revision holding both numbers gives "1.81".
    std::string version;
    if (holds(revision, "62947713-218"))
        version = "2.18";
    if (holds(revision, "62947713-181"))
        version = "1.81";
    return version;
}

// The engine's link when the document's serial record names no rate the
// SDK takes (baud codes 0, 1, 8, 11) or an index out of range: its own
// 115200 8N1, with the SDK searching the other rates.
constexpr std::array<std::int32_t, 6> kEngineDefaultLink = {24, 115200, 8, 'N', 1, 1};

}  // namespace

// detected_ starts as the dialog's model; askVersion resets it, and the serial model query may
// change it.
FirmwareDownload::FirmwareDownload(DownloadServices services, int kind, int model,
                                   SerialPortSettings* serial)
    : s_(std::move(services)),
      kind_(kind),
      model_(model),
      serial_(serial),
      detected_(model),
      dfu_(s_.dfuBus, s_.clock, s_.ui, s_.texts),
      serialRoad_(s_.port, s_.clock, s_.ui, s_.texts, s_.installFolder) {}

bool FirmwareDownload::cradlePicture() const {
    // Models 6 to 9, the all-cradle kind and the DFU kind show the picture with the cradle.
    return ModelSet::range(6, 9).contains(model_) || kind_ == kKindAllCradle || kind_ == kKindDfu;
}

std::string FirmwareDownload::filePattern() const {
    return std::string(firmware::filePattern(kind_, model_));
}

int FirmwareDownload::progressPercent() const {
    // The SDK writes sdkPercent_ during kvxUpgradeFirmware; values above 100 are shown as 100.
    if (model_ == kXandrelModel)
        return static_cast<int>(std::min<std::uint32_t>(sdkPercent_, 100));
    if (dfuFlag_)
        return progress_;
    // The HID and whole-set cradle roads count bytes, so the count becomes a percentage here; the
    // 64-bit product keeps progress times 100 from overflowing, e.g. 3000 of 12000 gives 25, and a
    // size of 0 gives 0.
    if (isWholeSetModel(model_) && kind_ == kKindQuillonUsb) {
        const int size = hidProgress_.size;
        return size > 0 ? static_cast<int>(std::int64_t{hidProgress_.progress} * 100 / size) : 0;
    }
    // progress() is not const, hence the cast; the other serial roads already count in percent.
    auto& p = const_cast<SerialFirmwareRoad&>(serialRoad_).progress();
    if (isWholeSetModel(model_) && kind_ == kKindAllCradle) {
        const int size = p.size;
        return size > 0 ? static_cast<int>(std::int64_t{p.progress} * 100 / size) : 0;
    }
    return p.progress;
}

bool FirmwareDownload::openSerial(PortFlow flow, int tenth) {
    // False without serial settings, since there is no line to open.
    return serial_ && openFirmwarePort(s_.port, *serial_, flow, tenth);
}

bool FirmwareDownload::openSerialForQuery() {
    if (openSerial(PortFlow::Record))
        return true;
    s_.ui.message(portFailureText(s_.port, s_.texts.deviceNotReady), "", MessageIcon::Error);
    return false;
}

// Three outcomes: nullopt when the write fails, a reply of up to 100 bytes from the first of two
// reads 1500 ms apart that returns data, or an empty string when both reads return nothing. The
// port is closed and a box raised in the first and last cases; after a reply it stays open for the
// caller to close.
std::optional<std::string> FirmwareDownload::serialQuery(std::string_view command) {
    if (s_.port.PortWrite_Entry(1, static_cast<int>(command.size()), bytesOf(command).data()) ==
        0) {
        s_.port.PortClose_Entry();
        s_.ui.message(s_.texts.deviceNotReady, "", MessageIcon::Error);
        return std::nullopt;
    }
    for (int i = 0; i < 2; ++i) {
        s_.clock.sleep(1500ms);
        std::string reply(100, '\0');
        const int n = s_.port.PortRead_Entry(reinterpret_cast<std::uint8_t*>(reply.data()), 100);
        if (n > 0) {
            reply.resize(static_cast<std::size_t>(n));
            return reply;
        }
    }
    s_.port.PortClose_Entry();
    s_.ui.message(s_.texts.deviceNotReady, "", MessageIcon::Error);
    return std::string();
}

// Returns 0 when no HID scanner is listed; otherwise it returns enterFirmwareMode's result for the
// first or chosen scanner, with its answer in `text`. Callers take 1 as an answer.
int FirmwareDownload::hidEnter(std::string& text) {
    const int count = s_.scanners.EnumerateHidScanners(model_);
    if (count == 0)
        return 0;
    s_.scanners.setSelected(0);
    if (count > 1 && s_.chooseScanner)
        s_.scanners.setSelected(s_.chooseScanner());
    WaitCursor wait(s_.ui);
    HidFirmware hid(s_.scanners, s_.clock, s_.ui, s_.texts);
    return hid.enterFirmwareMode(text, false);
}

ImagerSdk& FirmwareDownload::sdk() {
    return s_.sdk ? *s_.sdk : programImagerSdk();
}

// An engine already connected is used as is; otherwise it connects on the record's port index,
// with negative indexes taken as 0.
bool FirmwareDownload::sdkConnect() {
    if (sdk().kvxEngineConnected() == 1)
        return true;
    const int port = serial_ ? serial_->portIndex : 0;
    if (sdk().kvxConnect(static_cast<std::uint32_t>(std::max(0, port)), sdkRecord_) == 0)
        return true;
    // A connection that failed holds no port: where the host port does not
    // take the record's line, that is said.
    const std::string refusal =
        serial_ && connectionRecord(*serial_) ? hostLineRefusal(s_.port, *serial_) : std::string();
    s_.ui.message(refusal.empty() ? s_.texts.checkSettings : refusal, s_.texts.caption,
                  MessageIcon::Error);
    return false;
}

// Logs the SDK's message for `result`, shows it, then disconnects so the next attempt connects
// anew.
void FirmwareDownload::sdkFailure(std::uint32_t result) {
    const std::string text = sdk().kvxGetErrorMessage(result);
    (s_.log ? *s_.log : std::cout) << "ErrorMessage: " << text << '\n';
    s_.ui.message(text, s_.texts.caption, MessageIcon::Error);
    sdk().kvxDisconnect();
}

bool FirmwareDownload::xandrelUpgrade() {
    if (!sdkConnect())
        return false;
    WaitCursor wait(s_.ui);
    sdkPercent_ = 0;
    // sdkUpgrading_ tells requestStop that kvxCancelIo can interrupt this call.
    sdkUpgrading_ = true;
    std::uint32_t result = sdk().kvxUpgradeFirmware(filePath_.string(), sdkPercent_);
    sdkUpgrading_ = false;
    // The engine's header and read-data display off again after the new
    // firmware; the SDK's result says whether the engine took each.
    for (const std::string_view command : {"dechdr0.", "shwnrd0."}) {
        // A failed upgrade sends neither command, and a failed command skips the next; the first
        // non-zero result is the one reported.
        if (result != 0)
            break;
        result = xandrel::exchangeMenuCommand(sdk(), command, 20).code();
    }
    if (result != 0) {
        sdkFailure(result);
        return false;
    }
    sdk().kvxDisconnect();
    s_.ui.message(s_.texts.complete, "", MessageIcon::Information);
    return true;
}

bool FirmwareDownload::init() {
    // The Xandrel engine needs no set-up beyond the link record that sdkConnect uses.
    if (model_ == kXandrelModel) {
        sdkRecord_ =
            serial_ ? connectionRecord(*serial_).value_or(kEngineDefaultLink) : kEngineDefaultLink;
        return true;
    }
    if (isWholeSetModel(model_) && kind_ == kKindQuillonUsb) {
        std::string text;
        if (hidEnter(text) == 1) {
            // The version is the text before the first '/'; what follows may name the scanner's
            // model.
            currentVersion_ = textBefore(text, '/');
            const auto k = text.find('/');
            if (k != std::string::npos && k <= text.size()) {
                const auto tail = std::string_view(text).substr(text.size() - k);
                if (tail == "/Pulvane")
                    detected_ = 20;
                else if (tail == "/Halvern")
                    detected_ = 23;
                else if (tail == "/Quesny")
                    detected_ = 24;
            }
        }
        return true;
    }
    if (!isDfuModel(model_))
        return true;
    // The DFU kind follows the 'U' report that switched the scanner; the 5000 ms let it come back
    // as a DFU device before it is looked for.
    if (kind_ == kKindDfu) {
        {
            WaitCursor wait(s_.ui);
            s_.clock.sleep(5000ms);
        }
        if (!dfu_.findDevicePath()) {
            s_.ui.message(s_.texts.noUpgradeDevice, "", MessageIcon::Warning);
            return false;
        }
        dfuFlag_ = true;
        // askVersion's result is not needed here: a missing identity already raised its box.
        askVersion();
        if (model_ == 20) {
            const auto c = currentVersion_.find("C-");
            if (c != std::string::npos) {
                // Up to five characters after "C-" are read as a number, e.g. "C-1.10" gives 110,
                // which is at least 106 and raises the warning.
                const double number = std::atof(currentVersion_.substr(c + 2, 5).c_str());
                if (static_cast<long>(number * 100) >= 106)
                    s_.ui.message(s_.texts.upgradeScannerFirst, "", MessageIcon::Warning);
            }
        }
        return true;
    }
    // A DFU device already present takes the DFU road whatever the kind.
    if (dfu_.findDevicePath()) {
        dfuFlag_ = true;
        return true;
    }
    // These take no RS-232 start-up query and stay on their own roads.
    if (model_ == 16 || (isWholeSetModel(model_) && kind_ != kKindAllCradle))
        return true;
    // The start-up query over RS-232, then the loader's call.
    if (openSerial(PortFlow::None, 2)) {
        // The ">!VR\r" query padded with zeros to the 10 bytes written.
        const std::string query(">!VR\r\0\0\0\0\0", 10);
        s_.port.PortWrite_Entry(1, 10, bytesOf(query).data());
        s_.clock.sleep(200ms);
        // A reply of up to 40 bytes for models 17, 20 and 23, 20 for the others; a negative read
        // count leaves it empty.
        const int max = model_ == 17 || model_ == 20 || model_ == 23 ? 40 : 20;
        std::string reply(static_cast<std::size_t>(max), '\0');
        reply.resize(static_cast<std::size_t>(std::max(
            0, s_.port.PortRead_Entry(reinterpret_cast<std::uint8_t*>(reply.data()), max))));
        if (setUpModelTestPasses(reply, model_)) {
            const auto call = bootLoaderCall(kKindAllScanner);
            sentToLoader_ =
                s_.port.PortWrite_Entry(1, static_cast<int>(call.size()), call.data()) != 0;
            s_.clock.sleep(50ms);
            std::string answer(10, '\0');
            answer.resize(static_cast<std::size_t>(std::max(
                0, s_.port.PortRead_Entry(reinterpret_cast<std::uint8_t*>(answer.data()), 10))));
            // A loader that answers "USBI" comes back over USB, so the DFU road is taken after
            // 2000 ms.
            if (holds(answer, "USBI")) {
                dfuFlag_ = true;
                s_.clock.sleep(2000ms);
            }
        }
        s_.port.PortClose_Entry();
    } else {
        // No line could be opened, so the user's settings stay as they are.
        return true;
    }
    s_.clock.sleep(1000ms);
    // The boot loader answers at 115200 8N1: the record goes there only
    // when the scanner was sent to it. A scanner that failed the test
    // heard nothing that moves it and stays on the user's line.
    if (sentToLoader_) {
        // The user's settings are kept so that giveLineBack can restore them when no download
        // begins.
        userLine_ = *serial_;
        serial_->baudCode = 13;
        serial_->dataBitsIndex = 1;
        serial_->parityIndex = 0;
        serial_->stopBitsIndex = 0;
    }
    return true;
}

// Takes the version from the device's identity block. A whole-set cradle that answers is
// thereafter treated as the DFU kind. Returns whether a version came.
bool FirmwareDownload::dfuAsk() {
    const auto version = dfu_.identityVersion(model_, false);
    if (version) {
        currentVersion_ = *version;
        if (isWholeSetModel(model_) && kind_ == kKindAllCradle)
            kind_ = kKindDfu;
    }
    // A file already found enables Download at once for these models, since the version came from
    // the DFU device.
    if ((model_ == 15 || model_ == 17 || model_ == 18 ||
         (isWholeSetModel(model_) && kind_ == kKindDfu)) &&
        !downloadVersion_.empty()) {
        downloadEnabled_ = true;
        dfuFlag_ = true;
    }
    return version.has_value();
}

// A false result makes the dialog close, so failures that have already raised their own box return
// true and leave the dialog open.
bool FirmwareDownload::askVersion() {
    detected_ = model_;
    if (model_ == kXandrelModel) {
        if (!sdkConnect())
            return true;
        std::array<std::int32_t, kVersionRecordBytes / 4> record{};
        // The record's first word is its size and the second its field mask, set to 0xFF.
        record[0] = static_cast<std::int32_t>(kVersionRecordBytes);
        record[1] = 0xFF;
        if (const std::uint32_t result = sdk().kvxReadConfigItem(0, kVersionItem, record)) {
            sdkFailure(result);
            return true;
        }
        char revision[kRevisionBytes];
        std::memcpy(revision, reinterpret_cast<const char*>(record.data()) + kRevisionWaOffset,
                    kRevisionBytes);
        // strnlen bounds the text to the 128 bytes even when no terminator is among them.
        currentVersion_ =
            xandrelEngineVersion(std::string_view(revision, strnlen(revision, kRevisionBytes)));
        return true;
    }
    if (isWholeSetModel(model_) && kind_ == kKindQuillonUsb) {
        // No scanner, or one that did not answer, is said as a serial
        // device that does not answer is: Ask never ends without a word.
        std::string text;
        const int entered = hidEnter(text);
        if (entered == 1)
            currentVersion_ = textBefore(text, '/');
        else if (entered == 0)
            s_.ui.message(s_.texts.deviceNotReady, "", MessageIcon::Error);
        return true;
    }
    if (isDfuModel(model_) && dfu_.findDevicePath()) {
        // A device whose identity block does not name the model (or cannot
        // be read) gives no version; models without an identity have none
        // to give.
        if (!dfuAsk() && dfuIdentity(model_, false))
            s_.ui.message(s_.texts.deviceNotReady, "", MessageIcon::Error);
        return true;
    }
    WaitCursor wait(s_.ui);
    if (!openSerialForQuery())
        return false;
    // Returns false when the port or the write fails; an empty reply leaves the version unchanged,
    // serialQuery having closed the port.
    const auto reply = serialQuery(askVersionCommand(kind_, model_));
    if (!reply)
        return false;
    if (!reply->empty()) {
        currentVersion_ = askVersionFromReply(*reply, kind_, model_);
        s_.port.PortClose_Entry();
    }
    return true;
}

// Reads the device's model and version over the serial line and, for a pairing that may not match,
// asks the scanner's code with ">!VS\r" and warns when the reply holds it. False only when the
// port or a query fails.
bool FirmwareDownload::queryDeviceModelSerial() {
    if (!openSerialForQuery())
        return false;
    const auto reply = serialQuery(modelQueryCommand(kind_, model_));
    if (!reply) {
        s_.port.PortClose_Entry();
        return false;
    }
    if (reply->empty())
        return true;
    const auto found = modelFromReply(*reply, kind_, model_, detected_);
    detected_ = found.detectedModel;
    if (found.currentVersion)
        currentVersion_ = *found.currentVersion;
    const auto paired = mismatchedScannerCode(detected_, kind_);
    if (!paired.empty()) {
        const auto scanner = serialQuery(">!VS\r");
        if (!scanner) {
            s_.port.PortClose_Entry();
            return false;
        }
        if (holds(*scanner, paired))
            s_.ui.message(s_.texts.cradleMismatch, s_.texts.caption, MessageIcon::Warning);
    }
    s_.port.PortClose_Entry();
    return true;
}

// Reads the file and decides downloadVersion_ and downloadEnabled_. It returns false only when a
// device query it depends on fails; a refused file returns true after its box.
bool FirmwareDownload::findFile(const std::filesystem::path& path) {
    filePath_ = path;
    downloadEnabled_ = false;
    const platform::FileContents read = platform::readRegularFile(path, kMaxFirmwareFileSize);
    const std::vector<std::uint8_t>* file = read.ok() ? &read.bytes : nullptr;
    if (model_ == kXandrelModel) {
        if (!file) {
            // An unreadable file shows why in the version field, with Download left disabled.
            downloadVersion_ = unreadableFileText(read, s_.texts);
            return true;
        }
        // A file that names no version the engine's firmware files carry is
        // refused as the other models refuse a file: the user learns why
        // Download stays disabled.
        downloadVersion_ = xandrelFileVersion(*file);
        downloadEnabled_ = !downloadVersion_.empty();
        if (!downloadEnabled_)
            s_.ui.message(s_.texts.fileNotMatch, "", MessageIcon::Error);
        return true;
    }
    // These models, and models 20 and 23 when they come as the DFU kind, have their files read as
    // DFU files.
    const bool dfuTest = ModelSet::of({14, 15, 18, 19, 21, 22, 24, 25, 26}).contains(model_) ||
                         ((model_ == 20 || model_ == 23) && kind_ == kKindDfu);
    if (dfuTest)
        downloadVersion_.clear();
    if (dfuTest && dfuFlag_) {
        // The file is read for the device that stands behind the road: its
        // model's tests, the ids its DFU suffix names and the device's memory.
        if (dfu_.findDevicePath())
            dfu_.readMapping();
        const auto image =
            file ? dfu_.readFile(*file, model_, kind_, currentVersion_).image : std::nullopt;
        if (!image) {
            downloadVersion_.clear();
            s_.ui.message(s_.texts.fileNotMatch, "", MessageIcon::Error);
            return true;
        }
        // At most eight characters of the file's version are shown.
        downloadVersion_ = image->version.substr(0, 8);
        const bool noIdentity = model_ == 16 || model_ == 26;
        // Models 16 and 26 have no identity block to check; all others must name the model in it.
        downloadEnabled_ = noIdentity || dfu_.identityVersion(model_, true).has_value();
        if (!downloadEnabled_)
            s_.ui.message(s_.texts.fileNotMatch, "", MessageIcon::Error);
        return true;
    }
    // The Lumivo model needs the device's version before its file is checked.
    if (model_ == kLumivoModel && !askVersion())
        return false;
    if (!file) {
        downloadVersion_ = unreadableFileText(read, s_.texts);
        return true;
    }
    // Without a version from Ask the device's model is queried first, since the file test depends
    // on detected_.
    if (currentVersion_.empty() && model_ != kLumivoModel && !queryDeviceModelSerial())
        return false;
    const auto check = checkFirmwareFile(*file, kind_, model_, detected_);
    // The file check may settle on another model, and the session follows it.
    model_ = check.model;
    downloadVersion_ = check.downloadVersion;
    downloadEnabled_ = check.verdict == FileVerdict::Passed;
    if (!downloadEnabled_)
        s_.ui.message(s_.texts.fileNotMatch, "", MessageIcon::Error);
    return true;
}

// Finds the device, reads its layout and file, then launches the erase; every 300 ms onTimer moves
// the bar and starts the next phase. The loop ends true at Complete, false at Failed, Idle or a
// stop request, leaving the device's return to cancel().
bool FirmwareDownload::runDfu() {
    if (!dfu_.findDevicePath()) {
        s_.ui.message(s_.texts.deviceNotReady, s_.texts.caption, MessageIcon::Error);
        return false;
    }
    dfu_.readMapping();
    const auto file = readFirmwareFile(filePath_, kMaxFirmwareFileSize);
    if (!file) {
        s_.ui.message(s_.texts.fileNotMatch, s_.texts.caption, MessageIcon::Error);
        return false;
    }
    if (!dfu_.launchFromFile(*file, model_, kind_, currentVersion_))
        return false;
    progress_ = 0;
    for (;;) {
        s_.clock.sleep(kDfuPoll);
        if (stop_)
            return false;
        // onTimer takes the progress by reference, so it goes through a local int and back.
        int progress = progress_;
        const auto tick = dfu_.onTimer(progress);
        progress_ = progress;
        if (tick == DfuDownload::Tick::Complete)
            return true;
        if (tick != DfuDownload::Tick::Running)
            return false;
    }
}

bool FirmwareDownload::download() {
    stop_ = false;
    // From here on giveLineBack leaves the loader's line in the serial settings.
    downloadBegan_ = true;
    if (model_ == kXandrelModel)
        return xandrelUpgrade();
    if (isWholeSetModel(model_) && kind_ == kKindQuillonUsb) {
        hidProgress_.clear();
        HidFirmware hid(s_.scanners, s_.clock, s_.ui, s_.texts);
        return hid.download(filePath_, hidProgress_, &stop_);
    }
    if (isDfuModel(model_) && dfuFlag_)
        return runDfu();
    if (!openSerial(PortFlow::None)) {
        s_.ui.message(portFailureText(s_.port, s_.texts.deviceNotReady), s_.texts.caption,
                      MessageIcon::Error);
        return false;
    }
    serialRoad_.progress().clear();
    // Whole-set models first, then models 13 to 25 by blocks; the rest go through the boot loader
    // on the port number their settings give.
    if (isWholeSetModel(model_))
        return serialRoad_.wholeSetTransfer(kind_, model_, filePath_);
    if (ModelSet::range(13, 25).contains(model_))
        return serialRoad_.blockTransfer(kind_, model_, filePath_, currentVersion_);
    return serialRoad_.bootLoaderTransfer(kind_, model_, filePath_,
                                          portOpenArguments(*serial_).portNumber);
}

// Called from the dialog's thread while the worker runs: the worker's loops watch stop_, and an
// SDK upgrade in progress is cancelled directly.
void FirmwareDownload::requestStop() {
    stop_ = true;
    if (sdkUpgrading_)
        sdk().kvxCancelIo();
    serialRoad_.requestStop();
}

void FirmwareDownload::giveLineBack() {
    // The user's line comes back only if a download never began.
    if (userLine_ && !downloadBegan_)
        *serial_ = *userLine_;
    userLine_.reset();
}

void FirmwareDownload::cancel() {
    // A DFU device is sent back to its application; the serial line is untouched.
    if (dfuFlag_ && isDfuModel(model_)) {
        dfu_.cancel();
        giveLineBack();
        return;
    }
    if (model_ == kXandrelModel) {
        if (sdk().kvxEngineConnected() == 1)
            sdk().kvxDisconnect();
        return;
    }
    // Other devices are sent ">!EXIT\r" on the record's line, given 1500 ms, then the port is
    // closed.
    if (!openSerial(PortFlow::Record)) {
        s_.port.PortClose_Entry();
        return;
    }
    const std::string_view exit = ">!EXIT\r";
    const bool exitSent =
        s_.port.PortWrite_Entry(1, static_cast<int>(exit.size()), bytesOf(exit).data()) != 0;
    s_.clock.sleep(1500ms);
    s_.port.PortClose_Entry();
    // The user's line is restored only when the exit reached the port.
    if (exitSent)
        giveLineBack();
}

}  // namespace brindle::firmware
