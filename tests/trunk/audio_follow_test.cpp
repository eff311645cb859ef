/*
 * Puts calls on channels, lets the system choose, and checks which channel the scanner is tuned
 * to. In a search followBest() picks by priority, where a lower number is better; in a hold
 * followHeld() looks for the held group, patch or radio instead. Setting a hold and moving the
 * scanner are separate steps, so a test calls followHeld() after changing what is held. The
 * followed call is remembered apart from the tuned channel, and so survives while the scanner is
 * parked.
 */
#include "trunk/tracking_fixture.h"

namespace {

class AudioFollowTest : public TrackingTest {
  protected:
    // A group call on a channel with the group at a given priority, ranked and drawn.
    ChannelRecord* callOn(std::uint16_t lcn, std::uint16_t groupId, int prio, int callType = 0) {
        Designation* g = group(groupId, "G", prio);
        ChannelRecord* r = channel(lcn);
        // Set before the activity so that ranking sees the type: an emergency has to rank 0
        // whatever priority its group has.
        r->callType = static_cast<std::uint16_t>(callType);
        r->setActivity('G', g, nullptr);
        r->refreshed = 1;
        return r;
    }
    // Null while the scanner is parked or nothing has been chosen yet.
    ChannelRecord* tuned() { return radio.current; }
};

TEST_F(AudioFollowTest, BestPriorityWinsAndOnlyAStrictlyBetterCallTakesOver) {
    useChannelRange(6);
    callOn(4, 0x100, 20);
    callOn(5, 0x110, 10);
    sys->followBest();
    EXPECT_EQ(tuned(), channel(5));
    EXPECT_EQ(sys->followedPriority, 10);
    EXPECT_EQ(channel(5)->monitored, 1);

    callOn(2, 0x120, 10);  // equal priority on a lower LCN: stays
    sys->followBest();
    EXPECT_EQ(tuned(), channel(5));

    callOn(6, 0x130, 9);  // strictly better: takes over
    sys->followBest();
    EXPECT_EQ(tuned(), channel(6));
    EXPECT_EQ(sys->followed, sys->lookupGroup(0x130));
}

TEST_F(AudioFollowTest, AmongNewCallsTheLowestLcnWinsATie) {
    useChannelRange(6);
    callOn(6, 0x100, 30);
    callOn(3, 0x110, 30);
    // Both calls rank 30 and channel 6 was set up first, so the choice rests on the channel
    // number, not on the order of arrival.
    sys->followBest();
    EXPECT_EQ(tuned(), channel(3));
}

TEST_F(AudioFollowTest, HangParksTheScannerOnAnIdentifiedSystemAndABetterCallTakesOver) {
    sys->identified = 1;
    useChannelRange(4);
    callOn(2, 0x100, 20);
    sys->followBest();
    ASSERT_EQ(tuned(), channel(2));

    channel(2)->state = 4;  // gone quiet
    sys->followBest();
    EXPECT_EQ(tuned(), nullptr);
    // The scanner has left the channel but the group is still the followed one, and its priority
    // 20 remains the mark to beat: another 20 is ignored below, a 19 is taken.
    EXPECT_EQ(sys->followed, sys->lookupGroup(0x100));

    callOn(3, 0x110, 20);  // equal: the scanner keeps waiting for the followed call
    sys->followBest();
    EXPECT_EQ(tuned(), nullptr);

    callOn(4, 0x120, 19);  // better: followed at once
    sys->followBest();
    EXPECT_EQ(tuned(), channel(4));
}

TEST_F(AudioFollowTest, ThePlaceholderSystemStaysOnAHangingCall) {
    ASSERT_EQ(sys->identified, 0);
    useChannelRange(3);
    callOn(2, 0x100, 20);
    sys->followBest();
    channel(2)->state = 4;
    sys->followBest();
    EXPECT_EQ(tuned(), channel(2));
}

TEST_F(AudioFollowTest, TheFollowedGroupIsFollowedToAnotherChannel) {
    sys->identified = 1;
    useChannelRange(5);
    callOn(2, 0x100, 20);
    sys->followBest();
    channel(2)->state = 4;
    sys->followBest();
    callOn(5, 0x100, 20);  // the same group, heard again elsewhere
    // An equal priority would not win against the followed call, but this is the followed group
    // itself, so it is taken up on its new channel.
    sys->followBest();
    EXPECT_EQ(tuned(), channel(5));
}

TEST_F(AudioFollowTest, ThresholdIsInclusive) {
    useChannelRange(3);
    scanThreshold = 50;
    callOn(2, 0x100, 51);
    sys->followBest();
    EXPECT_EQ(tuned(), nullptr);
    callOn(3, 0x110, 50);
    sys->followBest();
    EXPECT_EQ(tuned(), channel(3));
}

TEST_F(AudioFollowTest, AnEmergencyTakesOverAndACallWithoutCommandIsNeverChosen) {
    useChannels({{1, "851.0125"}, {2, "851.5125"}, {3, "no point"}});
    callOn(1, 0x100, 1);
    sys->followBest();
    ASSERT_EQ(tuned(), channel(1));
    callOn(3, 0x110, 0);  // best priority, but nothing to send the scanner
    sys->followBest();
    EXPECT_EQ(tuned(), channel(1));
    callOn(2, 0x120, 40, 2);  // emergency ranks 0
    // The group's 40 does not count: type 2 ranks 0 and so beats the 1 being followed.
    sys->followBest();
    EXPECT_EQ(tuned(), channel(2));
}

TEST_F(AudioFollowTest, AFollowedRadioIsNotFollowedIntoADigitalCall) {
    for (int allow = 0; allow <= 1; ++allow) {
        SCOPED_TRACE(allow ? "digital allowed" : "digital not allowed");
        allowDigital = allow;
        // The second round must not inherit the radio followed in the first. A priority of 100 is
        // worse than the 99 of a radio without one, so an ordinary call can win against it.
        sys->followed = sys->followedPartner = nullptr;
        sys->followedPriority = 100;
        useChannelRange(4);
        radioId(0x0100, "CAR 1", 15);
        sys->individualCallUpdate(2, 0x0100, 0, 0, 0);
        sys->followBest();
        ASSERT_EQ(tuned(), channel(2));

        // Frees the old channel first, so that the radio is heard in one place only when its
        // digital call appears.
        channel(2)->releaseChannel();
        sys->individualCallUpdate(3, 0x0100, 1, 0, 0);  // the same radio, now digital
        sys->followBest();
        EXPECT_EQ(tuned(), allow ? channel(3) : nullptr);
        // With digital allowed the radio's own 15 counts; otherwise the call gets 100 and is
        // passed over.
        EXPECT_EQ(channel(3)->priority, allow ? 15 : 100);
        channel(3)->releaseChannel();
    }
}

TEST_F(AudioFollowTest, ADigitalIndividualUpdateIsNeverChosenAsANewCall) {
    useChannelRange(4);
    radioId(0x0100, "CAR 1", 15);
    sys->individualCallUpdate(2, 0x0100, 1, 0, 0);
    sys->followBest();
    EXPECT_EQ(tuned(), nullptr);
    // A call that is passed over is not remembered as followed either.
    EXPECT_EQ(sys->followed, nullptr);
}

TEST_F(AudioFollowTest, HoldOnARadioPairFollowsItInBothDirections) {
    useChannelRange(6);
    Designation* a = radioId(0x0100, "A", 10);
    Designation* b = radioId(0x0200, "B", 10);
    channel(2)->setActivity('I', a, b);
    sys->followBest();
    ASSERT_EQ(tuned(), channel(2));
    sys->holdCurrent();
    // The hold modes seen in these tests are 0 for none, 1 for a group, 2 for a patch, 3 for one
    // radio and 4 for a pair of radios.
    EXPECT_EQ(sys->holdMode, 4);
    EXPECT_EQ(screen().rowText(3).substr(16, 41), "Holding: I=0100/0200" + std::string(21, ' '));

    channel(2)->releaseChannel();
    // Source and destination have changed places; the hold has to match the pair in either order.
    channel(5)->setActivity('I', b, a);  // the other one talks now, elsewhere
    Designation* c = group(0x300, "BETTER", 0);
    channel(3)->setActivity('G', c, nullptr);  // a better call does not matter in a hold
    sys->followHeld();
    EXPECT_EQ(tuned(), channel(5));

    sys->resumeSearch();
    EXPECT_EQ(sys->holdMode, 0);
    // The status starts at string position 16 and the 18-character title at 80 - 18 = 62, which
    // leaves 46 characters: 9 for the word and 37 blanks that wipe out the hold text.
    EXPECT_EQ(screen().rowText(3).substr(16, 46), "Searching" + std::string(37, ' '));
    EXPECT_EQ(screen().rowText(3).substr(62), "E Callhound v3.8.1");  // the title stays whole
}

// The hold status on row 3 stops where the program title begins, in both builds
// (the 4800 bit/s one has the longer title), whatever the hold shows.
TEST_F(AudioFollowTest, HoldStatusNeverCoversTheTitle) {
    for (const char* flavour : {"E", "E48"}) {
        for (char fmt : {'v', 'u'}) {
            SCOPED_TRACE(std::string(flavour) + (fmt == 'u' ? " decimal" : " hex"));
            sys->saveOnClose = 0;
            delete sys;
            resetScreen(43);
            sys = new TrunkSys(0x1234, &radio, flavour);
            // The system this pointer named before has just been deleted, so it must be renewed
            // before anything uses it.
            trunkSys = sys;
            // stepOption() moves on from the current setting, so each round starts from the
            // defaults; one step then gives decimal ids.
            options.resetOptions();
            if (fmt == 'u') options.stepOption('f');
            const std::string title = std::string(flavour) + " Callhound v3.8.1";
            // The title takes 18 characters for E and 20 for E48, so it begins at position 62 or
            // 60.
            const std::size_t at = 80 - title.size();
            ASSERT_EQ(screen().rowText(3).substr(at), title);
            useChannelRange(3);
            // A title of 25 letters and an id that needs five digits in decimal (65520) make the
            // status long enough to come near the title.
            Designation* g = group(0xFFF0, "ABCDEFGHIJKLMNOPQRSTUVWXY", 10);
            channel(2)->setActivity('G', g, nullptr);
            sys->followBest();
            sys->holdCurrent();
            ASSERT_EQ(sys->holdMode, 1);
            EXPECT_EQ(screen().rowText(3).substr(at), title);
            sys->resumeSearch();
            EXPECT_EQ(screen().rowText(3).substr(16, at - 16),
                      "Searching" + std::string(at - 16 - 9, ' '));
            EXPECT_EQ(screen().rowText(3).substr(at), title);
        }
    }
}

TEST_F(AudioFollowTest, HoldOnOneRadioShowsItsTitleAndFollowsEveryCallWithIt) {
    useChannelRange(4);
    Designation* a = radioId(0x0100, "ENGINE 12", 10);
    channel(2)->setActivity('I', a, nullptr);
    sys->followBest();
    sys->holdCurrent();
    EXPECT_EQ(sys->holdMode, 3);
    EXPECT_EQ(screen().rowText(3).substr(16, 41), "Holding: I=0100 ENGINE 12                ");
    channel(2)->releaseChannel();
    // The held radio is now the second party, with a different radio as the first; a hold on one
    // radio accepts it on either side.
    channel(4)->setActivity('I', radioId(0x0300, "X"), a);
    sys->followHeld();
    EXPECT_EQ(tuned(), channel(4));
}

TEST_F(AudioFollowTest, DownAndUpStepThroughTheActiveChannels) {
    useChannelRange(8);
    callOn(2, 0x100, 30);
    callOn(5, 0x110, 10);
    callOn(7, 0x120, 30);
    sys->followBest();
    ASSERT_EQ(tuned(), channel(5));

    // Down: hold the current call first, then the next one after it.
    sys->holdCurrent();
    // The active channels are 2, 5 and 7. Stepping goes by channel order and not by priority, so
    // from 5 it reaches 7, then wraps to 2, although 5 has the best priority.
    sys->holdNext();
    EXPECT_EQ(sys->held, sys->lookupGroup(0x120));
    sys->followHeld();
    EXPECT_EQ(tuned(), channel(7));
    sys->holdNext();  // wraps to the first
    EXPECT_EQ(sys->held, sys->lookupGroup(0x100));
    sys->followHeld();
    EXPECT_EQ(tuned(), channel(2));
    sys->holdPrevious();  // from the first, up wraps to the last
    EXPECT_EQ(sys->held, sys->lookupGroup(0x120));
}

// A held call that goes quiet parks the scanner on an identified system and keeps
// it on the channel on the placeholder; heard again, it is followed at once.
TEST_F(AudioFollowTest, AHeldCallGoingQuietParksOnlyOnAnIdentifiedSystem) {
    const struct {
        const char* name;
        int identified;
        bool staysDuringHang;
    } cases[] = {{"identified system", 1, false}, {"placeholder system", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sys->identified = c.identified;
        useChannelRange(3);
        callOn(2, 0x100, 20);
        // The second argument tells a patch (1) from a group (0).
        sys->holdId(0x100, 0);
        sys->followHeld();
        ASSERT_EQ(tuned(), channel(2));

        channel(2)->state = 4;  // gone quiet
        sys->followHeld();
        EXPECT_EQ(tuned(), c.staysDuringHang ? channel(2) : nullptr);
        // The mark stays on the channel even when the scanner is parked, so it does not show where
        // the scanner is tuned.
        EXPECT_EQ(channel(2)->monitored, 1);

        channel(2)->state = 3;  // heard again
        sys->followHeld();
        EXPECT_EQ(tuned(), channel(2));
        // Ends the hold and the call, so that the next case does not begin with either.
        sys->resumeSearch();
        channel(2)->releaseChannel();
        sys->followBest();
    }
}

TEST_F(AudioFollowTest, HoldingAnUnknownPatchCreatesItAndLeavesTheScannerParked) {
    sys->identified = 1;
    useChannelRange(3);
    sys->holdId(0x300, 1);
    EXPECT_EQ(sys->holdMode, 2);
    patchedGroups* p = sys->findPatch(0x300);
    ASSERT_NE(p, nullptr);
    // The patch made for the hold is empty until members are heard.
    EXPECT_EQ(p->members.count, 0);
    EXPECT_EQ(screen().rowText(3).substr(16, 20), "Holding: Patch=0300 ");
    // An active call that is not the held one must not draw the scanner out of its parking place.
    callOn(2, 0x100, 0);
    sys->followHeld();
    EXPECT_EQ(tuned(), nullptr);
}

TEST_F(AudioFollowTest, DefaultIdsOfTheFollowedCall) {
    useChannelRange(3);
    Designation* g = group(0x100, "G", 10);
    Designation* caller = radioId(0x1234, "R");
    channel(2)->setActivity('G', g, caller);
    sys->followBest();
    EXPECT_EQ(sys->followedGroupId(), 0x100);
    EXPECT_EQ(sys->followedRadioId(), 0x1234);
    sys->holdCurrent();
    EXPECT_EQ(sys->followedGroupId(), 0x100);
    // The hold is on the group, whoever is talking, so there is no radio id to offer any more.
    EXPECT_EQ(sys->followedRadioId(), 0);
}

}  // namespace
