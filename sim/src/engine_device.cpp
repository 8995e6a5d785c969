#include "sim/engine_device.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "sim/limits.h"

namespace sim {

namespace {

constexpr char kSyn = 0x16, kCr = 0x0D, kAck = 0x06, kNak = 0x15, kEnq = 0x05;
constexpr std::size_t kMaxFrame = 16384;  // a longer "frame" is noise and dropped

bool isNumber(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    return i < text.size() &&
           std::all_of(text.begin() + static_cast<long>(i), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Whether the frame gathered from its SYN is complete.
bool frameComplete(const std::string& f) {
    if (f.size() < 3)
        return false;
    switch (f[1]) {
        case 'M':
        case 'Y':
            return f.size() > 3 && (f.back() == '.' || f.back() == '!');
        case 'C':
        case 'N':
            return f.back() == kCr;
        case 'T':
        case 'U':
            return f.size() >= 4 && f.back() == '.';
        default:
            return false;
    }
}

bool frameKnown(char kind) {
    return std::string_view("MYCNTU").find(kind) != std::string_view::npos;
}

}  // namespace

EngineDevice::EngineDevice() {
    // A few settings of a real engine, with their ranges.
    values_ = {{"232BAD", "9"}, {"IMGFMT", "0"},         {"BEPLVL", "2"},
               {"TRGMOD", "0"}, {"P_NAME", "SIMENGINE"}, {"REV_BT", "1.64.2.15"}};
    ranges_ = {{"232BAD", {0, 12}}, {"IMGFMT", {0, 9}}, {"BEPLVL", {0, 3}}, {"TRGMOD", {0, 9}}};
}

void EngineDevice::attach(Line& line) {
    std::lock_guard lock(mutex_);
    line_ = &line;
}

void EngineDevice::detach(Line& line) {
    std::lock_guard lock(mutex_);
    if (line_ == &line)
        line_ = nullptr;
}

void EngineDevice::setMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

void EngineDevice::setReplyDelay(platform::Clock::Duration delay) {
    std::lock_guard lock(mutex_);
    replyDelay_ = delay;
}

void EngineDevice::setByteGap(platform::Clock::Duration gap) {
    std::lock_guard lock(mutex_);
    byteGap_ = gap;
}

void EngineDevice::setRate(uint32_t baudRate) {
    std::lock_guard lock(mutex_);
    rate_ = baudRate;
}

uint32_t EngineDevice::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void EngineDevice::setValue(const std::string& tag, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[tag] = value;
}

void EngineDevice::setRange(const std::string& tag, long low, long high) {
    std::lock_guard lock(mutex_);
    ranges_[tag] = {low, high};
}

std::string EngineDevice::value(const std::string& tag) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(tag);
    return it == values_.end() ? std::string() : it->second;
}

void EngineDevice::setDecodeData(std::string data) {
    std::lock_guard lock(mutex_);
    decodeData_ = std::move(data);
}

std::string EngineDevice::packet(std::string_view typeWord, std::string_view body) {
    const auto length = static_cast<uint32_t>(typeWord.size() + body.size());
    std::string bytes{kSyn, '\xFE'};
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(length >> (8 * i));
    bytes += kCr;
    bytes += typeWord;
    bytes += body;
    return bytes;
}

bool EngineDevice::sendPacket(std::string_view typeWord, std::string_view body,
                              platform::Clock::Duration delay) {
    return sendRaw(packet(typeWord, body), delay);
}

bool EngineDevice::sendRaw(std::string_view bytes, platform::Clock::Duration delay) {
    std::lock_guard lock(mutex_);
    if (!line_)
        return false;
    line_->send(bytes, delay);
    return true;
}

std::string EngineDevice::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> EngineDevice::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int EngineDevice::wakeBytes() const {
    std::lock_guard lock(mutex_);
    return wakeBytes_;
}

void EngineDevice::receive(std::string_view bytes, Line& line) {
    std::lock_guard lock(mutex_);
    appendBounded(received_, bytes);
    // At another rate than its own the engine hears only noise.
    if (rate_ != 0 && line.hostSettings().baudRate != rate_)
        return;
    for (const char c : bytes) {
        if (frame_.empty()) {
            if (c == kSyn)
                frame_ = c;
            else if (c == '\0')
                ++wakeBytes_;
            continue;
        }
        frame_ += c;
        if (frame_.size() == 2 && !frameKnown(c)) {
            frame_.clear();
            continue;
        }
        if (frameComplete(frame_)) {
            const std::string frame = std::move(frame_);
            frame_.clear();
            pushBounded(commands_, frame);
            handleFrame(frame, line);
        } else if (frame_.size() > kMaxFrame) {
            frame_.clear();
        }
    }
}

void EngineDevice::handleFrame(const std::string& frame, Line& line) {
    switch (frame[1]) {
        case 'M':
        case 'Y': {
            uint32_t newRate = 0;
            answer(menuReply(frame.substr(3, frame.size() - 4), newRate), line);
            // The answer still goes out at the old rate.
            if (newRate)
                rate_ = newRate;
            break;
        }
        case 'C':
            answer(std::string{kAck, kNak, '\xCE', '\x01'}, line);
            break;
        case 'T':
        case 'U': {
            if (mode_ == Mode::Silent)
                break;
            const bool on = frame[1] == 'T';
            std::string bytes = packet("TRGEVT", on ? "001" : "000");
            if (on)
                bytes += packet("MSGGET", decodeData_);
            line.send(bytes, replyDelay_);
            break;
        }
        default:
            break;  // special commands are only recorded
    }
}

std::string EngineDevice::menuReply(const std::string& body, uint32_t& newRate) {
    if (mode_ == Mode::Garbage)
        return "#garbled#";
    std::string reply;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find(';', start), body.size());
        const std::string entry = body.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        const std::string tag = entry.substr(0, 6);
        const std::string rest = entry.size() > 6 ? entry.substr(6) : std::string();
        const auto known = values_.find(tag);
        char status = kAck;
        std::string value;
        if (known == values_.end()) {
            status = kEnq;
        } else if (rest.empty() || rest == "?" || rest == "^") {
            value = known->second;
        } else {
            const auto range = ranges_.find(tag);
            const bool numeric = isNumber(rest);
            const long v = numeric ? std::strtol(rest.c_str(), nullptr, 10) : 0;
            if (range != ranges_.end() &&
                (!numeric || v < range->second.first || v > range->second.second)) {
                status = kNak;
            } else {
                known->second = rest;
                if (tag == "232BAD" && v >= 0 && v < static_cast<long>(std::size(kRates)))
                    newRate = kRates[v];
            }
            value = rest;
        }
        if (mode_ == Mode::Nak)
            status = kNak;
        else if (mode_ == Mode::Enq)
            status = kEnq;
        if (!reply.empty())
            reply += ';';
        reply += tag + value + status;
    }
    return reply + '.';
}

void EngineDevice::answer(std::string_view bytes, Line& line) {
    if (mode_ == Mode::Silent || bytes.empty())
        return;
    if (byteGap_ <= platform::Clock::Duration::zero()) {
        line.send(bytes, replyDelay_);
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i)
        line.send(bytes.substr(i, 1), replyDelay_ + byteGap_ * static_cast<long>(i));
}

}  // namespace sim
