// What an import does to a system's files: titles kept unless told to overwrite,
// channels put into the system file beside what it holds; and one name list for an
// Extended Addressing network, merged from the previous version's per-site lists
// without losing a title.
#include "lists/list_apply.h"

#include <gtest/gtest.h>

#include "lists/network_lists.h"
#include "platform/platform_messages.h"
#include "trunk/trunk_sys_fixture.h"

namespace {

using ImportApply = TrunkSysFixture;

// A whole line of an ID file (nine commas, so its hits are read too).
std::string idLine(unsigned id, int prio, const char* title, unsigned noted, unsigned hits) {
    char line[120];
    std::snprintf(line, sizeof line, "%04x,7,%d,\"%s\",%x,%x,%u,%04X,,\n", id, prio, title, noted,
                  hits, id, id);
    return line;
}

TEST_F(ImportApply, TitlesTheUntitledAddsTheNewAndKeepsTheUsersUnlessOverwriting) {
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        writeFile("002aGrp.txt", idLine(0x65, 0, "?", 1000000000, 4) +
                                     "0066,12,5,\"Mine\",3b9aca00,9,102,0066,,\n" +
                                     idLine(0x67, 3, "Same", 0, 0));
        GroupList list("002aGrp.txt");
        const std::vector<ListedId> ids = {{2, 0x65, "Dispatch", 0},
                                           {3, 0x66, "Theirs", 2},
                                           {4, 0x68, "New one", 99},
                                           {5, 0x67, "Same", 0}};
        const IdChanges c = applyIds(list, ids, overwrite, false);
        EXPECT_EQ(c.added, 1);
        EXPECT_EQ(c.titled, 1);
        EXPECT_EQ(c.same, 1);
        EXPECT_EQ(c.kept, overwrite ? 0 : 1);
        EXPECT_EQ(c.retitled, overwrite ? 1 : 0);
        EXPECT_STREQ(list.find(0x65)->title, "Dispatch");
        EXPECT_EQ(list.find(0x65)->hits, 4u);  // what was heard stays
        const Designation* mine = list.find(0x66);
        EXPECT_STREQ(mine->title, overwrite ? "Theirs" : "Mine");
        EXPECT_EQ(mine->prio, overwrite ? 2 : 5);
        EXPECT_EQ(mine->color, 12);
        EXPECT_EQ(mine->hits, 9u);
        const Designation* fresh = list.find(0x68);
        EXPECT_EQ(fresh->lastNoted, 0);  // never heard
        EXPECT_EQ(fresh->prio, 99);
        ASSERT_EQ(c.lines.size(), 3u);
        EXPECT_EQ(c.lines[0], "line 2: 0065 titled \"Dispatch\"");
        EXPECT_EQ(c.lines[1], overwrite
                                  ? "line 3: 0066 retitled \"Theirs\" (was \"Mine\")"
                                  : "line 3: 0066 keeps \"Mine\" (not \"Theirs\"; --overwrite "
                                    "replaces it)");
    }
}

TEST(ImportChannels, PutsTheChannelsBesideWhatTheSystemFileHolds) {
    const std::string before =
        "Tampa\nMAP=????????\nOPTIONS=\n d 851.0125,1,ffff,2\n  v0x003   ,3,ffff,5\n"
        "  v851.9000,4,ffff,7\n";
    const std::vector<ListedChannel> channels = {{2, 1, "852.0125", true},
                                                 {3, 3, "851.0375", false},
                                                 {4, 4, "851.4125", false},
                                                 {5, 5, "851.5125", false}};
    const ChannelChanges kept = applyChannels(before, channels, false);
    EXPECT_EQ(kept.text,
              "Tampa\nMAP=????????\nOPTIONS=\ncd 851.0125,1,ffff,2\n  v851.0375,3,ffff,5\n"
              "  v851.9000,4,ffff,7\nl  851.5125,5,ffff,0\n");
    EXPECT_EQ(kept.kept, 2);  // LCN 1 and 4 had frequencies
    EXPECT_EQ(kept.filled, 1);
    EXPECT_EQ(kept.added, 1);
    const ChannelChanges replaced = applyChannels(before, channels, true);
    EXPECT_EQ(replaced.text,
              "Tampa\nMAP=????????\nOPTIONS=\ncd 852.0125,1,ffff,2\n  v851.0375,3,ffff,5\n"
              "  v851.4125,4,ffff,7\nl  851.5125,5,ffff,0\n");
    EXPECT_EQ(replaced.changed, 2);
    // A first import starts the file with an empty name line.
    EXPECT_EQ(applyChannels("", {{2, 7, "866.0375", true}}, false).text,
              "\nc  866.0375,7,ffff,0\n");
}

class NetworkLists : public TrunkSysFixture {};

// Two sites' lists of the previous version and one of another network: the network's
// list holds every title, the one heard later where two differ, with a warning; the
// old files stay as they were.
TEST_F(NetworkLists, MergesThePreviousPerSiteListsWithoutLosingATitle) {
    const std::string site9 = idLine(0x65, 0, "Early", 10, 1);
    const std::string site243 = idLine(0x65, 0, "Dispatch", 100, 2) + idLine(0x66, 0, "?", 50, 3) +
                                idLine(0x68, 4, "Only 243", 5, 1);
    const std::string site244 = idLine(0x65, 0, "Disp North", 200, 4) +
                                idLine(0x66, 3, "Tac", 40, 1) + idLine(0x67, 0, "?", 1, 1);
    writeFile("7eeb-9Grp.txt", site9);
    writeFile("7eeb-243Grp.txt", site243);
    writeFile("7eeb-244Grp.txt", site244);
    writeFile("7eec-243Grp.txt", "0069,7,0,\"Other network\",1,1\n");
    writeFile("7eeb-243Ids.txt", "1234,7,0,\"Engine 12\",1,1\n");
    const std::size_t warningsBefore = platformWarningCount();
    {
        TrunkSys t(eaSystemKey(0x7EEB, 250), nullptr, "EA");
        ASSERT_STREQ(t.groupFileName, "7eeb-Grp.txt");
        for (DesigId id : {0x65u, 0x66u, 0x67u, 0x68u})
            ASSERT_NE(t.groups->find(id), nullptr) << id;
        ASSERT_NE(t.radios->find(0x1234), nullptr);
        EXPECT_STREQ(t.groups->find(0x65)->title, "Disp North");  // heard last, at 244
        EXPECT_EQ(t.groups->find(0x65)->hits, 7u);
        EXPECT_EQ(t.groups->find(0x65)->lastNoted, 200);
        EXPECT_STREQ(t.groups->find(0x66)->title, "Tac");  // the untitled takes the title
        EXPECT_EQ(t.groups->find(0x66)->prio, 3);
        EXPECT_EQ(t.groups->find(0x66)->lastNoted, 50);
        EXPECT_STREQ(t.groups->find(0x68)->title, "Only 243");
        EXPECT_EQ(t.groups->find(0x69), nullptr);
        EXPECT_STREQ(t.radios->find(0x1234)->title, "Engine 12");
        t.saveDatabase();
        t.disableSaving();
    }
    const std::vector<std::string> warnings = platformWarnings();
    std::string said;
    for (std::size_t i = warningsBefore; i < warnings.size(); ++i) said += warnings[i] + "\n";
    EXPECT_NE(
        said.find("7eeb-243Grp.txt: Group 101 is titled \"Early\" at one site and \"Dispatch\""),
        std::string::npos)
        << said;
    EXPECT_NE(
        said.find(
            "7eeb-244Grp.txt: Group 101 is titled \"Dispatch\" at one site and \"Disp North\""),
        std::string::npos)
        << said;
    EXPECT_NE(readFile("7eeb-Grp.txt").find("\"Disp North\""), std::string::npos);
    EXPECT_EQ(readFile("7eeb-243Grp.txt"), site243);
    EXPECT_EQ(readFile("7eeb-244Grp.txt"), site244);

    // Once the network has its list, that list alone is read.
    writeFile("7eeb-243Grp.txt", "0065,7,0,\"Changed later\",900,1\n");
    TrunkSys again(eaSystemKey(0x7EEB, 243), nullptr, "EA");
    EXPECT_STREQ(again.groups->find(0x65)->title, "Disp North");
    again.disableSaving();
}

// A standard system's files keep their names and never take an EA network's lists.
TEST_F(NetworkLists, AStandardSystemKeepsItsOwnFiles) {
    writeFile("7eebGrp.txt", "0065,7,0,\"Standard\",1,1\n");
    writeFile("7eeb-1Grp.txt", "0065,7,0,\"EA site\",1,1\n");
    TrunkSys t(0x7EEB, nullptr, "E");
    EXPECT_STREQ(t.groupFileName, "7eebGrp.txt");
    EXPECT_STREQ(t.sysFileName, "7eebSys.txt");
    EXPECT_STREQ(t.groups->find(0x65)->title, "Standard");
    t.disableSaving();
}

}  // namespace
