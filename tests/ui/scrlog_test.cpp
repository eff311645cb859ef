#include "ui/scrlog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/option_line.h"
#include "support/test_support.h"

namespace {

void noKeyboard() {
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
}

std::string dashed(int left, const std::string& text, int right) {
    return std::string(left, '-') + text + std::string(right, '-');
}

const std::string kDetailTitle = dashed(33, " Detail Log ", 34);

std::string padded(const std::string& s) {
    return s + std::string(79 - s.size(), ' ');
}

std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int r = 1; r <= 43; ++r) out.push_back(screen().rowText(r));
    return out;
}

class ScrlogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen();
        options.resetOptions();
    }
    void TearDown() override { options.resetOptions(); }
};

}  // namespace

TEST_F(ScrlogTest, ConstructionDrawsTitleAndBlankWindow) {
    for (int r = 34; r <= 41; ++r) screen().put(r, 5, 'x', 7);
    scrlog log(5, 36);
    EXPECT_EQ(log.maxrows, 5);
    EXPECT_EQ(log.firstRow, 36);
    EXPECT_EQ(screenText(35, 1, 79), kDetailTitle);
    EXPECT_EQ(screenColour(35, 1), 2);
    for (int r = 36; r <= 40; ++r) {
        EXPECT_EQ(screenText(r, 1, 79), std::string(79, ' ')) << r;
        EXPECT_EQ(screenColour(r, 5), 7);
    }
    EXPECT_EQ(screenText(34, 5, 1), "x");
    EXPECT_EQ(screenText(41, 5, 1), "x");
}

TEST_F(ScrlogTest, NewestLineOnTopAndColumn80NeverWritten) {
    scrlog log(5, 36);
    for (int r = 36; r <= 40; ++r) screen().put(r, 80, 'Z', 12);
    log.addLine("first");
    log.addLine("second");
    log.addLine(std::string(85, 'w').c_str());
    EXPECT_EQ(screenText(36, 1, 79), std::string(79, 'w'));
    EXPECT_EQ(screenText(37, 1, 79), padded("second"));
    EXPECT_EQ(screenText(38, 1, 79), padded("first"));
    EXPECT_EQ(screenText(39, 1, 79), std::string(79, ' '));
    for (int r = 36; r <= 40; ++r) EXPECT_EQ(screenText(r, 80, 1), "Z") << r;
    EXPECT_EQ(std::string(log.lines, 80), std::string(80, 'w'));
    EXPECT_EQ(std::string(log.lines + 80, 80), "second" + std::string(74, ' '));
}

TEST_F(ScrlogTest, LineEqualToAnyShownLineIsNotAdded) {
    scrlog log(5, 36);
    log.addLine("alpha");
    log.addLine("beta");
    log.addLine("gamma");
    auto before = rows();
    log.addLine("alpha");                     // not the newest, still shown
    log.addLine("beta                    ");  // equal once padded
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(std::string(log.lines, 5), "gamma");
    // Differences after character 80 do not count.
    log.addLine((std::string(80, 'k') + "one").c_str());
    log.addLine((std::string(80, 'k') + "two").c_str());
    EXPECT_EQ(std::string(log.lines, 80), std::string(80, 'k'));
    EXPECT_EQ(std::string(log.lines + 80, 5), "gamma");
}

TEST_F(ScrlogTest, OldestLineFallsOutAndMayComeBack) {
    scrlog log(5, 36);
    for (const char* t : {"l1", "l2", "l3", "l4", "l5", "l6"}) log.addLine(t);
    EXPECT_EQ(screenText(40, 1, 2), "l2");
    log.addLine("l1");
    EXPECT_EQ(screenText(36, 1, 2), "l1");
    EXPECT_EQ(screenText(40, 1, 2), "l3");
}

TEST_F(ScrlogTest, NrmOrderPutsTheNewestAtTheBottom) {
    scrlog log(5, 36);
    log.addLine("l1");
    log.addLine("l2");
    log.addLine("l3");
    EXPECT_EQ(screenText(36, 1, 2), "l3");
    options.stepOption('s');  // nrm
    log.redraw();
    EXPECT_EQ(screenText(36, 1, 2), "  ");
    EXPECT_EQ(screenText(37, 1, 2), "  ");
    EXPECT_EQ(screenText(38, 1, 2), "l1");
    EXPECT_EQ(screenText(39, 1, 2), "l2");
    EXPECT_EQ(screenText(40, 1, 2), "l3");
    log.addLine("l4");
    EXPECT_EQ(screenText(40, 1, 2), "l4");
    EXPECT_EQ(screenText(37, 1, 2), "l1");
}

struct AutosizeCase {
    int channels;
    int firstRow;
    int maxrows;
};

class ScrlogAutosize : public ScrlogTest, public ::testing::WithParamInterface<AutosizeCase> {};

TEST_P(ScrlogAutosize, EndsOnRow40) {
    const AutosizeCase& c = GetParam();
    scrlog log(5, 36);
    log.addLine("older");
    log.addLine("newest");
    log.autosize(c.channels);
    EXPECT_EQ(log.firstRow, c.firstRow);
    EXPECT_EQ(log.maxrows, c.maxrows);
    EXPECT_EQ(screenText(c.firstRow - 1, 1, 79), kDetailTitle);
    EXPECT_EQ(screenText(c.firstRow, 1, 6), "newest");
    EXPECT_EQ(screenText(c.firstRow + 1, 1, 5), "older");
    EXPECT_EQ(screenText(40, 1, 79), std::string(79, ' '));
}

INSTANTIATE_TEST_SUITE_P(Scrlog, ScrlogAutosize,
                         ::testing::Values(AutosizeCase{-3, 8, 33}, AutosizeCase{0, 8, 33},
                                           AutosizeCase{10, 18, 23}, AutosizeCase{28, 36, 5}),
                         [](const ::testing::TestParamInfo<AutosizeCase>& i) {
                             int n = i.param.channels;
                             return (n < 0 ? "Minus" : "") + std::to_string(n < 0 ? -n : n) +
                                    "Channels";
                         });

TEST_F(ScrlogTest, AutosizeMovesTheTitleAndClearsTheOldOne) {
    scrlog log(5, 36);
    log.autosize(0);
    log.addLine("kept");
    EXPECT_EQ(screenText(35, 1, 79), std::string(79, ' '));  // the old title row went blank
    log.autosize(27);                                        // shrinks, newest lines stay
    EXPECT_EQ(log.firstRow, 35);
    EXPECT_EQ(log.maxrows, 6);
    EXPECT_EQ(screenText(7, 1, 79), std::string(79, ' '));
    EXPECT_EQ(screenText(8, 1, 79), std::string(79, ' '));
    EXPECT_EQ(screenText(34, 1, 79), kDetailTitle);
    EXPECT_EQ(screenText(35, 1, 4), "kept");
}

TEST_F(ScrlogTest, AutosizeToTheCurrentRowDrawsNothing) {
    scrlog log(5, 36);
    log.addLine("line");
    screen().put(35, 1, '#', 12);
    screen().put(36, 1, '#', 12);
    auto before = rows();
    log.autosize(28);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(log.maxrows, 5);
}

TEST_F(ScrlogTest, ResizeAsAChannelLineIsAdded) {
    scrlog log(5, 36);
    log.addLine("a");
    log.addLine("b");
    log.resize(log.maxrows - 1, log.firstRow + 1);
    EXPECT_EQ(log.firstRow, 37);
    EXPECT_EQ(log.maxrows, 4);
    EXPECT_EQ(screenText(35, 1, 79), std::string(79, ' '));
    EXPECT_EQ(screenText(36, 1, 79), kDetailTitle);
    EXPECT_EQ(screenText(37, 1, 1), "b");
    EXPECT_EQ(screenText(38, 1, 1), "a");
    // resize has no minimum of five rows
    log.resize(2, 39);
    EXPECT_EQ(screenText(39, 1, 1), "b");
    EXPECT_EQ(screenText(40, 1, 1), "a");
}

TEST_F(ScrlogTest, DestructorBlanksTitleAndFirstRow) {
    {
        scrlog log(5, 36);
        log.addLine("first row");
        log.addLine("second row");
    }
    EXPECT_EQ(screenText(35, 1, 80), std::string(80, ' '));
    EXPECT_EQ(screenText(36, 1, 80), std::string(80, ' '));
    EXPECT_EQ(screenText(37, 1, 9), "first row");
}

TEST_F(ScrlogTest, ClearRowWritesAllEightyColumnsInTheCurrentColour) {
    for (int c = 1; c <= 80; ++c) screen().put(12, c, 'x', 7);
    setTextColor(4);
    clearRow(12);
    EXPECT_EQ(screenText(12, 1, 80), std::string(80, ' '));
    EXPECT_EQ(screenColour(12, 80), 4);
}

struct TitleCase {
    std::string text;
    std::string shown;
};

class TitleBar : public ScrlogTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleBar, CentredOrCut) {
    screen().put(41, 80, 'Z', 7);
    drawTitleBar(41, GetParam().text.c_str());
    EXPECT_EQ(screenText(41, 1, 79), GetParam().shown);
    EXPECT_EQ(screenColour(41, 1), 2);
    EXPECT_EQ(screenText(41, 80, 1), "Z");
}

INSTANTIATE_TEST_SUITE_P(
    Scrlog, TitleBar,
    ::testing::Values(TitleCase{" Detail Log ", dashed(33, " Detail Log ", 34)},
                      TitleCase{" Command / Response Area ",
                                dashed(27, " Command / Response Area ", 27)},
                      TitleCase{"", std::string(79, '-')},
                      TitleCase{std::string(78, 'a'), std::string(78, 'a') + "-"},
                      TitleCase{std::string(79, 'b'), std::string(79, 'b')},
                      TitleCase{std::string(85, 'c'), std::string(79, 'c')}),
    [](const ::testing::TestParamInfo<TitleCase>& i) {
        return "Length" + std::to_string(i.param.text.size());
    });

struct BadParms {
    int maxrows;
    unsigned firstRow;
    const char* message;
};

class ScrlogParms : public ScrlogTest, public ::testing::WithParamInterface<BadParms> {};

TEST_P(ScrlogParms, Stop) {
    const BadParms& c = GetParam();
    EXPECT_EXIT(
        {
            noKeyboard();
            scrlog log(c.maxrows, c.firstRow);
        },
        ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(Scrlog, ScrlogParms,
                         ::testing::Values(BadParms{1, 36, "screenlog parms - bad maxrows!"},
                                           BadParms{41, 2, "screenlog parms - bad maxrows!"},
                                           BadParms{5, 0, "screenlog parms - bad first row!"},
                                           BadParms{5, 43, "screenlog parms - bad first row!"},
                                           BadParms{40, 8, "screenlog parms - bad first row!"}),
                         [](const ::testing::TestParamInfo<BadParms>& i) {
                             return "Rows" + std::to_string(i.param.maxrows) + "At" +
                                    std::to_string(i.param.firstRow);
                         });

TEST_F(ScrlogTest, LimitsThatAreAccepted) {
    scrlog tall(40, 7);  // 7 + 40 = 47, below 48
    EXPECT_EQ(tall.maxrows, 40);
    scrlog low(2, 45);
    EXPECT_EQ(low.firstRow, 45);
}

TEST_F(ScrlogTest, AutosizeLeavingFewerThanFiveRowsStops) {
    for (int channels : {29, 40, 70000}) {
        EXPECT_EXIT(
            {
                noKeyboard();
                scrlog log(5, 36);
                log.autosize(channels);
            },
            ::testing::ExitedWithCode(1), "scrlog::autosize problem!")
            << channels;
    }
}

TEST_F(ScrlogTest, ResizeChecksItsParameters) {
    EXPECT_EXIT(
        {
            noKeyboard();
            scrlog log(5, 36);
            log.resize(1, 39);
        },
        ::testing::ExitedWithCode(1), "screenlog parms - bad maxrows!");
}
