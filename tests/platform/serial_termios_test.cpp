// The termios serial port, driven through real pseudo-terminals, and its
// line settings as termios bits.

#include "platform/pty.h"
#include "platform/serial.h"
#include "sim/echo_device.h"
#include "sim/pty_runner.h"
#include "termios_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::FlowControl;
using platform::Parity;
using platform::SerialAccess;
using platform::SerialError;
using platform::SerialSettings;
using platform::StopBits;
using platform::WaitResult;

namespace {

// Upper bound on every wait in these tests; a passing test returns as soon as the bytes are there,
// so only a failing one waits the full five seconds.
constexpr auto kPatience = 5s;  // generous bound for bytes to cross a pty

// Fields go in the order rate, data bits, parity, stop bits, flow control; the defaults make
// settings(9600) mean 9600 baud, 8 data bits, no parity, one stop bit, no flow control.
SerialSettings settings(std::uint32_t rate, int dataBits = 8, Parity parity = Parity::None,
                        StopBits stop = StopBits::One, FlowControl flow = FlowControl::None) {
    return {rate, dataBits, parity, stop, flow};
}

// Reads from the port until `count` bytes came or patience ran out.
std::string readAtLeast(platform::SerialPort& port, std::size_t count) {
    // The result may be short if the deadline passes, or longer than `count` if one read brings
    // more, so the caller's EXPECT_EQ shows a shortfall instead of the test hanging.
    std::string got;
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    char buffer[512];
    while (got.size() < count && std::chrono::steady_clock::now() < give_up) {
        // The wait is sliced to 100 ms so the deadline is checked at least that often; a timeout
        // or a cancel just loops again.
        if (port.waitReadable(100ms) != WaitResult::Readable)
            continue;
        // read returns how many bytes it took, and exactly that many are appended.
        got.append(buffer, port.read(buffer, sizeof buffer));
    }
    return got;
}

// The same bounded loop on the pty's master descriptor, using poll directly; a read that returns
// zero or fails is ignored and the loop runs on until the deadline.
std::string readMaster(int fd, std::size_t count) {
    std::string got;
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    char buffer[512];
    while (got.size() < count && std::chrono::steady_clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void writeMaster(int fd, std::string_view bytes) {
    // A single write must take every byte; an ASSERT inside a void helper returns only from the
    // helper, and the test goes on.
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Gives the 256 values 0 to 255 in order, or 254 of them when 0x11 and 0x13 are left out.
std::string allByteValues(bool withoutXonXoff) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (withoutXonXoff && (b == 0x11 || b == 0x13))
            continue;
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// Returns a copy of the SerialError that `f` throws; any other exception propagates to the test.
template <typename F>
SerialError errorOf(F&& f) {
    try {
        f();
    } catch (const SerialError& e) {
        return e;
    }
    // When nothing was thrown, the failure is recorded and an error of 0 is returned, so the
    // caller's expected error code fails to match as well.
    ADD_FAILURE() << "no SerialError";
    return SerialError(0, "");
}

}  // namespace

// Every rate, stop-bit and flow-control combination a pseudo-terminal keeps:
// the host sets it, reads it back unchanged, the device on the far end sees
// it, and every byte value travels there and back.
TEST(TermiosPort, BytesCrossAPtyWithEveryCombinationItKeeps) {
    // 12 rates times 2 stop settings times 3 flow modes gives 72 runs against the same far end.
    const std::uint32_t rates[] = {50,     300,     1200,   9600,  38400, 115200,
                                   921600, 4000000, 250000, 31250, 12345, 1};  // standard, then any
    const StopBits stops[] = {StopBits::One, StopBits::Two};
    const FlowControl flows[] = {FlowControl::None, FlowControl::RtsCts, FlowControl::XonXoff};

    sim::EchoDevice echo;
    sim::PtyRunner runner(echo);
    std::string sent;
    for (const auto rate : rates) {
        for (const auto stop : stops) {
            for (const auto flow : flows) {
                const auto s = settings(rate, 8, Parity::None, stop, flow);
                SCOPED_TRACE(describe(s));
                // Each run opens its own port, and that port is destroyed at the end of the loop
                // body; this matters because a port still held is refused with EBUSY.
                auto port = platform::openSerialPort(runner.path(), s);
                EXPECT_EQ(port->settings(), s);

                // With Xon/Xoff the line itself acts on those two bytes.
                const std::string bytes = allByteValues(flow == FlowControl::XonXoff);
                port->writeAll(bytes, kPatience);
                // The echo device sends back what it received, so the whole byte set must return
                // unchanged.
                EXPECT_EQ(readAtLeast(*port, bytes.size()), bytes);
                EXPECT_EQ(echo.lastHostSettings(), s);
                // `sent` collects every run's bytes in order, so the final check shows that
                // nothing across all 72 runs was lost, repeated or reordered at the device.
                sent += bytes;
            }
        }
    }
    EXPECT_EQ(echo.received(), sent);
}

// A pseudo-terminal always has 8 data bits and no parity; asking for other
// framing is refused with the field named, not taken silently, and told
// apart from other failures (SerialLineRefused, with the reason alone).
TEST(TermiosPort, FramingThePtyCannotKeepIsRefused) {
    struct Case {
        int dataBits;
        Parity parity;
        const char* refusal;
    };
    const Case cases[] = {
        {7, Parity::None, "does not take 7 data bits"},
        {5, Parity::None, "does not take 5 data bits"},
        {6, Parity::Odd, "does not take 6 data bits"},
        {8, Parity::Even, "does not take even parity"},
        {8, Parity::Odd, "does not take odd parity"},
        {8, Parity::Mark, "does not take mark parity"},
        {8, Parity::Space, "does not take space parity"},
    };
    platform::PtyPair pty;
    for (const auto& c : cases) {
        const auto s = settings(9600, c.dataBits, c.parity);
        SCOPED_TRACE(describe(s));
        // The first open checks the failure as a plain SerialError: ENOTSUP, a message naming the
        // device path, and the refusal text.
        const auto e = errorOf([&] { platform::openSerialPort(pty.slavePath(), s); });
        EXPECT_EQ(e.error(), ENOTSUP);
        EXPECT_NE(std::string(e.what()).find("open " + pty.slavePath()), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        // The same open is then caught by type; the derived SerialLineRefused handler must come
        // before the SerialError one, or the base handler would catch everything. Its reason is
        // the refusal with "the device " in front.
        try {
            platform::openSerialPort(pty.slavePath(), s);
        } catch (const platform::SerialLineRefused& refused) {
            EXPECT_EQ(refused.reason(), std::string("the device ") + c.refusal);
        } catch (const SerialError& other) {
            ADD_FAILURE() << "not told as a refused line: " << other.what();
        }
    }
    // The refused opens left the port free and unchanged.
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));
    EXPECT_EQ(port->settings(), settings(9600));
}

// A pseudo-terminal takes no parity, so each parity is checked as the
// termios bits a serial driver reads: set over those of another parity, and
// read back as itself.
TEST(TermiosLine, EveryParityHasItsBitsAndReadsBack) {
    // Mask of every parity flag. With CMSPAR set the parity bit is constant, and PARODD chooses
    // its value, as the Mark and Space rows show.
    constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
    const struct {
        Parity parity;
        tcflag_t bits;
    } rows[] = {
        {Parity::None, 0},
        {Parity::Odd, PARENB | PARODD},
        {Parity::Even, PARENB},
        {Parity::Mark, PARENB | CMSPAR | PARODD},  // the constant bit is 1
        {Parity::Space, PARENB | CMSPAR},
    };
    for (const auto& row : rows) {
        // Each row is encoded twice, once over cleared flags and once over all three set, so
        // encodeSettings must also clear the flags it does not want; for example, None over
        // PARENB|PARODD|CMSPAR must leave 0.
        for (const tcflag_t before : {tcflag_t{0}, kParityBits}) {
            const auto s = settings(19200, 7, row.parity, StopBits::Two);
            SCOPED_TRACE(describe(s));
            // Only c_cflag is seeded; every other field starts at zero.
            termios2 t{};
            t.c_cflag = before;
            platform::detail::encodeSettings(t, s);
            EXPECT_EQ(t.c_cflag & kParityBits, row.bits);
            // Decoding must give back every field, including 7 data bits and two stop bits, which
            // the encoding alone carries here.
            EXPECT_EQ(platform::detail::decodeSettings(t), s);
        }
    }
}

TEST(TermiosPort, ConfigureChangesTheOpenPortOrLeavesItAsItWas) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));
    const auto changed = settings(230400, 8, Parity::None, StopBits::Two, FlowControl::RtsCts);
    port->configure(changed);
    EXPECT_EQ(port->settings(), changed);
    // slaveSettings reads the pty itself, not the port object, so this shows that the change
    // reached the line.
    EXPECT_EQ(pty.slaveSettings(), changed);

    // The refused 7-bit even-parity change must leave the port's settings exactly as the last good
    // configure set them.
    EXPECT_EQ(errorOf([&] { port->configure(settings(9600, 7, Parity::Even)); }).error(), ENOTSUP);
    EXPECT_EQ(port->settings(), changed);

    // Bytes still flow after the refused change.
    writeMaster(pty.masterFd(), "ok");
    EXPECT_EQ(readAtLeast(*port, 2), "ok");
}

TEST(TermiosPort, InvalidSettingsAreRefusedBeforeTouchingTheDevice) {
    platform::PtyPair pty;
    // A rate of 0 and data widths of 4 and 9 bits are rejected with EINVAL.
    const SerialSettings invalid[] = {settings(0), settings(9600, 4), settings(9600, 9)};
    for (const auto& s : invalid) {
        SCOPED_TRACE(describe(s));
        const auto e = errorOf([&] { platform::openSerialPort(pty.slavePath(), s); });
        EXPECT_EQ(e.error(), EINVAL);
        EXPECT_NE(std::string(e.what()).find("invalid settings"), std::string::npos) << e.what();
    }
    // After the rejected opens, the line still reads as settings(9600).
    EXPECT_EQ(pty.slaveSettings(), settings(9600));
}

TEST(TermiosPort, OpenWithoutSettingsKeepsWhatTheLineHas) {
    platform::PtyPair pty;
    const auto s = settings(250000, 8, Parity::None, StopBits::Two, FlowControl::XonXoff);
    // The returned port is discarded at once, but the settings it gave the line stay after it
    // closes.
    platform::openSerialPort(pty.slavePath(), s);
    // Opening with std::nullopt applies nothing and reports what the line already holds.
    auto port = platform::openSerialPort(pty.slavePath(), std::nullopt);
    EXPECT_EQ(port->settings(), s);
}

TEST(TermiosPort, OpenFailuresNameTheDeviceAndTheCause) {
    struct Case {
        const char* path;
        int error;
        const char* text;
    };
    // /dev/null opens but is not a terminal, so it fails with ENOTTY. Messages are matched by
    // substring, so the ENOENT text only has to begin with "No such file".
    const Case cases[] = {
        {"/dev/no-such-serial-port", ENOENT, "open /dev/no-such-serial-port: No such file"},
        {"/dev/null", ENOTTY, "open /dev/null: not a serial device"},
    };
    for (const auto& c : cases) {
        const auto e = errorOf([&] { platform::openSerialPort(c.path, settings(9600)); });
        EXPECT_EQ(e.error(), c.error);
        EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
}

TEST(TermiosPort, APortInUseIsRefusedInThisProcessAndAnother) {
    platform::PtyPair pty;
    auto first = platform::openSerialPort(pty.slavePath(), settings(9600));

    // Both access modes are refused while the first port holds the line.
    for (const auto access : {SerialAccess::ReadWrite, SerialAccess::ReadOnly}) {
        const auto e =
            errorOf([&] { platform::openSerialPort(pty.slavePath(), settings(19200), access); });
        EXPECT_EQ(e.error(), EBUSY);
        EXPECT_NE(std::string(e.what()).find("the port is in use"), std::string::npos);
    }
    // The refused opens did not touch the holder's settings.
    EXPECT_EQ(first->settings(), settings(9600));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The exit code tells the parent what happened: it stays 1 if the open succeeded, is 0 for
        // EBUSY, 2 for another SerialError, and 3 for any other exception.
        int code = 1;
        try {
            platform::openSerialPort(pty.slavePath(), settings(9600));
        } catch (const SerialError& e) {
            code = e.error() == EBUSY ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        // _exit ends the child without running exit handlers or the test framework's teardown
        // twice.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other process opened the port in use";

    // Closing frees the port again.
    first.reset();
    EXPECT_NO_THROW(platform::openSerialPort(pty.slavePath(), settings(9600)));
}

TEST(TermiosPort, APtyHasNoModemLinesAndStillWorks) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));
    // A pty has no modem lines: they read as nullopt, and setDtr and setRts return false, yet
    // writing still works.
    EXPECT_EQ(port->modemLines(), std::nullopt);
    EXPECT_FALSE(port->setDtr(true));
    EXPECT_FALSE(port->setRts(false));
    EXPECT_NO_THROW(port->clearBreak());
    port->writeAll("still here", 1s);
    EXPECT_EQ(readMaster(pty.masterFd(), 10), "still here");
}

TEST(TermiosPort, TheNativeHandleIsTheTerminalsDescriptor) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));
    const int fd = port->nativeHandle();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(isatty(fd), 1);
    // The port holds its own descriptor, not the PtyPair's, so closing the port must close exactly
    // that one.
    EXPECT_NE(fd, pty.slaveFd()) << "the port's own descriptor";
    port.reset();
    // After the port is reset, F_GETFD fails on the number it held.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed with the port";
}

TEST(TermiosPort, ReadTakesWhatHasArrivedWithoutWaiting) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));
    char buffer[64];
    const auto start = std::chrono::steady_clock::now();
    // With nothing waiting, read returns 0 at once instead of blocking; the one-second bound
    // catches a blocking read.
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port->bytesAvailable(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    writeMaster(pty.masterFd(), "12345");
    ASSERT_EQ(port->waitReadable(kPatience), WaitResult::Readable);
    // waitReadable may report readable before all five bytes have landed, so the count is polled
    // until it reaches five.
    while (port->bytesAvailable() < 5)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(port->bytesAvailable(), 5u);
    EXPECT_EQ(port->read(buffer, 3), 3u);  // a short buffer leaves the rest waiting
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(port->read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0u);
}

TEST(TermiosPort, WaitTimesOutOrIsCancelledFromAnotherThread) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->waitReadable(30ms), WaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    // A zero timeout only polls, and gives TimedOut when nothing is waiting.
    EXPECT_EQ(port->waitReadable(0ms), WaitResult::TimedOut);

    // A reader thread waiting without limit is released by cancelWait.
    WaitResult result = WaitResult::Readable;
    std::thread reader([&] { result = port->waitReadable(platform::kWaitForever); });
    // The pause lets the thread reach its wait; had the cancel come first, the pending-cancel rule
    // below still gives Cancelled.
    std::this_thread::sleep_for(20ms);
    port->cancelWait();
    // join makes the thread's write to `result` visible before it is read.
    reader.join();
    EXPECT_EQ(result, WaitResult::Cancelled);

    // A cancel that comes before the wait is not lost, and it counts once.
    port->cancelWait();
    EXPECT_EQ(port->waitReadable(platform::kWaitForever), WaitResult::Cancelled);
    // The stored cancel was used up by the previous wait, so this one only times out.
    EXPECT_EQ(port->waitReadable(0ms), WaitResult::TimedOut);
}

TEST(TermiosPort, WriteGivesUpAtItsDeadlineWhenNobodyReads) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));
    // One MiB (1 << 20 = 1048576) with no reader on the master side fills the pty's buffer, so
    // writeAll must hit its 50 ms deadline.
    const std::string lots(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    const auto e = errorOf([&] { port->writeAll(lots, 50ms); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(e.error(), ETIMEDOUT);
    const std::string text = e.what();
    EXPECT_NE(text.find("write to " + pty.slavePath() + ": timed out after "), std::string::npos);
    EXPECT_NE(text.find(" of 1048576 bytes"), std::string::npos) << text;

    // What went out before the deadline reached the far end.
    const auto sentBefore = std::stoul(text.substr(text.find("after ") + 6));
    EXPECT_GT(sentBefore, 0u);
    // Exactly that many bytes must be readable on the master side, so the count in the message
    // matches what was really sent.
    EXPECT_EQ(readMaster(pty.masterFd(), sentBefore), std::string(sentBefore, 'x'));
}

TEST(TermiosPort, ReadOnlyPortReadsAndRefusesWrites) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600), SerialAccess::ReadOnly);
    EXPECT_EQ(port->access(), SerialAccess::ReadOnly);
    const auto e = errorOf([&] { port->writeAll("x", 1s); });
    // A write on a read-only port fails with EBADF before anything is sent, while reading still
    // works.
    EXPECT_EQ(e.error(), EBADF);
    EXPECT_NE(std::string(e.what()).find("open for reading only"), std::string::npos);
    writeMaster(pty.masterFd(), "in");
    EXPECT_EQ(readAtLeast(*port, 2), "in");
}

TEST(TermiosPort, FlushDiscardsWhatWaits) {
    platform::PtyPair pty;
    auto port = platform::openSerialPort(pty.slavePath(), settings(9600));

    writeMaster(pty.masterFd(), "stale");
    ASSERT_EQ(port->waitReadable(kPatience), WaitResult::Readable);
    // The wait shows "stale" has arrived, so the input flush discards it and the later read sees
    // only "fresh".
    port->flush(platform::FlushDirection::Input);
    EXPECT_EQ(port->bytesAvailable(), 0u);
    writeMaster(pty.masterFd(), "fresh");
    EXPECT_EQ(readAtLeast(*port, 5), "fresh");

    // A pty hands output over at once, so there is nothing to discard; the
    // flush is accepted and drain finds the output sent.
    EXPECT_NO_THROW(port->flush(platform::FlushDirection::Output));
    EXPECT_NO_THROW(port->flush(platform::FlushDirection::Both));
    port->writeAll("sent", 1s);
    port->drain(1s);
    EXPECT_EQ(readMaster(pty.masterFd(), 4), "sent");
}

TEST(TermiosPort, AVanishedDeviceIsAnErrorNotSilence) {
    auto pty = std::make_unique<platform::PtyPair>();
    auto port = platform::openSerialPort(pty->slavePath(), settings(9600));
    // The path is copied first, because the PtyPair that owns it is destroyed on the next line.
    const std::string path = pty->slavePath();
    pty.reset();  // the far end goes away
    // Closing the master makes the slave report readable, and the read then fails with EIO instead
    // of returning zero bytes.
    EXPECT_EQ(port->waitReadable(kPatience), WaitResult::Readable);
    char buffer[8];
    const auto e = errorOf([&] { port->read(buffer, sizeof buffer); });
    EXPECT_EQ(e.error(), EIO);
    EXPECT_NE(std::string(e.what()).find("read " + path + ": the device hung up"),
              std::string::npos)
        << e.what();
}
