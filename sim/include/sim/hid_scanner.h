#pragma once
// A USB-HID scanner on the in-process HID bus (platform::hid::FakeBus). It
// takes 129-byte feature reports (byte 0 the report id, a text command
// ending in CR from byte 1) and answers the next feature request:
//
//   "!DP1"-"!DP7"   image models and Moltena: dump chunk n, 120 bytes from
//                   byte 9 (chunk 3: image 240-287, then the rule bytes
//                   288-317 as held; Moltena: its 538-byte block in chunks
//                   1-5). Lumivo and Zentro: "!DP1" answers "DP1OK" and
//                   opens block mode, "!DP2" / "!DP3" give the model block
//                   from byte 1 (128 bytes, then the rest), "!DP0" closes it
//   "#RP1"-"#RP7"   image chunk n: bytes 8-127 are image bytes (n-1) x 120
//   "#RP2" / "#RP3" (Lumivo, Zentro) the model block's halves from byte 6;
//                   the second ends with the block's check byte
//   an SSI packet   a parameter send (answered with an acknowledgement) or
//                   request (answered with a parameter reply); one-byte or
//                   16-bit numbers
//
// Every report it takes or gives is kept with the clock's time. A test can
// make it refuse its n-th write or read, answer its n-th read short, or
// take its n-th write and answer it with a refusal.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hid.h"

namespace sim {

class HidScanner final : public platform::hid::FakeDevice {
public:
    enum class Kind { Image, Lumivo, Zentro, Moltena };
    using Report = std::array<std::uint8_t, 129>;
    using Image = std::array<std::uint8_t, 840>;

    struct Frame {
        bool fromHost;  // a set-feature (true) or the reply to a get-feature
        platform::Clock::TimePoint at;
        Report bytes;
    };

    HidScanner(platform::Clock& clock, Kind kind, std::u32string product,
               std::u32string serial = U"", std::uint8_t reportId = 0xFD);

    // A descriptor with one vendor-defined (0xFF00) feature value of
    // `usage` under `reportId`, as the scanners give.
    static std::vector<std::uint8_t> scannerDescriptor(std::uint16_t usage, std::uint8_t reportId);
    void setDescriptor(std::vector<std::uint8_t> descriptor);
    void setSerial(std::optional<std::u32string> serial);

    // What it holds: its image (Moltena: its block is the image's start),
    // the Lumivo / Zentro model block, the SSI parameter values by number.
    Image image() const;
    void setImage(const Image& image);
    std::vector<std::uint8_t> modelBlock() const;
    void setModelBlock(std::vector<std::uint8_t> block);
    std::optional<std::uint8_t> ssiValue(std::uint16_t number) const;
    void setSsiValue(std::uint16_t number, std::uint8_t value);
    // Whether the last model block's check byte was right.
    bool blockCheckOk() const;

    // Refuse the n-th write or read from now (1 = the next one).
    void refuseWrite(int nth);
    void refuseRead(int nth);
    // Answer the n-th read from now with only its first `bytes` bytes.
    void shortenRead(int nth, std::size_t bytes);
    // Take the n-th write from now without acting on it and answer it as a
    // refusal: an SSI packet with the negative acknowledgement (opcode D1),
    // any other report with "NG".
    void refuseCommand(int nth);

    std::vector<Frame> frames() const;
    // The host's reports only.
    std::vector<Report> written() const;

    // platform::hid::FakeDevice
    std::optional<std::u32string> productString() override;
    std::optional<std::u32string> serialString() override;
    std::vector<std::uint8_t> reportDescriptor() override;
    bool setFeature(std::span<const std::uint8_t> report) override;
    int getFeature(std::span<std::uint8_t> report) override;

private:
    void handleLocked(const Report& in);
    bool handleSsiLocked(const Report& in);
    void replyText(std::string_view text);
    std::size_t blockSize() const;

    platform::Clock& clock_;
    const Kind kind_;
    const std::u32string product_;
    std::optional<std::u32string> serial_;
    std::uint8_t reportId_;
    std::vector<std::uint8_t> descriptor_;

    mutable std::mutex mutex_;
    Image image_{};
    std::vector<std::uint8_t> modelBlock_;
    std::map<std::uint16_t, std::uint8_t> ssi_;
    bool blockMode_ = false;
    bool blockCheckOk_ = false;
    Report reply_{};
    int writes_ = 0;
    int reads_ = 0;
    std::vector<int> refusedWrites_;
    std::vector<int> refusedReads_;
    std::vector<int> refusedCommands_;
    std::map<int, std::size_t> shortReads_;
    std::vector<Frame> frames_;
};

}  // namespace sim
