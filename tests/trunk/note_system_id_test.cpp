#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trunk/channel_record.h"
#include "trunk/system_file.h"
#include "trunk/trunk_sys.h"
#include "trunk/trunk_sys_fixture.h"

namespace {

class NoteSystemIdTest : public TrunkSysFixture {
  protected:
    void SetUp() override {
        TrunkSysFixture::SetUp();
        trunkSys = new TrunkSys(0x1234, nullptr, "E");  // the start-up placeholder
        placeholder = trunkSys;
    }
    void hear(const std::vector<std::uint16_t>& ids) {
        for (std::uint16_t id : ids) noteSystemId(id);
    }
    TrunkSys* placeholder = nullptr;
};

TEST_F(NoteSystemIdTest, TwoSightingsThenAnotherIdCreateNothing) {
    hear({0x0a01, 0x0a01, 0x0b02, 0x0b02});
    EXPECT_EQ(trunkSys, placeholder);
    EXPECT_EQ(trunkSys->systemId, 0x1234);
    EXPECT_EQ(repeatCount, 2);
    EXPECT_EQ(lastHeardId, 0x0b02);
    EXPECT_FALSE(currentSystemIdSet);
}

TEST_F(NoteSystemIdTest, ThirdSightingReplacesThePlaceholder) {
    hear({0x0a01, 0x0a01, 0x0a01});
    ASSERT_NE(trunkSys, nullptr);
    EXPECT_EQ(trunkSys->systemId, 0x0a01);
    EXPECT_EQ(trunkSys->identified, 1);
    EXPECT_STREQ(trunkSys->mapText, "00000000");
    EXPECT_STREQ(systemTypeName, "E/GE");
    EXPECT_EQ(singleChannelCount, 0);
    EXPECT_TRUE(currentSystemIdSet);
    EXPECT_EQ(currentSystemId, 0x0a01);
    EXPECT_EQ(screenText(2, 8, 4), "0a01");
    // The placeholder was dropped without writing anything.
    EXPECT_FALSE(exists("1234Sys.txt"));
}

TEST_F(NoteSystemIdTest, LaterSightingsOnlyRunTheServicePass) {
    hear({0x0a01, 0x0a01, 0x0a01});
    TrunkSys* confirmed = trunkSys;
    confirmed->lastToneTime = now - 10;  // the service pass clears it
    hear({0x0a01, 0x0a01, 0x0a01, 0x0a01});
    EXPECT_EQ(trunkSys, confirmed);
    EXPECT_EQ(confirmed->lastToneTime, 0);
    EXPECT_EQ(repeatCount, 3);
    EXPECT_EQ(confirmed->identified, 1);
}

TEST_F(NoteSystemIdTest, IdZeroNeedsThreeSightingsToo) {
    hear({0, 0});
    EXPECT_EQ(trunkSys, placeholder);
    noteSystemId(0);
    EXPECT_EQ(trunkSys->systemId, 0);
    EXPECT_EQ(trunkSys->identified, 1);
}

TEST_F(NoteSystemIdTest, ChangeOfSystemDropsTheOldOneWithoutSaving) {
    writeFile("0a01Sys.txt", "Old System\nPLAN=8\nc  851.0125,1,ffff,2a\n");
    const std::string before = readFile("0a01Sys.txt");
    hear({0x0a01, 0x0a01, 0x0a01});
    ASSERT_EQ(trunkSys->channelCount, 1);
    trunkSys->lookupRadio(0x0042);  // something that a save would write
    trunkSys->channels[0].useCount = 99;
    hear({0x0b02, 0x0b02});
    EXPECT_EQ(trunkSys->systemId, 0x0a01);
    noteSystemId(0x0b02);
    EXPECT_EQ(trunkSys->systemId, 0x0b02);
    EXPECT_EQ(readFile("0a01Sys.txt"), before);
    EXPECT_FALSE(exists("0a01Ids.txt"));
    EXPECT_FALSE(exists("0a01Sys.bak"));
    EXPECT_EQ(screenText(2, 8, 4), "0b02");
    EXPECT_EQ(screenText(2, 35, 14), "UnNamed System");
}

TEST_F(NoteSystemIdTest, MapLettersFromTheFileStayAndUnknownOnesBecomePlain) {
    writeFile("0a01Sys.txt", "Sys\nMAP=C??2????\nPLAN=8\n");
    hear({0x0a01, 0x0a01, 0x0a01});
    EXPECT_STREQ(trunkSys->mapText, "C0020000");
}

}  // namespace
