#include "ui/keys.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_loop.h"
#include "decode/frame_decoder.h"
#include "keys_fixture.h"
#include "startup/startup.h"
#include "ui/scrlog.h"

namespace {

const std::string kMenu0 =
    "D=Delay I,G,P=edit V=Verbose n=seekNew m,M=manhold h=Hold/srch space=More";
const std::string kMenu1 = "f=FrmInd Radio Save ESC,Q=QuitMenu Cfg Options Thresh space=More";
const std::string kQuit =
    "enter X to quit without saving, <esc> to resume, or Q to save and quit " +
    std::string(10, ' ');

std::string readFile(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using KeyCommandTest = KeysTest;

TEST_F(KeyCommandTest, MainMenuPagesShowEachToggleByTheCaseOfItsLetter) {
    EXPECT_EQ(row79(42), pad79(kMenu0));
    EXPECT_EQ(screenColour(42, 1), 2);
    EXPECT_EQ(screen().cursorShape, 0x2000);
    press(' ');
    EXPECT_EQ(row79(42), pad79(kMenu1));
    press('f');
    EXPECT_EQ(row79(42), pad79("F" + kMenu1.substr(1)));
    press(' ');
    press('v');
    press('N');
    EXPECT_EQ(row79(42).substr(0, 48), "D=Delay I,G,P=edit v=Verbose N=seekNew m,M=manho");
    EXPECT_EQ(verbose, 0);
    EXPECT_EQ(seekNew, 1);
    EXPECT_EQ(uiMode, MainMenu);
}

TEST_F(KeyCommandTest, DelayKeySwitchesOffAndBackToTwoSeconds) {
    press('d');
    EXPECT_EQ(delayMessages, 0);
    EXPECT_EQ(row(42)[0], 'd');
    press('D');
    EXPECT_EQ(delayMessages, 132);
    EXPECT_EQ(row(42)[0], 'D');
}

TEST_F(KeyCommandTest, MenuCommandsClearTheResponseLine) {
    writeAt(43, 1, 7, "old response");
    press('v');
    EXPECT_EQ(row79(43), std::string(79, ' '));
    EXPECT_EQ(screenColour(43, 1), 2);
}

// Commands that need a system do nothing at all without one, the menu line
// included; the others work.
TEST_F(KeyCommandTest, WithoutASystemOnlyTheSystemCommandsAreDead) {
    dropSystem();
    struct Key {
        int code;
        bool extended;
    };
    const Key dead[] = {{'h', false}, {'H', false}, {scan::kUp, true}, {scan::kDown, true},
                        {'g', false}, {'i', false}, {'p', false},      {'m', false},
                        {'M', false}, {'s', false}, {'S', false}};
    for (const Key& k : dead) {
        writeAt(42, 1, 7, "marker42");
        writeAt(43, 1, 7, "marker43");
        if (k.extended)
            pressExtended(k.code);
        else
            press(k.code);
        EXPECT_EQ(row(42).substr(0, 8), "marker42") << k.code;
        EXPECT_EQ(row(43).substr(0, 8), "marker43") << k.code;
        EXPECT_EQ(uiMode, MainMenu) << k.code;
    }
    press('d');
    EXPECT_EQ(delayMessages, 0);
    EXPECT_EQ(row(42)[0], 'd');
    press('f');
    EXPECT_EQ(frameIndicator, 1);
    press('r');
    EXPECT_EQ(uiMode, RadioMenu);
    press(27);
    press('c');
    EXPECT_EQ(uiMode, SlicerMenu);
    press('q');
    press('o');
    EXPECT_EQ(uiMode, OptionsMenu);
    press('s');  // no log window to redraw
    EXPECT_EQ(options.optionCode('s'), 'n');
    press('Q');
    press('t');
    EXPECT_EQ(uiMode, ThresholdEntry);
    press(27);
    press('q');
    EXPECT_EQ(uiMode, QuitConfirm);
}

TEST_F(KeyCommandTest, QuitWithoutSystemExitsCleanly) {
    dropSystem();
    press('Q');
    EXPECT_EXIT(press('X'), ::testing::ExitedWithCode(0), "");
}

TEST_F(KeyCommandTest, QuitPromptAndResume) {
    press(27);
    EXPECT_EQ(uiMode, QuitConfirm);
    EXPECT_EQ(row79(42), kQuit.substr(0, 79));
    EXPECT_EQ(screenColour(42, 1), 12);
    press('z');
    EXPECT_EQ(uiMode, QuitConfirm);
    press(27);
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(row79(42), pad79(kMenu0));
}

// Q quits through the exit clean-up, whose teardown writes the files; X first
// switches saving off.
TEST_F(KeyCommandTest, QuitAnswersSaveOrNot) {
    Designation* g = sys->lookupGroup(0x0420);
    std::snprintf(g->title, sizeof g->title, "Fire Dispatch");
    sys->saveOnClose = 1;
    auto quitWith = [this](int answer) {
        scanner = nullptr;  // the clean-up deletes the program's scanner; this one is ours
        std::atexit(atExitCleanup);
        press('q');
        press(answer);
    };
    EXPECT_EXIT(quitWith('x'), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists("1234Grp.txt"));
    EXPECT_EXIT(quitWith('Q'), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(readFile("1234Grp.txt").find("Fire Dispatch"), std::string::npos);
}

TEST_F(KeyCommandTest, SaveReportsOnTheResponseLineAndKeepsTheMenuLine) {
    sys->lookupGroup(0x0420);
    writeAt(42, 1, 7, "marker42");
    press('s');
    EXPECT_EQ(row(43).substr(0, 36), "Saved 1 Groups, 0 Radios, 0 Patches ");
    EXPECT_EQ(row(42).substr(0, 8), "marker42");
    EXPECT_TRUE(std::filesystem::exists("1234Grp.txt"));
}

TEST_F(KeyCommandTest, FrameIndicatorKeyBlanksItsCellsWhenSwitchedOff) {
    // Switched on, the indicator is marked stale so the main loop draws it anew.
    FrameDecoder decoder(9600);
    decoder.frameSync = 1;
    frameDecoder = &decoder;
    frameSyncShown = 1;
    press('f');
    frameDecoder = nullptr;
    EXPECT_EQ(frameIndicator, 1);
    EXPECT_EQ(frameSyncShown, 0);
    writeAt(1, 51, 7, "*@");
    press('F');
    EXPECT_EQ(frameIndicator, 0);
    EXPECT_EQ(row(1).substr(50, 2), "  ");
}

TEST_F(KeyCommandTest, HoldKeysUseTheMonitoredChannel) {
    Designation* a = sys->lookupGroup(0x0100);
    Designation* b = sys->lookupGroup(0x0200);
    Designation* c = sys->lookupGroup(0x0300);
    callOn(1, a);
    callOn(4, b);
    callOn(6, c);
    monitor(4);
    press('h');
    EXPECT_EQ(sys->holdMode, 1);
    EXPECT_EQ(sys->held, b);
    EXPECT_EQ(row(42)[51], 'H');
    EXPECT_EQ(row(3).substr(16, 20), "Holding: Group=0200 ");
    press('h');
    EXPECT_EQ(sys->holdMode, 0);
    EXPECT_EQ(row(42)[51], 'h');

    // Down from search holds the current call first, then steps on.
    monitor(4);
    pressExtended(scan::kDown);
    EXPECT_EQ(sys->holdMode, 1);
    EXPECT_EQ(sys->held, c);
    monitor(6);
    pressExtended(scan::kUp);
    EXPECT_EQ(sys->held, b);
}

// 14 (Ctrl+N) starts an extended key like 0; the next code decides, even when it
// arrives later.
TEST_F(KeyCommandTest, ExtendedKeyStarts) {
    Designation* a = sys->lookupGroup(0x0100);
    Designation* b = sys->lookupGroup(0x0200);
    callOn(1, a);
    callOn(3, b);
    monitor(1);
    pushKey(14);
    pushKey(scan::kDown);
    handleKey();
    EXPECT_EQ(sys->held, b);

    monitor(3);
    pushKey(14);
    handleKey();
    EXPECT_EQ(sys->held, b);
    pushKey(scan::kDown);
    handleKey();
    EXPECT_EQ(sys->held, a);

    // An unknown scan code ends the handling: it is not taken as a key of its own.
    pushKey(0);
    pushKey('v');
    handleKey();
    EXPECT_EQ(verbose, 1);
    EXPECT_FALSE(keyHit());
    // Home and End have no command anywhere.
    pressExtended(scan::kHome);
    pressExtended(scan::kEnd);
    EXPECT_EQ(uiMode, MainMenu);
}

TEST_F(KeyCommandTest, UnknownModeIgnoresKeys) {
    uiMode = 9;
    press('v');
    EXPECT_EQ(verbose, 1);
    uiMode = MainMenu;
}

TEST_F(KeyCommandTest, RadioMenuStepsTheLevelsWithinTheirLimits) {
    radio.volume = 251;
    radio.squelch = 4;
    press('r');
    EXPECT_EQ(uiMode, RadioMenu);
    const std::string menu =
        "V=Volume (251), s=Squelch (4), +=Increment, -=Decrement, <esc>,Q=MainMenu";
    EXPECT_EQ(row79(42), pad79(menu));
    press('+');
    EXPECT_EQ(radio.volume, 255);
    press('-');
    EXPECT_EQ(radio.volume, 250);
    press('s');
    press('-');
    EXPECT_EQ(radio.squelch, 0);
    press('+');
    press('+');
    EXPECT_EQ(radio.squelch, 10);
    EXPECT_EQ(radio.sent, (std::vector<std::string>{"V255", "V250", "S0", "S5", "S10"}));
    EXPECT_EQ(row79(42).substr(0, 30), "v=Volume (250), S=Squelch (10)");
    press('x');
    EXPECT_EQ(uiMode, RadioMenu);
    press('Q');
    EXPECT_EQ(uiMode, MainMenu);
    EXPECT_EQ(row79(42), pad79(kMenu0));
}

TEST_F(KeyCommandTest, SlicerMenuSwitchesTheFrameIndicatorOnForItsTime) {
    writeAt(1, 51, 7, "xx");
    press('c');
    EXPECT_EQ(frameIndicator, 1);
    EXPECT_EQ(row79(42),
              pad79("m=change slicer mode[NORMAL], p=change slicer pin[CTS], <esc>,Q=MainMenu"));
    press('m');
    EXPECT_EQ(slicerInvert, 1);
    EXPECT_EQ(row(42).substr(0, 28), "m=change slicer mode[INVERT]");
    const std::uint8_t masks[] = {0x20, 0x80, 0x10};
    const char* names[] = {"DSR", "DCD", "CTS"};
    for (int i = 0; i < 3; ++i) {
        press('P');
        EXPECT_EQ(slicerPinMask.load(), masks[i]);
        EXPECT_EQ(row(42).substr(50, 3), names[i]);
    }
    press(27);
    EXPECT_EQ(frameIndicator, 0);
    EXPECT_EQ(row(1).substr(50, 2), "  ");
    EXPECT_EQ(uiMode, MainMenu);

    // Already on: it stays on.
    press('f');
    press('c');
    press('q');
    EXPECT_EQ(frameIndicator, 1);

    // A mask of none of the three names DCD and is not stepped.
    slicerPinMask.store(0x40);
    press('c');
    EXPECT_EQ(row(42).substr(50, 3), "DCD");
    press('p');
    EXPECT_EQ(slicerPinMask.load(), 0x40);
    press(27);
}

TEST_F(KeyCommandTest, OptionsMenuTakesLowerCaseLettersOnly) {
    press('o');
    EXPECT_EQ(row79(42),
              "Aff=ign Diag=ign Ptch=ign Call=ign Emrg=ign Life=003 Neigh=ign Fmt=Hex Scrl=rev");
    press('A');
    EXPECT_EQ(options.optionCode('a'), 'i');
    press('a');
    EXPECT_EQ(options.optionCode('a'), 's');
    EXPECT_EQ(row(42).substr(0, 7), "Aff=scr");
    press('f');
    EXPECT_EQ(row(42).substr(63, 7), "Fmt=Dec");
    press('z');
    press(27);
    EXPECT_EQ(uiMode, MainMenu);
}

TEST_F(KeyCommandTest, ScrollOptionRedrawsTheLogAtOnce) {
    sys->detailLog->addLine("older");
    sys->detailLog->addLine("newer");
    const int first = sys->detailLog->firstRow;
    const int last = first + sys->detailLog->maxrows - 1;
    ASSERT_EQ(row(first).substr(0, 5), "newer");
    press('o');
    press('s');
    EXPECT_EQ(options.optionCode('s'), 'n');
    EXPECT_EQ(row(last).substr(0, 5), "newer");
    EXPECT_EQ(row(last - 1).substr(0, 5), "older");
}

TEST_F(KeyCommandTest, ThresholdEntryShowsPromptAndCursor) {
    press('t');
    EXPECT_EQ(uiMode, ThresholdEntry);
    EXPECT_EQ(row(42).substr(0, 53), "set scan threshold: priority <= 50 can be monitored  ");
    EXPECT_EQ(screenColour(42, 33), 7);
    EXPECT_EQ(screenColour(42, 1), 2);
    EXPECT_EQ(screen().cursorShape, 7);
    EXPECT_EQ(screen().cursorRow, 42);
    EXPECT_EQ(screen().cursorCol, 33);
    press('7');
    EXPECT_EQ(screen().cursorCol, 34);
}

// Typing overwrites the old value from the left.
TEST_F(KeyCommandTest, ThresholdEntryCommits) {
    struct Case {
        const char* keys;
        int expected;
        bool confirmed;
    } cases[] = {
        {"7\r", 70, true}, {"7 ", 7, true},     {"34", 34, true},
        {"  ", 50, false}, {"\x1b", 50, false}, {"9\t", 90, true},
        {"1\n", 10, true}, {"x5\r", 50, true},  // x is ignored; 5 over 50 leaves 50
    };
    for (const Case& c : cases) {
        scanThreshold = 50;
        writeAt(43, 1, 7, "marker");
        press('t');
        type(c.keys);
        EXPECT_EQ(scanThreshold, c.expected) << c.keys;
        EXPECT_EQ(uiMode, MainMenu) << c.keys;
        if (c.confirmed) {
            char text[100];
            std::snprintf(text, sizeof text,
                          "Scan Threshold set. Audio will not be monitored for prty > %d    ",
                          c.expected);
            EXPECT_EQ(row(43).substr(0, std::strlen(text)), text) << c.keys;
        } else {
            EXPECT_EQ(row79(43), std::string(79, ' ')) << c.keys;
        }
    }
}

TEST_F(KeyCommandTest, IdCommandsOpenTheirPrompts) {
    struct Case {
        int key;
        UiMode mode;
        const char* text;
    } cases[] = {
        {'g', EditIdPrompt, "Group ID: 0x____ (to edit)"},
        {'I', EditIdPrompt, "Radio ID: 0x____ (to edit)"},
        {'p', EditIdPrompt, "Patch ID: 0x____ (to edit)"},
        {'m', HoldIdPrompt, "Group ID: 0x____ (to hold - use upper-case 'M' for Patch Hold)"},
        {'M', HoldIdPrompt, "Patch ID: 0x____ (to hold - use lower-case 'm' for Group Hold)"},
    };
    for (const Case& c : cases) {
        press(c.key);
        EXPECT_EQ(uiMode, c.mode) << c.text;
        EXPECT_EQ(row(42).substr(0, std::strlen(c.text)), c.text);
        EXPECT_EQ(holdIsPatch, c.key == 'M' ? 1 : 0) << c.text;
        press(27);
        EXPECT_EQ(uiMode, MainMenu);
    }
}

}  // namespace

namespace {

using OptionLettersTest = KeysTest;

TEST_F(OptionLettersTest, LettersFollowTheToggleKeys) {
    EXPECT_STREQ(optionLetters(), "nVDf");
    press('n');
    press('v');
    press('d');
    press('f');
    EXPECT_STREQ(optionLetters(), "NvdF");
}

TEST_F(OptionLettersTest, ApplyingLettersSetsTheTogglesAndRedrawsTheMenu) {
    writeAt(43, 1, 7, "kept");
    applyOptionLetters("NvdF");
    EXPECT_EQ(seekNew, 1);
    EXPECT_EQ(verbose, 0);
    EXPECT_EQ(delayMessages, 0);
    EXPECT_EQ(frameIndicator, 1);
    EXPECT_EQ(row(42).substr(0, 40), "d=Delay I,G,P=edit v=Verbose N=seekNew m");
    EXPECT_EQ(row(43).substr(0, 4), "kept");

    // Other characters are skipped; the last letter of a toggle wins.
    writeAt(1, 51, 7, "*@");
    applyOptionLetters("x D-V n?f");
    EXPECT_EQ(seekNew, 0);
    EXPECT_EQ(verbose, 1);
    EXPECT_EQ(delayMessages, 132);
    EXPECT_EQ(frameIndicator, 0);
    EXPECT_EQ(row(1).substr(50, 2), "  ");
    EXPECT_STREQ(optionLetters(), "nVDf");
}

}  // namespace
