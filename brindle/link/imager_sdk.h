#pragma once
// The imager SDK (libtalvane.so) as Brindle uses it: the functions of the
// Xandrel export and import roads, of the Imaging window and of the
// firmware upgrade. The program
// calls the real library (TalvaneSdk, talvane_sdk.h); tests use a recording
// fake.
//
// Records are passed as the settings document keeps them: 32-bit words,
// size first, in their documented layouts. The real library converts the
// one record whose layout differs on a 64-bit host (the image transfer
// record, which carries two pointer-sized host fields).

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brindle {

class ImagerSdk {
public:
    // A configuration record as the document keeps it.
    using Record = std::span<std::int32_t>;

    virtual ~ImagerSdk() = default;

    // Connects to the engine on the port of that index (0 = COM1) with the
    // serial-port record (24 bytes).
    virtual std::uint32_t kvxConnect(std::uint32_t portIndex, Record config) = 0;
    // Harmless when nothing is connected.
    virtual std::uint32_t kvxDisconnect() = 0;
    // 1 while an engine is connected, else 0.
    virtual std::uint32_t kvxEngineConnected() = 0;
    // The SDK's fixed English text of an error code.
    virtual std::string kvxGetErrorMessage(std::uint32_t code) = 0;
    // storage 0 reads the engine's defaults, any other value its current
    // values; only the fields the record's mask selects.
    virtual std::uint32_t kvxReadConfigItem(std::uint32_t storage, std::uint32_t item,
                                            Record record) = 0;
    virtual std::uint32_t kvxWriteConfigItem(std::uint32_t item, Record record) = 0;
    // A menu command, framed by the SDK. The answer (at most reply.size()
    // bytes) goes into reply and its length into replyLength. The result
    // says what the engine did with the command: 0 taken, 262 refused, 16
    // not known, 4 no answer; kLineTakenNotFollowed where it took a line
    // (rate, word format, handshake) that the PC's port could not follow.
    virtual std::uint32_t kvxSendMessage(std::string_view message, std::span<char> reply,
                                         std::uint32_t& replyLength) = 0;
    static constexpr std::uint32_t kLineTakenNotFollowed = 11;

    // --- images and results the engine sends on its own ---
    // The SDK's image record: the caller's buffer, the output format the
    // SDK converts into, and what it delivered.
    struct Image {
        std::span<std::uint8_t> buffer;
        std::uint32_t outputFormat = 0;  // the SDK's output formats 0-6
        std::uint32_t jpegQuality = 0;   // of output format 5
        std::uint32_t imageLength = 0;   // out: bytes in the buffer
        std::uint32_t width = 0;         // out
        std::uint32_t height = 0;        // out
    };
    // Called on the SDK's read thread for each result: its type and length.
    using AsyncCallback = void (*)(std::int32_t type, std::int32_t length);
    // The callback target only (no event, no window); null turns it off.
    virtual std::uint32_t kvxSetAsyncMethods(AsyncCallback callback) = 0;
    // Takes a picture with the engine's current transfer and acquisition
    // settings and waits for it.
    virtual std::uint32_t kvxAcquireImage(Image& image) = 0;
    // The oldest uncollected result (else the last image); `type` gets its
    // type. The image form fills an image result, the text form takes the
    // data of a decoded bar code; a result of the other kind is refused.
    virtual std::uint32_t kvxGetAsyncResult(std::uint32_t& type, Image& image) = 0;
    virtual std::uint32_t kvxGetAsyncResult(std::uint32_t& type, std::string& decoded) = 0;

    // --- firmware ---
    // Puts the firmware file into the connected engine and waits for the
    // end; `percent` gets the share done (0-100) as the transfer goes, for
    // other threads to read. The engine stays connected.
    virtual std::uint32_t kvxUpgradeFirmware(const std::string& file,
                                             std::atomic<std::uint32_t>& percent) = 0;
    // Ends a running upgrade from another thread (it then fails).
    virtual std::uint32_t kvxCancelIo() = 0;
};

}  // namespace brindle
