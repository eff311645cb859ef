#include "trunk/fact_applier.h"

#include "tracking_fixture.h"

namespace {

class FactApplier : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();
        singleChannelCount = 0;
        systemTypeName = "unknown";
        lastHeardId = 0;
        repeatCount = 0;
        currentSystemIdSet = false;
        useChannelRange(6);
    }
    void TearDown() override {
        sys = trunkSys;  // a site fact may have put another system in place
        singleChannelCount = 0;
        systemTypeName = "unknown";
        TrackingTest::TearDown();
    }
};

struct CallTypeCase {
    const char* name;
    bool digital, emergency;
    int patchesActive;
    bool patched;  // a patch of the group's id exists
    unsigned type;
};

class GroupCallType : public FactApplier, public ::testing::WithParamInterface<CallTypeCase> {};

TEST_P(GroupCallType, FromTheFlagsAndThePatchState) {
    const CallTypeCase& c = GetParam();
    sys->patchesActive = c.patchesActive;
    if (c.patched) sys->patches->findOrCreate(0x300, 0);
    trunkApplier.groupGrant(GroupGrant{5, 0x300, 0x11, c.digital, c.emergency});
    ASSERT_NE(channel(5), nullptr);
    EXPECT_EQ(channel(5)->callType, c.type);
    // An update of the same call keeps it.
    trunkApplier.groupUpdate(GroupUpdate{5, 0x300, c.digital, c.emergency});
    EXPECT_EQ(channel(5)->callType, c.type);
    EXPECT_EQ(groupCallType(c.digital, c.emergency, 0x300), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Facts, GroupCallType,
    ::testing::Values(CallTypeCase{"Plain", false, false, 0, false, 0x0},
                      CallTypeCase{"Emergency", false, true, 0, false, 0x2},
                      CallTypeCase{"Digital", true, false, 0, false, 0x10},
                      CallTypeCase{"DigitalEmergency", true, true, 0, false, 0x12},
                      CallTypeCase{"ActiveButNotThisGroup", false, false, 1, false, 0x0},
                      CallTypeCase{"EmergencyActiveNotThisGroup", false, true, 1, false, 0x2},
                      CallTypeCase{"PatchCall", false, false, 1, true, 0x3},
                      CallTypeCase{"PatchEmergency", false, true, 1, true, 0x4},
                      CallTypeCase{"DigitalPatchCall", true, false, 1, true, 0x13},
                      CallTypeCase{"DigitalPatchEmergency", true, true, 1, true, 0x14},
                      CallTypeCase{"PatchKnownButNoneActive", false, true, 0, true, 0x2},
                      CallTypeCase{"PatchKnownNoneActivePlain", false, false, 0, true, 0x0}),
    [](const ::testing::TestParamInfo<CallTypeCase>& i) { return std::string(i.param.name); });

TEST_F(FactApplier, CallsReachTheirChannels) {
    trunkApplier.individualGrant(IndividualGrant{3, 0x2222, 0x1111, false});
    EXPECT_EQ(channel(3)->activity, 'I');
    EXPECT_EQ(channel(3)->destination, sys->lookupRadio(0x2222));
    EXPECT_EQ(channel(3)->caller, sys->lookupRadio(0x1111));
    trunkApplier.individualUpdate(IndividualUpdate{4, 0x0123, true, true});
    EXPECT_EQ(channel(4)->destination, sys->lookupRadio(0x0123));
    EXPECT_EQ(channel(4)->callType, 16 + 32);  // digital and "F"
    trunkApplier.affiliation(Affiliation{0x1ABC, 0x456});
    EXPECT_EQ(lastAffRadio, 0x1ABCu);
    EXPECT_EQ(lastAffGroup, 0x456u);
    trunkApplier.patchJoin(PatchJoin{0x7F0, 0x200, false});
    ASSERT_NE(sys->findPatch(0x7F0), nullptr);
    // The patch id joins as a group of its own, then the member.
    EXPECT_NE(sys->findPatch(0x7F0)->members.find(0x7F0), nullptr);
    EXPECT_NE(sys->findPatch(0x7F0)->members.find(0x200), nullptr);
    trunkApplier.controlChannel(ControlChannel{2});
    EXPECT_EQ(channel(2)->state, 1);
}

TEST_F(FactApplier, TheEighthSingleChannelSiteNamesTheSystem) {
    for (int i = 1; i <= 7; ++i) trunkApplier.singleChannelSite();
    EXPECT_STREQ(systemTypeName, "unknown");
    trunkApplier.singleChannelSite();
    EXPECT_STREQ(systemTypeName, "E/GE Single Channel");
    EXPECT_EQ(singleChannelCount, 8);
    systemTypeName = "changed";
    trunkApplier.singleChannelSite();
    EXPECT_EQ(singleChannelCount, 8);
    EXPECT_STREQ(systemTypeName, "changed");  // only reaching 8 sets it
}

TEST_F(FactApplier, NetworkedSiteMarksTheSystem) {
    trunkApplier.networkedSite();
    EXPECT_EQ(sys->networked, 1);
    EXPECT_STREQ(systemTypeName, "E/GE Networked");
}

TEST_F(FactApplier, WithoutASystemOnlyTheNetworkedNameIsKept) {
    trunkSys = nullptr;
    trunkApplier.serviceDue();
    trunkApplier.groupGrant(GroupGrant{5, 0x300, 0x11, false, false});
    trunkApplier.groupUpdate(GroupUpdate{5, 0x300, false, false});
    trunkApplier.individualGrant(IndividualGrant{3, 1, 2, false});
    trunkApplier.individualUpdate(IndividualUpdate{3, 1, false, false});
    trunkApplier.patchJoin(PatchJoin{0x7F0, 0x200, false});
    trunkApplier.affiliation(Affiliation{1, 2});
    trunkApplier.controlChannel(ControlChannel{2});
    for (int i = 0; i < 8; ++i) trunkApplier.singleChannelSite();
    EXPECT_EQ(singleChannelCount, 0);
    EXPECT_STREQ(systemTypeName, "unknown");
    trunkApplier.networkedSite();
    EXPECT_STREQ(systemTypeName, "E/GE Networked");
    trunkSys = sys;
    // Nothing reached the system that was set aside.
    EXPECT_EQ(channel(5)->activity, ' ');
    EXPECT_EQ(channel(3)->activity, ' ');
    EXPECT_EQ(sys->findPatch(0x7F0), nullptr);
    EXPECT_EQ(sys->networked, 0);
}

// Calls on a single-channel system are drawn at once, not at the next service tick.
TEST_F(FactApplier, CallsOnASingleChannelSystemRunTheServicePass) {
    trunkApplier.groupGrant(GroupGrant{1, 0x0200, 0x0100, false, false});
    EXPECT_EQ(row(6).substr(47, 2), "  ") << row(6);
    singleChannelCount = 1;
    trunkApplier.groupGrant(GroupGrant{2, 0x0201, 0x0101, false, false});
    EXPECT_EQ(row(7).substr(47, 2), "G ") << row(7);
    trunkApplier.individualGrant(IndividualGrant{3, 0x0102, 0x0103, false});
    EXPECT_EQ(row(8).substr(47, 2), "I ") << row(8);
}

TEST_F(FactApplier, ASiteHeardThreeTimesReplacesTheSystemAndLaterFactsReachTheNewOne) {
    for (int i = 0; i < 2; ++i) trunkApplier.siteId(SiteId{2});
    EXPECT_EQ(trunkSys->systemId, 0x1234);
    trunkApplier.siteId(SiteId{2});
    ASSERT_NE(trunkSys, nullptr);
    EXPECT_EQ(trunkSys->systemId, 2);
    trunkApplier.controlChannel(ControlChannel{6});
    ASSERT_EQ(trunkSys->channelCount, 0);  // a control channel is learned, not yet added
    EXPECT_EQ(trunkSys->channelSightings[6], 1);
}

}  // namespace
