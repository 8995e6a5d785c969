#pragma once
// A USB-HID scanner that takes firmware: "!VC" (version at byte 25),
// "#FP1\r" ("OKFP1"), "#FP2\r" (its version text), "#FP3" with the size
// ("OK0x32" when it is the payload's), then requests "FR" for parts of the
// payload, each received as "#FPD" blocks of 120 bytes released by "FD".
// It checks every part against the payload it expects and can refuse the
// mode, refuse the size, stop releasing blocks or ask for a bad range.
//
// A device that asks in fixed portions asks its last one past the payload's
// end; it takes the whole portion and counts it right when the bytes within
// the payload are. What it received lies in its memory at the offsets
// asked for, bytes past the payload included.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace sim {

class HidFirmwareSim final : public platform::hid::FakeDevice {
public:
    struct Part {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Options {
        std::string version = "PV-01.07";      // the "!VC" answer
        std::string okFp1 = "OKFP1";           // the "#FP1" answer
        std::string fp2 = "PV-01.07/Pulvane";  // the "#FP2" answer
        std::vector<Part> parts{};             // empty: `portion`-byte parts in order
        std::uint32_t portion = 240;           // with `parts` empty: the part's length
        bool clipLastPortion = true;           // the last part ends at the payload's end
        bool refuseSize = false;               // "NAK" to every size
        int stallAtBlock = -1;                 // the n-th block (0-based) is never released
        bool silentAtFp1 = false;
        bool refuseWrites = false;  // every set-feature fails
    };
    HidFirmwareSim(std::u32string product, std::vector<std::uint8_t> payload, Options options,
                   std::uint8_t reportId = 0xFD);

    std::optional<std::u32string> productString() override { return product_; }
    std::optional<std::u32string> serialString() override { return U""; }
    std::vector<std::uint8_t> reportDescriptor() override;
    bool setFeature(std::span<const std::uint8_t> report) override;
    int getFeature(std::span<std::uint8_t> report) override;

    std::size_t partsMatched() const;
    std::size_t partsReceived() const;
    bool sizeMatched() const;
    // No data block carried bytes past its data.
    bool cleanReports() const;
    // Every report the host sent, in order.
    std::vector<std::vector<std::uint8_t>> written() const;
    // Every byte received, at its offset into the payload, as far as the
    // farthest part reached; bytes no part carried are zero.
    std::vector<std::uint8_t> memory() const;

private:
    void reply(std::string_view text);
    void replyRequest();

    const std::u32string product_;
    const std::vector<std::uint8_t> payload_;
    Options options_;
    const std::uint8_t reportId_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> reply_;
    std::size_t next_ = 0;  // the part asked for
    std::vector<std::uint8_t> received_;
    int expectedBlock_ = 0;
    int blocksSeen_ = 0;
    std::size_t matched_ = 0;
    std::size_t received_parts_ = 0;
    bool sizeMatched_ = false;
    bool pendingFirstRequest_ = false;
    bool dirtyReport_ = false;
    std::vector<std::vector<std::uint8_t>> written_;
    std::vector<std::uint8_t> memory_;
};

}  // namespace sim
