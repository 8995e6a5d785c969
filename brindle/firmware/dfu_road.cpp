/*
 * Flashes a firmware image over USB DFU in three phases (erase, upgrade, return), each run on its
 * own worker thread. DfuOperation runs one phase and publishes its code, percent, failure and
 * error text for polling. DfuDownload drives the sequence from a periodic timer: onTimer reads the
 * finished phase and launches the next with the same shared image and memory layout.
 * findDevicePath and readMapping must run first, because readFile and the launches use the path,
 * device and layout they store.
 */
#include "firmware/dfu_road.h"

#include <algorithm>
#include <array>
#include <set>

#include "firmware/firmware_checks.h"

namespace brindle::firmware {

namespace {

using platform::usb::DfuDevice;

constexpr std::size_t kDefaultTransferSize = 1024;
constexpr std::size_t kMaxTransferSize = 4096;
constexpr int kIdleTries = 10;

// A descriptor transfer size of 0 gives 1024; others are capped, so 8192 gives 4096 and 512 stays
// 512.
std::size_t transferSize(const platform::usb::DfuFunctional& f) {
    if (f.transferSize == 0)
        return kDefaultTransferSize;
    return std::min<std::size_t>(f.transferSize, kMaxTransferSize);
}

// The first address of a DfuSe device's memory.
std::uint32_t memoryStart(const platform::usb::MemoryLayout& layout) {
    return layout.segments.empty() ? 0 : layout.segments.front().start;
}

// Where a segment of the image goes on a DfuSe device: at its own address,
// or at its place from the memory's first address.
std::uint64_t segmentAddress(const DfuImage& image, const DfuSegment& segment,
                             const platform::usb::MemoryLayout& layout) {
    // An unaddressed segment at offset 0x100 on memory starting at 0x08000000 goes to 0x08000100.
    return image.addressed ? segment.address : std::uint64_t{memoryStart(layout)} + segment.address;
}

// The pages the image covers on a device with `layout`, or nothing when a
// byte of it lies outside the device's erasable, writable memory. A plain
// DFU device (no layout) erases as it writes and takes no addresses.
std::optional<std::set<std::uint32_t>> erasePages(
    const DfuImage& image, const std::optional<platform::usb::MemoryLayout>& layout) {
    // Without a layout, an addressed image cannot be placed and is refused; an unaddressed one
    // gets an empty set, which the erase phase treats as nothing to erase.
    if (!layout)
        return image.addressed ? std::nullopt : std::optional(std::set<std::uint32_t>{});
    std::set<std::uint32_t> pages;
    for (const auto& s : image.segments) {
        const std::uint64_t first = segmentAddress(image, s, *layout);
        for (std::uint64_t a = first; a < first + s.data.size();) {
            const auto* m =
                a <= 0xFFFFFFFFu ? layout->find(static_cast<std::uint32_t>(a)) : nullptr;
            if (!m || !m->erasable || !m->writable)
                return std::nullopt;
            // Rounds down to the page start. With start 0x08000000, page size 0x800 and a =
            // 0x08000900, the page is 0x08000800 and the walk resumes at 0x08001000. The set
            // counts each page once and keeps them ascending.
            const auto page = a - (a - m->start) % m->pageSize;
            pages.insert(static_cast<std::uint32_t>(page));
            a = page + m->pageSize;
        }
    }
    return pages;
}

}  // namespace

// ---- one phase ----

DfuOperation::DfuOperation(platform::usb::DfuBus& bus, platform::Clock& clock)
    : bus_(bus), clock_(clock) {}

// Joining here keeps the worker from outliving the object whose members it writes; destroying a
// joinable std::thread would terminate the program.
DfuOperation::~DfuOperation() {
    stop();
}

bool DfuOperation::launch(DfuOperationCode code, const std::string& path,
                          std::shared_ptr<const DfuImage> image,
                          std::optional<platform::usb::MemoryLayout> layout) {
    // Only one phase runs at a time. A finished worker must be joined before the std::thread is
    // reassigned, because assigning to a joinable thread terminates.
    if (worker_.joinable()) {
        if (!finished_)
            return false;
        worker_.join();
    }
    // Resetting the status before starting the thread keeps status() from showing the previous
    // phase as finished under the new code.
    code_ = static_cast<int>(code);
    percent_ = 0;
    failed_ = false;
    finished_ = false;
    stopRequested_ = false;
    {
        std::lock_guard lock(errorMutex_);
        error_.clear();
    }
    worker_ =
        std::thread(&DfuOperation::run, this, code, path, std::move(image), std::move(layout));
    return true;
}

DfuOperation::Status DfuOperation::status() const {
    Status s;
    s.code = static_cast<DfuOperationCode>(code_.load());
    s.percent = percent_;
    s.failed = failed_;
    s.finished = finished_;
    std::lock_guard lock(errorMutex_);
    s.error = error_;
    return s;
}

// The worker checks the flag only between pages or chunks, so the phase ends with a "stopped"
// failure at its next step; join blocks until then. The return phase has no such check.
void DfuOperation::stop() {
    stopRequested_ = true;
    if (worker_.joinable())
        worker_.join();
}

void DfuOperation::wait() {
    if (worker_.joinable())
        worker_.join();
}

// Returns false so that body can end with `return fail(...)`.
bool DfuOperation::fail(std::string text) {
    {
        std::lock_guard lock(errorMutex_);
        error_ = std::move(text);
    }
    failed_ = true;
    return false;
}

void DfuOperation::run(DfuOperationCode code, std::string path,
                       std::shared_ptr<const DfuImage> image,
                       std::optional<platform::usb::MemoryLayout> layout) {
    const auto body = [&]() -> bool {
        auto itf = bus_.open(path);
        if (!itf)
            return fail("cannot open the DFU device");
        DfuDevice device(*itf, clock_);
        // Every phase begins from the idle state; a device left mid-transfer is brought back
        // first.
        if (!device.bringToIdle(kIdleTries))
            return fail(device.lastError());
        const std::size_t chunk = transferSize(itf->functional());
        switch (code) {
            case DfuOperationCode::Erase: {
                const auto pages = erasePages(*image, layout);
                if (!pages)
                    return fail("the image lies outside the device's writable memory");
                if (pages->empty()) {
                    percent_ = 100;
                    return true;
                }
                std::size_t done = 0;
                for (const auto page : *pages) {
                    if (stopRequested_)
                        return fail("stopped");
                    if (!device.erasePage(page))
                        return fail(device.lastError());
                    // With 3 pages, progress reads 33, 66, then 100.
                    percent_ = static_cast<int>(++done * 100 / pages->size());
                }
                return true;
            }
            case DfuOperationCode::Upgrade: {
                // The floor of 1 keeps an empty image from dividing by zero.
                const std::uint64_t total = std::max<std::uint64_t>(image->size(), 1);
                std::uint64_t sent = 0;
                // Block numbers count only for plain devices and advance per chunk across all
                // segments.
                std::uint16_t block = 0;
                for (const auto& s : image->segments) {
                    for (std::size_t at = 0; at < s.data.size(); at += chunk) {
                        if (stopRequested_)
                            return fail("stopped");
                        const auto n = std::min(chunk, s.data.size() - at);
                        const std::span<const std::uint8_t> part(s.data.data() + at, n);
                        if (layout) {
                            // On a DfuSe device each chunk sets its own address before the
                            // download, so the block number stays 2.
                            if (!device.setAddress(static_cast<std::uint32_t>(
                                    segmentAddress(*image, s, *layout) + at)) ||
                                !device.download(2, part))
                                return fail(device.lastError());
                        } else if (!device.download(block++, part)) {
                            return fail(device.lastError());
                        }
                        sent += n;
                        // Held at 99 until the closing step below succeeds.
                        percent_ =
                            static_cast<int>(std::min<std::uint64_t>(sent * 100 / total, 99));
                    }
                }
                // A plain device takes the end of the image and manifests it.
                if (!layout && !device.download(block, {}))
                    return fail(device.lastError());
                percent_ = 100;
                return true;
            }
            case DfuOperationCode::Return:
                // A plain device has nothing to leave, so this phase only reports 100.
                if (layout && !device.leave(memoryStart(*layout)))
                    return fail(device.lastError());
                percent_ = 100;
                return true;
        }
        return fail("unknown operation");
    };
    // finished_ is written last, so a poller that sees it also sees the final percent, failed flag
    // and error.
    if (body())
        percent_ = 100;
    finished_ = true;
}

// ---- the dialog's DFU road ----

DfuDownload::DfuDownload(platform::usb::DfuBus& bus, platform::Clock& clock, Interaction& ui,
                         FirmwareTexts texts)
    : bus_(bus), clock_(clock), ui_(ui), texts_(std::move(texts)), operation_(bus, clock) {}

// Takes the last device the bus lists; an empty list or a path-less entry leaves no device, and
// the launches then fail.
bool DfuDownload::findDevicePath() {
    path_.clear();
    device_.reset();
    const auto devices = bus_.list();
    if (!devices.empty() && !devices.back().path.empty()) {
        device_ = devices.back();
        path_ = device_->path;
    }
    return !path_.empty();
}

// Returns an open interface already in the idle state, or nullptr if there is no path, opening
// fails or idle is not reached.
std::unique_ptr<platform::usb::DfuInterface> DfuDownload::openIdle() {
    if (path_.empty())
        return nullptr;
    auto itf = bus_.open(path_);
    if (!itf)
        return nullptr;
    DfuDevice device(*itf, clock_);
    if (!device.bringToIdle(kIdleTries))
        return nullptr;
    return itf;
}

void DfuDownload::readMapping() {
    mapping_.reset();
    auto itf = openIdle();
    if (!itf)
        return;
    // Only DfuSe devices describe their memory; a plain device leaves mapping_ empty, and
    // erasePages then treats it as plain.
    if (platform::usb::isDfuSe(itf->functional()))
        mapping_ = platform::usb::parseMemoryLayout(itf->alternateName(0));
}

std::optional<std::string> DfuDownload::identityVersion(int model, bool forFileCheck) {
    const auto id = dfuIdentity(model, forFileCheck);
    if (!id)
        return std::nullopt;
    auto itf = openIdle();
    if (!itf)
        return std::nullopt;
    DfuDevice device(*itf, clock_);
    // Failed uploads are skipped; the first identity block whose 16 bytes yield a version wins.
    for (int i = 0; i < id->blockCount; ++i) {
        std::array<std::uint8_t, 50> buffer{};
        const auto n = device.upload(id->blocks[i], std::span(buffer).first(16));
        if (!n)
            continue;
        if (auto version = dfuIdentityVersion(std::span(buffer).first(16), model, forFileCheck))
            return version;
    }
    return std::nullopt;
}

DfuFileRead DfuDownload::readFile(std::span<const std::uint8_t> file, int model, int kind,
                                  std::string_view currentVersion, DfuFileTests tests) const {
    DfuFileRead read = dfuImageFromFile(file, {model, kind, currentVersion, device_, tests});
    // With a device known, its memory must take the whole image.
    if (read.image && device_ && !erasePages(*read.image, mapping_))
        return {std::nullopt, DfuFileFault::OutsideMemory};
    return read;
}

bool DfuDownload::launchFromFile(std::span<const std::uint8_t> file, int model, int kind,
                                 std::string_view currentVersion, DfuFileTests tests) {
    auto read = readFile(file, model, kind, currentVersion, tests);
    if (!read.image || !device_) {
        ui_.message(texts_.fileNotMatch, texts_.caption, MessageIcon::Error);
        return false;
    }
    return launchImage(std::move(*read.image));
}

bool DfuDownload::launchImage(DfuImage image) {
    // Held across phases so the upgrade phase gets the same image the erase phase checked.
    savedImage_ = std::make_shared<const DfuImage>(std::move(image));
    // Fails while a previous phase is still running.
    if (!operation_.launch(DfuOperationCode::Erase, path_, savedImage_, mapping_)) {
        ui_.message(texts_.checkSettings, "", MessageIcon::Error);
        return false;
    }
    running_ = true;
    return true;
}

bool DfuDownload::launchReturn() {
    // Only DfuSe devices, which have a layout, get a return phase.
    if (!mapping_)
        return false;
    if (!operation_.launch(DfuOperationCode::Return, path_, nullptr, mapping_))
        return false;
    running_ = true;
    return true;
}

std::optional<std::vector<std::uint8_t>> DfuDownload::identityBlock0() {
    auto itf = openIdle();
    if (!itf)
        return std::nullopt;
    DfuDevice device(*itf, clock_);
    // Sixteen bytes prefilled with 0xFF are read from identity block 0.
    std::vector<std::uint8_t> block(16, 0xFF);
    if (!device.upload(0, block))
        return std::nullopt;
    return block;
}

namespace {

// The bar's position for a phase at `percent`.
int scaled(DfuOperationCode code, int percent, DfuDownload::Scale scale) {
    // In the Download scale, erase fills 0–50 and the other phases 50–100. Otherwise erase spans
    // 0–10, upgrade 10–95 and return 95–100; upgrade at 50% gives 50*85/100+10 = 52.
    if (scale == DfuDownload::Scale::Download)
        return code == DfuOperationCode::Erase ? percent / 2 : 50 + percent / 2;
    switch (code) {
        case DfuOperationCode::Erase:
            return percent / 10;
        case DfuOperationCode::Upgrade:
            return percent * 85 / 100 + 10;
        case DfuOperationCode::Return:
            return percent * 5 / 100 + 95;
    }
    return 0;
}

}  // namespace

// Called periodically, it advances erase → upgrade → return as each phase finishes. It returns
// Idle when nothing was launched.
DfuDownload::Tick DfuDownload::onTimer(int& progress, Scale scale) {
    if (!running_)
        return Tick::Idle;
    const auto s = operation_.status();
    if (!s.finished) {
        progress = scaled(s.code, s.percent, scale);
        return Tick::Running;
    }
    // Joins the finished worker so the next launch can reuse the thread.
    operation_.wait();
    if (s.failed) {
        running_ = false;
        if (s.code == DfuOperationCode::Upgrade)
            savedImage_.reset();
        ui_.message(texts_.fileNotMatch, texts_.caption, MessageIcon::Error);
        return Tick::Failed;
    }
    switch (s.code) {
        case DfuOperationCode::Erase:
            progress = scaled(s.code, 100, scale);
            // The next phase reuses the image and layout the erase phase was given.
            operation_.launch(DfuOperationCode::Upgrade, path_, savedImage_, mapping_);
            return Tick::Running;
        case DfuOperationCode::Upgrade:
            progress = scaled(s.code, 100, scale);
            savedImage_.reset();
            // launchReturn fails for plain devices, and the sequence completes here.
            if (launchReturn())
                return Tick::Running;
            break;  // a plain device was manifested with the last block
        case DfuOperationCode::Return:
            break;
    }
    running_ = false;
    progress = 100;
    // The completion message appears only in the Download scale.
    if (scale == Scale::Download)
        ui_.message(texts_.complete, "", MessageIcon::Information);
    return Tick::Complete;
}

// Stops and joins any running phase, then sends a DfuSe device back out of DFU and waits for it.
// mapping_ is cleared, so later returns fail until readMapping runs again.
void DfuDownload::cancel() {
    operation_.stop();
    running_ = false;
    savedImage_.reset();
    if (launchReturn())
        operation_.wait();
    running_ = false;
    mapping_.reset();
}

}  // namespace brindle::firmware
