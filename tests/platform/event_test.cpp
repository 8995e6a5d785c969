/*
 * Tests platform::Event as a manual-reset flag that stays set until reset, and whose wait runs on
 * an injected clock, so a VirtualClock advances through time-outs and scheduled callbacks without
 * real sleeping.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(Event, ManualResetStaysSetForEveryWaiter) {
    platform::Event e;
    ASSERT_TRUE(e.valid());
    EXPECT_FALSE(e.isSet());
    e.set();
    e.set();
    EXPECT_TRUE(e.isSet());
    EXPECT_TRUE(e.isSet()) << "looking does not consume it";
    e.reset();
    EXPECT_FALSE(e.isSet()) << "one reset clears any number of sets";
    EXPECT_TRUE(platform::Event(true).isSet());
}

TEST(Event, WaitRunsOnTheInjectedClock) {
    platform::VirtualClock clock;
    platform::Event e;
    EXPECT_FALSE(e.wait(clock, 250ms));
    EXPECT_EQ(clock.elapsed(), 250ms);

    clock.schedule(40ms, [&] { e.set(); });
    EXPECT_TRUE(e.wait(clock, 250ms));
    // 250 ms from the first wait plus the 40 ms until the scheduled set gives 290 ms, not 500.
    EXPECT_EQ(clock.elapsed(), 290ms) << "returns as soon as the event is set";
    EXPECT_TRUE(e.wait(clock, 0ms));
}

}  // namespace
