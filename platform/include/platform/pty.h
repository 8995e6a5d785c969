#pragma once
// A pseudo-terminal pair for tests and simulator programs. The slave is the
// "serial device" a host opens by path (openSerialPort); the master is the
// far end of the wire, where a simulated device reads what the host wrote
// and writes its answers.

#include "platform/serial.h"

#include <string>

namespace platform {

class PtyPair {
public:
    // Opens a fresh pair with both ends raw: every byte passes unchanged, in
    // both directions. Throws SerialError when no pseudo-terminal can be had.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The master end, non-blocking, close-on-exec.
    int masterFd() const { return master_; }

    // The path a host opens, such as /dev/pts/3.
    const std::string& slavePath() const { return slavePath_; }

    // The pair keeps one descriptor of the slave open for its whole life, so
    // that the master sees no hang-up while no host has the slave open. It
    // takes no lock: a host can still open the slave exclusively.
    int slaveFd() const { return slave_; }

    // The settings the slave has now, as the host set them. A pseudo-
    // terminal keeps rate, stop bits and flow control, but always has 8 data
    // bits and no parity.
    SerialSettings slaveSettings() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace platform
