#include "trunk/repeated_commands.h"

#include <gtest/gtest.h>

namespace {

constexpr Seconds kStart = 1700000000;

TEST(RepeatedCommands, TheSameCommandIsNewsOnlyAfterAChangeOrALongPause) {
    RepeatedCommands r;
    EXPECT_TRUE(r.isNew(8391, 0, 0, kStart));
    EXPECT_FALSE(r.isNew(8391, 0, 0, kStart));
    // Every hearing renews the window.
    EXPECT_FALSE(r.isNew(8391, 0, 0, kStart + RepeatedCommands::kRepeatWindow));
    EXPECT_FALSE(r.isNew(8391, 0, 0, kStart + 2 * RepeatedCommands::kRepeatWindow));
    // Another kind of command to the unit is told apart; another value is a change.
    EXPECT_TRUE(r.isNew(8391, 1, 0, kStart + 2 * RepeatedCommands::kRepeatWindow));
    EXPECT_TRUE(r.isNew(8391, 0, 3, kStart + 2 * RepeatedCommands::kRepeatWindow));
    EXPECT_TRUE(r.isNew(8391, 0, 0, kStart + 2 * RepeatedCommands::kRepeatWindow));
    // One second past the window: news again.
    EXPECT_TRUE(r.isNew(8391, 0, 0, kStart + 3 * RepeatedCommands::kRepeatWindow + 1));
}

// More units than it keeps: the one unheard the longest is forgotten, the others
// stay repeats.
TEST(RepeatedCommands, AFullMemoryForgetsTheUnitUnheardLongest) {
    RepeatedCommands r;
    for (std::uint32_t unit = 1; unit <= RepeatedCommands::kKept; ++unit)
        EXPECT_TRUE(r.isNew(unit, 0, 0, kStart + unit));
    EXPECT_FALSE(r.isNew(1, 0, 0, kStart + 40));    // unit 1 heard again: now the newest
    EXPECT_TRUE(r.isNew(1000, 0, 0, kStart + 41));  // takes unit 2's place
    EXPECT_FALSE(r.isNew(1, 0, 0, kStart + 42));
    EXPECT_FALSE(r.isNew(3, 0, 0, kStart + 42));
    EXPECT_TRUE(r.isNew(2, 0, 0, kStart + 43));
}

}  // namespace
