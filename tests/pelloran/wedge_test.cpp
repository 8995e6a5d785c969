// The wedge's ports and readers over real pseudo-terminals on virtual time:
// both read paths, what comes while a line is typed, the 1023-byte cut,
// pause, a hang-up, reconnection, and how a reader behaves on errors and
// when its port closes; on the real clock, how soon Pause, Disconnect and
// Exit return whatever a reader waits for.
#include "wedge.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pty.h"
#include "reader_waits.h"
#include "scanner_end.h"

using namespace std::chrono_literals;
using pelloran::LineSettings;
using pelloran::Wedge;
using pelloran::test::eventually;
using pelloran::test::kPatience;
using pelloran::test::sendFromScanner;

namespace {

// Bytes waiting in the slave's input queue (shared by every slave descriptor).
std::size_t unread(const platform::PtyPair& pty) {
    int count = 0;
    ioctl(pty.slaveFd(), FIONREAD, &count);
    return static_cast<std::size_t>(count);
}

// A key sink that holds its caller at the first key (or at the first key of
// `gate`) until released, so a test can let bytes pile up while the reader
// is busy typing.
class GateKeySink final : public platform::KeySink {
public:
    explicit GateKeySink(char32_t gate = 0) : gate_(gate) {}
    bool typeCharacter(char32_t c, const platform::MayGoOn& goOn,
                       std::string* refusal = nullptr) override {
        if (gate_ == 0 || c == gate_)
            wait();
        return inner.typeCharacter(c, goOn, refusal);
    }
    bool typeEnter(const platform::MayGoOn& goOn, std::string* refusal = nullptr) override {
        if (gate_ == 0)
            wait();
        return inner.typeEnter(goOn, refusal);
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool holding() const { return holding_; }

    platform::RecordingKeySink inner;

private:
    void wait() {
        std::unique_lock lock(mutex_);
        holding_ = !open_;
        cv_.wait(lock, [&] { return open_; });
        holding_ = false;
    }
    const char32_t gate_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    std::atomic<bool> holding_{false};
};

// Runs `f` as it goes out of scope.
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> f) : f_(std::move(f)) {}
    ~AtScopeEnd() { f_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    std::function<void()> f_;
};

// A clock whose sleeps, while it is held, wait until it is let go: a test
// stops a reader in a pause (the gathering of a barcode that is arriving)
// and changes what the reader finds after it.
class HeldClock final : public platform::Clock {
public:
    TimePoint now() const override { return inner_.now(); }
    void sleep(Duration d) override {
        {
            std::unique_lock lock(mutex_);
            holding_ = held_;
            letGo_.wait(lock, [&] { return !held_; });
            holding_ = false;
        }
        inner_.sleep(d);
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void letGo() {
        std::lock_guard lock(mutex_);
        held_ = false;
        letGo_.notify_all();
    }
    // Whether a sleep waits for letGo().
    bool holding() const {
        std::lock_guard lock(mutex_);
        return holding_;
    }

private:
    platform::VirtualClock inner_;
    mutable std::mutex mutex_;
    std::condition_variable letGo_;
    bool held_ = false;
    bool holding_ = false;
};

// Ports COMn resolve to symbolic links in a temporary folder, so a test can
// point a port at a new pseudo-terminal.
class WedgeOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fennick-wedge-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        wedge_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Points COMn at a device that is not there (the number of a pseudo-
    // terminal that was closed may be given to another at once).
    void unplug(int portNumber) {
        const auto link = dir_ / ("COM" + std::to_string(portNumber));
        std::filesystem::remove(link);
        std::filesystem::create_symlink(dir_ / "gone", link);
    }

    std::unique_ptr<platform::PtyPair> plug(int portNumber) {
        auto pty = std::make_unique<platform::PtyPair>();
        const auto link = dir_ / ("COM" + std::to_string(portNumber));
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pty->slavePath(), link);
        return pty;
    }

    Wedge& makeWedge(platform::KeySink& keys) { return makeWedge(keys, clock_); }
    Wedge& makeWedge(platform::KeySink& keys, platform::Clock& clock) {
        wedge_ = std::make_unique<Wedge>(
            keys, clock,
            [this, &clock](const std::string& path,
                           const std::optional<platform::SerialSettings>& s,
                           platform::SerialAccess access) {
                ++opens_;
                return platform::openSerialPort(path, s, access, clock);
            },
            [this](int n) -> std::optional<std::string> {
                const auto link = dir_ / ("COM" + std::to_string(n));
                if (!std::filesystem::is_symlink(link))
                    return std::nullopt;
                return link.string();
            });
        return *wedge_;
    }

    // Ends the wedge as it goes out of scope, after `letGo` has let go of
    // the reader a test held: a test that stops half-way still ends, and
    // before the key sink its readers type into.
    [[nodiscard]] AtScopeEnd endsFirst(std::function<void()> letGo) {
        return AtScopeEnd([this, letGo = std::move(letGo)] {
            letGo();
            wedge_.reset();
        });
    }

    // The reader has read `total` bytes and waits for more.
    bool settled(int portNumber, std::uint64_t total) {
        return pelloran::test::settled(*wedge_, portNumber, total);
    }

    // COM1's reader, typing through `keys`, starts to type "X" + CR and is
    // held at its first key while `more` comes; it is let go once it has
    // read that.
    void sendWhileTyping(const platform::PtyPair& com1, GateKeySink& keys,
                         const std::string& more) {
        sendFromScanner(com1, "X\r");
        ASSERT_TRUE(eventually([&] { return keys.holding(); }));
        sendFromScanner(com1, more);
        ASSERT_TRUE(eventually([&] { return wedge_->bytesReceived(1) == 2 + more.size(); }))
            << "not read while the line before is typed: " << unread(com1) << " bytes left";
        keys.release();
    }

    std::filesystem::path dir_;
    platform::VirtualClock clock_;
    HeldClock heldClock_;  // outlives the wedge's readers
    std::unique_ptr<Wedge> wedge_;
    std::atomic<int> opens_{0};
};

TEST_F(WedgeOverPty, PendingReadIsTypedWithoutAnEndCharacter) {
    auto pty = plug(3);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    ASSERT_TRUE(wedge.open(3, LineSettings{})) << wedge.lastError();
    EXPECT_TRUE(wedge.connected(3));
    EXPECT_EQ(wedge.openCount(), 1);
    ASSERT_TRUE(settled(3, 0));
    sendFromScanner(*pty, "AB");
    ASSERT_TRUE(keys.waitForCount(2, kPatience));
    EXPECT_EQ(keys.text(), U"AB");
}

// A line comes while the line before it is being typed, without the end
// character, or ended by LF where CR is the end character (as many scanners
// send it): it is read at once, and typed as a message of its own once the
// port has gone quiet, before the next scan comes, which is a message of its
// own too.
TEST_F(WedgeOverPty, ALineThatComesWhileTheOneBeforeIsTypedIsTypedOnceThePortGoesQuiet) {
    for (const std::string tail : {"NOEND2-tail", "LFEND-tail\n"}) {
        SCOPED_TRACE(tail);
        auto pty = plug(1);
        GateKeySink keys;
        Wedge& wedge = makeWedge(keys);
        const AtScopeEnd cleanUp = endsFirst([&] { keys.release(); });
        wedge.options().portPrefix = true;
        ASSERT_TRUE(wedge.open(1, LineSettings{}));
        ASSERT_TRUE(settled(1, 0));
        ASSERT_NO_FATAL_FAILURE(sendWhileTyping(*pty, keys, tail));
        const std::u32string before = U"COM1:X\rCOM1:" + std::u32string(tail.begin(), tail.end());
        keys.inner.waitForCount(before.size(), kPatience);
        ASSERT_EQ(keys.inner.text(), before);
        sendFromScanner(*pty, "NEXT\r");
        keys.inner.waitForCount(before.size() + 10, kPatience);
        EXPECT_EQ(keys.inner.text(), before + U"COM1:NEXT\r");
    }
}

// COM1's line without an end character comes while its line before is
// typed; COM2 sends a line whenever its last is typed. COM1's line is typed
// once COM1 has gone quiet, whole, between two of COM2's.
TEST_F(WedgeOverPty, AnUnendedLineIsTypedBesideAPortThatKeepsSending) {
    auto com1 = plug(1);
    auto com2 = plug(2);
    GateKeySink keys(U'#');
    Wedge& wedge = makeWedge(keys);
    const AtScopeEnd cleanUp = endsFirst([&] { keys.release(); });
    wedge.options().portPrefix = true;
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    ASSERT_TRUE(wedge.open(2, LineSettings{}));
    ASSERT_TRUE(settled(1, 0) && settled(2, 0));
    sendFromScanner(*com1, "#\r");
    ASSERT_TRUE(eventually([&] { return keys.holding(); }));
    sendFromScanner(*com1, "NOEND");
    ASSERT_TRUE(eventually([&] { return wedge.bytesReceived(1) == 7; }));
    keys.release();
    const auto typedCom1 = [&] {
        return keys.inner.text().find(U"COM1:NOEND") != std::u32string::npos;
    };
    int lines = 0;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!typedCom1() && std::chrono::steady_clock::now() < end) {
        const std::string line = "L" + std::to_string(lines++) + "\r";
        const std::size_t count = keys.inner.count();
        sendFromScanner(*com2, line);
        keys.inner.waitForCount(count + 5 + line.size(), kPatience);
    }
    ASSERT_TRUE(typedCom1()) << "still waiting after " << lines << " lines from COM2";
    // Whole messages: each starts with its port's name.
    ASSERT_TRUE(eventually([&] { return wedge.readerWaiting(1) && wedge.readerWaiting(2); }));
    std::u32string text = keys.inner.text();
    std::vector<std::string> messages;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(U"COM", at + 1);
        const std::u32string m = text.substr(at, next - at);
        messages.emplace_back(m.begin(), m.end());
        at = next;
    }
    for (const std::string& m : messages) {
        const bool com1Message = m == "COM1:#\r" || m == "COM1:NOEND";
        const bool com2Message =
            m.starts_with("COM2:L") && m.ends_with("\r") && m.find('\r') == m.size() - 1;
        EXPECT_TRUE(com1Message || com2Message) << "not a message: " << m;
    }
}

// A scanner's line is cut by a hang-up while the reader's typing is busy:
// in the pause that lets a barcode gather, typing a key, or waiting for its
// turn behind another port's message. Every byte that came before the
// hang-up is read as it comes, so none is left in the port for the hang-up
// to discard; the cut line is typed whole and ended as a message, here by
// Send Enter's Enter, so that the next starts apart; the port is lost.
TEST_F(WedgeOverPty, ALineCutByAHangUpIsTypedWholeAndEnded) {
    const std::string line = "FIRSTPART-0123456789";
    // What keeps the typing busy: `busy` starts it once both ports are open,
    // and `letGo` ends it; `first` is what COM2 types before COM1's line.
    struct Busy {
        platform::KeySink& keys;
        const platform::RecordingKeySink& typed;
        platform::Clock& clock;
        std::function<void(platform::PtyPair& com2)> busy;
        std::function<bool()> held;
        std::function<void()> letGo;
        std::u32string first;
    };
    const auto cut = [&](const Busy& b) {
        auto com1 = plug(1);
        auto com2 = plug(2);
        Wedge& wedge = makeWedge(b.keys, b.clock);
        const AtScopeEnd cleanUp = endsFirst([&] { b.letGo(); });
        wedge.options().sendEnter = true;
        ASSERT_TRUE(wedge.open(1, LineSettings{}));
        ASSERT_TRUE(wedge.open(2, LineSettings{}));
        ASSERT_TRUE(settled(1, 0) && settled(2, 0));
        b.busy(*com2);
        for (const char c : line)
            sendFromScanner(*com1, std::string(1, c));
        ASSERT_TRUE(eventually(b.held)) << "the typing was never held";
        const bool read = eventually([&] { return wedge.bytesReceived(1) == line.size(); });
        com1.reset();  // the scanner hangs up
        b.letGo();
        ASSERT_TRUE(read) << "of " << line.size() << " bytes only " << wedge.bytesReceived(1)
                          << " read before the hang-up while the typing was held";
        ASSERT_TRUE(eventually([&] { return wedge.status(1) == 0; })) << "the port is not lost";
        EXPECT_EQ(b.typed.text(), b.first + std::u32string(line.begin(), line.end()) + U"\n");
    };
    {
        SCOPED_TRACE("in the pause that lets a barcode gather");
        platform::RecordingKeySink keys;
        cut({keys, keys, heldClock_, [&](platform::PtyPair&) { heldClock_.hold(); },
             [&] { return heldClock_.holding(); }, [&] { heldClock_.letGo(); }, U""});
    }
    {
        SCOPED_TRACE("typing a key");
        GateKeySink keys;
        cut({keys, keys.inner, clock_, [](platform::PtyPair&) {}, [&] { return keys.holding(); },
             [&] { keys.release(); }, U""});
    }
    {
        SCOPED_TRACE("waiting for its turn");
        GateKeySink keys(U'Z');
        cut({keys, keys.inner, clock_,
             [&](platform::PtyPair& com2) {
                 sendFromScanner(com2, "Z");
                 ASSERT_TRUE(eventually([&] { return keys.holding(); }));
             },
             [&] { return keys.holding(); }, [&] { keys.release(); }, U"Z\n"});
    }
}

// More than a message holds comes while a line is typed: the first 1023
// bytes are one message, typed once they are read; the rest, once the port
// has gone quiet, a message of its own. Send Enter ends each.
TEST_F(WedgeOverPty, AtOnceReadsAreCutAt1023Bytes) {
    auto pty = plug(1);
    GateKeySink keys;
    Wedge& wedge = makeWedge(keys);
    const AtScopeEnd cleanUp = endsFirst([&] { keys.release(); });
    wedge.options().sendEnter = true;
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    ASSERT_TRUE(settled(1, 0));
    ASSERT_NO_FATAL_FAILURE(sendWhileTyping(*pty, keys, std::string(1100, 'y')));
    ASSERT_TRUE(settled(1, 1102));
    EXPECT_EQ(keys.inner.text(),
              U"X\r\n" + std::u32string(1023, U'y') + U"\n" + std::u32string(77, U'y') + U"\n");
}

TEST_F(WedgeOverPty, APausedPortDropsWhatItReceives) {
    auto pty = plug(2);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    wedge.setPaused(2, true);  // not connected: no effect
    EXPECT_FALSE(wedge.paused(2));
    ASSERT_TRUE(wedge.open(2, LineSettings{}));
    wedge.setPaused(2, true);
    EXPECT_TRUE(wedge.paused(2));
    sendFromScanner(*pty, "lost\r");
    ASSERT_TRUE(settled(2, 5));
    wedge.setPaused(2, false);
    sendFromScanner(*pty, "kept\r");
    ASSERT_TRUE(settled(2, 10));
    EXPECT_EQ(keys.text(), U"kept\r");
}

// A key sink that, told to, holds `clock` as it types its first key: the
// reader is then held in the pause after that key.
class ClockHoldingKeySink final : public platform::KeySink {
public:
    ClockHoldingKeySink(HeldClock& clock, bool holdAtFirstKey)
        : clock_(clock), holdAtFirstKey_(holdAtFirstKey) {}
    bool typeCharacter(char32_t c, const platform::MayGoOn& goOn,
                       std::string* refusal = nullptr) override {
        holdAtFirst();
        return inner.typeCharacter(c, goOn, refusal);
    }
    bool typeEnter(const platform::MayGoOn& goOn, std::string* refusal = nullptr) override {
        holdAtFirst();
        return inner.typeEnter(goOn, refusal);
    }
    platform::RecordingKeySink inner;

private:
    void holdAtFirst() {
        if (holdAtFirstKey_ && inner.count() == 0)
            clock_.hold();
    }
    HeldClock& clock_;
    const bool holdAtFirstKey_;
};

// Pause and Resume come while the reader is held with a line that came
// before: while it lets the line gather, or in the pause after the line's
// first key. No more of the line is typed; what comes after is.
TEST_F(WedgeOverPty, WhatCameBeforePauseIsNotTypedAfterResuming) {
    const struct {
        const char* label;
        bool atFirstKey;
        std::u32string typed;
    } cases[] = {
        {"while the line gathers", false, U"kept\r"},
        {"between two keys of the line", true, U"lkept\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto pty = plug(2);
        HeldClock& clock = heldClock_;
        ClockHoldingKeySink keys(clock, c.atFirstKey);
        Wedge& wedge = makeWedge(keys, clock);
        const AtScopeEnd cleanUp = endsFirst([&] { clock.letGo(); });
        ASSERT_TRUE(wedge.open(2, LineSettings{}));
        ASSERT_TRUE(settled(2, 0));
        if (!c.atFirstKey)
            clock.hold();
        sendFromScanner(*pty, "lost\r");
        ASSERT_TRUE(eventually([&] { return clock.holding(); })) << "the reader never woke";
        ASSERT_TRUE(eventually([&] { return wedge.bytesReceived(2) == 5; }));
        wedge.setPaused(2, true);
        wedge.setPaused(2, false);
        clock.letGo();
        ASSERT_TRUE(settled(2, 5));
        sendFromScanner(*pty, "kept\r");
        ASSERT_TRUE(settled(2, 10));
        EXPECT_EQ(keys.inner.text(), c.typed);
    }
}

// What a scanner sent before Connect (a scan made while the port was
// closed) is not typed: the port is emptied as it opens.
TEST_F(WedgeOverPty, WhatCameBeforeConnectIsNotTyped) {
    auto pty = plug(1);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    sendFromScanner(*pty, "stale\r");
    ASSERT_TRUE(eventually([&] { return unread(*pty) == 6; }));
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    sendFromScanner(*pty, "fresh\r");
    // Read, typed, and waiting for more.
    ASSERT_TRUE(eventually(
        [&] { return wedge.bytesReceived(1) > 0 && unread(*pty) == 0 && wedge.readerWaiting(1); }));
    EXPECT_EQ(keys.text(), U"fresh\r");
}

TEST_F(WedgeOverPty, OpenFailures) {
    auto pty = plug(1);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    EXPECT_FALSE(wedge.open(7, LineSettings{}));  // no device
    EXPECT_NE(wedge.lastError().find("COM7"), std::string::npos);
    EXPECT_FALSE(wedge.open(0, LineSettings{}));

    // A port some other program holds is refused.
    auto other = platform::openSerialPort(pty->slavePath(), std::nullopt);
    EXPECT_FALSE(wedge.open(1, LineSettings{}));
    EXPECT_FALSE(wedge.connected(1));
    EXPECT_FALSE(wedge.lastError().empty());
    other.reset();
    EXPECT_TRUE(wedge.open(1, LineSettings{}));
}

TEST_F(WedgeOverPty, ALostPortIsReopenedAfterTheDelay) {
    auto pty = plug(4);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    LineSettings line;
    line.baud = 10;  // 115200
    ASSERT_TRUE(wedge.open(4, line));
    EXPECT_EQ(wedge.status(4), 2);

    pty.reset();  // the device goes away
    ASSERT_TRUE(eventually([&] { return wedge.status(4) == 0; }));
    wedge.tick();  // closes it; reopens after the delay
    EXPECT_FALSE(wedge.connected(4));
    EXPECT_EQ(wedge.status(4), -1);

    pty = plug(4);
    clock_.advance(999ms);
    wedge.tick();
    EXPECT_FALSE(wedge.connected(4));
    clock_.advance(1ms);
    wedge.tick();
    ASSERT_TRUE(wedge.connected(4));
    EXPECT_EQ(wedge.status(4), 2);
    EXPECT_EQ(pty->slaveSettings().baudRate, 115200u);  // the settings it had

    ASSERT_TRUE(settled(4, 0));
    sendFromScanner(*pty, "ok\r");
    ASSERT_TRUE(keys.waitForCount(3, kPatience));
    EXPECT_EQ(keys.text(), U"ok\r");
}

TEST_F(WedgeOverPty, AFailedReconnectionIsRetriedEveryTick) {
    auto pty = plug(1);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    wedge.options().reconnectDelayMs = 500;
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    pty.reset();
    unplug(1);
    ASSERT_TRUE(eventually([&] { return wedge.status(1) == 0; }));
    wedge.tick();
    const int opensBefore = opens_;
    for (int i = 0; i < 3; ++i) {
        clock_.advance(1s);
        wedge.tick();  // the link points at no device: fails silently
    }
    EXPECT_EQ(opens_ - opensBefore, 3);
    EXPECT_EQ(wedge.status(1), -1);
    pty = plug(1);
    clock_.advance(1s);
    wedge.tick();
    EXPECT_TRUE(wedge.connected(1));
}

TEST_F(WedgeOverPty, ReconnectionLeavesPortsTheUserHandledAlone) {
    auto pty1 = plug(1);
    auto pty2 = plug(2);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    ASSERT_TRUE(wedge.open(2, LineSettings{}));

    // COM1 is lost and the user disconnects it before the timer comes.
    pty1.reset();
    ASSERT_TRUE(eventually([&] { return wedge.status(1) == 0; }));
    wedge.close(1);
    // COM2 is lost, the timer closes it, and the user opens it again first.
    pty2.reset();
    ASSERT_TRUE(eventually([&] { return wedge.status(2) == 0; }));
    wedge.tick();
    EXPECT_EQ(wedge.status(2), -1);
    pty1 = plug(1);
    pty2 = plug(2);
    LineSettings userLine;
    userLine.baud = 4;  // 9600
    ASSERT_TRUE(wedge.open(2, userLine));

    const int opensBefore = opens_;
    clock_.advance(5s);
    wedge.tick();
    EXPECT_EQ(opens_, opensBefore);
    EXPECT_FALSE(wedge.connected(1));
    EXPECT_EQ(pty2->slaveSettings().baudRate, 9600u);
}

// A port whose reads fail: it records when the reader tries, and whether any
// call reaches it after it was destroyed.
struct FailingPortLog {
    std::mutex mutex;
    std::vector<platform::Clock::TimePoint> reads;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> usedAfterDestruction{false};
};

class FailingPort final : public platform::SerialPort {
public:
    FailingPort(FailingPortLog& log, platform::Clock& clock) : log_(log), clock_(clock) {}
    ~FailingPort() override { log_.destroyed = true; }

    const std::string& path() const override { return path_; }
    platform::SerialAccess access() const override { return platform::SerialAccess::ReadOnly; }
    platform::SerialSettings settings() const override { return {}; }
    void configure(const platform::SerialSettings&) override {}
    std::size_t read(std::span<std::uint8_t>) override {
        touch();
        std::lock_guard lock(log_.mutex);
        log_.reads.push_back(clock_.now());
        throw platform::SerialError(EIO, "read " + path_ + ": the device hung up");
    }
    std::size_t bytesAvailable() override {
        touch();
        return 0;
    }
    platform::WaitResult waitReadable(platform::Clock::Duration) override {
        touch();
        if (cancelled_.exchange(false))
            return platform::WaitResult::Cancelled;
        return platform::WaitResult::Readable;
    }
    void cancelWait() override { cancelled_ = true; }
    void writeAll(std::span<const std::uint8_t>, platform::Clock::Duration) override {}
    void drain(platform::Clock::Duration) override {}
    void flush(platform::FlushDirection) override { touch(); }
    void clearBreak() override {}
    std::optional<platform::ModemLines> modemLines() override {
        touch();
        return std::nullopt;
    }
    bool setDtr(bool) override { return false; }
    bool setRts(bool) override { return false; }

private:
    void touch() {
        if (log_.destroyed)
            log_.usedAfterDestruction = true;
    }
    FailingPortLog& log_;
    platform::Clock& clock_;
    std::string path_ = "/dev/failing";
    std::atomic<bool> cancelled_{false};
};

TEST(WedgeReader, ReadErrorsBackOffAndClosingJoinsTheReader) {
    FailingPortLog log;
    platform::VirtualClock clock;
    platform::RecordingKeySink keys;
    Wedge wedge(
        keys, clock,
        [&](const std::string&, const std::optional<platform::SerialSettings>&,
            platform::SerialAccess) { return std::make_unique<FailingPort>(log, clock); },
        [](int) { return std::optional<std::string>("/dev/failing"); });
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(log.mutex);
        return log.reads.size() >= 12;
    }));
    EXPECT_TRUE(eventually([&] { return wedge.status(1) == 0; })) << "the port is not lost";
    wedge.close(1);
    EXPECT_TRUE(log.destroyed);
    EXPECT_FALSE(log.usedAfterDestruction);

    // The pauses between attempts double from 10 ms up to one second.
    std::vector<std::chrono::milliseconds> gaps;
    for (std::size_t i = 1; i < 12; ++i) {
        gaps.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(log.reads[i] - log.reads[i - 1]));
    }
    const std::vector<std::chrono::milliseconds> expected = {
        10ms, 20ms, 40ms, 80ms, 160ms, 320ms, 640ms, 1000ms, 1000ms, 1000ms, 1000ms};
    EXPECT_EQ(gaps, expected);
}

// A recording sink that takes a little real time per key, so two readers
// typing at once would interleave their keys if nothing kept them apart.
class SlowKeySink final : public platform::KeySink {
public:
    bool typeCharacter(char32_t c, const platform::MayGoOn& goOn,
                       std::string* refusal = nullptr) override {
        std::this_thread::sleep_for(100us);
        return inner.typeCharacter(c, goOn, refusal);
    }
    bool typeEnter(const platform::MayGoOn& goOn, std::string* refusal = nullptr) override {
        std::this_thread::sleep_for(100us);
        return inner.typeEnter(goOn, refusal);
    }
    platform::RecordingKeySink inner;
};

TEST_F(WedgeOverPty, LinesFromTwoPortsAreTypedWholeOneAfterTheOther) {
    auto com1 = plug(1);
    auto com2 = plug(2);
    SlowKeySink keys;
    Wedge& wedge = makeWedge(keys);
    wedge.options().portPrefix = true;
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    ASSERT_TRUE(wedge.open(2, LineSettings{}));
    ASSERT_TRUE(settled(1, 0) && settled(2, 0));

    // Both ports get their lines at the same moment, three rounds.
    const std::u32string a(200, U'a');
    const std::u32string b(200, U'b');
    std::size_t expectedKeys = 0;
    for (int round = 0; round < 3; ++round) {
        std::thread one([&] { sendFromScanner(*com1, std::string(200, 'a') + "\r"); });
        std::thread two([&] { sendFromScanner(*com2, std::string(200, 'b') + "\r"); });
        one.join();
        two.join();
        expectedKeys += 2 * (5 + 200 + 1);
        ASSERT_TRUE(keys.inner.waitForCount(expectedKeys, kPatience)) << keys.inner.count();
    }

    // Each line is whole: cut the typed text at its returns.
    std::vector<std::u32string> lines;
    std::u32string line;
    for (const char32_t c : keys.inner.text()) {
        line += c;
        if (c == U'\r') {
            lines.push_back(line);
            line.clear();
        }
    }
    EXPECT_TRUE(line.empty());
    ASSERT_EQ(lines.size(), 6u);
    int fromOne = 0;
    for (const std::u32string& l : lines) {
        const bool one = l == U"COM1:" + a + U"\r";
        const bool two = l == U"COM2:" + b + U"\r";
        EXPECT_TRUE(one || two) << std::string(l.begin(), l.end());
        fromOne += one ? 1 : 0;
    }
    EXPECT_EQ(fromOne, 3);
}

// The real clock, counting what its sleeps asked for, so that a test knows
// how far a reader's back-off has come.
class CountingClock final : public platform::Clock {
public:
    TimePoint now() const override { return platform::steadyClock().now(); }
    void sleep(Duration d) override {
        {
            const std::lock_guard lock(mutex_);
            slept_ += d;
        }
        platform::steadyClock().sleep(d);
    }
    // What all sleeps so far asked for.
    Duration slept() const {
        const std::lock_guard lock(mutex_);
        return slept_;
    }

private:
    mutable std::mutex mutex_;
    Duration slept_{};
};

// COM1's reader waits: for data, which may not come for seconds; for its
// typing turn, while COM2 types a line of seconds; between two attempts to
// read a port that hung up, up to a second apart. Pause, Disconnect and Exit
// each return at once, on the real clock, whatever it waits for, and no key
// of COM1's comes after them.
TEST_F(WedgeOverPty, PauseDisconnectAndExitDoNotWaitOutAWaitingReader) {
    struct Ports {
        Wedge& wedge;
        std::unique_ptr<platform::PtyPair>& com1;
        platform::PtyPair& com2;
        const platform::RecordingKeySink& keys;
        const CountingClock& clock;
    };
    const struct {
        const char* name;
        std::function<void(Ports&)> enter;
    } waits[] = {
        {"for data", [](Ports&) {}},
        {"for its turn",
         [&](Ports& p) {
             // COM2 types for seconds; the stop comes once COM1 waits in
             // the queue, not before it gets there.
             sendFromScanner(p.com2, std::string(300, 'Y') + "\r");
             ASSERT_TRUE(p.keys.waitForCount(1, kPatience)) << "COM2 does not type";
             sendFromScanner(*p.com1, "X\r");
             ASSERT_TRUE(eventually([&] { return p.wedge.waitingForTurn(1); }))
                 << "COM1 does not wait for its turn";
         }},
        {"between attempts on a port that hung up",
         [&](Ports& p) {
             p.com1.reset();
             // Past 630 ms of back-off, 10 ms doubled six times: well into
             // the wait of 640 ms.
             ASSERT_TRUE(eventually([&] { return p.clock.slept() >= 680ms; }))
                 << "COM1's reader does not back off";
         }},
    };
    const struct {
        const char* name;
        std::function<void(Wedge&)> stop;
    } stops[] = {
        {"Pause", [](Wedge& w) { w.setPaused(1, true); }},
        {"Disconnect", [](Wedge& w) { w.close(1); }},
        {"Exit", [](Wedge& w) { w.closeAll(); }},
    };
    for (const auto& wait : waits) {
        for (const auto& stop : stops) {
            SCOPED_TRACE(std::string(stop.name) + " while COM1 waits " + wait.name);
            CountingClock clock;
            platform::RecordingKeySink keys;
            auto com1 = plug(1);
            auto com2 = plug(2);
            Wedge& wedge = makeWedge(keys, clock);
            const AtScopeEnd ends = endsFirst([] {});
            ASSERT_TRUE(wedge.open(1, LineSettings{}));
            ASSERT_TRUE(wedge.open(2, LineSettings{}));
            // Both readers wait for data: what comes next is waited for.
            ASSERT_TRUE(settled(1, 0) && settled(2, 0));
            Ports ports{wedge, com1, *com2, keys, clock};
            ASSERT_NO_FATAL_FAILURE(wait.enter(ports));

            const auto start = std::chrono::steady_clock::now();
            stop.stop(wedge);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            EXPECT_LT(took, pelloran::test::kStopBound)
                << "returned after " << took.count() << " ms";
            wedge_.reset();
            EXPECT_EQ(keys.text().find(U'X'), std::u32string::npos) << "COM1's keys were typed";
        }
    }
}

// A port whose bytes come when the test says, and whose read, when the test
// holds it, has taken the bytes and waits to hand them over: a test acts
// while the reader is in the middle of a read. It records its flushes.
// `neverQuiet`: its waits last until bytes come, whatever time they were
// given, so the reader never finds it gone quiet.
class HeldReadPort final : public platform::SerialPort {
public:
    explicit HeldReadPort(bool neverQuiet = false) : neverQuiet_(neverQuiet) {}

    // Bytes arrive; the next read takes them and, held, waits for letGo().
    void arrive(std::string bytes, bool hold) {
        std::lock_guard lock(mutex_);
        data_ += bytes;
        hold_ = hold;
        changed_.notify_all();
    }
    // Whether a held read has the bytes and waits.
    bool reading() const {
        std::lock_guard lock(mutex_);
        return reading_;
    }
    void letGo() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    int inputFlushes() const { return inputFlushes_; }

    const std::string& path() const override { return path_; }
    platform::SerialAccess access() const override { return platform::SerialAccess::ReadOnly; }
    platform::SerialSettings settings() const override { return {}; }
    void configure(const platform::SerialSettings&) override {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        std::unique_lock lock(mutex_);
        const std::size_t n = std::min(buffer.size(), data_.size());
        std::copy_n(data_.begin(), n, buffer.begin());
        data_.erase(0, n);
        reading_ = hold_;
        changed_.wait(lock, [&] { return !hold_; });
        reading_ = false;
        return n;
    }
    std::size_t bytesAvailable() override {
        std::lock_guard lock(mutex_);
        return data_.size();
    }
    platform::WaitResult waitReadable(platform::Clock::Duration timeout) override {
        std::unique_lock lock(mutex_);
        const auto ready = [&] { return !data_.empty() || cancelled_; };
        if (timeout == platform::kWaitForever || neverQuiet_)
            changed_.wait(lock, ready);
        else if (!changed_.wait_for(lock, timeout, ready))
            return platform::WaitResult::TimedOut;
        if (std::exchange(cancelled_, false))
            return platform::WaitResult::Cancelled;
        return platform::WaitResult::Readable;
    }
    // A reader told to stop is let go from a held read too, so that a test
    // that fails before letGo() ends instead of waiting for it.
    void cancelWait() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        hold_ = false;
        changed_.notify_all();
    }
    void writeAll(std::span<const std::uint8_t>, platform::Clock::Duration) override {}
    void drain(platform::Clock::Duration) override {}
    void flush(platform::FlushDirection direction) override {
        std::lock_guard lock(mutex_);
        if (direction != platform::FlushDirection::Output) {
            data_.clear();
            ++inputFlushes_;
        }
    }
    void clearBreak() override {}
    std::optional<platform::ModemLines> modemLines() override { return std::nullopt; }
    bool setDtr(bool) override { return false; }
    bool setRts(bool) override { return false; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string data_;
    bool hold_ = false;
    bool reading_ = false;
    bool cancelled_ = false;
    std::atomic<int> inputFlushes_{0};
    std::string path_ = "/dev/held";
    const bool neverQuiet_;
};

// Pause and Resume pressed while the reader is in the middle of a read:
// what that read took is not typed either way. Resumed: the pause in force
// when the read began drops it (the port was emptied of what came while
// paused, and this had come then). Paused, and paused and resumed: the
// pause drops it, before its first key. What comes after Resume is typed.
TEST(WedgeReader, WhatAReadTookAsPauseOrResumeWasPressedIsNotTyped) {
    const struct {
        const char* label;
        bool pausedBefore;
        std::vector<bool> pressed;  // paused or not, in turn, during the read
    } cases[] = {
        {"Resume during the read", true, {false}},
        {"Pause during the read", false, {true}},
        {"Pause and Resume during the read", false, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::VirtualClock clock;
        platform::RecordingKeySink keys;
        auto owned = std::make_unique<HeldReadPort>();
        HeldReadPort& port = *owned;
        Wedge wedge(
            keys, clock,
            [&](const std::string&, const std::optional<platform::SerialSettings>&,
                platform::SerialAccess) { return std::move(owned); },
            [](int) { return std::optional<std::string>("/dev/held"); });
        ASSERT_TRUE(wedge.open(1, LineSettings{}));
        EXPECT_EQ(port.inputFlushes(), 1) << "the port is emptied as it opens";
        ASSERT_TRUE(eventually([&] { return wedge.readerWaiting(1); }));
        wedge.setPaused(1, c.pausedBefore);
        port.arrive("lost\r", true);
        ASSERT_TRUE(eventually([&] { return port.reading(); })) << "the reader never read";
        for (const bool paused : c.pressed)
            wedge.setPaused(1, paused);
        port.letGo();
        ASSERT_TRUE(pelloran::test::settled(wedge, 1, 5));
        wedge.setPaused(1, false);
        port.arrive("kept\r", false);
        ASSERT_TRUE(pelloran::test::settled(wedge, 1, 10));
        EXPECT_EQ(keys.text(), U"kept\r");
    }
}

// What a wedge has told since the last look: the headlines.
std::vector<std::string> headlines(Wedge& wedge) {
    std::vector<std::string> out;
    for (const pelloran::NewsItem& item : wedge.news().take())
        out.push_back(item.headline);
    return out;
}

// A port paused by the user stays paused when it is lost and opened again:
// what its scanner sends then is dropped until the user resumes it. The
// loss is told once, whatever the failed attempts to open it again, and so
// is its return.
TEST_F(WedgeOverPty, APausedPortThatIsLostAndBackStaysPausedAndBothAreTold) {
    auto pty = plug(1);
    platform::RecordingKeySink keys;
    Wedge& wedge = makeWedge(keys);
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    wedge.setPaused(1, true);

    pty.reset();  // the scanner hangs up
    unplug(1);
    ASSERT_TRUE(eventually([&] { return wedge.status(1) == 0; }));
    wedge.tick();
    const auto lost = wedge.news().take();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].headline, "COM1 was lost");
    EXPECT_NE(lost[0].detail.find("Pelloran opens it again as soon as it is back"),
              std::string::npos)
        << lost[0].detail;
    for (int i = 0; i < 3; ++i) {
        clock_.advance(1s);
        wedge.tick();  // no device: fails, untold
    }
    EXPECT_EQ(headlines(wedge), std::vector<std::string>{});

    pty = plug(1);
    clock_.advance(1s);
    wedge.tick();
    ASSERT_TRUE(wedge.connected(1));
    EXPECT_TRUE(wedge.paused(1)) << "a reconnection resumed the port";
    const auto back = wedge.news().take();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].headline, "COM1 is back");
    EXPECT_EQ(back[0].detail, "it stays paused: its scans are dropped until you resume it.");
    ASSERT_TRUE(settled(1, 0));
    sendFromScanner(*pty, "dropped\r");
    ASSERT_TRUE(settled(1, 8));
    wedge.setPaused(1, false);
    sendFromScanner(*pty, "typed\r");
    ASSERT_TRUE(settled(1, 14));
    EXPECT_EQ(keys.text(), U"typed\r");
    wedge.tick();
    EXPECT_EQ(headlines(wedge), std::vector<std::string>{});
}

// A scanner's line with modem lines: what it sends, and its carrier (DCD),
// which the test raises and drops. Every port opened on it reads it.
struct ModemLine {
    std::mutex mutex;
    std::condition_variable changed;
    std::string data;
    bool dcd = true;
    int carrierChanges = 0;

    void send(const std::string& bytes) {
        const std::lock_guard lock(mutex);
        data += bytes;
        changed.notify_all();
    }
    void carrier(bool up) {
        const std::lock_guard lock(mutex);
        dcd = up;
        ++carrierChanges;
        changed.notify_all();
    }
};

// A port on a ModemLine. Its wait returns when data comes, when it is
// cancelled, and when the carrier changed, as a wait of the reader's length
// for the carrier's poll would have.
class ModemLinePort final : public platform::SerialPort {
public:
    explicit ModemLinePort(ModemLine& line) : line_(line) {
        const std::lock_guard lock(line_.mutex);
        seen_ = line_.carrierChanges;
    }
    const std::string& path() const override { return path_; }
    platform::SerialAccess access() const override { return platform::SerialAccess::ReadOnly; }
    platform::SerialSettings settings() const override { return {}; }
    void configure(const platform::SerialSettings&) override {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        const std::lock_guard lock(line_.mutex);
        const std::size_t n = std::min(buffer.size(), line_.data.size());
        std::copy_n(line_.data.begin(), n, buffer.begin());
        line_.data.erase(0, n);
        return n;
    }
    std::size_t bytesAvailable() override {
        const std::lock_guard lock(line_.mutex);
        return line_.data.size();
    }
    platform::WaitResult waitReadable(platform::Clock::Duration timeout) override {
        std::unique_lock lock(line_.mutex);
        const auto ready = [&] {
            return !line_.data.empty() || cancelled_ || line_.carrierChanges != seen_;
        };
        const auto limit = std::min<platform::Clock::Duration>(timeout, 10s);
        line_.changed.wait_for(lock, limit, ready);
        seen_ = line_.carrierChanges;
        if (std::exchange(cancelled_, false))
            return platform::WaitResult::Cancelled;
        return line_.data.empty() ? platform::WaitResult::TimedOut : platform::WaitResult::Readable;
    }
    void cancelWait() override {
        const std::lock_guard lock(line_.mutex);
        cancelled_ = true;
        line_.changed.notify_all();
    }
    void writeAll(std::span<const std::uint8_t>, platform::Clock::Duration) override {}
    void drain(platform::Clock::Duration) override {}
    void flush(platform::FlushDirection) override {}
    void clearBreak() override {}
    std::optional<platform::ModemLines> modemLines() override {
        const std::lock_guard lock(line_.mutex);
        platform::ModemLines lines;
        lines.dcd = line_.dcd;
        return lines;
    }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }

private:
    ModemLine& line_;
    int seen_ = 0;
    bool cancelled_ = false;
    std::string path_ = "/dev/ttyS0";
};

// The carrier of a port with modem lines drops (the scanner's link went
// away): what came before is typed and its message ended, the port is lost,
// and that is told with why. It opens again while the carrier is still
// down, and is told back once the carrier is up again.
TEST(WedgeReader, ACarrierThatDropsLosesThePortUntilItIsUpAgain) {
    ModemLine line;
    platform::VirtualClock clock;
    platform::RecordingKeySink keys;
    Wedge wedge(
        keys, clock,
        [&](const std::string&, const std::optional<platform::SerialSettings>&,
            platform::SerialAccess) { return std::make_unique<ModemLinePort>(line); },
        [](int) { return std::optional<std::string>("/dev/ttyS0"); });
    wedge.options().sendEnter = true;
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    line.send("AB");
    ASSERT_TRUE(eventually([&] { return wedge.bytesReceived(1) == 2; }));
    line.carrier(false);
    ASSERT_TRUE(eventually([&] { return wedge.status(1) == 0; })) << "the drop went unseen";
    EXPECT_EQ(keys.text(), U"AB\n");
    wedge.tick();
    const auto lost = wedge.news().take();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].headline, "COM1 was lost");
    EXPECT_EQ(lost[0].detail.rfind("its carrier (DCD) dropped", 0), 0u) << lost[0].detail;

    clock.advance(1s);
    wedge.tick();
    ASSERT_TRUE(wedge.connected(1)) << "the port does not open again";
    wedge.tick();
    EXPECT_EQ(headlines(wedge), std::vector<std::string>{}) << "back while the carrier is down";
    line.carrier(true);
    ASSERT_TRUE(eventually([&] {
        wedge.tick();
        return headlines(wedge) == std::vector<std::string>{"COM1 is back"};
    }));
    line.send("CD");
    ASSERT_TRUE(keys.waitForCount(6, kPatience));
    EXPECT_EQ(keys.text(), U"AB\nCD\n");
}

// While its typing is held, a port sends more than the reader holds: the
// reader reads on, so nothing waits in the device (a line without flow
// control would lose it unseen there); what does not fit its hold is
// dropped, which is told as it begins and, with the count, once the port has
// gone quiet. What was held is typed, in order.
TEST_F(WedgeOverPty, WhatComesWhileTheHoldIsFullIsDroppedAndTold) {
    auto pty = plug(1);
    GateKeySink keys;
    Wedge& wedge = makeWedge(keys);
    const AtScopeEnd cleanUp = endsFirst([&] { keys.release(); });
    ASSERT_TRUE(wedge.open(1, LineSettings{}));
    ASSERT_TRUE(settled(1, 0));
    sendFromScanner(*pty, "X\r");
    ASSERT_TRUE(eventually([&] { return keys.holding(); }));
    const std::size_t flood = pelloran::kHeldLimit + 20000;
    std::string bytes;
    for (std::size_t i = 0; i < flood; ++i)
        bytes += static_cast<char>('a' + i % 26);
    std::thread scanner([&] { sendFromScanner(*pty, bytes); });
    const bool allRead = eventually([&] { return wedge.bytesReceived(1) == 2 + flood; });
    if (!allRead)
        keys.release();  // the typing makes room, and the scanner's write ends
    scanner.join();
    ASSERT_TRUE(allRead) << "the reader stopped reading: " << wedge.bytesReceived(1) << " of "
                         << 2 + flood << " bytes read";
    EXPECT_LE(wedge.bytesHeld(1), pelloran::kHeldLimit);
    const std::uint64_t dropped = wedge.bytesDropped(1);
    // The hold keeps the first of the flood: the typing took none of it.
    EXPECT_EQ(dropped, flood - pelloran::kHeldLimit);
    // Told as the drops begin, and how many once the port has gone quiet.
    std::vector<pelloran::NewsItem> told;
    ASSERT_TRUE(eventually([&] {
        for (auto& item : wedge.news().take())
            told.push_back(item);
        return told.size() >= 2;
    }));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].headline, "COM1 sends faster than it is typed");
    EXPECT_EQ(told[1].headline, "COM1: " + std::to_string(dropped) + " bytes were dropped");

    keys.release();
    ASSERT_TRUE(settled(1, 2 + flood));
    const std::u32string typed = keys.inner.text();
    ASSERT_EQ(typed.size(), 2 + flood - dropped);
    EXPECT_EQ(typed.substr(0, 2), U"X\r");
    EXPECT_EQ(typed.substr(2), std::u32string(bytes.begin(), bytes.begin() + (flood - dropped)));
}

// A flood fills the hold while the typing is held, and the port never goes
// quiet: the end of a scan that does not fit is dropped, and told as the
// drops begin. The drops end, and are told with their count and what comes
// of what the port sends next, once the hold has room again and the port
// sends on (Resume types that), or once the user pauses the port (what it
// sends is dropped). What was kept before the drops is a message that ends
// there: the head of the cut scan is never typed as one with what comes
// after the drops.
TEST(WedgeReader, DropsEndWithRoomAgainOrAPauseAndAreToldSo) {
    const struct {
        const char* label;
        bool pause;  // the user pauses the port, else the typing goes on
        std::string told;
    } cases[] = {
        {"room again", false,
         "the port sent them while 64 KiB of what it sent before waited to be typed. What it "
         "sends now is typed again."},
        {"paused", true,
         "the port sent them while 64 KiB of what it sent before waited to be typed. The port "
         "is paused: what it sends is dropped until you resume it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::VirtualClock clock;
        GateKeySink keys;
        auto owned = std::make_unique<HeldReadPort>(true);
        HeldReadPort& port = *owned;
        Wedge wedge(
            keys, clock,
            [&](const std::string&, const std::optional<platform::SerialSettings>&,
                platform::SerialAccess) { return std::move(owned); },
            [](int) { return std::optional<std::string>("/dev/held"); });
        const AtScopeEnd cleanUp([&] {
            keys.release();
            wedge.closeAll();
        });
        wedge.options().sendEnter = true;
        ASSERT_TRUE(wedge.open(1, LineSettings{}));
        ASSERT_TRUE(eventually([&] { return wedge.readerWaiting(1); }));
        port.arrive("X\r", false);
        ASSERT_TRUE(eventually([&] { return keys.holding(); }));
        // A scan whose head fills the hold; its tail is dropped.
        const std::string head(pelloran::kHeldLimit, 'h');
        port.arrive(head + "tail\r", false);
        ASSERT_TRUE(eventually([&] { return wedge.bytesReceived(1) == 2 + head.size() + 5; }))
            << wedge.bytesReceived(1) << " bytes read";
        EXPECT_EQ(wedge.bytesDropped(1), 5u);
        EXPECT_EQ(headlines(wedge), std::vector<std::string>{"COM1 sends faster than it is typed"});

        // The typing goes on (a pause waits for the key under way).
        keys.release();
        if (c.pause) {
            wedge.setPaused(1, true);
        } else {
            ASSERT_TRUE(eventually([&] { return wedge.bytesHeld(1) < head.size(); }))
                << "the typing made no room";
            port.arrive("NEXT\r", false);
        }
        std::vector<pelloran::NewsItem> told;
        ASSERT_TRUE(eventually([&] {
            for (auto& item : wedge.news().take())
                told.push_back(item);
            return !told.empty();
        })) << "the end of the drops was never told";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].headline, "COM1: 5 bytes were dropped");
        EXPECT_EQ(told[0].detail, c.told);
        if (c.pause)
            continue;
        // Typed in messages of 1023 bytes, Send Enter's Enter after each;
        // the head's last bytes end where the drops began. (A line read as
        // it came, rather than waiting, has its CR typed before the Enter.)
        ASSERT_TRUE(pelloran::test::settled(wedge, 1, 2 + head.size() + 5 + 5));
        std::u32string expected = U"X\n";
        for (std::size_t i = 0; i < head.size(); i += pelloran::kFlushSize)
            expected +=
                std::u32string(std::min(pelloran::kFlushSize, head.size() - i), U'h') + U'\n';
        expected += U"NEXT\n";
        std::u32string typed = keys.inner.text();
        std::erase(typed, U'\r');
        EXPECT_EQ(typed.size(), expected.size());
        // What differs, as the lengths of the lines typed.
        const auto lines = [](const std::u32string& text) {
            std::string out;
            std::size_t start = 0;
            for (std::size_t at = text.find(U'\n'); at != std::u32string::npos;
                 start = at + 1, at = text.find(U'\n', start)) {
                out += std::to_string(at - start);
                if (text[start] != U'h')
                    out += "(" +
                           std::string(text.begin() + static_cast<long>(start),
                                       text.begin() + static_cast<long>(at)) +
                           ")";
                out += " ";
            }
            return out;
        };
        EXPECT_EQ(lines(typed), lines(expected));
        EXPECT_TRUE(typed == expected);
    }
}

}  // namespace
