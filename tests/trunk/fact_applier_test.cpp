#include "trunk/fact_applier.h"

#include <fstream>
#include <sstream>

#include "db/id_text.h"
#include "support/event_recorder.h"
#include "tracking_fixture.h"

namespace {

class FactApplier : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();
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

namespace {

std::string fileText(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EaFacts : public FactApplier {
  protected:
    // An Extended Addressing system 7EEB, site 243, made current.
    void identify(bool keyed = true) {
        trunkApplier = TrunkApplier{};
        trunkApplier.eaSite(EaSite{243, 9, keyed});  // no system id yet: nothing
        ASSERT_EQ(trunkSys->systemId, 0x1234u);
        trunkApplier.systemInfo(SystemInfo{0x7EEB, 1, keyed});
        for (int i = 0; i < 3; ++i) trunkApplier.eaSite(EaSite{243, 9, keyed});
        ASSERT_TRUE(trunkSys->extendedAddressing);
        trunkSys->channels[0].initChannel(0, 2, -1, "851.0125", '8');
        trunkSys->channels[1].initChannel(1, 3, -1, "851.5125", '8');
        trunkSys->channelCount = 2;
        trunkSys->detailLog->autosize(2);
    }
};

TEST_F(EaFacts, SystemAndSiteNameTheSystemAndItsFiles) {
    identify();
    EXPECT_EQ(trunkSys->systemId, eaSystemKey(0x7EEB, 243));
    EXPECT_STREQ(trunkSys->filePrefix, "7eeb-243");
    // The names are the network's, the channels and the page log the site's.
    EXPECT_STREQ(trunkSys->groupFileName, "7eeb-Grp.txt");
    EXPECT_STREQ(trunkSys->radioFileName, "7eeb-Ids.txt");
    EXPECT_STREQ(trunkSys->patchFileName, "7eeb-Ptch.txt");
    EXPECT_STREQ(trunkSys->sysFileName, "7eeb-243Sys.txt");
    EXPECT_STREQ(trunkSys->pageFileName, "7eeb-243Page.txt");
    EXPECT_STREQ(systemTypeName, "EA/ESK site 243");
    // Talkgroups and units in decimal unless the system file says otherwise.
    EXPECT_FALSE(idsInHex());
    // Another site of the same system is another system.
    for (int i = 0; i < 3; ++i) trunkApplier.eaSite(EaSite{244, 9, false});
    EXPECT_STREQ(trunkSys->filePrefix, "7eeb-244");
    EXPECT_STREQ(trunkSys->groupFileName, "7eeb-Grp.txt");
    EXPECT_STREQ(systemTypeName, "EA site 244");
}

TEST_F(EaFacts, WideCallersFitTheirLine) {
    identify();
    Designation* unit = trunkSys->lookupRadio(1048575);
    std::snprintf(unit->title, sizeof unit->title, "%s", "A TITLE OF TWENTY-FIVE CH");
    trunkApplier.groupGrant(GroupGrant{2, 22033, 1048575, false, false});
    trunkSys->periodicService();
    const std::string row = screen().rowText(6);
    EXPECT_NE(row.find("22033"), std::string::npos) << row;
    EXPECT_NE(row.find("1048575 A TITLE OF TWENTY-FIVE"), std::string::npos) << row;
    // Column 80 is never written by a channel line.
    EXPECT_EQ(row.size() >= 80 ? row[79] : ' ', ' ') << row;
}

TEST_F(EaFacts, UnitsPatchesAndNeighboursReachThePageLog) {
    identify(false);
    options.codes['p' - 'a'] = 'b';
    trunkApplier.patchJoin(PatchJoin{85, 1123, false});
    trunkApplier.patchDelete(PatchDelete{85});
    trunkApplier.patchDelete(PatchDelete{85});  // already down: nothing more
    EXPECT_EQ(trunkSys->findPatch(85)->members.count, 0);
    trunkApplier.unitEnable(UnitEnable{8391, 0});
    trunkApplier.unitEnable(UnitEnable{8391, 3});
    trunkApplier.unitStatus(UnitStatus{334925, 248});
    trunkApplier.adjacentSite(AdjacentSite{219, 1, 1});
    trunkApplier.adjacentSite(AdjacentSite{219, 1, 1});  // heard again: once
    trunkApplier.adjacentSite(AdjacentSite{0, 0, 0});    // the table's length
    std::fflush(trunkSys->pageLog);
    std::string log = fileText(trunkSys->pageFileName);
    std::vector<std::string> lines;
    std::stringstream s(log);
    for (std::string l; std::getline(s, l);) lines.push_back(l.substr(16));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " New Patch id 85, group 85(?)", " Add2Patch id 85, group 1123(?)",
                         " Delete Patch id 85", " Unit 8391(?) temporary disable",
                         " Unit 8391(?) re-enable", " Unit 334925(?) status 248 (request)",
                         " Adjacent site 219 on LCN 1"}));
}

// The page log's lines of the run so far, without their time stamps.
std::vector<std::string> pageLines() {
    std::fflush(trunkSys->pageLog);
    std::vector<std::string> lines;
    std::stringstream s(fileText(trunkSys->pageFileName));
    for (std::string l; std::getline(s, l);) lines.push_back(l.substr(16));
    return lines;
}

// A site repeats its commands while they stand (a disable a dozen times in three
// seconds): each is one page-log line and one event per change. The same command
// to the same unit heard again within a minute of its last hearing is a repeat.
TEST_F(EaFacts, ACommandTheSiteRepeatsIsOneLineAndOneEventPerChange) {
    identify(false);
    options.codes['p' - 'a'] = 'b';
    EventRecorder events;
    const Seconds start = now;
    for (int i = 0; i < 13; ++i) {
        now = start + i / 4;
        trunkApplier.unitEnable(UnitEnable{8391, 0});
        // A status asked of the same unit between is another command, not a change.
        trunkApplier.unitStatus(UnitStatus{8391, 248});
        trunkApplier.unitStatus(UnitStatus{334925, 248});
        trunkApplier.patchJoin(PatchJoin{85, 1123, false, 15, 7});
        trunkApplier.adjacentSite(AdjacentSite{219, 1, 1});
    }
    // Still repeating a minute on: each hearing renews it.
    for (int s = 20; s <= 120; s += 20) {
        now = start + s;
        trunkApplier.unitEnable(UnitEnable{8391, 0});
    }
    // A change is news; so is the same command after more than a minute unheard.
    trunkApplier.unitEnable(UnitEnable{8391, 3});
    trunkApplier.unitStatus(UnitStatus{334925, 3});
    trunkApplier.adjacentSite(AdjacentSite{220, 2, 1});
    now += 61;
    trunkApplier.unitStatus(UnitStatus{334925, 3});
    for (int i = 0; i < 3; ++i) trunkApplier.patchDelete(PatchDelete{85});
    EXPECT_EQ(
        pageLines(),
        (std::vector<std::string>{
            " Unit 8391(?) temporary disable", " Unit 8391(?) status 248 (request)",
            " Unit 334925(?) status 248 (request)", " New Patch id 85, group 85(?)",
            " Add2Patch id 85, group 1123(?)", " Adjacent site 219 on LCN 1",
            " Unit 8391(?) re-enable", " Unit 334925(?) status 3", " Adjacent site 220 on LCN 2",
            " Unit 334925(?) status 3", " Delete Patch id 85"}));
    EXPECT_EQ(events.kinds,
              (std::vector<std::string>{"unit", "unit", "unit", "patch", "patch", "adjacent_site",
                                        "unit", "unit", "adjacent_site", "unit", "patch"}));
    ASSERT_EQ(events.commands.size(), 6u);
    EXPECT_EQ(events.commands[0].radio.id, 8391u);
    EXPECT_EQ(events.commands[0].command, event::UnitAction::temporaryDisable);
    EXPECT_EQ(events.commands[2].command, event::UnitAction::status);
    EXPECT_EQ(events.commands[2].status, 248);
    EXPECT_EQ(events.commands[3].command, event::UnitAction::reEnable);
    EXPECT_EQ(events.commands[3].status, -1);
    // What the words carry beyond the screen: the patch's number and option, the
    // neighbour's index.
    ASSERT_EQ(events.patches.size(), 3u);
    EXPECT_EQ(events.patches[1].sequence, 15);
    EXPECT_EQ(events.patches[1].option, 7);
    EXPECT_EQ(events.patches[2].action, event::PatchAction::deleted);
    ASSERT_EQ(events.neighbours.size(), 2u);
    EXPECT_EQ(events.neighbours[1].site, 220u);
    EXPECT_EQ(events.neighbours[1].lcn, 2u);
    EXPECT_EQ(events.neighbours[1].index, 1u);
}

}  // namespace
