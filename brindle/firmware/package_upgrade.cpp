/*
 * Carries out a package upgrade of a cradle and the scanner in it on the dialog's worker thread,
 * and keeps four step rows and a percent that the dialog polls. init enumerates HID scanners, may
 * read a Lumivo cradle's version, sends the chosen device a switch report and records whether a
 * DFU device appeared. findPackage checks the package and, for Pulvane, extracts its cradle and
 * scanner images into a private folder. download then takes the DFU road followed by a HID scanner
 * transfer when DFU was found, or a serial road otherwise. rows_ sits behind rowsMutex_ because
 * the worker writes it while the dialog reads it. requestStop sets stop_ and asks the serial road
 * to stop; the loops here check stopped() and leave on their own.
 */
#include "firmware/package_upgrade.h"

#include <algorithm>
#include <cstring>

#include "firmware/firmware_checks.h"
#include "firmware/hid_firmware.h"
#include "link/serial_link.h"

namespace brindle::firmware {

namespace {

using namespace std::chrono_literals;

constexpr int kPulvane = 20;
constexpr int kLumivo = 17;
// With the 500 ms pause in init, seven looks give a DFU device about 3.5 seconds to appear.
constexpr int kDfuLooks = 7;
// After this many failed attempts, search asks whether to keep looking; at 500 ms per HID attempt,
// that is a question roughly every 10 seconds.
constexpr int kHidTriesPerQuestion = 20;
constexpr int kSerialTriesPerQuestion = 10;
constexpr auto kDfuPoll = 300ms;

const std::string kUpgradeUsbDevice = "Do you want to upgrade your USB device?";
const std::string kNoDfuMode = "It cannot get into DFU mode.\r\nTry use comport.";
const std::string kNoDevice = "Cannot find device!\r\nContinue to search?";
const std::string kNoScanner =
    "Cannot find scanner!\r\nCheck the scanner connect to cradle\r\nContinue to search?";
const std::string kWaitingHid =
    "Waiting connection!\r\nIf reader connect to cradle press \"Yes\" to continue!";
const std::string kWaitingSerial =
    "Waiting connection!\r\nIf reader connect to cradle, press \"Yes\" to continue!";
const std::string kInvalidScanner = "Invalid scanner firmware!\r\nUpgrade Fail!";

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The head and tail of a scanner or cradle image that are not sent.
constexpr std::uint64_t kImageHead = 10240;
constexpr std::uint64_t kImageTail = 5;

}  // namespace

// dfu_ and serialRoad_ are built from members of s_, so s_ must be declared before them for the
// moved services to be in place. Each row starts as its bare step name.
PackageUpgrade::PackageUpgrade(PackageServices services, int model, SerialPortSettings* serial)
    : s_(std::move(services)),
      model_(model),
      serial_(serial),
      dfu_(s_.dfuBus, s_.clock, s_.ui, s_.texts),
      serialRoad_(s_.port, s_.clock, s_.ui, s_.texts, {}) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].text = std::string(UpgradeStepNames[i]);
}

// In the cradle phase the road counts bytes, so 3000 of 12000 gives 25. The product is taken in 64
// bits so that progress * 100 cannot overflow an int, and a size of 0 gives 0. In the scanner
// phase the road's value is used as a percent as it stands; outside a phase, progress_ is used.
int PackageUpgrade::progressPercent() const {
    auto& p = serialRoad_.progress();
    switch (serialPhase_.load()) {
        case kKindAllCradle: {
            const int size = p.size;
            return size > 0 ? static_cast<int>(std::int64_t{p.progress} * 100 / size) : 0;
        }
        case kKindAllScanner:
            return p.progress;
        default:
            return progress_;
    }
}

std::array<PackageUpgrade::Row, 4> PackageUpgrade::rows() const {
    // Phase and percent are taken before the lock. During a serial phase the cradle's row 0 or the
    // scanner's row 3 gets the live percent, for example the step name followed by dots and "42%".
    // A copy is returned, so the caller holds no lock.
    const int phase = serialPhase_;
    const int percent = progressPercent();
    std::lock_guard lock(rowsMutex_);
    auto rows = rows_;
    if (phase != 0) {
        const std::size_t step = phase == kKindAllCradle ? 0 : 3;
        rows[step].text =
            std::string(UpgradeStepNames[step]) + ".........." + std::to_string(percent) + "%";
    }
    return rows;
}

void PackageUpgrade::setRow(int step, std::string_view state, bool checked) {
    std::lock_guard lock(rowsMutex_);
    auto& row = rows_[static_cast<std::size_t>(step)];
    row.text = std::string(UpgradeStepNames[static_cast<std::size_t>(step)]) + ".........." +
               std::string(state);
    // A row's check mark is sticky: a later "fail" or percent leaves a step that was once done
    // still checked.
    row.checked = row.checked || checked;
}

void PackageUpgrade::rowPercent(int step, int percent) {
    // Keeping progress_ in step with the row means progressPercent shows the same number outside a
    // serial phase.
    progress_ = percent;
    setRow(step, std::to_string(percent) + "%");
}

bool PackageUpgrade::ask(const std::string& text) {
    return s_.ui.askYesNo(text, s_.texts.caption, MessageIcon::Question);
}

void PackageUpgrade::init() {
    const int count = s_.scanners.EnumerateHidScanners(model_);
    // With no scanner, or a cancelled question, init returns with dfuFlag_ false, so download
    // later takes the serial road.
    if (count == 0 ||
        !s_.ui.askOkCancel(kUpgradeUsbDevice, s_.texts.caption, MessageIcon::Question))
        return;
    s_.scanners.setSelected(0);
    if (count > 1 && s_.chooseScanner)
        s_.scanners.setSelected(s_.chooseScanner());
    if (model_ == kLumivo) {
        // The explicit length keeps the trailing NUL in the command. The reply's text from byte
        // 25, at most 8 characters and stopping at a NUL, becomes the cradle version that dfuRoad
        // compares against the package.
        HidFeatureReport query = hidCommandReport(std::string_view("!VC\0", 4));
        s_.scanners.writeReport(query);
        s_.clock.sleep(200ms);
        HidFeatureReport reply{};
        if (s_.scanners.readReport(reply)) {
            const auto* p = reinterpret_cast<const char*>(reply.data() + 25);
            cradleVersion_.assign(p, strnlen(p, 8));
        }
    }
    const std::string product = s_.scanners.selectedProductText();
    HidFeatureReport dfuSwitch =
        hidCommandReport(model_ == kLumivo && product == "Lumivo\t" ? "W" : "U");
    s_.scanners.writeReport(dfuSwitch);
    for (int i = 0; i < kDfuLooks && !dfuFlag_; ++i) {
        s_.clock.sleep(500ms);
        dfuFlag_ = dfu_.findDevicePath();
    }
    if (!dfuFlag_)
        s_.ui.message(kNoDfuMode, s_.texts.caption, MessageIcon::Warning);
}

bool PackageUpgrade::findPackage(const std::filesystem::path& path) {
    // Cleared first, so any failure below leaves Download disabled and no old package in use.
    downloadEnabled_ = false;
    package_.reset();
    const auto file = readFirmwareFile(path, kMaxFirmwareFileSize);
    if (model_ == kPulvane || model_ == kLumivo) {
        // A file that could not be read is reported with the same "file does not match" error as a
        // bad package.
        const auto read = file ? readFirmwarePackage(*file, model_)
                               : PackageReadResult{{}, PackageError::TooShort};
        if (read.package)
            downloadVersion_ = read.package->downloadVersion;
        if (!read.package) {
            s_.ui.message(s_.texts.fileNotMatch, "", MessageIcon::Error);
            return false;
        }
        package_ = read.package;
        if (model_ == kPulvane) {
            // Earlier images go with their folder.
            extracted_.reset();
            cradleImage_.clear();
            scannerImage_.clear();
            auto folder = std::make_unique<PrivateFolder>(s_.tempParent);
            const auto cradle = folder->path() / "package.c";
            const auto scanner = folder->path() / "package.s";
            // On failure the new folder goes out of scope here with whatever it holds, and the
            // image paths stay cleared.
            if (!folder->valid() || !extractImage(*file, package_->images.at(0), cradle) ||
                !extractImage(*file, package_->images.at(1), scanner)) {
                s_.ui.message(s_.texts.openFileFailure, s_.texts.caption, MessageIcon::Error);
                return false;
            }
            extracted_ = std::move(folder);
            cradleImage_ = cradle;
            scannerImage_ = scanner;
        }
    }
    // For models other than Pulvane and Lumivo the read file is not parsed; only its path is
    // stored and Download enabled.
    packagePath_ = path;
    downloadEnabled_ = true;
    return true;
}

void PackageUpgrade::requestStop() {
    stop_ = true;
    serialRoad_.requestStop();
}

bool PackageUpgrade::download() {
    // Both are reset for each run, so a stop request or percent from an earlier run does not carry
    // over; dfuFlag_ from init picks the road.
    stop_ = false;
    progress_ = 0;
    if (!dfuFlag_)
        return model_ == kLumivo ? upgradeLumivoSerial() : upgradeSerial();
    if (!dfuRoad())
        return false;
    return searchAndUpgradeScanner();
}

// The cradle through DFU: erase, upgrade, return; true when the cradle is
// back in its application.
bool PackageUpgrade::dfuRoad() {
    if (!dfu_.findDevicePath()) {
        s_.ui.message(s_.texts.deviceNotReady, s_.texts.caption, MessageIcon::Error);
        return false;
    }
    dfu_.readMapping();
    bool launched = false;
    // A cradle whose version, as read in init, appears inside the package's download version is
    // taken as current.
    if (model_ == kLumivo && holds(downloadVersion_, cradleVersion_)) {
        // The cradle is current: only back to its application.
        launched = dfu_.launchReturn();
        // A failed return still lets download go on to the scanner steps, since the cradle needed
        // no image.
        if (!launched)
            return true;
    } else if (model_ == kLumivo) {
        // A new cradle names itself "Lumivo" and a tab in its identity block.
        const auto block = dfu_.identityBlock0();
        // A missing identity block counts as an old cradle. New cradles take payload 2 and image
        // 1, old ones payload 1 and image 0.
        const bool newCradle =
            block &&
            std::string_view(reinterpret_cast<const char*>(block->data()) + 8, 7) == "Lumivo\t";
        const auto file = readFirmwareFile(packagePath_, kMaxFirmwareFileSize);
        const auto payload =
            package_ ? lumivoImagePayload(*package_, newCradle ? 2 : 1) : std::nullopt;
        if (!file || !payload) {
            s_.ui.message(s_.texts.fileNotMatch, s_.texts.caption, MessageIcon::Error);
            return false;
        }
        // The image's head is the cradle's boot loader: the payload goes to
        // its own place from the memory's start, as a BIN file's does.
        const auto& image = package_->images[newCradle ? 1 : 0];
        const auto begin = file->begin() + static_cast<std::ptrdiff_t>(payload->offset);
        DfuImage dfuImage;
        // The segment address is the payload's distance from its image's start: an image at offset
        // 2000 with its payload at 6096 loads at 4096.
        dfuImage.segments.push_back({static_cast<std::uint32_t>(payload->offset - image.offset),
                                     {begin, begin + static_cast<std::ptrdiff_t>(payload->size)}});
        launched = dfu_.launchImage(std::move(dfuImage));
    } else {
        const auto file = readFirmwareFile(cradleImage_, kMaxFirmwareFileSize);
        // The package was checked as a whole; its cradle image is read for
        // the device its DFU suffix (when it has one) names.
        launched = file && dfu_.launchFromFile(*file, model_, kKindDfu, "", DfuFileTests::IdsOnly);
        if (!file)
            s_.ui.message(s_.texts.fileNotMatch, s_.texts.caption, MessageIcon::Error);
    }
    if (!launched)
        return false;
    rowPercent(0, 0);
    // Polls the DFU operation every 300 ms. A stop also stops that operation, onTimer moves
    // position on from progress_, Complete marks row 0 done, and any tick other than Running ends
    // the road with false.
    for (;;) {
        s_.clock.sleep(kDfuPoll);
        if (stopped()) {
            dfu_.operation().stop();
            return false;
        }
        int position = progress_;
        const auto tick = dfu_.onTimer(position, DfuDownload::Scale::Package);
        if (tick == DfuDownload::Tick::Complete) {
            progress_ = 100;
            setRow(0, "done", true);
            return true;
        }
        if (tick != DfuDownload::Tick::Running)
            return false;
        rowPercent(0, position);
    }
}

// Calls attempt until it finds or fails, checking for a stop before each call. Every
// perQuestion-th miss (with 20: the 20th, 40th and so on) shows "fail" and asks; a No gives
// GaveUp, and a Yes goes on with the count kept. An Attempt::Error ends the search at once without
// a question.
PackageUpgrade::Search PackageUpgrade::search(int step, int perQuestion,
                                              const std::string& question,
                                              platform::Clock::Duration pause,
                                              const std::function<Attempt()>& attempt) {
    setRow(step, "Searching");
    for (int tries = 1;; ++tries) {
        if (stopped())
            return Search::Error;
        const Attempt a = attempt();
        if (a != Attempt::NotYet)
            return a == Attempt::Found ? Search::Found : Search::Error;
        s_.clock.sleep(pause);
        if (tries % perQuestion == 0) {
            setRow(step, "fail");
            if (!ask(question))
                return Search::GaveUp;
            setRow(step, "Searching");
        }
    }
}

bool PackageUpgrade::searchAndUpgradeScanner() {
    const auto device = [&] {
        return s_.scanners.EnumerateHidScanners(model_) > 0 ? Attempt::Found : Attempt::NotYet;
    };
    if (search(1, kHidTriesPerQuestion, kNoDevice, 500ms, device) != Search::Found)
        return false;
    // The search enumerated the scanners afresh, so index 0 is selected again.
    s_.scanners.setSelected(0);
    setRow(1, "done", true);
    if (!ask(kWaitingHid))
        return false;
    HidFirmware hid(s_.scanners, s_.clock, s_.ui, s_.texts);
    std::string text;
    const auto scanner = [&] {
        // enterFirmwareMode counts as found only when it returns 1; its reply text is kept for the
        // Lumivo checks below.
        return hid.enterFirmwareMode(text, model_ == kLumivo) == 1 ? Attempt::Found
                                                                   : Attempt::NotYet;
    };
    if (search(2, kHidTriesPerQuestion, kNoScanner, 500ms, scanner) != Search::Found)
        return false;
    bool newScanner = false;
    if (model_ == kLumivo) {
        if (holds(text, "00A") && s_.showUpgradeCode)
            s_.showUpgradeCode();
        // The reply picks the scanner payload: "20C" without "10B" selects payload 4, anything
        // else payload 3.
        newScanner = holds(text, "20C") && !holds(text, "10B");
    }
    setRow(2, "done", true);
    return hidUpgradeScannerFile(newScanner);
}

bool PackageUpgrade::hidUpgradeScannerFile(bool newScanner) {
    // A non-Lumivo package whose scanner image was not extracted ends here with a message, before
    // anything is sent.
    if (model_ != kLumivo && scannerImage_.empty()) {
        s_.ui.message(kInvalidScanner, s_.texts.caption, MessageIcon::Error);
        return true;
    }
    const auto failure = [&] {
        s_.ui.message(s_.texts.openFileFailure, s_.texts.caption, MessageIcon::Error);
        return true;
    };
    // The part sent, and the offset the device's last request must reach.
    std::optional<std::vector<std::uint8_t>> file;
    std::optional<ByteRange> part;
    std::uint64_t base = 0;
    if (model_ == kLumivo) {
        file = readFirmwareFile(packagePath_, kMaxFirmwareFileSize);
        part = package_ ? lumivoImagePayload(*package_, newScanner ? 4 : 3) : std::nullopt;
        // For Lumivo the loop below runs until the device's requests reach offset 40960, not the
        // payload's size.
        base = 40960;
    } else {
        file = readFirmwareFile(scannerImage_, kMaxFirmwareFileSize);
        if (file && file->size() > kImageHead + kImageTail)
            part = ByteRange{kImageHead, file->size() - kImageHead - kImageTail};
        base = part ? part->size : 0;
    }
    // The size limit keeps the length within the uint32 sent to the device, and the range check
    // keeps the part inside the file.
    if (!file || !part || part->size > 0x7FFFFFFF || part->offset + part->size > file->size())
        return failure();
    // The scanner image file ends in its tail; a package holds more images
    // behind the one sent, and none of their bytes travel.
    const auto source =
        model_ == kLumivo
            ? std::span(*file).first(static_cast<std::size_t>(part->offset + part->size))
            : std::span(*file);
    const PayloadPlace place{part->offset, part->size};
    const auto size = static_cast<std::uint32_t>(part->size);
    HidFirmware hid(s_.scanners, s_.clock, s_.ui, s_.texts);
    const int value = hid.sendFirmwareValue(size);
    if (value == 0 || value == -1)
        return failure();
    rowPercent(3, 0);
    std::uint64_t reached = 0;
    // The device drives the transfer: each status names an offset and length, that data is sent,
    // and the loop ends once offset + length reaches base. The row shows offset against base, so
    // 20480 of 40960 is 50 percent, capped at 100.
    while (reached < base) {
        if (stopped())
            return failure();
        std::uint32_t offset = 0, length = 0;
        if (hid.readFirmwareStatus(offset, length) == -1)
            return failure();
        // A part that starts outside the image or is over the device's
        // buffer fails; one that runs past the image's end is filled.
        if (offset > size || length > kHidPartBuffer)
            return failure();
        if (hid.sendFirmwareData(requestedPortion(source, place, offset, length)) == -1)
            return failure();
        reached = std::uint64_t{offset} + length;
        rowPercent(3, static_cast<int>(std::min<std::uint64_t>(offset * 100 / base, 100)));
    }
    progress_ = 100;
    setRow(3, "done", true);
    s_.ui.message(s_.texts.complete, "", MessageIcon::Information);
    return true;
}

bool PackageUpgrade::openSerial() {
    return serial_ && openFirmwarePort(s_.port, *serial_, PortFlow::None);
}

bool PackageUpgrade::upgradeSerial() {
    const auto failure = [&] {
        const std::string why = portFailureText(s_.port, s_.texts.deviceNotReady);
        s_.port.PortClose_Entry();
        s_.ui.message(why, "", MessageIcon::Error);
        return true;
    };
    if (!openSerial())
        return failure();
    rowPercent(0, 0);
    // One image through the whole-set road (the cradle's in summed blocks,
    // the scanner's as it asks); the bar and the row follow its progress.
    bool passThrough = false;
    const auto phase = [&](int kind, const std::filesystem::path& image) {
        // Progress is cleared and serialPhase_ set before the phase, so the polled percent follows
        // this image; an empty image path fails without sending.
        serialRoad_.progress().clear();
        serialPhase_ = kind;
        const bool done =
            !image.empty() && serialRoad_.wholeSetPhase(kind, model_, image, passThrough);
        serialPhase_ = 0;
        return done;
    };
    if (!phase(kKindAllCradle, cradleImage_))
        return failure();
    progress_ = 100;
    setRow(0, "done", true);
    // The serial road has no separate device search, so row 1 is marked together with row 0.
    setRow(1, "done", true);
    if (!ask(kWaitingSerial))
        return failure();

    const auto scanner = [&] {
        // An answer holding "S-" counts as found; otherwise search tries again after 900 ms.
        if (!writeSerial(">!VR\r", false))
            return Attempt::Error;
        s_.clock.sleep(100ms);
        return holds(readSerial(100), "S-") ? Attempt::Found : Attempt::NotYet;
    };
    if (search(2, kSerialTriesPerQuestion, kNoScanner, 900ms, scanner) != Search::Found)
        return failure();
    setRow(2, "done", true);
    rowPercent(3, 0);
    if (!phase(kKindAllScanner, scannerImage_))
        return failure();
    progress_ = 100;
    setRow(3, "done", true);
    s_.port.PortClose_Entry();
    s_.ui.message(s_.texts.complete, "", MessageIcon::Information);
    return true;
}

namespace {

// The parts of a reply, split at carriage returns.
std::vector<std::string_view> replyParts(std::string_view reply) {
    std::vector<std::string_view> parts;
    // "a\rb\r" gives "a" and "b"; "a\r\rb" gives "a", "" and "b"; text after the last carriage
    // return is kept as a part.
    while (!reply.empty()) {
        const auto cr = reply.find('\r');
        parts.push_back(reply.substr(0, cr));
        reply = cr == std::string_view::npos ? std::string_view() : reply.substr(cr + 1);
    }
    return parts;
}

constexpr std::uint8_t kLumivoMarker[] = {0x1C, 0x80, 0x09};
// Marker 3 bytes, type 1, offset 3 and length 2, as lumivoRequest reads them.
constexpr std::size_t kLumivoRequestLength = 9;
// A Lumivo scanner asks for at most what an answer's 13-bit length holds.
constexpr std::uint32_t kLumivoMaxRequest = 0x1FFF - 9;
constexpr int kHeaderRepeats = 20;
constexpr int kQuietReads = 10;
constexpr int kReplyReads = 100;

struct LumivoRequest {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The first whole request in `bytes` (1C 80 09, type, offset 3 bytes,
// length 2 bytes, big-endian).
std::optional<LumivoRequest> lumivoRequest(std::string_view bytes) {
    // When fewer than nine bytes follow the marker, nothing is returned and the caller keeps
    // reading; the type byte is not checked. For example, after the marker the bytes 01 00 12 34
    // 00 40 give offset 0x001234 = 4660 and length 0x40 = 64.
    const auto at = bytes.find(std::string_view(reinterpret_cast<const char*>(kLumivoMarker), 3));
    if (at == std::string_view::npos || bytes.size() - at < kLumivoRequestLength)
        return std::nullopt;
    const auto* r = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    return LumivoRequest{std::uint32_t{r[4]} << 16 | std::uint32_t{r[5]} << 8 | r[6],
                         std::uint32_t{r[7]} << 8 | r[8]};
}

}  // namespace

std::string PackageUpgrade::readSerial(int maxCount) {
    std::string reply(static_cast<std::size_t>(maxCount), '\0');
    const int n = s_.port.PortRead_Entry(reinterpret_cast<std::uint8_t*>(reply.data()), maxCount);
    reply.resize(static_cast<std::size_t>(std::max(0, n)));
    return reply;
}

bool PackageUpgrade::writeSerial(std::span<const std::uint8_t> bytes, bool entry1) {
    const int count = static_cast<int>(bytes.size());
    // entry1 chooses between the port's two write entries; a nonzero return counts as written.
    return (entry1 ? s_.port.PortWrite_Entry1(1, count, bytes.data())
                   : s_.port.PortWrite_Entry(1, count, bytes.data())) != 0;
}

bool PackageUpgrade::writeSerial(std::string_view text, bool entry1) {
    return writeSerial(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                       entry1);
}

// Reads while bytes keep coming, 100 ms apart (bounded).
std::string PackageUpgrade::readUntilQuiet() {
    std::string reply = readSerial(100);
    // At most 101 reads with 100 ms pauses, so a reply that keeps flowing gets about ten seconds.
    for (int i = 0; i < kReplyReads; ++i) {
        s_.clock.sleep(100ms);
        const auto more = readSerial(100);
        if (more.empty())
            break;
        reply += more;
    }
    return reply;
}

bool PackageUpgrade::upgradeLumivoSerial() {
    const auto failure = [&] {
        // Cleared here as well, since a failure can leave in the middle of the cradle transfer
        // with the phase still set.
        serialPhase_ = 0;
        const std::string why = portFailureText(s_.port, s_.texts.deviceNotReady);
        s_.port.PortClose_Entry();
        s_.ui.message(why, s_.texts.caption, MessageIcon::Error);
        return true;
    };
    const auto quietEnd = [&] {
        s_.port.PortClose_Entry();
        return true;
    };
    const auto file = readFirmwareFile(packagePath_, kMaxFirmwareFileSize);
    if (!file || !package_ || !openSerial())
        return failure();
    if (!writeSerial(">!VR\r", true))
        return failure();
    s_.clock.sleep(500ms);
    const std::string versions = readSerial(100);
    if (versions.empty())
        return failure();
    bool newCradle = false;
    std::string cradle;
    // Only the first part holding "C:C-" counts. Its text after "C:" up to a '/' is the cradle
    // version, so "C:C-1.2/x" gives "C-1.2", and "Lumivo" followed by a tab in that part marks a
    // new cradle.
    for (const auto part : replyParts(versions)) {
        if (!holds(part, "C:C-"))
            continue;
        newCradle = holds(part, "Lumivo\t");
        const auto behind = part.substr(part.find("C:") + 2);
        cradle = std::string(behind.substr(0, behind.find('/')));
        break;
    }
    rowPercent(0, 0);

    // The cradle, unless the package holds its version already.
    if (!holds(downloadVersion_, cradle)) {
        // An old cradle is first sent the opening bytes and must answer "ready" after 1550 ms; a
        // new one goes straight to the header.
        if (!newCradle) {
            if (!writeSerial(kCradleOpening, true))
                return failure();
            s_.clock.sleep(1550ms);
            if (!holds(readSerial(100), "ready"))
                return failure();
        }
        const auto place = lumivoImagePayload(*package_, newCradle ? 2 : 1);
        if (!place || place->offset + place->size > file->size() || place->size > 0x7FFFFFFF)
            return failure();
        const auto payload = std::span(*file).subspan(static_cast<std::size_t>(place->offset),
                                                      static_cast<std::size_t>(place->size));
        const auto header = sizeHeader(kKindAllScanner, static_cast<std::uint32_t>(payload.size()),
                                       newCradle ? std::uint8_t{0x23} : std::uint8_t{0x40});
        std::string reply;
        // The header is resent while the answer still holds "ready", up to 20 times, and the last
        // answer must hold "OK". For example, "ready", "ready", then "OK" sends it three times and
        // goes on.
        for (int i = 0; i < kHeaderRepeats; ++i) {
            if (!writeSerial(header, true))
                return failure();
            s_.clock.sleep(500ms);
            reply = readSerial(100);
            if (!holds(reply, "ready"))
                break;
        }
        if (!holds(reply, "OK"))
            return failure();
        s_.clock.sleep(1500ms);
        serialRoad_.progress().clear();
        // With the phase set, the polled percent and row 0 follow the summed blocks' bytes.
        serialPhase_ = kKindAllCradle;
        if (!serialRoad_.sendSummedBlocks(payload))
            return failure();
        serialPhase_ = 0;
    }
    progress_ = 100;
    setRow(0, "done", true);
    setRow(1, "done", true);
    if (!ask(kWaitingSerial))
        return quietEnd();

    // The scanner, once it stands in the cradle.
    std::string scanner;
    const auto query = [&] {
        if (!writeSerial(">!VR\r", false))
            return Attempt::Error;
        s_.clock.sleep(100ms);
        const std::string reply = readUntilQuiet();
        const auto at = reply.find("S:S-");
        if (at == std::string::npos)
            return Attempt::NotYet;
        scanner = reply.substr(at);
        scanner = scanner.substr(0, scanner.find('\r'));
        return Attempt::Found;
    };
    // No extra pause: each query already waits 100 ms and then reads until the line goes quiet.
    switch (search(2, kSerialTriesPerQuestion, kNoScanner, 0ms, query)) {
        case Search::Found:
            break;
        case Search::GaveUp:
            return quietEnd();
        case Search::Error:
            return failure();
    }
    const bool newScanner = holds(scanner, "Lumivo\t");
    if (!newScanner && holds(scanner, "S-01") && s_.showUpgradeCode)
        s_.showUpgradeCode();
    setRow(2, "done", true);

    rowPercent(3, 0);
    // After a 2550 ms wait the reply must hold "OK" and a first whole request, or the transfer
    // fails before any data goes.
    if (!writeSerial(">#RP4\r", false))
        return failure();
    s_.clock.sleep(2550ms);
    std::string pending = readUntilQuiet();
    auto request = lumivoRequest(pending);
    if (!holds(pending, "OK") || !request)
        return failure();
    const auto place = lumivoImagePayload(*package_, newScanner ? 4 : 3);
    if (!place || place->offset + place->size > file->size() || place->size > 0x7FFFFFFF)
        return failure();
    const auto image = std::span(*file).subspan(static_cast<std::size_t>(place->offset),
                                                static_cast<std::size_t>(place->size));
    // The row's percent is the request offset against this fixed base: 8192 gives 20, and anything
    // past 40960 shows 100.
    constexpr std::uint32_t kBase = 40960;
    while (request) {
        // The range test below compares the length with what remains after the offset, so offset +
        // length is never summed in 32 bits.
        if (stopped())
            return failure();
        // A part outside the image, or longer than an answer holds, fails.
        if (request->offset > image.size() || request->length > image.size() - request->offset ||
            request->length > kLumivoMaxRequest)
            return failure();
        if (!writeSerial(lumivoRequestAnswer(request->offset,
                                             image.subspan(request->offset, request->length)),
                         true))
            return failure();
        rowPercent(3, static_cast<int>(std::min<std::uint64_t>(
                          std::uint64_t{request->offset} * 100 / kBase, 100)));
        // The next request; ten quiet reads in a row end the transfer.
        pending.clear();
        request.reset();
        // A read with bytes resets the quiet count. Ten empty reads 200 ms apart leave request
        // empty, which ends the outer loop as a completed transfer. More than 4096 pending bytes
        // without a whole request fails.
        for (int quiet = 0; quiet < kQuietReads && !request;) {
            const auto bytes = readSerial(100);
            if (bytes.empty()) {
                ++quiet;
                s_.clock.sleep(200ms);
                continue;
            }
            quiet = 0;
            pending += bytes;
            request = lumivoRequest(pending);
            if (pending.size() > 4096 && !request)
                return failure();
        }
    }
    progress_ = 100;
    setRow(3, "done", true);
    s_.port.PortClose_Entry();
    s_.ui.message(s_.texts.complete, "", MessageIcon::Information);
    return true;
}

}  // namespace brindle::firmware
