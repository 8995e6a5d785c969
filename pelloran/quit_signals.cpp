/*
 * Turns SIGTERM and SIGINT into a call on the event loop with a pipe. The handler writes one byte
 * to the pipe's nonblocking write end. A QSocketNotifier on the read end runs drain(), which
 * empties the pipe and calls quit. The destructor restores the earlier handlers before it closes
 * the pipe.
 */
#include "quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>

#include <QSocketNotifier>
#include <array>
#include <atomic>

namespace pelloran {

namespace {

constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};

// The pipe's write end for the handler; -1 when none is installed.
std::atomic<int> signalWriteFd{-1};
// The handler loads this atomic, and a lock-free atomic is what keeps that load async-signal-safe.
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction previous[kSignals.size()];

extern "C" void onQuitSignal(int signal) {
    // Only async-signal-safe calls here: one byte down the pipe.
    const int saved = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    int fds[2];
    // If the pipe fails, the descriptors stay -1 and no handler or notifier is set up, so
    // installed() is false.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // The descriptor is published before the handlers are installed, so a signal that arrives at
    // once finds it.
    signalWriteFd = writeFd_;
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls the signal interrupts elsewhere are restarted rather than
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &previous[i]);
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::drain);
}

QuitOnSignals::~QuitOnSignals() {
    if (readFd_ < 0)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
    // The descriptor is cleared only after the old handlers are back, and before the pipe is
    // closed.
    signalWriteFd = -1;
    delete notifier_;
    ::close(readFd_);
    ::close(writeFd_);
}

void QuitOnSignals::drain() {
    char bytes[16];
    // The loop reads until the nonblocking pipe is empty, so several queued signals lead to one
    // quit call for this wake-up.
    while (::read(readFd_, bytes, sizeof bytes) > 0) {
    }
    if (quit_)
        quit_();
}

}  // namespace pelloran
