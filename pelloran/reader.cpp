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

// Sleeps `d` on the clock in steps of at most kSleepSlice while `goOn`
// holds; whether it still holds.
bool sleepWhile(platform::Clock& clock, platform::Clock::Duration d,
                const std::function<bool()>& goOn) {
    while (d > platform::Clock::Duration::zero() && goOn()) {
        const auto slice = std::min<platform::Clock::Duration>(d, kSleepSlice);
        clock.sleep(slice);
        d -= slice;
    }
    return goOn();
}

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

bool TypingQueue::take(const void* owner, const std::function<bool()>& abandon) {
    std::unique_lock lock(mutex_);
    waiting_.push_back(owner);
    changed_.wait(lock,
                  [&] { return abandon() || (holder_ == nullptr && waiting_.front() == owner); });
    if (holder_ == nullptr && waiting_.front() == owner) {
        waiting_.pop_front();
        holder_ = owner;
        return true;
    }
    // Whoever waited behind this one may be next now.
    std::erase(waiting_, owner);
    lock.unlock();
    changed_.notify_all();
    return false;
}

void TypingQueue::give(const void* owner) {
    {
        const std::lock_guard lock(mutex_);
        if (holder_ != owner)
            return;
        holder_ = nullptr;
    }
    changed_.notify_all();
}

void TypingQueue::wake() {
    // Under the lock, so that a reader between its look at `abandon` and its
    // wait does not miss it.
    { const std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

PortInput::PortInput(const Options& options, int portNumber, platform::KeySink& keys,
                     platform::Clock& clock, TypingQueue* queue, MayType mayType)
    : options_(options),
      keys_(keys),
      clock_(clock),
      queue_(queue ? *queue : ownQueue_),
      mayType_(std::move(mayType)),
      prefix_("COM" + std::to_string(portNumber) + ":") {}

PortInput::~PortInput() {
    drop();
}

std::size_t PortInput::messageSize() const {
    // A message that starts gets the port's name first.
    const std::size_t prefix = !turn_ && options_.portPrefix ? prefix_.size() : 0;
    return messageBytes_ + prefix + accumulator_.size();
}

std::size_t PortInput::room() const {
    const std::size_t used = messageSize();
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

void PortInput::settle() {
    const std::lock_guard lock(keying_);
}

bool PortInput::pause(platform::Clock::Duration d) {
    return sleepWhile(clock_, d, [this] { return mayType(); });
}

bool PortInput::type(std::string_view bytes) {
    std::u32string text;
    decoder().decode(bytes, text);
    for (const char32_t c : text) {
        bool typed = false;
        {
            const std::lock_guard lock(keying_);
            if (!mayType())
                return false;
            typed = keys_.typeCharacter(c);
        }
        if (typed && !pause(kKeyPause))
            return false;
    }
    return true;
}

bool PortInput::typeEnter() {
    bool typed = false;
    {
        const std::lock_guard lock(keying_);
        if (!mayType())
            return false;
        typed = keys_.typeEnter();
    }
    return !typed || pause(kKeyPause);
}

bool PortInput::startMessage() {
    if (turn_)
        return true;
    turn_ = queue_.take(this, [this] { return !mayType(); });
    if (!turn_)
        return false;
    // A message starts with the port's name; the rest of a character split
    // by the port going quiet does not.
    if (options_.portPrefix && !decoder().midCharacter()) {
        messageBytes_ = prefix_.size();
        return type(prefix_);
    }
    return true;
}

void PortInput::endMessage(bool enter) {
    if (turn_ && enter)
        typeEnter();
    queue_.give(this);
    turn_ = false;
    messageBytes_ = 0;
}

void PortInput::drop() {
    accumulator_.clear();
    // A character cut short by what was dropped is not finished by the
    // next message.
    decoder_.reset();
    endMessage(false);
}

void PortInput::portWentQuiet() {
    if (turn_)
        endMessage(options_.sendEnter);
}

bool PortInput::typeMessages(std::string_view bytes) {
    const char end = static_cast<char>(options_.endCharacter.load());
    while (!bytes.empty()) {
        if (!startMessage())
            return false;
        // Up to the end character (the message's end, when more follows)
        // or the longest message.
        std::size_t cut = bytes.find(end);
        cut = cut == std::string_view::npos ? bytes.size() : cut + 1;
        cut = std::min(cut, kFlushSize - std::min(messageBytes_, kFlushSize - 1));
        if (!type(bytes.substr(0, cut)))
            return false;
        messageBytes_ += cut;
        const bool ended = bytes[cut - 1] == end;
        bytes.remove_prefix(cut);
        if (ended && bytes.empty())
            break;  // the caller ends it, with Send Enter's Enter
        if (ended)
            endMessage(false);
        else if (messageBytes_ >= kFlushSize)
            endMessage(options_.sendEnter);
    }
    return true;
}

void PortInput::receive(std::string_view bytes, ReadPath path) {
    if (bytes.empty())
        return;
    accumulator_.append(bytes);
    const bool ended = static_cast<unsigned char>(bytes.back()) == options_.endCharacter;
    // A new message that came at once is gathered whole first.
    if (path == ReadPath::AtOnce && !turn_ && !ended && messageSize() < kFlushSize)
        return;
    if (path == ReadPath::Pending && !pause(kBeforeTypingPause)) {
        drop();
        return;
    }
    const std::string text = std::move(accumulator_);
    accumulator_.clear();
    std::string_view typed = text;
    // At once, Send Enter types Enter in place of the end character; data
    // bytes are all typed.
    const bool enter = options_.sendEnter;
    if (path == ReadPath::AtOnce && enter && ended)
        typed.remove_suffix(1);
    if (!typeMessages(typed)) {
        drop();
        return;
    }
    if (path == ReadPath::Pending && options_.encoding == static_cast<int>(Encoding::Utf8) &&
        !pause(kUtf8BatchPause)) {
        drop();
        return;
    }
    if (ended) {
        // Send Enter's Enter belongs to the message the end character ends.
        if (enter && !startMessage()) {
            drop();
            return;
        }
        endMessage(enter);
    }
}

PortReader::PortReader(platform::SerialPort& port, PortFlags& flags, const Options& options,
                       int portNumber, platform::KeySink& keys, platform::Clock& clock,
                       TypingQueue* queue)
    : port_(port),
      flags_(flags),
      clock_(clock),
      queue_(queue ? *queue : ownQueue_),
      input_(options, portNumber, keys, clock, &queue_, [this] { return mayType(); }) {
    thread_ = std::thread([this] { run(); });
}

PortReader::~PortReader() {
    stop();
}

void PortReader::requestStop() {
    stopping_ = true;
    queue_.wake();
    port_.cancelWait();
    input_.settle();
}

void PortReader::stop() {
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void PortReader::pause(platform::Clock::Duration d) {
    sleepWhile(clock_, d, [this] { return !stopping_; });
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
    while (!stopping_ && flags_.connected) {
        try {
            if (!readOnce())
                backOff();
        } catch (const platform::SerialError&) {
            // The device went away or failed: the port counts as lost (the
            // dialog reconnects it), its message ends where it was cut, and
            // the reader waits before trying again.
            input_.drop();
            flags_.status = 0;
            backOff();
        }
    }
    input_.drop();
}

// One pass; false when the port said it had data and then had none.
bool PortReader::readOnce() {
    ReadPath path = ReadPath::AtOnce;
    if (port_.bytesAvailable() == 0) {
        path = ReadPath::Pending;
        auto limit =
            hasModemLines_ ? platform::Clock::Duration(kCarrierPoll) : platform::kWaitForever;
        // A message being typed ends when its port goes quiet.
        if (input_.messageOpen())
            limit = std::min<platform::Clock::Duration>(limit, kQuietPause);
        waiting_ = true;
        const auto result = port_.waitReadable(limit);
        waiting_ = false;
        checkCarrier();
        if (result != platform::WaitResult::Readable) {
            if (result == platform::WaitResult::TimedOut)
                input_.portWentQuiet();
            return true;
        }
        // Let the rest of a barcode arrive.
        pause(kGatherPause);
        if (stopping_)
            return true;
    }
    // Whether to drop what this read takes is settled before the read: a
    // port that resumes meanwhile discards what came while it was paused
    // before it clears the flag, so bytes read after that came later. A
    // pause that comes after the read stops the typing before its next key.
    const bool paused = flags_.paused;
    std::array<std::uint8_t, kReadSize> buffer;
    const std::size_t want = input_.room() == 0 ? kReadSize : input_.room();
    const std::size_t got = port_.read(std::span(buffer.data(), want));
    if (got == 0)
        return false;
    received_ += got;
    backOff_ = platform::Clock::Duration::zero();
    if (paused) {
        input_.drop();
        return true;
    }
    input_.receive(std::string_view(reinterpret_cast<const char*>(buffer.data()), got), path);
    return true;
}

}  // namespace pelloran
