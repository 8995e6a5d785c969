#pragma once
// The SDK's one engine session: the driver, the command buffer, the cached
// configuration and what identification found out. Owned by the library for
// as long as it is loaded; configuration calls use it from one thread at a
// time.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "talvane.h"

class CImager;
class CDebugPrint;
namespace rellith {
class MessageSink;
}

namespace talvane {

constexpr uint32_t kCommandBufferSize = 16384;

// Rows of the firmware feature table.
enum FirmwareFeature : int {
    kFeatureWakeupChar = 0,   // 1.60.0.0
    kFeatureSystemSpeed = 1,  // 1.64.1.0
    kFeatureHostImaging = 2,  // 1.64.2.17
    kFeatureSymbologies = 3,  // 1.64.2.15
    kFeatureFlip = 4,         // 1.110.1.1
    kFeatureDelays = 5,       // 1.150.1.1
    kFeatureCount = 6,
};

struct Identity {
    char deviceName[16] = "40x0";
    char deviceToken[16] = "0x22";
    bool serialImager = true;
    bool extendedIdentity = false;
    bool illuminationSelection = false;
};

struct Session {
    CImager* driver = nullptr;
    bool connected = false;
    bool hardwareFlow = false;  // the connection uses RTS/CTS
    bool bootCode = false;      // the engine runs only its boot code
    int bufferedMode = -1;
    uint32_t powerWindowToken = 0;  // the window told when the port is lost
    // SetHardwareTrigger of the hardware-line library, when it has one.
    int (*hardwareTrigger)(int on) = nullptr;

    // Replies of menu commands; one byte more for the driver's NUL.
    std::array<char, kCommandBufferSize + 1> buffer{};

    // The cached configuration records.
    AllConfig cache{};
    SerialPortConfig serialCache{};
    ImagerCapabilities capabilities{};
    // Settings last confirmed by the engine, used by capture.
    ImageAcquisitionConfig imgAcqu{};
    ImageTransferConfig currentTransfer{};
    TriggerConfig activeTrigger{};
    EngineInfo_t engineInfo{};

    Identity identity;
    std::array<bool, kFeatureCount> firmware{};
    int symbologyCount = 47;
    std::array<bool, 47> symbologySupport{};

    Session();
};

Session& session();
// Held by whoever uses the hardware-line library or the trigger path.
std::atomic_flag& hardwareLineBusy();

// The library's diagnostic log (off unless switched on).
CDebugPrint& debugLog();

// Puts the session back as the library starts: no driver, empty caches,
// the initial current settings.
void resetSession();
// Hands the session a driver whose port is open, as connect does once the
// engine answered (tests use it to open a session on a simulated engine).
void attachDriver(CImager* driver);
void detachDriver();

// Window handles cross the interface as 32-bit tokens of registered message
// sinks; 0 and unknown tokens stand for no window.
uint32_t registerMessageSink(rellith::MessageSink* sink);
void unregisterMessageSink(uint32_t token);
rellith::MessageSink* messageSinkForToken(uint32_t token);

// --- exchanges through the driver, reply into the command buffer ---
// A menu body that the driver frames; false when the exchange failed.
bool exchange(std::string_view body, uint32_t capacity, uint32_t& replyLength);
// Bytes sent as they are (a body framed by FrameMenuCommand).
bool exchangeRaw(std::string_view bytes, uint32_t capacity, uint32_t& replyLength);
// The driver's last error as an SDK code: 262 for a refusal (NAK), 16 for an
// unknown command (ENQ), else 4.
uint32_t menuFailureCode();

}  // namespace talvane
