// A hardware-line library for tests: it counts the trigger switches and the
// port closes it is told of.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int stubTriggerOn = 0;
__attribute__((visibility("default"))) int stubTriggerOff = 0;
__attribute__((visibility("default"))) uint32_t stubClosedPort = 0;

__attribute__((visibility("default"))) void SetHardwareTrigger(int on) {
    ++(on ? stubTriggerOn : stubTriggerOff);
}
__attribute__((visibility("default"))) void PostCloseConfigPort(uint32_t port) {
    stubClosedPort = port;
}
}
