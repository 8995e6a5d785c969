#pragma once
// A device that plays back answers it was given: each write of the host is
// answered by the next queued answer (by nothing once the queue is empty),
// and bytes can be sent unasked at any time. Fuzz targets use it to put
// arbitrary replies in front of the hosts' parsers.

#include "sim/device.h"

#include <deque>
#include <mutex>
#include <string>

namespace sim {

class ReplayDevice final : public Device {
public:
    void queueAnswer(std::string bytes);
    // Sends bytes now; false when no line is attached.
    bool sendNow(std::string_view bytes);

    void receive(std::string_view bytes, Line& line) override;
    void attach(Line& line) override;
    void detach(Line& line) override;

private:
    std::mutex mutex_;
    std::deque<std::string> answers_;
    Line* line_ = nullptr;
};

}  // namespace sim
