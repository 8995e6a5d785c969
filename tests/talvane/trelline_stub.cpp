// A hardware-line library for tests: it counts the trigger switches and the
// port closes it is told of. Where TRELLINE_STUB_LOG names a file, it also
// appends a line to it for each close it is told of, with the process's id,
// so that a test sees what any process told it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void logLine(const char* what) {
    const char* path = std::getenv("TRELLINE_STUB_LOG");
    if (!path || !*path)
        return;
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s %d\n", what, static_cast<int>(::getpid()));
        std::fclose(log);
    }
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int stubTriggerOn = 0;
__attribute__((visibility("default"))) int stubTriggerOff = 0;
__attribute__((visibility("default"))) uint32_t stubClosedPort = 0;

__attribute__((visibility("default"))) void SetHardwareTrigger(int on) {
    ++(on ? stubTriggerOn : stubTriggerOff);
}
__attribute__((visibility("default"))) void PostCloseConfigPort(uint32_t port) {
    stubClosedPort = port;
    logLine("closed");
}
}
