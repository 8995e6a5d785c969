// A hardware-line library for the tests. Built three times: with every
// function (TRELLINE_FULL), with the two wake-up functions only
// (TRELLINE_WAKE_ONLY), and with none of the driver's functions.
#include <cstdint>

#include "rellith/trelline.h"
#include "trelline_fake.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
TrellineFakeState state;
}

EXPORT TrellineFakeState* TrellineFakeGetState(void) {
    return &state;
}

#if defined(TRELLINE_FULL) || defined(TRELLINE_WAKE_ONLY)
EXPORT unsigned char ImagerPoweredDown(void) {
    ++state.poweredDownCalls;
    return state.poweredDown;
}

EXPORT void WakeUpImager(void) {
    ++state.wakeUpCalls;
}
#endif

#if defined(TRELLINE_FULL)
EXPORT void SetCommDriverHandle(int fd) {
    ++state.handleCalls;
    state.lastHandle = fd;
}

EXPORT void ModifyCommPortDCB(int, struct termios*) {
    ++state.modifyCalls;
}
EXPORT void ConfigureCommPort(int, const uint32_t*) {
    ++state.configureCalls;
}
EXPORT void PreOpenConfigPort(uint32_t) {}
EXPORT void SetHardwareTrigger(int) {}
EXPORT void PostCloseConfigPort(uint32_t) {}
#endif
