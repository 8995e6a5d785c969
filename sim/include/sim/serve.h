#pragma once
// The main loop of the simulator programs.

#include "sim/device.h"

namespace sim {

// Serves `device` on a fresh pseudo-terminal in real time: prints the
// terminal's path on its own line on standard output, then answers until
// SIGINT, SIGTERM or SIGHUP arrives. Returns 0 then, or 1 after printing
// "<program>: <reason>" on standard error when the terminal cannot be served.
int servePtyUntilStopped(Device& device, const char* program);

}  // namespace sim
