/*
 * Feeds affiliations and control channel sightings to the tracked system and checks the log, the
 * names given to radios, the channel states and the plan letter. The newest log line sits at the
 * start of the log's buffer, which is where the tests look for it. Time moves only when a test
 * changes now.
 */
#include "trunk/tracking_fixture.h"

namespace {

class AffiliationTest : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();
        options.codes['a' - 'a'] = 's';
        // Several tests send the same radio to the same group, so the last affiliation is
        // forgotten here to keep it from counting as a repeat.
        lastAffRadio = lastAffGroup = 0;
        lastAffTime = 0;
    }
    int logged() {
        int n = 0;
        // The log is one block of 80-character rows; a row counts as used when it is not all
        // blanks.
        for (int i = 0; i < sys->detailLog->maxrows; ++i)
            if (std::string(sys->detailLog->lines + 80 * i, 80) != std::string(80, ' ')) ++n;
        return n;
    }
    std::string newest() { return std::string(sys->detailLog->lines + 9, 71); }
};

TEST_F(AffiliationTest, TheSameAffiliationIsHandledOnceInSixSeconds) {
    group(0x42, "NORTH PATROL");
    sys->noteAffiliation(0x1234, 0x42);
    EXPECT_EQ(newest().substr(0, 58), "  New@G:0042/NORTH PATROL 1234 Af-> 0042 NORTH PATROL     ");
    // At five seconds the repeat is dropped and the marker stays newest; at six it is logged
    // again.
    now += 5;
    sys->detailLog->addLine("marker");
    sys->noteAffiliation(0x1234, 0x42);
    EXPECT_EQ(std::string(sys->detailLog->lines, 6), "marker");
    now += 1;
    sys->noteAffiliation(0x1234, 0x42);
    EXPECT_NE(std::string(sys->detailLog->lines, 6), "marker");
}

TEST_F(AffiliationTest, AnUnknownRadioIsNamedAfterItsGroup) {
    group(0x42, "NORTH PATROL");
    radioId(0x2000, "ENGINE 12");
    sys->noteAffiliation(0x1234, 0x42);
    sys->noteAffiliation(0x2000, 0x42);
    EXPECT_STREQ(sys->lookupRadio(0x1234)->title, "New@G:0042/NORTH PATROL");
    EXPECT_STREQ(sys->lookupRadio(0x2000)->title, "ENGINE 12");
    sys->noteAffiliation(0x3000, 0x43);  // unknown group: stays unknown
    EXPECT_STREQ(sys->lookupRadio(0x3000)->title, "?");
}

TEST_F(AffiliationTest, LeavingAGroupLogsUnafAndCreatesNoGroup) {
    sys->noteAffiliation(0x1234, 0);
    EXPECT_EQ(sys->groups->find(0), nullptr);
    // The radio's title is right-aligned in 25 columns, so "?" follows 24 blanks, and a
    // 23-character title follows two.
    std::string expect = std::string(24, ' ') + "? 1234 Unaf      ";
    EXPECT_EQ(newest().substr(0, expect.size()), expect);
}

TEST_F(AffiliationTest, WithAffIgnoredNothingIsLoggedButNamesStillChange) {
    options.codes['a' - 'a'] = 'i';
    group(0x42, "NORTH PATROL");
    sys->noteAffiliation(0x1234, 0x42);
    EXPECT_EQ(logged(), 0);
    EXPECT_STREQ(sys->lookupRadio(0x1234)->title, "New@G:0042/NORTH PATROL");
}

TEST_F(AffiliationTest, TheControlChannelMovesAndSettlesThePlanLetter) {
    useChannels({{1, "851.0125"}, {3, "936.5000"}});
    sys->noteControlChannel(1);
    EXPECT_EQ(channel(1)->state, 1);
    EXPECT_EQ(channel(1)->freqText[1], 'd');
    EXPECT_EQ(sys->planLetter, '8');
    sys->noteControlChannel(3);
    upkeep();
    EXPECT_EQ(channel(1)->state, 0);
    EXPECT_EQ(channel(1)->freqText[1], 'd');  // the mark stays
    EXPECT_EQ(channel(3)->state, 1);
    EXPECT_EQ(screenColour(channel(3)->screenRow, 4), 8);
    EXPECT_EQ(sys->planLetter, '8');  // already settled
}

TEST_F(AffiliationTest, PlanLetterFromTheControlChannelFrequency) {
    struct Case {
        const char* freq;
        char plan;
    } cases[] = {{"851.0125", '8'}, {"936.5000", '9'}, {nullptr, '0'}};
    for (const Case& c : cases) {
        // A settled letter is not changed by a later control channel, so each round puts back '-'
        // and empties the channel list before using number 31 again.
        sys->planLetter = '-';
        sys->channelCount = 0;
        useChannels({{31, c.freq}});
        sys->noteControlChannel(31);
        EXPECT_EQ(sys->planLetter, c.plan) << (c.freq ? c.freq : "0x01f");
    }
}

TEST_F(AffiliationTest, AnUnknownControlChannelIsAddedOnItsSecondSighting) {
    useChannels({{1, "851.0125"}});
    // The first sighting adds nothing, the second adds the channel with state 0, and only the
    // third makes it the control channel.
    sys->noteControlChannel(5);
    EXPECT_EQ(sys->channelCount, 1);
    sys->noteControlChannel(5);
    ASSERT_EQ(sys->channelCount, 2);
    EXPECT_EQ(channel(5)->state, 0);
    sys->noteControlChannel(5);
    EXPECT_EQ(channel(5)->state, 1);
}

}  // namespace

namespace {

// A 20-bit unit and a 16-bit talkgroup of an Extended Addressing system, whole in
// the names and the log line.
TEST_F(AffiliationTest, IdsPast16BitsAreLoggedAndNamedWhole) {
    options.codes['f' - 'a'] = 'u';
    group(22033, "METRO OPS");
    sys->noteAffiliation(272923, 22033);
    EXPECT_STREQ(sys->lookupRadio(272923)->title, "New@G:22033/METRO OPS");
    // 272923 cut to 16 bits would be 10779; no radio may appear under that number.
    EXPECT_EQ(sys->radios->find(272923 & 0xFFFF), nullptr);
    EXPECT_EQ(newest().substr(0, 59),
              "    New@G:22033/METRO OPS 272923 Af-> 22033 METRO OPS      ");
    // A group number past 16 bits has no agency: nothing is read outside the map.
    sys->noteAffiliation(1048575, 70000);
    EXPECT_NE(sys->groups->find(70000), nullptr);
    EXPECT_STREQ(sys->mapText, "????????");
}

}  // namespace
