// A caller of the SDK that ends while it is still connected, in one of the
// ways a program ends: it loads the library, connects to the port it is
// given and then
//   return          returns from main
//   exit-thread     calls exit() on a second thread
//   exit-callback   calls exit() in the SDK's notification callback, on the
//                   SDK's read thread (a decode it asked for)
//   unload          unloads the library, then checks from this process that
//                   the port is free (opened and locked anew)
// Exit code 0 on the way it was asked; 2 for wrong arguments, 3 when the
// library or the connection fails, 4 when the port is still held after
// the unload.
//
//   talvane-exit-caller MODE PORT LIBRARY

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Connect = uint32_t (*)(const char*, void*);
using Callback = void (*)(int32_t, int32_t);
using SetAsyncMethods = uint32_t (*)(uint32_t, uint32_t, Callback);
using Capture = uint32_t (*)(void*, int32_t, int32_t);

template <typename F>
F lookUp(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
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
    const auto connect = lookUp<Connect>(library, "kvxNamedConnect");
    const auto setAsyncMethods = lookUp<SetAsyncMethods>(library, "kvxSetAsyncMethods");
    const auto capture = lookUp<Capture>(library, "kvxCaptureBarcode");
    if (!connect || !setAsyncMethods || !capture || connect(port, nullptr) != 0)
        return 3;

    if (std::strcmp(mode, "return") == 0)
        return 0;
    if (std::strcmp(mode, "exit-thread") == 0) {
        std::thread([] { std::exit(0); }).join();
        return 5;  // not reached: the process ends on the thread
    }
    if (std::strcmp(mode, "exit-callback") == 0) {
        setAsyncMethods(0, 0, [](int32_t, int32_t) { std::exit(0); });
        if (capture(nullptr, 0, 0) != 0)
            return 3;
        for (;;)
            ::pause();  // the callback ends the process
    }
    if (std::strcmp(mode, "unload") == 0) {
        if (dlclose(library) != 0)
            return 3;
        return portFree(port) ? 0 : 4;
    }
    return 2;
}
