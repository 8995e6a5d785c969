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
// Longest wait of an idle port without modem lines before it waits again:
// nothing is due then, and a wake-up costs.
constexpr auto kIdleWait = std::chrono::seconds(5);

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

bool TypingQueue::waiting(const void* owner) {
    const std::lock_guard lock(mutex_);
    return std::ranges::find(waiting_, owner) != waiting_.end();
}

void TypingQueue::wake() {
    // Under the lock, so that a reader between its look at `abandon` and its
    // wait does not miss it.
    { const std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

PortInput::PortInput(const Options& options, int portNumber, platform::KeySink& keys,
                     platform::Clock& clock, TypingQueue* queue, MayType mayType, News* news)
    : options_(options),
      keys_(keys),
      clock_(clock),
      queue_(queue ? *queue : ownQueue_),
      mayType_(std::move(mayType)),
      news_(news),
      portNumber_(portNumber),
      goOn_([this] { return this->mayType(); }),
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

void PortInput::pause(platform::Clock::Duration d) {
    platform::sleepWhile(
        clock_, d, [this] { return mayType(); }, kSleepSlice);
}

template <typename Key>
bool PortInput::press(char32_t c, const Key& key) {
    {
        const std::lock_guard lock(keying_);
        // The one check of whether this port may still type: paused,
        // closed or stopping, no key comes after it. The keyboard asks it
        // again while it waits before the key, so that a stop never waits
        // for that.
        if (!mayType())
            return false;
        std::string refusal;
        if (!key(&refusal)) {
            // Nothing typed: the keyboard cannot type the character (it
            // says why), or it stopped waiting for a key because this port
            // may not type.
            if (!refusal.empty())
                untyped_.note(c, refusal, keys_.roadState().lostNow());
            return mayType();
        }
        ++untyped_.typed;
    }
    pause(kKeyPause);
    return true;
}

bool PortInput::type(std::string_view bytes) {
    std::u32string text;
    decoder().decode(bytes, text);
    for (const char32_t c : text) {
        // Control characters are never typed (a scanner's framing bytes):
        // nothing to tell.
        if (!platform::isTypeable(c))
            continue;
        if (!press(c, [&](std::string* refusal) { return keys_.typeCharacter(c, goOn_, refusal); }))
            return false;
    }
    return true;
}

bool PortInput::typeEnter() {
    return press(U'\r', [this](std::string* refusal) { return keys_.typeEnter(goOn_, refusal); });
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
    // A scan cut short only by the keyboard's road being lost is told with
    // that loss, once for all the scans it cost.
    if (!untyped_.empty() && !untyped_.onlyRoadLost() && news_)
        news_->post(untypedNews(portNumber_, untyped_));
    untyped_ = {};
}

void PortInput::drop() {
    accumulator_.clear();
    // A character cut short by what was dropped is not finished by the
    // next message.
    decoder_.reset();
    endMessage(false);
}

void PortInput::portWentQuiet() {
    if (!accumulator_.empty()) {
        // Gathered for an end character that did not come: a message of
        // its own.
        const std::string text = std::move(accumulator_);
        accumulator_.clear();
        if (!typeMessages(text)) {
            drop();
            return;
        }
    }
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
    if (path == ReadPath::Pending)
        pause(kBeforeTypingPause);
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
    if (path == ReadPath::Pending && options_.encoding == static_cast<int>(Encoding::Utf8))
        pause(kUtf8BatchPause);
    if (ended) {
        // Send Enter's Enter belongs to the message the end character ends.
        if (enter && (!startMessage() || !typeEnter())) {
            drop();
            return;
        }
        endMessage(false);
    }
}

PortReader::PortReader(platform::SerialPort& port, PortFlags& flags, const Options& options,
                       int portNumber, platform::KeySink& keys, platform::Clock& clock,
                       TypingQueue* queue, News* news)
    : port_(port),
      flags_(flags),
      clock_(clock),
      news_(news),
      portNumber_(portNumber),
      queue_(queue ? *queue : ownQueue_),
      input_(
          options, portNumber, keys, clock, &queue_, [this] { return mayType(); }, news) {
    flags_.status = 2;
    try {
        const auto lines = port_.modemLines();
        hasModemLines_ = lines.has_value();
        carrier_ = lines && lines->dcd;
    } catch (const platform::SerialError&) {
        hasModemLines_ = false;
    }
    typing_ = std::thread([this] { typeHeld(); });
    reading_ = std::thread([this] { readPort(); });
}

PortReader::~PortReader() {
    stop();
}

void PortReader::requestStop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    queue_.wake();
    port_.cancelWait();
    input_.settle();
}

void PortReader::stop() {
    requestStop();
    if (reading_.joinable())
        reading_.join();
    if (typing_.joinable())
        typing_.join();
}

void PortReader::dropReceived() {
    {
        const std::lock_guard lock(mutex_);
        ++drops_;
        endDrops(DropsEnded::Paused);
        // A loss is still told, so that the port is reconnected.
        const bool lost = std::ranges::any_of(held_, [](const Held& h) { return h.lostAfter; });
        held_.clear();
        heldBytes_ = 0;
        if (lost)
            held_.push_back(Held{{}, false, true});
    }
    changed_.notify_all();
    queue_.wake();
    input_.settle();
}

bool PortReader::waiting() const {
    const std::lock_guard lock(mutex_);
    return idle_ && held_.empty();
}

std::uint64_t PortReader::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

std::size_t PortReader::held() const {
    const std::lock_guard lock(mutex_);
    return heldBytes_;
}

std::uint64_t PortReader::droppedWhileFull() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

std::string PortReader::lostReason() const {
    const std::lock_guard lock(mutex_);
    return lostReason_;
}

void PortReader::pause(platform::Clock::Duration d) {
    platform::sleepWhile(
        clock_, d, [this] { return !stopping_; }, kSleepSlice);
}

void PortReader::backOff() {
    backOff_ = backOff_ == platform::Clock::Duration::zero()
                   ? platform::Clock::Duration(kFirstBackOff)
                   : std::min<platform::Clock::Duration>(backOff_ * 2, kLastBackOff);
    pause(backOff_);
}

bool PortReader::carrierHeld() {
    if (!hasModemLines_)
        return true;
    try {
        const auto lines = port_.modemLines();
        if (!lines)
            return true;
        // A carrier that drops means the scanner's link went away.
        const bool dropped = carrier_ && !lines->dcd;
        carrier_ = lines->dcd;
        return !dropped;
    } catch (const platform::SerialError&) {
        return false;
    }
}

void PortReader::markHeld(bool lost, const std::string& why) {
    if (lost)
        lostReason_ = why;
    // A port that fails again and again before the typing comes to it
    // is told lost once.
    if (lost && !held_.empty() && held_.back().bytes.empty() && held_.back().lostAfter)
        return;
    if (held_.empty() || held_.back().quietAfter || held_.back().lostAfter)
        held_.emplace_back();
    (lost ? held_.back().lostAfter : held_.back().quietAfter) = true;
}

void PortReader::mark(bool lost, const std::string& why) {
    {
        const std::lock_guard lock(mutex_);
        // A port gone quiet or lost ends a run of drops.
        endDrops(DropsEnded::QuietOrLost);
        markHeld(lost, why);
    }
    changed_.notify_all();
}

void PortReader::hold(std::span<const std::uint8_t> bytes) {
    const std::size_t room = kHeldLimit - std::min(heldBytes_, kHeldLimit);
    const std::size_t kept = std::min(bytes.size(), room);
    if (kept > 0) {
        if (droppedRun_ > 0) {
            // Room again after drops: what was dropped is told, and what
            // comes now is a message of its own, apart from what came
            // before the drops.
            endDrops(DropsEnded::RoomAgain);
        }
        if (held_.empty() || held_.back().quietAfter || held_.back().lostAfter)
            held_.emplace_back();
        held_.back().bytes.append(reinterpret_cast<const char*>(bytes.data()), kept);
        heldBytes_ += kept;
    }
    if (kept == bytes.size())
        return;
    if (droppedRun_ == 0) {
        if (news_)
            news_->post(droppingNews(portNumber_));
        // What was kept ends where the drops begin.
        markHeld(false);
    }
    droppedRun_ += bytes.size() - kept;
    dropped_ += bytes.size() - kept;
}

void PortReader::endDrops(DropsEnded how) {
    if (droppedRun_ == 0)
        return;
    if (news_)
        news_->post(droppedNews(portNumber_, droppedRun_, how));
    droppedRun_ = 0;
}

void PortReader::readPort() {
    std::array<std::uint8_t, kReadSize> buffer;
    // Bytes were read since the port last went quiet.
    bool heard = false;
    while (!stopping_ && flags_.connected) {
        try {
            readOnce(heard, buffer);
        } catch (const platform::SerialError& e) {
            // The device went away or failed: what came before is typed and
            // its message ended, the port counts as lost (the dialog
            // reconnects it), and the reader waits before trying again.
            mark(true, e.what());
            heard = false;
            backOff();
        }
    }
}

void PortReader::readOnce(bool& heard, std::span<std::uint8_t> buffer) {
    platform::Clock::Duration limit = hasModemLines_ ? platform::Clock::Duration(kCarrierPoll)
                                                     : platform::Clock::Duration(kIdleWait);
    // What came is typed once the port has been quiet this long.
    if (heard)
        limit = std::min<platform::Clock::Duration>(limit, kQuietPause);
    const auto result = port_.waitReadable(limit);
    if (!carrierHeld()) {
        mark(true, "its carrier (DCD) dropped: the scanner's link went away");
        heard = false;
    }
    if (result == platform::WaitResult::TimedOut && heard) {
        mark(false);
        heard = false;
    }
    if (result != platform::WaitResult::Readable)
        return;
    // Whether to drop what this read takes is settled before the read: a
    // port that resumes meanwhile discards what came while it was paused
    // before it clears the flag, so bytes read after that came later; a
    // pause that comes during the read drops it.
    const std::uint64_t drops = drops_;
    const bool paused = flags_.paused;
    const std::size_t got = port_.read(buffer);
    if (got == 0) {
        // The port said it had data and then had none.
        backOff();
        return;
    }
    backOff_ = platform::Clock::Duration::zero();
    {
        const std::lock_guard lock(mutex_);
        received_ += got;
        if (paused || drops != drops_)
            return;
        hold(buffer.first(got));
    }
    heard = true;
    changed_.notify_all();
}

void PortReader::typeHeld() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && flags_.connected) {
        if (drops_ != typingDrops_) {
            // Dropped since the typing took what it holds: that goes too.
            typingDrops_ = drops_;
            lock.unlock();
            input_.drop();
            lock.lock();
            continue;
        }
        // Bytes already held are read at once; bytes waited for are let
        // gather first, so that the rest of a barcode comes with them.
        ReadPath path = ReadPath::AtOnce;
        if (held_.empty()) {
            idle_ = input_.pending().empty();
            changed_.wait(lock, [this] {
                return stopping_ || !flags_.connected || !held_.empty() || drops_ != typingDrops_;
            });
            idle_ = false;
            if (held_.empty() || drops_ != typingDrops_)
                continue;
            if (!held_.front().bytes.empty()) {
                path = ReadPath::Pending;
                lock.unlock();
                pause(kGatherPause);
                lock.lock();
                if (held_.empty() || drops_ != typingDrops_)
                    continue;
            }
        }
        Held& front = held_.front();
        const std::size_t room = input_.room();
        const std::size_t take = std::min(front.bytes.size(), room == 0 ? kReadSize : room);
        const std::string bytes = front.bytes.substr(0, take);
        front.bytes.erase(0, take);
        heldBytes_ -= take;
        bool quiet = false;
        bool lost = false;
        if (front.bytes.empty()) {
            quiet = front.quietAfter;
            lost = front.lostAfter;
            held_.pop_front();
        }
        lock.unlock();
        input_.receive(bytes, path);
        if (quiet || lost)
            input_.portWentQuiet();
        if (lost)
            flags_.status = 0;
        lock.lock();
    }
    lock.unlock();
    input_.drop();
}

}  // namespace pelloran
