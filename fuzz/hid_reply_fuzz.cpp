// Fuzzes what a USB-HID scanner answers: the settings replies and dumps the
// imports read (each feature report, and whether the device takes or
// refuses a request), and the product and serial strings the enumeration
// matches. Whatever comes, an import either succeeds or leaves the document
// as it was, and the texts keep within their bounds.
//
// Input: a byte choosing the model, a byte choosing the road, then
//   imports      the replies: a byte (refuse the write or the read, or how
//                many payload bytes follow), then those bytes;
//   enumeration  the product and the serial string (pieces of 16-bit
//                characters).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/document_data.h"
#include "app/interaction.h"
#include "fuzz_support.h"
#include "link/hid_link.h"
#include "link/hid_transfer.h"
#include "link/param_image.h"
#include "platform/clock.h"
#include "platform/hid.h"

namespace {

// The models that talk USB-HID; each import road is chosen by one.
constexpr int kModels[] = {14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25};

// A scanner whose every answer comes from the input: a reply byte of 0
// refuses the write, 1 refuses the read; otherwise that many payload bytes
// (less 2) follow, answered behind the report id, so short answers come too.
class ScriptedScanner final : public brindle::HidReportPort {
public:
    explicit ScriptedScanner(fuzz::Input& in) : in_(in) {}
    bool writeReport(brindle::HidFeatureReport&) override {
        if (in_.size > 0 && in_.data[0] == 0) {
            in_.take();
            return false;
        }
        return true;
    }
    int getReport(brindle::HidFeatureReport& report) override {
        const unsigned code = in_.take();
        if (code == 1)
            return -1;
        report.fill(0);
        const std::size_t n = std::min<std::size_t>(code < 2 ? 0 : code - 2, in_.size);
        const std::size_t taken = std::min(n, report.size() - 1);
        std::copy_n(in_.data, taken, report.begin() + 1);
        in_.data += n;
        in_.size -= n;
        return static_cast<int>(1 + taken);
    }

private:
    fuzz::Input& in_;
};

void fuzzImports(fuzz::Input& in, int model, unsigned road) {
    platform::VirtualClock clock;
    brindle::RecordingInteraction ui;
    ScriptedScanner scanner(in);
    brindle::HidSettingsTransfer transfer(scanner, clock, ui, "Fennick");
    brindle::DocumentData doc;
    doc.modelIndex = model;
    const brindle::DocumentData before = doc;
    int result = 0;
    switch (road % 3) {
        case 0:
            result = transfer.HidImportSettings(doc);
            break;
        case 1:
            result = transfer.HidImportImageSettings(doc);
            break;
        default: {
            brindle::ParamImage image{};
            result = transfer.HidReadParamImage(image);
            break;
        }
    }
    fuzz::check(result == 0 || result == -1);
    if (result == -1)
        fuzz::check(doc == before);
}

std::u32string takeString(fuzz::Input& in) {
    const std::string_view piece = in.takePiece(200);
    std::u32string s;
    for (std::size_t i = 0; i + 1 < piece.size(); i += 2)
        s.push_back(static_cast<std::uint8_t>(piece[i]) |
                    static_cast<char32_t>(static_cast<std::uint8_t>(piece[i + 1])) << 8);
    return s;
}

void checkText(const std::string& text) {
    fuzz::check(text.size() <= 80);
    for (const char c : text)
        fuzz::check(c != 0 &&
                    (static_cast<unsigned char>(c) < 0x7B || static_cast<unsigned char>(c) > 0x7F));
}

// A scanner on a bus whose strings come from the input; its descriptor
// names the scanners' feature value.
class StringScanner final : public platform::hid::FakeDevice {
public:
    StringScanner(std::optional<std::u32string> product, std::optional<std::u32string> serial)
        : product_(std::move(product)), serial_(std::move(serial)) {}
    std::optional<std::u32string> productString() override { return product_; }
    std::optional<std::u32string> serialString() override { return serial_; }
    std::vector<std::uint8_t> reportDescriptor() override {
        return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26,
                0xFF, 0x00, 0x75, 0x08, 0x95, 0x80, 0x09, 0x55, 0xB1, 0x02, 0xC0};
    }
    bool setFeature(std::span<const std::uint8_t>) override { return true; }
    int getFeature(std::span<std::uint8_t> report) override {
        return static_cast<int>(report.size());
    }

private:
    std::optional<std::u32string> product_;
    std::optional<std::u32string> serial_;
};

void fuzzStrings(fuzz::Input& in, int model, unsigned road) {
    const std::u32string product = takeString(in);
    const std::u32string serial = takeString(in);
    checkText(brindle::hidProductText(product));
    checkText(brindle::hidSerialText(serial));

    platform::hid::FakeBus bus;
    bus.add("hid:0",
            std::make_shared<StringScanner>(road & 4 ? std::nullopt : std::optional(product),
                                            road & 8 ? std::nullopt : std::optional(serial)));
    brindle::HidScanners scanners(bus);
    const int found = scanners.EnumerateHidScanners(model);
    fuzz::check(found == 0 || found == 1);
    fuzz::check(scanners.count() == found);
    fuzz::check(scanners.listLines().size() == static_cast<std::size_t>(found));
    const std::string selected = scanners.selectedProductText();
    fuzz::check(selected.size() <= 50 && selected.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in{data, size};
    const int model = kModels[in.take() % std::size(kModels)];
    const unsigned road = in.take();
    if (road % 2 == 0)
        fuzzImports(in, model, road / 2);
    else
        fuzzStrings(in, model, road / 2);
    return 0;
}
