#pragma once
// Serves a simulated device on a fresh pseudo-terminal in real time: a
// thread reads what the host writes to the slave and hands it to the device,
// and writes the device's replies when they fall due. The host opens path()
// with platform::openSerialPort like any serial device.

#include "platform/pty.h"
#include "sim/device.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class PtyRunner final : private Line {
public:
    // Starts serving at once. The device must outlive the runner.
    explicit PtyRunner(Device& device);
    ~PtyRunner() override;  // stops the thread
    PtyRunner(const PtyRunner&) = delete;
    PtyRunner& operator=(const PtyRunner&) = delete;

    // The slave's path, for the host.
    const std::string& path() const { return pty_.slavePath(); }

    // True when the device has read every byte the host has written so far
    // and every answer it has sent is on its way to the host: a read on the
    // host's side finds it. False while an answer waits for its due time.
    // For tests whose host and runner share a stalled process (a loaded
    // machine): a host that waits for this before it reads sees what the
    // device answers, however late the runner's thread got to run. Safe to
    // call from any thread.
    bool settled() const;

    // The host's line as it stands: its rate and flow control as the host
    // last set them (a pseudo-terminal keeps 8 data bits and no parity).
    platform::SerialSettings hostSettings() const override { return pty_.slaveSettings(); }

private:
    void send(std::string_view bytes, platform::Clock::Duration delay) override;
    void wake();
    void setIdle(bool idle);
    void run();

    Device& device_;
    platform::PtyPair pty_;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    // The thread waits for the host with nothing left to write.
    bool idle_ = true;
    // Replies not yet due, by due time; equal times keep their order.
    std::multimap<platform::Clock::TimePoint, std::string> outgoing_;
    std::thread thread_;
};

}  // namespace sim
