#include "ui/decoder_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/main_loop.h"
#include "decode/dispatcher.h"
#include "decode/polarity.h"
#include "hw/edge_capture.h"
#include "startup/settings.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "trunk/trunk_sys.h"
#include "ui/screen_layout.h"

namespace {

// A fresh folder to work in for the life of the object.
struct ScratchFolder {
    ScratchFolder() : old(std::filesystem::current_path()), dir(makeTempDir()) {
        std::filesystem::current_path(dir);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path old;
    std::string dir;
};

class DecoderStatus : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen();
        resetProgramState();
        dataLost = 0;
        statusSeenHigh = statusSeenLow = 0;
        now = 1000;
        showDecoderStatus("AR5000");  // the labels
    }
    void TearDown() override { trunkSys = nullptr; }

    // A refresh `seconds` later with this many messages in all.
    void refreshAfter(int seconds, std::uint32_t good, std::uint32_t bad) {
        goodMessages = good;
        badMessages = bad;
        now += seconds;
        showDecoderStatus("AR5000");
    }
};

}  // namespace

TEST_F(DecoderStatus, FirstCallDrawsOnlyTheLabels) {
    EXPECT_EQ(screenText(1, 1, 7), "Flavor:");
    EXPECT_EQ(screenColour(1, 1), 2);
    EXPECT_EQ(screenText(1, 33, 8), "Scanner:");
    EXPECT_EQ(screenText(1, 42, 6), "AR5000");
    EXPECT_EQ(screenColour(1, 42), 7);
    EXPECT_EQ(screenText(1, 53, 27), "Status: Please  Acc: Wait %");
    EXPECT_EQ(screenColour(1, 79), 2);
    EXPECT_EQ(screenText(1, 9, 19), std::string(19, ' '));
    EXPECT_EQ(statusStarted, 1000);
}

TEST_F(DecoderStatus, QualityWordsAndAccuracyAtTheirColumns) {
    struct Case {
        std::uint32_t good, bad;
        const char* word;
        int colour;
        const char* accuracy;
    } cases[] = {
        {100, 0, "Hi-Qual", 7, "100.0"},
        {80, 20, "DX Rcv ", 14, " 80.0"},
        {81, 19, "Hi-Qual", 7, " 81.0"},
        {20, 0, "WantCTS", 12, "  0.0"},  // 20 new messages are not enough
    };
    for (const Case& c : cases) {
        SetUp();
        refreshAfter(2, c.good, c.bad);
        EXPECT_EQ(screenText(1, 61, 7), c.word) << c.good << "/" << c.bad;
        EXPECT_EQ(screenColour(1, 61), c.colour);
        EXPECT_EQ(screenText(1, 74, 5), c.accuracy);
        EXPECT_EQ(screenColour(1, 74), c.colour);
        EXPECT_EQ(screenText(1, 79, 1), "%");  // the label's sign stays
    }
}

TEST_F(DecoderStatus, APinThatMovedBothWaysButDecodesNothingShowsSigInv) {
    statusSeenHigh = 0x10;
    statusSeenLow = 0x30;
    refreshAfter(2, 20, 5);
    EXPECT_EQ(screenText(1, 61, 7), "sig?inv");
    EXPECT_EQ(screenColour(1, 61), 12);
    EXPECT_EQ(statusSeenHigh.load(), 0);
    EXPECT_EQ(statusSeenLow.load(), 0);
    // Only one way, or another pin: the hint.
    statusSeenHigh = 0x10;
    statusSeenLow = 0x20;
    slicerPinHint = "wantDCD";
    refreshAfter(2, 20, 5);
    EXPECT_EQ(screenText(1, 61, 7), "wantDCD");
}

TEST_F(DecoderStatus, QualityWaitsTwoSecondsAndCountsFromTheLastUpdate) {
    refreshAfter(1, 100, 0);
    EXPECT_EQ(screenText(1, 61, 7), "Please ");  // not yet
    refreshAfter(1, 100, 0);
    EXPECT_EQ(screenText(1, 61, 7), "Hi-Qual");
    refreshAfter(2, 120, 0);  // 20 since the last update
    EXPECT_EQ(screenText(1, 61, 7), "WantCTS");
    refreshAfter(2, 141, 0);
    EXPECT_EQ(screenText(1, 61, 7), "Hi-Qual");
}

// The word of an automatic flip comes back with every refresh, so a new system's
// title bar (row 41 drawn afresh) does not take it away; without a flip, nothing.
TEST_F(DecoderStatus, PolarityNoticeStaysAfterTheHeaderIsRedrawn) {
    refreshAfter(0, 0, 0);
    EXPECT_EQ(screenText(41, 3, 6), "      ");
    const std::string title(45, 'T');  // the longest system title, to column 79
    writeAt(2, 35, 7, title.c_str());
    slicerInvert = 0;
    decoderSetsPolarity(1);
    EXPECT_EQ(screenText(41, 2, 8), " INVERT ");
    EXPECT_EQ(screenText(2, 35, 45), title);
    writeAt(41, 1, 2, std::string(79, '-').c_str());  // a title bar drawn afresh
    refreshAfter(0, 0, 0);
    EXPECT_EQ(screenText(41, 2, 8), " INVERT ");
    EXPECT_EQ(screenColour(41, 3), 14);
    slicerInvert = 0;
}

TEST_F(DecoderStatus, NameFieldAndDataLost) {
    refreshAfter(0, 0, 0);
    EXPECT_EQ(screenText(1, 9, 19), "Analyzing          ");
    ScratchFolder folder;  // the system opens its page log where it is made
    TrunkSys t(0x1234, nullptr, "E");
    t.saveOnClose = 0;
    trunkSys = &t;
    systemTypeName = "E/GE Single Channel Extra";
    setTextPosition(1, 28);
    outText("XXXX");
    refreshAfter(0, 0, 0);
    EXPECT_EQ(screenText(1, 9, 23), "E/GE Single Channel    ");
    EXPECT_EQ(screenColour(1, 9), 7);

    // Whole, at the right end of the title bar, the bar's label untouched; the
    // longest count starts right after it.
    const std::string bar = screen().rowText(41);
    ASSERT_EQ(bar.substr(27, 25), " Command / Response Area ");
    dataLost = 1;
    refreshAfter(2, 0, 0);
    EXPECT_EQ(screen().rowText(41), bar);
    const struct {
        std::uint32_t lost;
        const char* shown;
    } cases[] = {{2, "Data Lost 2 times!"}, {4294967295u, "Data Lost 4294967295 times!"}};
    for (const auto& c : cases) {
        dataLost = c.lost;
        refreshAfter(2, 0, 0);
        const std::string shown = c.shown;
        EXPECT_EQ(screenText(41, 80 - static_cast<int>(shown.size()), shown.size()), shown);
        EXPECT_EQ(screenColour(41, 79), 12);
        EXPECT_EQ(screenText(41, 28, 25), " Command / Response Area ");
        EXPECT_EQ(screenText(2, 68, 12), std::string(12, ' '));  // the title's columns
    }
    trunkSys = nullptr;
}
