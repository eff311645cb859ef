// The IQ receiver as the scanner: which channels it can hear, what it tells
// the voice receiver, and what it says about a channel outside the capture.
#include "scanner/iq_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "iq/iq_pipeline.h"
#include "iq/iq_status.h"
#include "support/test_support.h"

namespace {

void channel(ChannelRecord& r, const char* mhz, int row) {
    std::snprintf(r.freqText, sizeof r.freqText, "cdv%s", mhz);
    r.screenRow = static_cast<std::int16_t>(row);
    r.screenColumn = 1;
}

}  // namespace

struct EdgeCase {
    const char* name;
    double mhz;
    bool heard;
};

class IqScannerCapture : public ::testing::TestWithParam<EdgeCase> {};

// 2.4 MS/s around 851.5 MHz, from a receiver 10 ppm high: the capture really
// spans 850.3085 to 852.7085 MHz, and a channel needs 12.5 kHz inside it.
TEST_P(IqScannerCapture, HearsWhatLiesInside) {
    const IqScanner s(851500000, 2400000, 10);
    EXPECT_EQ(s.inCapture(GetParam().mhz * 1e6), GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(Edges, IqScannerCapture,
                         ::testing::Values(EdgeCase{"centre", 851.5085, true},
                                           EdgeCase{"lowEdgeInside", 850.3211, true},
                                           EdgeCase{"lowEdgeOutside", 850.3209, false},
                                           EdgeCase{"highEdgeInside", 852.6960, true},
                                           EdgeCase{"highEdgeOutside", 852.6961, false},
                                           EdgeCase{"farAway", 860.0, false}),
                         [](const ::testing::TestParamInfo<EdgeCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(IqScanner, TunesTheVoiceReceiverAndMutesItWhenParked) {
    resetScreen();
    IqScanner s(851500000, 2400000, 0);
    ChannelRecord a, b;
    channel(a, "851.0125", 6);
    channel(b, "852.0125", 7);
    s.buildTuneCommand(a);
    s.buildTuneCommand(b);
    EXPECT_TRUE(a.hasTuneCommand());
    s.selectChannel(&a);
    EXPECT_EQ(iqVoiceHz.load(), 851012500);
    EXPECT_EQ(screenText(6, 12, 1), "*");
    s.selectChannel(&b);
    EXPECT_EQ(iqVoiceHz.load(), 852012500);
    s.selectChannel(nullptr);  // parked: nothing is heard
    EXPECT_EQ(iqVoiceHz.load(), 0);
    s.selectChannel(&a);
    s.park();
    EXPECT_EQ(iqVoiceHz.load(), 0);
}

// The recorder asks whether a channel can be heard: only while an IQ
// scanner exists is any channel not.
TEST(IqScanner, TellsWhatTheScannerHears) {
    EXPECT_TRUE(scannerHears(854012500));
    {
        const IqScanner s(851500000, 2400000, 0);
        EXPECT_TRUE(scannerHears(851012500));
        EXPECT_FALSE(scannerHears(854012500));
    }
    EXPECT_TRUE(scannerHears(854012500));
}

TEST(IqScanner, AChannelOutsideIsMarkedButNotHeard) {
    resetScreen();
    IqScanner s(851500000, 2400000, 0);
    ChannelRecord in, out;
    channel(in, "851.0125", 6);
    channel(out, "854.0125", 8);
    s.buildTuneCommand(in);
    s.buildTuneCommand(out);
    s.selectChannel(&in);
    s.selectChannel(&out);
    EXPECT_EQ(iqVoiceHz.load(), 0);
    EXPECT_EQ(screenText(8, 12, 1), "*");  // followed all the same
    EXPECT_EQ(screenText(43, 1, 51), "854.0125 MHz lies outside the IQ capture: not heard");
    EXPECT_EQ(screenColour(43, 1), 12);
}

// A channel without a frequency has no command, and a receiver without a
// capture hears nothing.
TEST(IqScanner, NoFrequencyNoCaptureNothingHeard) {
    IqScanner s(851500000, 2400000, 0);
    ChannelRecord none;
    channel(none, "--------", 6);
    s.buildTuneCommand(none);
    EXPECT_FALSE(none.hasTuneCommand());
    const IqScanner without(0, 0, 0);
    EXPECT_FALSE(without.inCapture(851500000));
}
