// The serial port on a Linux terminal device (UART, USB adapter, Bluetooth
// link or pseudo-terminal), through termios2 ioctls.

#include "termios_line.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

using namespace std::chrono_literals;
using detail::fail;
using detail::UniqueFd;

constexpr auto kDrainPoll = 1ms;

// now + timeout without overflow; nullopt stands for no limit.
std::optional<Clock::TimePoint> deadlineAfter(Clock& clock, Clock::Duration timeout) {
    if (timeout == kWaitForever)
        return std::nullopt;
    const auto now = clock.now();
    if (timeout < Clock::Duration::zero())
        return now;
    if (timeout > Clock::TimePoint::max() - now)
        return std::nullopt;
    return now + timeout;
}

timespec toTimespec(Clock::Duration d) {
    if (d < Clock::Duration::zero())
        d = Clock::Duration::zero();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

std::string flowName(FlowControl f) {
    switch (f) {
        case FlowControl::None:
            return "running without flow control";
        case FlowControl::RtsCts:
            return "RTS/CTS flow control";
        case FlowControl::XonXoff:
            return "Xon/Xoff flow control";
    }
    return "this flow control";
}

bool unsupportedIoctl(int error) {
    return error == ENOTTY || error == EINVAL;
}

class TermiosPort final : public SerialPort {
public:
    TermiosPort(std::string path, SerialAccess access, Clock& clock)
        : path_(std::move(path)), access_(access), clock_(clock) {}

    ~TermiosPort() override {
        // The exclusive flag belongs to the device, not to this descriptor:
        // clear it only when it is ours, so that the next open succeeds.
        // The lock belongs to the open file, which a child forked a moment
        // ago may still share until it closes its copy: release it here
        // rather than at the last close, so the port is free at once.
        if (claimed_) {
            ioctl(fd_.get(), TIOCNXCL);
            flock(fd_.get(), LOCK_UN);
        }
    }

    void open(const std::optional<SerialSettings>& settings) {
        const int mode = access_ == SerialAccess::ReadOnly ? O_RDONLY : O_RDWR;
        fd_.reset(::open(path_.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd_) {
            const int error = errno;
            if (error == EBUSY)
                fail(error, "open", path_, "the port is in use");
            if (error == EACCES)
                fail(error, "open", path_, "no permission to use the port");
            fail(error, "open", path_);
        }
        termios2 t{};
        if (ioctl(fd_.get(), TCGETS2, &t) != 0) {
            fail(errno, "open", path_, "not a serial device");
        }
        // The lock is what refuses a second open: TIOCEXCL does not stop root.
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                fail(EBUSY, "open", path_, "the port is in use");
            fail(error, "open", path_, "cannot lock the port");
        }
        if (ioctl(fd_.get(), TIOCEXCL) != 0)
            fail(errno, "open", path_, "cannot claim the port");
        claimed_ = true;
        wakeFd_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!wakeFd_)
            fail(errno, "open", path_, "cannot create the wake-up event");

        // Without settings the line keeps its rate and framing; decoding and
        // encoding them again also drops stray flow-control flags.
        apply(settings ? *settings : detail::decodeSettings(t), "open");
    }

    const std::string& path() const override { return path_; }
    SerialAccess access() const override { return access_; }

    SerialSettings settings() const override {
        return detail::decodeSettings(detail::getTermios(fd_.get(), "read settings of", path_));
    }

    void configure(const SerialSettings& settings) override { apply(settings, "configure"); }

    std::size_t read(std::span<std::uint8_t> buffer) override {
        if (buffer.empty())
            return 0;
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
            if (n > 0)
                return static_cast<std::size_t>(n);
            if (n == 0)
                fail(EIO, "read", path_, "the device hung up");
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return 0;
            fail(errno, "read", path_);
        }
    }

    std::size_t bytesAvailable() override {
        int count = 0;
        if (ioctl(fd_.get(), FIONREAD, &count) != 0)
            fail(errno, "count input of", path_);
        return static_cast<std::size_t>(count);
    }

    WaitResult waitReadable(Clock::Duration timeout) override {
        const auto deadline = deadlineAfter(clock_, timeout);
        for (;;) {
            pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
            timespec ts{};
            if (deadline)
                ts = toTimespec(*deadline - clock_.now());
            const int r = ppoll(fds, 2, deadline ? &ts : nullptr, nullptr);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, "wait on", path_);
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto ignored = ::read(wakeFd_.get(), &count, sizeof count);
                return WaitResult::Cancelled;
            }
            if (fds[0].revents & POLLNVAL)
                fail(EBADF, "wait on", path_);
            // A hang-up or an error counts as readable: the read reports it.
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
                return WaitResult::Readable;
            if (r == 0)
                return WaitResult::TimedOut;
        }
    }

    void closeForkedCopy() override {
        claimed_ = false;  // the exclusive claim stays the parent's
        fd_.reset();
        wakeFd_.reset();
    }

    void cancelWait() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(wakeFd_.get(), &one, sizeof one);
    }

    void writeAll(std::span<const std::uint8_t> bytes, Clock::Duration timeout) override {
        if (access_ == SerialAccess::ReadOnly) {
            fail(EBADF, "write to", path_, "the port is open for reading only");
        }
        const auto deadline = deadlineAfter(clock_, timeout);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                fail(errno, "write to", path_);
            // No room: wait for some while the time-out allows.
            timespec ts{};
            if (deadline) {
                const auto left = *deadline - clock_.now();
                if (left <= Clock::Duration::zero()) {
                    fail(ETIMEDOUT, "write to", path_,
                         "timed out after " + std::to_string(done) + " of " +
                             std::to_string(bytes.size()) + " bytes");
                }
                ts = toTimespec(left);
            }
            pollfd fd{fd_.get(), POLLOUT, 0};
            if (ppoll(&fd, 1, deadline ? &ts : nullptr, nullptr) < 0 && errno != EINTR) {
                fail(errno, "write to", path_);
            }
        }
    }

    void drain(Clock::Duration timeout) override {
        if (access_ == SerialAccess::ReadOnly)
            return;
        const auto deadline = deadlineAfter(clock_, timeout);
        // tcdrain has no time-out, so wait for the output queue to empty
        // first; what it then waits for is the last few bytes on the line.
        for (;;) {
            int queued = 0;
            if (ioctl(fd_.get(), TIOCOUTQ, &queued) != 0 || queued == 0)
                break;
            if (deadline && clock_.now() >= *deadline) {
                fail(ETIMEDOUT, "drain", path_,
                     std::to_string(queued) + " bytes still wait to be sent");
            }
            clock_.sleep(kDrainPoll);
        }
        while (ioctl(fd_.get(), TCSBRK, 1) != 0) {
            if (errno != EINTR)
                fail(errno, "drain", path_);
        }
    }

    void flush(FlushDirection direction) override {
        const int queue = direction == FlushDirection::Input    ? TCIFLUSH
                          : direction == FlushDirection::Output ? TCOFLUSH
                                                                : TCIOFLUSH;
        if (ioctl(fd_.get(), TCFLSH, queue) != 0)
            fail(errno, "flush", path_);
    }

    void clearBreak() override {
        if (ioctl(fd_.get(), TIOCCBRK) != 0)
            fail(errno, "clear break on", path_);
    }

    std::optional<ModemLines> modemLines() override {
        int bits = 0;
        if (ioctl(fd_.get(), TIOCMGET, &bits) != 0) {
            if (unsupportedIoctl(errno))
                return std::nullopt;
            fail(errno, "read modem lines of", path_);
        }
        return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RNG) != 0,
                          (bits & TIOCM_CAR) != 0};
    }

    bool setDtr(bool on) override { return setLine(TIOCM_DTR, on, "set DTR on"); }
    bool setRts(bool on) override { return setLine(TIOCM_RTS, on, "set RTS on"); }
    int nativeHandle() const override { return fd_.get(); }

private:
    bool setLine(int line, bool on, const char* operation) {
        if (ioctl(fd_.get(), on ? TIOCMBIS : TIOCMBIC, &line) != 0) {
            if (unsupportedIoctl(errno))
                return false;
            fail(errno, operation, path_);
        }
        return true;
    }

    // Sets the line and reads it back: a device may quietly keep a field as
    // it was (a pseudo-terminal keeps 8 data bits and no parity) or round
    // the rate. A line the driver refuses or does not take exactly is
    // refused (SerialLineRefused), and the line goes back to what it had.
    void apply(const SerialSettings& s, const char* operation) {
        if (const auto problem = settingsProblem(s); !problem.empty()) {
            fail(EINVAL, operation, path_, "invalid settings: " + problem);
        }
        const termios2 old = detail::getTermios(fd_.get(), operation, path_);
        termios2 t = old;
        detail::makeRaw(t);
        detail::encodeSettings(t, s);
        if (ioctl(fd_.get(), TCSETS2, &t) != 0) {
            // The driver refusing the line is told apart from a port that
            // failed (unplugged, closed), which is no answer about the line.
            const int error = errno;
            if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP)
                detail::refuseLine(error, operation, path_, "cannot set the line settings",
                                   std::strerror(error));
            fail(error, operation, path_, "cannot set the line settings");
        }
        const SerialSettings got =
            detail::decodeSettings(detail::getTermios(fd_.get(), operation, path_));
        const std::string refusal = refusalOf(s, got);
        if (refusal.empty())
            return;
        ioctl(fd_.get(), TCSETS2, &old);
        detail::refuseLine(ENOTSUP, operation, path_, refusal, refusal);
    }

    static std::string refusalOf(const SerialSettings& want, const SerialSettings& got) {
        // UARTs make a rate from a divided clock; 2 % off still frames reliably.
        const auto diff = want.baudRate > got.baudRate ? want.baudRate - got.baudRate
                                                       : got.baudRate - want.baudRate;
        if (static_cast<std::uint64_t>(diff) * 50 > want.baudRate) {
            return "the device cannot run at " + std::to_string(want.baudRate) + " bit/s (it set " +
                   std::to_string(got.baudRate) + ")";
        }
        if (got.dataBits != want.dataBits) {
            return "the device does not take " + std::to_string(want.dataBits) + " data bits";
        }
        if (got.parity != want.parity)
            return "the device does not take " + parityName(want.parity);
        if (got.stopBits != want.stopBits) {
            return std::string("the device does not take ") +
                   (want.stopBits == StopBits::Two ? "2 stop bits" : "1 stop bit");
        }
        if (got.flowControl != want.flowControl) {
            return "the device does not take " + flowName(want.flowControl);
        }
        return {};
    }

    std::string path_;
    SerialAccess access_;
    Clock& clock_;
    UniqueFd fd_;
    UniqueFd wakeFd_;
    bool claimed_ = false;
};

}  // namespace

std::unique_ptr<SerialPort> openSerialPort(const std::string& path,
                                           const std::optional<SerialSettings>& settings,
                                           SerialAccess access, Clock& clock) {
    auto port = std::make_unique<TermiosPort>(path, access, clock);
    port->open(settings);
    return port;
}

}  // namespace platform
