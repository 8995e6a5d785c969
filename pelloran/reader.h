#pragma once
// The keystroke reader of one open port: what arrives on the port is decoded
// and typed into the focused window.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "news.h"
#include "options.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keyboard.h"
#include "platform/serial.h"

namespace pelloran {

// Size of one read, and the longest message: a message is typed in turns of
// up to kFlushSize bytes.
inline constexpr std::size_t kReadSize = 1024;
inline constexpr std::size_t kFlushSize = kReadSize - 1;

// Pauses that let the receiving application keep up.
inline constexpr auto kKeyPause = std::chrono::milliseconds(10);
inline constexpr auto kGatherPause = std::chrono::milliseconds(100);
inline constexpr auto kBeforeTypingPause = std::chrono::milliseconds(5);
inline constexpr auto kUtf8BatchPause = std::chrono::milliseconds(100);
// A port that has sent nothing for this long has ended its message: a line
// without the end character, or a slow link between two bytes of a line,
// holds the typing no longer, and what came before it is typed.
inline constexpr auto kQuietPause = std::chrono::milliseconds(200);
// Bytes read from a port and not yet typed that its reader holds at most.
// The reader reads on whatever the typing does (a port without flow control
// would lose what its device cannot hold, unseen); what comes while its
// hold is full is dropped, and told.
inline constexpr std::size_t kHeldLimit = 64 * 1024;

// How a read came: data that was already there when the reader looked
// (AtOnce), or data the reader waited for (Pending).
enum class ReadPath { AtOnce, Pending };

// Whether a reader may type: asked before every key, while it waits for its
// turn and while the keyboard waits before a key. False once its port is
// paused or closed or the reader stops.
using MayType = platform::MayGoOn;

// The one typing queue of the wedge: a port's reader takes the turn at the
// first key of a message and gives it back at the message's end (its end
// character, the kFlushSize limit, or the port gone quiet), so that a
// message is typed whole before the next port's and messages from two ports
// never mix. Turns are served in the order they were asked for.
class TypingQueue {
public:
    // Waits until `owner` has the turn: true. False, without the turn, as
    // soon as `abandon` holds while another has it or is before `owner`;
    // `abandon` is asked again whenever the queue changes and at wake().
    bool take(const void* owner, const std::function<bool()>& abandon);
    void give(const void* owner);
    // Makes every reader waiting for a turn ask its `abandon` again.
    void wake();
    // Whether `owner` waits for the turn now.
    bool waiting(const void* owner);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<const void*> waiting_;
    const void* holder_ = nullptr;
};

// Per-port states shared between the reader and the dialog.
struct PortFlags {
    std::atomic<bool> connected{false};
    std::atomic<bool> paused{false};
    // 2 after the reader started; 0 when the port was lost (carrier dropped,
    // device gone) and what it read before was typed; -1 waiting for
    // reconnection.
    std::atomic<int> status{2};
};

// What the reader does with the bytes of one read: the accumulator, the
// decoder, the message and its typing. Used by one reader; only settle() may
// be called from another thread.
class PortInput {
public:
    // Messages are typed in turns of `queue` (the wedge's one queue; null: a
    // queue of this input's own). No key is typed, and no turn waited for,
    // while `mayType` (empty: always) does not hold; what was not typed then
    // is dropped. A character that the keyboard cannot type (it has no key
    // for it, or the layer below refused the key) is left out, the rest of
    // the message is typed, and once the message ends the characters left
    // out of it are posted to `news` (null: told nowhere).
    PortInput(const Options& options, int portNumber, platform::KeySink& keys,
              platform::Clock& clock, TypingQueue* queue = nullptr, MayType mayType = {},
              News* news = nullptr);
    // Gives the turn back.
    ~PortInput();
    PortInput(const PortInput&) = delete;
    PortInput& operator=(const PortInput&) = delete;

    // Bytes of one read (the caller drops them while the port is paused).
    // A new message that came AtOnce is gathered until the end character,
    // kFlushSize bytes or the port going quiet, then typed. Pending bytes,
    // and all bytes of a message whose typing has begun, are typed at once,
    // with all that was gathered before. A message ends with an end
    // character, the port gone quiet or lost, or at kFlushSize bytes with
    // its prefix; the next starts with the prefix. Send Enter types Enter at
    // the end of the read's last message: in place of the end character
    // read at once, after it when it was waited for, and at the kFlushSize
    // limit or the port gone quiet or lost.
    void receive(std::string_view bytes, ReadPath path);
    // The port has sent nothing for kQuietPause, or it hung up: what was
    // gathered is typed as a message of its own, and the message being
    // typed ends (with Send Enter, by an Enter), so the next starts apart.
    void portWentQuiet();
    // Drops what was gathered and ends the message without another key (the
    // port paused, or its reader stops).
    void drop();

    // From the first key of a message to its end: the input holds the turn.
    bool messageOpen() const { return turn_; }
    // Whether it waits for its turn to type a message.
    bool waitingForTurn() { return queue_.waiting(this); }
    // How many bytes the next read may take.
    std::size_t room() const;
    const std::string& pending() const { return accumulator_; }

    // Returns once a key being typed now is through, or given up where the
    // keyboard waits before it and `mayType` no longer holds (the caller
    // makes it false first, so this returns at once); any key after it is
    // typed only where `mayType` holds. From any thread.
    void settle();

private:
    // Bytes of the message gathered or typed so far, with the prefix.
    std::size_t messageSize() const;
    // Takes the turn for a new message and types its prefix; true at once
    // while a message is open.
    bool startMessage();
    // Ends the message, with an Enter where `enter`, gives the turn back,
    // and tells the characters of the message that were not typed.
    void endMessage(bool enter);
    // Types bytes as parts of messages: an end character that more bytes
    // follow ends its message, and so does the kFlushSize limit; one at the
    // end is left to the caller. False when the typing was stopped.
    bool typeMessages(std::string_view bytes);
    bool type(std::string_view bytes);
    bool typeEnter();
    // Types one key (`c`, Return as '\r') where the input may still type,
    // then pauses kKeyPause after a key typed; false, typing nothing, where
    // it may not, also once the keyboard stopped waiting to type the key
    // because it may not. A key the keyboard cannot type is noted, and the
    // typing goes on (true).
    template <typename Key>
    bool press(char32_t c, const Key& key);
    bool mayType() const { return !mayType_ || mayType_(); }
    // Sleeps on the clock in short steps, cut short once `mayType` no
    // longer holds (the next key then finds that out).
    void pause(platform::Clock::Duration d);
    platform::TextDecoder& decoder();

    const Options& options_;
    platform::KeySink& keys_;
    platform::Clock& clock_;
    TypingQueue ownQueue_;
    TypingQueue& queue_;
    MayType mayType_;
    News* news_;
    const int portNumber_;
    UntypedCharacters untyped_;  // of the open message
    // What the keyboard asks while it waits before a key: mayType().
    const platform::MayGoOn goOn_;
    std::mutex keying_;   // held while a key is typed
    std::string prefix_;  // "COM3:"
    std::string accumulator_;
    bool turn_ = false;
    std::size_t messageBytes_ = 0;  // typed of the open message
    std::unique_ptr<platform::TextDecoder> decoder_;
    int decoderEncoding_ = -1;
};

// The reader of one port: two threads, started in the constructor and
// joined in stop() (or the destructor); the port is used only between the
// two. One reads the port and keeps what it reads, at once and whatever the
// typing does, so that no byte waits in the device, where a hang-up would
// discard it; it marks where the port went quiet or was lost. The other
// types what was read, in order, as PortInput does with the reads of the
// port.
class PortReader {
public:
    // What cannot be typed, and bytes dropped while the hold is full, are
    // posted to `news` (null: told nowhere).
    PortReader(platform::SerialPort& port, PortFlags& flags, const Options& options, int portNumber,
               platform::KeySink& keys, platform::Clock& clock, TypingQueue* queue = nullptr,
               News* news = nullptr);
    ~PortReader();
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    // Tells the threads to end: once this returns no further key is typed
    // (what was not typed is dropped). Does not wait for them.
    void requestStop();
    // Ends the threads and waits for them; they end within one short pause.
    void stop();
    // Drops what was read and not typed yet, and what a read under way
    // takes: once this returns no key of it is typed (the port was paused;
    // the caller sets its flag first).
    void dropReceived();

    // True while the reader waits for data that has not yet come, with
    // nothing read that it has still to type.
    bool waiting() const;
    // True while it waits for its turn to type a message.
    bool waitingForTurn() { return input_.waitingForTurn(); }
    // Bytes read from the port so far, typed or dropped.
    std::uint64_t received() const;
    // Bytes read and not typed yet, at most kHeldLimit; and bytes dropped
    // so far because they came while the hold was full.
    std::size_t held() const;
    std::uint64_t droppedWhileFull() const;
    // Why the port was last lost (its device's error, or its carrier
    // dropped); empty while it was not.
    std::string lostReason() const;
    // Whether the scanner's link is there: its carrier (DCD) is up, or the
    // port has no modem lines to tell.
    bool carrierPresent() const { return !hasModemLines_ || carrier_; }

private:
    // What was read and not yet typed, in order: bytes, and whether the
    // port went quiet or was lost after them.
    struct Held {
        std::string bytes;
        bool quietAfter = false;
        bool lostAfter = false;
    };

    void readPort();
    void readOnce(bool& heard, std::span<std::uint8_t> buffer);
    void typeHeld();
    // Marks the end of what is held: the port went quiet, or was lost (and
    // why). Under mutex_.
    void markHeld(bool lost, const std::string& why = {});
    void mark(bool lost, const std::string& why = {});
    // Keeps bytes read, as much of them as the hold has room for; the rest
    // is dropped, and told. Under mutex_.
    void hold(std::span<const std::uint8_t> bytes);
    // Ends a run of drops: how many bytes went is told, with `how` they
    // ended. Under mutex_.
    void endDrops(DropsEnded how);
    // Whether the carrier is still there (always, without modem lines).
    bool carrierHeld();
    void backOff();
    void pause(platform::Clock::Duration d);
    bool mayType() const {
        return !stopping_ && flags_.connected && !flags_.paused && drops_ == typingDrops_;
    }

    platform::SerialPort& port_;
    PortFlags& flags_;
    platform::Clock& clock_;
    News* news_;
    const int portNumber_;
    std::atomic<bool> stopping_{false};
    bool hasModemLines_ = false;
    std::atomic<bool> carrier_{false};
    platform::Clock::Duration backOff_{};
    TypingQueue ownQueue_;
    TypingQueue& queue_;
    PortInput input_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Held> held_;
    std::size_t heldBytes_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t dropped_ = 0;     // while the hold was full, in all
    std::uint64_t droppedRun_ = 0;  // of the run of drops under way
    std::string lostReason_;
    bool idle_ = false;  // the typing waits, with nothing gathered
    // Counts dropReceived(): a read or a typing that began before one takes
    // or types nothing. Written under mutex_.
    std::atomic<std::uint64_t> drops_{0};
    std::uint64_t typingDrops_ = 0;  // drops_ as the typing last took bytes

    std::thread reading_;
    std::thread typing_;
};

}  // namespace pelloran
