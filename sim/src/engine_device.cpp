/*
 * Simulates a barcode engine on a serial line. Bytes are ignored unless the host's rate and word
 * format match the engine's; otherwise they are gathered into SYN-started frames. handleFrame
 * answers them: menu frames are split into ';' entries that query, set or reset per-tag settings;
 * 232BAD changes the rate after the reply; IMGSHP is answered with a set picture or a generated
 * test image, optionally sent by KModem. NEWAPP and NEWBOOT start a KModem receive whose finished
 * image must carry a matching file mark. The setters and getters lock mutex_; the frame handlers
 * run with it held from receive.
 */
#include "sim/engine_device.h"

#include "sim/engine_tags.h"

#include "codec/compression.h"
#include "codec/crc16.h"
#include "codec/image_formats.h"
#include "kmodem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <utility>

#include "sim/limits.h"

namespace sim {

namespace {

constexpr char kSyn = 0x16, kCr = 0x0D, kAck = 0x06, kNak = 0x15, kEnq = 0x05, kGs = 0x1D;
constexpr unsigned char kSoh = 0x01, kStx = 0x02, kEtx = 0x03, kEot = 0x04, kEsc = 0x1B;
// An engine writes a download and restarts before it says it is done.
constexpr auto kRestartTime = std::chrono::seconds(2);
// The rate an engine starts at, after a download too.
constexpr uint32_t kRestartRate = 115200;

// Callers make sure four bytes exist at `at`: acceptDownload checks at + 28 and the header loop
// keeps entries inside 128 bytes.
uint32_t le32(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<unsigned char>(s[at + i])} << (8 * i);
    return v;
}
constexpr std::size_t kMaxFrame = 16384;  // a longer "frame" is noise and dropped

bool isNumber(std::string_view text) {
    // An optional minus, then at least one digit and nothing else: "12" and "-5" pass; "", "-" and
    // "1a" fail.
    std::size_t i = text.starts_with('-') ? 1 : 0;
    return i < text.size() &&
           std::all_of(text.begin() + static_cast<long>(i), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Whether the frame gathered from its SYN is complete.
bool frameComplete(const std::string& f) {
    if (f.size() < 3)
        return false;
    // A frame's second byte names its kind. M and Y frames need at least four bytes ending '.' or
    // '!'; C and N frames end at CR; T and U frames need four bytes ending '.'.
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

// Seeds a setting for each tag from engineTags with current equal to initial, and marks every one
// ranged with the tag's own bounds.
EngineDevice::EngineDevice() {
    for (const EngineTag& t : engineTags()) {
        Setting& s = settings_[t.tag];
        s.current = s.initial = t.defaultValue;
        s.low = t.low;
        s.high = t.high;
        s.ranged = true;
        s.flags = t.flags;
    }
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

bool EngineDevice::setRate(uint32_t baudRate) {
    // Only rates in kRates are taken. setRateLocked also stores the rate's index in kRates as the
    // 232BAD value, so a 232BAD query reports the index, not bit/s.
    if (std::find(std::begin(kRates), std::end(kRates), baudRate) == std::end(kRates))
        return false;
    std::lock_guard lock(mutex_);
    setRateLocked(baudRate);
    return true;
}

void EngineDevice::setRateLocked(uint32_t baudRate) {
    // The caller passes a rate from kRates; the index written is its position there.
    const auto* it = std::find(std::begin(kRates), std::end(kRates), baudRate);
    rate_ = baudRate;
    settings_["232BAD"].current = std::to_string(it - std::begin(kRates));
}

uint32_t EngineDevice::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void EngineDevice::setValue(const std::string& tag, const std::string& value) {
    std::lock_guard lock(mutex_);
    Setting& s = settings_[tag];
    // The first value set for a new or empty-default tag also becomes its default; later calls
    // change only the current value.
    if (s.initial.empty())
        s.initial = value;
    s.current = value;
}

void EngineDevice::setRange(const std::string& tag, long low, long high) {
    std::lock_guard lock(mutex_);
    // Creates the tag if missing, with empty values.
    Setting& s = settings_[tag];
    s.low = low;
    s.high = high;
    s.ranged = true;
}

void EngineDevice::forget(const std::string& tag) {
    std::lock_guard lock(mutex_);
    settings_.erase(tag);
}

void EngineDevice::setUnnamedRefusals(bool on) {
    std::lock_guard lock(mutex_);
    unnamedRefusals_ = on;
}

void EngineDevice::setTagsAsSent(bool on) {
    std::lock_guard lock(mutex_);
    tagsAsSent_ = on;
}

std::string EngineDevice::value(const std::string& tag) const {
    std::lock_guard lock(mutex_);
    const auto it = settings_.find(tag);
    // An unknown tag gives an empty string, the same as a tag whose value is empty.
    return it == settings_.end() ? std::string() : it->second.current;
}

std::string EngineDevice::defaultValue(const std::string& tag) const {
    std::lock_guard lock(mutex_);
    const auto it = settings_.find(tag);
    return it == settings_.end() ? std::string() : it->second.initial;
}

void EngineDevice::setDecodeData(std::string data) {
    std::lock_guard lock(mutex_);
    decodeData_ = std::move(data);
}

void EngineDevice::setDecodeHeader(char aimId, char codeId, char modifier) {
    std::lock_guard lock(mutex_);
    decodeHeader_[0] = aimId;
    decodeHeader_[1] = codeId;
    decodeHeader_[2] = modifier;
}

std::string EngineDevice::decodeMessage() const {
    std::lock_guard lock(mutex_);
    return decodeBody();
}

std::string EngineDevice::decodeBody() const {
    char length[8];
    // Four zero-padded digits of the data length capped at 9999, the three header bytes, GS and
    // the data. With header "ABC" and data "12345" the result is "0005ABC", GS, "12345". Data past
    // 9999 bytes is still sent whole.
    std::snprintf(length, sizeof length, "%04u",
                  static_cast<unsigned>(std::min<std::size_t>(decodeData_.size(), 9999)));
    return length + std::string(decodeHeader_, sizeof decodeHeader_) + kGs + decodeData_;
}

std::string EngineDevice::packet(std::string_view typeWord, std::string_view body) {
    // SYN, 0xFE, the 32-bit little-endian length of type word plus body, CR, type word, body.
    // "MSGGET" with a 14-byte body gives a length of 20: bytes 0x14, 0, 0, 0.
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
    // Returns false when no line is attached, so a test knows its bytes went nowhere.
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
    // Everything is recorded before the rate check, so bytes sent at a wrong rate still show in
    // received().
    appendBounded(received_, bytes);
    // At another rate than its own the engine hears only noise.
    if (line.hostSettings().baudRate != rate_ || !hearsWordFormat(line.hostSettings()))
        return;
    // While a KModem receive runs, all bytes go to its buffer. While an image is being sent, they
    // go to the transmitter side; frames are not parsed in either case.
    if (kmodem_.active) {
        kmodem_.input.append(bytes);
        kmodemInput(line);
        return;
    }
    if (kmodemOut_.active) {
        kmodemOutInput(bytes, line);
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (kmodem_.active) {
            // A download began within these bytes: the rest is its data.
            kmodem_.input.append(bytes.substr(i));
            kmodemInput(line);
            return;
        }
        // Outside a frame, only SYN starts one. NULs are counted as wake bytes and other bytes are
        // ignored.
        if (frame_.empty()) {
            if (c == kSyn)
                frame_ = c;
            else if (c == '\0')
                ++wakeBytes_;
            continue;
        }
        frame_ += c;
        // A second byte that names no kind drops the frame, and scanning goes on with the next
        // byte.
        if (frame_.size() == 2 && !frameKnown(c)) {
            frame_.clear();
            continue;
        }
        if (frameComplete(frame_)) {
            const std::string frame = std::move(frame_);
            frame_.clear();
            // Completed frames are recorded in commands_ before they are handled. A frame that
            // grows past kMaxFrame without completing is discarded.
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
            // The body drops SYN, the kind, the third byte and the closing '.' or '!': SYN, 'M',
            // X, "IMGSNP", '.' gives "IMGSNP".
            const std::string body = frame.substr(3, frame.size() - 4);
            // A picture set by a test answers the picture commands; without
            // one, IMGSHP makes a test image of the requested window.
            if (frame[1] == 'M' && pictureCommand(body, line))
                break;
            if (frame[1] == 'M' && body.starts_with("IMGSHP") && mode_ != Mode::Silent) {
                imageCommand(body, line);
                break;
            }
            // Without a set picture, IMGSNP is always acknowledged with ACK and '.'.
            if (frame[1] == 'M' && body.starts_with("IMGSNP")) {
                answerMenu(body, "IMGSNP" + std::string(1, kAck) + ".", line);
                break;
            }
            uint32_t newRate = 0;
            // entryReply sets newRate only for an accepted 232BAD; the reply is queued before
            // rate_ changes.
            answerMenu(body, menuReply(frame.substr(3, frame.size() - 4), newRate), line);
            // The answer still goes out at the old rate.
            if (newRate)
                rate_ = newRate;
            break;
        }
        case 'C':
            answer(std::string{kAck, kNak, '\xCE', '\x01'}, line);
            break;
        case 'T': {
            // With decode headers ("DECHDR1") the decode result as one
            // packet: the data's length, its header bytes, GS and the data;
            // without them the data alone, as it was decoded.
            if (mode_ == Mode::Silent)
                break;
            const auto headers = settings_.find("DECHDR");
            // Only the exact value "1" turns the header form on.
            if (headers != settings_.end() && headers->second.current == "1")
                line.send(packet("MSGGET", decodeBody()), replyDelay_);
            else
                line.send(decodeData_, replyDelay_);
            break;
        }
        case 'U':
            break;  // the trigger is released: nothing to say
        case 'N': {
            const std::string word = frame.substr(3, frame.size() - 4);
            if (word == "DEVICETYPE") {
                // With deviceType_ 5 the reply is "APP,5" and CR, or "BOOT,5" and CR while boot
                // code runs.
                answer((runningBootCode_ ? "BOOT," : "APP,") + std::to_string(deviceType_) + "\r",
                       line);
            } else if (word == "SETBOOTCODEDOWNLOADMODE") {
                answer(std::string(1, kAck), line);
            } else if ((word == "NEWAPP" || word == "NEWBOOT") && mode_ != Mode::Silent) {
                // In Silent mode no download starts. Other words, and NEWAPP or NEWBOOT in Silent
                // mode, are only recorded.
                startKmodem(word == "NEWBOOT", line);
            }
            break;  // other special commands are only recorded
        }
        default:
            break;
    }
}

// --------------------------------------------------------------- images

unsigned char EngineDevice::pixel(int x, int y) {
    // A fixed pattern of the coordinates: pixel(10, 4) = (5 + 12 + 40 / 64) % 256 = 17.
    return static_cast<unsigned char>((x / 2 + y * 3 + (x * y) / 64) % 256);
}

std::string EngineDevice::lastImage() const {
    std::lock_guard lock(mutex_);
    return lastImage_;
}

void EngineDevice::imageCommand(const std::string& body, Line& line) {
    // The parameters: each a decimal value and its name.
    std::map<std::string, long> p = {{"P", 2},   {"L", 0}, {"T", 0}, {"R", 639},
                                     {"B", 479}, {"S", 1}, {"F", 5}, {"J", 80}};
    for (std::size_t i = 6; i < body.size();) {
        std::size_t j = i;
        if (body[j] == '-')
            ++j;
        while (j < body.size() && std::isdigit(static_cast<unsigned char>(body[j])))
            ++j;
        std::size_t k = j;
        while (k < body.size() && std::isalpha(static_cast<unsigned char>(body[k])))
            ++k;
        if (j == i || k == j)
            break;
        p[body.substr(j, k - j)] = std::strtol(body.substr(i, j - i).c_str(), nullptr, 10);
        i = k;
    }
    // The window is kept within 0..639 by 0..479, with right ≥ left and bottom ≥ top; the step is
    // 1 to 10 and the format 0 to 9. The width is (right - left + 1) / step: L0 R639 S2 gives 320.
    const long left = std::clamp(p["L"], 0L, 639L), right = std::clamp(p["R"], left, 639L);
    const long top = std::clamp(p["T"], 0L, 479L), bottom = std::clamp(p["B"], top, 479L);
    const long step = std::clamp(p["S"], 1L, 10L);
    const long format = std::clamp(p["F"], 0L, 9L);
    const int width = static_cast<int>((right - left + 1) / step);
    const int height = static_cast<int>((bottom - top + 1) / step);
    // Formats 1, 2, 4 and 7 give depth 1; all others give depth 8.
    const bool oneBit = format == 1 || format == 2 || format == 4 || format == 7;
    std::string pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels += static_cast<char>(
                pixel(static_cast<int>(left + x * step), static_cast<int>(top + y * step)));
    lastImage_ = pixels;
    rellith::ImageObject image;
    image.data.string().Assign(pixels.data(), static_cast<uint32_t>(pixels.size()));
    image.width = width;
    image.height = height;
    image.depth = oneBit ? 1 : 8;
    image.quality = static_cast<int32_t>(std::clamp(p["J"], 1L, 100L));
    // Other formats are encoded in place. When encoding fails, no reply is sent.
    if (format != rellith::kFormatRaw && !rellith::EncodeImage(image, static_cast<int32_t>(format)))
        return;  // nothing to send: the host's wait runs out
    // Only P3 selects KModem delivery; any other P is answered at once in the P2 form.
    const bool byKmodem = p["P"] == 3;
    char params[96];
    // The reply echoes the clamped window, step, depth and format, not the values as sent.
    std::snprintf(params, sizeof params, "IMGSHP%dP%ldL%ldR%ldT%ldB%ldS%dD%ldF", byKmodem ? 3 : 2,
                  left, right, top, bottom, step, image.depth, format);
    const std::string message =
        params + std::string(1, kGs) +
        std::string(image.data.string().text(), image.data.string().length());
    const std::string form = byKmodem ? "3P" : "2P";
    std::string reply = packet("IMGSHP", form + message);
    if (!byKmodem) {
        answerMenu(body, reply, line);
        return;
    }
    // The reply header, then the message in KModem blocks once the host asks.
    reply.resize(15);
    // The rule sees the shortened reply; an empty answer means no transfer is armed. answerMenu
    // consults the rule again for the bytes it sends.
    if (answerRule_ && answerRule_(body, reply).bytes.empty())
        return;  // an engine that keeps its image to itself
    answerMenu(body, reply, line);
    // The transfer waits in WaitReady until the host sends 'C'.
    kmodemOut_ = KmodemOut{};
    kmodemOut_.active = true;
    kmodemOut_.data = message;
}

void EngineDevice::sendImageBlock(Line& line) {
    KmodemOut& k = kmodemOut_;
    const std::size_t left = k.data.size() - k.pos;
    // A 1024-byte block is used while more than 128 bytes remain, else a 128-byte one. A 1300-byte
    // message goes as a 1024-byte block and then a 1024-byte block carrying the last 276 bytes.
    // The buffer has room for the start byte, number, inverse, data and two CRC bytes.
    const uint32_t size = left > 128 ? 1024 : 128;
    std::string block(size + 5, '\0');
    KMODEM::BuildBlock(k.number, reinterpret_cast<const unsigned char*>(k.data.data() + k.pos),
                       static_cast<uint32_t>(std::min<std::size_t>(left, size)), size,
                       reinterpret_cast<unsigned char*>(block.data()));
    // Flips the first CRC byte of the block at that place (1 = the first), once, so the host sees
    // a bad block.
    if (faults_.corruptSentBlock == k.place) {
        faults_.corruptSentBlock = 0;
        block[3 + size] = static_cast<char>(block[3 + size] ^ 0x5A);
    }
    line.send(block, replyDelay_);
}

// The engine as transmitter: header, blocks one at a time, the ETX recovery
// after a NAK, the confirmed end.
void EngineDevice::kmodemOutInput(std::string_view bytes, Line& line) {
    // Each byte advances the transmitter by at most one stage; ESC at any stage cancels and drops
    // the rest of the input.
    KmodemOut& k = kmodemOut_;
    auto say = [&](unsigned char byte) {
        line.send(std::string(1, static_cast<char>(byte)), replyDelay_);
    };
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!k.active)
            return;
        if (b == kEsc) {
            k = KmodemOut{};  // the host cancelled
            return;
        }
        switch (k.stage) {
            case KmodemOut::WaitReady:
                // With withholdImage set, 'C' is never answered and the host's wait must run out.
                if (b == 'C' && !faults_.withholdImage) {
                    say(0);  // a header follows
                    k.stage = KmodemOut::HeaderOffered;
                }
                break;
            case KmodemOut::HeaderOffered:
                if (b == kAck) {
                    const auto length = static_cast<uint32_t>(k.data.size());
                    std::string header(130, '\0');
                    KMODEM::BuildHeader(KMODEM::PaddedLength(length, false), length, 0,
                                        KMODEM::kFlagConfirmEot,
                                        reinterpret_cast<unsigned char*>(header.data()));
                    line.send(header, replyDelay_);
                    k.stage = KmodemOut::HeaderSent;
                }
                break;
            case KmodemOut::HeaderSent:
                if (b == kAck || b == kNak) {
                    sendImageBlock(line);
                    k.stage = KmodemOut::Blocks;
                }
                break;
            case KmodemOut::Blocks:
                if (b == kAck) {
                    const std::size_t left = k.data.size() - k.pos;
                    // Advances by the size sendImageBlock chose for this block; the two rules must
                    // agree. An EOT follows once the whole message is acknowledged.
                    k.pos += left > 128 ? 1024 : 128;
                    ++k.number;
                    ++k.place;
                    if (k.pos >= k.data.size()) {
                        say(kEot);
                        k.stage = KmodemOut::End;
                    } else {
                        sendImageBlock(line);
                    }
                } else if (b == kNak) {
                    say(kEtx);
                    k.stage = KmodemOut::Recover;
                }
                break;
            case KmodemOut::Recover:
            case KmodemOut::RecoverAgain:
                if (b == kNak) {
                    say(kEtx);
                    k.stage = KmodemOut::RecoverAgain;
                } else if (b == kAck) {
                    sendImageBlock(line);
                    k.stage = KmodemOut::Blocks;
                }
                break;
            case KmodemOut::End:
                // The end must be confirmed by ACK. A NAK gets one more EOT, after which only ACK
                // finishes.
                if (b == kNak) {
                    say(kEot);
                    k.stage = KmodemOut::EndAgain;
                } else if (b == kAck) {
                    k = KmodemOut{};
                }
                break;
            case KmodemOut::EndAgain:
                if (b == kAck)
                    k = KmodemOut{};
                break;
        }
    }
}

// ------------------------------------------------------------- pictures

void EngineDevice::setPicture(uint32_t width, uint32_t height, std::string pixels) {
    // Once a picture is set, even an empty one, it answers IMGSNP, IMGSHP and IMGBOX in place of
    // the test image.
    std::lock_guard lock(mutex_);
    pictureWidth_ = width;
    pictureHeight_ = height;
    picture_ = std::move(pixels);
    pictureSet_ = true;
}

std::string EngineDevice::pictureMessage() const {
    std::lock_guard lock(mutex_);
    return pictureMessageLocked();
}

std::string EngineDevice::pictureMessageLocked() const {
    // Window, depth 8, format 5 (uncompressed), then GS and the pixels.
    return "IMGSHP0L" + std::to_string(pictureWidth_ - 1) + "R0T" +
           std::to_string(pictureHeight_ - 1) + "B8D1S5F0G0X" + kGs + picture_;
}

// Returns true when it has dealt with the body, so handleFrame does nothing more. An empty picture
// gets a NAK to IMGSNP and no answer to IMGSHP or IMGBOX.
bool EngineDevice::pictureCommand(const std::string& body, Line& line) {
    if (!pictureSet_)
        return false;
    if (body.starts_with("IMGSNP")) {
        answerMenu(body, std::string{picture_.empty() ? kNak : kAck, '.'}, line);
        return true;
    }
    if (!body.starts_with("IMGSHP") && !body.starts_with("IMGBOX"))
        return false;
    if (picture_.empty() || mode_ == Mode::Silent)
        return true;
    answerMenu(body, picturePacketLocked(), line);
    return true;
}

std::string EngineDevice::picturePacket() const {
    std::lock_guard lock(mutex_);
    return picturePacketLocked();
}

std::string EngineDevice::picturePacketLocked() const {
    const std::string message = pictureMessageLocked();
    std::string header = packet("IMGSHP", "");
    // The header is built with an empty body and its length patched to cover "IMGSHP" (6), "2P"
    // (2) and the message: a 100-byte message gives 108.
    const auto length = static_cast<uint32_t>(message.size() + 8);
    for (int i = 0; i < 4; ++i)
        header[2 + i] = static_cast<char>(length >> (8 * i));
    return header + "2P" + message;
}

// ------------------------------------------------------------ downloads

void EngineDevice::setDeviceType(uint32_t type) {
    std::lock_guard lock(mutex_);
    deviceType_ = type;
}

void EngineDevice::setRunningBootCode(bool on) {
    std::lock_guard lock(mutex_);
    runningBootCode_ = on;
}

void EngineDevice::setKmodemFaults(const KmodemFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

std::string EngineDevice::firmware() const {
    std::lock_guard lock(mutex_);
    return firmware_;
}

std::string EngineDevice::bootCode() const {
    std::lock_guard lock(mutex_);
    return bootCode_;
}

int EngineDevice::refusedDownloads() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

bool EngineDevice::kmodemActive() const {
    std::lock_guard lock(mutex_);
    return kmodem_.active;
}

void EngineDevice::startKmodem(bool boot, Line& line) {
    // Starts from a fresh state and sends 'C' to invite the transmitter.
    kmodem_ = Kmodem{};
    kmodem_.active = true;
    kmodem_.boot = boot;
    line.send("C", replyDelay_);
}

void EngineDevice::kmodemInput(Line& line) {
    Kmodem& k = kmodem_;
    std::string& in = k.input;
    auto say = [&](char byte) { line.send(std::string(1, byte), replyDelay_); };
    // Takes as much of k.input as is complete. A partial header or block returns and waits for
    // receive to append more.
    while (k.active && !in.empty()) {
        const auto b = static_cast<unsigned char>(in[0]);
        if (k.headerNext) {
            // A header is 128 bytes of entries and a big-endian CRC-16 over them. A bad CRC is
            // NAKed and the header is not taken.
            if (in.size() < 130)
                return;
            const std::string header = in.substr(0, 130);
            in.erase(0, 130);
            k.headerNext = false;
            const auto* h = reinterpret_cast<const uint8_t*>(header.data());
            const uint16_t crc = rellith::Crc16(h, 128);
            if (crc != (h[128] << 8 | h[129])) {
                say(kNak);
                continue;
            }
            // Entries: tag, size (16-bit each), value of that size.
            for (std::size_t pos = 0, size = 0; pos + 4 <= 128; pos += 4 + size) {
                // Each entry is a 16-bit tag, a 16-bit size and that many bytes of value: 65 00 04
                // 00 and four bytes set the length (tag 101). Values of another size read as 0,
                // and an entry running past 128 bytes ends the scan.
                const uint32_t tag = h[pos] | h[pos + 1] << 8;
                size = h[pos + 2] | h[pos + 3] << 8;
                if (pos + 4 + size > 128)
                    break;
                const uint32_t value = size == 4 ? le32(header, pos + 4) : 0;
                if (tag == 101)
                    k.length = value;
                else if (tag == 200)
                    k.mode = value;
                else if (tag == 300)
                    k.flags = value;
            }
            // A mode above 8 NAKs the header, and hasHeader stays false.
            k.hasHeader = k.mode <= 8;
            say(k.hasHeader ? kAck : kNak);
            continue;
        }
        // After a bad block, every byte up to the host's ETX is dropped.
        if (k.skipUntilEtx && b != kEtx) {
            in.erase(0, 1);
            continue;
        }
        // A NUL before any data and before a header announces a header; the ACK asks for it.
        if (b == 0 && k.data.empty() && !k.hasHeader) {
            in.erase(0, 1);
            k.headerNext = true;
            say(kAck);
        } else if (b == kSoh || b == kStx) {
            const std::size_t size = b == kStx ? 1024 : 128;
            if (in.size() < size + 5)
                return;
            const std::string block = in.substr(0, size + 5);
            in.erase(0, size + 5);
            k.etxSeen = false;
            const auto number = static_cast<uint8_t>(block[1]);
            const auto inverse = static_cast<uint8_t>(block[2]);
            const auto* d = reinterpret_cast<const uint8_t*>(block.data() + 3);
            const uint16_t crc = rellith::Crc16(d, size);
            // How far the number lags the expected one, modulo 256: 0 is a new block; 1 or 2
            // resends one of the last blocks stored. With expected 5, number 4 gives back 1: the
            // last block is removed and taken again, and expected is 5 afterwards.
            const auto back = static_cast<uint8_t>(k.expected - number);
            bool good = inverse == 255 - number && crc == (d[size] << 8 | d[size + 1]) &&
                        (back == 0 || ((back == 1 || back == 2) && k.blockSizes.size() >= back));
            // Faults name blocks by their place in the transfer (1 = the first).
            const auto place = static_cast<int>(k.blockSizes.size()) + 1 - (good ? back : 0);
            if (good && faults_.nakBlock == place) {
                faults_.nakBlock = 0;  // as if it came corrupted
                good = false;
            }
            if (!good) {
                say(kNak);
                k.skipUntilEtx = true;  // what follows is dropped until the recovery
                continue;
            }
            for (int i = 0; i < back; ++i) {
                k.data.resize(k.data.size() - k.blockSizes.back());
                k.blockSizes.pop_back();
            }
            k.expected = number;
            // The engine cancels with ESC, and everything received is dropped.
            if (faults_.cancelAtBlock == place) {
                faults_.cancelAtBlock = 0;
                say(static_cast<char>(kEsc));
                k = Kmodem{};
                return;
            }
            k.data.append(block, 3, size);
            k.blockSizes.push_back(static_cast<uint32_t>(size));
            ++k.expected;
            // The block is kept but its ACK is not sent, so the host may send it again as a
            // resend.
            if (faults_.loseAckOfBlock == place) {
                faults_.loseAckOfBlock = 0;
                continue;
            }
            say(kAck);
        } else if (b == kEtx) {
            // Recovery: ETX, NAK, ETX, ACK.
            in.erase(0, 1);
            // The first ETX is NAKed; the second is ACKed and ends the skipping. A block arriving
            // between them clears etxSeen.
            if (!k.etxSeen) {
                k.etxSeen = true;
                say(kNak);
            } else {
                k.etxSeen = false;
                k.skipUntilEtx = false;
                say(kAck);
            }
        } else if (b == kEot) {
            in.erase(0, 1);
            // With flags bit 0 set, the first EOT is NAKed and a second one is needed.
            if ((k.flags & 1) && !k.eotSeen) {
                k.eotSeen = true;
                say(kNak);
                continue;
            }
            // silentEnd drops the transfer with no ACK and stores nothing.
            if (faults_.silentEnd) {
                k = Kmodem{};
                return;
            }
            say(kAck);
            finishKmodem(line);
            return;
        } else if (b == kEsc) {
            // The transmitter's cancel: ESC, our NAK, ESC.
            in.erase(0, 1);
            // The first ESC is NAKed; a second ESC ends the transfer.
            if (k.escSeen) {
                k = Kmodem{};
                return;
            }
            k.escSeen = true;
            say(kNak);
        } else {
            in.erase(0, 1);
        }
    }
}

void EngineDevice::finishKmodem(Line& line) {
    // The state is reset before the checks, so frame parsing resumes whatever the outcome.
    Kmodem k = std::move(kmodem_);
    kmodem_ = Kmodem{};
    std::string image = std::move(k.data);
    bool good = true;
    // A nonzero mode means the data is decompressed with that mode to the header's length. Mode 0
    // cuts block padding to the header length. Without a header, every received byte is kept.
    if (k.hasHeader && k.mode != 0) {
        KSTRING packed(static_cast<const void*>(image.data()), static_cast<uint32_t>(image.size()),
                       true, false);
        good = rellith::DecompressImageData(&packed, static_cast<int>(k.mode), false, k.length);
        image.assign(packed.text(), packed.length());
    } else if (k.hasHeader && k.length < image.size()) {
        image.resize(k.length);
    }
    // A refused image is only counted. No reply is sent, so the host's wait runs out.
    if (!good || !acceptDownload(image, k.boot)) {
        ++refused_;
        return;
    }
    (k.boot ? bootCode_ : firmware_) = std::move(image);
    // Written and restarted, at 115200 bit/s whatever its rate was (the host
    // follows): it says so.
    setRateLocked(kRestartRate);
    // The ACK comes kRestartTime after the usual delay. 232BAD has been updated with the new rate.
    line.send(std::string(1, kAck), replyDelay_ + kRestartTime);
}

// The file mark: the kind word and "DEVICETYPE", each NUL-padded to 12
// bytes; then the boot code's device type, or the firmware's table of the
// device types that may load it (bit t - 1 for type t).
bool EngineDevice::acceptDownload(const std::string& image, bool boot) const {
    // For firmware with table word 2 and bytes 0x05 0x00: type 3 reads byte 0, bit 2, which is 1,
    // so it is accepted; type 2 reads bit 1, which is 0, so it is refused. Type 0, and a table too
    // short for the byte needed, are always refused.
    std::string mark(24, '\0');
    const std::string kind = boot ? "NORVIXBOOT" : "NORVIXAPP";
    mark.replace(0, kind.size(), kind);
    mark.replace(12, 10, "DEVICETYPE");
    const std::size_t at = image.find(mark);
    if (at == std::string::npos || image.size() < at + 28)
        return false;
    const uint32_t word = le32(image, at + 24);
    if (boot)
        return word == deviceType_;
    const uint32_t type = deviceType_;
    if (type == 0 || image.size() - (at + 28) < word || (type - 1) / 8 >= word)
        return false;
    const auto byte = static_cast<unsigned char>(image[at + 28 + (type - 1) / 8]);
    return (byte >> ((type - 1) % 8)) & 1;
}

std::string EngineDevice::menuReply(const std::string& body, uint32_t& newRate) {
    // Garbage mode answers every menu frame with the same junk and changes nothing.
    if (mode_ == Mode::Garbage)
        return "#garbled#";
    std::string reply;
    auto add = [&](const std::string& entries) {
        if (entries.empty())
            return;
        if (!reply.empty())
            reply += ';';
        reply += entries;
    };
    // "^" lists defaults; "?" and "$" list current values, each entry with ACK.
    if (body == "?" || body == "^" || body == "$") {
        // Every setting, current or default; "$" is the configuration stream.
        for (const auto& [tag, s] : settings_)
            add(settingReply(tag, body == "^" ? s.initial : s.current, kAck));
        return reply + '.';
    }
    std::size_t start = 0;
    // Splits on ';'. Empty pieces, from ";;" or a trailing ';', are skipped.
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find(';', start), body.size());
        const std::string sent = body.substr(start, end - start);
        start = end + 1;
        // Tags are taken in either case ("imgfmt?" is "IMGFMT?").
        std::string entry = sent;
        // Only the six tag characters are uppercased; the value keeps its case.
        for (std::size_t i = 0; i < std::min<std::size_t>(entry.size(), 6); ++i)
            entry[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[i])));
        if (entry.empty())
            continue;
        std::string entries = entryReply(entry, newRate);
        // The answer to the entry's own tag names it as it came.
        if (tagsAsSent_ && sent.size() >= 6 && entries.compare(0, 6, entry, 0, 6) == 0)
            entries.replace(0, 6, sent, 0, 6);
        add(entries);
    }
    return reply + '.';
}

std::string EngineDevice::settingReply(const std::string& tag, const std::string& value,
                                       char status) const {
    char out = status;
    // Nak and Enq modes override every status. With unnamedRefusals set, any status other than ACK
    // is sent alone, without tag or value.
    if (mode_ == Mode::Nak)
        out = kNak;
    else if (mode_ == Mode::Enq)
        out = kEnq;
    if (unnamedRefusals_ && out != kAck)
        return std::string(1, out);
    return tag + value + out;
}

void EngineDevice::resetGroup(std::string_view prefix) {
    // Called with the mutex held; every tag starting with the prefix gets its default back.
    for (auto& [tag, s] : settings_) {
        if (tag.starts_with(prefix))
            s.current = s.initial;
    }
}

std::string EngineDevice::entryReply(const std::string& entry, uint32_t& newRate) {
    // A group prefix and a query character: every tag of the group.
    if (entry.size() == 4 && (entry[3] == '?' || entry[3] == '^')) {
        std::string group = entry.substr(0, 3);
        // The UPC-E0 and UPC-E1 groups are the UPC-E tags with their own switch.
        const char* only = group == "UE0" ? "UPEEN1" : group == "UE1" ? "UPEEN0" : nullptr;
        if (only)
            group = "UPE";
        std::string replies;
        for (const auto& [tag, s] : settings_) {
            if (!tag.starts_with(group) || (only && tag == only))
                continue;
            if (!replies.empty())
                replies += ';';
            replies += settingReply(tag, entry[3] == '^' ? s.initial : s.current, kAck);
        }
        return replies.empty() ? settingReply(entry.substr(0, 3), "", kEnq) : replies;
    }
    const std::string tag = entry.substr(0, 6);
    const std::string rest = entry.size() > 6 ? entry.substr(6) : std::string();

    // Commands.
    if (tag == "DEFALT" && rest.empty()) {
        for (auto& [name, s] : settings_) {
            if (!name.starts_with("232"))  // the line stays as it is
                s.current = s.initial;
        }
        return settingReply(tag, "", kAck);
    }
    // "xxxDFT" resets group xxx, for example "IMGDFT". An unknown group is answered with ENQ and
    // nothing changes.
    if (tag.size() == 6 && tag.ends_with("DFT") && rest.empty()) {
        const std::string group = tag.substr(0, 3);
        const bool known = std::any_of(settings_.begin(), settings_.end(),
                                       [&](const auto& s) { return s.first.starts_with(group); });
        if (known)
            resetGroup(group);
        return settingReply(tag, "", known ? kAck : kEnq);
    }
    if ((tag == "PRECA2" || tag == "SUFCA2" || tag == "DFMCA3") && rest.empty()) {
        // Clears every prefix, suffix or data format: the text its block
        // command ("PREBK2", "SUFBK2", "DFMBK3") set.
        const std::string block = tag.substr(0, 3) + (tag == "DFMCA3" ? "BK3" : "BK2");
        // The block setting is created if missing.
        settings_[block].current.clear();
        return settingReply(tag, "", kAck);
    }
    if (tag == "BEPEXE") {
        // Beeps: an action, not a setting (so no group query lists it).
        return settingReply(tag, rest, rest == "1" ? kAck : kNak);
    }
    if (tag == "ALLENA") {
        // "ALLENA" alone enables every symbology, as "ALLENA1" does.
        const std::string value = rest.empty() ? "1" : std::string(rest);
        if (value != "0" && value != "1")
            return settingReply(tag, rest, kNak);
        for (auto& [name, s] : settings_) {
            if (s.flags & EngineTag::kEnable)
                s.current = value;
        }
        return settingReply(tag, rest, kAck);
    }

    const auto known = settings_.find(tag);
    // Unknown tags, and entries shorter than six characters, are answered with ENQ.
    if (known == settings_.end() || tag.size() < 6)
        return settingReply(tag, "", kEnq);
    Setting& s = known->second;
    // A bare tag or "?" gives the current value, "^" the default, and "*" the range, such as
    // "0-255". A setting without a range is NAKed.
    if (rest.empty() || rest == "?")
        return settingReply(tag, s.current, kAck);
    if (rest == "^")
        return settingReply(tag, s.initial, kAck);
    if (rest == "*") {
        if (!s.ranged)
            return settingReply(tag, "", kNak);
        return settingReply(tag, std::to_string(s.low) + "-" + std::to_string(s.high), kAck);
    }
    // A new value: taken when it fits, else refused and the current one kept.
    // A quoted text's double quotes delimit it; they are not part of it.
    std::string value = rest;
    if ((s.flags & EngineTag::kQuoted) && value.size() >= 2 && value.front() == '"' &&
        value.back() == '"')
        value = value.substr(1, value.size() - 2);
    // Read-only settings refuse every value. A text must be no longer than high: with high 20, up
    // to 20 characters after the quotes are removed. A ranged value must be a whole integer under
    // 12 characters within low..high.
    bool fits = !(s.flags & EngineTag::kReadOnly);
    if (fits && (s.flags & EngineTag::kText)) {
        fits = static_cast<long>(value.size()) <= s.high;
    } else if (fits && s.ranged) {
        const bool numeric = isNumber(rest) && rest.size() < 12;
        const long v = numeric ? std::strtol(rest.c_str(), nullptr, 10) : 0;
        fits = numeric && v >= s.low && v <= s.high;
    }
    // Nak and Enq modes refuse every new value and keep the old one.
    if (!fits || mode_ == Mode::Nak || mode_ == Mode::Enq)
        return settingReply(tag, rest, kNak);
    s.current = value;
    // The value is an index into kRates. Below kRates' size it selects the new rate, which
    // handleFrame applies after the reply; otherwise the value is stored and the rate stays.
    if (tag == "232BAD" && std::strtol(rest.c_str(), nullptr, 10) < std::ssize(kRates))
        newRate = kRates[std::strtol(rest.c_str(), nullptr, 10)];
    return settingReply(tag, rest, kAck);
}

void EngineDevice::setAnswerRule(AnswerRule rule) {
    std::lock_guard lock(mutex_);
    answerRule_ = std::move(rule);
}

void EngineDevice::setHearsWordFormat(bool on) {
    std::lock_guard lock(mutex_);
    hearsWordFormat_ = on;
}

bool EngineDevice::hearsWordFormat(const platform::SerialSettings& host) const {
    // With the check off the engine hears every word format. Otherwise the 232WRD value picks a
    // row, row 2 when the tag is missing; a row outside 0..14 means the engine hears nothing.
    if (!hearsWordFormat_)
        return true;
    // The "232WRD" rows: data bits, parity, two stop bits.
    using P = platform::Parity;
    static constexpr struct {
        int dataBits;
        P parity;
        bool twoStops;
    } kRows[15] = {{7, P::None, false},  {7, P::None, true},  {8, P::None, false},
                   {7, P::Even, false},  {7, P::Even, true},  {8, P::Even, false},
                   {7, P::Odd, false},   {7, P::Odd, true},   {8, P::Odd, false},
                   {7, P::Space, false}, {7, P::Space, true}, {8, P::Space, false},
                   {7, P::Mark, false},  {7, P::Mark, true},  {8, P::Mark, false}};
    const auto it = settings_.find("232WRD");
    const long row =
        it == settings_.end() ? 2 : std::strtol(it->second.current.c_str(), nullptr, 10);
    if (row < 0 || row >= 15)
        return false;
    return host.dataBits == kRows[row].dataBits && host.parity == kRows[row].parity &&
           (host.stopBits == platform::StopBits::Two) == kRows[row].twoStops;
}

void EngineDevice::answerMenu(std::string_view body, const std::string& bytes, Line& line) {
    // Without a rule, the bytes go through answer with its per-byte gaps. The rule's answer
    // ignores byteGap_.
    if (!answerRule_) {
        answer(bytes, line);
        return;
    }
    const Answer a = answerRule_(body, bytes);
    if (mode_ == Mode::Silent || (a.bytes.empty() && a.then.empty()))
        return;
    const std::size_t split = std::min(a.pauseAt, a.bytes.size());
    // All times follow replyDelay_ plus the answer's delay. With 10 ms, 5 ms, pauseAt 3 and a 20
    // ms pause, the first 3 bytes go at 15 ms and the rest at 35 ms; a piece with a 10 ms gap
    // follows at 45 ms.
    platform::Clock::Duration at = replyDelay_ + a.delay;
    if (split > 0)
        line.send(a.bytes.substr(0, split), at);
    if (split < a.bytes.size()) {
        at += a.pause;
        line.send(a.bytes.substr(split), at);
    }
    for (const Answer::Piece& piece : a.then) {
        at += piece.gap;
        if (!piece.bytes.empty())
            line.send(piece.bytes, at);
    }
}

void EngineDevice::answer(std::string_view bytes, Line& line) {
    if (mode_ == Mode::Silent || bytes.empty())
        return;
    // With a gap, each byte is sent alone: a 10 ms delay and 2 ms gap send bytes at 10, 12 and 14
    // ms.
    if (byteGap_ <= platform::Clock::Duration::zero()) {
        line.send(bytes, replyDelay_);
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i)
        line.send(bytes.substr(i, 1), replyDelay_ + byteGap_ * static_cast<long>(i));
}

}  // namespace sim
