#include "trunk/trunk_sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "db/desig_lists.h"
#include "db/message_texts.h"
#include "trunk/system_file.h"
#include "trunk/trunk_sys_fixture.h"
#include "ui/scrlog.h"

namespace {

using TrunkSysTest = TrunkSysFixture;

std::string row(int r) {
    return screenText(r, 1, 80);
}

std::string padded(const std::string& s, size_t width) {
    return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

TEST_F(TrunkSysTest, OnlyThePlaceholderOpensItsPageLogWhenFirstNeeded) {
    {
        TrunkSys heard(0x2a, nullptr, "E");
        EXPECT_NE(heard.pageLog, nullptr);
        EXPECT_TRUE(exists("002aPage.txt"));
    }
    TrunkSys t(kPlaceholderSystemId, nullptr, "E");
    t.logEvent("only to the screen", 's');
    EXPECT_FALSE(exists("1234Page.txt"));
    t.logEvent("Patch 0123 joined", 'd');
    ASSERT_NE(t.pageLog, nullptr);
    std::fflush(t.pageLog);
    std::ifstream in("1234Page.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("Patch 0123 joined"), std::string::npos) << line;
}

TEST_F(TrunkSysTest, ConstructionWithoutFilesDrawsTheHeaderAndDefaults) {
    TrunkSys t(0x1234, nullptr, "E");
    EXPECT_STREQ(t.filePrefix, "1234");
    EXPECT_STREQ(t.sysFileName, "1234Sys.txt");
    EXPECT_STREQ(t.sysFileName2, "1234Sys.txt");
    EXPECT_STREQ(t.radioFileName, "1234Ids.txt");
    EXPECT_STREQ(t.groupFileName, "1234Grp.txt");
    EXPECT_STREQ(t.pageFileName, "1234Page.txt");
    EXPECT_STREQ(t.patchFileName, "1234Ptch.txt");
    EXPECT_STREQ(t.msgFileName, "1234msg.txt");
    EXPECT_EQ(t.saveOnClose, 1);
    EXPECT_EQ(t.identified, 0);
    EXPECT_EQ(t.followedPriority, 100);
    EXPECT_STREQ(t.mapText, "????????");  // no system file: plan 8 keeps the '?'
    EXPECT_EQ(t.planLetter, '8');
    EXPECT_STREQ(t.systemName, "UnNamed System");
    // The placeholder leaves no empty page log behind; it opens one for its first event.
    EXPECT_EQ(t.pageLog, nullptr);
    EXPECT_FALSE(exists("1234Page.txt"));

    EXPECT_EQ(row(2), padded("SysId: 1234 Type: ________ Title: UnNamed System", 80));
    EXPECT_EQ(screenColour(2, 1), 2);
    EXPECT_EQ(screenColour(2, 8), 7);
    EXPECT_EQ(screenColour(2, 35), 7);
    EXPECT_EQ(row(3), "   Output   Pr " + std::string(65 - 18, ' ') + "E Callhound v3.8.1");
    EXPECT_EQ(row(4),
              padded("  Frequency ty Destination Title           ID  T  ID   Caller Title", 80));
    std::string dashes(25, '-');
    EXPECT_EQ(row(5), padded("cdv-------- -- " + dashes + " ----- - ----- " + dashes, 80));
    EXPECT_EQ(screenColour(5, 1), 2);
    EXPECT_EQ(screenText(43, 1, 49), "Imported 0 Groups, 0 Radios, 0 Patches, 0 MsgText");
    EXPECT_NE(row(41).find(" Command / Response Area "), std::string::npos);
    // No channels: the log window moves up under the header, its title on row 7.
    EXPECT_EQ(t.detailLog->firstRow, 8);
    EXPECT_NE(row(7).find(" Detail Log "), std::string::npos);
}

TEST_F(TrunkSysTest, ImportedLineCountsWhatTheFilesHold) {
    writeFile("01a2Grp.txt", "0100,7,5,\"North\",0,0\n0200,7,5,\"South\",0,0\n");
    writeFile("01a2Ids.txt", "0005,7,5,\"Car 5\",0,0\n");
    writeFile("01a2Ptch.txt", "; none\n");
    writeFile("01a2msg.txt", "S,3,Unit out of service\nM,1,Go\n");
    writeFile("01a2Sys.txt", "County\nPLAN=8\n");
    TrunkSys t(0x01a2, nullptr, "E48");
    EXPECT_EQ(screenText(43, 1, 49), "Imported 2 Groups, 1 Radios, 0 Patches, 2 MsgText");
    EXPECT_STREQ(t.systemName, "County");
    EXPECT_EQ(screenText(2, 35, 6), "County");
    EXPECT_EQ(screenText(3, 61, 20), "E48 Callhound v3.8.1");
}

// A full 16-bit radio list is counted whole, at the import and at the save, and
// the import line leaves nothing of a longer response before it.
TEST_F(TrunkSysTest, ImportAndSaveCountAFullRadioList) {
    std::string radios;
    char line[40];
    for (int id = 0; id < 65536; ++id) {
        std::snprintf(line, sizeof line, "%04x,7,5,\"R\",0,0\n", id);
        radios += line;
    }
    writeFile("01a2Ids.txt", radios);
    screen().put(43, 70, 'X', 7);
    TrunkSys t(0x01a2, nullptr, "E");
    EXPECT_EQ(screenText(43, 1, 79),
              "Imported 0 Groups, 65536 Radios, 0 Patches, 0 MsgText" + std::string(26, ' '));
    t.saveDatabase();
    EXPECT_EQ(screenText(43, 1, 39), "Saved 0 Groups, 65536 Radios, 0 Patches");
    t.disableSaving();
}

TEST_F(TrunkSysTest, ScannerParksAndGetsACommandForEveryChannel) {
    writeFile("1234Sys.txt", "Sys\n  v851.0125,1,ffff,0\n  v852.0125,2,ffff,0\n");
    RecordingScanner radio;
    radio.current = &radio.parkChannel;
    TrunkSys t(0x1234, &radio, "E");
    EXPECT_EQ(radio.builds, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.channels[1].tuneCommand), "T852.0125");
    EXPECT_EQ(radio.current, nullptr);  // park() forgets the channel
}

TEST_F(TrunkSysTest, LookupGroupClearsTheBitsOfTheAgencyLetter) {
    TrunkSys t(0x1234, nullptr, "E");
    const struct {
        char letter;
        std::uint16_t key;
    } cases[] = {{'2', 0x1230}, {'A', 0x1230}, {'n', 0x1000}, {'N', 0x1000},
                 {'0', 0x1234}, {'?', 0x1234}, {'c', 0x1200}, {'C', 0x1200}};
    for (const auto& c : cases) {
        t.mapText[0] = c.letter;
        Designation* d = t.lookupGroup(0x1234);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id, c.key) << c.letter;
        EXPECT_EQ(d->kind, 'G');
        EXPECT_EQ(t.groups->find(c.key), d);
    }
    // Agency 7 reads its own letter.
    t.mapText[7] = '2';
    EXPECT_EQ(t.lookupGroup(0xE00F)->id, 0xE000);
}

TEST_F(TrunkSysTest, LookupsCreateOnceAndFindAfterwards) {
    TrunkSys t(0x1234, nullptr, "E");
    Designation* r = t.lookupRadio(0x0042);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->title, "?");
    EXPECT_EQ(r->kind, 'I');
    EXPECT_EQ(t.lookupRadio(0x0042), r);
    EXPECT_EQ(t.radios->count, 1);
    t.mapText[0] = '0';
    Designation* g = t.lookupGroup(0x0101);
    EXPECT_EQ(t.lookupGroup(0x0101), g);
    EXPECT_EQ(t.groups->count, 1);
}

TEST_F(TrunkSysTest, DisableSavingMarksTheHeaderOnce) {
    TrunkSys t(0x1234, nullptr, "E");
    t.disableSaving();
    EXPECT_EQ(t.saveOnClose, 0);
    EXPECT_EQ(screenText(2, 12, 1), "u");
    EXPECT_EQ(screenColour(2, 12), 7);
    setTextPosition(2, 12);
    outText("x");
    t.disableSaving();  // already off: nothing drawn
    EXPECT_EQ(screenText(2, 12, 1), "x");
}

TEST_F(TrunkSysTest, ToneStopsAtTheFirstServiceAfterItsLength) {
    TrunkSys t(0x1234, nullptr, "E");
    speakerOn(1500);
    t.toneStart = 1000;
    t.toneLength = 33;
    messageClock = 1033;
    t.periodicService();
    EXPECT_TRUE(speakerState().on);
    EXPECT_EQ(t.toneStart, 1000u);
    messageClock = 1034;
    t.periodicService();
    EXPECT_FALSE(speakerState().on);
    EXPECT_EQ(t.toneStart, 0u);
}

TEST_F(TrunkSysTest, ToneBlockClearsAfterFiveSeconds) {
    TrunkSys t(0x1234, nullptr, "E");
    t.lastToneTime = now - 5;
    t.periodicService();
    EXPECT_EQ(t.lastToneTime, now - 5);
    t.lastToneTime = now - 6;
    t.periodicService();
    EXPECT_EQ(t.lastToneTime, 0);
}

TEST_F(TrunkSysTest, LogEventFollowsTheDispositionCode) {
    TrunkSys t(0x1234, nullptr, "E");
    std::uint16_t first = t.detailLog->firstRow;
    t.logEvent("screen only", 's');
    t.logEvent("disk only", 'd');
    t.logEvent("both ways", 'b');
    t.logEvent("ignored", 'i');
    std::fflush(t.pageLog);
    EXPECT_EQ(readFile("1234Page.txt"),
              "Sep  9 01:46:40  disk only\n"
              "Sep  9 01:46:40  both ways\n");
    // Newest on top (Scrl rev): time of day, a space, the text in 70 columns.
    EXPECT_EQ(screenText(first, 1, 79), padded("01:46:40 both ways", 79));
    EXPECT_EQ(screenText(first + 1, 1, 79), padded("01:46:40 screen only", 79));
    EXPECT_EQ(screenText(first + 2, 1, 79), std::string(79, ' '));
}

TEST_F(TrunkSysTest, LogEventStampsOncePerSecondAndRepeatsOnlyOnDisk) {
    TrunkSys t(0x1234, nullptr, "E");
    std::uint16_t first = t.detailLog->firstRow;
    t.logEvent("Patch 1 up", 'b');
    EXPECT_EQ(t.stampTime, now);
    std::strcpy(t.stampText, "Xxx 99 11:22:33 ");  // same second: the cached stamp is used
    t.logEvent("Patch 1 up", 'b');
    now += 1;
    t.logEvent("Patch 1 up", 'b');
    std::fflush(t.pageLog);
    EXPECT_EQ(readFile("1234Page.txt"),
              "Sep  9 01:46:40  Patch 1 up\n"
              "Xxx 99 11:22:33  Patch 1 up\n"
              "Sep  9 01:46:41  Patch 1 up\n");
    EXPECT_EQ(screenText(first, 1, 20), "01:46:41 Patch 1 up ");
    EXPECT_EQ(screenText(first + 1, 1, 20), "11:22:33 Patch 1 up ");
    EXPECT_EQ(screenText(first + 2, 1, 20), "01:46:40 Patch 1 up ");
    // The same line again while still shown is not added.
    t.logEvent("Patch 1 up", 's');
    EXPECT_EQ(screenText(first + 3, 1, 20), std::string(20, ' '));
}

TEST_F(TrunkSysTest, LogEventForTakesTheCodeOfTheOptionLetter) {
    TrunkSys t(0x1234, nullptr, "E");
    options.codes['p' - 'a'] = 'd';
    t.logEventFor("patch line", 'p');
    t.logEventFor("affiliation line", 'a');  // a is 'i'
    std::fflush(t.pageLog);
    EXPECT_EQ(readFile("1234Page.txt"), "Sep  9 01:46:40  patch line\n");
}

TEST_F(TrunkSysTest, LongTextsAreCutToSeventyColumnsOnScreen) {
    TrunkSys t(0x1234, nullptr, "E");
    std::string text(90, 'x');
    t.logEvent(text.c_str(), 'b');
    std::fflush(t.pageLog);
    EXPECT_EQ(screenText(t.detailLog->firstRow, 1, 80), "01:46:40 " + std::string(70, 'x') + " ");
    EXPECT_EQ(readFile("1234Page.txt"), "Sep  9 01:46:40  " + text + "\n");
}

TEST(SystemFlavourTest, FollowsTheBitRate) {
    int saved = bitRate;
    bitRate = 4800;
    EXPECT_STREQ(systemFlavour(), "E48");
    bitRate = 9600;
    EXPECT_STREQ(systemFlavour(), "E");
    bitRate = saved;
}

}  // namespace
