#pragma once
// The serial firmware roads: the boot-loader transfer (a loader file, then
// the firmware in nine portions), the block transfer (a size header, then
// summed blocks of up to 256 bytes answered "OK" or "NAK") and the
// whole-set worker of models 20, 23 and 24 (the device asks for the parts
// it wants, or a cradle takes summed blocks). All talk through the program's
// serial-port library on a port the dialog opened; every wait goes through
// the clock and has a bound.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/interaction.h"
#include "app/settings_records.h"
#include "firmware/firmware_texts.h"
#include "link/serial_port_library.h"
#include "platform/clock.h"

namespace brindle::firmware {

// The values a worker shares with the dialog's timer.
struct FirmwareProgress {
    std::atomic<int> done{0};
    std::atomic<int> progress{0};
    std::atomic<int> size{0};
    void clear() {
        done = 0;
        progress = 0;
        size = 0;
    }
};

// Frames of the serial roads.
std::vector<std::uint8_t> bootLoaderCall(int kind);
inline constexpr std::uint8_t kCradleOpening[] = {0x3E, 0x1B, 0x1B, 0x40, 0x25, 0x0D};
std::vector<std::uint8_t> sizeHeader(int kind, std::uint32_t size, std::uint8_t mark = 0x40);
// A block followed by its 16-bit sum, high byte first.
std::vector<std::uint8_t> summedBlock(std::span<const std::uint8_t> block);
// The answer to a device's request of `data` (SerialBootBlock).
std::vector<std::uint8_t> requestAnswer(std::span<const std::uint8_t> data);

// The answer to a Lumivo scanner's request of `data` at `offset`: 1C, the
// length + 9 in 13 bits (0x80 set), 02, the request's offset (24 bits) and
// length (16 bits), the data and the two's complement of the 8-bit sum.
std::vector<std::uint8_t> lumivoRequestAnswer(std::uint32_t offset,
                                              std::span<const std::uint8_t> data);

// A request of the whole-set device: 1C ?? 09 01, offset (24 bits), length
// (16 bits), one byte more; big-endian.
struct PartRequest {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Accumulates what the device sends and takes whole requests out of it,
// skipping bytes that begin none.
class RequestReader {
public:
    void append(std::span<const std::uint8_t> bytes);
    std::optional<PartRequest> next();
    std::size_t pending() const { return buffer_.size(); }

private:
    std::vector<std::uint8_t> buffer_;
};

// Whether a firmware road opens the port with the serial record's flow
// control. The transfers (Download, the package upgrade) and the set-up
// query open it without: a loader, and a scanner just moved to 115200,
// take none. Ask, Find's model query and Cancel talk to the scanner as it
// is set, so they take the record's.
enum class PortFlow { None, Record };

// Opens the library's port with the record's port, rate and framing, the
// record's flow control or none, and `tenth` as the open's last argument.
// True when the port is open.
bool openFirmwarePort(SerialPortLibrary& port, const SerialPortSettings& record, PortFlow flow,
                      int tenth = 0);

// The loader file of the boot-loader transfer (relative to the
// installation folder); empty for kind 7, which has none.
std::string bootLoaderFile(int kind, int model);

struct SerialFirmwareLimits {
    // How long a device may take to answer a block or to ask for the next
    // part before the transfer fails.
    platform::Clock::Duration replyWait = std::chrono::seconds(5);
    platform::Clock::Duration requestWait = std::chrono::seconds(10);
    platform::Clock::Duration pollInterval = std::chrono::milliseconds(10);
    int maxResends = 16;  // "NAK"s for one block
};

class SerialFirmwareRoad {
public:
    SerialFirmwareRoad(SerialPortLibrary& port, platform::Clock& clock, Interaction& ui,
                       FirmwareTexts texts, std::filesystem::path installFolder,
                       SerialFirmwareLimits limits = {});

    // Progress shown by the dialog (the UI-thread roads) or read by its
    // timer (the worker).
    FirmwareProgress& progress() { return progress_; }
    // Asks a running transfer to stop at its next step.
    void requestStop() { stop_ = true; }

    // Boot-loader transfer of models 0-9, 11, 12, 26 on the open port;
    // `portNumber` reopens it afterwards. True on success.
    bool bootLoaderTransfer(int kind, int model, const std::filesystem::path& firmware,
                            int portNumber);
    // Block transfer of models 13-19, 21, 22, 25 on the open port.
    bool blockTransfer(int kind, int model, const std::filesystem::path& firmware,
                       std::string_view currentVersion);
    // The whole-set worker of models 20, 23, 24 (kinds 3 and 6; other kinds
    // send no opening command). Sets the done flag on success.
    bool wholeSetTransfer(int kind, int model, const std::filesystem::path& firmware);
    // One phase of it without the end's box or closing the port: the opening
    // command (">#RP4\r" for kind 3, the cradle's for kind 6), the size
    // header, then the device's requests or the cradle's blocks. An opening
    // answered "OK.U" sets `passThrough` (a cradle passing the scanner's
    // parts on); a set flag stays.
    bool wholeSetPhase(int kind, int model, const std::filesystem::path& firmware,
                       bool& passThrough);
    // Summed blocks of `payload` on the open port, each until "OK" ("NAK":
    // again); the progress counts its bytes.
    bool sendSummedBlocks(std::span<const std::uint8_t> payload);

private:
    bool stopped() const { return stop_; }
    bool write(std::span<const std::uint8_t> bytes);
    bool write(std::string_view text);
    std::string read(int maxCount);
    // Sends summed blocks of `payload` and waits for "OK" ("NAK": again).
    bool sendBlocks(std::span<const std::uint8_t> payload, int readSize, bool percent,
                    platform::Clock::Duration nakPause);
    bool serveRequests(RequestReader& reader, std::span<const std::uint8_t> payload,
                       bool passThrough, std::span<const std::uint8_t> header);
    bool fail(const std::string& text, const std::string& caption);

    SerialPortLibrary& port_;
    platform::Clock& clock_;
    Interaction& ui_;
    FirmwareTexts texts_;
    std::filesystem::path installFolder_;
    SerialFirmwareLimits limits_;
    FirmwareProgress progress_;
    std::atomic<bool> stop_{false};
};

}  // namespace brindle::firmware
