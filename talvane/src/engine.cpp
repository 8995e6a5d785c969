// The engine itself: firmware and boot-code upgrades, the information
// record, and the image stream (not available).
#include <cstring>

#include "async.h"
#include "items.h"
#include "menu.h"
#include "platform/clock.h"
#include "platform/pointer_probe.h"
#include "rellith/image_compress_modes.h"
#include "session.h"

namespace talvane {
namespace {

// Shared by the firmware and boot-code upgrades. The engine must be connected, file must be
// readable, and percent must not be unreadable. Boot code also needs the powerUser machine
// setting. It returns the upgrade's KVX result code.
uint32_t upgrade(const char* file, uint32_t* percent, uint32_t window, bool bootCode) {
    Session& s = session();
    Async& a = async();
    if (!s.driver || !s.driver->ImagerIsConnected())
        return KVX_ERR_NOT_CONNECTED;
    if (platform::probePointer(file) != platform::kPointerReadable ||
        platform::probePointer(percent) == platform::kPointerUnreadable)
        return KVX_ERR_INVALID_PARAMETER;
    if (bootCode && !ReadMachineSettings().powerUser)
        return KVX_ERR_UNSUPPORTED;
    // The poll trigger is cleared before the wait, so the read thread does not start a new poll
    // while the driver downloads.
    a.pollTrigger.reset();
    WaitUntilNotPolling(10);
    // The driver writes progress into the caller's percent and posts messages to the window's sink
    // while the download runs.
    s.driver->SetPercentCompletePointer(percent);
    s.driver->SetMessageHwnd(messageSinkForToken(window));
    // The flag is raised only for a firmware download. It is lowered again on every path once the
    // download returns.
    a.downloadRunning = !bootCode;
    const int ok = bootCode
                       ? s.driver->DownloadBootCode(file)
                       : s.driver->DownloadFirmware(file, static_cast<IMAGE_COMPRESS_MODES>(0));
    uint32_t result = KVX_SUCCESS;
    if (ok) {
        // The engine restarted at 115200 bit/s, and the driver took the
        // host's port there.
        s.bootCode = false;
        s.serialCache.baudRate = 115200;
    } else {
        // File errors map to KVX_ERR_CORRUPT_FILE. Any other failure depends on whether the imager
        // still answers: if it does, the firmware is reported corrupt; if not, there is no
        // response.
        switch (s.driver->GetLastError()) {
            case rellith::kErrorFirmwareFileNotFound:
            case rellith::kErrorFirmwareOpen:
            case rellith::kErrorFirmwareSize:
            case rellith::kErrorBootCodeFileNotFound:
            case rellith::kErrorBootCodeRead:
                result = KVX_ERR_CORRUPT_FILE;
                break;
            default:
                result =
                    s.driver->ImagerIsConnected() ? KVX_ERR_FIRMWARE_CORRUPT : KVX_ERR_NO_RESPONSE;
        }
    }
    // The driver's pointers are cleared before returning, so it no longer writes into the caller's
    // percent or messages its window.
    s.driver->SetPercentCompletePointer(nullptr);
    s.driver->SetMessageHwnd(nullptr);
    a.downloadRunning = false;
    // Polling resumes only after everything else is restored.
    a.pollTrigger.set();
    return result;
}

}  // namespace
}  // namespace talvane

using namespace talvane;

// The calls that use the connection; exports.cpp makes them the exported
// functions.
namespace talvane::calls {

TALVANE_API uint32_t kvxUpgradeFirmware(const char* file, uint32_t* percent, uint32_t window) {
    return upgrade(file, percent, window, false);
}

TALVANE_API uint32_t kvxUpgradeBootCode(const char* file, uint32_t* percent, uint32_t window) {
    return upgrade(file, percent, window, true);
}

// Needs a connection, an engine with the extended identity, and a readable record whose size field
// equals sizeof(EngineInfo_t). Each check returns its own code before the engine is asked.
TALVANE_API uint32_t kvxReadEngineInfo(EngineInfo_t* info) {
    Session& s = session();
    if (!s.connected)
        return KVX_ERR_NOT_CONNECTED;
    if (!s.identity.extendedIdentity)
        return KVX_ERR_UNSUPPORTED;
    if (platform::probePointer(info) != platform::kPointerReadable)
        return KVX_ERR_INVALID_PARAMETER;
    if (info->size != sizeof(EngineInfo_t))
        return KVX_ERR_STRUCT_SIZE;
    // The claim holds the port for the ENGFSL exchange.
    PortClaim claim;
    // The session record is cleared and sized before the query, so fields the reply does not fill
    // read zero in the caller's copy.
    s.engineInfo = {};
    s.engineInfo.size = sizeof(EngineInfo_t);
    const QueryReply q = askEngine("ENGFSL");
    // A missing or refused ENGFSL answer gives KVX_ERR_NO_RESPONSE, and the caller's record is
    // left untouched.
    if (!q.hasValue("ENGFSL"))
        return KVX_ERR_NO_RESPONSE;
    q.keep();
    // The reply's entries are kept first, and then the session record is copied whole to the
    // caller.
    std::memcpy(info, &s.engineInfo, sizeof(EngineInfo_t));
    return KVX_SUCCESS;
}

// Image streaming is not offered: every call returns KVX_ERR_IMAGE_STREAM.
TALVANE_API uint32_t kvxStartImageStream(void) {
    return KVX_ERR_IMAGE_STREAM;
}

}  // namespace talvane::calls
