#pragma once
// A driver wired to the engine simulator through a fake port, on virtual
// time. The driver is destroyed first (it holds the port, which refers to
// the engine and the clock).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_port.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "rellith/imager.h"
#include "sim/engine_device.h"

namespace rellith_test {

inline std::string bytes(std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
}

// Records the driver's messages; safe to use from the driver's threads.
class RecordingSink final : public rellith::MessageSink {
public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        bool posted;
        bool operator==(const Message&) const = default;
    };
    void postMessage(uint32_t m, uintptr_t w, intptr_t l) override { add({m, w, l, true}); }
    void sendMessage(uint32_t m, uintptr_t w, intptr_t l) override { add({m, w, l, false}); }
    std::vector<Message> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Waits in real time for the number of messages (the reader thread
    // posts them), at most `patience`.
    bool waitFor(size_t count, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, patience, [&] { return log_.size() >= count; });
    }

private:
    void add(const Message& m) {
        std::lock_guard lock(mutex_);
        log_.push_back(m);
        arrived_.notify_all();
    }
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Message> log_;
};

class EngineLink : public ::testing::Test {
protected:
    void SetUp() override {
        driver = std::make_unique<CComImager>();
        driver->setClock(&clock);
        driver->setPortOpener([this](const std::string& name) {
            auto port = std::make_unique<FakePort>(clock, engine, lines, name);
            std::lock_guard lock(openedMutex);
            opened.push_back(name);
            current = port.get();
            return port;
        });
    }
    void TearDown() override { driver.reset(); }

    void open(const char* name = "COM3:") {
        ASSERT_EQ(driver->OpenDriver(name), 1) << std::hex << driver->GetLastError();
        mark();
    }
    // What the engine received since the last mark.
    std::string wire() const { return engine.received().substr(mark_); }
    void mark() { mark_ = engine.received().size(); }
    int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed()).count();
    }
    // Waits until the reader has queued what the port holds, then empties
    // the queue.
    void settleAndFlush() {
        driver->readQueueFill();
        driver->FlushReadBuffer();
    }
    // A command with a reply, as a string; the error code when it fails.
    std::string exchange(const std::string& command, int raw = 0, uint32_t size = 256) {
        // The caller's buffer: size bytes and the NUL, then a canary.
        std::vector<unsigned char> reply(size + 2, 0xEE);
        uint32_t length = 0;
        if (!driver->WriteReadBulkData(command.data(), static_cast<uint32_t>(command.size()),
                                       reply.data(), size, &length, raw))
            return "error";
        EXPECT_EQ(reply[size + 1], 0xEE) << "nothing past the reply buffer";
        EXPECT_LE(length, size);
        EXPECT_EQ(reply[length], 0) << "a NUL after the reply";
        return std::string(reply.begin(), reply.begin() + length);
    }

    platform::VirtualClock clock;
    sim::EngineDevice engine;
    std::shared_ptr<FakeLines> lines = std::make_shared<FakeLines>();
    std::mutex openedMutex;
    std::vector<std::string> opened;
    FakePort* current = nullptr;  // the driver's port while it is open
    RecordingSink window;         // for SetMessageHwnd
    RecordingSink power;          // for SetPowerHwnd
    platform::Event powerEvent;   // for SetPowerEvent
    std::unique_ptr<CComImager> driver;

private:
    size_t mark_ = 0;
};

}  // namespace rellith_test
