/*
 * Checks the clock in the two modes that clockInit chooses. Live, it follows std::time whatever
 * ticks are added; in replay it starts from the given text and moves on with clockAdvanceTicks,
 * 1193182 ticks to the second. Each test calls clockInit before reading, because the mode and the
 * ticks are shared state.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/platform_messages.h"

TEST(Clock, LiveIsTheCalendar) {
    clockInit(false);
    EXPECT_FALSE(clockIsVirtual());
    Seconds before = std::time(nullptr);
    Seconds t = clockRead();
    EXPECT_GE(t, before);
    EXPECT_LE(t, std::time(nullptr));
    clockAdvanceTicks(1193182ull * 100);
    EXPECT_LE(clockRead(), std::time(nullptr));
}

TEST(Clock, ReplayStartsAtTrackClockAndAdvancesWithTicks) {
    clockInit(true, "1000000000");
    EXPECT_TRUE(clockIsVirtual());
    EXPECT_EQ(clockRead(), 1000000000);
    clockAdvanceTicks(596591);  // half a second
    EXPECT_EQ(clockRead(), 1000000000);
    clockAdvanceTicks(596591);
    EXPECT_EQ(clockRead(), 1000000001);
    // One tick short of four more seconds still reads 1000000004, because part seconds are kept
    // but rounded down; the next tick completes the fifth.
    clockAdvanceTicks(1193182ull * 4 - 1);
    EXPECT_EQ(clockRead(), 1000000004);
    clockAdvanceTicks(1);
    EXPECT_EQ(clockRead(), 1000000005);
}

TEST(Clock, ReplayWithoutOrWithABadTrackClockStartsNow) {
    clearPlatformWarnings();
    for (const char* v :
         {"", "soon", "12x", "-5", "9223372036854775807", "99999999999999999999", "253402300800"}) {
        Seconds before = std::time(nullptr);
        clockInit(true, v);
        EXPECT_GE(clockRead(), before) << v;
        EXPECT_LE(clockRead(), std::time(nullptr));
    }
    EXPECT_EQ(platformWarnings().size(), 6u);
}

TEST(Clock, ReplayMayStartAtTheLastSecondOfTheYear9999) {
    clockInit(true, "253402300799");
    EXPECT_EQ(clockRead(), 253402300799);
    clockAdvanceTicks(1193182ull * 3);
    EXPECT_EQ(clockRead(), 253402300802);
    EXPECT_EQ(clockReadMs(), 253402300802000);
}
