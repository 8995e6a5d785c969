/*
 * Answers each received chunk with the next queued reply in queue order, and can push bytes to the
 * attached line on demand; one mutex guards the queue and the line pointer.
 */
#include "sim/replay_device.h"

namespace sim {

void ReplayDevice::queueAnswer(std::string bytes) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(bytes));
}

bool ReplayDevice::sendNow(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // Without an attached line nothing is sent and false tells the caller.
    if (!line_)
        return false;
    line_->send(bytes);
    return true;
}

void ReplayDevice::receive(std::string_view, Line& line) {
    std::lock_guard lock(mutex_);
    // The received bytes are ignored; with no answer queued the chunk gets no reply.
    if (answers_.empty())
        return;
    line.send(answers_.front());
    answers_.pop_front();
}

void ReplayDevice::attach(Line& line) {
    std::lock_guard lock(mutex_);
    line_ = &line;
}

void ReplayDevice::detach(Line& line) {
    std::lock_guard lock(mutex_);
    // Only the attached line clears the pointer, so detaching another line leaves it in place.
    if (line_ == &line)
        line_ = nullptr;
}

}  // namespace sim
