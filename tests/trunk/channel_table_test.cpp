/*
 * Feeds call messages to a trunked system and checks its channel table, the screen lines drawn
 * from it and the scanner's place in it. Messages change a record at once, while service passes
 * age the calls by messageClock and draw the lines. A call is active in state 3 and may hang in
 * state 4 before the channel returns to idle, state 0. Records sit in LCN order in one array, so
 * adding a channel moves those after it and a pointer taken earlier may then show another channel.
 * An id can be on one channel at a time, which is why a message for one channel can change or end
 * the call on another.
 */
#include <random>
#include <set>

#include "tracking_fixture.h"

namespace {

using ChannelTable = TrackingTest;

TEST_F(ChannelTable, ThirdSightingAddsInLcnOrderAndMovesLinesDown) {
    useChannels({{1, "851.0125"}, {5, "851.5125"}, {9, "852.0125"}});
    const int logFirst = sys->detailLog->firstRow;
    const int logRows = sys->detailLog->maxrows;
    Designation* g = group(0x0100, "NORTH");

    // The first two sightings count towards adding LCN 4 and otherwise drop the call, so the table
    // and log stay put and the group gets no hit.
    sys->groupCall(4, 0x0100, 0x0200, 0);
    sys->groupCall(4, 0x0100, 0x0200, 0);
    EXPECT_EQ(sys->channelCount, 3);
    EXPECT_EQ(sys->detailLog->firstRow, logFirst);
    EXPECT_EQ(g->hits, 0u);

    // The third sighting adds the channel and is then handled as a call itself, so the new record
    // is already active with its destination set.
    sys->groupCall(4, 0x0100, 0x0200, 0);
    ASSERT_EQ(sys->channelCount, 4);
    EXPECT_EQ(sys->channelSightings[4], 0);
    const std::uint16_t order[] = {1, 4, 5, 9};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sys->channels[i].lcn, order[i]);
        // The array index fixes the row, so LCN 5 at index 2 is now on row 8 and was on row 7.
        EXPECT_EQ(sys->channels[i].screenRow, i + 6);
    }
    // The lines of LCN 5 and 9 were redrawn one row lower.
    EXPECT_EQ(row(8).substr(0, 11), "   851.5125");
    EXPECT_EQ(row(9).substr(0, 11), "   852.0125");
    // The log gives up its top row to the new channel. It starts one row lower and is one row
    // shorter, so its last row stays where it was.
    EXPECT_EQ(sys->detailLog->firstRow, logFirst + 1);
    EXPECT_EQ(sys->detailLog->maxrows, logRows - 1);

    // Taken after the insertion, because the records moved and an earlier reference to this place
    // would have meant LCN 5.
    ChannelRecord& added = sys->channels[1];
    // The v is the usage letter for voice, set by the call that added the channel. The rest is the
    // plan's text for LCN 4.
    EXPECT_EQ(std::string(added.freqText), "  v0x004   ");
    EXPECT_EQ(added.altNumber, -1);
    EXPECT_EQ(added.state, 3);
    EXPECT_EQ(added.destination, g);
    EXPECT_EQ(g->hits, 1u);
    EXPECT_EQ(radio.builds, 4);          // three from the table, one for the new channel
    EXPECT_EQ(added.tuneCommand[0], 0);  // "0x004" has no point

    // Drawn by the next service pass, on its own row.
    upkeep();
    EXPECT_EQ(row(7).substr(0, 11), "  v0x004   ");
    EXPECT_EQ(row(7).substr(15, 5), "NORTH");
}

TEST_F(ChannelTable, TheScannerKeepsItsChannelWhenRecordsMove) {
    useChannels({{2, "851.0125"}, {6, "851.5125"}, {9, "852.0125"}});
    // Good only until the insertion below. LCN 3 then takes index 1 and LCN 6 goes to index 2, so
    // this pointer must not be used for LCN 6 any more.
    ChannelRecord* lcn6 = &sys->channels[1];
    radio.selectChannel(lcn6);
    ASSERT_EQ(screenText(7, 12, 1), "*");

    // The second argument is the number of sightings needed, so the third of these calls adds LCN
    // 3.
    for (int i = 0; i < 3; ++i) sys->addChannel(3, 3);
    ASSERT_EQ(sys->channelCount, 4);
    ASSERT_NE(radio.current, nullptr);
    // The scanner's pointer has to follow the record from index 1 to 2, or it would silently be on
    // LCN 3.
    EXPECT_EQ(radio.current->lcn, 6);
    EXPECT_EQ(radio.current, &sys->channels[2]);
    // The marker went down with the line.
    EXPECT_EQ(screenText(7, 12, 1), " ");
    EXPECT_EQ(screenText(8, 12, 1), "*");
    EXPECT_EQ(screenColour(8, 12), 10);

    // Choosing the same channel again sends nothing new and leaves the marker.
    radio.selectChannel(&sys->channels[2]);
    EXPECT_EQ(screenText(8, 12, 1), "*");
}

// Control channels are added on the second sighting instead of the third. addChannel returns null
// until then, and the new record is idle because no call came with it.
TEST_F(ChannelTable, ControlChannelNeedsTwoSightings) {
    useChannels({{1, "851.0125"}});
    EXPECT_EQ(sys->addChannel(7, 2), nullptr);
    ChannelRecord* r = sys->addChannel(7, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lcn, 7);
    EXPECT_EQ(r->state, 0);
    EXPECT_EQ(r->dirty, 1);
    EXPECT_EQ(sys->channelCount, 2);
}

TEST_F(ChannelTable, TooManyFrequenciesChangesNothingElse) {
    useChannelRange(28);
    const int logFirst = sys->detailLog->firstRow;
    // Twenty-eight channels fill rows 6 to 33, and the log begins at row 36.
    ASSERT_EQ(logFirst, 36);
    const std::string lastLine = row(33);

    const std::string response = row(43);
    EXPECT_EQ(sys->channelFor(30), nullptr);
    EXPECT_EQ(sys->channelFor(30), nullptr);
    // The first two sightings say nothing yet, so the response row must be as it was.
    EXPECT_EQ(row(43), response);
    setTextPosition(43, 1);
    outText(std::string(79, 'x').c_str());  // a longer response before it
    EXPECT_EQ(sys->channelFor(30), nullptr);
    // The message is 20 characters long and has to blank the other 59 of the 79 written before it,
    // or the end of the longer response would stay on the screen.
    EXPECT_EQ(row(43).substr(0, 79), std::string("Too Many Frequencies") + std::string(59, ' '));
    EXPECT_EQ(sys->channelCount, 28);
    EXPECT_EQ(sys->detailLog->firstRow, logFirst);
    EXPECT_EQ(row(33), lastLine);

    // The count stays, so every further sighting says it again.
    resetScreen(43);
    EXPECT_EQ(sys->channelFor(30), nullptr);
    EXPECT_EQ(row(43).substr(0, 20), "Too Many Frequencies");

    // Events on that LCN create no call anywhere.
    sys->groupCall(30, 0x0100, 0x0200, 0);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(sys->channels[i].state, 0);
}

TEST_F(ChannelTable, TwentyEighthChannelStillFits) {
    useChannelRange(27);
    for (int i = 0; i < 3; ++i) sys->addChannel(28, 3);
    EXPECT_EQ(sys->channelCount, 28);
    EXPECT_EQ(sys->detailLog->firstRow, 36);
    // The log is down to its last five rows, 36 to 40, with the table full.
    EXPECT_EQ(sys->detailLog->maxrows, 5);
}

TEST_F(ChannelTable, ARadioLeavesItsChannelWhenHeardOnAnother) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}});
    Designation* a = radioId(0x0300, "CAR 3");
    sys->individualCallUpdate(1, 0x0300, 0, 0, 0);
    ASSERT_EQ(channel(1)->state, 3);

    // The radio is taken off channel 1 before it is placed on channel 2. Since it was the only id
    // there, the call ends without waiting for the hang, and the slots are freed.
    sys->individualCallUpdate(2, 0x0300, 0, 0, 0);
    // Its only ID gone, channel 1 is idle at once.
    EXPECT_EQ(channel(1)->state, 0);
    EXPECT_EQ(channel(1)->activity, ' ');
    EXPECT_EQ(channel(1)->slots, nullptr);
    EXPECT_EQ(channel(1)->destination, nullptr);
    EXPECT_EQ(channel(1)->priority, 99);
    EXPECT_EQ(channel(2)->destination, a);
    EXPECT_EQ(channel(2)->individualCount, 1);
}

TEST_F(ChannelTable, ACallerLeavingAGroupCallLeavesTheGroupShownAlone) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}});
    Designation* g = group(0x0100, "NORTH", 20);
    Designation* a = radioId(0x0300, "CAR 3", 10);
    sys->groupCall(1, 0x0100, 0x0300, 0);
    ASSERT_EQ(channel(1)->caller, a);
    // The call takes the better, that is lower, of the two priorities: 10 from the caller against
    // 20 from the group.
    EXPECT_EQ(channel(1)->priority, 10);

    sys->individualCallUpdate(2, 0x0300, 0, 0, 0);
    ChannelRecord* r = channel(1);
    EXPECT_EQ(r->state, 3);
    EXPECT_EQ(r->destination, g);
    EXPECT_EQ(r->caller, nullptr);
    EXPECT_EQ(r->groupCount, 1);
    EXPECT_EQ(r->individualCount, 0);
    // The remaining id stays in the first slot and the freed one is null, so the slots in use are
    // always the first ones.
    EXPECT_EQ(r->slots[1], nullptr);
    // Ranked again from 100: the group's own priority now.
    EXPECT_EQ(r->priority, 20);
    upkeep();
    // With no caller left, the caller's columns show dashes.
    EXPECT_EQ(row(6).substr(49, 6), "----- ");
}

TEST_F(ChannelTable, AGroupHeardOnAnotherChannelEndsItsOldCall) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}});
    Designation* g = group(0x0100, "NORTH");
    Designation* a = radioId(0x0300, "CAR 3");
    sys->groupCall(1, 0x0100, 0x0300, 0);

    // Unlike a caller, a group cannot leave its call running. Channel 1 ends although the radio is
    // still in its slots, and that radio must be released too, or its next call would find it on a
    // channel that is idle.
    sys->groupCallUpdate(2, 0x0100, 0);
    // The caller is still in channel 1's slots, but a group call without its group ends.
    EXPECT_EQ(channel(1)->state, 0);
    EXPECT_EQ(channel(1)->slots, nullptr);
    EXPECT_EQ(channel(2)->destination, g);
    EXPECT_EQ(channel(2)->caller, nullptr);
    // And the caller can start a call elsewhere without anything left behind.
    sys->individualCallUpdate(1, 0x0300, 0, 0, 0);
    EXPECT_EQ(channel(1)->destination, a);
    EXPECT_EQ(channel(2)->destination, g);
}

TEST_F(ChannelTable, SwappedTalkersKeepTheIndividualCall) {
    useChannels({{1, "851.0125"}});
    sys->individualCall(1, 0x0100, 0x0200, 0, 0, 0);
    Designation* a = sys->lookupRadio(0x0100);
    Designation* b = sys->lookupRadio(0x0200);
    ChannelRecord* r = channel(1);
    ASSERT_EQ(r->destination, a);
    ASSERT_EQ(r->caller, b);
    // Cleared by hand so that the swapped message is seen to set it again.
    r->refreshed = 0;

    // Both radios are already in the slots, so they just change roles. Counts and hits stay as
    // they are, because nobody new joined.
    sys->individualCall(1, 0x0200, 0x0100, 0, 0, 0);
    EXPECT_EQ(r->state, 3);
    EXPECT_EQ(r->individualCount, 2);
    EXPECT_EQ(r->destination, b);
    EXPECT_EQ(r->caller, a);
    EXPECT_EQ(a->hits, 1u);
    EXPECT_EQ(b->hits, 1u);
    EXPECT_EQ(r->refreshed, 1);

    // The same pair again changes nothing at all.
    r->dirty = 0;
    sys->individualCall(1, 0x0200, 0x0100, 0, 0, 0);
    EXPECT_EQ(r->dirty, 0);
}

TEST_F(ChannelTable, ARadioCallingItselfIsOneRadio) {
    useChannels({{1, "851.0125"}});
    // One id takes one slot. It becomes the destination and the caller stays null, since filling
    // both would count the same radio twice. Repeating the message adds neither a slot nor a hit.
    sys->individualCall(1, 0x0100, 0x0100, 0, 0, 0);
    ChannelRecord* r = channel(1);
    EXPECT_EQ(r->state, 3);
    EXPECT_EQ(r->destination, sys->lookupRadio(0x0100));
    EXPECT_EQ(r->caller, nullptr);
    EXPECT_EQ(r->individualCount, 1);
    sys->individualCall(1, 0x0100, 0x0100, 0, 0, 0);
    EXPECT_EQ(r->individualCount, 1);
    EXPECT_EQ(r->destination->hits, 1u);
}

TEST_F(ChannelTable, HangAfter34MessagesAndIdle133Later) {
    useChannels({{1, "851.0125"}});
    scanThreshold = 0;  // not followed: the scanner's marker stays off the line
    sys->groupCall(1, 0x0100, 0x0200, 0);
    ChannelRecord* r = channel(1);
    upkeep();  // refreshed: lastActive = 5000
    ASSERT_EQ(r->lastActive, 5000u);

    // The refresh was at 5000, so 5033 is 33 messages later and still active, and 5034 is the
    // first pass at the limit of 34.
    messageClock = 5033;
    upkeep();
    EXPECT_EQ(r->state, 3);
    messageClock = 5034;
    upkeep();
    EXPECT_EQ(r->state, 4);
    // The hang line is green after the usage letters.
    for (int col : {4, 13, 16, 48, 50}) EXPECT_EQ(screenColour(6, col), 2) << col;
    EXPECT_EQ(screenColour(6, 3), 7);

    // The hang was seen at 5034. At 5166, 132 messages later, it still holds; at 5167, 133 later,
    // the channel is idle.
    messageClock = 5034 + 132;
    upkeep();
    EXPECT_EQ(r->state, 4);
    messageClock = 5034 + 133;
    upkeep();
    EXPECT_EQ(r->state, 0);
    // The first 11 columns keep the frequency, and the other 69 of the 80 are blanked.
    EXPECT_EQ(row(6).substr(11), std::string(69, ' '));
}

TEST_F(ChannelTable, ARefreshInHangMakesTheCallActiveAgain) {
    useChannels({{1, "851.0125"}});
    sys->groupCall(1, 0x0100, 0x0200, 0);
    ChannelRecord* r = channel(1);
    upkeep();
    // One jump of 100 messages goes past the limit of 34 in a single pass, yet the call stops at
    // hang and does not fall straight to idle.
    messageClock = 5100;
    upkeep();
    ASSERT_EQ(r->state, 4);
    const std::uint32_t uses = r->useCount;

    messageClock = 5150;
    sys->groupCallUpdate(1, 0x0100, 0);
    upkeep();
    EXPECT_EQ(r->state, 3);
    EXPECT_EQ(r->lastActive, 5150u);
    // A call resumed from hang counts as another use of the channel.
    EXPECT_EQ(r->useCount, uses + 1);
    EXPECT_EQ(screenColour(6, 4), 14);
}

TEST_F(ChannelTable, DelayOffGoesIdle34MessagesAfterTheLastRefresh) {
    // Without a delay there is no hang: the pass at 34 messages takes the call from active to
    // idle, so state 4 is not seen.
    delayMessages = 0;
    useChannels({{1, "851.0125"}});
    sys->groupCall(1, 0x0100, 0x0200, 0);
    upkeep();
    messageClock = 5033;
    upkeep();
    EXPECT_EQ(channel(1)->state, 3);
    messageClock = 5034;
    upkeep();
    EXPECT_EQ(channel(1)->state, 0);
}

TEST_F(ChannelTable, MarkControlEndsTheCallAndMarksTheUsage) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}});
    sys->groupCall(1, 0x0100, 0x0200, 0);
    ChannelRecord* r = channel(1);
    // Set by hand so that markControl is seen to clear it.
    r->monitored = 1;
    r->markControl();
    EXPECT_EQ(r->state, 1);
    EXPECT_EQ(r->slots, nullptr);
    EXPECT_EQ(r->monitored, 0);
    // The d marks the control channel in the second place. The v from the earlier call is kept,
    // because the letters record how the channel has been used.
    EXPECT_EQ(std::string(r->freqText, 3), " dv");
    upkeep();
    EXPECT_EQ(row(6).substr(0, 11), " dv851.0125");
    for (int col = 1; col <= 11; ++col) EXPECT_EQ(screenColour(6, col), 8) << col;

    // A call on the control channel's LCN makes it a voice channel again.
    sys->groupCall(1, 0x0100, 0x0200, 0);
    EXPECT_EQ(r->state, 3);
    // The new voice call does not remove the d.
    EXPECT_EQ(r->freqText[1], 'd');
}

TEST_F(ChannelTable, RemovingAnUncountedIdStops) {
    // This style runs the child by starting the test program afresh, instead of going on from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ChannelRecord r;
    r.initChannel(0, 1, -1, "851.0125", '8');
    Designation g;
    g.kind = 'G';
    Designation a;
    r.setActivity('G', &g, &a);
    // Break the counts as a fault elsewhere would.
    r.individualCount = 0;
    r.groupCount = 2;
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            r.removeFromChannel(&a);
        },
        ::testing::ExitedWithCode(1), "removed individ but no count");
    r.groupCount = 0;
    r.individualCount = 2;
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            r.removeFromChannel(&g);
        },
        ::testing::ExitedWithCode(1), "removed group but no count");
}

// After any mix of events, ageing and control-channel moves the table keeps its
// invariants: the counts match the slots in use, the shown IDs are in the slots,
// a group call keeps its group and no ID is on two channels.
void expectTableInvariants(TrunkSys* sys, int step) {
    // Shared by the whole loop over the channels, so an id met a second time is caught whether it
    // is on another channel or twice on the same one.
    std::set<Designation*> placed;
    for (int i = 0; i < sys->channelCount; ++i) {
        ChannelRecord& r = sys->channels[i];
        SCOPED_TRACE(::testing::Message() << "step " << step << ", LCN " << r.lcn);
        const int inUse = r.groupCount + r.individualCount;
        // Outside active and hang no id may be counted, and there is nothing further to check.
        if (r.state != 3 && r.state != 4) {
            ASSERT_EQ(inUse, 0);
            continue;
        }
        ASSERT_NE(r.slots, nullptr);
        ASSERT_LE(inUse, 2);
        int groups = 0;
        int radios = 0;
        bool destinationShown = false;
        // A call may have no caller, so this starts out true when the pointer is null. A
        // destination is required, so its flag starts out false.
        bool callerShown = r.caller == nullptr;
        for (int k = 0; k < inUse; ++k) {
            Designation* d = r.slots[k];
            ASSERT_NE(d, nullptr) << "slot " << k;
            // Any kind other than 'I' counts as a group, as the record's own two counts must then
            // confirm.
            ++(d->kind == 'I' ? radios : groups);
            ASSERT_TRUE(placed.insert(d).second) << "id on two channels";
            destinationShown = destinationShown || d == r.destination;
            callerShown = callerShown || d == r.caller;
        }
        EXPECT_EQ(groups, r.groupCount);
        EXPECT_EQ(radios, r.individualCount);
        ASSERT_TRUE(destinationShown);
        ASSERT_TRUE(callerShown);
        if (r.activity == 'G') {
            ASSERT_EQ(r.groupCount, 1);
        }
    }
}

TEST_F(ChannelTable, RandomEventsKeepTheTableInvariants) {
    useChannelRange(5);
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        randomEvent(rng);
        expectTableInvariants(sys, step);
        // An ASSERT in the helper leaves only the helper. Without this check the loop would go on
        // with a broken table and bury the first failure under later ones.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
