#include <gtest/gtest.h>

#include <string>

#include "db/desig_lists.h"
#include "trunk/channel_record.h"
#include "trunk/system_file.h"
#include "trunk/trunk_sys.h"
#include "trunk/trunk_sys_fixture.h"

namespace {

class TeardownTest : public TrunkSysFixture {
  protected:
    // One of everything, so that every writer has something to write.
    TrunkSys* populated(Scanner* radio = nullptr) {
        writeFile("1234Sys.txt", "Sys\nPLAN=8\n  v851.0125,1,ffff,0\n");
        auto* t = new TrunkSys(0x1234, radio, "E");
        t->mapText[0] = '0';
        t->lookupGroup(0x0100);
        t->lookupRadio(0x0042);
        t->patches->findOrCreate(0x0007, 0);
        return t;
    }
};

std::string padded(const std::string& s, size_t width) {
    return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

TEST_F(TeardownTest, SaveReportsTheCountsAndWritesNothingForEmptyLists) {
    TrunkSys t(0x1234, nullptr, "E");
    t.saveDatabase();
    EXPECT_EQ(screenText(43, 1, 80), padded("Saved 0 Groups, 0 Radios, 0 Patches", 80));
    EXPECT_EQ(dataFileCount(), 0);
}

TEST_F(TeardownTest, SaveWritesAllFourFilesAndKeepsTheOldOnesAsBackups) {
    TrunkSys* t = populated();
    t->saveDatabase();
    EXPECT_EQ(screenText(43, 1, 36), "Saved 1 Groups, 1 Radios, 1 Patches ");
    const char* names[] = {"1234Grp", "1234Ids", "1234Sys", "1234Ptch"};
    std::string first[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(exists(std::string(names[i]) + ".txt")) << names[i];
        first[i] = readFile(std::string(names[i]) + ".txt");
    }
    t->lookupGroup(0x0200);
    t->lookupRadio(0x0043);
    t->patches->findOrCreate(0x0008, 0);
    t->channels[0].useCount = 5;
    t->saveDatabase();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readFile(std::string(names[i]) + ".bak"), first[i]) << names[i];
        EXPECT_NE(readFile(std::string(names[i]) + ".txt"), first[i]) << names[i];
    }
    t->disableSaving();
    delete t;
}

TEST_F(TeardownTest, TeardownSavesParksAndEmptiesTheHeader) {
    RecordingScanner radio;
    TrunkSys* t = populated(&radio);
    radio.current = &t->channels[0];
    delete t;
    EXPECT_EQ(radio.current, nullptr);
    EXPECT_TRUE(exists("1234Grp.txt"));
    EXPECT_TRUE(exists("1234Ids.txt"));
    EXPECT_TRUE(exists("1234Ptch.txt"));
    EXPECT_NE(readFile("1234Sys.txt").find("  v851.0125,1,ffff,0\n"), std::string::npos);
    // The placeholders are written, then the id, map and title places blanked.
    EXPECT_EQ(screenText(2, 1, 80), padded("SysId:      Type:          Title:", 80));
    EXPECT_EQ(screenColour(2, 1), 2);
    EXPECT_EQ(screenColour(2, 8), 7);
    EXPECT_EQ(screenColour(2, 19), 7);
    EXPECT_EQ(screenColour(2, 35), 7);
    EXPECT_EQ(screenText(6, 1, 80), std::string(80, ' '));  // channel rows blanked
}

TEST_F(TeardownTest, NothingIsWrittenOnceSavingIsDisabled) {
    TrunkSys* t = populated();
    const std::string sys = readFile("1234Sys.txt");
    t->disableSaving();
    delete t;
    EXPECT_EQ(readFile("1234Sys.txt"), sys);
    EXPECT_FALSE(exists("1234Grp.txt"));
    EXPECT_FALSE(exists("1234Ids.txt"));
    EXPECT_FALSE(exists("1234Ptch.txt"));
    EXPECT_FALSE(exists("1234Sys.bak"));
}

TEST_F(TeardownTest, PageLogIsAppendedToAcrossObjects) {
    writeFile("1234Page.txt", "Jan  1 00:00:00  earlier run\n");
    auto* t = new TrunkSys(0x1234, nullptr, "E");
    t->logEvent("this run", 'd');
    delete t;
    EXPECT_EQ(readFile("1234Page.txt"),
              "Jan  1 00:00:00  earlier run\nSep  9 01:46:40  this run\n");
}

}  // namespace
