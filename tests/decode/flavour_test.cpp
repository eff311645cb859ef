#include "decode/flavour.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "synth/messages.h"

namespace {

struct Frame {
    std::uint32_t first, second;
};

// Feeds the frames n times over; true once EA was ever decided.
bool feed(FlavourDetector& d, const std::vector<Frame>& frames, int n = 1) {
    bool everEa = false;
    for (int i = 0; i < n; ++i)
        for (const Frame& f : frames) {
            d.observe(f.first, true);
            d.observe(f.second, false);
            everEa = everEa || d.extendedAddressing();
        }
    return everEa;
}

// Frames of site 243 as received: keyed with the system key.
const std::vector<Frame> kFlorida = {{0x5C07EEB, 0xC3CC1C1}, {0xB840366, 0xBA40B12},
                                     {0x5D07133, 0x5D07133}, {0xB870463, 0xBA304E8},
                                     {0x5C07EEB, 0xC3CC1C1}, {0x58811DB, 0x58811DB}};
// A transit EA site without a key: its system word is the standard idle word.
const std::vector<Frame> kTransit = {{0xFC00000, 0x600C1CA},
                                     {0x18B0128, 0x1A0116D},
                                     {0xFD60121, 0xFD60121},
                                     {0xFC00000, 0x600C1CA},
                                     {0x1850111, 0x1A010DA}};
// A standard site heard on air (Quebec), site word with bit 5 clear.
const std::vector<Frame> kQuebec = {
    {0xFD01103, 0xFC40000}, {0x00238A1, 0x0D438A1}, {0xEE180A1, 0xFC00000}};

std::vector<Frame> standardSite(unsigned site) {
    std::vector<Frame> frames;
    auto calls = synth::groupCallMessages(3, 0x200, 0x1234, false, false);
    auto digital = synth::groupCallMessages(5, 0x7FF, 0x0234, true, true);
    frames.push_back({synth::siteMessage(site, 1), synth::kIdleMessage});
    frames.push_back({calls[0], calls[1]});
    frames.push_back({synth::kIdleMessage, digital[0]});
    frames.push_back({digital[1], synth::patchMessage(0x700, 0x200)});
    frames.push_back({synth::affiliationMessage(0x123, 0x45), synth::kIdleMessage});
    frames.push_back({synth::networkedSiteMessage(site), synth::kIdleMessage});
    return frames;
}

TEST(Flavour, AKeyedEaSiteIsFoundWithItsKey) {
    FlavourDetector d;
    feed(d, kFlorida, 4);
    EXPECT_TRUE(d.keyed());
    EXPECT_TRUE(d.extendedAddressing());
    EXPECT_EQ(d.unkeyed(0x5C07EEB), 0xFC07EEBu);
    EXPECT_EQ(d.plainVotes(), 0);
}

TEST(Flavour, AnEaSiteWithoutAKeyIsFound) {
    FlavourDetector d;
    feed(d, kTransit, 3);
    EXPECT_FALSE(d.keyed());
    EXPECT_TRUE(d.extendedAddressing());
}

struct NeverCase {
    const char* name;
    std::vector<Frame> frames;
};

class NeverEa : public ::testing::TestWithParam<NeverCase> {};

// Standard systems, including one whose site number sets bit 5 (as an auxiliary
// control channel flag does), with the digital emergency calls whose first word
// looks like an EA system word's second.
TEST_P(NeverEa, AStandardSiteIsNeverTakenForEa) {
    FlavourDetector d;
    EXPECT_FALSE(feed(d, GetParam().frames, 500));
    EXPECT_FALSE(d.keyed());
    EXPECT_TRUE(d.decided());
}

INSTANTIATE_TEST_SUITE_P(Standard, NeverEa,
                         ::testing::Values(NeverCase{"QuebecOnAir", kQuebec},
                                           NeverCase{"Site21", standardSite(21)},
                                           NeverCase{"Site42WithBit5", standardSite(42)},
                                           NeverCase{"Site63WithBit5", standardSite(63)}),
                         [](const ::testing::TestParamInfo<NeverCase>& i) {
                             return std::string(i.param.name);
                         });

// Every sign of EA, and one standard site word among them: a site word with the
// EA flag clear cannot come from an EA site, so the reading stays standard.
TEST(Flavour, EveryEaSignAndOneStandardSiteWordStayStandard) {
    FlavourDetector d;
    feed(d, {kTransit[0], {0xFD01103, 0xFC00000}});
    EXPECT_FALSE(feed(d, kTransit, 4));
    // The same without it: EA.
    FlavourDetector e;
    EXPECT_TRUE(feed(e, kTransit, 4));
}

// Decided for standard is no lock: a receiver moved to an EA site (or one that
// first heard its site words misread) reads it as EA once the standard site
// words have left the window.
TEST(Flavour, AStandardDecisionGivesWayToAnEaSite) {
    FlavourDetector d;
    feed(d, {{0xFD01103, 0xFD01103}, {0xFD01103, 0xFC00000}});
    ASSERT_TRUE(d.decided());
    EXPECT_FALSE(d.extendedAddressing());
    EXPECT_TRUE(feed(d, kTransit, 40));
    EXPECT_TRUE(d.decided());
}

TEST(Flavour, NoiseIsNeverTakenForEa) {
    FlavourDetector d;
    std::mt19937 random(7);
    bool everEa = false;
    for (int i = 0; i < 400000; ++i) {
        d.observe(random() & 0xFFFFFFF, i % 2 == 0);
        everEa = everEa || d.extendedAddressing();
    }
    EXPECT_FALSE(everEa);
}

TEST(Flavour, AFewStandardSiteWordsDoNotTurnItBack) {
    FlavourDetector d;
    feed(d, kTransit, 3);
    ASSERT_TRUE(d.extendedAddressing());
    feed(d, {{0xFD01103, 0xFD01103}}, 2);  // four site words with bit 5 clear
    EXPECT_TRUE(d.extendedAddressing());
    // A standard site for good: its site words lead by far.
    feed(d, kQuebec, 40);
    EXPECT_FALSE(d.extendedAddressing());
}

TEST(Flavour, SettingsForceTheReading) {
    FlavourDetector d;
    d.configure(FlavourChoice::Standard, KeyChoice::Auto);
    EXPECT_FALSE(feed(d, kFlorida, 4));
    EXPECT_TRUE(d.keyed());

    d.configure(FlavourChoice::Auto, KeyChoice::Off);
    EXPECT_FALSE(feed(d, kFlorida, 4));
    EXPECT_FALSE(d.keyed());

    d.configure(FlavourChoice::Ea, KeyChoice::On);
    EXPECT_TRUE(d.extendedAddressing());
    EXPECT_TRUE(d.keyed());
    feed(d, kQuebec, 40);
    EXPECT_TRUE(d.extendedAddressing());
    EXPECT_TRUE(d.keyed());
}

// The key is decided before the flavour's signs can be read; those heard
// before are read again with it.
TEST(Flavour, SignsHeardBeforeTheKeyCountOnceItIsKnown) {
    FlavourDetector d;
    feed(d, {{0x5C07EEB, 0xC3CC1C1}, {0x5C07EEB, 0xC3CC1C1}, {0x5D07133, 0x5D07133}});
    EXPECT_FALSE(d.keyed());  // five votes
    feed(d, {{0x5D07133, 0x5D07133}});
    EXPECT_TRUE(d.keyed());
    // Without the first frames read again, no system word would count yet.
    EXPECT_EQ(d.systemInfoVotes(), 2);
    EXPECT_EQ(d.eaSiteVotes(), 4);
    EXPECT_TRUE(d.extendedAddressing());
}

}  // namespace
