// The frequency in Hz that a channel's text gives.
#include <gtest/gtest.h>

#include <string>

#include "trunk/channel_record.h"

namespace {

struct HzCase {
    const char* name;
    const char* freqText;  // with the three usage letters
    std::uint64_t hz;
};

class FrequencyText : public ::testing::TestWithParam<HzCase> {};

TEST_P(FrequencyText, GivesTheFrequencyInHertz) {
    EXPECT_EQ(frequencyTextHz(GetParam().freqText), GetParam().hz);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrequencyText,
                         ::testing::Values(HzCase{"Uhf", "   851.0125", 851012500},
                                           HzCase{"Vhf", "cdv155.7450", 155745000},
                                           HzCase{"BelowHundredMhz", "    99.5000", 99500000},
                                           HzCase{"NoPoint", "   8510125", 0},
                                           HzCase{"NotADigit", "   85x.0125", 0},
                                           HzCase{"LcnPlaceholder", "   0x003   ", 0},
                                           HzCase{"Short", "   851.01", 0}, HzCase{"Empty", "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrequencyText, TheRecordKnowsItsFrequencyFromSetUpAndKeepsItWhenMoved) {
    ChannelRecord a;
    a.initChannel(0, 1, -1, "851.0125", '8');
    EXPECT_EQ(a.frequencyHz, 851012500u);
    ChannelRecord b;
    b.moveFrom(a);
    EXPECT_EQ(b.frequencyHz, 851012500u);
    EXPECT_EQ(a.frequencyHz, 0u);
    b.initChannel(0, 31, -1, nullptr, '8');
    EXPECT_EQ(b.frequencyHz, 0u);
}

}  // namespace
