#include "rellith/debug_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/file.h"

namespace {

constexpr char kDefaultFileName[] = "KVXDebug.log";
constexpr char kMutexPrefix[] = "DbgPrtMutex";
constexpr size_t kMutexNameChars = 16;  // characters of the file name in the mutex name
const std::string kSeparator(79, '*');

// The two lock bytes lie far beyond any real log data.
constexpr off_t kUserLockByte = 0x7FFFFFFFFFFFFFF0;
constexpr off_t kLineLockByte = kUserLockByte + 1;
constexpr off_t kGateByte = kUserLockByte + 2;

// Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) an open-file-description lock on
// one byte without waiting. Such locks belong to the open file, not to the
// process, so two objects of one process exclude each other as two processes do.
bool lockByte(int fd, off_t byte, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Tries the lock every millisecond until it is taken or waitMs have passed.
bool lockByteWithin(int fd, off_t byte, short type, platform::Clock& clock, uint32_t waitMs) {
    const auto deadline = clock.now() + std::chrono::milliseconds(waitMs);
    while (!lockByte(fd, byte, type)) {
        if (clock.now() >= deadline)
            return false;
        clock.sleepMs(1);
    }
    return true;
}

}  // namespace

CDebugPrint::CDebugPrint() = default;

CDebugPrint::~CDebugPrint() {
    std::lock_guard guard(objectMutex_);
    CloseDebugFile();
    AddDebugFileClosingSeparator();
    if (logLock_ >= 0)
        ::close(logLock_);
    logLock_ = -1;
    writeToLogFile_ = 0;
}

void CDebugPrint::SetWriteToLogFile(int on) {
    std::lock_guard guard(objectMutex_);
    writeToLogFile_ = on;
    if (on && !nameGiven_)
        std::snprintf(fileName_, sizeof fileName_, "%s", kDefaultFileName);
}

int CDebugPrint::SetDebugFileName(const char* name) {
    std::lock_guard guard(objectMutex_);
    if (!name || !*name) {
        lastError_ = kErrorBadArgument;
        return 0;
    }
    if (std::strlen(name) >= sizeof fileName_) {
        lastError_ = kErrorNameTooLong;
        return 0;
    }
    if (logLock_ >= 0 && std::strcmp(name, fileName_) != 0) {
        // Leaving a log: close it as its user, so the next file starts afresh.
        AddDebugFileClosingSeparator();
        CloseDebugFile();
        if (logLock_ >= 0)
            ::close(logLock_);
        logLock_ = -1;
    }
    std::snprintf(fileName_, sizeof fileName_, "%s", name);
    nameGiven_ = 1;
    return 1;
}

void CDebugPrint::SetDebugBanner(const char* banner) {
    std::lock_guard guard(objectMutex_);
    std::snprintf(banner_, sizeof banner_, "%s", banner ? banner : "");
}

int CDebugPrint::DebugPrintf(const char* format, ...) {
    std::lock_guard guard(objectMutex_);
    lastError_ = 0;
    if (!writeToLogFile_)
        return 1;
    if (!format) {
        lastError_ = kErrorBadArgument;
        return 0;
    }
    if (!OpenDebugFile())
        return 0;
    va_list args;
    va_start(args, format);
    std::vsnprintf(lineBuffer_, sizeof lineBuffer_, format, args);
    va_end(args);
    // One write for the line and its end, so that even a writer that gave up
    // waiting for the line lock cannot split it.
    std::string line = lineBuffer_;
    line += "\r\n";
    int ok = writeText(line.c_str());
    CloseDebugFile();
    return ok;
}

int CDebugPrint::writeText(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(file_, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            lastError_ = n < 0 ? static_cast<uint32_t>(errno) : static_cast<uint32_t>(EIO);
            return 0;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
    return 1;
}

platform::Clock& CDebugPrint::clock() {
    return clock_ ? *clock_ : platform::steadyClock();
}

int CDebugPrint::acquireLineLock() {
    if (lockByteWithin(logLock_, kLineLockByte, F_WRLCK, clock(), kLineWaitMs))
        mutexHeld_ = 1;
    return mutexHeld_;
}

int CDebugPrint::OpenDebugFile() {
    if (!writeToLogFile_)
        return 0;
    // As every file is written: never through another user's link in a
    // folder that others can write (the current folder may be such a
    // one), never into what is not a regular file, and never waiting on
    // what sits at the name (a FIFO there would block every line).
    const platform::FileWriteResult opened = platform::openForAppending(fileName_, 0644, file_);
    if (!opened.ok()) {
        lastError_ = static_cast<uint32_t>(opened.systemError);
        return 0;
    }
    char name[sizeof mutexName_];
    if (!CreateMutexName(name, sizeof name)) {
        CloseDebugFile();
        return 0;
    }
    if (mutexName_[0] && std::strcmp(name, mutexName_) != 0 && logLock_ >= 0) {
        // Another file than before: the user lock held belongs to the old one.
        if (mutexHeld_)
            lockByte(logLock_, kLineLockByte, F_UNLCK);
        mutexHeld_ = 0;
        ::close(logLock_);
        logLock_ = -1;
    }
    std::memcpy(mutexName_, name, sizeof mutexName_);

    bool first = false;
    bool triedLineLock = false;
    if (logLock_ < 0) {
        logLock_ = fcntl(file_, F_DUPFD_CLOEXEC, 0);
        if (logLock_ < 0) {
            lastError_ = static_cast<uint32_t>(errno);
            CloseDebugFile();
            return 0;
        }
        // Joining and leaving are decided one object at a time under the gate.
        lockByteWithin(logLock_, kGateByte, F_WRLCK, clock(), kLineWaitMs);
        // Nobody else holds the user lock: this object is the log's first user.
        first = lockByte(logLock_, kUserLockByte, F_WRLCK);
        if (first) {
            // Take the line lock before anyone can join, so the banner comes
            // first; then let the others in.
            acquireLineLock();
            triedLineLock = true;
            lockByte(logLock_, kUserLockByte, F_RDLCK);
        } else {
            lockByteWithin(logLock_, kUserLockByte, F_RDLCK, clock(), kLineWaitMs);
        }
        lockByte(logLock_, kGateByte, F_UNLCK);
    }
    // Not obtained in time: the line is written all the same.
    if (!mutexHeld_ && !triedLineLock)
        acquireLineLock();
    if (first) {
        std::time_t now = std::time(nullptr);
        std::tm local = {};
        localtime_r(&now, &local);
        char bannerLine[160];
        std::snprintf(
            bannerLine, sizeof bannerLine, "  %s - %02u/%02u/%04u  %02u:%02u:%02u\r\n", banner_,
            static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
            static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_hour),
            static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
        std::string block = "\r\n" + kSeparator + "\r\n" + bannerLine + kSeparator + "\r\n";
        if (!writeText(block.c_str())) {
            CloseDebugFile();
            return 0;
        }
    }
    return 1;
}

void CDebugPrint::CloseDebugFile() {
    if (file_ >= 0)
        ::close(file_);
    file_ = -1;
    if (mutexHeld_ && logLock_ >= 0)
        lockByte(logLock_, kLineLockByte, F_UNLCK);
    mutexHeld_ = 0;
}

void CDebugPrint::AddDebugFileClosingSeparator() {
    if (logLock_ < 0)
        return;
    if (mutexHeld_)
        lockByte(logLock_, kLineLockByte, F_UNLCK);
    mutexHeld_ = 0;
    lockByteWithin(logLock_, kGateByte, F_WRLCK, clock(), kLineWaitMs);
    // Alone among the users: the last one writes the closing line, still
    // holding the gate so that a newcomer meanwhile waits to be the next first.
    if (lockByte(logLock_, kUserLockByte, F_WRLCK) && OpenDebugFile()) {
        writeText((kSeparator + "\r\n").c_str());
        CloseDebugFile();
    }
    // Closing the descriptor drops the user lock and the gate at once.
    ::close(logLock_);
    logLock_ = -1;
}

uint32_t CDebugPrint::CreateMutexName(char* buffer, uint32_t size) {
    const size_t prefix = sizeof kMutexPrefix - 1;
    if (!buffer || size <= prefix) {
        lastError_ = kErrorBadArgument;
        return 0;
    }
    size_t nameLength = std::strlen(fileName_);
    size_t take = std::min({kMutexNameChars, nameLength, static_cast<size_t>(size) - prefix - 1});
    std::memcpy(buffer, kMutexPrefix, prefix);
    for (size_t i = 0; i < take; ++i) {
        char c = fileName_[nameLength - take + i];
        buffer[prefix + i] = (c == '\\' || c == ':' || c == '.') ? '_' : c;
    }
    buffer[prefix + take] = 0;
    return static_cast<uint32_t>(prefix + take);
}
