#include <gtest/gtest.h>

#include <string>

#include "db/desig_lists.h"
#include "db_files.h"
#include "platform/console.h"

namespace {

const char* const kHeader =
    ";ID_hex,COLOR_dec,PRIO_dec,TITLE_str,LASTNOTED_hex,HITS_hex,ID_dec,ID_str,"
    "LASTNOTED_mm/dd/yyyy,LASTNOTED_hh:mm\n";

}  // namespace

using IdFileTest = DbFilesTest;

struct ReadCase {
    const char* name;
    const char* line;
    std::uint16_t id;
    std::uint8_t color;
    std::uint8_t prio;
    const char* title;
    Seconds lastNoted;
    std::uint32_t hits;
};

class IdFileRead : public DbFilesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IdFileRead, OneEntry) {
    const ReadCase& c = GetParam();
    writeFile("0001Ids.txt", std::string(kHeader) + "# comment\n" + c.line);
    DesigList list("0001Ids.txt");
    ASSERT_EQ(list.count, 1);
    Designation* d = list.find(c.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->color, c.color);
    EXPECT_EQ(d->prio, c.prio);
    EXPECT_STREQ(d->title, c.title);
    EXPECT_EQ(d->lastNoted, c.lastNoted);
    EXPECT_EQ(d->hits, c.hits);
    EXPECT_EQ(d->kind, 'I');
}

INSTANTIATE_TEST_SUITE_P(
    Designation, IdFileRead,
    ::testing::Values(
        ReadCase{"FourFields", "0010,7,5,\"Four\"\n", 0x10, 7, 5, "Four", 0, 0},
        ReadCase{"FiveCommasKeepLastNotedButNotHits", "0011,7,5,\"Five\",355eee14,1f\n", 0x11, 7, 5,
                 "Five", 0x355eee14, 0},
        ReadCase{"NineCommasKeepHits", "0012,12,3,\"Ten\",355eee14,1f,18,0012,05/17/1998,14:03\n",
                 0x12, 12, 3, "Ten", 0x355eee14, 31},
        // Commas are counted over the whole line, those of the title included.
        ReadCase{"CommasInTheTitleCountToo", "0013,7,5,\"a,b,c,d,e\",355eee14,1f\n", 0x13, 7, 5,
                 "a,b,c,d,e", 0x355eee14, 31},
        ReadCase{"Prio150LoadsAs99", "0014,7,150,\"P\",0,0,,,,\n", 0x14, 7, 99, "P", 0, 0},
        ReadCase{"Color200LoadsAs8", "0015,200,1,\"C\",0,0,,,,\n", 0x15, 8, 1, "C", 0, 0},
        ReadCase{"ThirtyCharacterTitleCutAt25",
                 "0016,7,1,\"abcdefghijklmnopqrstuvwxyz0123\",0,0,,,,\n", 0x16, 7, 1,
                 "abcdefghijklmnopqrstuvwxy", 0, 0},
        ReadCase{"SixtyFourBitTime", "0017,7,1,\"Late\",1000000000,2,,,,\n", 0x17, 7, 1, "Late",
                 0x1000000000LL, 2},
        ReadCase{"CarriageReturnLineEnd", "0018,7,1,\"Dos\",355eee14,5,,,,\r\n", 0x18, 7, 1, "Dos",
                 0x355eee14, 5},
        // Without its closing quote the title would take the line end with it.
        ReadCase{"UnclosedTitleStopsAtLineEnd", "0019,7,1,\"Open\r\n", 0x19, 7, 1, "Open", 0, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

TEST_F(IdFileTest, HeaderCommentsAndLinesWithoutCommasLoadEmpty) {
    writeFile("0001Ids.txt", std::string(kHeader) +
                                 "ID_hex,COLOR_dec\n"
                                 "# 0001,7,1,\"hash\"\n"
                                 "; 0002,7,1,\"semicolon\"\n"
                                 "no comma here\n"
                                 "\n");
    DesigList list("0001Ids.txt");
    EXPECT_EQ(list.count, 0);
    EXPECT_STREQ(list.fileName, "0001Ids.txt");
}

TEST_F(IdFileTest, MissingFileGivesEmptyListsSilently) {
    DesigList radios("0001Ids.txt");
    GroupList groups("0001Grp.txt");
    PatchList patches("0001Ptch.txt");
    EXPECT_EQ(radios.count + groups.count + patches.count, 0);
    EXPECT_EQ(screenText(10, 1, 20), std::string(20, ' '));
}

TEST_F(IdFileTest, GroupsAndPatchesGetTheirKind) {
    writeFile("0001Grp.txt", "0042,7,1,\"Group\"\n");
    writeFile("0001Ptch.txt", "1a2b,7,1,\"Patch\",0,0\n");
    GroupList groups("0001Grp.txt");
    PatchList patches("0001Ptch.txt");
    ASSERT_NE(groups.find(0x42), nullptr);
    EXPECT_EQ(groups.find(0x42)->kind, 'G');
    patchedGroups* p = patches.find(0x1a2b);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, 'P');
    EXPECT_EQ(p->mapLetter, '0');
    EXPECT_STREQ(p->title, "Patch");
    EXPECT_EQ(p->members.count, 0);
}

struct BadFileCase {
    const char* name;
    char list;  // 'I', 'G' or 'P'
    const char* content;
    const char* message;
};

class IdFileStops : public DbFilesTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(IdFileStops, WithItsMessage) {
    const BadFileCase& c = GetParam();
    writeFile("f.txt", c.content);
    EXPECT_EXIT(
        {
            noKeyboard();
            if (c.list == 'I') {
                DesigList l("f.txt");
            } else if (c.list == 'G') {
                GroupList l("f.txt");
            } else {
                PatchList l("f.txt");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Designation, IdFileStops,
    ::testing::Values(BadFileCase{"EmptyTitleRadio", 'I', "0001,7,1,\"\",0,0\n",
                                  "bad Radio designation entry\\.\n0001,7,1,\"\",0,0\n\n!"},
                      BadFileCase{"EmptyTitleGroup", 'G', "0001,7,1,\"\",0,0\n",
                                  "bad Group designation entry\\.\n0001"},
                      BadFileCase{"EmptyTitlePatch", 'P', "0001,7,1,\"\",0,0\n",
                                  "bad Patch designation entry\n0001,7,1,\"\",0,0\n!"},
                      // Cut at the line end, the unclosed title would be empty.
                      BadFileCase{"UnclosedEmptyTitle", 'I', "0001,7,1,\"\r\n",
                                  "bad Radio designation entry\\.\n0001,7,1,\""},
                      BadFileCase{"NotANumber", 'I', "zz,7,1,\"x\"\n",
                                  "bad Radio designation entry"},
                      BadFileCase{"DuplicateGroup", 'G', "0042,7,1,\"a\"\n0042,7,1,\"b\"\n",
                                  "Group 0042 is duplicated!!"},
                      BadFileCase{"DuplicateRadio", 'I', "1a2b,7,1,\"a\"\n1A2B,7,1,\"b\"\n",
                                  "Radio 1a2b is duplicated!"},
                      BadFileCase{"DuplicatePatch", 'P', "0009,7,1,\"a\"\n9,7,1,\"b\"\n",
                                  "Patch 0009 is duplicated!"}),
    [](const ::testing::TestParamInfo<BadFileCase>& i) { return std::string(i.param.name); });

TEST_F(IdFileTest, SaveWritesEveryFieldAndReadsBack) {
    {
        DesigList list("0001Ids.txt");
        Designation* d = list.findOrCreate(0x1a2b, 0);
        d->setAll(0x1a2b, 12, 3, "Fire Dispatch", 895413780, 31);
        Designation* never = list.findOrCreate(0x0005, 0);
        never->setAll(0x0005, 7, 0, "Zero", 0, 0);
        Designation* late = list.findOrCreate(0xfffe, 0);
        late->setAll(0xfffe, 63, 99, "Late", 4102444800, 0xffffffff);
        list.save("0001Ids.txt");
    }
    EXPECT_EQ(readFile("0001Ids.txt"), std::string(kHeader) +
                                           "0005,7,0,\"Zero\",0,0,5,0005,,\n"
                                           "1a2b,12,3,\"Fire Dispatch\",355eee14,1f,6699,1A2B,"
                                           "05/17/1998,14:03\n"
                                           "fffe,63,99,\"Late\",f4865700,ffffffff,65534,FFFE,"
                                           "01/01/2100,00:00\n");
    DesigList back("0001Ids.txt");
    ASSERT_EQ(back.count, 3);
    Designation* d = back.find(0x1a2b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->color, 12);
    EXPECT_EQ(d->prio, 3);
    EXPECT_STREQ(d->title, "Fire Dispatch");
    EXPECT_EQ(d->lastNoted, 895413780);
    EXPECT_EQ(d->hits, 31u);
    EXPECT_EQ(back.find(5)->lastNoted, 0);
    EXPECT_EQ(back.find(0xfffe)->lastNoted, 4102444800);
    EXPECT_EQ(back.find(0xfffe)->hits, 0xffffffffu);
}

// Units of Extended Addressing systems reach 20 bits: the id field simply has more
// digits, and the line reads back whole.
TEST_F(IdFileTest, IdsPast16BitsAreWrittenWithAllTheirDigitsAndReadBack) {
    options.codes['f' - 'a'] = 'u';
    {
        DesigList list("e7eebIds.txt");
        list.findOrCreate(0xfffe, 0)->setAll(0xfffe, 7, 1, "Narrow", 0, 0);
        list.findOrCreate(272923, 0)->setAll(272923, 12, 3, "Unit", 0, 2);
        list.findOrCreate(1048575, 0)->setAll(1048575, 7, 0, "Top", 0, 0);
        list.save("e7eebIds.txt");
    }
    EXPECT_EQ(readFile("e7eebIds.txt"), std::string(kHeader) +
                                            "fffe,7,1,\"Narrow\",0,0,65534,65534,,\n"
                                            "42a1b,12,3,\"Unit\",0,2,272923,272923,,\n"
                                            "fffff,7,0,\"Top\",0,0,1048575,1048575,,\n");
    DesigList back("e7eebIds.txt");
    ASSERT_EQ(back.count, 3);
    ASSERT_NE(back.find(272923), nullptr);
    EXPECT_STREQ(back.find(272923)->title, "Unit");
    EXPECT_EQ(back.find(272923)->hits, 2u);
    EXPECT_EQ(back.find(272923 & 0xffff), nullptr);
    ASSERT_NE(back.find(1048575), nullptr);
    EXPECT_STREQ(back.find(1048575)->title, "Top");
}

TEST_F(IdFileTest, SaveInDecimalAndForGroupsAndPatches) {
    options.codes['f' - 'a'] = 'u';
    GroupList groups("0001Grp.txt");
    Designation* g = groups.findOrCreate(0x6510, 0);
    g->setAll(0x6510, 10, 2, "Ops", 0, 4);
    g->mapLetter = 'A';
    Designation* plain = groups.findOrCreate(0x0020, 0);
    plain->setAll(0x0020, 7, 1, "Plain", 0, 0);
    groups.save("0001Grp.txt");
    EXPECT_EQ(readFile("0001Grp.txt"), std::string(kHeader) +
                                           "0020,7,1,\"Plain\",0,0,32,   32,,\n"
                                           "6510,10,2,\"Ops\",0,4,25872,3 20-01,,\n");
    PatchList patches("0001Ptch.txt");
    patchedGroups* p = patches.findOrCreate(0x0064, 0);
    p->setAll(0x0064, 7, 4, "Patched", 0, 0);
    patches.save("0001Ptch.txt");
    EXPECT_EQ(readFile("0001Ptch.txt"),
              std::string(kHeader) + "0064,7,4,\"Patched\",0,0,100,Patch=100,,\n");
}

TEST_F(IdFileTest, EmptyListLeavesFileAndBackupAlone) {
    writeFile("0001Ids.txt", "not mine\n");
    writeFile("0001Ids.bak", "old backup\n");
    DesigList list("missing.txt");
    list.save("0001Ids.txt");
    GroupList groups("missing.txt");
    groups.save("0001Ids.txt");
    PatchList patches("missing.txt");
    patches.save("0001Ids.txt");
    EXPECT_EQ(readFile("0001Ids.txt"), "not mine\n");
    EXPECT_EQ(readFile("0001Ids.bak"), "old backup\n");
}

TEST_F(IdFileTest, EachSaveKeepsThePreviousFileAsBackup) {
    DesigList list("0001Ids.txt");
    list.findOrCreate(1, 0)->setAll(1, 7, 1, "First", 0, 0);
    list.save("0001Ids.txt");
    EXPECT_FALSE(fileExists("0001Ids.bak"));
    std::string first = readFile("0001Ids.txt");
    list.findOrCreate(2, 0)->setAll(2, 7, 1, "Second", 0, 0);
    list.save("0001Ids.txt");
    EXPECT_EQ(readFile("0001Ids.bak"), first);
    EXPECT_NE(readFile("0001Ids.txt").find("Second"), std::string::npos);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"0001Ids.bak", "0001Ids.txt"}));
}

struct OpenFailureCase {
    const char* name;
    char list;  // 'I', 'G' or 'P'
    const char* file;
    const char* message;
};

class IdFileOpenFailure : public DbFilesTest,
                          public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(IdFileOpenFailure, StopsWithItsMessage) {
    const OpenFailureCase& c = GetParam();
    EXPECT_EXIT(
        {
            noKeyboard();
            if (c.list == 'I') {
                DesigList l("x");
                l.findOrCreate(1, 0);
                l.save(c.file);
            } else if (c.list == 'G') {
                GroupList l("x");
                l.findOrCreate(1, 0);
                l.save(c.file);
            } else {
                PatchList l("x");
                l.findOrCreate(1, 0);
                l.save(c.file);
            }
        },
        ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Designation, IdFileOpenFailure,
    ::testing::Values(OpenFailureCase{"Radios", 'I', "nofolder/0001Ids.txt",
                                      "open of nofolder/0001Ids.txt for write failed!"},
                      OpenFailureCase{"Groups", 'G', "nofolder/0001Grp.txt",
                                      "open of group file for write failed!!"},
                      OpenFailureCase{"Patches", 'P', "nofolder/0001Ptch.txt",
                                      "open of nofolder/0001Ptch.txt for write failed!"}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& i) { return std::string(i.param.name); });

TEST_F(IdFileTest, FindOrCreate) {
    now = 5555;
    GroupList groups("x");
    EXPECT_EQ(groups.findOrCreate(0x42, 1), nullptr);
    EXPECT_EQ(groups.count, 0);
    Designation* g = groups.findOrCreate(0x42, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->id, 0x42);
    EXPECT_EQ(g->lastNoted, 5555);
    EXPECT_EQ(g->kind, 'G');
    g->kind = 'I';
    EXPECT_EQ(groups.findOrCreate(0x42, 1), g);
    EXPECT_EQ(g->kind, 'G');  // set on a found element too
    EXPECT_EQ(groups.count, 1);

    DesigList radios("x");
    Designation* r = radios.findOrCreate(0x10, 0);
    EXPECT_EQ(r->kind, 'I');
    EXPECT_EQ(radios.findOrCreate(0x10, 0), r);

    PatchList patches("x");
    patchedGroups* p = patches.findOrCreate(0x77, 0);
    EXPECT_EQ(p->id, 0x77);
    EXPECT_EQ(p->kind, 'P');
    EXPECT_EQ(p->mapLetter, '0');
    EXPECT_EQ(patches.findOrCreate(0x77, 1), p);
}

// A title may hold any byte in the file, but never reaches the terminal as a control code.
TEST_F(IdFileTest, ControlBytesInTitlesAreKeptButShownVisibly) {
    writeFile("0001Ids.txt", "0001,7,1,\"A\x1b[2JB\x7f\",0,0\n");
    DesigList list("0001Ids.txt");
    Designation* d = list.find(1);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->title, "A\x1b[2JB\x7f");
    setTextPosition(6, 1);
    outText(d->title);
    EXPECT_EQ(screenText(6, 1, 7), "A?[2JB?");
    list.save("0001Ids.txt");
    EXPECT_NE(readFile("0001Ids.txt").find("\"A\x1b[2JB\x7f\""), std::string::npos);
}
