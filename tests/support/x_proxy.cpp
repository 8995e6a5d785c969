#include "x_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>

// Xlib's macros clash with the standard library's: include it last.
#include <X11/Xlib.h>

namespace fennick::test {

namespace {

// Requests whose change the test may have the server refuse.
constexpr unsigned char kChangeKeyboardMapping = 100;
constexpr unsigned char kXkbSetMap = 9;
constexpr unsigned char kXkbSelectEvents = 1;
constexpr unsigned char kXTestFakeInput = 2;
constexpr unsigned char kKeyPress = 2;
constexpr unsigned char kKeyRelease = 3;
// A keyboard the server has none of.
constexpr unsigned char kNoKeyboard = 0xFE;

// A socket address in the abstract namespace, where X servers on Linux
// listen beside their file in /tmp/.X11-unix.
sockaddr_un abstractAddress(const std::string& name, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

std::string socketName(int number) {
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

// Writes all of `bytes`; false when the other side has gone.
bool writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t pad4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

}  // namespace

// One client's connection and the proxy's own to the server for it.
struct XProxy::Link {
    int client = -1;
    int server = -1;
    std::vector<unsigned char> pending;  // from the client, not yet a whole request
    bool setUp = false;                  // its connection setup has passed
    bool bigEndian = false;
    ~Link() {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
    unsigned int read16(std::size_t at) const {
        return bigEndian ? (pending[at] << 8) | pending[at + 1]
                         : pending[at] | (pending[at + 1] << 8);
    }
    std::size_t read32(std::size_t at) const {
        return bigEndian ? (std::size_t{read16(at)} << 16) | read16(at + 2)
                         : read16(at) | (std::size_t{read16(at + 2)} << 16);
    }
};

std::unique_ptr<XProxy> XProxy::start(const std::string& display, std::string* why) {
    auto proxy = std::unique_ptr<XProxy>(new XProxy);
    const int number = std::atoi(display.c_str() + 1);
    proxy->server_ = socketName(number);
    // The server's XKEYBOARD requests are told by its opcode.
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        if (why)
            *why = "cannot reach the X server " + display;
        return nullptr;
    }
    int event = 0;
    int error = 0;
    if (!XQueryExtension(x, "XKEYBOARD", &proxy->xkbOpcode_, &event, &error))
        proxy->xkbOpcode_ = -1;
    if (!XQueryExtension(x, "XTEST", &proxy->xtestOpcode_, &event, &error))
        proxy->xtestOpcode_ = -1;
    XCloseDisplay(x);
    // A display of its own: the first free one from a number no server the
    // tests start takes (Xvfb takes the lowest free).
    proxy->listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int n = 3000; n < 4000 && proxy->display_.empty(); ++n) {
        socklen_t length = 0;
        const sockaddr_un address = abstractAddress(socketName(n), &length);
        if (::bind(proxy->listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0)
            proxy->display_ = ":" + std::to_string(n);
    }
    if (proxy->display_.empty() || ::listen(proxy->listener_, 16) != 0 ||
        ::pipe2(proxy->wake_, O_CLOEXEC) != 0) {
        if (why)
            *why = "the X proxy cannot listen";
        return nullptr;
    }
    proxy->thread_ = std::thread([p = proxy.get()] { p->run(); });
    return proxy;
}

XProxy::~XProxy() {
    stopping_ = true;
    if (wake_[1] >= 0) [[maybe_unused]]
        const ssize_t n = ::write(wake_[1], "s", 1);
    if (thread_.joinable())
        thread_.join();
    links_.clear();
    for (const int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void XProxy::goAway() {
    gone_ = true;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "g", 1);
}

bool XProxy::fromClient(Link& link) {
    unsigned char buffer[65536];
    const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    link.pending.insert(link.pending.end(), buffer, buffer + n);
    for (;;) {
        std::size_t size = 0;
        if (!link.setUp) {
            // Byte order, then the lengths of the authorisation's name and data.
            if (link.pending.size() < 12)
                return true;
            link.bigEndian = link.pending[0] == 'B';
            size = 12 + pad4(link.read16(6)) + pad4(link.read16(8));
        } else {
            if (link.pending.size() < 4)
                return true;
            size = std::size_t{link.read16(2)} * 4;
            std::size_t extra = 0;  // a BIG-REQUESTS length before the fields
            if (size == 0) {
                if (link.pending.size() < 8)
                    return true;
                size = link.read32(4) * 4;
                extra = 4;
            }
            if (size < 4 + extra)
                return false;  // no request is that short
            if (link.pending.size() < size)
                return true;
            const unsigned char major = link.pending[0];
            const unsigned char minor = link.pending[1];
            if (refuseKeys_ && xtestOpcode_ >= 0 && major == xtestOpcode_ &&
                minor == kXTestFakeInput && size >= 8 + extra &&
                (link.pending[4 + extra] == kKeyPress || link.pending[4 + extra] == kKeyRelease)) {
                // Keycode 0, below every keyboard's least: BadValue.
                link.pending[5 + extra] = 0;
                ++refused_;
            }
            if (refuseNotices_ && xkbOpcode_ >= 0 && major == xkbOpcode_ &&
                minor == kXkbSelectEvents && size >= 8 + extra) {
                // The keyboard it asks about, one that is not there.
                link.pending[4 + extra] = link.bigEndian ? 0 : kNoKeyboard;
                link.pending[5 + extra] = link.bigEndian ? kNoKeyboard : 0;
                ++refused_;
            }
            if (refuseKeymap_ && size >= 12 + extra) {
                // Fields the server checks first, made out of range: its
                // answer is BadValue for that very request.
                const unsigned char opcode = link.pending[0];
                if (xkbOpcode_ >= 0 && opcode == xkbOpcode_ && link.pending[1] == kXkbSetMap &&
                    size >= 12 + extra) {
                    link.pending[10 + extra] = 0;  // the lowest keycode
                    ++refused_;
                } else if (opcode == kChangeKeyboardMapping) {
                    link.pending[4 + extra] = 0;  // the first keycode
                    ++refused_;
                }
            }
        }
        if (link.pending.size() < size)
            return true;
        if (!writeAll(link.server, link.pending.data(), size))
            return false;
        link.pending.erase(link.pending.begin(), link.pending.begin() + static_cast<long>(size));
        link.setUp = true;
    }
}

void XProxy::run() {
    for (;;) {
        if (stopping_)
            return;
        if (gone_)
            links_.clear();
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& link : links_) {
            fds.push_back({link->client, POLLIN, 0});
            fds.push_back({link->server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents != 0) {
            char c = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_[0], &c, 1);
            continue;
        }
        // The links polled; one accepted now is polled from the next round.
        const std::size_t polled = links_.size();
        if (fds[1].revents & POLLIN) {
            auto link = std::make_unique<Link>();
            link->client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            link->server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = 0;
            const sockaddr_un address = abstractAddress(server_, &length);
            const bool reached =
                ::connect(link->server, reinterpret_cast<const sockaddr*>(&address), length) == 0;
            // A server that went away takes no one.
            if (reached && !gone_ && link->client >= 0)
                links_.push_back(std::move(link));
        }
        // Links whose either side has gone are closed, so the other side
        // sees it too.
        std::vector<bool> closed(links_.size(), false);
        for (std::size_t i = 0; i < polled; ++i) {
            Link& link = *links_[i];
            const pollfd& client = fds[2 + 2 * i];
            const pollfd& server = fds[3 + 2 * i];
            if (client.revents != 0 && !fromClient(link))
                closed[i] = true;
            if (server.revents != 0 && !closed[i]) {
                unsigned char buffer[65536];
                const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
                closed[i] = n <= 0 || !writeAll(link.client, buffer, static_cast<std::size_t>(n));
            }
        }
        for (std::size_t i = links_.size(); i-- > 0;) {
            if (closed[i])
                links_.erase(links_.begin() + static_cast<long>(i));
        }
    }
}

}  // namespace fennick::test
