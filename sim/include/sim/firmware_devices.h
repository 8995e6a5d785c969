#pragma once
// Devices that take firmware over a serial line: a boot loader (call,
// loader file, firmware), a block receiver (size header, summed blocks
// answered "OK"/"NAK") and a whole-set device that asks for the parts it
// wants. Each checks what it receives against the file it expects, and can
// refuse, stall or ask for a bad range on request.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/device.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;
inline constexpr auto kFirmwareReplyDelay = std::chrono::milliseconds(100);

class BootLoaderSim final : public Device {
public:
    enum class Fault { None, SilentAtCall, FailLoader, FailFirmware, SilentAtInit };
    BootLoaderSim(Bytes call, Bytes loader, Bytes firmware, Fault fault = Fault::None);
    void receive(std::string_view bytes, Line& line) override;

    bool loaderMatched() const { return loaderMatched_; }
    bool firmwareMatched() const { return firmwareMatched_; }
    // Sizes of the writes that carried the firmware, in order.
    const std::vector<std::size_t>& firmwareWrites() const { return firmwareWrites_; }
    const std::vector<std::string>& commands() const { return commands_; }

private:
    enum class State { Call, Loader, Firmware, Commands };
    Bytes call_, loader_, firmware_;
    Fault fault_;
    State state_ = State::Call;
    Bytes buffer_;
    std::string text_;
    bool loaderMatched_ = false;
    bool firmwareMatched_ = false;
    std::vector<std::size_t> firmwareWrites_;
    std::vector<std::string> commands_;
};

// Size header, then blocks of up to 256 bytes and their 16-bit sum.
class BlockReceiverSim final : public Device {
public:
    struct Options {
        std::set<std::size_t> nakOnce{};  // blocks answered "NAK" the first time
        std::optional<std::size_t> silentAtBlock{};
        bool splitReplies = false;  // "O" now, "K" a little later
        std::uint8_t headerMark = 0x40;
        bool expectHeader = true;  // false: blocks from the start
    };
    BlockReceiverSim(int kind, Bytes payload, Options options);
    BlockReceiverSim(int kind, Bytes payload)
        : BlockReceiverSim(kind, std::move(payload), Options()) {}
    void receive(std::string_view bytes, Line& line) override;

    bool headerMatched() const { return headerMatched_; }
    bool complete() const { return complete_; }
    // Blocks received, resends included; data that differed from the file.
    std::size_t blocksReceived() const { return blocksReceived_; }
    bool dataMismatch() const { return mismatch_; }
    std::vector<Bytes> blocks;  // each block as received (data and sum)

private:
    void reply(Line& line, std::string_view text);
    int kind_;
    Bytes payload_;
    Options options_;
    Bytes buffer_;
    bool headerSeen_ = false;
    bool headerMatched_ = false;
    std::size_t offset_ = 0;
    std::size_t blockIndex_ = 0;
    std::set<std::size_t> nakked_;
    std::size_t blocksReceived_ = 0;
    bool complete_ = false;
    bool mismatch_ = false;
};

// Models 20, 23, 24: an opening command, the size header, then requests for
// parts (kind 3), or summed blocks through a cradle (kind 6).
class WholeSetSim final : public Device {
public:
    struct Request {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Options {
        bool passThrough = false;         // a cradle that answers "OK.U"
        std::vector<Request> requests{};  // empty: 384-byte parts in order
        bool garbageBeforeRequests = false;
        bool splitRequests = false;  // each request in two parts
        bool silentOpening = false;
    };
    WholeSetSim(int kind, Bytes payload, Options options);
    void receive(std::string_view bytes, Line& line) override;

    bool headerMatched() const { return headerMatched_; }
    std::size_t answersMatched() const { return answersMatched_; }
    std::size_t answersReceived() const { return answersReceived_; }
    bool allServed() const { return next_ >= requests_.size(); }
    // Kind 6: the cradle took every block, and they held the file's bytes.
    bool cradleComplete() const {
        return cradle_ && cradle_->complete() && !cradle_->dataMismatch();
    }

private:
    void sendRequest(Line& line);
    int kind_;
    Bytes payload_;
    Options options_;
    std::vector<Request> requests_;
    std::size_t next_ = 0;
    Bytes buffer_;
    int stage_ = 0;  // 0 opening, 1 header, 2 answers
    bool headerMatched_ = false;
    std::size_t answersMatched_ = 0;
    std::size_t answersReceived_ = 0;
    std::optional<BlockReceiverSim> cradle_;
};

// A Lumivo cradle with its scanner on one line: ">!VR\r" answers the
// cradle's and (once the scanner stands in it) the scanner's versions; an
// old cradle answers its opening "ready"; the cradle takes its image as a
// size header and summed blocks; ">#RP4\r" gives "OK" and the scanner's
// first request (1C 80 09, type, offset 3 bytes, length 2 bytes), each
// answer checked against the image before the next request.
class LumivoSerialSim final : public Device {
public:
    struct Request {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Options {
        std::string cradle = "C:C-01.01/Lumivo";   // the cradle's part of ">!VR" answers
        std::string scanner = "S:S-02.00/Lumivo";  // the scanner's part
        bool newCradle = false;                    // takes the "#" header, no opening
        bool newScanner = false;                   // its requests carry type 0x15
        int silentScannerQueries = 0;              // ">!VR" answers without the scanner
        std::vector<Request> requests{};           // empty: 1024-byte parts in order
    };
    LumivoSerialSim(Bytes cradlePayload, Bytes scannerPayload, Options options);
    void receive(std::string_view bytes, Line& line) override;

    bool cradleComplete() const { return cradle_.complete() && !cradle_.dataMismatch(); }
    bool cradleHeaderMatched() const { return cradle_.headerMatched(); }
    std::size_t answersMatched() const { return answersMatched_; }
    std::size_t answersReceived() const { return answersReceived_; }
    bool allServed() const { return next_ >= requests_.size(); }
    int queries() const { return queries_; }

private:
    void sendRequest(Line& line);
    Options options_;
    BlockReceiverSim cradle_;
    Bytes scanner_;
    std::vector<Request> requests_;
    std::size_t next_ = 0;
    Bytes buffer_;
    int stage_ = 0;  // 0 commands and the cradle, 1 the scanner's answers
    int queries_ = 0;
    std::size_t answersMatched_ = 0;
    std::size_t answersReceived_ = 0;
};

}  // namespace sim
