// A caller of the SDK that ends while it is still connected, in one of the
// ways a program ends: it loads the library, connects to the port it is
// given and then
//   return          returns from main
//   exit-thread     calls exit() on a second thread
//   exit-callback   calls exit() in the SDK's notification callback, on the
//                   SDK's read thread (a decode it asked for)
//   unload          unloads the library, then checks from this process that
//                   the port is free (opened and locked anew); the SDK's
//                   notification callback was set, called and cleared first
//   unload-in-callback  unloads the library while the SDK's notification
//                   callback runs (3 s) on the SDK's read thread, and returns
//                   once the callback has returned: the unload does not
//                   wait for the callback, and the callback returns into
//                   code still there
//   callback-waits  returns from main while the SDK's notification callback
//                   waits for a lock that main holds (a callback that hands
//                   its result to the main thread)
//   exit-during-call  calls exit() while a second thread waits in a call for
//                   an answer (bytes the engine ignores: up to 2.5 s)
//   fork            forks a child that calls exit() at once (as one that
//                   could not exec; it is not connected itself), then checks
//                   that its own connection still works and holds the port;
//                   starts two children that live on, one by fork() and
//                   one by a bare clone that runs no fork handlers (its
//                   copy of the port stays open), disconnects, and checks
//                   at once that the port is free
//   fork-hardware-line  loads the hardware-line library TRELLINE_STUB names
//                   while connected and forks a child that calls exit() at
//                   once; the child neither tells that library of a close nor
//                   unloads it (the library notes both, by process, in the
//                   file TRELLINE_STUB_LOG names)
// Exit code 0 on the way it was asked, 2 for wrong arguments; any other
// code is a failure, which the caller states on standard error.
//
//   talvane-exit-caller MODE PORT LIBRARY

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "talvane.h"  // the functions' types only: the library is loaded

namespace {

template <typename F>
F* lookUp(void* library, const char* name) {
    return reinterpret_cast<F*>(dlsym(library, name));
}

// Free: a fresh open of the port takes its lock at once.
bool portFree(const char* port) {
    const int fd = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

// The wait status of a child that ends within the limit; -1 when it does
// not (it is then killed).
int endOf(pid_t child, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Says on standard error why the caller fails, with its exit code.
int failed(int code, const char* why) {
    std::fprintf(stderr, "talvane-exit-caller: %s\n", why);
    return code;
}

std::mutex heldByMain;
std::atomic<bool> callbackCalled{false};
std::atomic<bool> callbackReturning{false};

// True once flag is set, false when it was not within the limit.
bool within(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!flag) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether the file holds a line that ends with the process's id.
bool notedFor(const char* path, pid_t process) {
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    char line[128];
    bool noted = false;
    const std::string id = " " + std::to_string(process) + "\n";
    while (!noted && std::fgets(line, sizeof line, file))
        noted = std::string(line).ends_with(id);
    std::fclose(file);
    return noted;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const char* mode = argv[1];
    const char* port = argv[2];
    void* library = dlopen(argv[3], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    const auto connect = lookUp<decltype(kvxNamedConnect)>(library, "kvxNamedConnect");
    const auto setAsyncMethods =
        lookUp<decltype(kvxSetAsyncMethods)>(library, "kvxSetAsyncMethods");
    const auto capture = lookUp<decltype(kvxCaptureBarcode)>(library, "kvxCaptureBarcode");
    const auto sendMessage = lookUp<decltype(kvxSendMessage)>(library, "kvxSendMessage");
    const auto readConfigItem = lookUp<decltype(kvxReadConfigItem)>(library, "kvxReadConfigItem");
    const auto disconnect = lookUp<decltype(kvxDisconnect)>(library, "kvxDisconnect");
    const auto engineConnected =
        lookUp<decltype(kvxEngineConnected)>(library, "kvxEngineConnected");
    const auto setHardwareLine = lookUp<decltype(kvxSetHardwareLineDllFileName)>(
        library, "kvxSetHardwareLineDllFileName");
    if (!connect || !setAsyncMethods || !capture || !sendMessage || !readConfigItem ||
        !disconnect || !engineConnected || !setHardwareLine)
        return failed(3, "the library lacks a function");
    if (connect(port, nullptr) != 0)
        return failed(3, "no connection");

    if (std::strcmp(mode, "return") == 0)
        return 0;
    if (std::strcmp(mode, "exit-thread") == 0) {
        std::thread([] { std::exit(0); }).join();
        return failed(12, "exit() on a thread returned");
    }
    if (std::strcmp(mode, "exit-callback") == 0) {
        setAsyncMethods(0, 0, [](int32_t, int32_t) { std::exit(0); });
        if (capture(nullptr, 0, 0) != 0)
            return failed(3, "the capture failed");
        for (;;)
            ::pause();  // the callback ends the process
    }
    if (std::strcmp(mode, "callback-waits") == 0) {
        heldByMain.lock();
        setAsyncMethods(0, 0, [](int32_t, int32_t) {
            callbackCalled = true;
            const std::lock_guard handOver(heldByMain);
        });
        if (capture(nullptr, 0, 0) != 0)
            return failed(3, "the capture failed");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!callbackCalled && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // heldByMain is still held.
        return callbackCalled ? 0 : failed(5, "the callback was not called");
    }
    if (std::strcmp(mode, "exit-during-call") == 0) {
        std::thread([&] {
            char reply[16];
            uint32_t length = 0;
            sendMessage("ignored", 7, 1, reply, sizeof reply, &length);
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::exit(0);
    }
    if (std::strcmp(mode, "fork") == 0) {
        const pid_t quick = ::fork();
        if (quick == 0)
            std::exit(engineConnected() == 0 ? 0 : 1);
        const int status = endOf(quick, std::chrono::seconds(1));
        if (status == -1)
            return failed(6, "the forked child that exits did not end within 1 s");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return failed(7, "the forked child ended other than by exit(0)");
        BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
        if (readConfigItem(1, KVX_ITEM_BEEPER, &beeper) != 0)
            return failed(8, "the connection fails after the child's exit");
        if (portFree(port))
            return failed(9, "the port is no longer held after the child's exit");
        const pid_t lingering = ::fork();
        if (lingering == 0) {
            for (;;)
                ::pause();
        }
        // With every argument but the flags zero, their order (which differs
        // between architectures) does not matter.
        const pid_t bare = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
        if (bare == 0) {
            for (;;)
                ::pause();
        }
        const uint32_t disconnected = disconnect();
        const bool freed = portFree(port);
        for (const pid_t child : {lingering, bare}) {
            if (child > 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
        if (bare < 0)
            return failed(12, "the bare clone failed");
        if (disconnected != 0)
            return failed(10, "the disconnection failed");
        return freed ? 0 : failed(11, "the port is held after the disconnection");
    }
    if (std::strcmp(mode, "unload-in-callback") == 0) {
        setAsyncMethods(0, 0, [](int32_t, int32_t) {
            if (callbackCalled.exchange(true))
                return;
            std::this_thread::sleep_for(std::chrono::seconds(3));
            callbackReturning = true;
        });
        if (capture(nullptr, 0, 0) != 0)
            return failed(3, "the capture failed");
        if (!within(callbackCalled, std::chrono::seconds(5)))
            return failed(5, "the callback was not called");
        if (dlclose(library) != 0)
            return failed(3, "the unload failed");
        if (callbackReturning)
            return failed(13, "the unload waited for the callback to return");
        if (!within(callbackReturning, std::chrono::seconds(5)))
            return failed(14, "the callback did not return");
        // The read thread goes back into the library now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }
    if (std::strcmp(mode, "fork-hardware-line") == 0) {
        const char* stub = std::getenv("TRELLINE_STUB");
        const char* log = std::getenv("TRELLINE_STUB_LOG");
        if (!stub || !log)
            return failed(3, "TRELLINE_STUB and TRELLINE_STUB_LOG are not set");
        if (setHardwareLine(stub) != 0)
            return failed(3, "the hardware-line library was not taken");
        const pid_t child = ::fork();
        if (child == 0)
            std::exit(0);
        const int status = endOf(child, std::chrono::seconds(1));
        if (status == -1)
            return failed(6, "the forked child that exits did not end within 1 s");
        if (notedFor(log, child))
            return failed(15, "the forked child told the hardware-line library of a close");
        return 0;
    }
    if (std::strcmp(mode, "unload") == 0) {
        setAsyncMethods(0, 0, [](int32_t, int32_t) { callbackCalled = true; });
        if (capture(nullptr, 0, 0) != 0)
            return failed(3, "the capture failed");
        if (!within(callbackCalled, std::chrono::seconds(5)))
            return failed(5, "the callback was not called");
        setAsyncMethods(0, 0, nullptr);
        if (dlclose(library) != 0)
            return failed(3, "the unload failed");
        return portFree(port) ? 0 : failed(4, "the port is still held after the unload");
    }
    return 2;
}
