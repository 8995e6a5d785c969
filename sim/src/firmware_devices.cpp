/*
 * Simulates devices at the far end of a serial line. Each one is a state machine that receive()
 * feeds with whatever chunk arrived, and it answers through Line::send after a delay.
 * BootLoaderSim moves from a call string through loader and firmware images to line-based
 * commands. BlockReceiverSim takes an optional 10-byte header, then checksummed blocks of up to
 * 256 bytes. WholeSetSim answers an opening and a header, then either passes everything to an
 * inner BlockReceiverSim or issues read requests and checks the answers. LumivoSerialSim answers
 * queries, forwards other bytes to its own BlockReceiverSim, and issues read requests after its
 * start command.
 */
#include "sim/firmware_devices.h"

#include <algorithm>

namespace sim {

namespace {

// Views the bytes as characters without copying, so string_view search and comparison work on
// them; the view is invalid once b is resized.
std::string_view text(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

void append(Bytes& to, std::string_view bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace

// ---- boot loader ----

BootLoaderSim::BootLoaderSim(Bytes call, Bytes loader, Bytes firmware, Fault fault)
    : call_(std::move(call)),
      loader_(std::move(loader)),
      firmware_(std::move(firmware)),
      fault_(fault) {}

// Each call advances at most one state, and every stage clears buffer_ on leaving, so bytes of the
// next stage that arrive in the same chunk are discarded.
void BootLoaderSim::receive(std::string_view bytes, Line& line) {
    switch (state_) {
        case State::Call: {
            append(buffer_, bytes);
            // Searches the whole accumulated buffer, so the call string may be split over several
            // chunks.
            if (text(buffer_).find(text(call_)) == std::string_view::npos)
                return;
            buffer_.clear();
            state_ = State::Loader;
            // With SilentAtCall the state still advances; only the reply is withheld.
            if (fault_ != Fault::SilentAtCall)
                line.send("OK\r", kFirmwareReplyDelay);
            return;
        }
        case State::Loader:
            append(buffer_, bytes);
            // A final chunk that overshoots leaves buffer_ longer than loader_, so the equality
            // below is false.
            if (buffer_.size() < loader_.size())
                return;
            // The state moves on to Firmware after FAIL too, so a rejected loader does not restart
            // the sequence.
            loaderMatched_ = buffer_ == loader_;
            line.send(loaderMatched_ && fault_ != Fault::FailLoader ? "OK\r" : "FAIL\r",
                      kFirmwareReplyDelay);
            buffer_.clear();
            state_ = State::Firmware;
            return;
        case State::Firmware:
            // Records each chunk's size, so the split the host used for the firmware image can be
            // inspected.
            firmwareWrites_.push_back(bytes.size());
            append(buffer_, bytes);
            if (buffer_.size() < firmware_.size())
                return;
            firmwareMatched_ = buffer_ == firmware_;
            line.send(firmwareMatched_ && fault_ != Fault::FailFirmware ? "OK\r" : "FAIL\r",
                      kFirmwareReplyDelay);
            buffer_.clear();
            state_ = State::Commands;
            return;
        case State::Commands:
            // text_ keeps a partial command across calls; each command ends at a carriage return
            // and is logged, but only >!IN\r gets an answer.
            for (const char c : bytes) {
                text_ += c;
                if (c != '\r')
                    continue;
                commands_.push_back(text_);
                if (text_ == ">!IN\r" && fault_ != Fault::SilentAtInit)
                    line.send("OK\r", kFirmwareReplyDelay);
                text_.clear();
            }
            return;
    }
}

// ---- block receiver ----

BlockReceiverSim::BlockReceiverSim(int kind, Bytes payload, Options options)
    : kind_(kind), payload_(std::move(payload)), options_(std::move(options)) {
    // Without an expected header, the receiver starts directly with blocks.
    headerSeen_ = !options_.expectHeader;
}

// With splitReplies, the first character and the rest go out as two sends after 20 ms and 60 ms,
// e.g. NAK\r as N then AK\r; one-character answers are never split.
void BlockReceiverSim::reply(Line& line, std::string_view answer) {
    if (options_.splitReplies && answer.size() > 1) {
        line.send(answer.substr(0, 1), std::chrono::milliseconds(20));
        line.send(answer.substr(1), std::chrono::milliseconds(60));
    } else {
        line.send(answer, std::chrono::milliseconds(20));
    }
}

void BlockReceiverSim::receive(std::string_view bytes, Line& line) {
    append(buffer_, bytes);
    if (!headerSeen_) {
        if (buffer_.size() < 10)
            return;
        // Bytes 5 to 8 hold the payload size big-endian; e.g. 00 00 01 2C gives 300.
        const std::uint32_t size = static_cast<std::uint32_t>(buffer_[5]) << 24 |
                                   static_cast<std::uint32_t>(buffer_[6]) << 16 |
                                   static_cast<std::uint32_t>(buffer_[7]) << 8 | buffer_[8];
        // Any difference gives NG, but headerSeen_ is set either way, so block reception proceeds
        // regardless.
        headerMatched_ = buffer_[0] == 0x3E && buffer_[1] == 0x1B && buffer_[2] == 0x1B &&
                         buffer_[3] == options_.headerMark && buffer_[4] == kind_ &&
                         size == payload_.size() && buffer_[9] == 0x0D;
        headerSeen_ = true;
        buffer_.erase(buffer_.begin(), buffer_.begin() + 10);
        line.send(headerMatched_ ? "OK\r" : "NG\r", kFirmwareReplyDelay);
    }
    while (!complete_) {
        // Each block is min(256, remaining) data bytes plus a two-byte sum; e.g. a 600-byte
        // payload expects 258, 258 and 90 bytes on the line.
        const std::size_t n = std::min<std::size_t>(256, payload_.size() - offset_);
        if (buffer_.size() < n + 2)
            return;
        Bytes block(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n + 2));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n + 2));
        // Every block is recorded, including ones that are then NAKed or left unanswered.
        blocks.push_back(block);
        ++blocksReceived_;
        // At this index the block is consumed but never answered, and because blockIndex_ does not
        // advance, every resend of it is swallowed the same way.
        if (options_.silentAtBlock && *options_.silentAtBlock == blockIndex_)
            return;
        // The 16-bit sum wraps and is sent high byte first; e.g. data FF 02 gives 0x0101 and the
        // trailer 01 01.
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum = static_cast<std::uint16_t>(sum + block[i]);
        const bool sumOk = block[n] == (sum >> 8) && block[n + 1] == (sum & 0xFF);
        // A nakOnce index gets one NAK even for a good block; nakked_ lets the resend through.
        if (options_.nakOnce.count(blockIndex_) && !nakked_.count(blockIndex_)) {
            nakked_.insert(blockIndex_);
            reply(line, "NAK\r");
            continue;
        }
        if (!sumOk) {
            reply(line, "NAK\r");
            continue;
        }
        // A correct checksum over wrong data is still acknowledged with OK; only mismatch_ notes
        // it.
        if (!std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n),
                        payload_.begin() + static_cast<std::ptrdiff_t>(offset_)))
            mismatch_ = true;
        offset_ += n;
        // blockIndex_ advances only on OK, so it counts distinct blocks, not resends.
        ++blockIndex_;
        // Once complete, later bytes just accumulate in buffer_ unanswered.
        complete_ = offset_ >= payload_.size();
        reply(line, "OK\r");
    }
}

// ---- whole set ----

WholeSetSim::WholeSetSim(int kind, Bytes payload, Options options)
    : kind_(kind), payload_(std::move(payload)), options_(std::move(options)) {
    // Without explicit requests, the payload is asked for in 384-byte pieces with the last one
    // clipped; e.g. 1000 bytes give (0,384), (384,384) and (768,232).
    requests_ = options_.requests;
    if (requests_.empty()) {
        for (std::uint32_t at = 0; at < payload_.size(); at += 384)
            requests_.push_back({at, std::min<std::uint32_t>(
                                         384, static_cast<std::uint32_t>(payload_.size()) - at)});
    }
}

// Nothing is sent after the last request, so silence ends the exchange.
void WholeSetSim::sendRequest(Line& line) {
    if (next_ >= requests_.size())
        return;
    const auto r = requests_[next_];
    // The offset goes out in three bytes and the length in two, both big-endian; higher bits are
    // dropped.
    std::string frame = {'\x1C',
                         '\x80',
                         '\x09',
                         '\x01',
                         static_cast<char>(r.offset >> 16),
                         static_cast<char>(r.offset >> 8),
                         static_cast<char>(r.offset),
                         static_cast<char>(r.length >> 8),
                         static_cast<char>(r.length),
                         '\0'};
    // Four stray bytes precede the real frame, and the last two of them equal the frame's first
    // two.
    if (options_.garbageBeforeRequests)
        frame = std::string("xy\x1C\x80", 4) + frame;
    // The first five bytes are sent after 30 ms and the rest after 60 ms.
    if (options_.splitRequests) {
        line.send(frame.substr(0, 5), std::chrono::milliseconds(30));
        line.send(frame.substr(5), std::chrono::milliseconds(60));
    } else {
        line.send(frame, std::chrono::milliseconds(30));
    }
}

void WholeSetSim::receive(std::string_view bytes, Line& line) {
    // Once the header is answered and kind_ 6 has set up the inner receiver, every later byte goes
    // to that receiver.
    if (stage_ >= 2 && cradle_) {
        cradle_->receive(bytes, line);
        return;
    }
    append(buffer_, bytes);
    if (stage_ == 0) {
        // The opening is searched in the accumulated buffer, so it may arrive split, and preceding
        // bytes are ignored.
        const std::string_view opening =
            kind_ == 3 ? std::string_view(">#RP4\r") : std::string_view("\x3E\x1B\x1B\x40\x25\x0D");
        if (text(buffer_).find(opening) == std::string_view::npos)
            return;
        buffer_.clear();
        stage_ = 1;
        if (!options_.silentOpening)
            line.send(options_.passThrough ? "OK.U\r" : "OK\r", kFirmwareReplyDelay);
        return;
    }
    if (stage_ == 1) {
        if (buffer_.size() < 10)
            return;
        const std::uint32_t size = static_cast<std::uint32_t>(buffer_[5]) << 24 |
                                   static_cast<std::uint32_t>(buffer_[6]) << 16 |
                                   static_cast<std::uint32_t>(buffer_[7]) << 8 | buffer_[8];
        // Looser than BlockReceiverSim's header check: only bytes 0, 3 and 4 and the size are
        // compared.
        headerMatched_ = buffer_[0] == 0x3E && buffer_[3] == 0x40 && buffer_[4] == kind_ &&
                         size == payload_.size();
        buffer_.erase(buffer_.begin(), buffer_.begin() + 10);
        stage_ = 2;
        line.send(headerMatched_ ? "OK\r" : "NG\r", kFirmwareReplyDelay);
        if (kind_ == 6) {
            BlockReceiverSim::Options o;
            o.expectHeader = false;
            // The inner receiver expects no header, since this header has already been consumed,
            // and checks the same payload block by block.
            cradle_.emplace(6, payload_, o);
        } else {
            sendRequest(line);
        }
        return;
    }
    // An answer to request next_, wrapped when the cradle passes it through.
    if (next_ >= requests_.size())
        return;
    const auto r = requests_[next_];
    const std::size_t wrap = options_.passThrough ? 10 : 0;
    // With passThrough, the answer is framed by a 10-byte lead and a 10-byte tail; e.g. a 384-byte
    // request needs 10 + 390 + 10 = 410 bytes.
    const std::size_t need = wrap + r.length + 6 + wrap;
    if (buffer_.size() < need)
        return;
    Bytes frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(need));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(need));
    ++answersReceived_;
    bool ok = true;
    if (wrap) {
        // The lead is >!DP!\r followed by a zero byte, leaving bytes 7 to 9 unchecked; the tail
        // must begin with >!DP#\r.
        ok = text(frame).substr(0, 6) == ">!DP!\r" && frame[6] == 0 &&
             text(frame).substr(need - 10, 6) == ">!DP#\r";
    }
    const auto* a = frame.data() + wrap;
    // Bytes 1 and 2 carry a 13-bit count that must equal the data length plus five, e.g. 389 for
    // 384 data bytes.
    const std::uint32_t n = static_cast<std::uint32_t>(a[1] & 0x1F) << 8 | a[2];
    std::uint8_t sum = 0;
    // All r.length + 6 bytes, including the final check byte, must sum to zero modulo 256.
    for (std::size_t i = 0; i < r.length + 6; ++i)
        sum = static_cast<std::uint8_t>(sum + a[i]);
    ok = ok && a[0] == 0x1C && (a[1] & 0x80) && n == r.length + 5 && a[3] == 0xFF && a[4] == 0xFF &&
         sum == 0 && r.offset + r.length <= payload_.size() &&
         std::equal(a + 5, a + 5 + r.length, payload_.begin() + r.offset);
    if (ok)
        ++answersMatched_;
    // A bad answer still advances to the next request; nothing is retried.
    ++next_;
    sendRequest(line);
}

// The inner receiver's header mark depends on newCradle; scanner data defaults to 1024-byte
// requests with the last one clipped.
LumivoSerialSim::LumivoSerialSim(Bytes cradlePayload, Bytes scannerPayload, Options options)
    : options_(std::move(options)),
      cradle_(3, std::move(cradlePayload),
              BlockReceiverSim::Options{.headerMark = options_.newCradle ? std::uint8_t{0x23}
                                                                         : std::uint8_t{0x40}}),
      scanner_(std::move(scannerPayload)),
      requests_(options_.requests) {
    if (requests_.empty()) {
        for (std::uint32_t at = 0; at < scanner_.size(); at += 1024)
            requests_.push_back({at, static_cast<std::uint32_t>(
                                         std::min<std::size_t>(1024, scanner_.size() - at))});
    }
}

void LumivoSerialSim::sendRequest(Line& line) {
    if (next_ >= requests_.size())
        return;  // all taken: silence ends the transfer
    const Request r = requests_[next_];
    // Nine bytes without the trailing zero that WholeSetSim sends; byte 3 depends on newScanner.
    const char frame[9] = {'\x1C',
                           '\x80',
                           '\x09',
                           static_cast<char>(options_.newScanner ? 0x15 : 0x01),
                           static_cast<char>(r.offset >> 16),
                           static_cast<char>(r.offset >> 8),
                           static_cast<char>(r.offset),
                           static_cast<char>(r.length >> 8),
                           static_cast<char>(r.length)};
    line.send(std::string_view(frame, sizeof frame), kFirmwareReplyDelay);
}

void LumivoSerialSim::receive(std::string_view bytes, Line& line) {
    // Before >#RP4\r each chunk is compared whole, so each command must arrive as exactly one
    // chunk; anything else goes to the inner receiver.
    if (stage_ == 0) {
        if (bytes == ">!VR\r") {
            ++queries_;
            std::string answer = options_.cradle + "\r";
            // The first silentScannerQueries answers omit the scanner line; e.g. with 2, only the
            // third query onwards lists it.
            if (queries_ > options_.silentScannerQueries)
                answer += options_.scanner + "\r";
            line.send(answer, kFirmwareReplyDelay);
            return;
        }
        if (bytes == std::string_view("\x3E\x1B\x1B\x40\x25\x0D", 6)) {
            // The newCradle variant stays silent here.
            if (!options_.newCradle)
                line.send("ready\r", kFirmwareReplyDelay);
            return;
        }
        if (bytes == ">#RP4\r") {
            stage_ = 1;
            line.send("OK\r", kFirmwareReplyDelay);
            sendRequest(line);
            return;
        }
        cradle_.receive(bytes, line);
        return;
    }
    // An answer: 1C, 80 | high bits and low byte of length + 9, 02, the
    // request's five bytes, the data, the two's complement of the sum.
    append(buffer_, bytes);
    if (next_ >= requests_.size() || buffer_.size() < 3)
        return;
    // n is the whole frame length: the 13-bit count in bytes 1 and 2 plus one; e.g. a 1024-byte
    // answer carries 1033, so n is 1034.
    const std::size_t n = (static_cast<std::size_t>(buffer_[1] & 0x1F) << 8 | buffer_[2]) + 1;
    if (buffer_.size() < n)
        return;
    const Request r = requests_[next_];
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum = static_cast<std::uint8_t>(sum + buffer_[i]);
    const bool framed = buffer_[0] == 0x1C && (buffer_[1] & 0xE0) == 0x80 && buffer_[3] == 0x02 &&
                        n == r.length + 10 && sum == 0 &&
                        (std::uint32_t{buffer_[4]} << 16 | std::uint32_t{buffer_[5]} << 8 |
                         buffer_[6]) == r.offset &&
                        (std::uint32_t{buffer_[7]} << 8 | buffer_[8]) == r.length;
    // Counted whether or not the frame checked out.
    ++answersReceived_;
    if (framed && r.offset + r.length <= scanner_.size() &&
        std::equal(buffer_.begin() + 9, buffer_.begin() + 9 + r.length,
                   scanner_.begin() + static_cast<std::ptrdiff_t>(r.offset)))
        ++answersMatched_;
    // Only this frame is removed; any following bytes stay for the next answer.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    ++next_;
    sendRequest(line);
}

}  // namespace sim
