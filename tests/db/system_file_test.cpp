#include "trunk/system_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "db/desig_lists.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "trunk/trunk_sys_fixture.h"
#include "ui/keys.h"
#include "ui/scrlog.h"

namespace {

class SystemFileTest : public TrunkSysFixture {
  protected:
    // The object with the given system file, its saving left to the test.
    std::unique_ptr<TrunkSys> load(const std::string& sysText) {
        writeFile("1234Sys.txt", sysText);
        return std::make_unique<TrunkSys>(0x1234, nullptr, "E");
    }
};

TEST_F(SystemFileTest, MissingFileGivesTheDefaults) {
    TrunkSys t(0x1234, nullptr, "E");
    EXPECT_STREQ(t.sysFile->name, "UnNamed System");
    EXPECT_EQ(t.sysFile->plan, '8');
    EXPECT_EQ(t.planLetter, '8');
    EXPECT_EQ(t.channelCount, 0);
    EXPECT_EQ(t.sysFile->channelCountRef, &t.channelCount);
    EXPECT_EQ(t.channels, t.sysFile->channels);
    EXPECT_STREQ(options.optionText(),
                 "Aff=ign Diag=ign Ptch=ign Call=ign Emrg=ign Life=003 Neigh=ign Fmt=Hex Scrl=rev");
}

TEST_F(SystemFileTest, NameOnlyKeepsThePlanOpenAndMakesEveryAgencyPlain) {
    writeFile("1234Grp.txt", "0100,7,5,\"Even\",0,0\n0101,7,5,\"Odd\",0,0\n");
    auto t = load("County Fire\r\n");
    EXPECT_STREQ(t->sysFile->name, "County Fire");
    EXPECT_EQ(t->sysFile->plan, '-');
    EXPECT_EQ(t->planLetter, '-');
    EXPECT_STREQ(t->mapText, "22222222");
    ASSERT_NE(t->groups->find(0x0100), nullptr);
    EXPECT_EQ(t->groups->find(0x0100)->mapLetter, '2');
    EXPECT_EQ(t->groups->find(0x0101), nullptr);
    EXPECT_EQ(std::string(t->agencyPresentFlags, 8), "ynnnnnnn");
}

TEST_F(SystemFileTest, KeyLineOnTheFirstLineIsTheName) {
    auto t = load("MAP=C0000000\nPLAN=9\n");
    EXPECT_STREQ(t->sysFile->name, "MAP=C0000000");
    EXPECT_EQ(t->planLetter, '9');
    EXPECT_STREQ(t->mapText, "22222222");  // plan 9: the unknown letters become plain
}

TEST_F(SystemFileTest, PlanLetters) {
    auto t = load("Sys\nPLAN=s\n");
    EXPECT_EQ(t->sysFile->plan, 'S');
    EXPECT_EQ(t->planLetter, 'S');
    EXPECT_STREQ(t->mapText, "????????");
}

TEST_F(SystemFileTest, UnknownPlanStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeFile("1234Sys.txt", "Sys\nPLAN=7\n");
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            TrunkSys(0x1234, nullptr, "E");
        },
        ::testing::ExitedWithCode(1), "PLAN= values are 8, 9, 0, and S!");
}

TEST_F(SystemFileTest, DispositionPairsSetCodesAndTheOddLetterIsIgnored) {
    auto t = load("Sys\nDISPOSITION=fuapx\n");
    EXPECT_EQ(options.optionCode('f'), 'u');
    EXPECT_EQ(options.optionCode('a'), 'p');
    EXPECT_EQ(options.optionCode('x'), 'i');
    EXPECT_NE(std::strstr(options.optionText(), "Fmt=Dec"), nullptr);  // formatted after reading
}

TEST_F(SystemFileTest, DispositionWalkStopsAtTheFirstOtherCharacter) {
    auto t = load("Sys\nDISPOSITION=ab1cd\n");
    EXPECT_EQ(options.optionCode('a'), 'b');
    EXPECT_EQ(options.optionCode('c'), 'i');
}

TEST_F(SystemFileTest, OptionCodesStartFromTheDefaultsForEveryFile) {
    options.codes['p' - 'a'] = 'b';
    auto t = load("Sys\n");
    EXPECT_EQ(options.optionCode('p'), 'i');
    EXPECT_EQ(options.optionCode('s'), 'r');
}

TEST_F(SystemFileTest, OptionsLineSetsTheToggles) {
    auto t = load("Sys\nOPTIONS=NvdF\n");
    EXPECT_EQ(seekNew, 1);
    EXPECT_EQ(verbose, 0);
    EXPECT_EQ(delayMessages, 0);
    EXPECT_EQ(frameIndicator, 1);
    EXPECT_STREQ(optionLetters(), "NvdF");
}

TEST_F(SystemFileTest, ChannelLineIsReadByPositionAndWrittenBackUnchanged) {
    const std::string text = "Sys\nOPTIONS=nVDf\nPLAN=8\nc  851.0125,1,ffff,2a\n";
    auto t = load(text);
    ASSERT_EQ(t->channelCount, 1);
    const ChannelRecord& r = t->channels[0];
    EXPECT_EQ(r.lcn, 1);
    EXPECT_EQ(r.altNumber, -1);
    EXPECT_EQ(r.useCount, 42u);
    EXPECT_STREQ(r.freqText, "c  851.0125");
    EXPECT_EQ(r.screenRow, 6);
    EXPECT_EQ(t->hasAltNumbers, 0);
    EXPECT_EQ(screenText(6, 1, 11), "c  851.0125");  // drawn while reading
    EXPECT_EQ(t->detailLog->firstRow, 9);            // fitted under one channel line
    t->saveDatabase();
    EXPECT_EQ(
        readFile("1234Sys.txt"),
        "Sys\nMAP=????????\nOPTIONS=nVDf\nPLAN=8\nDISPOSITION=fvlxsr\nc  851.0125,1,ffff,2a\n");
}

TEST_F(SystemFileTest, ChannelLineWithoutMarksTakesCharactersByPosition) {
    auto t = load("Sys\n851.0125,1\n");
    ASSERT_EQ(t->channelCount, 1);
    EXPECT_STREQ(t->channels[0].freqText, "851.0125,1 ");
    EXPECT_EQ(t->channels[0].lcn, 1);
    EXPECT_EQ(t->channels[0].altNumber, -1);
    EXPECT_EQ(t->channels[0].useCount, 0u);
}

TEST_F(SystemFileTest, MalformedChannelLinesAreIgnored) {
    auto t = load("Sys\nno comma here\n  v851.0125,zz\nrandom text\n  v852.0125,2\n");
    ASSERT_EQ(t->channelCount, 1);
    EXPECT_EQ(t->channels[0].lcn, 2);
}

TEST_F(SystemFileTest, OnlyTwentyEightChannelsAndNothingAfterTheTwentyNinth) {
    std::string text = "Sys\n";
    char line[40];
    for (int i = 1; i <= 30; ++i) {
        std::snprintf(line, sizeof line, "  v851.%04d,%x,ffff,0\n", i, i);
        text += line;
        if (i == 29) text += "PLAN=9\n";
    }
    auto t = load(text);
    EXPECT_EQ(t->channelCount, 28);
    EXPECT_EQ(t->channels[27].lcn, 28);
    EXPECT_EQ(t->sysFile->plan, '-');
    EXPECT_EQ(screenText(43, 1, 20), "Only 28 Frequencies!");
    EXPECT_EQ(t->detailLog->firstRow, 36);
    EXPECT_EQ(t->detailLog->maxrows, 5);
}

TEST_F(SystemFileTest, NoChannelInUseWritesNothing) {
    writeFile("1234Sys.bak", "older\n");
    auto t = load("Name only\nPLAN=9\n");
    t->saveDatabase();
    EXPECT_EQ(readFile("1234Sys.txt"), "Name only\nPLAN=9\n");
    EXPECT_EQ(readFile("1234Sys.bak"), "older\n");
}

TEST_F(SystemFileTest, AlternateNumbersAreWrittenOnlyWhenOneIsSet) {
    const std::string channels = "c  851.0125,1,3,0\nc  852.0125,2,ffff,0\nc  853.0125,3,0,5\n";
    auto t = load("Sys\nPLAN=8\n" + channels);
    EXPECT_EQ(t->hasAltNumbers, 1);
    t->saveDatabase();
    std::string saved = readFile("1234Sys.txt");
    EXPECT_NE(saved.find(channels), std::string::npos) << saved;

    t->channels[0].altNumber = -1;
    t->hasAltNumbers = 0;
    t->saveDatabase();
    saved = readFile("1234Sys.txt");
    EXPECT_NE(saved.find("c  851.0125,1,ffff,0\nc  852.0125,2,ffff,0\nc  853.0125,3,ffff,5\n"),
              std::string::npos)
        << saved;
}

// LCNs, alternate numbers and use counts past 9 tell hexadecimal from decimal.
TEST_F(SystemFileTest, ChannelNumbersPastNineAreWrittenInHex) {
    const std::string channels = "c  851.0125,a,10,1f\nc  852.0125,1c,ff,100\n";
    auto t = load("Sys\nPLAN=8\n" + channels);
    ASSERT_EQ(t->channelCount, 2);
    EXPECT_EQ(t->channels[0].lcn, 10);
    EXPECT_EQ(t->channels[1].lcn, 28);
    EXPECT_EQ(t->channels[1].altNumber, 255);
    t->saveDatabase();
    const std::string saved = readFile("1234Sys.txt");
    EXPECT_NE(saved.find(channels), std::string::npos) << saved;
}

TEST_F(SystemFileTest, ZeroIsNoAlternateNumberEither) {
    auto t = load("Sys\nc  851.0125,1,0,0\n");
    EXPECT_EQ(t->hasAltNumbers, 0);
}

TEST_F(SystemFileTest, UnusedChannelsAreDroppedAtSave) {
    auto t = load("Sys\nPLAN=8\n   851.0125,1,ffff,0\n d 852.0125,2,ffff,0\n");
    ASSERT_EQ(t->channelCount, 2);
    t->saveDatabase();
    std::string saved = readFile("1234Sys.txt");
    EXPECT_EQ(saved.find("851.0125"), std::string::npos);
    EXPECT_NE(saved.find(" d 852.0125,2,ffff,0\n"), std::string::npos);
}

TEST_F(SystemFileTest, SaveWritesTheKeyLinesInOrder) {
    auto t =
        load("Sys\nMAP=A0000000\nPLAN=9\nDISPOSITION=pbsn\nOPTIONS=NVDF\n  v851.0125,1,ffff,0\n");
    t->saveDatabase();
    EXPECT_EQ(readFile("1234Sys.txt"),
              "Sys\nMAP=A0000000\nOPTIONS=NVDF\nPLAN=9\nDISPOSITION=fvlxpbsn\n"
              "  v851.0125,1,ffff,0\n");
}

TEST_F(SystemFileTest, EverySaveKeepsThePreviousVersionAsBackup) {
    auto t = load("Sys\nPLAN=8\n  v851.0125,1,ffff,0\n");
    t->saveDatabase();
    std::string first = readFile("1234Sys.txt");
    t->channels[0].useCount = 7;
    t->saveDatabase();
    EXPECT_EQ(readFile("1234Sys.bak"), first);
    EXPECT_NE(readFile("1234Sys.txt").find(",1,ffff,7\n"), std::string::npos);
}

TEST_F(SystemFileTest, MapLetterAppliesItsSchemeToItsAgency) {
    // Agency 2 holds 0x4000..0x5fff; scheme B wants the low six bits clear.
    writeFile("1234Grp.txt",
              "4040,7,5,\"Kept\",0,0\n4041,7,5,\"Dropped\",0,0\n0041,7,5,\"Other agency\",0,0\n");
    auto t = load("Sys\nMAP=00b00000\nPLAN=8\n");
    ASSERT_NE(t->groups->find(0x4040), nullptr);
    EXPECT_EQ(t->groups->find(0x4040)->mapLetter, 'B');
    EXPECT_EQ(t->groups->find(0x4041), nullptr);
    ASSERT_NE(t->groups->find(0x0041), nullptr);
    EXPECT_EQ(t->groups->find(0x0041)->mapLetter, '?');
    EXPECT_EQ(std::string(t->agencyPresentFlags, 8), "ynynnnnn");
}

TEST_F(SystemFileTest, UnknownLetterBecomesPlainOnlyOutsideThe800MhzPlans) {
    const std::string groups = "0100,7,5,\"Even\",0,0\n0101,7,5,\"Odd\",0,0\n";
    const struct {
        char plan;
        const char* map;
        bool oddKept;
    } cases[] = {{'9', "22222222", false},
                 {'0', "22222222", false},
                 {'8', "????????", true},
                 {'S', "????????", true}};
    for (const auto& c : cases) {
        writeFile("1234Grp.txt", groups);
        auto t = load(std::string("Sys\nPLAN=") + c.plan + "\n");
        EXPECT_STREQ(t->mapText, c.map) << c.plan;
        EXPECT_EQ(t->groups->find(0x0101) != nullptr, c.oddKept) << c.plan;
        t->disableSaving();
    }
}

TEST_F(SystemFileTest, LetterNChangesNoGroupAtLoad) {
    writeFile("1234Grp.txt", "0101,7,5,\"Odd\",0,0\n");
    auto t = load("Sys\nMAP=N0000000\nPLAN=9\n");
    ASSERT_NE(t->groups->find(0x0101), nullptr);
    EXPECT_EQ(t->groups->find(0x0101)->mapLetter, '?');
}

TEST_F(SystemFileTest, ShortMapValueStopsAtTheLineEnd) {
    auto t = load("Sys\nMAP=C0\r\nPLAN=8\n");
    EXPECT_EQ(std::string(t->mapText, 2), "C0");
    EXPECT_EQ(t->mapText[2], '\0');
    t->disableSaving();
}

TEST_F(SystemFileTest, DestructorBlanksTheChannelRows) {
    auto t = load("Sys\n  v851.0125,1,ffff,0\n");
    for (int r = 6; r <= 34; ++r) {
        setTextPosition(r, 1);
        outText("xxxx");
    }
    t->disableSaving();
    delete t->sysFile;
    t->sysFile = nullptr;  // the teardown below has nothing left to destroy
    t->channels = nullptr;
    t->channelCount = 0;
    for (int r = 6; r <= 33; ++r) EXPECT_EQ(screenText(r, 1, 80), std::string(80, ' ')) << r;
    EXPECT_EQ(screenText(34, 1, 4), "xxxx");
}

TEST_F(SystemFileTest, UnwritableFileStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto t = load("Sys\n  v851.0125,1,ffff,0\n");
    t->disableSaving();
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            t->sysFile->save("no-such-folder/1234Sys.txt", t->mapText, 0, 1, nullptr);
        },
        ::testing::ExitedWithCode(1), "could not open sys.txt file for write!");
}

TEST_F(SystemFileTest, NameOverrideAndNoChannels) {
    auto t = load("Sys\nPLAN=8\n  v851.0125,1,ffff,0\n");
    t->sysFile->save("other.txt", nullptr, 0, 0, "Other Name");
    EXPECT_EQ(readFile("other.txt"), "Other Name\nOPTIONS=nVDf\nPLAN=8\nDISPOSITION=fvlxsr\n");
}

}  // namespace
