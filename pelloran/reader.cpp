#include "reader.h"

#include <algorithm>
#include <array>

namespace pelloran {

namespace {

// Back-off after a failed read: doubles from the first to the last.
constexpr auto kFirstBackOff = std::chrono::milliseconds(10);
constexpr auto kLastBackOff = std::chrono::milliseconds(1000);
// Longest single sleep of the reader, so that stop() is never kept waiting.
constexpr auto kSleepSlice = std::chrono::milliseconds(50);
// How often the carrier is looked at on a device that has modem lines.
constexpr auto kCarrierPoll = std::chrono::milliseconds(250);

}  // namespace

std::unique_ptr<platform::TextDecoder> makeDecoder(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return platform::makeUtf8Decoder();
        case Encoding::Ascii:
            break;
        default:
            for (const auto& info : kEncodings) {
                if (info.encoding == encoding && info.codePage != 0) {
                    if (auto decoder = platform::makeCodePageDecoder(info.codePage))
                        return decoder;
                }
            }
            break;
    }
    return platform::makeByteDecoder();
}

TypingQueue::Turn::Turn(TypingQueue& queue) : queue_(queue) {
    std::unique_lock lock(queue_.mutex_);
    const std::uint64_t ticket = queue_.nextTicket_++;
    queue_.served_.wait(lock, [&] { return queue_.nowServing_ == ticket; });
}

TypingQueue::Turn::~Turn() {
    {
        const std::lock_guard lock(queue_.mutex_);
        ++queue_.nowServing_;
    }
    queue_.served_.notify_all();
}

PortInput::PortInput(const Options& options, int portNumber, platform::KeySink& keys,
                     platform::Clock& clock, TypingQueue* queue)
    : options_(options),
      keys_(keys),
      clock_(clock),
      queue_(queue ? *queue : ownQueue_),
      prefix_("COM" + std::to_string(portNumber) + ":") {}

std::size_t PortInput::room() const {
    // The prefix goes in first when the accumulator is empty; keep room for it.
    std::size_t used = accumulator_.size();
    if (accumulator_.empty() && options_.portPrefix)
        used += prefix_.size();
    return used >= kFlushSize ? 0 : std::min(kReadSize, kFlushSize - used);
}

platform::TextDecoder& PortInput::decoder() {
    const int encoding = options_.encoding;
    if (!decoder_ || encoding != decoderEncoding_) {
        decoder_ = makeDecoder(static_cast<Encoding>(encoding));
        decoderEncoding_ = encoding;
    }
    return *decoder_;
}

void PortInput::append(std::string_view bytes) {
    // A new message starts with the port's name; the rest of a character
    // split over two reads does not.
    if (options_.portPrefix && accumulator_.empty() && !decoder().midCharacter()) {
        accumulator_ += prefix_;
    }
    accumulator_.append(bytes);
}

void PortInput::type(std::string_view bytes) {
    std::u32string text;
    decoder().decode(bytes, text);
    for (const char32_t c : text) {
        if (keys_.typeCharacter(c))
            clock_.sleep(kKeyPause);
    }
}

void PortInput::typeEnter() {
    if (keys_.typeEnter())
        clock_.sleep(kKeyPause);
}

void PortInput::receive(std::string_view bytes, ReadPath path) {
    if (bytes.empty())
        return;
    append(bytes);
    const bool sendEnter = options_.sendEnter;
    if (path == ReadPath::AtOnce) {
        const bool ended = static_cast<unsigned char>(bytes.back()) == options_.endCharacter;
        if (!ended && accumulator_.size() < kFlushSize)
            return;
        std::string_view text = accumulator_;
        // Send Enter types Enter in place of the end character; data bytes
        // are all typed.
        if (sendEnter && ended)
            text.remove_suffix(1);
        const TypingQueue::Turn turn(queue_);
        type(text);
        if (sendEnter)
            typeEnter();
    } else {
        clock_.sleep(kBeforeTypingPause);
        const TypingQueue::Turn turn(queue_);
        type(accumulator_);
        if (options_.encoding == static_cast<int>(Encoding::Utf8))
            clock_.sleep(kUtf8BatchPause);
        if (sendEnter)
            typeEnter();
    }
    accumulator_.clear();
}

PortReader::PortReader(platform::SerialPort& port, PortFlags& flags, const Options& options,
                       int portNumber, platform::KeySink& keys, platform::Clock& clock,
                       TypingQueue* queue)
    : port_(port),
      flags_(flags),
      options_(options),
      portNumber_(portNumber),
      keys_(keys),
      clock_(clock),
      queue_(queue) {
    thread_ = std::thread([this] { run(); });
}

PortReader::~PortReader() {
    stop();
}

void PortReader::stop() {
    stopping_ = true;
    port_.cancelWait();
    if (thread_.joinable())
        thread_.join();
}

void PortReader::pause(platform::Clock::Duration d) {
    while (d > platform::Clock::Duration::zero() && !stopping_) {
        const auto slice = std::min<platform::Clock::Duration>(d, kSleepSlice);
        clock_.sleep(slice);
        d -= slice;
    }
}

void PortReader::backOff() {
    backOff_ = backOff_ == platform::Clock::Duration::zero()
                   ? platform::Clock::Duration(kFirstBackOff)
                   : std::min<platform::Clock::Duration>(backOff_ * 2, kLastBackOff);
    pause(backOff_);
}

void PortReader::checkCarrier() {
    if (!hasModemLines_)
        return;
    try {
        const auto lines = port_.modemLines();
        if (!lines)
            return;
        // A carrier that drops means the scanner's link went away.
        if (carrier_ && !lines->dcd)
            flags_.status = 0;
        carrier_ = lines->dcd;
    } catch (const platform::SerialError&) {
        flags_.status = 0;
    }
}

void PortReader::run() {
    flags_.status = 2;
    try {
        const auto lines = port_.modemLines();
        hasModemLines_ = lines.has_value();
        carrier_ = lines && lines->dcd;
    } catch (const platform::SerialError&) {
        hasModemLines_ = false;
    }
    PortInput input(options_, portNumber_, keys_, clock_, queue_);
    while (!stopping_ && flags_.connected) {
        try {
            if (!readOnce(input))
                backOff();
        } catch (const platform::SerialError&) {
            // The device went away or failed: the port counts as lost (the
            // dialog reconnects it) and the reader waits before trying again.
            flags_.status = 0;
            backOff();
        }
    }
}

// One pass; false when the port said it had data and then had none.
bool PortReader::readOnce(PortInput& input) {
    ReadPath path = ReadPath::AtOnce;
    if (port_.bytesAvailable() == 0) {
        path = ReadPath::Pending;
        waiting_ = true;
        const auto result = port_.waitReadable(
            hasModemLines_ ? platform::Clock::Duration(kCarrierPoll) : platform::kWaitForever);
        waiting_ = false;
        checkCarrier();
        if (result != platform::WaitResult::Readable)
            return true;
        // Let the rest of a barcode arrive.
        pause(kGatherPause);
        if (stopping_)
            return true;
    }
    // Whether to drop what this read takes is settled before the read: a
    // port that resumes meanwhile discards what came while it was paused
    // before it clears the flag, so bytes read after that came later.
    const bool paused = flags_.paused;
    std::array<std::uint8_t, kReadSize> buffer;
    const std::size_t want = input.room() == 0 ? kReadSize : input.room();
    const std::size_t got = port_.read(std::span(buffer.data(), want));
    if (got == 0)
        return false;
    received_ += got;
    backOff_ = platform::Clock::Duration::zero();
    if (paused)
        return true;
    input.receive(std::string_view(reinterpret_cast<const char*>(buffer.data()), got), path);
    return true;
}

}  // namespace pelloran
