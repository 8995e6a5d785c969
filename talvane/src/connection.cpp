// Connecting to the engine: the port, the machine settings, the probe and
// the rate search, the working mode, and what is read once at connection;
// disconnection; the hardware-line library.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "async.h"
#include "items.h"
#include "menu.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/file.h"
#include "platform/pointer_probe.h"
#include "platform/ports.h"
#include "session.h"

namespace talvane {

namespace {

constexpr int kProbeAttempts = 10;
constexpr uint32_t kHighSpeedRates[] = {921600, 460800, 230400, 115200, 38400};
constexpr uint32_t kRates[] = {115200, 57600, 38400, 19200, 9600, 4800};
constexpr char kDefaultHardwareLineLibrary[] = "libtrelline.so";

struct OpenParams {
    uint32_t baudRate = 115200;
    uint32_t dataBits = 8;
    uint32_t stopCode = 0;  // 0 one, 2 two
    uint32_t parity = 0;    // the driver's numbering
    uint32_t rtsControl = 1;
    bool autoBaud = true;
};

// The hardware-line library as the SDK uses it.
struct HardwareLine {
    void* module = nullptr;
    TrellinePreOpenConfigPort preOpen = nullptr;
    TrellinePostCloseConfigPort postClose = nullptr;
};
HardwareLine& hardwareLine() {
    static HardwareLine h;
    return h;
}

class BusyFlag {
public:
    BusyFlag() {
        while (hardwareLineBusy().test_and_set())
            sdkClock().sleepMs(1);
    }
    ~BusyFlag() { hardwareLineBusy().clear(); }
};

template <typename F>
F symbol(void* module, const char* name) {
    return reinterpret_cast<F>(platform::librarySymbol(module, name));
}

void unloadHardwareLine() {
    HardwareLine& h = hardwareLine();
    platform::unloadLibrary(h.module);
    h = {};
    session().hardwareTrigger = nullptr;
}

// ------------------------------------------------------- machine settings

std::string trim(std::string text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

}  // namespace

std::string MachineSettingsPath() {
    std::string dirs;
    if (const char* env = std::getenv("XDG_CONFIG_DIRS"); env && *env)
        dirs = env;
    const std::string first = dirs.empty() ? "/etc/xdg" : dirs.substr(0, dirs.find(':'));
    return first + "/VELMORA/Talvane.ini";
}

MachineSettings ReadMachineSettings() {
    // Without blocking, and bounded: a FIFO or a device in the file's place
    // must not hang the caller's connect. A file that cannot be used leaves
    // the defaults, as a missing one does.
    const platform::FileContents file =
        platform::readRegularFile(MachineSettingsPath(), kMaxMachineSettingsSize);
    if (!file.ok())
        return {};
    return ParseMachineSettings(
        {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()});
}

MachineSettings ParseMachineSettings(std::string_view contents) {
    MachineSettings m;
    std::string section;
    static constexpr const char* kTimeouts[5] = {"ReadIntervalTimeout", "ReadTimeoutMultiplier",
                                                 "ReadTimeoutConstant", "WriteTimeoutMultiplier",
                                                 "WriteTimeoutConstant"};
    while (!contents.empty()) {
        const std::size_t newline = contents.find('\n');
        std::string line = trim(std::string(contents.substr(0, newline)));
        contents.remove_prefix(newline == std::string_view::npos ? contents.size() : newline + 1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string text = trim(line.substr(eq + 1));
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0' || value < 0 || value > 0xFFFFFFFFLL)
            continue;  // not a 32-bit number: the setting stays unset
        if (section == "CommPortTimeouts") {
            for (int i = 0; i < 5; ++i) {
                if (key == kTimeouts[i] && value < 0xFFFFFFFFLL)
                    m.timeouts[i] = value;
            }
            continue;
        }
        if (!section.empty() && section != "General")
            continue;
        if (key == "PowerUser")
            m.powerUser = value == 1;
        else if (key == "SleepDebug")
            m.sleepDebug = static_cast<int32_t>(value);
        else if (key == "BaudRate")
            m.highSpeedRate = value >= 115201;
        else if (key == "ForcedKmodem")
            m.forcedKmodem = value > 0;
        else if (key == "UseHardwareFlowControl")
            m.hardwareFlow = value > 0;
    }
    return m;
}

namespace {

// The port in the port map, and what its device says about its speed.
bool findSerialPort(const std::string& name) {
    Connection& c = connection();
    c.highSpeed = false;
    const std::optional<std::string> path = platform::PortResolver().resolve(name);
    if (!path)
        return false;
    c.forcedKmodem = true;  // the map could be read
    const std::string device = path->substr(path->rfind('/') + 1);
    if (device.starts_with("ttyUSB")) {
        c.highSpeed = true;
    } else if (device.starts_with("ttyACM")) {
        // The engine's own USB serial link: fast, and images come raw.
        c.highSpeed = true;
        c.kmodemTransfer = false;
    }
    return true;
}

MachineSettings applyMachineSettings() {
    Connection& c = connection();
    const MachineSettings m = ReadMachineSettings();
    if (m.highSpeedRate)
        c.highSpeed = true;
    if (m.forcedKmodem)
        c.forcedKmodem = true;
    if (Session& s = session(); s.driver && m.sleepDebug >= 0)
        s.driver->SetDebugSleepFlag(m.sleepDebug);
    return m;
}

void closeImagerDriver() {
    Connection& c = connection();
    if (c.driver)
        c.driver->CloseDriver();
    detachDriver();
    c.driver.reset();
}

bool writePortSettings(CComImager& d, const OpenParams& p) {
    _tagRS232_PORT_CONFIG port{};
    d.GetCommPortConfig(&port);
    port.baudRate = p.baudRate;
    port.dataBits = p.dataBits;
    port.parity = p.parity;
    port.rtsControl = p.rtsControl;
    port.stopBits = p.stopCode;
    return d.SetCommPortConfig(&port) != 0;
}

bool createImagerDriver(const std::string& name, const OpenParams& p, const MachineSettings& m) {
    Connection& c = connection();
    closeImagerDriver();
    c.driver = std::make_unique<CComImager>();
    CComImager& d = *c.driver;
    d.setClock(&driverClock());
    if (portOpener())
        d.setPortOpener(portOpener());
    d.SetCf2dFlag(0);
    d.SetSendWakeupChar(1);
    if (std::any_of(std::begin(m.timeouts), std::end(m.timeouts),
                    [](int64_t t) { return t > 0; })) {
        uint32_t words[5];
        for (int i = 0; i < 5; ++i)
            words[i] =
                m.timeouts[i] >= 0 ? static_cast<uint32_t>(m.timeouts[i]) : rellith::kKeepTimeout;
        rellith::CommTimeouts t{words[0], words[1], words[2], words[3], words[4]};
        d.SetCommPortTimeouts(&t);
    }
    if (!d.OpenDriver(name.c_str()))
        return false;
    // A refused rate above 115200 is left to the probe to find out.
    return writePortSettings(d, p) || p.baudRate > 115200;
}

bool probeImager(OpenParams& p) {
    Connection& c = connection();
    CComImager& d = *c.driver;
    platform::Clock& clock = sdkClock();
    const uint32_t keptTimeout = d.GetIoTimeOut();
    const char nul = 0;
    d.WriteBulkData(&nul, 1, 0, 1);
    clock.sleepMs(1);
    const uint64_t end = clock.nowMs() + 2500;
    while (!d.VerifyConnection() && clock.nowMs() < end)
        clock.sleepMs(1);
    writePortSettings(d, p);

    static constexpr char kProbe[] = {kSyn, 'C', kCr};
    unsigned char answer[8] = {};
    bool answered = false;
    // A bounded number of exchanges: an engine that keeps answering with
    // something else is not taken.
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        if (!c.singleAttemptProbe) {
            d.CImager::SetIoTimeOut(100);
            char byte = 0;
            uint32_t got = 0;
            if (d.Read(&byte, &got, 1, 100) && got == 1) {
                for (int i = 0; i < 1023 && d.Read(&byte, &got, 1, 100) && got == 1; ++i) {
                }
                d.FlushInputBuffer();
            }
        }
        d.FlushWriteBuffer();
        d.CImager::SetIoTimeOut(50);
        uint32_t length = 0;
        if (!d.WriteReadBulkData(kProbe, sizeof kProbe, answer, 4, &length, 1) || length != 4) {
            d.CImager::SetIoTimeOut(keptTimeout);
            return false;
        }
        if (answer[0] == kAck && answer[1] == kNak) {
            answered = true;
            break;
        }
        if (c.singleAttemptProbe)
            break;
    }
    d.CImager::SetIoTimeOut(keptTimeout);
    if (!answered)
        return false;
    const unsigned format = answer[2] & 0xCF;
    if (p.dataBits == 7 || p.parity == 0) {
        if (format == 0xCE) {
            p.parity = 0;
        } else if (format == 0x4E) {
            p.parity = 3;
            p.dataBits = 7;
        } else {
            return false;
        }
    } else if (p.dataBits == 8) {
        if (format == 0x8F)
            p.parity = 1;
        else if (format == 0xCE)
            p.parity = 4;
        else
            return false;
    }
    return true;
}

bool openImagerDriver(const std::string& name, OpenParams p, const MachineSettings& m) {
    Session& s = session();
    Connection& c = connection();
    closeImagerDriver();
    s.bootCode = false;
    bool answered = false;
    if (createImagerDriver(name, p, m)) {
        answered = probeImager(p);
        for (const uint32_t rate : {115200u, 38400u}) {
            if (answered)
                break;
            p.baudRate = rate;
            answered = probeImager(p);
        }
        if (!answered && p.autoBaud) {
            c.singleAttemptProbe = true;
            const auto* first = c.highSpeed ? std::begin(kHighSpeedRates) : std::begin(kRates);
            const auto* last = c.highSpeed ? std::end(kHighSpeedRates) : std::end(kRates);
            for (const auto* rate = first; rate != last && !answered; ++rate) {
                p.baudRate = *rate;
                p.dataBits = 8;
                p.parity = 0;
                p.stopCode = 0;
                answered = probeImager(p);
            }
            c.singleAttemptProbe = false;
        }
    }
    if (!answered) {
        closeImagerDriver();
        return false;
    }
    c.foundBaud = p.baudRate;
    // An engine that does not know the working mode runs only its boot
    // code. Its own answer says so, not the driver's write alone, which
    // takes a reply without any status byte for an acknowledgement.
    std::string body;
    AppendTagValue(body, "BUFMOD", 0);
    attachDriver(c.driver.get());
    const SettingsReply reply = sendSettings(body, kCommandBufferSize, true);
    s.bootCode = reply.sent && reply.answer.codeFor({"BUFMOD"}) == KVX_ERR_UNSUPPORTED;
    return true;
}

void freeBuffers() {
    Connection& c = connection();
    c.imageBuffer.clear();
    c.imageBuffer.shrink_to_fit();
    async().slots.reset();
}

// Ends the connection, with the life lock held. The calls still running
// are told first (every wait of theirs, and of the driver, ends at once),
// then the read thread is stopped and the calls are waited for, each for at
// most waitMs; only then is the driver closed (the engine told to reset,
// the port released) and freed. A read thread that does not stop in time is
// left running, not joined (it is inside the caller's callback, and touches
// nothing more when that returns); a call that does not leave in time keeps
// the driver, which the next connect, disconnect or the end of the process
// closes once no call uses it. 258 when anything had to be left.
uint32_t endConnection(uint32_t waitMs, bool processEnding = false) {
    Session& s = session();
    Connection& c = connection();
    uint32_t result = KVX_SUCCESS;
    if (s.connected || c.driver || AsyncReadThreadRunning()) {
        BeginConnectionEnd();
        s.connected = false;
        if (!StopAsyncReadThread(waitMs, processEnding))
            result = KVX_ERR_STOP_THREAD;
        if (!WaitForCallsToLeave(waitMs))
            return KVX_ERR_STOP_THREAD;
        // An image the engine may still be sending as the end began is
        // stopped first, as after a refused header. It is still marked
        // pending: the read thread that was taking it, and a capture that
        // announced it, leave the mark as it is when the end cuts them short
        // (async.cpp, receiveImage), and none of them runs any more.
        const Async& a = async();
        if (c.driver && (a.imagePending || a.intelligentPending))
            abortTransfer();
        ForgetReadState();
    }
    closeImagerDriver();
    freeBuffers();
    HardwareLine& h = hardwareLine();
    if (h.module) {
        if (h.postClose)
            h.postClose(c.portNumber);
        BusyFlag busy;
        unloadHardwareLine();
    }
    ClearRing();
    s.bufferedMode = -1;
    FinishConnectionEnd();
    return result;
}

uint32_t disconnect() {
    std::timed_mutex& life = connectionLifeLock();
    if (!lockWithin(life, kStopWaitMs))
        return KVX_ERR_STOP_THREAD;  // a connect on another thread did not end
    const uint32_t result = endConnection(kStopWaitMs);
    life.unlock();
    return result;
}

// How long the end of the process waits for the read thread, for a call
// running on another thread, or for a connect or disconnect there.
constexpr uint32_t kExitWaitMs = 2000;

// A connection still open when the process ends or the library is
// unloaded is closed as kvxDisconnect closes it: the read thread stopped,
// the engine told to reset, the port released. The guard is made once a
// connection is up, after everything the connection uses (here and in the
// driver): the runtime ends objects in the reverse order of their making,
// so it runs before any of them has ended. No wait is without a bound: what
// does not end in time is left as it is (and the driver a call still uses
// is never freed, see ~Connection); the system closes the port as the
// process ends. Only the process that connected ends its connection: a
// forked child starts without it (session.cpp, startAfreshAfterFork).
struct EndOfProcess {
    ~EndOfProcess() {
        std::timed_mutex& life = connectionLifeLock();
        if (!lockWithin(life, kExitWaitMs))
            return;
        endConnection(kExitWaitMs, true);
        life.unlock();
    }
};
void disconnectAtTheEnd() {
    static EndOfProcess guard;
}

uint32_t connectLocked(const char* portName, SerialPortConfig* config);

uint32_t connect(const char* portName, SerialPortConfig* config) {
    if (OnAsyncReadThread())
        return KVX_ERR_STOP_THREAD;  // a connection would first stop this thread
    std::timed_mutex& life = connectionLifeLock();
    if (!lockWithin(life, kStopWaitMs))
        return KVX_ERR_NOT_CONNECTED;  // a connect or disconnect on another thread did not end
    const uint32_t result = connectLocked(portName, config);
    life.unlock();
    return result;
}

uint32_t connectLocked(const char* portName, SerialPortConfig* config) {
    Session& s = session();
    Connection& c = connection();
    if (platform::probePointer(portName) != platform::kPointerReadable)
        return KVX_ERR_INVALID_PARAMETER;
    if (platform::probePointer(config) == platform::kPointerUnreadable)
        return KVX_ERR_INVALID_PARAMETER;
    if (config && config->size != sizeof(SerialPortConfig))
        return KVX_ERR_STRUCT_SIZE;
    const std::string name(portName, strnlen(portName, 32));
    // The last connection first, and all of it: a call that still uses its
    // driver leaves the port to it.
    if (endConnection(kStopWaitMs) != KVX_SUCCESS && c.driver)
        return KVX_ERR_NOT_CONNECTED;
    c.kmodemTransfer = true;
    c.portName = name;
    c.portNumber = PortNumberFromName(name.c_str());
    if (!findSerialPort(name))
        return KVX_ERR_CONNECTION_NOT_SUPPORTED;
    const MachineSettings settings = applyMachineSettings();
    OpenParams params;
    if (config) {
        if (config->baudRate > 115200 && !c.highSpeed)
            return KVX_ERR_BAUD_TOO_FAST;
        params.baudRate = config->baudRate;
        params.dataBits = config->dataBits;
        params.stopCode = config->stopBits == 2 ? 2 : 0;
        params.parity = DriverParityCode(config->parity);
        params.rtsControl = 0;
        params.autoBaud = config->autoBaud != 0;
    }
    Async& a = async();
    a.slots = std::make_unique<std::array<DecodeResult, kRingSlots>>();
    ClearRing();

    HardwareLine& h = hardwareLine();
    if (!h.preOpen) {
        if (void* module = platform::loadLibrary(kDefaultHardwareLineLibrary)) {
            if (auto preOpen =
                    symbol<TrellinePreOpenConfigPort>(module, trelline::kPreOpenConfigPort))
                preOpen(c.portNumber);
            platform::unloadLibrary(module);
        }
    }
    if (!openImagerDriver(name, params, settings)) {
        freeBuffers();
        return KVX_ERR_NOT_CONNECTED;
    }
    attachDriver(c.driver.get());
    if (!s.hardwareTrigger) {
        c.driver->LoadHardwareLineFile(kDefaultHardwareLineLibrary);
        if (void* module = platform::loadLibrary(kDefaultHardwareLineLibrary)) {
            auto trigger =
                symbol<TrellineSetHardwareTrigger>(module, trelline::kSetHardwareTrigger);
            auto postClose =
                symbol<TrellinePostCloseConfigPort>(module, trelline::kPostCloseConfigPort);
            if (trigger || postClose) {
                BusyFlag busy;
                platform::unloadLibrary(h.module);
                h.module = module;
                h.postClose = postClose;
                s.hardwareTrigger = trigger;
            } else {
                platform::unloadLibrary(module);
            }
        }
    }
    s.bufferedMode = -1;
    SetBufferedMode(0, true);
    c.driver->FlushInputBuffer();
    a.cancel.reset();
    s.connected = true;
    if (s.bootCode) {
        s.imgAcqu.size = sizeof s.imgAcqu;
        c.lastImgVga = s.imgAcqu.forceVga;
        disconnectAtTheEnd();
        return KVX_ERR_BOOT_CODE;
    }

    IdentifyDevice();
    CheckFirmwareFeatures();
    CComImager& d = *c.driver;
    if (std::strncmp(s.identity.deviceToken, "0x1", 3) == 0) {
        d.SetCf2dFlag(1);
        c.hostProcessing = !s.firmware[kFeatureHostImaging];
        d.SetCtrlLineActiveLow(1);
        // The handshake is on where the engine runs it.
        s.hardwareFlow = RequestHardwareFlow();
        d.UseHardwareFlowControl(s.hardwareFlow ? 1 : 0);
        if (s.firmware[kFeatureWakeupChar])
            d.SetSendWakeupChar(1);
        if (c.highSpeed && s.hardwareFlow && !c.forcedKmodem)
            c.kmodemTransfer = false;
    } else {
        d.SetCf2dFlag(0);
        c.hostProcessing = false;
        d.SetSendWakeupChar(1);
        if (s.identity.serialImager) {
            s.hardwareFlow = settings.hardwareFlow;
            d.UseHardwareFlowControl(s.hardwareFlow ? 1 : 0);
            if (c.highSpeed && !c.forcedKmodem)
                c.kmodemTransfer = false;
        } else {
            s.hardwareFlow = false;
            c.forcedKmodem = false;
            c.kmodemTransfer = false;
            d.UseHardwareFlowControl(0);
        }
    }

    uint32_t result = KVX_SUCCESS;
    if (config && WriteSerialPortConfig(config) != KVX_SUCCESS)
        result = config->baudRate > 115200 ? KVX_ERR_BAUD_TOO_FAST : KVX_ERR_NOT_CONNECTED;
    if (result == KVX_SUCCESS) {
        TriggerConfig trigger{sizeof trigger, 0x3, 0, 0};
        bool read = false;
        for (int attempt = 0; attempt < 2 && !read; ++attempt) {
            d.FlushReadBuffer();
            d.FlushWriteBuffer();
            trigger.mask = 0x3;
            read = ReadTriggerConfig(&trigger, '?') == KVX_SUCCESS;
        }
        c.triggerTimeout = read ? trigger.triggerTimeout : 6000;
        s.symbologyCount = s.firmware[kFeatureSymbologies] ? 47 : 34;
        ImagerCapabilities caps{sizeof caps, 1280, 1280, 0, 0, 0};
        kvxReadImagerCapabilities(&caps);
        const auto columns = static_cast<uint64_t>(std::clamp(s.capabilities.columns, 1, 4096));
        const auto rows = static_cast<uint64_t>(std::clamp(s.capabilities.rows, 1, 4096));
        c.imageBuffer.assign(columns * 3 * rows / 2 + 16384, 0);
        applyMachineSettings();
        DecoderConfig decoder{};
        decoder.size = sizeof decoder;
        decoder.mask = 0xFFFFFFFF;
        ReadDecoderConfig(&decoder, '?');
        if (!StartAsyncReadThread())
            result = KVX_ERR_START_THREAD;
    }
    if (result != KVX_SUCCESS)
        endConnection(kStopWaitMs);
    else
        disconnectAtTheEnd();
    c.lastImgVga = s.imgAcqu.forceVga;
    return result;
}

}  // namespace

void ForgetHardwareLine() {
    hardwareLine() = {};
}

}  // namespace talvane

using namespace talvane;

extern "C" {

TALVANE_API uint32_t kvxNamedConnect(const char* portName, SerialPortConfig* config) {
    return connect(portName, config);
}

TALVANE_API uint32_t kvxConnect(uint32_t portIndex, SerialPortConfig* config) {
    if (portIndex >= 255)
        return KVX_ERR_INVALID_PARAMETER;
    char name[16];
    if (portIndex < 9)
        std::snprintf(name, sizeof name, "COM%u:", portIndex + 1);
    else
        std::snprintf(name, sizeof name, "\\\\.\\COM%u", portIndex + 1);
    return connect(name, config);
}

TALVANE_API uint32_t kvxDisconnect(void) {
    // The read thread can't stop itself: a callback that disconnects would
    // wait for its own end.
    if (OnAsyncReadThread())
        return KVX_ERR_STOP_THREAD;
    return disconnect();
}

TALVANE_API uint32_t kvxEngineConnected(void) {
    return session().connected ? 1 : 0;
}

}  // extern "C"

// The calls that use the connection; exports.cpp makes them the exported
// functions.
namespace talvane::calls {

TALVANE_API uint32_t kvxSetHardwareLineDllFileName(const char* file) {
    Session& s = session();
    HardwareLine& h = hardwareLine();
    if (platform::probePointer(file) == platform::kPointerUnreadable)
        return KVX_ERR_INVALID_PARAMETER;
    if (!s.driver) {
        if (!file)
            return KVX_SUCCESS;
        void* module = platform::loadLibrary(file);
        auto preOpen = symbol<TrellinePreOpenConfigPort>(module, trelline::kPreOpenConfigPort);
        if (module && preOpen) {
            BusyFlag busy;
            // A library loaded before replaces the earlier one.
            platform::unloadLibrary(h.module);  // a replaced library is unloaded
            h.module = module;
            h.preOpen = preOpen;
        } else {
            platform::unloadLibrary(module);
        }
        return KVX_SUCCESS;
    }
    const bool driverFound = s.driver->LoadHardwareLineFile(file) != 0;
    bool found = false;
    BusyFlag busy;
    if (!file) {
        unloadHardwareLine();
    } else if (void* module = platform::loadLibrary(file)) {
        auto trigger = symbol<TrellineSetHardwareTrigger>(module, trelline::kSetHardwareTrigger);
        auto postClose =
            symbol<TrellinePostCloseConfigPort>(module, trelline::kPostCloseConfigPort);
        if (trigger || postClose) {
            platform::unloadLibrary(h.module);  // a replaced library is unloaded
            h.module = module;
            h.postClose = postClose;
            s.hardwareTrigger = trigger;
            found = true;
        } else {
            platform::unloadLibrary(module);
        }
    }
    return file && !driverFound && !found ? KVX_ERR_DLL_NOT_FOUND : KVX_SUCCESS;
}

}  // namespace talvane::calls
