#pragma once
// A scanner of the image models: it keeps its whole configuration as an
// 840-byte parameter image and speaks the image commands over RS-232, with
// the framing and fault plan of every simulated scanner (serial_scanner.h):
//
//   ">!VR"  its version text, which names its model's code;
//   ">!DP"  the dump: a header (3 bytes, 15 for models 20, 23 and 24, both
//           beginning with "OK"), image bytes 0-735, then AA 55 AA 55;
//   ">#RP"  "OK", after which the next 720 bytes are taken as image bytes
//           0-719 and answered "OK1" (fault code kImageBlock); bytes 720-839
//           stay the scanner's own. With the new image it takes the serial
//           settings of its RS-232 row (bytes 32-39: flow control at 0, baud
//           index at 4, parity 5, data bits 6, stop bits 7).
// Any other line is refused.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/serial_scanner.h"

namespace sim {

class ImageScanner final : public SerialScanner {
public:
    using Image = std::array<std::uint8_t, 840>;

    static constexpr std::size_t kSerialBytes = 720;
    static constexpr std::size_t kDumpedBytes = 736;
    // The fault code of the image block that follows ">#RP".
    static constexpr std::string_view kImageBlock = "image";

    // A scanner of image model `model` (13-16, 18, 20-24, 26) holding `image`.
    ImageScanner(int model, const Image& image, Options options = {});

    // The image models it can play, in order.
    static std::vector<std::uint64_t> models();
    // The version text of a model: "OK", CR, "FW 2.15 /", its code, CR.
    static std::string versionText(int model);
    // The header of a model's dump.
    static std::string dumpHeader(int model);

    // Replaces the version reply (to test identification).
    void setVersion(std::string version);

    Image image() const;
    // The image blocks it took, in order.
    std::vector<std::string> imageBlocks() const;
    // The whole dump reply as it sends it.
    std::string dump() const;

private:
    void handleLine(const std::string& text, Received& got, Line& line) override;
    void handleRaw(const std::string& bytes, Received& got, Line& line) override;
    std::string dumpLocked() const;

    int model_;
    Image image_;
    std::string version_;
    std::vector<std::string> blocks_;
};

}  // namespace sim
