/*
 * Finds the USB-HID scanners of one model and carries feature reports to the selected one. An
 * enumeration opens each interface on the bus and keeps those whose first vendor feature usage,
 * product text and model row all match, storing a display line for each. The selection index then
 * picks which open device writeReport, getReport and selectedProductText use. One mutex guards the
 * device list, lines, selection and bus pointer, while the bus itself is queried outside it.
 */
#include "link/hid_link.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brindle {

namespace {

// Matching is on the exact product text, so the variants with a trailing blank or tab need rows of
// their own. Models 23 and 24 share a product text, so enumerating either model accepts a scanner
// that gives it.
constexpr std::array<HidModelRow, 13> kHidModels = {{
    {14, "Nimbrel"},
    {15, "Voskar "},
    {17, "Lumivo"},
    {18, "Kasprel"},
    {19, "Zentro"},
    {20, "Pulvane"},
    {21, "Wimbral "},
    {22, "Droskel "},
    {23, "Halvern/Quesny"},
    {24, "Halvern/Quesny"},
    {25, "Moltena"},
    {24, "Halvern/Quesny\t"},
    {17, "Lumivo\t"},
}};

constexpr std::size_t kTextChars = 80;

// Keeps only the low byte of each character, so U+0141 becomes 'A'. It stops at a zero byte or
// after 80 characters and drops bytes from dropFrom through 0x7F; with dropFrom 0x67 the serial
// "12ab" stays "12ab" and "12gh" becomes "12".
std::string lowBytes(std::u32string_view s, char32_t dropFrom) {
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < kTextChars; ++i) {
        const auto c = static_cast<unsigned char>(s[i] & 0xFF);
        if (c == 0)
            break;
        if (c >= dropFrom && c <= 0x7F)
            continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Trims only the display line. Matching uses the untrimmed text, so "Voskar " matches row 15 and
// is shown as "Voskar(12AB)".
std::string withoutTrailingSpace(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                          s.back() == '\n' || s.back() == '\v' || s.back() == '\f'))
        s.pop_back();
    return s;
}

bool productOfModel(int model, const std::string& product) {
    return std::any_of(kHidModels.begin(), kHidModels.end(), [&](const HidModelRow& row) {
        return row.model == model && row.product == product;
    });
}

}  // namespace

std::span<const HidModelRow> hidModelTable() {
    return kHidModels;
}

std::string hidProductText(std::u32string_view s) {
    return lowBytes(s, 0x7B);
}

std::string hidSerialText(std::u32string_view s) {
    return lowBytes(s, 0x67);
}

void HidScanners::setBus(platform::hid::Bus& bus) {
    std::lock_guard lock(mutex_);
    bus_ = &bus;
}

int HidScanners::EnumerateHidScanners(int model) {
    // The bus is asked outside the lock: opening devices can take a while
    // and the table is replaced in one step.
    std::vector<Scanner> found;
    std::vector<std::string> lines;
    platform::hid::Bus* bus = nullptr;
    {
        // Close the previous scanners before their nodes are opened again.
        std::lock_guard lock(mutex_);
        scanners_.clear();
        lines_.clear();
        // The bus pointer is copied under the lock, so a setBus made during the scan applies from
        // the next enumeration.
        bus = bus_;
    }
    std::vector<platform::hid::DeviceInfo> devices = bus->enumerate();
    if (devices.size() > kHidMaxDevices)
        devices.resize(kHidMaxDevices);
    for (const platform::hid::DeviceInfo& info : devices) {
        std::unique_ptr<platform::hid::Device> device = bus->open(info);
        // A rejected interface's device goes out of scope at the end of its iteration; only
        // matched ones stay open.
        if (!device)
            continue;
        const auto descriptor = device->reportDescriptor();
        if (!descriptor)
            continue;
        const auto feature = platform::hid::firstVendorFeatureValue(*descriptor);
        if (!feature || feature->usage != kHidScannerUsage)
            continue;
        const auto product = device->productString();
        if (!product)
            continue;
        const std::string productText = hidProductText(*product);
        if (!productOfModel(model, productText))
            continue;
        // A scanner without a serial string is listed with an empty one.
        const std::string serialText = hidSerialText(device->serialString().value_or(U""));
        lines.push_back(withoutTrailingSpace(productText) + "(" + serialText + ")");
        found.push_back(Scanner{std::move(device), feature->reportId});
    }
    // The selection is not reset here; an index past the new list's end makes transfers find no
    // scanner.
    std::lock_guard lock(mutex_);
    scanners_ = std::move(found);
    lines_ = std::move(lines);
    return static_cast<int>(scanners_.size());
}

int HidScanners::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(scanners_.size());
}

std::string HidScanners::listText() const {
    std::lock_guard lock(mutex_);
    std::string text;
    // Every line, the last one included, is followed by ";". An empty list gives an empty string.
    for (const std::string& line : lines_)
        text += line + ";";
    return text;
}

std::vector<std::string> HidScanners::listLines() const {
    // Kept as lines: a serial text may itself hold the separator.
    std::lock_guard lock(mutex_);
    return lines_;
}

int HidScanners::selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

void HidScanners::setSelected(int index) {
    std::lock_guard lock(mutex_);
    selected_ = index;
}

// Returns null for a negative index or one at or past the end, so writeReport then fails and
// getReport returns -1.
HidScanners::Scanner* HidScanners::selectedLocked() {
    if (selected_ < 0 || selected_ >= static_cast<int>(scanners_.size()))
        return nullptr;
    return &scanners_[static_cast<std::size_t>(selected_)];
}

bool HidScanners::writeReport(HidFeatureReport& report) {
    std::lock_guard lock(mutex_);
    Scanner* scanner = selectedLocked();
    if (scanner == nullptr)
        return false;
    // Byte 0 is overwritten with the scanner's report id, whatever the caller put there.
    report[0] = scanner->reportId;
    return scanner->device->sendFeatureReport(report);
}

std::string HidScanners::selectedProductText() {
    std::lock_guard lock(mutex_);
    Scanner* scanner = selectedLocked();
    if (scanner == nullptr)
        return {};
    const auto product = scanner->device->productString();
    std::string text;
    if (product) {
        for (const char32_t c : std::u32string_view(*product).substr(0, 50)) {
            if ((c & 0xFF) == 0)
                break;
            text.push_back(static_cast<char>(c & 0xFF));
        }
    }
    return text;
}

int HidScanners::getReport(HidFeatureReport& report) {
    std::lock_guard lock(mutex_);
    Scanner* scanner = selectedLocked();
    if (scanner == nullptr)
        return -1;
    report[0] = scanner->reportId;
    return scanner->device->getFeatureReport(report);
}

bool HidReportPort::readReport(HidFeatureReport& report) {
    const int got = getReport(report);
    // An answer of 0 bytes counts as a failed read, like -1.
    if (got <= 0)
        return false;
    // Bytes the device did not send are zero, never what the frame held.
    std::fill(report.begin() + std::min<std::ptrdiff_t>(got, kHidReportSize), report.end(), 0);
    return true;
}

bool HidReportPort::readWholeReport(HidFeatureReport& report) {
    return getReport(report) == static_cast<int>(kHidReportSize);
}

HidScanners& programHidScanners() {
    // Built from the system bus on first use; a function-local static is initialized only once,
    // even when threads race to call this.
    static HidScanners scanners(platform::hid::systemBus());
    return scanners;
}

HidFeatureReport hidCommandReport(std::string_view command) {
    HidFeatureReport report{};
    // Commands longer than 128 bytes are cut to fit, and byte 0 stays zero for writeReport to
    // fill. "!DP1" plus its carriage return lands in bytes 1-5.
    const std::size_t n = std::min(command.size(), kHidReportSize - 1);
    std::copy_n(command.begin(), n, report.begin() + 1);
    return report;
}

std::string_view hidReportText(const HidFeatureReport& report) {
    const auto* text = reinterpret_cast<const char*>(report.data() + 1);
    // strnlen stops after the 128 payload bytes, so a payload with no zero yields all 128. The
    // view points into `report` and is only valid while `report` lives.
    return {text, strnlen(text, report.size() - 1)};
}

}  // namespace brindle
