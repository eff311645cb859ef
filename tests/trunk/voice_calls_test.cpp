/*
 * Feeds call messages to a TrunkSys and checks which channel record, radios and groups they end up
 * in. A message names an LCN and one or two ids; the record then holds a destination, an optional
 * caller, a call type and a priority, and upkeep() draws it on its screen row. An id is active on
 * one channel at a time, so a message on one channel can also change another. Tests clear
 * refreshed and dirty by hand before a message to see which of them it sets.
 */
#include "tracking_fixture.h"

namespace {

using VoiceCalls = TrackingTest;

TEST_F(VoiceCalls, IndividualCallShowsBothRadiosOnlyWhenVerbose) {
    useChannels({{5, "851.0125"}});
    // The ids are decimal here but shown in hex: 100 appears as 0064 and 200 as 00C8. The first
    // becomes the destination and the second the caller.
    sys->individualCall(5, 100, 200, 0, 0, 0);
    ChannelRecord* r = channel(5);
    Designation* a = sys->lookupRadio(100);
    Designation* b = sys->lookupRadio(200);
    EXPECT_EQ(r->activity, 'I');
    EXPECT_EQ(r->destination, a);
    EXPECT_EQ(r->caller, b);
    EXPECT_EQ(a->mapLetter, '0');
    EXPECT_EQ(b->mapLetter, '0');
    EXPECT_EQ(r->refreshed, 1);
    upkeep();
    EXPECT_EQ(row(6).substr(47, 2), "I ");
    EXPECT_EQ(row(6).substr(15, 32), "?" + std::string(24, ' ') + "  0064 ");
    EXPECT_EQ(row(6).substr(49, 6), " 00C8 ");

    // With verbose off only one radio is kept, and it is the second id: 400 becomes the
    // destination and 300 is dropped. The record is fetched again after useChannels rather than
    // reusing the earlier pointer.
    verbose = 0;
    useChannels({{5, "851.0125"}});
    sys->individualCall(5, 300, 400, 0, 0, 0);
    r = channel(5);
    EXPECT_EQ(r->destination, sys->lookupRadio(400));
    EXPECT_EQ(r->caller, nullptr);
    EXPECT_EQ(r->individualCount, 1);
}

TEST_F(VoiceCalls, NotingStampsTheIdsWithNow) {
    useChannels({{1, "851.0125"}});
    Designation* a = radioId(0x0100);
    Designation* g = group(0x0200, "NORTH");
    // The stamps are cleared and the clock moved on, so only the call itself can make them equal
    // to now.
    a->lastNoted = 0;
    g->lastNoted = 0;
    now += 77;
    sys->groupCall(1, 0x0200, 0x0100, 0);
    EXPECT_EQ(a->lastNoted, now);
    EXPECT_EQ(g->lastNoted, now);
}

TEST_F(VoiceCalls, FlagsRankTheCallFromItsFirstMessage) {
    struct Case {
        int f1, f2, f3;
        std::uint16_t type;
        const char* code;
        int priority;         // digital calls not allowed
        int allowedPriority;  // with digital calls allowed
    };
    // The flags add up in the call type: f1 gives 16, f2 gives 32 and f3 gives 8, so f1 with f2
    // gives 48. Either f1 or f3 lifts the radio's own priority of 15 to 100 while digital calls
    // are not allowed; f2 alone leaves it at 15. In the two-letter code f2 decides the first
    // letter and f1 adds the d.
    const Case cases[] = {
        {1, 0, 0, 16, "Gd", 100, 15}, {0, 1, 0, 32, "F ", 15, 15}, {0, 0, 1, 8, "g ", 100, 15},
        {1, 1, 0, 48, "Fd", 100, 15}, {0, 0, 0, 0, "I ", 15, 15},
    };
    for (int allow = 0; allow <= 1; ++allow) {
        allowDigital = allow;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.code) + (allow ? " allowed" : ""));
            useChannels({{1, "851.0125"}});
            radioId(0x0100, "CAR 1", 15);
            sys->individualCallUpdate(1, 0x0100, c.f1, c.f2, c.f3);
            ChannelRecord* r = channel(1);
            EXPECT_EQ(r->callType, c.type);
            const int expected = allow ? c.allowedPriority : c.priority;
            EXPECT_EQ(r->priority, expected);
            upkeep();
            EXPECT_EQ(row(6).substr(47, 2), c.code);
            // The priority column is two characters wide, so 100 is shown as 99 while the record
            // keeps 100.
            EXPECT_EQ(row(6).substr(12, 2), expected > 99 ? "99" : std::to_string(expected));
            // Ends the call so that the next case is ranked from a first message again; a call
            // already running would not take the new flags.
            sys->channels[0].releaseChannel();
        }
    }
}

TEST_F(VoiceCalls, ADigitalCallKeepsItsRankWhenItsSecondRadioLeaves) {
    useChannels({{2, "851.0125"}, {3, "851.5125"}});
    Designation* a = radioId(0x0100, "CAR 1", 15);
    Designation* b = radioId(0x0200, "CAR 2", 15);
    sys->individualCallUpdate(2, 0x0100, 1, 0, 0);
    ChannelRecord* r = channel(2);
    EXPECT_EQ(r->priority, 100);
    sys->individualCallUpdate(2, 0x0200, 1, 0, 0);
    ASSERT_EQ(r->caller, b);
    EXPECT_EQ(r->priority, 100);
    // Radio 0x0200 can be in one call only, so hearing it on channel 3 takes it out of channel 2.
    // Channel 2 is left with a radio of priority 15 and must still rank 100, which it can only do
    // from the call type of 16 it has kept.
    sys->individualCallUpdate(3, 0x0200, 0, 0, 0);  // the second radio talks elsewhere
    ASSERT_EQ(r->caller, nullptr);
    EXPECT_EQ(r->destination, a);
    EXPECT_EQ(r->priority, 100);
    EXPECT_EQ(r->callType, 16);
}

TEST_F(VoiceCalls, UpdateNamingTheCallerOnlyRefreshes) {
    useChannels({{1, "851.0125"}});
    sys->individualCall(1, 0x0100, 0x0200, 0, 0, 0);
    ChannelRecord* r = channel(1);
    Designation* a = sys->lookupRadio(0x0100);
    Designation* b = sys->lookupRadio(0x0200);
    // Both marks are cleared so that the update shows which it sets: refreshed goes to 1, while
    // dirty stays 0 because nothing on the row has changed.
    r->refreshed = 0;
    r->dirty = 0;

    sys->individualCallUpdate(1, 0x0200, 1, 0, 0);
    EXPECT_EQ(r->destination, a);
    EXPECT_EQ(r->caller, b);
    EXPECT_EQ(r->callType, 0);  // flags only go with a new ranking
    EXPECT_EQ(r->refreshed, 1);
    EXPECT_EQ(r->dirty, 0);
    // One hit each from the opening individualCall; the update adds none.
    EXPECT_EQ(a->hits, 1u);
    EXPECT_EQ(b->hits, 1u);
}

TEST_F(VoiceCalls, UpdateNamingASecondRadioCompletesTheCall) {
    useChannels({{1, "851.0125"}});
    sys->individualCallUpdate(1, 0x0100, 0, 0, 0);
    // The call has a destination but no caller yet, so a different radio fills the free place
    // instead of starting over, and the count goes from 1 to 2.
    sys->individualCallUpdate(1, 0x0200, 0, 0, 0);
    ChannelRecord* r = channel(1);
    EXPECT_EQ(r->destination, sys->lookupRadio(0x0100));
    EXPECT_EQ(r->caller, sys->lookupRadio(0x0200));
    EXPECT_EQ(r->individualCount, 2);
}

TEST_F(VoiceCalls, UpdateNamingAThirdRadioRestartsTheCall) {
    useChannels({{1, "851.0125"}});
    sys->individualCall(1, 0x0100, 0x0200, 0, 0, 0);
    // Both places are taken by other radios, so 0x0300 begins a new call as its destination, the
    // caller is cleared and the count starts again at 1.
    sys->individualCallUpdate(1, 0x0300, 0, 0, 0);
    ChannelRecord* r = channel(1);
    Designation* c = sys->lookupRadio(0x0300);
    EXPECT_EQ(r->destination, c);
    EXPECT_EQ(r->caller, nullptr);
    EXPECT_EQ(r->individualCount, 1);
    EXPECT_EQ(c->hits, 1u);
}

TEST_F(VoiceCalls, UpdateReplacesAGroupCall) {
    useChannels({{1, "851.0125"}});
    sys->groupCall(1, 0x0100, 0x0200, 0);
    sys->individualCallUpdate(1, 0x0300, 0, 0, 0);
    ChannelRecord* r = channel(1);
    EXPECT_EQ(r->activity, 'I');
    EXPECT_EQ(r->destination, sys->lookupRadio(0x0300));
    // The group count is reset along with the change of activity, so nothing of the group call
    // carries over.
    EXPECT_EQ(r->groupCount, 0);
    EXPECT_EQ(r->callType, 0);
}

TEST_F(VoiceCalls, UnknownCallerIsNamedAfterTheGroup) {
    struct Case {
        char fmt;
        const char* groupTitle;
        const char* callerTitle;
        const char* expected;
    };
    // An untitled caller is named from the group's id and title, with the id in the current
    // format: 0x0123 is 0123 in hex and 291 in decimal. A group without a title gives no name, and
    // a caller that has a title keeps it. The last case is cut at 25 characters: the 11 of
    // "New@G:0123/" leave room for 14 letters of the group title.
    const Case cases[] = {
        {'v', "FIRE OPS", "?", "New@G:0123/FIRE OPS"},
        {'u', "FIRE OPS", "?", "New@G:291/FIRE OPS"},
        {'v', "?", "?", "?"},
        {'v', "FIRE OPS", "CHIEF", "CHIEF"},
        {'v', "ABCDEFGHIJKLMNOPQRSTUVWXY", "?", "New@G:0123/ABCDEFGHIJKLMN"},
    };
    for (const Case& c : cases) {
        // Options carry over from one case to the next, so they are reset before the step; a
        // second step would otherwise go back to hex.
        options.resetOptions();
        if (c.fmt == 'u') options.stepOption('f');
        useChannels({{1, "851.0125"}});
        group(0x0123, c.groupTitle);
        Designation* caller = radioId(0x0456, c.callerTitle);
        sys->groupCall(1, 0x0123, 0x0456, 0);
        EXPECT_STREQ(caller->title, c.expected);
        EXPECT_EQ(caller->mapLetter, '0');
        EXPECT_EQ(sys->lookupGroup(0x0123)->mapLetter, '0');
    }
}

TEST_F(VoiceCalls, WithoutVerboseTheCallerIsNeitherLookedUpNorShown) {
    verbose = 0;
    useChannels({{1, "851.0125"}});
    sys->groupCall(1, 0x0123, 0x0456, 0);
    // Asked with find, because lookupRadio would create the missing entry and hide the result.
    EXPECT_EQ(sys->radios->find(0x0456), nullptr);
    EXPECT_EQ(channel(1)->caller, nullptr);
    EXPECT_EQ(channel(1)->destination, sys->lookupGroup(0x0123));
}

TEST_F(VoiceCalls, PatchCallTypesGoToTheActivePatch) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}});
    Designation* g = group(0x0200, "SOUTH");
    // Call type 3 with no patch known for 0x0200 falls back to the group. Once the patch has been
    // created below, the same message goes to the patch instead.
    sys->groupCall(1, 0x0200, 0x0300, 3);
    EXPECT_EQ(channel(1)->destination, g);
    EXPECT_EQ(channel(1)->callType, 3);

    patchedGroups* p = sys->patches->findOrCreate(0x0200, 0);
    sys->groupCall(2, 0x0200, 0x0300, 3);
    EXPECT_EQ(channel(2)->destination, p);
    // Patch and group are different IDs: the group's call goes on.
    EXPECT_EQ(channel(1)->destination, g);
    EXPECT_EQ(channel(1)->caller, nullptr);  // its caller moved with the patch call

    // Call type 4 (emergency on a patch) too; call type 0 takes the group.
    sys->groupCallUpdate(2, 0x0200, 4);
    EXPECT_EQ(channel(2)->destination, p);
    sys->groupCallUpdate(2, 0x0200, 0);
    EXPECT_EQ(channel(2)->destination, g);
    // The group is now on channel 2, so channel 1, which was still carrying it, is released.
    EXPECT_EQ(channel(1)->state, 0);
}

TEST_F(VoiceCalls, RepeatedGroupUpdatesChangeOnlyRefreshed) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}});
    Designation* g = group(0x0100, "NORTH");
    sys->groupCallUpdate(1, 0x0100, 0);
    ChannelRecord* r = channel(1);
    ASSERT_EQ(r->destination, g);
    r->refreshed = 0;
    r->dirty = 0;
    // Call type 2 is sent on purpose to differ from the running call's 0, which has to stay.
    sys->groupCallUpdate(1, 0x0100, 2);
    EXPECT_EQ(r->refreshed, 1);
    EXPECT_EQ(r->dirty, 0);
    EXPECT_EQ(r->callType, 0);  // a running call keeps its call type
    EXPECT_EQ(g->hits, 1u);

    // Another group, first heard on channel 2, replaces the call and leaves channel 2.
    Designation* h = group(0x0110, "EAST");
    sys->groupCallUpdate(2, 0x0110, 0);
    ASSERT_EQ(channel(2)->destination, h);
    sys->groupCallUpdate(1, 0x0110, 0);
    EXPECT_EQ(r->destination, h);
    EXPECT_EQ(channel(2)->state, 0);
    // One hit for the start on channel 2 and one for the start on channel 1; moving counts as a
    // new call.
    EXPECT_EQ(h->hits, 2u);
}

TEST_F(VoiceCalls, ANewLcnNeedsThreeEvents) {
    useChannels({{1, "851.0125"}});
    Designation* g = group(0x0100, "NORTH");
    // LCN 8 is not in the channel list. The first two messages are dropped whole, with no hit, no
    // channel and no new radio, but they count towards the three even though they differ in kind
    // and id.
    sys->groupCallUpdate(8, 0x0100, 0);
    EXPECT_EQ(sys->channelCount, 1);
    EXPECT_EQ(g->hits, 0u);
    EXPECT_EQ(sys->channels[0].state, 0);
    sys->individualCallUpdate(8, 0x0200, 0, 0, 0);
    EXPECT_EQ(sys->channelCount, 1);
    EXPECT_EQ(sys->radios->find(0x0200), nullptr);  // not even looked up

    sys->groupCall(8, 0x0100, 0x0300, 0);
    ASSERT_EQ(sys->channelCount, 2);
    ChannelRecord* r = channel(8);
    EXPECT_EQ(r->destination, g);
    upkeep();
    // The known channel is on row 6, so the one just added is drawn on row 7.
    EXPECT_EQ(row(7).substr(15, 5), "NORTH");
}

}  // namespace
