#pragma once
// CDebugPrint: diagnostic lines appended to a log file that several objects
// and processes may share. The file is opened and closed around every line,
// so it can be read or deleted while the program runs. The first user of a
// log file writes a dated banner block, the last one a closing line. The
// file is opened as every file is written (platform::openForAppending):
// only a regular file, never waiting on what sits at its name, and never
// through a link that another user owns in a folder others can write; a
// line that cannot be written so fails with the system's error (EINVAL for
// a FIFO, device or socket, EACCES for such a link).
//
// Cross-process coordination uses open-file-description locks on two bytes
// far beyond the end of the log file itself:
//  - the user lock: every object that opened the log holds it shared for its
//    whole life. An object that can take it exclusively is alone: the first
//    user when it opens the log, the last when it closes it;
//  - the line lock: held exclusively while one line is written; a writer
//    waits for it at most 2500 ms and then writes anyway;
//  - the gate: held exclusively while an object decides whether it is the
//    first user (when it joins) or the last (when it leaves), so that no
//    object is between the two states while another decides.

#include <cstdint>
#include <mutex>

#include "rellith/export.h"

namespace platform {
class Clock;
}

struct CDebugPrintProbe;

class RELLITH_API CDebugPrint {
public:
    static constexpr uint32_t kErrorBadArgument = 87;
    static constexpr uint32_t kErrorNameTooLong = 161;
    static constexpr uint32_t kLineWaitMs = 2500;

    CDebugPrint();
    // Closes the log; the last user of the file writes the closing line.
    ~CDebugPrint();
    CDebugPrint(const CDebugPrint&) = delete;
    CDebugPrint& operator=(const CDebugPrint&) = delete;

    // Logging on or off; on without a name given uses "KVXDebug.log".
    void SetWriteToLogFile(int on);
    // 1, or 0 with last error 87 (null or empty) or 161 (over 259 characters).
    int SetDebugFileName(const char* name);
    // At most 79 characters; null or empty gives an empty banner.
    void SetDebugBanner(const char* banner);
    // Appends one line (at most 259 characters) and CR LF. 1 on success or
    // with logging off; 0 with a null format or when the file cannot be
    // opened or written.
    int DebugPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint32_t GetLastError() const { return lastError_; }

    // The clock that bounds the wait for the line lock; null: the steady clock.
    void setClock(platform::Clock* clock) { clock_ = clock; }

private:
    friend struct ::CDebugPrintProbe;

    int OpenDebugFile();
    void CloseDebugFile();
    void AddDebugFileClosingSeparator();
    uint32_t CreateMutexName(char* buffer, uint32_t size);
    int writeText(const char* text);
    int acquireLineLock();
    platform::Clock& clock();

    int32_t writeToLogFile_ = 0;
    int32_t nameGiven_ = 0;
    int32_t mutexHeld_ = 0;  // the line lock
    char lineBuffer_[260] = {};
    char mutexName_[260] = {};  // tells whether the file changed
    char banner_[80] = "KVX Lumatrel";
    uint32_t lastError_ = 0;
    char fileName_[260] = {};
    int logLock_ = -1;  // descriptor holding the user lock; -1 before the first open
    int file_ = -1;     // descriptor of the line being written
    platform::Clock* clock_ = nullptr;
    std::mutex objectMutex_;  // one call at a time on this object
};
