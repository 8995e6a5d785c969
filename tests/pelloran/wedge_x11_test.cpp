// End to end, on a private desktop (Xvfb with openbox): bytes written to
// pseudo-terminals come out as key presses in a small X window of the test,
// in order, through the wedge's readers and the XTest keyboard; every
// character arrives exactly whatever keyboard layout the desktop has and
// however often it changes; lines from two ports arrive whole; a line that
// comes while the one before is typed arrives once its port goes quiet, and
// a line cut by a hang-up arrives whole and ended.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/pty.h"
#include "reader_waits.h"
#include "scanner_end.h"
#include "wedge.h"
#include "xkeys.h"
#include "xvfb.h"
// Xlib's macros clash with GoogleTest: include it last.
#include <X11/XKBlib.h>

using namespace std::chrono_literals;
using pelloran::Encoding;
using pelloran::test::sendFromScanner;
using pelloran::test::settled;

namespace {

// The desktop and a window on it with the keyboard focus that collects what
// is typed (one of each for all the tests), and a wedge whose ports COMn are
// pseudo-terminals, typing through XTest. The wedge's pauses take no time.
class WedgeOnDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fennick::test::XDesktop::installed(&why_))
            return;
        desktop_ = fennick::test::XDesktop::start(&why_);
        if (desktop_)
            window_ = fennick::test::KeyWindow::open(desktop_->display(), &why_);
    }
    static void TearDownTestSuite() {
        window_.reset();
        desktop_.reset();
    }

    void SetUp() override {
        std::string why;
        if (!fennick::test::XDesktop::installed(&why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(desktop_ && window_) << why_;
        typedBefore_ = window_->typed().size();
        keys_ = platform::makeXTestKeySink(desktop_->display().c_str(), &why);
        ASSERT_TRUE(keys_) << why;
        for (auto& port : ports_)
            port = std::make_unique<platform::PtyPair>();
        makeWedge(clock_);
    }
    void TearDown() override { wedge_.reset(); }

    // A wedge on `clock` in place of the one there is.
    void makeWedge(platform::Clock& clock) {
        wedge_.reset();
        wedge_ = std::make_unique<pelloran::Wedge>(
            *keys_, clock,
            [&clock](const std::string& path, const std::optional<platform::SerialSettings>& s,
                     platform::SerialAccess access) {
                return platform::openSerialPort(path, s, access, clock);
            },
            [this](int n) -> std::optional<std::string> {
                if (n < 1 || n > static_cast<int>(ports_.size()))
                    return std::nullopt;
                return ports_[n - 1]->slavePath();
            });
    }

    // What this test has typed into the window so far.
    std::u32string typed() { return window_->typed().substr(typedBefore_); }
    // Whether the window has received `count` characters from this test,
    // waiting for them up to `limit`.
    bool arrived(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return window_->collect(typedBefore_ + count, limit).size() >= typedBefore_ + count;
    }
    // Where the typed text differs from `expected`, for a failure.
    std::string shown(const std::u32string& text) {
        std::string out;
        for (const char32_t c : text)
            out += c == U'\n' ? std::string("\\n") : std::string(1, static_cast<char>(c));
        return out;
    }

    // Loads the keyboard layout (setxkbmap's -layout: one, or a list of
    // groups) and makes group `group` (0 first) the keyboard's group.
    void useLayout(const std::string& layout, int group = 0) {
        const auto setxkbmap = fennick::test::ChildProcess::start(
            {"setxkbmap", "-display", desktop_->display(), "-layout", layout});
        ASSERT_TRUE(setxkbmap) << "setxkbmap (x11-xkb-utils) cannot be started";
        // It ends within moments; one that hangs fails the test instead.
        const bool ended = fennick::test::waitUntil([&] { return !setxkbmap->running(); },
                                                    std::chrono::seconds(20));
        const int status = ended ? setxkbmap->wait() : setxkbmap->terminate();
        ASSERT_TRUE(ended) << "setxkbmap -layout " << layout << " did not end";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "setxkbmap -layout " << layout << ": " << status;
        Display* x = XOpenDisplay(desktop_->display().c_str());
        ASSERT_NE(x, nullptr);
        XkbLockGroup(x, XkbUseCoreKbd, static_cast<unsigned int>(group));
        XSync(x, False);
        XCloseDisplay(x);
    }

    static inline std::unique_ptr<fennick::test::XDesktop> desktop_;
    static inline std::string why_;  // why there is no desktop
    static inline std::unique_ptr<fennick::test::KeyWindow> window_;
    std::size_t typedBefore_ = 0;
    std::unique_ptr<platform::KeySink> keys_;
    std::vector<std::unique_ptr<platform::PtyPair>> ports_ = decltype(ports_)(2);
    platform::VirtualClock clock_;
    std::unique_ptr<pelloran::Wedge> wedge_;
};

TEST_F(WedgeOnDesktop, BytesFromAPortBecomeKeyPressesInTheFocusedWindow) {
    ASSERT_TRUE(wedge_->open(1, pelloran::LineSettings{})) << wedge_->lastError();
    const struct {
        Encoding encoding;
        std::string bytes;
        std::u32string typed;
    } messages[] = {
        {Encoding::Ascii, "Scan 42-Ab!\r", U"Scan 42-Ab!\n"},
        {Encoding::Utf8, "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\r",
         U"caf\u00E9 \u4E2D \U0001F600\n"},
        {Encoding::Big5, "\xA4\xA4\xA4\xE5 ok\r", U"\u4E2D\u6587 ok\n"},
    };
    std::u32string expected;
    std::uint64_t sent = 0;
    for (const auto& m : messages) {
        wedge_->options().encoding = static_cast<int>(m.encoding);
        expected += m.typed;
        sendFromScanner(*ports_[0], m.bytes);
        sent += m.bytes.size();
        ASSERT_TRUE(settled(*wedge_, 1, sent));
        EXPECT_EQ(typed(), expected);
    }
}

// The layout changes between two lines while the wedge runs, to layouts
// that put the characters on other keys or on none of the first two levels
// ("@" and the euro sign on AltGr, which are typed through a spare keycode),
// to a layout of two groups with the second one in force, and back. Every
// line arrives exactly, in ASCII and in UTF-8.
TEST_F(WedgeOnDesktop, EveryCharacterArrivesWhateverTheLayoutAndWheneverItChanges) {
    ASSERT_TRUE(wedge_->open(1, pelloran::LineSettings{})) << wedge_->lastError();
    const struct {
        Encoding encoding;
        std::string bytes;
        std::u32string typed;
    } kinds[] = {
        {Encoding::Ascii, "Zy-Az09/@#_\r", U"Zy-Az09/@#_\n"},
        {Encoding::Utf8, "x\xC3\xA9\xC3\xBC\xC3\x9F\xE2\x82\xAC@Zy\r",
         U"x\u00E9\u00FC\u00DF\u20AC@Zy\n"},
    };
    const struct {
        const char* layout;
        int group;
    } layouts[] = {{"us", 0}, {"de", 0}, {"fr", 0}, {"us,de", 1}, {"us", 0}};
    std::u32string expected;
    std::uint64_t sent = 0;
    for (const auto& l : layouts) {
        ASSERT_NO_FATAL_FAILURE(useLayout(l.layout, l.group));
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(l.layout) + " group " + std::to_string(l.group + 1) +
                         (k.encoding == Encoding::Utf8 ? ", UTF-8" : ", ASCII"));
            wedge_->options().encoding = static_cast<int>(k.encoding);
            expected += k.typed;
            sendFromScanner(*ports_[0], k.bytes);
            sent += k.bytes.size();
            ASSERT_TRUE(settled(*wedge_, 1, sent));
            ASSERT_EQ(typed(), expected);
        }
    }
}

// Cuts typed ASCII text into its lines, each with its Return ('\n').
std::vector<std::string> linesOf(const std::u32string& text) {
    std::vector<std::string> lines(1);
    for (const char32_t c : text) {
        lines.back() += c < 0x80 ? static_cast<char>(c) : '?';
        if (c == U'\n')
            lines.emplace_back();
    }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

// Two scanners send at once, a byte at a time as a slow link delivers a
// line, and in bursts of many lines: every line arrives whole, and each
// port's lines in their order.
TEST_F(WedgeOnDesktop, LinesFromTwoPortsArriveWhole) {
    ASSERT_TRUE(wedge_->open(1, pelloran::LineSettings{})) << wedge_->lastError();
    ASSERT_TRUE(wedge_->open(2, pelloran::LineSettings{})) << wedge_->lastError();
    const auto lineOf = [](char port, int n, std::size_t length) {
        std::string line = std::string(1, port) + "-" + std::to_string(n) + ":";
        line.resize(length - 1, port);
        return line + "\r";
    };
    const struct {
        const char* label;
        int lines;           // from each port
        std::size_t length;  // bytes of a line, with its end
        bool byteAfterByte;  // each of COM1's bytes read before the next comes
    } rounds[] = {
        {"a byte at a time", 1, 18, true},
        {"bursts", 30, 40, false},
    };
    std::size_t typedAll = 0;
    std::uint64_t sentToEach = 0;
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.label);
        std::map<char, std::string> bytes;
        std::map<char, std::vector<std::string>> sent;
        for (const char port : {'A', 'B'}) {
            for (int n = 0; n < round.lines; ++n) {
                const std::string line = lineOf(port, n, round.length);
                bytes[port] += line;
                sent[port].push_back(line.substr(0, line.size() - 1) + "\n");
            }
        }
        // A line whose bytes come further apart than the quiet time ends
        // there, by design; a machine too busy to send them closer than that
        // tries the round again.
        const int tries = round.byteAfterByte ? 3 : 1;
        for (int attempt = 1; attempt <= tries; ++attempt) {
            // Both readers wait for what comes, so that each byte is a read
            // of its own, as on a slow link.
            ASSERT_TRUE(settled(*wedge_, 1, sentToEach) && settled(*wedge_, 2, sentToEach));
            auto slowest = std::chrono::steady_clock::duration::zero();
            if (round.byteAfterByte) {
                // COM1's line starts first; then the two lines' bytes in
                // turn, each of COM1's read before the next comes.
                const std::string& a = bytes['A'];
                const std::string& b = bytes['B'];
                auto last = std::chrono::steady_clock::now();
                for (std::size_t at = 0; at < a.size(); ++at) {
                    if (at > 0)
                        sendFromScanner(*ports_[1], b.substr(at - 1, 1));
                    const auto now = std::chrono::steady_clock::now();
                    slowest = std::max(slowest, now - last);
                    last = now;
                    sendFromScanner(*ports_[0], a.substr(at, 1));
                    ASSERT_TRUE(pelloran::test::eventually(
                        [&] { return wedge_->bytesReceived(1) == sentToEach + at + 1; }));
                }
                sendFromScanner(*ports_[1], b.substr(a.size() - 1));
            } else {
                std::thread other([&] { sendFromScanner(*ports_[1], bytes['B']); });
                sendFromScanner(*ports_[0], bytes['A']);
                other.join();
            }
            const std::size_t inRound = 2 * round.lines * round.length;
            typedAll += inRound;
            sentToEach += round.lines * round.length;
            ASSERT_TRUE(settled(*wedge_, 1, sentToEach) && settled(*wedge_, 2, sentToEach));
            const std::u32string text = typed();
            ASSERT_EQ(text.size(), typedAll);
            if (slowest >= pelloran::kQuietPause) {
                EXPECT_LT(attempt, tries) << "in each try two of COM1's bytes came further apart "
                                             "than the quiet time";
                continue;
            }
            std::map<char, std::vector<std::string>> arrived;
            for (const std::string& line : linesOf(text.substr(typedAll - inRound)))
                arrived[line[0] == 'A' || line[0] == 'B' ? line[0] : '?'].push_back(line);
            EXPECT_EQ(arrived, sent);
            break;
        }
    }
}

// A line comes while the port's line before it is being typed, at the
// wedge's own pace: without the end character, or ended by LF where CR is
// the end character (as many scanners send it). It starts to arrive within
// a second of the port going quiet, or of the line before arriving where
// that is later, before the next scan is sent, which then arrives whole
// after it.
TEST_F(WedgeOnDesktop, ALineThatComesWhileTheOneBeforeIsTypedArrivesOnceThePortGoesQuiet) {
    using Steady = std::chrono::steady_clock;
    makeWedge(platform::steadyClock());
    ASSERT_TRUE(wedge_->open(1, pelloran::LineSettings{})) << wedge_->lastError();
    const std::string line = std::string(60, 'A') + "\r";
    const std::string next = std::string(60, 'B') + "\r";
    std::u32string expected;
    std::uint64_t sent = 0;
    for (const std::string tail : {"NOEND2-tail", "LFEND2-tail\n"}) {
        SCOPED_TRACE(shown(std::u32string(tail.begin(), tail.end())));
        ASSERT_TRUE(settled(*wedge_, 1, sent));
        sendFromScanner(*ports_[0], line);
        ASSERT_TRUE(arrived(expected.size() + 1)) << "the line is not being typed";
        sendFromScanner(*ports_[0], tail);
        const auto quiet = Steady::now();
        expected += std::u32string(60, U'A') + U"\n";
        ASSERT_TRUE(arrived(expected.size())) << shown(typed());
        const auto lineDone = Steady::now();
        ASSERT_TRUE(arrived(expected.size() + 1)) << "waits for the next scan: " << shown(typed());
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            Steady::now() - std::max(quiet, lineDone));
        EXPECT_LT(took.count(), 1000) << "came " << took.count() << " ms after the port went "
                                      << "quiet and the line before arrived";
        expected += std::u32string(tail.begin(), tail.end());
        ASSERT_TRUE(arrived(expected.size())) << shown(typed());
        sendFromScanner(*ports_[0], next);
        expected += std::u32string(60, U'B') + U"\n";
        ASSERT_TRUE(arrived(expected.size())) << shown(typed());
        sent += line.size() + tail.size() + next.size();
        ASSERT_TRUE(settled(*wedge_, 1, sent));
        EXPECT_EQ(shown(typed()), shown(expected));
    }
}

// The scanner hangs up in the middle of a line, with Send Enter on: every
// byte that came before the hang-up arrives before the port is closed to be
// reconnected, the cut line ends with an Enter, and once the port is back
// the next line starts on a line of its own.
TEST_F(WedgeOnDesktop, ALineCutByAHangUpArrivesWholeAndTheNextStartsApart) {
    makeWedge(platform::steadyClock());
    wedge_->options().sendEnter = true;
    wedge_->options().reconnectDelayMs = pelloran::kMinReconnectDelayMs;
    ASSERT_TRUE(wedge_->open(1, pelloran::LineSettings{})) << wedge_->lastError();
    ASSERT_TRUE(settled(*wedge_, 1, 0));
    const std::string cut = "FIRSTPART-0123456789";
    for (const char c : cut)
        sendFromScanner(*ports_[0], std::string(1, c));
    ASSERT_TRUE(fennick::test::waitUntil([&] { return wedge_->bytesReceived(1) == cut.size(); },
                                         std::chrono::seconds(10)))
        << wedge_->bytesReceived(1) << " bytes read";
    ports_[0] = std::make_unique<platform::PtyPair>();  // hangs up; then the port comes back
    // The main dialog's timer looks at the port all along: it closes the
    // lost port, not before the cut line is typed, and opens it again.
    ASSERT_TRUE(fennick::test::waitUntil(
        [&] {
            wedge_->tick();
            return wedge_->connected(1) && wedge_->bytesReceived(1) == 0;
        },
        std::chrono::seconds(10)))
        << "not reconnected; status " << wedge_->status(1);
    std::u32string expected = std::u32string(cut.begin(), cut.end()) + U"\n";
    ASSERT_TRUE(arrived(expected.size())) << shown(typed());
    EXPECT_EQ(shown(typed()), shown(expected));
    ASSERT_TRUE(settled(*wedge_, 1, 0));
    sendFromScanner(*ports_[0], "NEXT");
    expected += U"NEXT\n";
    ASSERT_TRUE(arrived(expected.size())) << shown(typed());
    ASSERT_TRUE(settled(*wedge_, 1, 4));
    EXPECT_EQ(shown(typed()), shown(expected));
}

}  // namespace
