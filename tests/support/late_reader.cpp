/*
 * Starts the late-reader program with its output on a pipe and reads up to its first line, "ready"
 * and a window id. Any bytes that came after that line begin the text that collect goes on
 * filling.
 */
#include "late_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace fennick::test {

namespace {

// Reads what is there on `fd` into `text`, waiting up to `ms` for the first
// byte; false when nothing came.
bool readSome(int fd, std::string& text, int ms) {
    pollfd p{fd, POLLIN, 0};
    // A time-out, a poll error, a read error and end of file all give false.
    if (::poll(&p, 1, ms) != 1)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    text.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

std::unique_ptr<LateReader> LateReader::start(const std::string& display,
                                              std::chrono::microseconds lateness,
                                              std::string* why) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (why)
            *why = "no pipe for the late reader";
        return nullptr;
    }
    auto reader = std::unique_ptr<LateReader>(new LateReader);
    reader->process_ = ChildProcess::start(
        {LATE_READER_PROGRAM, display, std::to_string(lateness.count())}, {}, fds[1]);
    ::close(fds[1]);
    reader->output_ = fds[0];
    std::string first;
    // Each wait for more lasts up to 20 s; a read may bring more than the first line.
    while (first.find('\n') == std::string::npos && readSome(reader->output_, first, 20000)) {
    }
    if (!reader->process_ || first.rfind("ready ", 0) != 0 ||
        first.find('\n') == std::string::npos) {
        if (why)
            *why = "the late reader did not take the focus on " + display;
        return nullptr;
    }
    // Skips "ready ": "ready 42\nab" gives window 42 and text "ab".
    reader->window_ = std::strtoul(first.c_str() + 6, nullptr, 10);
    reader->text_ = first.substr(first.find('\n') + 1);
    return reader;
}

LateReader::~LateReader() {
    process_.reset();
    if (output_ >= 0)
        ::close(output_);
}

std::string LateReader::collect(std::size_t bytes, std::chrono::milliseconds silence) {
    // Stops at the first wait of `silence` with nothing new. The text grows across calls and is
    // returned whole.
    while (text_.size() < bytes && readSome(output_, text_, static_cast<int>(silence.count()))) {
    }
    return text_;
}

}  // namespace fennick::test
