/*
 * Simulates a scanner cradle of model 17, 19 or 25 that holds a configuration block and a map of
 * SSI parameters. handleLine answers command lines that start with '>' and may arm one of two raw
 * modes: after '#RP2', or '#RP1' on model 25, the next raw bytes are a new block; after '#RP1' or
 * '!DP1' on models 17 and 19, rawBlockSize sizes incoming SSI packets by their length byte.
 * handleRaw uses blockExpected_ to route each raw chunk to handleBlock or handleSsi. Once a block
 * has been taken and answered, the scanner switches to the line the block describes. SSI packets
 * set parameters or read them, and a parameter that was never set falls back to defaultValue.
 */
#include "sim/cradle_scanner.h"

#include <cstdio>
#include <numeric>
#include <optional>

namespace sim {

namespace {

constexpr std::string_view kOk = "OK\r";
constexpr std::string_view kBlockTaken = "OK1\r";
// Opcodes sit in byte 1 of an SSI packet: a send stores parameter values, a request asks for them,
// and ACK and NAK are status replies. A parameter number whose first byte is kWide or more takes
// two bytes.
constexpr std::uint8_t kSend = 0xC6;
constexpr std::uint8_t kRequest = 0xC7;
constexpr std::uint8_t kAck = 0xD0;
constexpr std::uint8_t kNak = 0xD1;
constexpr std::uint8_t kWide = 0xF0;

std::uint8_t byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

// The packet's bytes with the checksum behind them: the two's complement of
// their 16-bit sum, high byte first.
std::string framed(std::string body) {
    // The two check bytes bring the packet's 16-bit byte sum to zero: for {04, D0, 00, 00} the sum
    // is 0xD4 and the check is 0x10000 - 0xD4 = 0xFF2C, sent as FF then 2C.
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    const unsigned check = (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu;
    body += static_cast<char>(check >> 8);
    body += static_cast<char>(check & 0xFF);
    return body;
}

// Six bytes: length 4, the opcode, two zero bytes and the checksum; an ACK comes out as 04 D0 00
// 00 FF 2C.
std::string statusPacket(std::uint8_t opcode) {
    return framed(std::string{'\x04', static_cast<char>(opcode), '\0', '\0'});
}

bool checksumHolds(std::string_view packet) {
    // Byte 0 counts the bytes before the checksum, so the packet must be that count plus two bytes
    // long; the checksum is then recomputed over those bytes and the whole packets are compared.
    const std::size_t length = byteAt(packet, 0);
    if (length < 4 || packet.size() != length + 2)
        return false;
    return framed(std::string(packet.substr(0, length))) == packet;
}

// The parameter numbers (and, for a send, their values) of a packet's data.
struct Entry {
    std::uint16_t number;
    bool wide;
    std::uint8_t value;
};
// A first byte of kWide or more takes the next byte as its low byte, so F0 22 05 10 01 read with
// values gives F022=05 and 10=01. A lead byte with nothing after it stays a one-byte number, and
// with values an entry missing its value at the end is dropped.
std::vector<Entry> entriesOf(std::string_view data, bool withValues) {
    std::vector<Entry> entries;
    std::size_t i = 0;
    while (i < data.size()) {
        Entry e{byteAt(data, i), false, 0};
        ++i;
        if (e.number >= kWide && i < data.size()) {
            e.number = static_cast<std::uint16_t>(e.number << 8 | byteAt(data, i));
            e.wide = true;
            ++i;
        }
        if (withValues) {
            if (i >= data.size())
                break;
            e.value = byteAt(data, i++);
        }
        entries.push_back(e);
    }
    return entries;
}

// Wide numbers print as four digits and others as two, so F022 and 10 stay distinct in the code
// passed to decide.
std::string hexNumber(const Entry& e) {
    char text[8];
    std::snprintf(text, sizeof text, e.wide ? "%04X" : "%02X", unsigned{e.number});
    return text;
}

}  // namespace

// Collects every model from 0 to 26 with a nonzero block size, which by blockSize gives 17, 19 and
// 25.
std::vector<std::uint64_t> CradleScanner::models() {
    std::vector<std::uint64_t> models;
    for (int model = 0; model < 27; ++model) {
        if (blockSize(model) != 0)
            models.push_back(static_cast<std::uint64_t>(model));
    }
    return models;
}

// A size of 0 marks an unknown model; models() relies on this to list only the known ones.
std::size_t CradleScanner::blockSize(int model) {
    switch (model) {
        case 17:
            return 226;
        case 19:
            return 214;
        case 25:
            return kMoltenaBlockSize;
        default:
            return 0;
    }
}

std::string CradleScanner::versionText() {
    return "OK\rFW 3.02 /Moltena\r";
}

// A parameter that was never set reads as (number × 7 + 3) mod 256: 0x10 gives 115 (0x73), and
// 0xF022 gives 0xF1.
std::uint8_t CradleScanner::defaultValue(std::uint16_t number) {
    return static_cast<std::uint8_t>((number * 7 + 3) & 0xFF);
}

CradleScanner::CradleScanner(int model, std::vector<std::uint8_t> block, Options options)
    : SerialScanner(options), model_(model), block_(std::move(block)), version_(versionText()) {
    // The block is truncated or zero-padded to the model's size, which both handleBlock's copy and
    // the '#RP2' byte count use.
    block_.resize(blockSize(model_));
}

void CradleScanner::setVersion(std::string version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
}

// Returns 0 when SSI pass-through is off, when a block is already awaited, or when the bytes begin
// a '>' command. Otherwise the first byte counts the packet's bytes before its two checksum bytes,
// so 0x06 means 8 bytes.
std::size_t CradleScanner::rawBlockSize(unsigned char first) const {
    if (!passThrough_ || blockExpected_ || first == '>')
        return 0;
    return std::size_t{first} + 2;
}

void CradleScanner::handleLine(const std::string& text, Received& got, Line& line) {
    const std::string_view code =
        text.front() == '>' ? std::string_view(text).substr(1) : std::string_view();
    // Model 25 answers '!VR' and '!DP' and treats '#RP1' as its block command; models 17 and 19
    // use '#RP1' and '!DP1' for pass-through, '#RP2' to send a block and '!DP2' to read one; both
    // accept '!DP0'.
    const bool moltena = model_ == 25;
    std::string reply;
    if (code == "#RP1" || code == "!DP0" || (!moltena && (code == "!DP1" || code == "#RP2")))
        reply = kOk;
    else if (moltena && code == "!VR")
        reply = version_;
    else if ((moltena && code == "!DP") || (!moltena && code == "!DP2"))
        reply = std::string(kOk) + std::string(block_.begin(), block_.end());

    // Unknown codes are refused without consulting decide. State below changes only when decide
    // says to apply, and only after the answer has been sent.
    const Decision decision =
        reply.empty() ? Decision{false, Answer::Refuse, options_.replyDelay, 0} : decide(code);
    got.applied = decision.apply;
    got.answer = decision.answer;
    sendAnswer(decision, reply, line);
    if (!decision.apply)
        return;
    if (code == "#RP1" && moltena) {
        blockExpected_ = true;
        // Model 25 sends its block with no check byte, while '#RP2' on the other models waits for
        // one byte more than the block.
        expectRaw(kMoltenaBlockSize);
    } else if (code == "#RP1" || code == "!DP1") {
        passThrough_ = true;
    } else if (code == "!DP0") {
        passThrough_ = false;
    } else if (code == "#RP2") {
        blockExpected_ = true;
        expectRaw(block_.size() + 1);
    }
}

void CradleScanner::handleRaw(const std::string& bytes, Received& got, Line& line) {
    // Clearing blockExpected_ before handling means each block command admits exactly one block;
    // later raw bytes go to handleSsi.
    if (blockExpected_) {
        blockExpected_ = false;
        handleBlock(bytes, got, line);
    } else {
        handleSsi(bytes, got, line);
    }
}

void CradleScanner::handleBlock(const std::string& bytes, Received& got, Line& line) {
    Decision decision = decide(kBlockCode);
    if (model_ != 25) {
        // The model block must come with its check byte.
        const unsigned sum =
            std::accumulate(bytes.begin(), bytes.end(), 0u,
                            [](unsigned s, char c) { return s + static_cast<unsigned char>(c); });
        // The check byte brings the sum of all bytes to 0 mod 256, so a block summing to 0x1234
        // needs 0xCC. A bad sum turns into a refusal, unless decide had already chosen not to
        // apply.
        if ((sum & 0xFF) != 0 && decision.apply)
            decision = {false, Answer::Refuse, decision.delay, 0};
    }
    got.applied = decision.apply;
    got.answer = decision.answer;
    // Only the block's own bytes are kept; the trailing check byte is dropped.
    if (decision.apply)
        std::copy_n(bytes.begin(), block_.size(), block_.begin());
    sendAnswer(decision, model_ == 25 ? kBlockTaken : kOk, line);
    // The answer went out at the old settings; the scanner changes now, to
    // the line its block holds: flow control, baud index and frame code.
    if (decision.apply) {
        // The flow code sits at byte 218 of a model 17 block and at byte 29 for the other models;
        // the baud index is two bytes further on and the frame code three.
        const std::size_t flowAt = model_ == 17 ? 218 : 29;
        const int frame = block_[flowAt + 3];
        std::optional<int> parity, dataBits, stopBits;
        if (frame <= 8) {
            // Codes 0-8: 7E1 7O1 7N1 7E2 7O2 7N2 8E1 8O1 8N1.
            parity = frame % 3 == 2 ? 0 : frame % 3 == 1 ? 1 : 2;
            dataBits = frame >= 6 ? 0 : 1;
            stopBits = frame >= 3 && frame <= 5 ? 1 : 0;
        }
        followLineCodes(block_[flowAt], block_[flowAt + 2], parity, dataBits, stopBits);
    }
}

void CradleScanner::handleSsi(const std::string& packet, Received& got, Line& line) {
    const std::string_view p = packet;
    // A packet is taken only if its checksum holds and byte 2 is 4; anything else counts as opcode
    // 0 and gets a NAK.
    const bool sound = checksumHolds(p) && p.size() >= 4 && byteAt(p, 2) == 4;
    const std::uint8_t opcode = sound ? byteAt(p, 1) : 0;
    // A send carries its beep byte before the data.
    const std::size_t dataAt = opcode == kSend ? 5 : 4;
    // The data runs from dataAt up to the two checksum bytes. A packet that is neither a send nor
    // a request, or that carries no complete entry, is answered with a NAK at once, without
    // consulting decide.
    const std::vector<Entry> entries =
        (opcode == kSend || opcode == kRequest) && p.size() >= dataAt + 2
            ? entriesOf(p.substr(dataAt, p.size() - 2 - dataAt), opcode == kSend)
            : std::vector<Entry>{};
    if (entries.empty()) {
        got.answer = Answer::Refuse;
        line.send(statusPacket(kNak), options_.replyDelay);
        return;
    }
    // decide sees only the first entry's number, such as 'ssi send F022', even when the packet
    // carries several entries.
    const std::string code =
        std::string(opcode == kSend ? "ssi send " : "ssi request ") + hexNumber(entries.front());
    Decision decision = decide(code);
    got.applied = decision.apply;
    got.answer = decision.answer;

    std::string reply;
    if (opcode == kSend) {
        // A send is ACKed even when decide says not to apply; the values are stored only when it
        // does.
        if (decision.apply) {
            for (const Entry& e : entries)
                parameters_[e.number] = e.value;
        }
        reply = statusPacket(kAck);
    } else {
        // A request is answered with a send-shaped packet: a placeholder length, opcode kSend, two
        // zero bytes and 0xFF where a send's beep byte goes, then each number with its current or
        // default value. For an unset F022 the body is 08 C6 00 00 FF F0 22 F1 once byte 0 holds
        // its size.
        std::string body = {'\0', static_cast<char>(kSend), '\0', '\0', '\xFF'};
        for (const Entry& e : entries) {
            if (e.wide)
                body += static_cast<char>(e.number >> 8);
            body += static_cast<char>(e.number & 0xFF);
            const auto it = parameters_.find(e.number);
            body +=
                static_cast<char>(it != parameters_.end() ? it->second : defaultValue(e.number));
        }
        body[0] = static_cast<char>(body.size());
        reply = framed(std::move(body));
    }
    // Refuse and Garbled are acted out here, either as a NAK packet or by flipping the low bit of
    // the last checksum byte so the host's check fails; sendAnswer then receives the answer as Ok.
    if (decision.answer == Answer::Refuse) {
        reply = statusPacket(kNak);
        decision.answer = Answer::Ok;
    } else if (decision.answer == Answer::Garbled) {
        reply.back() = static_cast<char>(reply.back() ^ 0x01);
        decision.answer = Answer::Ok;
    }
    sendAnswer(decision, reply, line);
}

std::vector<std::uint8_t> CradleScanner::block() const {
    std::lock_guard lock(mutex_);
    return block_;
}

std::uint8_t CradleScanner::parameter(std::uint16_t number) const {
    std::lock_guard lock(mutex_);
    const auto it = parameters_.find(number);
    return it != parameters_.end() ? it->second : defaultValue(number);
}

void CradleScanner::setParameter(std::uint16_t number, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    parameters_[number] = value;
}

// Lists only parameters that the host or setParameter set; an unset parameter is absent here even
// though parameter() reports its default.
std::map<std::uint16_t, std::uint8_t> CradleScanner::parameters() const {
    std::lock_guard lock(mutex_);
    return parameters_;
}

bool CradleScanner::passThrough() const {
    std::lock_guard lock(mutex_);
    return passThrough_;
}

}  // namespace sim
