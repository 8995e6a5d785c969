#pragma once
// The keystroke reader of one open port: what arrives on the port is decoded
// and typed into the focused window.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "options.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keyboard.h"
#include "platform/serial.h"

namespace pelloran {

// Size of one read and of the accumulator (bytes waiting to be typed); the
// accumulator is typed when it holds kFlushSize bytes.
inline constexpr std::size_t kReadSize = 1024;
inline constexpr std::size_t kFlushSize = kReadSize - 1;

// Pauses that let the receiving application keep up.
inline constexpr auto kKeyPause = std::chrono::milliseconds(10);
inline constexpr auto kGatherPause = std::chrono::milliseconds(100);
inline constexpr auto kBeforeTypingPause = std::chrono::milliseconds(5);
inline constexpr auto kUtf8BatchPause = std::chrono::milliseconds(100);

// How a read came: data that was already there when the reader looked
// (AtOnce), or data the reader waited for (Pending).
enum class ReadPath { AtOnce, Pending };

// The one typing queue of the wedge: every port's reader takes a turn before
// it types a message (the text and the Enter after it) and gives it back
// after, so a line is typed whole before the next port's and lines from two
// ports are never interleaved. Turns are served in the order they were asked
// for.
class TypingQueue {
public:
    class Turn {
    public:
        explicit Turn(TypingQueue& queue);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        TypingQueue& queue_;
    };

private:
    std::mutex mutex_;
    std::condition_variable served_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t nowServing_ = 0;
};

// Per-port states shared between the reader and the dialog.
struct PortFlags {
    std::atomic<bool> connected{false};
    std::atomic<bool> paused{false};
    // 2 after the reader started; 0 when the port was lost (carrier dropped,
    // device gone); -1 waiting for reconnection.
    std::atomic<int> status{2};
};

// What the reader does with the bytes of one read: the accumulator, the
// decoder and the typing. Not thread-safe; used by one reader.
class PortInput {
public:
    // Messages are typed in turns of `queue` (the wedge's one queue; null: a
    // queue of this input's own).
    PortInput(const Options& options, int portNumber, platform::KeySink& keys,
              platform::Clock& clock, TypingQueue* queue = nullptr);

    // Bytes of one read (the caller drops them while the port is paused).
    // AtOnce: gathered until the end character or kFlushSize bytes, then
    // typed. Pending: typed at once, with all that was gathered before.
    void receive(std::string_view bytes, ReadPath path);

    // How many bytes the next read may take.
    std::size_t room() const;

    const std::string& pending() const { return accumulator_; }

private:
    void append(std::string_view bytes);
    void type(std::string_view bytes);
    void typeEnter();
    platform::TextDecoder& decoder();

    const Options& options_;
    platform::KeySink& keys_;
    platform::Clock& clock_;
    TypingQueue ownQueue_;
    TypingQueue& queue_;
    std::string prefix_;  // "COM3:"
    std::string accumulator_;
    std::unique_ptr<platform::TextDecoder> decoder_;
    int decoderEncoding_ = -1;
};

// The reader thread of one port. Starts in the constructor, stops and joins
// in stop() (or the destructor); the port is used only between the two.
class PortReader {
public:
    PortReader(platform::SerialPort& port, PortFlags& flags, const Options& options, int portNumber,
               platform::KeySink& keys, platform::Clock& clock, TypingQueue* queue = nullptr);
    ~PortReader();
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    // Ends the thread and waits for it.
    void stop();

    // True while the reader waits for data that has not yet come.
    bool waiting() const { return waiting_; }
    // Bytes read from the port so far, typed or dropped.
    std::uint64_t received() const { return received_; }

private:
    void run();
    bool readOnce(PortInput& input);
    void backOff();
    void pause(platform::Clock::Duration d);
    void checkCarrier();

    platform::SerialPort& port_;
    PortFlags& flags_;
    const Options& options_;
    int portNumber_;
    platform::KeySink& keys_;
    platform::Clock& clock_;
    TypingQueue* queue_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> waiting_{false};
    std::atomic<std::uint64_t> received_{0};
    bool hasModemLines_ = false;
    bool carrier_ = false;
    platform::Clock::Duration backOff_{};
    std::thread thread_;
};

}  // namespace pelloran
