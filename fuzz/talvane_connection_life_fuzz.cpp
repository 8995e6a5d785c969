// Connections that end in every way while results arrive and the caller's
// callback runs, through the exported functions, against the engine
// simulator behind a pseudo-terminal in real time. A sequence of steps:
// decodes the engine sends, the callback set, cleared or held inside, a
// setting read, a capture, a disconnection (with a call made meanwhile on
// another thread), a connect over a connection still open, the results
// collected. After every step: every decode the engine sent on a connection
// is in the ring once, in order, and nothing else is; a decode sent before a
// connection ended and not collected there may still come on the next one
// (the line holds what the engine sent until the host reads it, past the
// flush of a connect), at most once and in order, before anything the
// engine sends on that one, or not at all; the callback never
// runs beside itself and is told of decodes only; each call gives what the
// state says (a read thread held in the callback beyond its bound is left:
// 258); nothing hangs. Where the end of a connection must wait out its
// bound for a thread held in the callback, the SDK's clock is hurried, so
// that its 50 s pass in a moment; elsewhere it keeps its time, so that a
// read thread slowed by a busy machine still ends in time.
//
// Decodes the engine sends are collected before each call that uses the
// line: how a reply and a decode glued together are read apart is the
// business of the hostile-engine target.
//
// Input: a step (the byte modulo 10) at a time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "connection_life.h"
#include "fuzz_support.h"
#include "sim/engine_device.h"
#include "sim/pty_runner.h"
#include "talvane.h"

namespace {

using namespace talvane_test;

constexpr int kSteps = 16;
constexpr std::size_t kPendingLimit = 12;  // the ring keeps sixteen

struct Bench {
    Bench() {
        const std::filesystem::path settings = fuzz::scratchPath("talvane-life", "");
        std::filesystem::create_directories(settings);
        ::setenv("XDG_CONFIG_DIRS", settings.c_str(), 1);
        runner = std::make_unique<sim::PtyRunner>(engine);
    }
    sim::EngineDevice engine;
    std::unique_ptr<sim::PtyRunner> runner;
    HurriedClock clock{200};
};

Bench& bench() {
    static Bench b;
    return b;
}

class Run {
public:
    explicit Run(Bench& b) : b_(b) { gate().reset(false); }

    void step(unsigned op) {
        switch (op % 10) {
            case 0:
                if (connected_ && !heldCurrent_)
                    sendDecode();
                break;
            case 1:
                kvxSetAsyncMethods(0, 0, gatedCallback);
                callbackSet_ = true;
                break;
            case 2:
                kvxSetAsyncMethods(0, 0, nullptr);
                callbackSet_ = false;
                break;
            case 3:
                hold();
                break;
            case 4:
                gate().release();
                heldCurrent_ = leftHeld_ = false;
                break;
            case 5:
                if (connected_ && !heldCurrent_) {
                    collect();
                    BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
                    expect(kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper), 0, "a setting read");
                }
                break;
            case 6:
                if (connected_)
                    disconnect();
                break;
            case 7:
                connect();
                break;
            case 8:
                if (connected_ && !heldCurrent_) {
                    collect();
                    b_.engine.setDecodeData("C" + std::to_string(++decodes_));
                    pending_.push_back("C" + std::to_string(decodes_));
                    expect(kvxCaptureBarcode(nullptr, -1, 0), 0, "a capture without waiting");
                    // The engine decodes in its own time: what it sends
                    // next may come first.
                    collect();
                }
                break;
            case 9:
                if (connected_ && !heldCurrent_)
                    collect();
                break;
        }
        std::lock_guard lock(gate().mutex);
        if (gate().most > 1)
            fault("the callback ran beside itself");
        for (const int32_t type : gate().types)
            if (type != KVX_RESULT_DECODE)
                fault("the callback was told of a result of type " + std::to_string(type));
        ++steps_;
    }

    void finish() {
        gate().release();
        heldCurrent_ = leftHeld_ = false;
        if (connected_) {
            collect();
            expect(kvxDisconnect(), 0, "the last disconnection");
        }
        kvxSetAsyncMethods(0, 0, nullptr);
        if (!gate().waitFor([] { return gate().inside == 0; }))
            fault("a callback did not return");
        std::lock_guard lock(gate().mutex);
        if (gate().most > 1)
            fault("the callback ran beside itself");
    }

    void connect() {
        b_.clock.hurried = heldCurrent_;
        uint32_t result = kvxNamedConnect(b_.runner->path().c_str(), nullptr);
        b_.clock.hurried = false;
        // The connect waits 150 ms for the engine's answer to its probe,
        // which the simulator on a busy machine may miss now and then, as a
        // caller's engine may: a connect that found no engine is tried twice
        // more, and one that never finds it fails.
        for (int retry = 0; retry < 2 && result == KVX_ERR_NOT_CONNECTED; ++retry)
            result = kvxNamedConnect(b_.runner->path().c_str(), nullptr);
        expect(result, 0, connected_ ? "a connect over an open connection" : "a connect");
        // A connect ends the connection before it: a thread held in the
        // callback there is left.
        if (heldCurrent_)
            leftHeld_ = true;
        heldCurrent_ = false;
        connected_ = result == 0;
        endPending();
    }

private:
    void sendDecode() {
        const std::string data = "D" + std::to_string(++decodes_);
        b_.engine.setDecodeData(data);
        b_.engine.sendPacket("MSGGET", b_.engine.decodeMessage());
        pending_.push_back(data);
        if (pending_.size() >= kPendingLimit)
            collect();
    }

    // The next callback is held inside: a decode calls it.
    void hold() {
        if (!connected_ || !callbackSet_ || heldCurrent_ || leftHeld_)
            return;
        {
            std::lock_guard lock(gate().mutex);
            gate().holdNext = true;
        }
        sendDecode();
        if (!gate().waitFor([] { return gate().holding; }))
            fault("the callback was not called");
        heldCurrent_ = true;
    }

    void collect() {
        while (!pending_.empty()) {
            const std::string got = nextDecode(std::chrono::seconds(10));
            if (got == pending_.front()) {
                pending_.pop_front();
                unsure_.clear();  // the line's older bytes came before it
            } else if (!takeUnsure(got)) {
                fault("the ring gives " + got + " where the engine sent " + pending_.front());
            }
        }
        uint32_t type = 0;
        while (!unsure_.empty() && kvxGetAsyncResult(&type, nullptr) == 0 &&
               type == KVX_RESULT_DECODE) {
            const std::string got = nextDecode(std::chrono::milliseconds(0));
            if (!takeUnsure(got))
                fault("the ring gives " + got + ", which the engine did not send");
        }
        if (kvxGetAsyncResult(&type, nullptr) != KVX_ERR_NO_IMAGE)
            fault("the ring holds a result of type " + std::to_string(type) +
                  (type == KVX_RESULT_DECODE ? " (" + nextDecode(std::chrono::milliseconds(0)) + ")"
                                             : std::string()) +
                  " that nobody sent");
    }

    // The decodes not collected on a connection that ended: each may still
    // come on the next one.
    void endPending() {
        unsure_.insert(unsure_.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }

    // A decode that came from what an ended connection left: it and those
    // before it (which the line lost, or the ended connection read) may come
    // no more.
    bool takeUnsure(const std::string& got) {
        const auto it = std::find(unsure_.begin(), unsure_.end(), got);
        if (it == unsure_.end())
            return false;
        unsure_.erase(unsure_.begin(), it + 1);
        return true;
    }

    void disconnect() {
        if (!heldCurrent_)
            collect();
        // A call made while the end waits for the held callback is told at
        // once that there is no connection.
        std::atomic<uint32_t> during{99};
        std::thread other;
        if (heldCurrent_)
            other = std::thread([&] {
                within([] { return talvane::ConnectionEnding(); }, std::chrono::seconds(5));
                BeeperConfig beeper{sizeof beeper, 0x7, 0, 0, 0, 0};
                during = kvxReadConfigItem(1, KVX_ITEM_BEEPER, &beeper);
            });
        b_.clock.hurried = heldCurrent_;
        const uint32_t result = kvxDisconnect();
        b_.clock.hurried = false;
        if (other.joinable()) {
            other.join();
            expect(during, KVX_ERR_NOT_CONNECTED, "a call during the disconnection");
        }
        expect(result, heldCurrent_ ? KVX_ERR_STOP_THREAD : 0, "the disconnection");
        if (heldCurrent_)
            leftHeld_ = true;
        heldCurrent_ = false;
        connected_ = false;
        endPending();
    }

    void expect(uint32_t got, uint32_t wanted, const std::string& what) {
        if (got != wanted)
            fault(what + " gives " + std::to_string(got) + ", not " + std::to_string(wanted));
    }

    void fault(const std::string& what) {
        std::fprintf(stderr, "step %d: %s\n", steps_, what.c_str());
        gate().release();
        fuzz::check(false);
    }

    Bench& b_;
    bool connected_ = false;
    bool callbackSet_ = false;
    bool heldCurrent_ = false;         // the current connection's thread is held in the callback
    bool leftHeld_ = false;            // a thread left by an ended connection is
    std::deque<std::string> pending_;  // sent on this connection, not collected yet
    std::deque<std::string> unsure_;   // sent on one that ended, not collected there
    int decodes_ = 0;
    int steps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    Run run(bench());
    run.connect();
    for (int n = 0; n < kSteps && in.size > 0; ++n)
        run.step(in.take());
    run.finish();
    return 0;
}
