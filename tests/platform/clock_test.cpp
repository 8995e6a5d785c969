/*
 * Tests a simulated clock whose sleep moves time forward at once and runs due timers as it passes
 * them, plus the real steady clock and the sleepWhile helper. A VirtualClock keeps a current time
 * and a queue of timers: schedule returns an id that cancel accepts only once, pendingTimers
 * counts what is left, and elapsed reports the time slept since construction. sleepWhile splits a
 * wait into steps and checks its condition between them.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using platform::VirtualClock;

// The sleeps add up to exactly a minute: 200 × 10 ms = 2 s, 3 × 1.5 s = 4.5 s, plus 53.5 s gives
// 60 s.
TEST(VirtualClock, SixtySecondsOfWaitsTakeNoRealTime) {
    VirtualClock clock;
    const auto realStart = std::chrono::steady_clock::now();
    const auto start = clock.now();
    // A retry loop of the kind the transfer roads run: 200 polls of 10 ms,
    // three tries of 1.5 s, then a long settle.
    for (int i = 0; i < 200; ++i)
        clock.sleep(10ms);
    for (int i = 0; i < 3; ++i)
        clock.sleep(1500ms);
    clock.sleep(53500ms);
    EXPECT_EQ(clock.now() - start, 60s);
    EXPECT_EQ(clock.elapsed(), 60s);
    // A real-time bound far below the simulated minute shows that sleep never blocks the thread.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 500ms);
}

TEST(VirtualClock, TimersFireInTimeOrderWhileSleeping) {
    VirtualClock clock;
    std::vector<std::pair<int, VirtualClock::Duration>> fired;
    const auto t0 = clock.now();
    clock.schedule(30ms, [&] { fired.push_back({3, clock.now() - t0}); });
    clock.schedule(10ms, [&] { fired.push_back({1, clock.now() - t0}); });
    // Two timers due at the same moment fire in the order they were scheduled, so 1 comes before
    // 2.
    clock.schedule(10ms, [&] { fired.push_back({2, clock.now() - t0}); });
    // Twenty milliseconds pass the 10 ms timers but not the 30 ms one, which stays queued.
    clock.sleep(20ms);
    ASSERT_EQ(fired.size(), 2u);
    // Each callback sees now() at its own due time, 10 ms, not at the sleep's end at 20 ms.
    EXPECT_EQ(fired[0], std::make_pair(1, VirtualClock::Duration(10ms)));
    EXPECT_EQ(fired[1], std::make_pair(2, VirtualClock::Duration(10ms)));
    EXPECT_EQ(clock.now() - t0, 20ms);
    clock.sleep(100ms);
    ASSERT_EQ(fired.size(), 3u);
    // The second sleep runs to 120 ms, yet the late timer saw exactly 30 ms.
    EXPECT_EQ(fired[2].second, 30ms);
}

TEST(VirtualClock, TimerMayScheduleAnotherThatFiresInTheSameSleep) {
    VirtualClock clock;
    int count = 0;
    clock.schedule(5ms, [&] {
        ++count;
        // Scheduled at 5 ms, this timer is due at 10 ms, which still falls inside the 10 ms sleep,
        // so it fires in the same sleep and the queue ends empty.
        clock.schedule(5ms, [&] { ++count; });
    });
    clock.sleep(10ms);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(VirtualClock, CancelledTimerNeverFires) {
    VirtualClock clock;
    bool fired = false;
    const auto id = clock.schedule(1ms, [&] { fired = true; });
    EXPECT_TRUE(clock.cancel(id));
    // A second cancel of the same id reports false.
    EXPECT_FALSE(clock.cancel(id));
    clock.sleep(1s);
    EXPECT_FALSE(fired);
}

TEST(VirtualClock, NegativeSleepDoesNotMoveTimeBackwards) {
    VirtualClock clock;
    const auto t = clock.now();
    clock.sleep(-5ms);
    EXPECT_EQ(clock.now(), t);
}

TEST(SteadyClock, SleepWaitsAtLeastTheAskedTime) {
    auto& clock = platform::steadyClock();
    const auto t = clock.now();
    clock.sleep(2ms);
    EXPECT_GE(clock.now() - t, 2ms);
}

// A sleep that a condition may end: it ends within one step of the
// condition failing, and reports whether it slept the whole time.
TEST(SleepWhile, EndsWithinAStepOfItsConditionFailing) {
    struct Row {
        const char* name;
        // holdsFor counts how many looks return true before the first false.
        int holdsFor;  // how many looks the condition holds; -1: always
        bool whole;
        std::chrono::milliseconds slept;
    };
    const Row rows[] = {
        {"always holds", -1, true, 120ms},
        {"fails at once", 0, false, 0ms},
        {"fails after two steps", 2, false, 100ms},
        {"fails at the very end", 3, false, 120ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::VirtualClock clock;
        int looks = 0;
        const auto start = clock.now();
        const bool whole = platform::sleepWhile(
            clock, 120ms, [&] { return row.holdsFor < 0 || looks++ < row.holdsFor; }, 50ms);
        EXPECT_EQ(whole, row.whole);
        EXPECT_EQ(clock.now() - start, row.slept);
    }
    platform::VirtualClock clock;
    // An empty std::function counts as no condition: the whole time is slept and true is returned.
    EXPECT_TRUE(platform::sleepWhile(clock, 30ms, {}, 50ms)) << "no condition";
}
