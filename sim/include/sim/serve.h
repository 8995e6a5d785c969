#pragma once
// The main loop of the simulator programs.

#include "sim/device.h"

#include <cstdint>
#include <span>
#include <string>

namespace sim {

// Serves `device` on a fresh pseudo-terminal in real time: prints the
// terminal's path on its own line on standard output, then answers until
// SIGINT, SIGTERM or SIGHUP arrives. Returns 0 then, or 1 after printing
// "<program>: <reason>" on standard error when the terminal cannot be served.
int servePtyUntilStopped(Device& device, const char* program);

// Bytes as upper-case hexadecimal pairs, 16 to a line, each line ended by a
// newline: how the programs print what they hold when they stop.
std::string hexRows(std::span<const std::uint8_t> bytes);

}  // namespace sim
