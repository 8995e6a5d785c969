// A soak of the wedge on a private desktop (Xvfb with openbox), about a
// minute long: three scanners on pseudo-terminals send at once, lines of
// random length (one longer than the longest message) ended by CR, by LF or
// by nothing, in bursts, in parts and a byte at a time, with random gaps;
// Caps Lock goes on and off while the keys come, and between two rounds the
// layout changes (us, then us,ru with the second group) and Send Enter goes
// on. The keys go through the wedge, with each port's prefix, and the XTest
// keyboard into a window that reads them late. What the window gets is
// compared with what was sent as it comes: message by message, each whole,
// never mixed with another, each port's in order, each ended where the
// wedge's rules end it (its end character, its port gone quiet, the longest
// message), character for character; a port whose bytes stop coming fails
// it within seconds. The lines, their ends and their timings come from a
// seed that the run prints as it starts and every failure names:
// PELLORAN_SOAK_SEED sets it (the same lines and plan again, on the
// machine's own timing) and PELLORAN_SOAK_SECONDS the length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "late_reader.h"
#include "platform/codepage.h"
#include "platform/pty.h"
#include "pty_wedge.h"
#include "scanner_end.h"
#include "wedge.h"
#include "x_keyboard.h"
#include "xvfb.h"
// Xlib's macros clash with GoogleTest: include it last.
#include <X11/X.h>

#ifndef SOAK_SECONDS
#define SOAK_SECONDS 60
#endif

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::size_t kPorts = 3;
// "COM1:" to "COM3:".
constexpr std::size_t kPrefixSize = 5;
// How late the window reads each key press.
constexpr auto kLateness = 500us;
// Longest gap a scanner means to leave within a line.
constexpr int kLongestGapMs = 30;
// A scanner held up this long between two writes (the machine is busy) may
// have let its port go quiet for the wedge, the bytes' way through the
// pseudo-terminal counted in.
constexpr auto kHeldUp = pelloran::kQuietPause * 3 / 10;
// What a scanner waits after a line without the end character, from the
// moment the wedge has read all of it, so that its port goes quiet: the
// wedge's quiet pause, and room for a reader thread that a loaded machine
// runs late.
constexpr auto kQuietAfter = pelloran::kQuietPause * 3;
// A scanner's bytes a second on average: the three stay below the wedge's
// typing pace.
constexpr double kRate = 22;
// Bound on a wait for more typed text while some is still due.
constexpr auto kSilence = 10s;

// The run's seed and length, from the environment where set.
struct RunParameters {
    std::uint64_t seed = 0;
    std::chrono::seconds length{SOAK_SECONDS};
};

RunParameters runParameters() {
    RunParameters run;
    std::random_device device;
    run.seed = (static_cast<std::uint64_t>(device()) << 32) | device();
    if (const char* seed = std::getenv("PELLORAN_SOAK_SEED"))
        run.seed = std::strtoull(seed, nullptr, 10);
    if (const char* seconds = std::getenv("PELLORAN_SOAK_SECONDS"))
        run.length = std::chrono::seconds(std::max(4L, std::strtol(seconds, nullptr, 10)));
    return run;
}

// Where the wedge's message may end after a byte: not known yet (the
// scanner is writing what follows), not there, there if the port went quiet
// (the scanner was held up), or there (the port went quiet after a line
// without the end character). In this order, each one a stronger end.
enum class End : std::uint8_t { Unknown, No, May, Must };

// What one scanner sent, in order, and where the messages of its bytes may
// end. The scanner's thread records its bytes before it writes them.
class Sent {
public:
    struct Byte {
        char byte = 0;
        bool sendEnter = false;  // Send Enter when it was sent
        End end = End::Unknown;  // after it
        std::size_t line = 1;    // of the port's lines, from 1
    };

    // Bytes about to be written; the index of the first. A line ends after
    // CR or LF, or where the port went quiet after it.
    std::size_t add(std::string_view bytes, bool sendEnter) {
        const std::lock_guard lock(mutex_);
        const std::size_t first = bytes_.size();
        for (const char b : bytes) {
            std::size_t line = 1;
            if (!bytes_.empty()) {
                const Byte& last = bytes_.back();
                const bool ended = last.byte == '\r' || last.byte == '\n' || last.end == End::Must;
                line = last.line + (ended ? 1 : 0);
            }
            bytes_.push_back({b, sendEnter, End::No, line});
        }
        bytes_.back().end = End::Unknown;
        return first;
    }
    // After byte i the message may end at least so.
    void settle(std::size_t i, End end) {
        const std::lock_guard lock(mutex_);
        bytes_[i].end = std::max(bytes_[i].end, end);
    }
    std::optional<Byte> at(std::size_t i) const {
        const std::lock_guard lock(mutex_);
        return i < bytes_.size() ? std::optional(bytes_[i]) : std::nullopt;
    }
    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return bytes_.size();
    }
    // Where byte i is, for a failure: its line and its place in the port's
    // bytes.
    std::string where(std::size_t i) const {
        const std::lock_guard lock(mutex_);
        if (i >= bytes_.size())
            return "after its last byte (" + std::to_string(bytes_.size()) + ")";
        return "line " + std::to_string(bytes_[i].line) + ", byte " + std::to_string(i);
    }
    // The bytes from `from` to `to` for a failure: ends shown where the port
    // went quiet ({quiet}) or may have ({held up}), "[>]" at `mark`.
    std::string shown(std::size_t from, std::size_t to, std::size_t mark) const;

private:
    mutable std::mutex mutex_;
    std::vector<Byte> bytes_;
};

// A character as UTF-8, with CR and LF as \r and \n.
std::string utf8(char32_t c) {
    if (c == U'\r')
        return "\\r";
    if (c == U'\n')
        return "\\n";
    std::string out;
    platform::appendUtf8(out, c);
    return out;
}

std::string Sent::shown(std::size_t from, std::size_t to, std::size_t mark) const {
    const std::lock_guard lock(mutex_);
    std::string out = from > 0 ? "..." : "";
    for (std::size_t i = from; i <= std::min(to, bytes_.size()); ++i) {
        if (i == mark)
            out += "[>]";
        if (i == bytes_.size())
            break;
        out += utf8(static_cast<unsigned char>(bytes_[i].byte));
        if (bytes_[i].end == End::Must)
            out += "{quiet}";
        else if (bytes_[i].end == End::May)
            out += "{held up}";
    }
    return out + (to < bytes_.size() ? "..." : "");
}

// The end of `text` for a failure.
std::string shown(const std::u32string& text) {
    std::string out = text.size() > 60 ? "..." : "";
    for (std::size_t i = text.size() > 60 ? text.size() - 60 : 0; i < text.size(); ++i)
        out += utf8(text[i]);
    return out;
}

// The character a sent byte arrives as: CR and LF as Return, every other
// byte (printable ASCII or Latin-1) as itself.
char32_t typedAs(char byte) {
    return byte == '\r' || byte == '\n' ? U'\n' : static_cast<unsigned char>(byte);
}

// Compares what the window got with what the scanners sent, as it comes.
// Every message starts with its port's prefix (the scanners never send a
// colon), so the text is cut into messages there; each message is followed
// through its port's bytes by the wedge's rules, as a set of the places it
// may have reached (a Return may be a CR or Send Enter's Enter after it).
class Comparison {
public:
    explicit Comparison(const std::array<Sent, kPorts>& sent) : sent_(sent) {}

    // Takes what the window got so far (all of it, UTF-8). False, with the
    // first difference in failure(), where the wedge cannot have typed it
    // from what was sent.
    bool take(const std::string& text) {
        decode(text);
        while (failure_.empty()) {
            const std::size_t colon = text_.find(U':', done_);
            const std::size_t to = colon == std::u32string::npos
                                       ? (text_.size() < 4 ? 0 : text_.size() - 4)
                                       : colon - std::min<std::size_t>(colon, 4);
            // Characters that are surely no prefix's.
            for (; done_ < to; ++done_) {
                const Step step = feed(text_[done_]);
                if (step != Step::Ok)
                    return step == Step::Blocked;
            }
            if (colon == std::u32string::npos)
                break;
            const std::u32string name = text_.substr(to, colon - to);
            if (name.size() != 4 || name.compare(0, 3, U"COM") != 0 || name[3] < U'1' ||
                name[3] >= U'1' + kPorts) {
                return fail("a colon typed after \"" + shown(name) +
                            "\", which no port's prefix is: " + shown(body_));
            }
            const Step ended = endMessage();
            if (ended != Step::Ok)
                return ended == Step::Blocked;
            startMessage(static_cast<std::size_t>(name[3] - U'1'));
            done_ = colon + 1;
        }
        return failure_.empty();
    }

    // Once all that was sent is typed and the window has read it: the last
    // message ends, and every port's bytes have all arrived.
    bool finish(const std::string& text) {
        if (!take(text))
            return false;
        for (; done_ < text_.size() && failure_.empty(); ++done_) {
            if (feed(text_[done_]) != Step::Ok)
                return fail("the last message does not end as sent");
        }
        if (!failure_.empty())
            return false;
        if (endMessage() != Step::Ok)
            return failure_.empty() ? fail("the last message does not end as sent") : false;
        for (std::size_t port = 0; port < kPorts; ++port) {
            const std::size_t size = sent_[port].size();
            const auto& starts = starts_[port];
            if (std::find(starts.begin(), starts.end(), size) == starts.end()) {
                const std::size_t at = *std::max_element(starts.begin(), starts.end());
                return fail("COM" + std::to_string(port + 1) + " sent " + std::to_string(size) +
                            " bytes; what arrived ends at its " + sent_[port].where(at) + ": " +
                            sent_[port].shown(at < 30 ? 0 : at - 30, at + 60, at));
            }
        }
        return true;
    }

    // Where bytes are due: the first port whose bytes have not all
    // arrived, and what it sent from the first byte missing on.
    std::optional<std::string> due() const {
        for (std::size_t port = 0; port < kPorts; ++port) {
            std::size_t reached = *std::max_element(starts_[port].begin(), starts_[port].end());
            if (port_ == port) {
                for (const State& s : states_)
                    reached = std::max(reached, s.pos);
            }
            if (sent_[port].size() > reached) {
                return "COM" + std::to_string(port + 1) + " from its " +
                       sent_[port].where(reached) +
                       " on: " + sent_[port].shown(reached, reached + 60, reached);
            }
        }
        return std::nullopt;
    }

    const std::string& failure() const { return failure_; }
    std::size_t messages() const { return messages_; }
    std::size_t characters() const { return text_.size(); }

private:
    enum class Mode { Start, Open, Closing, Closed };
    // Where a message may be: `pos` bytes of its port's reached, `bytes` in
    // the message with the prefix; Start before its first character, Open
    // within it, Closing after the end character or the end that Send
    // Enter's Enter follows, Closed after its last character.
    struct State {
        std::size_t pos = 0;
        std::size_t bytes = 0;
        Mode mode = Mode::Start;
        bool operator==(const State&) const = default;
    };
    enum class Step { Ok, Blocked, Fails };

    bool fail(const std::string& why) {
        if (failure_.empty())
            failure_ = why;
        return false;
    }

    void decode(const std::string& text) {
        while (decoded_ < text.size()) {
            const auto lead = static_cast<unsigned char>(text[decoded_]);
            const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (decoded_ + n > text.size())
                break;  // the rest comes with the next read
            char32_t c = n == 1 ? lead : lead & (0x3F >> (n - 1));
            for (std::size_t i = 1; i < n; ++i)
                c = (c << 6) | (static_cast<unsigned char>(text[decoded_ + i]) & 0x3F);
            text_ += c;
            decoded_ += n;
        }
    }

    // How the message may end after byte pos - 1; Unknown while its scanner
    // has not said.
    End endBefore(std::size_t pos) const {
        return pos == 0 ? End::Must : sent_[*port_].at(pos - 1)->end;
    }

    // The states a state may be in after the character c.
    Step next(const State& s, char32_t c, std::vector<State>& out) const {
        const Sent& sent = sent_[*port_];
        if (s.mode == Mode::Closing) {
            if (c == U'\n')
                out.push_back({s.pos, s.bytes, Mode::Closed});
            return Step::Ok;
        }
        if (s.mode == Mode::Closed)
            return Step::Ok;
        const End before = s.mode == Mode::Open ? endBefore(s.pos) : End::No;
        const bool full = s.bytes >= pelloran::kFlushSize;
        const auto byte = sent.at(s.pos);
        if (byte && typedAs(byte->byte) == c) {
            if (before == End::Unknown)
                return Step::Blocked;
            if (before != End::Must && !full) {
                // The next byte of the port's line.
                if (byte->byte == '\r') {
                    // The end character ends the message: typed as Return, or
                    // with Send Enter replaced by its Enter or followed by it.
                    out.push_back({s.pos + 1, s.bytes + 1, Mode::Closed});
                    if (byte->sendEnter)
                        out.push_back({s.pos + 1, s.bytes + 1, Mode::Closing});
                } else {
                    out.push_back({s.pos + 1, s.bytes + 1, Mode::Open});
                }
            }
        }
        if (s.mode == Mode::Open && c == U'\n' && sent.at(s.pos - 1)->sendEnter) {
            // Send Enter's Enter: the message ended here.
            if (before == End::Unknown && !full)
                return Step::Blocked;
            if (full || before >= End::May)
                out.push_back({s.pos, s.bytes, Mode::Closed});
        }
        return Step::Ok;
    }

    Step feed(char32_t c) {
        if (!port_) {
            fail("\"" + utf8(c) + "\" typed before any port's prefix, after \"" +
                 shown(text_.substr(0, done_ + 20)) + "\"");
            return Step::Fails;
        }
        std::vector<State> after;
        for (const State& s : states_) {
            if (next(s, c, after) == Step::Blocked)
                return Step::Blocked;
        }
        if (after.empty()) {
            const std::size_t at = states_.front().pos;
            fail("COM" + std::to_string(*port_ + 1) + ", " + sent_[*port_].where(at) +
                 ": typed \"" + shown(body_) + "\" then \"" + utf8(c) + "\", where its port sent " +
                 sent_[*port_].shown(at < 40 ? 0 : at - 40, at + 40, at));
            return Step::Fails;
        }
        std::vector<State> unique;
        for (const State& s : after) {
            if (std::find(unique.begin(), unique.end(), s) == unique.end())
                unique.push_back(s);
        }
        states_ = std::move(unique);
        body_ += c;
        return Step::Ok;
    }

    // Whether the message may end in state s.
    Step canEnd(const State& s, bool& can) const {
        can = s.mode == Mode::Closed;
        if (s.mode != Mode::Open)
            return Step::Ok;
        const End before = endBefore(s.pos);
        const bool full = s.bytes >= pelloran::kFlushSize;
        if (before == End::Unknown && !full)
            return Step::Blocked;
        // Without Send Enter, at the longest message or where the port went
        // quiet.
        can = !sent_[*port_].at(s.pos - 1)->sendEnter && (full || before >= End::May);
        return Step::Ok;
    }

    Step endMessage() {
        if (!port_)
            return Step::Ok;
        std::vector<std::size_t> ends;
        for (const State& s : states_) {
            bool can = false;
            if (canEnd(s, can) == Step::Blocked)
                return Step::Blocked;
            if (can && std::find(ends.begin(), ends.end(), s.pos) == ends.end())
                ends.push_back(s.pos);
        }
        if (ends.empty()) {
            const std::size_t at = states_.front().pos;
            fail("COM" + std::to_string(*port_ + 1) + ", " + sent_[*port_].where(at) +
                 ": its message \"" + shown(body_) + "\" ended where its port sent " +
                 sent_[*port_].shown(at < 40 ? 0 : at - 40, at + 40, at));
            return Step::Fails;
        }
        starts_[*port_] = ends;
        port_.reset();
        ++messages_;
        return Step::Ok;
    }

    void startMessage(std::size_t port) {
        port_ = port;
        states_.clear();
        for (const std::size_t pos : starts_[port])
            states_.push_back({pos, kPrefixSize, Mode::Start});
        body_.clear();
    }

    const std::array<Sent, kPorts>& sent_;
    std::size_t decoded_ = 0;  // bytes of the window's text decoded
    std::u32string text_;      // what the window got
    std::size_t done_ = 0;     // characters compared
    // Where each port's next message may start.
    std::array<std::vector<std::size_t>, kPorts> starts_{{{0}, {0}, {0}}};
    std::optional<std::size_t> port_;  // of the message being compared
    std::vector<State> states_;
    std::u32string body_;  // of that message, after its prefix
    std::size_t messages_ = 0;
    std::string failure_;
};

// What one scanner does in a round.
struct Plan {
    Steady::time_point until;  // sends no line after it
    bool sendEnter = false;
    bool longLine = false;  // sends one line longer than the longest message
    std::uint64_t seed = 0;
};

// A line of `length` characters: letters and digits, signs, and the Latin-1
// letters, which no group of these layouts has: they are typed through
// keycodes the keyboard lends, and lends again to others; no colon.
std::string randomText(std::size_t length, std::mt19937_64& random) {
    static const std::string kAlnum =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const std::string kSigns = " !\"#$%&'()*+,-./;<=>?@[\\]^_`{|}~";
    static const std::string kLatin1 = [] {
        std::string letters;
        for (int c = 0xC0; c <= 0xFF; ++c)
            letters += static_cast<char>(c);
        return letters;
    }();
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const auto kind = random() % 100;
        const std::string& from = kind < 75 ? kAlnum : kind < 95 ? kSigns : kLatin1;
        text += from[random() % from.size()];
    }
    return text;
}

// Sleeps d, in short steps, until stopped.
void sleepFor(std::chrono::nanoseconds d, const std::stop_token& stop) {
    const auto until = Steady::now() + d;
    while (!stop.stop_requested() && Steady::now() < until)
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(until - Steady::now(), 10ms));
}

// One scanner's round: lines at random, recorded in `sent` as they go out;
// `received` tells how many of its bytes the wedge has read.
void scanLines(const platform::PtyPair& port, Sent& sent, const Plan& plan,
               const std::function<std::uint64_t()>& received, const std::stop_token& stop) {
    std::mt19937_64 random(plan.seed);
    const auto uniform = [&](std::size_t low, std::size_t high) {
        return low + static_cast<std::size_t>(random() % (high - low + 1));
    };
    std::optional<Steady::time_point> lastWrite;
    const auto write = [&](std::string_view bytes) {
        const std::size_t first = sent.add(bytes, plan.sendEnter);
        const auto start = Steady::now();
        pelloran::test::sendFromScanner(port, bytes);
        // Where this write came long after the one before, the port may
        // have gone quiet in between.
        if (first > 0)
            sent.settle(first - 1,
                        !lastWrite || Steady::now() - *lastWrite >= kHeldUp ? End::May : End::No);
        lastWrite = start;
    };
    const auto start = Steady::now();
    const auto longAt = start + (plan.until - start) * static_cast<double>(uniform(10, 50)) / 100;
    bool longSent = !plan.longLine;
    while (!stop.stop_requested() && Steady::now() < plan.until) {
        std::string line;
        bool cr = true;
        std::size_t how = 0;  // 0: in one write, 1: in parts, 2: a byte at a time
        if (!longSent && Steady::now() >= longAt) {
            line = randomText(uniform(pelloran::kFlushSize - kPrefixSize + 1, 1300), random);
            longSent = true;
            how = uniform(0, 1);
        } else if (uniform(0, 99) < 10) {
            // Short lines, each with the end character, in one write.
            for (std::size_t n = uniform(2, 5); n > 0; --n)
                line += randomText(uniform(1, 30), random) + '\r';
        } else {
            const auto kind = uniform(0, 99);
            const std::size_t length = kind < 75   ? uniform(1, 30)
                                       : kind < 95 ? uniform(31, 150)
                                                   : uniform(151, 600);
            line = randomText(length, random);
            how = uniform(0, length > 200 ? 1 : 2);
        }
        if (line.back() != '\r') {
            const auto ending = uniform(0, 99);
            cr = ending < 55;
            if (cr)
                line += '\r';
            else if (ending < 80)
                line += '\n';
        }
        if (how == 0) {
            write(line);
        } else {
            // With gaps between the parts.
            const std::size_t most = how == 1 ? 32 : 1;
            for (std::size_t at = 0; at < line.size() && !stop.stop_requested();) {
                const std::size_t n = std::min(uniform(1, most), line.size() - at);
                write(std::string_view(line).substr(at, n));
                at += n;
                if (at < line.size())
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(uniform(0, kLongestGapMs)));
            }
        }
        // After a line without the end character the port goes quiet, once
        // the wedge has read the line (a busy machine may read it late; the
        // main loop tells bytes that never come).
        if (!cr) {
            sent.settle(sent.size() - 1, End::Must);
            const auto bound = Steady::now() + kSilence;
            while (!stop.stop_requested() && received() < sent.size() && Steady::now() < bound)
                std::this_thread::sleep_for(1ms);
        }
        // Its pace, and no longer than the round.
        const auto gap = std::min<std::chrono::nanoseconds>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(static_cast<double>(line.size()) / kRate *
                                              static_cast<double>(uniform(0, 200)) / 100)),
            plan.until - Steady::now());
        sleepFor((cr ? 0ns : std::chrono::nanoseconds(kQuietAfter)) + std::max(gap, 0ns), stop);
    }
    // The round ends quiet.
    if (sent.size() > 0)
        sent.settle(sent.size() - 1, End::May);
}

TEST(WedgeSoak, ThreeScannersTypeExactlyWhateverTheLinesTimingsLayoutAndLocks) {
    std::string why;
    if (!fennick::test::XDesktop::installed(&why))
        GTEST_SKIP() << why;
    const RunParameters run = runParameters();
    SCOPED_TRACE("seed " + std::to_string(run.seed) +
                 " (PELLORAN_SOAK_SEED=" + std::to_string(run.seed) + " runs it again)");
    RecordProperty("seed", std::to_string(run.seed));
    // At once, so that a run that crashes or is killed names it too.
    std::printf("seed %llu, %lld s\n", static_cast<unsigned long long>(run.seed),
                static_cast<long long>(run.length.count()));
    std::fflush(stdout);
    const auto began = Steady::now();

    const auto desktop = fennick::test::XDesktop::start(&why);
    ASSERT_TRUE(desktop) << why;
    const auto keyboard = fennick::test::XKeyboard::open(desktop->display());
    ASSERT_TRUE(keyboard);
    ASSERT_TRUE(keyboard->load("us", "", &why)) << why;
    keyboard->lock({0, 0});
    const auto window = fennick::test::LateReader::start(desktop->display(), kLateness, &why);
    ASSERT_TRUE(window) << why;
    const auto keys = platform::makeXTestKeySink(desktop->display().c_str(), &why);
    ASSERT_TRUE(keys) << why;
    const std::vector<platform::PtyPair> ports(kPorts);
    const auto wedge = pelloran::test::wedgeOnPtys(*keys, platform::steadyClock(), ports);
    wedge->options().portPrefix = true;
    for (std::size_t port = 1; port <= kPorts; ++port) {
        ASSERT_TRUE(wedge->open(static_cast<int>(port), pelloran::LineSettings{}))
            << wedge->lastError();
    }

    std::array<Sent, kPorts> sent;
    Comparison comparison(sent);
    std::mt19937_64 random(run.seed);
    const struct {
        const char* layout;
        int group;
        bool sendEnter;
    } rounds[] = {{"us", 0, false}, {"us,ru", 1, true}};
    const std::size_t longRound = random() % std::size(rounds);
    const std::size_t longPort = random() % kPorts;
    const auto roundLength = run.length / static_cast<int>(std::size(rounds));
    std::string text;
    for (std::size_t r = 0; r < std::size(rounds); ++r) {
        const auto& round = rounds[r];
        SCOPED_TRACE(std::string("layout ") + round.layout + ", group " +
                     std::to_string(round.group + 1) +
                     (round.sendEnter ? ", Send Enter" : ", without Send Enter"));
        // Between rounds, with every port quiet and all typed: a window
        // that reads a key after a new layout came reads it in that layout.
        if (r > 0) {
            ASSERT_TRUE(keyboard->load(round.layout, "", &why)) << why;
        }
        keyboard->lock({0, round.group});
        wedge->options().sendEnter = round.sendEnter;

        const auto start = Steady::now();
        const auto until = start + roundLength * 75 / 100;
        // Caps Lock goes on and off again while the keys come.
        const auto at = [&](int low, int high) {
            return start +
                   (until - start) * static_cast<double>(low + random() % (high - low)) / 100;
        };
        const auto capsOn = at(10, 40);
        const auto capsOff = at(60, 90);
        bool caps = false;
        std::atomic<std::size_t> scanning{kPorts};
        std::vector<std::jthread> scanners;
        for (std::size_t port = 0; port < kPorts; ++port) {
            const Plan plan{until, round.sendEnter, r == longRound && port == longPort, random()};
            scanners.emplace_back([&, port, plan](const std::stop_token& stop) {
                const auto received = [&wedge, port] {
                    return wedge->bytesReceived(static_cast<int>(port + 1));
                };
                scanLines(ports[port], sent[port], plan, received, stop);
                --scanning;
            });
        }

        // Compared as it comes, until every byte sent is typed and read.
        auto lastNews = Steady::now();
        for (;;) {
            const std::size_t before = text.size();
            text = window->collect(text.size() + 1, 50ms);
            ASSERT_TRUE(comparison.take(text))
                << comparison.failure() << (caps ? " (Caps Lock on)" : "");
            const auto now = Steady::now();
            if (text.size() != before)
                lastNews = now;
            const bool wantCaps = now >= capsOn && now < capsOff;
            if (wantCaps != caps) {
                caps = wantCaps;
                keyboard->lock({caps ? LockMask : 0u, round.group});
            }
            // Bytes that were sent and do not come are told at once.
            const bool silent = now - lastNews >= kSilence;
            if (silent) {
                const auto due = comparison.due();
                ASSERT_FALSE(due) << "nothing typed for " << kSilence.count() << " s, while "
                                  << *due << " is due";
            }
            if (scanning > 0 || now < capsOff)
                continue;
            bool typed = true;
            for (std::size_t port = 0; port < kPorts; ++port) {
                typed = typed &&
                        wedge->bytesReceived(static_cast<int>(port + 1)) == sent[port].size() &&
                        wedge->readerWaiting(static_cast<int>(port + 1));
            }
            if (typed && now - lastNews >= 1s)
                break;
            ASSERT_FALSE(silent) << "all that was sent arrived, and the wedge's readers are still "
                                    "not waiting for more after "
                                 << kSilence.count() << " s";
        }
        scanners.clear();
        ASSERT_TRUE(comparison.finish(text)) << comparison.failure();
    }
    EXPECT_EQ(keyboard->locks(), (fennick::test::KeyboardLocks{0, rounds[1].group}));
    EXPECT_TRUE(keyboard->latchesClear());
    std::size_t bytes = 0;
    for (const Sent& s : sent)
        bytes += s.size();
    std::printf(
        "%zu bytes from %zu ports in %zu messages, %lld s, seed %llu\n", bytes, kPorts,
        comparison.messages(),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(Steady::now() - began).count()),
        static_cast<unsigned long long>(run.seed));
}

}  // namespace
