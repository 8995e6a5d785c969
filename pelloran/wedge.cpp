#include "wedge.h"

namespace pelloran {

Wedge::Wedge(platform::KeySink& keys, platform::Clock& clock, platform::SerialOpener opener,
             Resolver resolver)
    : keys_(keys), clock_(clock), opener_(std::move(opener)), resolver_(std::move(resolver)) {}

Wedge::~Wedge() {
    closeAll();
}

Wedge::Port* Wedge::find(int portNumber) {
    const auto it = ports_.find(portNumber);
    return it == ports_.end() ? nullptr : &it->second;
}

const Wedge::Port* Wedge::find(int portNumber) const {
    const auto it = ports_.find(portNumber);
    return it == ports_.end() ? nullptr : &it->second;
}

bool Wedge::open(int portNumber, const LineSettings& line) {
    lastError_.clear();
    if (portNumber < 1) {
        lastError_ = "no port chosen";
        return false;
    }
    Port& port = ports_[portNumber];
    if (port.flags.connected)
        return true;
    const auto path = resolver_(portNumber);
    if (!path) {
        lastError_ = "COM" + std::to_string(portNumber) + " has no device";
        return false;
    }
    try {
        auto device = opener_(*path, toSerialSettings(line), platform::SerialAccess::ReadOnly);
        if (!device) {
            lastError_ = "cannot open " + *path;
            return false;
        }
        device->flush(platform::FlushDirection::Both);
        port.device = std::move(device);
    } catch (const platform::SerialError& e) {
        lastError_ = e.what();
        return false;
    }
    port.line = line;
    port.flags.status = 2;
    port.flags.connected = true;
    port.reader = std::make_unique<PortReader>(*port.device, port.flags, options_, portNumber,
                                               keys_, clock_, &typing_, &news_);
    return true;
}

void Wedge::close(int portNumber) {
    Port* port = find(portNumber);
    if (!port)
        return;
    shut(*port);
    port->backToTell = false;
    // Disconnect ends a pause; a reconnection does not.
    port->flags.paused = false;
}

void Wedge::shut(Port& port) {
    port.flags.connected = false;
    // No key after this: the reader stops before its next key and ends
    // within a short pause; it is joined before the port it reads is freed.
    if (port.reader)
        port.reader->stop();
    port.reader.reset();
    if (port.device) {
        try {
            port.device->setDtr(false);
            port.device->flush(platform::FlushDirection::Both);
        } catch (const platform::SerialError&) {
            // A port that is gone is closed all the same.
        }
    }
    port.device.reset();
}

void Wedge::closeAll() {
    // Every reader stops typing first, so that none types on while another
    // is joined.
    for (auto& [number, port] : ports_) {
        port.flags.connected = false;
        if (port.reader)
            port.reader->requestStop();
    }
    for (auto& [number, port] : ports_)
        close(number);
}

bool Wedge::connected(int portNumber) const {
    const Port* port = find(portNumber);
    return port && port->flags.connected;
}

bool Wedge::paused(int portNumber) const {
    const Port* port = find(portNumber);
    return port && port->flags.paused;
}

std::optional<LineSettings> Wedge::lineSettings(int portNumber) const {
    const Port* port = find(portNumber);
    if (!port || !port->flags.connected)
        return std::nullopt;
    return port->line;
}

bool Wedge::pausable(int portNumber) const {
    const Port* port = find(portNumber);
    return port && (port->flags.connected || port->flags.status == -1);
}

void Wedge::setPaused(int portNumber, bool paused) {
    Port* port = find(portNumber);
    if (!port || !pausable(portNumber))
        return;
    if (!paused && port->flags.paused && port->device) {
        // The reader may not have read all that came while the port was
        // paused; it is discarded before the reader may type again.
        try {
            port->device->flush(platform::FlushDirection::Input);
        } catch (const platform::SerialError&) {
            // A port that is gone has nothing left to type.
        }
    }
    port->flags.paused = paused;
    if (paused && port->reader) {
        // No key after this: a key being typed is through, what was not
        // typed yet is dropped, and a reader waiting for its turn gives up.
        port->reader->dropReceived();
    }
}

int Wedge::status(int portNumber) const {
    const Port* port = find(portNumber);
    return port ? port->flags.status.load() : 2;
}

int Wedge::openCount() const {
    int count = 0;
    for (const auto& [number, port] : ports_)
        count += port.flags.connected ? 1 : 0;
    return count;
}

bool Wedge::readerWaiting(int portNumber) const {
    const Port* port = find(portNumber);
    return port && port->reader && port->reader->waiting();
}

std::uint64_t Wedge::bytesReceived(int portNumber) const {
    const Port* port = find(portNumber);
    return port && port->reader ? port->reader->received() : 0;
}

bool Wedge::waitingForTurn(int portNumber) {
    Port* port = find(portNumber);
    return port && port->reader && port->reader->waitingForTurn();
}

std::size_t Wedge::bytesHeld(int portNumber) const {
    const Port* port = find(portNumber);
    return port && port->reader ? port->reader->held() : 0;
}

std::uint64_t Wedge::bytesDropped(int portNumber) const {
    const Port* port = find(portNumber);
    return port && port->reader ? port->reader->droppedWhileFull() : 0;
}

void Wedge::tick() {
    const auto delay = std::chrono::milliseconds(options_.reconnectDelayMs.load());
    for (auto& [number, port] : ports_) {
        if (port.flags.status == 0 && port.reader && port.flags.connected) {
            news_.post(portLostNews(number, port.reader->lostReason()));
            shut(port);
            port.flags.status = -1;
            port.reopenAt = clock_.now() + delay;
        }
    }
    const auto now = clock_.now();
    for (auto& [number, port] : ports_) {
        if (!port.flags.connected && port.flags.status == -1 && !port.reader &&
            now >= port.reopenAt) {
            // A failed attempt is tried again at the next tick, untold: the
            // loss was told.
            port.backToTell = open(number, port.line);
        }
        // A port with modem lines opens again while its scanner's link is
        // still down: it is back once its carrier is.
        if (port.backToTell && port.reader && port.flags.connected &&
            port.reader->carrierPresent()) {
            news_.post(portBackNews(number, port.flags.paused));
            port.backToTell = false;
        }
    }
}

}  // namespace pelloran
