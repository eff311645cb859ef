/*
 * Checks a patch, a designation that holds pointers to member groups and takes its title, color
 * and priority from the best of them. A lower priority number is better. The title is cut to the
 * columns the id text leaves free, so the format code in the shared options affects it. Later
 * members can replace a derived title but not a typed one, and the groups outlive the patch.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/desig_lists.h"
#include "db_files.h"

namespace {

// setAll takes the color before the priority, the other way round from this helper's own
// parameters. Swapping them would upset the comparisons between members.
Designation group(std::uint16_t id, const char* title, std::uint8_t prio, std::uint8_t color) {
    Designation g;
    g.setAll(id, color, prio, title, 0, 0);
    g.kind = 'G';
    return g;
}

}  // namespace

using PatchedGroupsTest = DbFilesTest;

TEST_F(PatchedGroupsTest, DefaultAndIdConstructors) {
    // The constructor stamps lastNoted from this clock, so it is set before the patch is built.
    now = 4242;
    patchedGroups blank;
    EXPECT_EQ(blank.id, 0);
    EXPECT_EQ(blank.kind, 'P');
    EXPECT_EQ(blank.mapLetter, '0');
    EXPECT_EQ(blank.lastNoted, 4242);
    EXPECT_STREQ(blank.title, "?");
    EXPECT_EQ(blank.members.count, 0);
    patchedGroups withId(0x1a2b);
    EXPECT_EQ(withId.id, 0x1a2b);
    EXPECT_EQ(withId.kind, 'P');
}

struct DeriveCase {
    char fmt;
    std::uint16_t patchId;
    const char* firstTitle;   // derived while kind is still 'I'
    const char* secondTitle;  // derived with "Patch=" in the id text
};

class PatchTitle : public DbFilesTest, public ::testing::WithParamInterface<DeriveCase> {};

TEST_P(PatchTitle, FollowsTheBestMember) {
    const DeriveCase& c = GetParam();
    // Has to come before the patch is built, because the constructor already derives a title from
    // the first member, and its room depends on the width of the id text.
    options.codes['f' - 'a'] = c.fmt;
    Designation first = group(0x10, "Northside Fire Dispatch", 5, 12);
    Designation better = group(0x20, "Southside Fire Dispatch", 3, 14);
    Designation equal = group(0x30, "Equal Priority Group", 3, 9);
    Designation worse = group(0x40, "Worse Priority Group", 8, 10);

    patchedGroups p(c.patchId, &first);
    EXPECT_EQ(p.kind, 'P');
    EXPECT_EQ(p.mapLetter, '0');
    EXPECT_STREQ(p.title, c.firstTitle);
    EXPECT_EQ(p.color, 12);
    EXPECT_EQ(p.prio, 5);
    // The patch keeps the caller's own object and not a copy, so a group must live as long as it
    // is a member.
    EXPECT_EQ(p.members.find(0x10), &first);

    // Priority 3 beats 5, so title, color and priority all move to this member. In Hex
    // "Patch=1A2B" takes 10 columns and "Southside F etc" 15, which fills the 25 exactly.
    p.addMember(&better);
    EXPECT_STREQ(p.title, c.secondTitle);
    EXPECT_EQ(p.color, 14);
    EXPECT_EQ(p.prio, 3);
    // The id text and the title always fit 25 columns together.
    EXPECT_LE(std::strlen(p.idText()) + std::strlen(p.title), 25u);

    // A tie does not take over: with 3 against 3 the earlier member stays in charge. This group
    // and the worse one only lengthen the member list.
    p.addMember(&equal);
    p.addMember(&worse);
    EXPECT_STREQ(p.title, c.secondTitle);
    EXPECT_EQ(p.prio, 3);
    EXPECT_EQ(p.members.count, 4);

    p.removeMember(&better);
    EXPECT_EQ(p.members.find(0x20), nullptr);
    EXPECT_EQ(p.members.count, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Designation, PatchTitle,
    ::testing::Values(
        // Hex: room 25 - (4 + 4) = 17, then 25 - (10 + 4) = 11.
        DeriveCase{'v', 0x1a2b, "Northside Fire Di etc", "Southside F etc"},
        // Dec: room 25 - (5 + 4) = 16, then Patch=6699 gives 11 and Patch=100 gives 12.
        DeriveCase{'u', 0x1a2b, "Northside Fire D etc", "Southside F etc"},
        DeriveCase{'u', 100, "Northside Fire D etc", "Southside Fi etc"}),
    [](const ::testing::TestParamInfo<DeriveCase>& i) {
        // Test names must be unique within a suite; the patch id tells the two Dec cases apart as
        // Dec6699 and Dec100.
        return std::string(i.param.fmt == 'v' ? "Hex" : "Dec") + std::to_string(i.param.patchId);
    });

// The title a patch takes from its first member; 17 characters are the room in Hex
// beside "0002" and " etc".
struct FirstTitleCase {
    const char* name;
    const char* member;
    const char* patch;
};

class PatchFirstTitle : public PatchedGroupsTest,
                        public ::testing::WithParamInterface<FirstTitleCase> {};

TEST_P(PatchFirstTitle, IsTheMembersTitleWithEtc) {
    Designation g = group(1, GetParam().member, 4, 7);
    patchedGroups p(2, &g);
    EXPECT_STREQ(p.title, GetParam().patch);
}

// The letter q is the seventeenth, so the second title fits whole and the third loses only its r.
// The ending is added even when nothing is cut and the patch has a single member.
INSTANTIATE_TEST_SUITE_P(Designation, PatchFirstTitle,
                         ::testing::Values(FirstTitleCase{"Short", "Fire", "Fire etc"},
                                           FirstTitleCase{"ExactlyTheRoom", "abcdefghijklmnopq",
                                                          "abcdefghijklmnopq etc"},
                                           FirstTitleCase{"OneOverTheRoom", "abcdefghijklmnopqr",
                                                          "abcdefghijklmnopq etc"}),
                         [](const ::testing::TestParamInfo<FirstTitleCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(PatchedGroupsTest, TypedTitleIsNeverReplaced) {
    Designation g = group(1, "Fire", 5, 7);
    Designation better = group(2, "Police", 0, 12);
    patchedGroups p(3, &g);
    // Writing straight into the buffer tells the patch nothing, so it can know a typed title only
    // by its text, which is no longer the derived "Fire etc".
    std::strcpy(p.title, "Mutual Aid");
    p.addMember(&better);
    EXPECT_STREQ(p.title, "Mutual Aid");
    // Priority 5 stays together with the typed title although the new member has 0; that member
    // still joins the list.
    EXPECT_EQ(p.prio, 5);
    EXPECT_EQ(p.members.count, 2);
}

TEST_F(PatchedGroupsTest, DestroyingAPatchLeavesItsGroups) {
    GroupList groups("none.txt");
    Designation* g = groups.findOrCreate(0x10, 0);
    {
        // The inner block ends the patch while the group list is still alive. The group belongs to
        // the list, so the patch may drop its pointer but must not delete the object.
        patchedGroups p(1, g);
        EXPECT_EQ(p.members.count, 1);
    }
    EXPECT_EQ(groups.find(0x10), g);
    EXPECT_EQ(g->id, 0x10);
}

TEST(PatchedGroupsDeath, NullFirstMemberStops) {
    // The statement runs in a child process, so the exit with code 1 ends only that child and the
    // message is matched against its error output.
    EXPECT_EXIT(
        {
            noKeyboard();
            patchedGroups p(1, nullptr);
        },
        ::testing::ExitedWithCode(1), "attempt to insert null pointer into map");
}
