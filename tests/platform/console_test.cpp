/*
 * Checks how text lands in screen cells: outText stores characters with the current colour, while
 * consolePrint obeys CR and LF and leaves colours already in the cells alone.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(Console, OutTextCutsAtColumn80WithoutWrap) {
    resetScreen();
    setTextPosition(5, 78);
    setTextColor(12);
    // Columns 78 to 80 take abc; def is dropped, not carried to row 6.
    outText("abcdef");
    EXPECT_EQ(screenText(5, 78, 3), "abc");
    EXPECT_EQ(screenText(6, 1, 3), "   ");
    EXPECT_EQ(screenColour(5, 80), 12);
}

TEST(Console, ConsolePrintKeepsColoursAndHonoursCrLf) {
    resetScreen();
    setTextPosition(3, 10);
    setTextColor(14);
    outText("xx");
    setTextPosition(3, 10);
    setTextColor(2);
    consolePrint("ab\r\ncd");
    EXPECT_EQ(screenText(3, 10, 2), "ab");
    EXPECT_EQ(screenColour(3, 10), 14);  // colour already there stays
    EXPECT_EQ(screenText(4, 1, 2), "cd");
}

TEST(Console, PositionIsClippedAndControlBytesAreShownVisibly) {
    resetScreen();
    setTextPosition(99, 0);
    EXPECT_EQ(getTextPosition().row, 43);
    EXPECT_EQ(getTextPosition().column, 1);
    setTextPosition(1, 1);
    // ESC and DEL take one cell each as a question mark, so seven bytes fill seven cells.
    outText("a\x1b[2Jb\x7f");
    EXPECT_EQ(screenText(1, 1, 7), "a?[2Jb?");
}
