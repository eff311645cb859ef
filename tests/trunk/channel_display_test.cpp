/*
 * Checks how a call's type and ids become a priority, a colour, an alert tone and the text of its
 * channel's line. A call fills the channel record and is ranked, then upkeep() or drawChannel()
 * writes the line, which the tests read back from screen row 6. Settings such as scanThreshold,
 * emergencyProcessing and allowDigital affect the ranking, so they are set before the call is
 * made. Positions in the row's text count from 0, while screen columns count from 1.
 */
#include "trunk/channel_display.h"

#include "tracking_fixture.h"

namespace {

TEST(CallTypeTables, CodesClassesAndColours) {
    struct Case {
        unsigned type;
        const char* code;
        int cls;
        int colour;
    };
    // Adding 16 to a type puts a 'd' in its code, as 2 is "E " and 18 is "Ed"; adding 8 makes the
    // letter small for types 0, 2 and 3. Either one moves the type to class 3 with colour 2. The
    // colour 255 is not shown as such: a plain group call's code takes the colour of its group.
    const Case cases[] = {
        {0, "G ", 2, 255}, {1, "A ", 2, 7},  {2, "E ", 1, 60}, {3, "P ", 2, 7},    {4, "E ", 1, 60},
        {5, "E ", 1, 60},  {6, "? ", 2, 9},  {7, "M ", 2, 7},  {8, "g ", 3, 2},    {10, "e ", 3, 2},
        {11, "p ", 3, 2},  {14, "? ", 3, 2}, {15, "M ", 3, 2}, {16, "Gd", 3, 2},   {18, "Ed", 3, 2},
        {19, "Pd", 3, 2},  {26, "ed", 3, 2}, {31, "Md", 3, 2}, {32, "F ", 2, 255}, {33, "? ", 3, 2},
        {48, "Fd", 3, 2},  {50, "? ", 3, 2}, {63, "? ", 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(callTypeCode(c.type), c.code) << c.type;
        EXPECT_EQ(callTypeClass(c.type), c.cls) << c.type;
        EXPECT_EQ(callTypeColour(c.type), c.colour) << c.type;
    }
}

using Ranking = TrackingTest;

TEST_F(Ranking, EffectivePriorities) {
    struct Case {
        char kind;
        int prio;
        int seek;
        int expected;
    };
    // A priority of 0 means none was given. A radio then ranks 99 and a group or patch 49, but
    // with seekNew on the group or patch ranks 0, ahead of those with a number. A given priority
    // such as 12 is used unchanged.
    const Case cases[] = {
        {'I', 0, 0, 99}, {'I', 0, 1, 99},  {'I', 7, 0, 7},  {'G', 0, 0, 49},
        {'G', 0, 1, 0},  {'G', 12, 1, 12}, {'P', 0, 0, 49}, {'P', 0, 1, 0},
    };
    for (const Case& c : cases) {
        Designation d;
        d.kind = c.kind;
        d.prio = static_cast<std::uint8_t>(c.prio);
        seekNew = c.seek;
        EXPECT_EQ(effectivePriority(d), c.expected) << c.kind << c.prio << c.seek;
    }
}

TEST_F(Ranking, AGroupCallTakesTheBestPriorityOfItsIds) {
    useChannels({{1, "851.0125"}});
    group(0x0100, "NORTH", 10);
    radioId(0x0200, "CAR 2");  // a radio without priority ranks 99
    // The group's 10 is better than the radio's 99, so the call gets 10.
    sys->groupCall(1, 0x0100, 0x0200, 0);
    EXPECT_EQ(channel(1)->priority, 10);

    // A priority once lowered stays while the call lasts.
    radioId(0x0300, "CAR 3", 4);
    sys->groupCall(1, 0x0100, 0x0300, 0);
    EXPECT_EQ(channel(1)->priority, 4);
    // These ids alone would give 10 again, but the 4 from the caller before is kept.
    sys->groupCall(1, 0x0100, 0x0200, 0);
    EXPECT_EQ(channel(1)->priority, 4);
}

// The whole active line, cell by cell, with the two cells a line never writes.
TEST_F(Ranking, ActiveLineColumnByColumn) {
    useChannels({{1, "851.0125"}});
    group(0x0123, "FIRE OPS", 12, 14);
    radioId(0x0456, "ENGINE 4", 0, 11);
    // The marks have a character and a colour of their own, so the test notices if drawing touches
    // either.
    screen().put(6, 12, '#', 5);
    screen().put(6, 15, '#', 5);
    scanThreshold = 5;  // not followed, so the scanner's marker stays off column 12
    sys->groupCall(1, 0x0123, 0x0456, 0);
    upkeep();

    const std::string line = row(6);
    EXPECT_EQ(line.substr(0, 3), "  v");
    EXPECT_EQ(line.substr(3, 8), "851.0125");
    EXPECT_EQ(line.substr(11, 1), "#");
    EXPECT_EQ(line.substr(12, 2), "12");
    EXPECT_EQ(line.substr(14, 1), "#");
    // The title is padded to 25 characters and the id takes 7 with its blanks, 32 in all.
    EXPECT_EQ(line.substr(15, 32), std::string("FIRE OPS") + std::string(17, ' ') + "  0123 ");
    EXPECT_EQ(line.substr(47, 2), "G ");
    EXPECT_EQ(line.substr(49, 31), std::string(" 0456 ENGINE 4") + std::string(17, ' '));

    struct Span {
        int from, to, colour;
    };
    // These are screen columns: the title and id at text positions 15 to 46 are columns 16 to 47.
    const Span spans[] = {{1, 3, 7},   {4, 11, 14},  {12, 12, 5},  {13, 14, 14},
                          {15, 15, 5}, {16, 47, 14}, {48, 49, 14}, {50, 80, 11}};
    for (const Span& s : spans)
        for (int col = s.from; col <= s.to; ++col) EXPECT_EQ(screenColour(6, col), s.colour) << col;
    // Drawing clears the flag; a test that wants the line drawn again has to set it.
    EXPECT_EQ(channel(1)->dirty, 0);
}

TEST_F(Ranking, DecimalIdsAndNoCaller) {
    options.stepOption('f');  // Dec
    verbose = 0;
    useChannels({{1, "851.0125"}});
    group(0x0123, "FIRE OPS");
    sys->groupCall(1, 0x0123, 0x0456, 0);
    upkeep();
    // The group has no priority of its own, so the line shows the 49 it ranks at.
    EXPECT_EQ(row(6).substr(12, 2), "49");
    EXPECT_EQ(row(6).substr(15, 32), std::string("FIRE OPS") + std::string(17, ' ') + "   291 ");
    // The caller has no entry and verbose is off, so dashes stand in for it. Below, with verbose
    // on and the radio named, the same id is shown as 1110, which is 0x0456.
    EXPECT_EQ(row(6).substr(49, 31), std::string("----- ") + std::string(25, ' '));
    EXPECT_EQ(screenColour(6, 50), 7);

    verbose = 1;
    radioId(0x0456, "ENGINE 4");
    sys->groupCall(1, 0x0123, 0x0456, 0);
    upkeep();
    EXPECT_EQ(row(6).substr(49, 31), std::string(" 1110 ENGINE 4") + std::string(17, ' '));
}

TEST_F(Ranking, IdleAndControlLines) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}});
    screen().put(6, 12, '#', 5);
    ChannelRecord* r = channel(1);
    r->drawChannel();
    EXPECT_EQ(row(6).substr(0, 11), "   851.0125");
    EXPECT_EQ(row(6).substr(12), std::string(68, ' '));
    EXPECT_EQ(row(6).substr(11, 1), "#");
    EXPECT_EQ(screenColour(6, 1), 2);  // never a voice channel
    EXPECT_EQ(screenColour(6, 4), 2);

    // Having carried voice changes the colour of the first columns only; the frequency stays at 2.
    r->voiceSeen = 1;
    r->drawChannel();
    EXPECT_EQ(screenColour(6, 1), 7);
    EXPECT_EQ(screenColour(6, 4), 2);

    r->markControl();
    r->drawChannel();
    EXPECT_EQ(row(6).substr(0, 11), " d 851.0125");
    EXPECT_EQ(screenColour(6, 1), 8);
    EXPECT_EQ(screenColour(6, 11), 8);
    EXPECT_EQ(row(6).substr(11, 1), "#");
}

TEST_F(Ranking, EmergencyIsFirstAndBlinksRedWithATone) {
    useChannels({{1, "851.0125"}});
    group(0x0100, "NORTH", 30, 7);
    sys->groupCall(1, 0x0100, 0x0200, 2);
    ChannelRecord* r = channel(1);
    EXPECT_EQ(r->priority, 0);
    EXPECT_EQ(r->typeColour, 60);
    upkeep();
    EXPECT_EQ(row(6).substr(47, 2), "E ");
    // The type's colour is 60, but only its low five bits reach the screen: 60 & 31 is 28, or 16 +
    // 12.
    EXPECT_EQ(screenColour(6, 48), 16 + 12);
    EXPECT_EQ(row(6).substr(12, 2), "00");
    EXPECT_TRUE(speakerState().on);
    EXPECT_EQ(speakerState().hz, 1500);
    EXPECT_EQ(sys->toneLength, 33);
    EXPECT_EQ(sys->toneStart, 5000u);
    // Two clocks are kept: lastToneTime is in the seconds of now and limits how often tones start,
    // while toneStart is taken from messageClock.
    EXPECT_EQ(sys->lastToneTime, now);
}

TEST_F(Ranking, WithoutEmergencyProcessingAnEmergencyRanksByItsIds) {
    emergencyProcessing = 0;
    useChannels({{1, "851.0125"}});
    group(0x0100, "NORTH", 30, 14);
    sys->groupCall(1, 0x0100, 0x0200, 2);
    ChannelRecord* r = channel(1);
    // The better of the group's 30 and the unnamed caller's 99. The line still says "E ", but
    // colour and sound are those of an ordinary call.
    EXPECT_EQ(r->priority, 30);
    EXPECT_EQ(r->typeColour, 14);
    upkeep();
    EXPECT_EQ(row(6).substr(47, 2), "E ");
    EXPECT_EQ(screenColour(6, 48), 14);
    EXPECT_FALSE(speakerState().on);
    EXPECT_EQ(sys->toneStart, 0u);
}

TEST_F(Ranking, AnEmergencyShowsItsColourEvenAtThresholdZero) {
    emergencyProcessing = 1;
    scanThreshold = 0;
    useChannels({{1, "851.0125"}});
    group(0x0100, "NORTH", 30, 14);
    sys->groupCall(1, 0x0100, 0x0200, 2);
    // Priority 0 is within any threshold, so the emergency colour shows.
    EXPECT_EQ(channel(1)->typeColour, 60);
}

TEST_F(Ranking, DigitalEmergencyIsNeverFollowedUnlessDigitalIsAllowed) {
    struct Case {
        int allow;
        int priority;
        int colour;
    };
    // When digital calls are not allowed, being digital outweighs being an emergency: the rank is
    // 100 and the colour is the digital 2, not 60.
    const Case cases[] = {{0, 100, 2}, {1, 0, 60}};
    for (const Case& c : cases) {
        allowDigital = c.allow;
        useChannels({{1, "851.0125"}});
        group(0x0100, "NORTH", 30, 14);
        sys->groupCall(1, 0x0100, 0x0200, 18);
        ChannelRecord* r = channel(1);
        EXPECT_EQ(r->priority, c.priority) << c.allow;
        EXPECT_EQ(r->typeColour, c.colour) << c.allow;
        upkeep();
        EXPECT_EQ(row(6).substr(47, 2), "Ed");
        EXPECT_EQ(row(6).substr(12, 2), c.allow ? "00" : "99");  // 100 shows as 99
        EXPECT_EQ(screenColour(6, 48), c.colour & 31);
        // A priority can only get better while a call lasts, so the channel is released to let the
        // next round rank from the start.
        sys->channels[0].releaseChannel();
    }
}

TEST_F(Ranking, AnIndividualCallWithTheDigitalFlagKeepsTheRadioColours) {
    useChannels({{1, "851.0125"}});
    Designation* a = radioId(0x0100, "CAR 1", 0, 13);
    ChannelRecord* r = channel(1);
    r->setActivity('I', a, nullptr);
    r->callType = 16;
    r->priority = 100;
    // The type and priority were changed after setActivity(), so the call is ranked again by hand.
    // The radio by itself would rank 99, yet the 100 stays.
    r->rankChannel();
    EXPECT_EQ(r->priority, 100);
    EXPECT_EQ(r->typeColour, 13);  // class 3, but a radio destination keeps its colour
    upkeep();
    EXPECT_EQ(row(6).substr(47, 2), "Gd");
    EXPECT_EQ(row(6).substr(12, 2), "99");
    EXPECT_EQ(screenColour(6, 48), 13);
}

TEST_F(Ranking, APatchIdTextOfTenCharactersCutsTheTitleTo20) {
    useChannels({{1, "851.0125"}});
    patchedGroups* p = sys->patches->findOrCreate(0x0200, 0);
    std::snprintf(p->title, sizeof p->title, "%s", "ABCDEFGHIJKLMNOPQRSTUVWXY");
    // Type 3 makes the number a patch id, so the call's destination is the patch made above and
    // not a group.
    sys->groupCall(1, 0x0200, 0x0300, 3);
    ASSERT_EQ(channel(1)->destination, p);
    upkeep();
    // The line keeps its 32 characters: 20 of the title, a blank, the 10 of "Patch=0200" and a
    // blank.
    EXPECT_EQ(row(6).substr(15, 32), "ABCDEFGHIJKLMNOPQRST Patch=0200 ");
    EXPECT_EQ(row(6).substr(47, 2), "P ");
}

TEST_F(Ranking, AlertTonesForEmergenciesAndMarkedIds) {
    struct Case {
        int groupColour;
        int radioColour;
        std::uint16_t callType;
        int emergency;
        int hz;  // 0: no tone
        int length;
    };
    // Adding 32 to an id's colour marks it for an alert. A marked group sounds 4000 Hz, a marked
    // radio 600 Hz, and the group wins if both are marked. An emergency sounds 1500 Hz for longer
    // and beats both, but only while emergency processing is on; otherwise the marks decide. In
    // the last row the digital emergency, type 18, leaves the choice to the radio's mark.
    const Case cases[] = {
        {7, 32 + 12, 0, 1, 600, 11},  {32 + 14, 32 + 12, 0, 1, 4000, 11},
        {32 + 14, 7, 0, 1, 4000, 11}, {7, 7, 0, 1, 0, 0},
        {7, 7, 2, 1, 1500, 33},       {32 + 14, 7, 2, 1, 1500, 33},
        {32 + 14, 7, 2, 0, 4000, 11}, {7, 32 + 12, 18, 1, 600, 11},
    };
    for (const Case& c : cases) {
        emergencyProcessing = c.emergency;
        useChannels({{1, "851.0125"}});
        speakerOff();
        sys->toneStart = 0;
        // Without this the five-second limit between tones would keep every round after the first
        // that sounds silent.
        sys->lastToneTime = 0;
        sys->toneLength = 0;
        group(0x0100, "NORTH", 10, c.groupColour);
        radioId(0x0200, "CAR 2", 0, c.radioColour);
        sys->groupCall(1, 0x0100, 0x0200, c.callType);
        upkeep();
        SCOPED_TRACE(testing::Message() << c.groupColour << "/" << c.radioColour << " type "
                                        << c.callType << " emergency " << c.emergency);
        EXPECT_EQ(speakerState().on, c.hz != 0);
        EXPECT_EQ(speakerState().hz, c.hz);
        EXPECT_EQ(sys->toneLength, c.length);
        EXPECT_EQ(sys->toneStart, c.hz != 0 ? messageClock : 0u);
        // Only the text colour reaches the screen.
        EXPECT_EQ(screenColour(6, 16), c.groupColour & 31);
        EXPECT_EQ(screenColour(6, 50), c.radioColour & 31);
        sys->channels[0].releaseChannel();
    }
}

TEST_F(Ranking, AtMostOneToneStartInFiveSeconds) {
    useChannels({{1, "851.0125"}});
    group(0x0100, "NORTH", 10, 32 + 14);
    sys->groupCall(1, 0x0100, 0x0200, 0);
    upkeep();
    ASSERT_TRUE(speakerState().on);
    const unsigned starts = speakerState().starts;

    // The tone has stopped but the five seconds have not passed.
    speakerOff();
    // The tone now looks finished, but lastToneTime is left alone, so the time limit is the only
    // thing that can stop a new one.
    sys->toneStart = 0;
    channel(1)->dirty = 1;
    upkeep();
    EXPECT_FALSE(speakerState().on);
    EXPECT_EQ(speakerState().starts, starts);

    // A hang line never sounds.
    sys->lastToneTime = 0;
    // With the time limit lifted just above, the quiet state 4 alone has to keep the marked group
    // from sounding.
    channel(1)->state = 4;
    channel(1)->dirty = 1;
    channel(1)->drawChannel();
    EXPECT_FALSE(speakerState().on);
}

}  // namespace
