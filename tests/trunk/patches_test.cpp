#include "trunk/tracking_fixture.h"

namespace {

class PatchTest : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();
        options.codes['p' - 'a'] = 's';  // patch lines to the log window
    }
    // The text part of log window line i (0 newest), after the time of day.
    std::string logLine(int i) {
        std::string line(sys->detailLog->lines + 80 * i, 80);
        line = line.substr(9);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }
    void patchMessage(std::uint16_t patch, std::uint16_t groupId) {
        sys->addToPatch(patch, patch, '0', 0);
        sys->addToPatch(patch, groupId, '0', 0);
    }
};

TEST_F(PatchTest, ANewPatchLogsItsCreationAndItsMember) {
    group(0x44, "NORTH PATROL");
    patchMessage(0x101, 0x44);
    EXPECT_EQ(logLine(1), "New Patch id 0101, group 0101(?)");
    EXPECT_EQ(logLine(0), "Add2Patch id 0101, group 0044(NORTH PATROL)");
    patchedGroups* p = sys->findPatch(0x101);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->title, "? etc");
    EXPECT_EQ(p->members.count, 2);
    EXPECT_EQ(sys->patchesActive, 1);

    patchMessage(0x101, 0x44);  // repeated: nothing more
    EXPECT_EQ(logLine(0), "Add2Patch id 0101, group 0044(NORTH PATROL)");
    EXPECT_EQ(logLine(2), "");
}

TEST_F(PatchTest, AGroupMovesBetweenPatches) {
    group(0x44, "NORTH PATROL");
    patchMessage(0x101, 0x44);
    patchMessage(0x102, 0x44);
    EXPECT_EQ(logLine(1), "Add2Patch id 0102, group 0044(NORTH PATROL)");
    EXPECT_EQ(logLine(0), "Remove from Patch/MSEL 0101, group 0044(NORTH PATROL)");
    EXPECT_EQ(sys->findPatch(0x101)->members.find(0x44), nullptr);
    EXPECT_NE(sys->findPatch(0x102)->members.find(0x44), nullptr);
}

TEST_F(PatchTest, DecimalFormatNamesIdsInDecimal) {
    options.codes['f' - 'a'] = 'u';
    patchMessage(0x101, 0x44);
    EXPECT_EQ(logLine(0), "Add2Patch id 257, group 68(?)");
}

TEST_F(PatchTest, APatchLapsesAfterItsLifetime) {
    patchMessage(0x101, 0x44);
    now += 3;
    sweepPatches(sys);  // heard 3 seconds ago: stays
    EXPECT_EQ(sys->findPatch(0x101)->members.count, 2);
    EXPECT_EQ(sys->patchesActive, 1);
    now += 1;
    sweepPatches(sys);
    EXPECT_EQ(logLine(0), "patch id 0101 not present.");
    EXPECT_EQ(sys->findPatch(0x101)->members.count, 0);
    EXPECT_EQ(sys->patchesActive, 0);
    EXPECT_NE(sys->lookupGroup(0x44), nullptr);  // the groups stay
    EXPECT_NE(sys->findPatch(0x101), nullptr);   // and so does the patch

    patchMessage(0x101, 0x44);  // heard again: members come back with Add lines
    EXPECT_EQ(logLine(0), "Add2Patch id 0101, group 0044(?)");
}

TEST_F(PatchTest, WithLifeInfNothingLapses) {
    options.codes['l' - 'a'] = 'z';
    patchMessage(0x101, 0x44);
    now += 1000;
    sweepPatches(sys);
    EXPECT_EQ(sys->findPatch(0x101)->members.count, 2);
}

TEST_F(PatchTest, PatchMessagesSetAgencyLetters) {
    struct Case {
        char before, after;
    } cases[] = {{'b', 'P'}, {'?', '0'}, {'C', '0'}, {'2', '2'}};
    for (const Case& c : cases) {
        sys->mapText[3] = c.before;
        sys->addToPatch(0x500, 0x6513, '0', 0);
        EXPECT_EQ(sys->mapText[3], c.after) << c.before;
    }
    // Under '2' the group key loses its low four bits.
    EXPECT_NE(sys->groups->find(0x6510), nullptr);
}

}  // namespace

namespace {

TEST_F(PatchTest, PatchesOfGroupsPast16BitsKeepTheAgencyMapAlone) {
    const std::string map = sys->mapText;
    sys->addToPatch(85, 70000, '0', 0);
    EXPECT_EQ(std::string(sys->mapText), map);
    EXPECT_EQ(logLine(0), "New Patch id 0055, group 11170(?)");
    EXPECT_NE(sys->findPatch(85)->members.find(70000), nullptr);
}

}  // namespace
