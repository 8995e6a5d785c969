#pragma once
// What the test hardware-line library saw, read by the tests through
// TrellineFakeGetState().

struct TrellineFakeState {
    unsigned char poweredDown;  // the answer of ImagerPoweredDown
    int poweredDownCalls;
    int wakeUpCalls;
    int handleCalls;
    int lastHandle;
    int modifyCalls;
    int configureCalls;
};

extern "C" {
typedef TrellineFakeState* (*TrellineFakeGetStateFn)(void);
}
