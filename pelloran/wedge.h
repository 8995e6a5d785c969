#pragma once
// The wedge's ports: opening and closing them with their readers, pause, and
// the reconnection of ports that were lost. Used by the main dialog on the UI
// thread; the readers share only the per-port flags and the options.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "line_settings.h"
#include "news.h"
#include "options.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "reader.h"

namespace pelloran {

class Wedge {
public:
    // Device path of port number n (COMn), or nullopt.
    using Resolver = std::function<std::optional<std::string>(int portNumber)>;

    Wedge(platform::KeySink& keys, platform::Clock& clock, platform::SerialOpener opener,
          Resolver resolver);
    ~Wedge();
    Wedge(const Wedge&) = delete;
    Wedge& operator=(const Wedge&) = delete;

    Options& options() { return options_; }

    // Opens port number n (COMn, n >= 1) with the settings and starts its
    // reader. False when the port has no device or cannot be opened or set
    // up; lastError() then says why.
    bool open(int portNumber, const LineSettings& line);
    // Stops the port's reader and closes the port: no key is typed after
    // it, and what was not typed is dropped. Waits only for the reader's
    // current key or short pause. The status stays as it was; a pause ends.
    void close(int portNumber);
    void closeAll();

    bool connected(int portNumber) const;
    // The settings an open port runs with; nullopt while it is not open.
    std::optional<LineSettings> lineSettings(int portNumber) const;
    // A port stays paused until the user resumes or disconnects it, also
    // while it is lost and once it is opened again.
    bool paused(int portNumber) const;
    // Whether the port can be paused or resumed: it is open, or it was lost
    // and waits to be opened again (the pause holds through that).
    bool pausable(int portNumber) const;
    // Pauses or resumes a pausable port. No key is typed after a pause;
    // what was not typed yet, and what arrives while it is paused, is
    // dropped, also what had not been read yet when it resumes.
    void setPaused(int portNumber, bool paused);
    int status(int portNumber) const;
    int openCount() const;
    const std::string& lastError() const { return lastError_; }

    // Once a second: a port that was lost is closed and, after the
    // reconnection delay, opened again with the settings it had; a failed
    // attempt is retried at the next tick. Ports the user opened or closed
    // meanwhile are left alone. The loss is told once, as is the port's
    // return (news()).
    void tick();

    // What the wedge has to tell the user, from its readers and its ticks.
    News& news() { return news_; }

    // True while the port's reader waits for data that has not yet come,
    // with nothing read that it has still to type.
    bool readerWaiting(int portNumber) const;
    // Bytes the port's current reader has read, typed or dropped.
    std::uint64_t bytesReceived(int portNumber) const;
    // True while the port's reader waits for its turn to type a message.
    bool waitingForTurn(int portNumber);
    // Bytes the port's reader holds, not typed yet; and those it dropped
    // because they came while its hold was full.
    std::size_t bytesHeld(int portNumber) const;
    std::uint64_t bytesDropped(int portNumber) const;

private:
    struct Port {
        PortFlags flags;
        LineSettings line;
        std::unique_ptr<platform::SerialPort> device;
        std::unique_ptr<PortReader> reader;
        platform::Clock::TimePoint reopenAt{};
        // Opened again after a loss, and not yet told back: it is once its
        // carrier is there.
        bool backToTell = false;
    };

    Port* find(int portNumber);
    const Port* find(int portNumber) const;
    // Stops the port's reader and closes the port, its pause kept.
    void shut(Port& port);

    platform::KeySink& keys_;
    platform::Clock& clock_;
    platform::SerialOpener opener_;
    Resolver resolver_;
    Options options_;
    News news_;           // before the ports: their readers post to it
    TypingQueue typing_;  // before the ports: their readers use it
    std::map<int, Port> ports_;
    std::string lastError_;
};

}  // namespace pelloran
