/*
 * Exercises the choice of renderer, the screen dump, and the console's speaker, cursor and colour
 * state. The tests share one screen: they write through outText or the console calls, then read
 * cells back with screenText and screenColour or read the dump files. resetScreen comes before any
 * text is written, since position, colour and contents carry over from call to call.
 */
#include "platform/console_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/platform_messages.h"
#include "support/test_support.h"

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
std::string fileText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class CountingRenderer : public NullRenderer {
  public:
    // The count lives in the test because setRenderer takes ownership of the renderer; the int
    // must outlive it.
    explicit CountingRenderer(int* bells) : bells_(bells) {}
    void bell() override { ++*bells_; }

  private:
    int* bells_;
};

}  // namespace

TEST(ConsoleSetup, NoneRunsHeadlessWithAnyRowCount) {
    EXPECT_FALSE(selectRenderer(true, "xterm"));
    EXPECT_FALSE(selectRenderer(true, ""));
    EXPECT_EQ(setTextRows(43), 43);
    EXPECT_EQ(screen().rows(), 43);
    EXPECT_EQ(setTextRows(50), 50);
    EXPECT_EQ(setTextRows(25), 25);
    // Under ctest standard output is no terminal: headless as well.
    if (!isatty(STDOUT_FILENO)) {
        EXPECT_FALSE(selectRenderer(false, "xterm"));
    }
}

TEST(ConsoleSetup, ScreenDumpIsWrittenOnlyWhenAskedFor) {
    std::string dir = makeTempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    resetScreen(3);
    setTextPosition(1, 1);
    setTextColor(12);
    outText("Warn");
    setTextPosition(2, 3);
    setTextColor(14 | 0x10);
    outText("Hi");
    EXPECT_TRUE(writeScreenDumpIfAsked(""));
    EXPECT_EQ(fileText("screen.txt"), "");
    EXPECT_TRUE(writeScreenDumpIfAsked("screen.txt"));
    EXPECT_EQ(fileText("screen.txt"), "Warn\n  Hi\n\n");
    std::string colour = fileText("screen.txt.colour");
    std::string row1 = "Warn" + std::string(76, ' ');
    std::string colours1 = "cccc" + std::string(76, '7');
    // A row is dumped as 80 characters and a newline, then 80 colour digits and a newline, 162 in
    // total. Row 2's colours therefore start at 162 + 81. Colour 12 shows as a small c, while 14
    // with the blink bit 0x10 shows as a capital E.
    EXPECT_EQ(colour.substr(0, 162), row1 + "\n" + colours1 + "\n");
    EXPECT_EQ(colour.substr(162 + 81, 81), "77EE" + std::string(76, '7') + "\n");
    clearPlatformWarnings();
    EXPECT_FALSE(writeScreenDumpIfAsked(dir + "/no/such/dir/s.txt"));
    ASSERT_EQ(platformWarnings().size(), 1u);
    EXPECT_NE(platformWarnings()[0].find("TRACKSCREENDUMP"), std::string::npos);
    if (chdir("/") != 0) ADD_FAILURE();
    std::system(("rm -rf " + dir).c_str());
}

TEST(Console, SpeakerKeepsItsStateAndRingsOncePerTone) {
    int bells = 0;
    resetScreen();
    setRenderer(std::make_unique<CountingRenderer>(&bells));
    speakerOff();
    // Earlier tones may have been counted, so starts is compared with this base. Repeating
    // speakerOn at 1500 adds nothing, but after speakerOff the same tone counts as new and rings
    // again.
    unsigned starts = speakerState().starts;
    speakerOn(1500);
    speakerOn(1500);
    EXPECT_TRUE(speakerState().on);
    EXPECT_EQ(speakerState().hz, 1500);
    EXPECT_EQ(speakerState().starts, starts + 1);
    EXPECT_EQ(bells, 1);
    speakerOff();
    EXPECT_FALSE(speakerState().on);
    speakerOn(1500);
    EXPECT_EQ(bells, 2);
    speakerOff();
    resetScreen();
}

TEST(Console, ControlCharactersThroughTheConsoleMoveTheCursor) {
    resetScreen();
    setTextPosition(4, 3);
    consolePrint("ab\tc\bd");
    EXPECT_EQ(screenText(4, 3, 2), "ab");
    EXPECT_EQ(screenText(4, 9, 1), "d");  // the tab went to column 9; c was overwritten
    // The tab stop after column 73 would be 81, so the cursor is held at the last column.
    setTextPosition(4, 77);
    consolePutChar('\t');
    EXPECT_EQ(getTextPosition().column, 80);
}

TEST(Console, ColourKeepsBlinkAndDropsHigherBitsAndCursorShapesAreKept) {
    resetScreen();
    setTextColor(0xFC);  // bits above blink are ignored
    setTextPosition(1, 1);
    outText("x");
    EXPECT_EQ(screenColour(1, 1), 0x1C);
    for (int shape : {0x2000, 7, 0x0707}) {
        setCursorShape(shape);
        EXPECT_EQ(screen().cursorShape, shape);
    }
    setTextWrap(true);
    setTextPosition(2, 79);
    outText("abc");
    EXPECT_EQ(screenText(2, 79, 2), "ab");
    EXPECT_EQ(screenText(3, 1, 1), "c");
    setTextWrap(false);
}
