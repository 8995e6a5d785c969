/*
 * Simulates a device on a serial line. Bytes received while the host's settings match are cut into
 * CR-ended text lines or fixed-size raw blocks; each is stamped, passed to the line or raw handler
 * and kept in a bounded history. Faults added by the caller decide, per command code, whether a
 * reply goes out as it is, refused, garbled, cut short, split or not at all, and with what delay.
 * followLineCodes replaces the line settings from coded fields. A single mutex guards faults,
 * history and the line settings for the public calls.
 */
#include "sim/serial_scanner.h"

#include <array>

#include "sim/limits.h"

namespace sim {

namespace {

constexpr std::string_view kRefuseReply = "NG\r";
constexpr std::size_t kMaxLine = 16384;  // far beyond any command line

}  // namespace

// Index 0 gives 300 and 9 gives 115200; any index outside 0 to 9 gives no rate.
std::optional<std::uint32_t> SerialScanner::rateOfBaudIndex(int index) {
    static constexpr std::array<std::uint32_t, 10> kRates = {300,  600,   1200,  2400,  4800,
                                                             9600, 19200, 38400, 57600, 115200};
    if (index < 0 || index >= static_cast<int>(kRates.size()))
        return std::nullopt;
    return kRates[static_cast<std::size_t>(index)];
}

SerialScanner::SerialScanner(Options options) : options_(options) {}

void SerialScanner::addFault(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

bool SerialScanner::hostMatches(const platform::SerialSettings& host) const {
    // The rate must always match, and data bits and parity only when checkFraming is set; stop
    // bits and flow control are never compared.
    if (host.baudRate != options_.line.baudRate)
        return false;
    if (options_.checkFraming &&
        (host.dataBits != options_.line.dataBits || host.parity != options_.line.parity)) {
        return false;
    }
    return true;
}

SerialScanner::Received SerialScanner::stamped(std::string text,
                                               const platform::SerialSettings& host) const {
    Received got;
    got.line = std::move(text);
    got.host = host;
    // Without a clock the time stamp keeps its default value.
    if (options_.clock)
        got.at = options_.clock->now();
    return got;
}

void SerialScanner::receive(std::string_view bytes, Line& line) {
    std::lock_guard lock(mutex_);
    const platform::SerialSettings host = line.hostSettings();
    // Bytes at other settings are kept whole as one noise entry, and any half-read line or block
    // is dropped so the next matching byte starts afresh.
    if (!hostMatches(host)) {
        Received noise = stamped(std::string(bytes), host);
        noise.noise = true;
        pushBounded(history_, std::move(noise));
        pending_.clear();
        rawExpected_ = 0;
        return;
    }
    while (!bytes.empty()) {
        // A new unit starts only when nothing is pending: a nonzero size for its first byte makes
        // it a raw block of that many bytes, and zero makes it a text line.
        if (rawExpected_ == 0 && pending_.empty()) {
            rawExpected_ = rawBlockSize(static_cast<unsigned char>(bytes.front()));
        }
        if (rawExpected_ > 0) {
            // Only what completes the block is taken: with 10 expected, 4 pending and 20 arriving,
            // 6 are taken and the other 14 go round the loop again.
            const std::size_t take = std::min(bytes.size(), rawExpected_ - pending_.size());
            pending_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (pending_.size() == rawExpected_) {
                rawExpected_ = 0;
                Received got = stamped(std::move(pending_), host);
                // Clearing the moved-from string leaves it in a known empty state for the next
                // unit.
                pending_.clear();
                handleRaw(got.line, got, line);
                pushBounded(history_, std::move(got));
            }
            continue;
        }
        const char c = bytes.front();
        bytes.remove_prefix(1);
        if (c == '\r') {
            Received got = stamped(std::move(pending_), host);
            pending_.clear();
            // Empty lines, as from CR CR, are neither handled nor recorded; LF bytes are dropped
            // in text mode.
            if (!got.line.empty()) {
                handleLine(got.line, got, line);
                pushBounded(history_, std::move(got));
            }
        } else if (c != '\n') {
            // A line longer than any command is noise: drop it.
            if (pending_.size() < kMaxLine)
                pending_ += c;
            else
                pending_.clear();
        }
    }
}

SerialScanner::Decision SerialScanner::decide(std::string_view code) {
    // The first fault whose code is a prefix of the command code and whose times is not 0 wins.
    // Positive times count down to 0, and negative times never run out. The first field is true
    // only for Ok and Split, and the fault's own delay overrides the default.
    for (Fault& fault : faults_) {
        if (fault.times == 0 || code.substr(0, fault.code.size()) != fault.code)
            continue;
        if (fault.times > 0)
            --fault.times;
        return {fault.answer == Answer::Ok || fault.answer == Answer::Split, fault.answer,
                fault.delay.value_or(options_.replyDelay), fault.keep, fault.gap};
    }
    // With no matching fault the reply goes out as it is, at the default delay.
    return {true, Answer::Ok, options_.replyDelay, 0};
}

void SerialScanner::sendAnswer(const Decision& decision, std::string_view reply, Line& line) const {
    // Garbled sets the top bit of every byte. Short sends the first keep bytes, and Split sends
    // those and then the rest gap later: "OK\r" with keep 1 sends "O" at delay and "K\r" at delay
    // plus gap. substr clamps a keep beyond the reply's size.
    switch (decision.answer) {
        case Answer::Ok:
            line.send(reply, decision.delay);
            break;
        case Answer::Refuse:
            line.send(kRefuseReply, decision.delay);
            break;
        case Answer::Garbled: {
            std::string garbled(reply);
            for (char& c : garbled)
                c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
            line.send(garbled, decision.delay);
            break;
        }
        case Answer::Short:
            line.send(reply.substr(0, decision.keep), decision.delay);
            break;
        case Answer::Split:
            line.send(reply.substr(0, decision.keep), decision.delay);
            if (decision.keep < reply.size())
                line.send(reply.substr(decision.keep), decision.delay + decision.gap);
            break;
        case Answer::Silent:
            break;
    }
}

void SerialScanner::followLineCodes(std::optional<int> flow, std::optional<int> baudIndex,
                                    std::optional<int> parity, std::optional<int> dataBits,
                                    std::optional<int> stopBits) {
    // Starting from the current settings, each field that is empty or has an unknown code keeps
    // its value: parity 3 or baud index 12 changes nothing.
    platform::SerialSettings next = options_.line;
    if (baudIndex) {
        if (const auto rate = rateOfBaudIndex(*baudIndex))
            next.baudRate = *rate;
    }
    if (parity == 0)
        next.parity = platform::Parity::None;
    if (parity == 1)
        next.parity = platform::Parity::Odd;
    if (parity == 2)
        next.parity = platform::Parity::Even;
    if (dataBits == 0)
        next.dataBits = 8;
    if (dataBits == 1)
        next.dataBits = 7;
    if (stopBits == 0)
        next.stopBits = platform::StopBits::One;
    if (stopBits == 1)
        next.stopBits = platform::StopBits::Two;
    if (flow == 0)
        next.flowControl = platform::FlowControl::None;
    if (flow == 1)
        next.flowControl = platform::FlowControl::RtsCts;
    if (flow == 2)
        next.flowControl = platform::FlowControl::XonXoff;
    options_.line = next;
}

platform::SerialSettings SerialScanner::lineSettings() const {
    std::lock_guard lock(mutex_);
    return options_.line;
}

std::vector<SerialScanner::Received> SerialScanner::history() const {
    std::lock_guard lock(mutex_);
    // A copy is returned under the lock, so the caller can read it while reception goes on.
    return history_;
}

std::vector<std::string> SerialScanner::appliedLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    // Only entries marked applied are kept, in arrival order.
    for (const Received& r : history_) {
        if (r.applied)
            lines.push_back(r.line);
    }
    return lines;
}

}  // namespace sim
