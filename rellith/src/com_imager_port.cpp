// CComImager: the serial port, its settings, the reader thread and the read
// queue. The engine exchanges on top of them are in com_imager_engine.cpp.
//
// The reader thread blocks in the port's poll() (SerialPort::waitReadable),
// which also watches an eventfd: stopping, suspending or taking the port
// away from the thread cancels that wait. Everything else it waits for (room
// in the queue, the end of a suspension, a new port after a loss) is a
// condition variable of the reader record.

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/ports.h"
#include "platform/serial.h"
#include "process_state.h"
#include "rellith/imager.h"

using namespace rellith;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kNoDevice = 0xFFFFFFFFu;
constexpr uint32_t kWriteBufferSize = 8192;
constexpr uint32_t kReadChunk = 8192;  // bytes the reader takes from the port at once
// How long a stop waits for the reader thread, and then for it to let go of
// the port; a thread that takes longer is left running.
constexpr platform::Clock::Duration kReaderStopWait = 3500ms;

// The ports of this machine: "COMn" through platform/ports, a path as it is.
std::unique_ptr<platform::SerialPort> openMachinePort(const std::string& name,
                                                      platform::Clock& clock) {
    const auto path = platform::PortResolver().resolve(name);
    if (!path)
        throw platform::SerialError(ENOENT, "open " + name + ": no such port");
    return platform::openSerialPort(*path, std::nullopt, platform::SerialAccess::ReadWrite, clock);
}

// The record's port settings as the port takes them.
bool toSerialSettings(const _tagRS232_PORT_CONFIG& c, bool hardwareFlow,
                      platform::SerialSettings& s) {
    s.baudRate = c.baudRate;
    s.dataBits = static_cast<int>(c.dataBits & 0xFF);
    switch (c.stopBits & 0xFF) {
        case 0:
            s.stopBits = platform::StopBits::One;
            break;
        case 2:
            s.stopBits = platform::StopBits::Two;
            break;
        default:
            return false;  // one and a half stop bits: termios has none
    }
    // Record codes 3 space and 4 mark (the reverse of the system's codes).
    static constexpr platform::Parity kParity[] = {platform::Parity::None, platform::Parity::Odd,
                                                   platform::Parity::Even, platform::Parity::Space,
                                                   platform::Parity::Mark};
    if (c.parity > 4)
        return false;
    s.parity = kParity[c.parity];
    s.flowControl = hardwareFlow ? platform::FlowControl::RtsCts : platform::FlowControl::None;
    return platform::settingsProblem(s).empty();
}

void fromSerialSettings(const platform::SerialSettings& s, _tagRS232_PORT_CONFIG& c) {
    c.baudRate = s.baudRate;
    c.dataBits = static_cast<uint32_t>(s.dataBits);
    c.stopBits = s.stopBits == platform::StopBits::Two ? 2 : 0;
    switch (s.parity) {
        case platform::Parity::None:
            c.parity = 0;
            break;
        case platform::Parity::Odd:
            c.parity = 1;
            break;
        case platform::Parity::Even:
            c.parity = 2;
            break;
        case platform::Parity::Space:
            c.parity = 3;
            break;
        case platform::Parity::Mark:
            c.parity = 4;
            break;
    }
    // RTS handshake with hardware flow control, else RTS raised at open.
    c.rtsControl = s.flowControl == platform::FlowControl::RtsCts ? 2 : 1;
}

}  // namespace

void CComImager::setPortOpener(PortOpener opener) {
    opener_ = std::move(opener);
}

int64_t CComImager::writeTimeoutMs(uint32_t count) const {
    const uint64_t total =
        uint64_t{writeTotalTimeoutMultiplier_} * count + writeTotalTimeoutConstant_;
    return total == 0 ? -1 : static_cast<int64_t>(total);  // -1: no limit
}

// CloseDriver sends the reset command, whose write clears the last error:
// a failure that closes the port keeps its own code.
void CComImager::closeKeepingError() {
    const uint32_t code = m_dwLastError;
    const uint32_t system = lastSystemError_;
    CloseDriver();
    m_dwLastError = code;
    lastSystemError_ = system;
}

// --------------------------------------------------------------------- open

int CComImager::OpenDriver(const char* portName) {
    if (!portName)
        return 0;
    if (std::strlen(portName) >= sizeof portName_) {
        // The name field holds 31 characters: a longer name is refused.
        clearErrors();
        fail(kErrorOpenFailed);
        return 0;
    }
    std::memcpy(portName_, portName, std::strlen(portName) + 1);
    deviceNumber_ = GetCommPortFromName(portName_);
    if (IsPortOpen())
        CloseDriver();

    waitsEnded_ = false;
    ReaderThreadRecord& r = readerThreadRecord();
    {
        // One driver object per process holds the reader record, and a
        // reader thread that was left running keeps it.
        std::lock_guard lock(r.mutex);
        if ((r.owner && r.owner != this) || r.readerLeft) {
            clearErrors();
            fail(kErrorOpenFailed, EBUSY);
            debugLog_.DebugPrintf(
                "    CComImager::OpenDriver - %s: another driver object holds "
                "the reader thread",
                portName_);
            return 0;
        }
        r.owner = this;
    }
    if (!OpenDriverPrivate()) {
        m_dwLastError = kErrorOpenFailed;
        releaseReader();
        return 0;
    }
    // A port that cannot take its settings is closed again: the open fails.
    if (!SetCommPortConfig(nullptr)) {
        releaseReader();
        return 0;
    }
    // A fresh connection starts without the cancel requests of the last one.
    cancelFlag_ = 0;
    cancelEvent_->reset();

    std::unique_lock lock(r.mutex);
    r.port = port_.get();
    ++r.portGeneration;
    r.running = true;
    // Nothing of an earlier connection's stream is this one's: neither what
    // was set aside nor an answer owed, a block or a frame still coming;
    // the line starts with decode headers until told otherwise.
    r.messages.clear();
    r.owed = {};
    r.block.length = 0;
    r.arrivals.clear();
    r.commandAt = 0;
    r.decodeHeaders = true;
    r.deviceNumber = deviceNumber_;
    r.powerWindow = powerWindow_;
    if (powerEvent_)
        powerEvent_->reset();
    r.powerEvent = powerEvent_;
    if (readerThread_) {
        // A thread that outlived a stop (a transfer held it) reads the new port.
        wakeReader(r);
        return 1;
    }
    r.threadReady = false;
    r.portLostReported = false;
    r.endRequested = false;
    r.suspendRequested = false;
    r.readerWake = false;
    r.state = ReaderState::Working;
    try {
        readerThread_ = std::make_unique<std::thread>([this] { ComReadThread(); });
    } catch (const std::system_error& e) {
        r.state = ReaderState::NotRunning;
        lock.unlock();
        fail(kErrorThreadStart, static_cast<uint32_t>(e.code().value()));
        closeKeepingError();
        return 0;
    }
    waitOnClock(
        lock, r.changed, clock(), kReaderStopWait,
        [&] { return r.threadReady || r.state == ReaderState::NotRunning; },
        [&] { return readerSettled(r); });
    if (!r.threadReady) {
        lock.unlock();
        fail(kErrorThreadStart);
        closeKeepingError();
        return 0;
    }
    return 1;
}

int CComImager::OpenDriverPrivate() {
    clearErrors();
    if (!portName_[0]) {
        fail(kErrorOpenNoPortName);
        return 0;
    }
    if (IsPortOpen() && !CloseDriver())
        return 0;
    if (!portMutex_)
        portMutex_ = new PortMutex;
    debugLog_.DebugPrintf(
        "    CComImager::OpenDriverPrivate - %s: RS232_Mutexa%u, ReadQueueComm%u, "
        "DataReceivedComm%u",
        portName_, deviceNumber_, deviceNumber_, deviceNumber_);

    // Open the port. A simulated port has no descriptor: a stand-in on
    // /dev/null gives it a handle that no other file takes meanwhile.
    std::unique_ptr<platform::SerialPort> port;
    uint32_t systemError = 0;
    try {
        port = opener_ ? opener_(portName_) : openMachinePort(portName_, clock());
    } catch (const platform::SerialError& e) {
        systemError = static_cast<uint32_t>(e.error());
        debugLog_.DebugPrintf("    CComImager::OpenDriverPrivate - %s", e.what());
    }
    int handle = -1;
    if (port) {
        handle = port->nativeHandle();
        if (handle < 0)
            handle = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (handle < 0) {
            systemError = static_cast<uint32_t>(errno);
            port.reset();
        }
    }
    if (TrellineSetCommDriverHandle setHandle = hardwareLine().setCommDriverHandle)
        setHandle(handle);
    if (!port) {
        fail(kErrorOpenFailed, systemError);
        closeKeepingError();
        return 0;
    }
    port_ = std::move(port);
    portHandle_ = handle;

    // A default baud rate of -1 takes the port's present settings.
    if (defaultPortConfig_.baudRate == kNoDevice) {
        try {
            fromSerialSettings(port_->settings(), defaultPortConfig_);
        } catch (const platform::SerialError& e) {
            fail(kErrorOpenFailed, static_cast<uint32_t>(e.error()));
            closeKeepingError();
            return 0;
        }
    }
    // 115200 8N1 without flow control, RTS and DTR raised; SetCommPortConfig
    // then applies the default settings.
    ignoringPortErrors([&] {
        platform::SerialSettings s = port_->settings();
        s.baudRate = 115200;
        s.dataBits = 8;
        s.parity = platform::Parity::None;
        s.stopBits = platform::StopBits::One;
        s.flowControl = platform::FlowControl::None;
        port_->configure(s);
    });
    ignoringPortErrors([&] { port_->setRts(true); });
    ignoringPortErrors([&] { port_->setDtr(true); });

    delete overlapped_.event;
    overlapped_.event = nullptr;

    if (!writeBuffer_) {
        // One byte beyond the largest frame for the NUL that is not sent.
        writeBuffer_.reset(new (std::nothrow) unsigned char[kWriteBufferSize + 1]);
        if (!writeBuffer_) {
            fail(kErrorOpenNoWriteBuffer, ENOMEM);
            closeKeepingError();
            return 0;
        }
    }
    if (!readQueue_) {
        readQueue_.reset(new (std::nothrow) unsigned char[ReadQueue::kCapacity]);
        if (!readQueue_) {
            writeBuffer_.reset();
            fail(kErrorOpenNoReadQueue, ENOMEM);
            closeKeepingError();
            return 0;
        }
    }
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (r.owner == this && !r.queue.attached())
        r.queue.attach(readQueue_.get());
    return 1;
}

// ------------------------------------------------------ port configuration

int CComImager::SetCommPortConfig(_tagRS232_PORT_CONFIG* config) {
    clearErrors();
    if (config)
        defaultPortConfig_ = *config;
    if (!IsPortOpen()) {
        fail(kErrorConfigPortClosed);
        return 0;
    }
    LocalFlushReadBuffer(0);
    if (!portMutex_->tryLockFor(clock(), 500ms)) {
        fail(kErrorConfigMutexTimeout, ETIMEDOUT);
        return 0;
    }
    const int result = applyPortSettings();
    portMutex_->unlock();
    if (!result) {
        closeKeepingError();
        return 0;
    }
    LocalFlushReadBuffer(0);
    return 1;
}

// The stored default settings onto the open port, with the port mutex held.
int CComImager::applyPortSettings() {
    platform::SerialSettings s;
    if (!toSerialSettings(defaultPortConfig_, useHardwareFlowControl_ != 0, s)) {
        fail(kErrorConfigSetState, EINVAL);
        return 0;
    }
    platform::SerialSettings was{};
    ignoringPortErrors([&] { was = port_->settings(); });
    try {
        port_->configure(s);
    } catch (const platform::SerialError& e) {
        fail(kErrorConfigSetState, static_cast<uint32_t>(e.error()));
        return 0;
    }
    if (s.baudRate != was.baudRate || s.dataBits != was.dataBits || s.parity != was.parity ||
        s.stopBits != was.stopBits) {
        // On another line the rest of a frame cannot come as its bytes: the
        // frame was cut short. (The rest of an answer given up is still
        // awaited: what the engine sends of it, at the old line, is its.)
        ReaderThreadRecord& r = readerThreadRecord();
        std::lock_guard lock(r.mutex);
        if (r.owner == this && frontLocked(1, true).kind == StreamFront::Coming) {
            debugLog_.DebugPrintf("    CComImager - %u bytes of a message frame cut short dropped",
                                  r.queue.fill());
            r.queue.clear();
            queueTaken(r);
        }
    }
    // The hardware-line library may change any field of the terminal's
    // settings; what it leaves is applied.
    const int fd = port_->nativeHandle();
    if (TrellineModifyCommPortDCB modify = hardwareLine().modifyCommPortDCB; modify && fd >= 0) {
        termios t = {};
        if (tcgetattr(fd, &t) != 0) {
            fail(kErrorConfigGetState, static_cast<uint32_t>(errno));
            return 0;
        }
        modify(fd, &t);
        if (tcsetattr(fd, TCSANOW, &t) != 0) {
            fail(kErrorConfigSetState, static_cast<uint32_t>(errno));
            return 0;
        }
    }
    // With hardware flow control RTS is the handshake and DTR is raised;
    // without, DTR is dropped and RTS stays as it is.
    ignoringPortErrors([&] { port_->setDtr(useHardwareFlowControl_ != 0); });
    // The five time-outs are kept by the driver: reads wait on the queue,
    // writes take the write time-outs (writeTimeoutMs).
    ignoringPortErrors([&] { port_->clearBreak(); });
    if (TrellineConfigureCommPort configure = hardwareLine().configureCommPort) {
        _tagRS232_PORT_CONFIG now = defaultPortConfig_;
        ignoringPortErrors([&] { fromSerialSettings(port_->settings(), now); });
        const uint32_t words[5] = {now.baudRate, now.stopBits, now.dataBits, now.parity,
                                   now.rtsControl};
        configure(portHandle_, words);
    }
    return 1;
}

int CComImager::GetCommPortConfig(_tagRS232_PORT_CONFIG* config) {
    clearErrors();
    if (!config || !IsPortOpen()) {
        fail(kErrorConfigGetState, config ? EBADF : 0);
        return 0;
    }
    try {
        const uint32_t second = config->secondWord;
        fromSerialSettings(port_->settings(), *config);
        config->secondWord = second;
    } catch (const platform::SerialError& e) {
        fail(kErrorConfigGetState, static_cast<uint32_t>(e.error()));
        return 0;
    }
    return 1;
}

int CComImager::PortCanCarry(const _tagRS232_PORT_CONFIG* config, int hardwareFlow) {
    clearErrors();
    platform::SerialSettings wanted;
    if (!config || !IsPortOpen() || !toSerialSettings(*config, hardwareFlow != 0, wanted))
        return 0;
    if (!portMutex_->tryLockFor(clock(), 500ms)) {
        fail(kErrorConfigMutexTimeout, ETIMEDOUT);
        return 0;
    }
    int carries = 0;
    try {
        const platform::SerialSettings now = port_->settings();
        if (wanted == now) {
            carries = 1;
        } else {
            // A port that cannot take settings throws and keeps its own;
            // one that takes them is put straight back. A port that fails
            // otherwise (unplugged, closed) says nothing of the line.
            try {
                port_->configure(wanted);
                carries = 1;
            } catch (const platform::SerialLineRefused&) {
            } catch (const platform::SerialError& e) {
                if (e.error() != EINVAL)
                    throw;
            }
            if (carries)
                port_->configure(now);
        }
    } catch (const platform::SerialError& e) {
        fail(kErrorConfigSetState, static_cast<uint32_t>(e.error()));
        carries = -1;
    }
    portMutex_->unlock();
    return carries;
}

// ------------------------------------------------- recycle, stop, suspend

// Takes the port away from the reader thread and waits until the thread no
// longer uses it, so that the port can be closed under it: false when it
// still does after the stop's wait.
bool CComImager::detachReaderPort() {
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    if (r.owner != this)
        return true;
    wakeReader(r);
    r.port = nullptr;
    r.running = false;
    return waitOnClock(
        lock, r.changed, clock(), kReaderStopWait, [&] { return r.portUsers == 0; },
        [&] { return readerSettled(r); });
}

int CComImager::RecycleConnection() {
    if (!IsPortOpen() || !detachReaderPort())
        return 0;
    closePort();
    cancelEvent_->wait(clock(), 250ms);
    if (!OpenDriverPrivate())
        return 0;
    ignoringPortErrors([&] { port_->flush(platform::FlushDirection::Both); });
    if (!SetCommPortConfig(nullptr))
        return 0;
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (r.owner == this) {
        r.port = port_.get();
        ++r.portGeneration;
        r.running = true;
        wakeReader(r);
    }
    return 1;
}

int CComImager::StopThread() {
    clearErrors();
    if (!readerThread_) {
        releaseReader();
        return 1;
    }
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    r.endRequested = true;
    wakeReader(r);
    const bool ended = waitOnClock(
        lock, r.changed, clock(), kReaderStopWait,
        [&] { return r.state == ReaderState::NotRunning; }, [&] { return readerSettled(r); });
    // In every case the record lets go of the port and empties the queue.
    wakeReader(r);
    r.port = nullptr;
    r.running = false;
    r.queue.clear();
    // The ended connection's decode results, the answer it owed, the block
    // and the frame it was receiving are not the next one's.
    r.messages.clear();
    r.owed = {};
    r.block.length = 0;
    r.arrivals.clear();
    r.commandAt = 0;
    const bool portFree = waitOnClock(
        lock, r.changed, clock(), kReaderStopWait, [&] { return r.portUsers == 0; },
        [&] { return readerSettled(r); });
    lock.unlock();
    if (!portFree) {
        // A thread still inside the port keeps it: the port is left open to
        // it, never closed or freed under it (the system closes it when the
        // process ends).
        (void)port_.release();
        portHandle_ = -1;
    }
    if (!ended) {
        fail(kErrorThreadNotEnded);
        debugLog_.DebugPrintf("    CComImager::StopThread - Thread Not Ended\n");
        return 0;
    }
    releaseReader();
    return 1;
}

// Ends the reader thread for good (a transfer no longer holds it) and frees
// the record for other driver objects. A thread that does not end in time is
// left running, not joined: it keeps the record until it ends.
bool CComImager::releaseReader() {
    ReaderThreadRecord& r = readerThreadRecord();
    bool ended = true;
    if (readerThread_) {
        std::unique_lock lock(r.mutex);
        r.transferRunning = false;
        r.endRequested = true;
        wakeReader(r);
        ended = waitOnClock(
            lock, r.changed, clock(), kReaderStopWait,
            [&] { return r.state == ReaderState::NotRunning; }, [&] { return readerSettled(r); });
        if (!ended)
            r.readerLeft = true;
        lock.unlock();
        if (ended)
            readerThread_->join();
        else
            readerThread_->detach();
        readerThread_.reset();
    }
    std::lock_guard lock(r.mutex);
    if (r.owner == this) {
        r.owner = nullptr;
        r.port = nullptr;
        r.running = false;
        r.queue.attach(nullptr);
    }
    return ended;
}

void CComImager::endWaits() {
    waitsEnded_ = true;
    if (cancelEvent_)
        cancelEvent_->set();  // a transfer's pause in progress
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (r.owner == this)
        r.transferRunning = false;
    r.changed.notify_all();
}

// ------------------------------------------------------------- forked child

// In a forked child the open port is the parent's. The driver that has it
// open closes the child's copies of its descriptors (the lock and the
// exclusive claim go with the open port, which the parent keeps), forgets
// the reader thread (which is not in the child) and takes a port mutex and a
// cancel event of its own (a parent's thread may have held or waited on the
// mutex, and the event is shared with the parent). It is then a driver whose
// port is closed: it never writes to the parent's engine, and it closes and
// frees without waiting for anything.
void CComImager::leaveToParent() {
    if (portHandle_ >= 0 && (!port_ || port_->nativeHandle() != portHandle_))
        ::close(portHandle_);  // a simulated port's stand-in
    portHandle_ = -1;
    if (port_)
        port_->closeForkedCopy();
    port_.reset();
    if (readerThread_) {
        // The parent's thread: its handle means nothing here.
        new (readerThread_.get()) std::thread;
        readerThread_.reset();
    }
    if (portMutex_)
        new (portMutex_) PortMutex;
    cancelEvent_ = std::make_unique<platform::Event>();
    // The hardware-line library is the parent's connection's: it is neither
    // told of a close nor unloaded here.
    hardwareLineLibrary_ = nullptr;
    delete overlapped_.event;
    overlapped_.event = nullptr;
    commandInProgress_ = 0;
}

// Runs in every forked child, before the child's own code: see
// leaveToParent. The hardware-line library's functions belong to the
// parent's connection, and the record starts afresh.
void CComImager::afterFork() {
    ReaderThreadRecord& r = readerThreadRecord();
    if (r.owner)
        r.owner->leaveToParent();
    renewReaderThreadRecord();
    hardwareLine().clearAll();
    hardwareLine().busy = false;
}

const bool CComImager::forkHandlerSet_ = pthread_atfork(nullptr, nullptr, &afterFork) == 0;

int CComImager::SuspendReadThread(int suspend) {
    if (deviceNumber_ == kNoDevice)
        return 0;
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (r.owner == this && r.state != ReaderState::NotRunning) {
        if (!suspend && r.suspendRequested) {
            // What arrived during the suspension is not read after it.
            if (r.port)
                ignoringPortErrors([&] { r.port->flush(platform::FlushDirection::Input); });
            r.queue.clear();
        }
        r.suspendRequested = suspend != 0;
        wakeReader(r);
    }
    return 1;
}

// ------------------------------------------------------------ reader thread

void CComImager::ComReadThread() {
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kReadChunk]);
    std::unique_lock lock(r.mutex);
    if (!buffer) {
        r.state = ReaderState::NotRunning;
        r.changed.notify_all();
        return;
    }
    r.threadReady = true;
    r.changed.notify_all();
    uint64_t lostGeneration = 0;  // a port that failed is not read again

    // A failed port: reported once, and the thread waits for a new port.
    auto portLost = [&](int error) {
        lostGeneration = r.portGeneration;
        // A stop is under way: the driver object and the sink it was given
        // may be gone (a thread left running by the stop outlives both).
        if (r.endRequested)
            return;
        if (r.portLostReported.exchange(true))
            return;
        MessageSink* window = r.powerWindow;
        platform::Event* event = r.powerEvent;
        const uint32_t device = r.deviceNumber;
        lock.unlock();
        debugLog_.DebugPrintf("    CComImager::ComReadThread - port lost, error %d", error);
        if (window)
            window->postMessage(kMessagePortLost, device, 0);
        else if (event)
            event->set();
        lock.lock();
    };
    auto portUsable = [&] { return r.running && r.port && r.portGeneration != lostGeneration; };

    while (!r.endRequested || r.transferRunning) {
        r.readerWake = false;
        if (r.suspendRequested) {
            if (r.state != ReaderState::Suspended) {
                // Input is discarded: what the port holds and what is queued.
                r.transferRunning = false;
                if (r.port) {
                    ignoringPortErrors([&] { r.port->clearBreak(); });
                    ignoringPortErrors([&] { r.port->flush(platform::FlushDirection::Both); });
                }
                r.queue.clear();
                r.state = ReaderState::Suspended;
                r.changed.notify_all();
            }
            if (!portUsable()) {
                r.changed.wait(lock);
                continue;
            }
            // What arrives while suspended is read and dropped (resuming
            // purges what the port still holds, SuspendReadThread).
            platform::SerialPort* port = r.port;
            ++r.portUsers;
            lock.unlock();
            int lostError = 0;
            try {
                if (port->waitReadable(platform::kWaitForever) == platform::WaitResult::Readable)
                    port->read(std::span(buffer.get(), kReadChunk));
            } catch (const platform::SerialError& e) {
                lostError = e.error();
            }
            lock.lock();
            --r.portUsers;
            r.changed.notify_all();
            if (lostError && r.port == port)
                portLost(lostError);
            continue;
        }
        if (!portUsable()) {
            r.state = ReaderState::Idle;
            r.changed.notify_all();
            r.changed.wait(lock);
            continue;
        }
        if (r.queue.fill() > ReadQueue::kPauseAbove) {
            // Input waits in the port's own queue until readers take bytes.
            r.state = ReaderState::WaitingRoom;
            r.changed.notify_all();
            r.changed.wait(lock);
            continue;
        }

        platform::SerialPort* port = r.port;
        ++r.portUsers;
        r.state = ReaderState::WaitingPort;
        r.changed.notify_all();
        lock.unlock();
        int lostError = 0;
        platform::WaitResult wait = platform::WaitResult::Cancelled;
        try {
            wait = port->waitReadable(platform::kWaitForever);
        } catch (const platform::SerialError& e) {
            lostError = e.error();
        }
        lock.lock();
        r.state = ReaderState::Working;
        if (!lostError && wait == platform::WaitResult::Readable && r.port == port &&
            !r.endRequested && !r.suspendRequested) {
            try {
                const size_t n = port->read(std::span(buffer.get(), kReadChunk));
                if (n > 0) {
                    r.portLostReported = false;
                    r.queue.append(buffer.get(), static_cast<uint32_t>(n));
                    r.noteArrival(clock().nowMs());
                }
            } catch (const platform::SerialError& e) {
                lostError = e.error();
            }
        }
        --r.portUsers;
        r.changed.notify_all();
        // The port is gone (a device unplugged, the far end closed).
        if (lostError)
            portLost(lostError);
    }
    r.state = ReaderState::NotRunning;
    r.threadReady = false;
    r.readerLeft = false;  // a thread that was left has ended now
    r.changed.notify_all();
}

// ------------------------------------------------------------ read queue

uint32_t CComImager::takeWithin(unsigned char* buffer, uint32_t count, uint32_t ms) {
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    if (r.owner != this || !r.queue.attached())
        return 0;
    if (!waitOnClock(
            lock, r.changed, clock(), std::chrono::milliseconds(ms),
            [&] { return r.queue.fill() > 0 || waitsEnded_; }, [&] { return readerSettled(r); }) ||
        waitsEnded_)
        return 0;
    const uint32_t n = r.queue.take(buffer, count);
    queueTaken(r);
    return n;
}

bool CComImager::ReadInputBuffer(unsigned char* buffer, uint32_t count, uint32_t* length) {
    *length = 0;
    if (!DataIsReady(ioTimeout_))
        return false;
    *length = takeWithin(buffer, count, 0);
    return true;
}

bool CComImager::PeekInputBuffer(unsigned char* buffer, uint32_t count, uint32_t* length) {
    *length = 0;
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    if (r.owner != this || !r.queue.attached())
        return false;
    bool any = false;
    // The second attempt gives further bytes at most 50 ms more.
    for (const uint32_t ms : {ioTimeout_, std::min<uint32_t>(ioTimeout_, 50)}) {
        if (*length >= count)
            break;
        const uint32_t had = *length;
        if (!waitOnClock(
                lock, r.changed, clock(), std::chrono::milliseconds(ms),
                [&] { return r.queue.fill() > had || waitsEnded_; },
                [&] { return readerSettled(r); }) ||
            waitsEnded_)
            break;
        any = true;
        *length = r.queue.peek(buffer, count);
    }
    return any;
}

bool CComImager::DataIsReady(uint32_t ms) {
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    if (r.owner != this || !r.queue.attached())
        return false;
    return waitOnClock(
               lock, r.changed, clock(), std::chrono::milliseconds(ms),
               [&] { return r.queue.fill() > 0 || waitsEnded_; },
               [&] { return readerSettled(r); }) &&
           !waitsEnded_;
}

uint32_t CComImager::readQueueFill() {
    ReaderThreadRecord& r = readerThreadRecord();
    std::unique_lock lock(r.mutex);
    if (r.owner != this)
        return 0;
    waitOnClock(
        lock, r.changed, clock(), platform::Clock::Duration::zero(), [] { return false; },
        [&] { return readerSettled(r); });
    return r.queue.fill();
}

// Input the engine sent before: its message frames go aside for
// DataPending (the engine decoded them), a frame whose rest is still to come
// stays, and other bytes go by the line's state (the rest of an answer
// owed, or a block of the engine's own, decoded data or dropped). The
// port's own input is not purged: the rest of such a frame may be in it.
void CComImager::LocalFlushReadBuffer(int) {
    if (deviceNumber_ == kNoDevice)
        return;
    ReaderThreadRecord& r = readerThreadRecord();
    std::lock_guard lock(r.mutex);
    if (r.owner != this)
        return;
    takeOutsideAnswersLocked(false);
}

void CComImager::FlushInputBuffer() {
    LocalFlushReadBuffer(1);
}

bool CComImager::FlushReadBuffer() {
    LocalFlushReadBuffer(0);
    return true;
}

// ------------------------------------------------------------ link (KCOMM)

bool CComImager::Read(KSTRING* string, uint32_t count, uint32_t timeoutMs) {
    if (!string)
        return false;
    // Never more than the string can hold.
    if (string->Capacity() < count && !string->SetLength(count))
        count = string->Capacity();
    string->SetLength(0);
    const uint32_t previous = ioTimeout_;
    ioTimeout_ = timeoutMs ? timeoutMs : 500;
    uint32_t got = 0;
    const bool ok = count > 0 ? ReadInputBuffer(string->data(), count, &got) : DataIsReady(0);
    string->SetLength(got);
    ioTimeout_ = previous;
    return ok;
}

bool CComImager::Write(KSTRING* string) {
    if (!string)
        return false;
    if (wakeBeforeNextLinkWrite_ && sendWakeupChar_)
        SendWakeupChar();
    wakeBeforeNextLinkWrite_ = 0;
    return IsPortOpen() && SendCommand(string->data(), string->length()) == 1;
}
