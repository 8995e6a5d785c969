#pragma once
// The SDK's one engine session: the driver, the command buffer, the cached
// configuration and what identification found out. Owned by the library for
// as long as it is loaded; configuration calls use it from one thread at a
// time.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "rellith/imager.h"
#include "rellith/trelline.h"
#include "talvane.h"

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
    // Read by calls on other threads while a disconnection clears it.
    std::atomic<bool> connected{false};
    bool hardwareFlow = false;  // the connection uses RTS/CTS
    bool bootCode = false;      // the engine runs only its boot code
    int bufferedMode = -1;
    uint32_t powerWindowToken = 0;  // the window told when the port is lost
    // SetHardwareTrigger of the hardware-line library, when it has one.
    TrellineSetHardwareTrigger hardwareTrigger = nullptr;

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

// The connection's settings and what it found (kvxNamedConnect).
struct Connection {
    Connection() = default;
    // A driver still here as the library's objects end is one that a call or
    // thread may still use (the end of the process left it): it is not
    // freed; the system closes its port as the process ends.
    ~Connection() { (void)driver.release(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::string portName;
    uint32_t portNumber = 0;
    bool highSpeed = false;       // rates above 115200 allowed
    bool kmodemTransfer = true;   // images travel in KModem blocks
    bool forcedKmodem = false;    // keep KModem on high-speed ports
    bool hostProcessing = false;  // the host turns images by 180 degrees
    bool singleAttemptProbe = true;
    uint32_t foundBaud = 0;
    int32_t triggerTimeout = 6000;  // ms, as read at connection
    int32_t lastImgVga = -1;        // IMGVGA last known in the engine
    // The driver the connection owns (the session's driver points to it).
    std::unique_ptr<CComImager> driver;
    // Received images; allocated at connection from the capabilities.
    std::vector<uint8_t> imageBuffer;
};

// The machine settings (Talvane.ini in the system configuration folder).
struct MachineSettings {
    bool powerUser = false;
    int32_t sleepDebug = -1;     // -1: not set
    bool highSpeedRate = false;  // "BaudRate" above 115200
    bool forcedKmodem = false;
    bool hardwareFlow = false;                   // "UseHardwareFlowControl"
    int64_t timeouts[5] = {-1, -1, -1, -1, -1};  // "CommPortTimeouts", -1 unset
};
// Reads the settings file; a missing file or value leaves the defaults, and
// so does a file that is not a regular file or is over
// kMaxMachineSettingsSize.
MachineSettings ReadMachineSettings();
// The settings a file's text gives.
MachineSettings ParseMachineSettings(std::string_view text);
inline constexpr std::size_t kMaxMachineSettingsSize = 1024 * 1024;
// The settings file's path: the first folder of XDG_CONFIG_DIRS (else
// /etc/xdg) + "/VELMORA/Talvane.ini".
std::string MachineSettingsPath();

Session& session();
Connection& connection();

// ------------------------------------------------------ the connection's life
// Every call that uses the connection holds a ConnectionUse while it runs:
// the exported functions hold one around each call (exports.cpp) and the
// read thread around each polling pass. Ending a connection (kvxDisconnect,
// a new connect, the end of the process) marks it ending, which ends every
// wait of the calls still running, and then waits for them to leave before
// it closes the driver: a driver is never closed or freed under a call. A
// call whose connection ended while it ran returns 14.
class ConnectionUse {
public:
    // The connection current as the call came.
    ConnectionUse();
    // The connection `connection` (a CurrentConnection() value): held only
    // while that one is current and not ending.
    explicit ConnectionUse(uint64_t connection);
    ~ConnectionUse();
    ConnectionUse(const ConnectionUse&) = delete;
    ConnectionUse& operator=(const ConnectionUse&) = delete;
    // False when the connection was ending as the call came, or ended while
    // the use was let go: the driver must not be used.
    explicit operator bool() const { return held_; }
    // Whether a connection ended (or began to) since the call came.
    bool ended() const;
    // Lets go of the connection while code that is not the SDK's runs (the
    // caller's callback on the read thread), and takes it again: false when
    // the connection began to end meanwhile.
    void release();
    bool retake();

private:
    bool held_ = false;
    uint64_t ends_ = 0;
};
// True from the moment a connection begins to end until its driver is
// closed: every wait of a call ends at once.
bool ConnectionEnding();
// The number of the connection now current (it changes as one begins to
// end), and an event descriptor that is readable while one is ending: a
// thread that serves a connection blocks on it beside what it waits for.
uint64_t CurrentConnection();
int ConnectionEndingFd();
// For the code that ends a connection (connection.cpp), which holds the
// life lock meanwhile. Beginning the end is the one way every ending (a
// disconnection, a new connect, the end of the process) tells everything
// that serves the connection to stop: the calls and the read thread no
// longer get a ConnectionUse of it, their waits and the driver's end.
std::timed_mutex& connectionLifeLock();
void BeginConnectionEnd();
// Waits (up to ms on the SDK's clock) until no call uses the connection.
bool WaitForCallsToLeave(uint32_t ms);
void FinishConnectionEnd();

// Transfer settings of a 640 x 480 JPEG (the initial current settings and
// the preview's).
ImageTransferConfig VgaJpegTransfer(int32_t subsample, int32_t histogramStretch,
                                    int32_t jpegQuality);

// The clock of the SDK's waits (the steady clock unless a test set one) and
// how connect opens its port (null: the driver's default).
platform::Clock& sdkClock();
void setSdkClock(platform::Clock* clock);
// A lock taken in 1 ms steps of the SDK's clock, so that waits run on
// virtual time in tests; false when the time-out passed first.
template <typename Mutex>
bool lockWithin(Mutex& mutex, uint32_t ms) {
    platform::Clock& clock = sdkClock();
    const uint64_t end = clock.nowMs() + ms;
    while (!mutex.try_lock()) {
        if (clock.nowMs() >= end)
            return false;
        clock.sleepMs(1);
    }
    return true;
}
// The driver's clock, when it must differ from the SDK's (null: the same).
void setDriverClock(platform::Clock* clock);
platform::Clock& driverClock();
void setPortOpener(rellith::PortOpener opener);
const rellith::PortOpener& portOpener();
// The library that a read thread which may run the caller's callback keeps
// loaded (async.cpp, holdLibrary): the one that holds this address; null,
// the SDK's own. Tests name another library, whose loading they can see.
void setHeldLibraryAddress(const void* address);
const void* heldLibraryAddress();
// Held by whoever uses the hardware-line library or the trigger path.
std::atomic_flag& hardwareLineBusy();
// In a forked child: the hardware-line library the parent loaded is the
// parent's connection's, and is forgotten without being called or unloaded.
void ForgetHardwareLine();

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
// The engine's next reply, when the exchange's own wait ended before it
// came: its first byte within ms more; false when none came.
bool readLateReply(uint32_t capacity, uint32_t& replyLength, uint32_t ms);
// The driver's last error as an SDK code: 262 for a refusal (NAK), 16 for an
// unknown command (ENQ), else 4.
uint32_t menuFailureCode();

}  // namespace talvane
