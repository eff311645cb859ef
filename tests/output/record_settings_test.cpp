#include "output/record_settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "output/record_retention.h"
#include "output/recorded_call.h"
#include "startup/linux_settings.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct SettingCase {
    const char* name;
    const char* variable;
    const char* value;
    bool ok;
    std::int64_t gapUs, minUs, maxUs;
    int keepDays;
    std::uint64_t keepBytes;
    RecordFormat format;
};

constexpr std::int64_t G = 200000, N = 1000000, X = 600000000;
constexpr RecordFormat F = RecordFormat::Flac;

const SettingCase kCases[] = {
    {"GapInSeconds", "TRACKRECORDGAP", "0.35", true, 350000, N, X, 0, 0, F},
    {"NoGap", "TRACKRECORDGAP", "0", true, 0, N, X, 0, 0, F},
    {"GapTooLong", "TRACKRECORDGAP", "11", false, G, N, X, 0, 0, F},
    {"GapNotANumber", "TRACKRECORDGAP", "200ms", false, G, N, X, 0, 0, F},
    {"MinimumKeptEverything", "TRACKRECORDMIN", "0", true, G, 0, X, 0, 0, F},
    {"MinimumNegative", "TRACKRECORDMIN", "-1", false, G, N, X, 0, 0, F},
    {"MaximumAnHour", "TRACKRECORDMAX", "3600", true, G, N, 3600000000LL, 0, 0, F},
    {"MaximumBelowASecond", "TRACKRECORDMAX", "0.5", false, G, N, X, 0, 0, F},
    {"KeepDays", "TRACKRECORDKEEP", "30d", true, G, N, X, 30, 0, F},
    {"KeepGigabytes", "TRACKRECORDKEEP", "20G", true, G, N, X, 0, 20ull << 30, F},
    {"KeepMegabytesLowerCase", "TRACKRECORDKEEP", "500m", true, G, N, X, 0, 500ull << 20, F},
    {"KeepWithoutUnit", "TRACKRECORDKEEP", "30", false, G, N, X, 0, 0, F},
    {"KeepZero", "TRACKRECORDKEEP", "0d", false, G, N, X, 0, 0, F},
    {"KeepTwoUnits", "TRACKRECORDKEEP", "5GB", false, G, N, X, 0, 0, F},
    {"FormatOpusAnyCase", "TRACKRECORDFORMAT", "opus", true, G, N, X, 0, 0, RecordFormat::Opus},
    {"FormatWav", "TRACKRECORDFORMAT", "WAV", true, G, N, X, 0, 0, RecordFormat::Wav},
    {"FormatMp3", "TRACKRECORDFORMAT", "mp3", true, G, N, X, 0, 0, RecordFormat::Mp3},
    {"FormatM4a", "TRACKRECORDFORMAT", "m4a", true, G, N, X, 0, 0, RecordFormat::M4a},
    {"FormatAacIsNotAName", "TRACKRECORDFORMAT", "AAC", false, G, N, X, 0, 0, F},
    {"NamesTrunkRecorder", "TRACKRECORDNAMES", "Trunk-Recorder", true, G, N, X, 0, 0, F},
    {"NamesUnknown", "TRACKRECORDNAMES", "sdrtrunk", false, G, N, X, 0, 0, F},
};

class RecordSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(RecordSetting, ReadsOrRefusesNamingTheSetting) {
    const SettingCase& c = GetParam();
    RecordSettings s;
    std::string error;
    EXPECT_EQ(recordSettingFrom(c.variable, c.value, s, error), c.ok);
    if (!c.ok) {
        EXPECT_EQ(error.rfind(std::string(c.variable) + "=" + c.value + ": ", 0), 0u) << error;
        return;
    }
    EXPECT_EQ(s.gapUs, c.gapUs);
    EXPECT_EQ(s.minUs, c.minUs);
    EXPECT_EQ(s.maxUs, c.maxUs);
    EXPECT_EQ(s.keepDays, c.keepDays);
    EXPECT_EQ(s.keepBytes, c.keepBytes);
    EXPECT_EQ(s.format, c.format);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordSetting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordSetting, VoiceRateBounds) {
    RecordSettings s;
    std::string error;
    EXPECT_TRUE(recordSettingFrom("TRACKVOICERATE", "16000", s, error));
    EXPECT_EQ(s.voiceRate, 16000);
    EXPECT_FALSE(recordSettingFrom("TRACKVOICERATE", "4000", s, error));
    EXPECT_FALSE(recordSettingFrom("TRACKVOICERATE", "16k", s, error));
    EXPECT_EQ(s.voiceRate, 16000);
}

class Retention : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = makeTempDir(); }
    void TearDown() override { fs::remove_all(dir_); }
    void put(const std::string& name, std::size_t bytes) {
        fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
        std::ofstream(dir_ + "/" + name) << std::string(bytes, 'x');
    }
    bool has(const std::string& name) const { return fs::exists(dir_ + "/" + name); }
    std::string dir_;
};

constexpr std::int64_t kNov14 = 1700000000LL * 1000000;  // 2023-11-14 22:13:20 UTC

TEST_F(Retention, DaysRemoveOlderDayFoldersAndNothingElse) {
    put("2023-11-10/010000_0015_2_0100.flac", 10);
    put("2023-11-10/010000_0015_2_0100.json", 10);
    put("2023-11-11/010000_0015_2_0100.flac", 10);
    put("2023-11-14/010000_0015_2_0100.flac", 10);
    put("notes/keep.flac", 10);
    put("2023-11-01/README.txt", 10);  // not ours: it and its folder stay
    RecordRetention r(dir_, 3, 0);
    EXPECT_EQ(r.sweep(kNov14), 2);
    EXPECT_FALSE(has("2023-11-10"));
    EXPECT_TRUE(has("2023-11-11/010000_0015_2_0100.flac"));
    EXPECT_TRUE(has("2023-11-14/010000_0015_2_0100.flac"));
    EXPECT_TRUE(has("notes/keep.flac"));
    EXPECT_TRUE(has("2023-11-01/README.txt"));
}

TEST_F(Retention, SizeRemovesOldestDaysFirstThenOldestCallsOfTheLastDay) {
    put("2023-11-12/010000_0015_2_0100.flac", 1000);
    put("2023-11-13/010000_0015_2_0100.flac", 1000);
    put("2023-11-14/010000_0015_2_0100.flac", 1000);
    put("2023-11-14/010000_0015_2_0100.json", 100);
    put("2023-11-14/020000_0015_2_0100.flac", 1000);
    put("2023-11-14/030000_0015_2_0100.flac.part", 1000);  // being written
    RecordRetention r(dir_, 0, 2500);
    r.sweep(kNov14, dir_ + "/2023-11-14/030000_0015_2_0100.flac");
    EXPECT_FALSE(has("2023-11-12"));
    EXPECT_FALSE(has("2023-11-13"));
    EXPECT_FALSE(has("2023-11-14/010000_0015_2_0100.flac"));
    EXPECT_FALSE(has("2023-11-14/010000_0015_2_0100.json"));
    EXPECT_TRUE(has("2023-11-14/020000_0015_2_0100.flac"));
    EXPECT_TRUE(has("2023-11-14/030000_0015_2_0100.flac.part"));
}

// The recorder of every call writes many files at once: a sweep over the
// limit leaves every one being written, wherever it lies.
TEST_F(Retention, SeveralFilesBeingWrittenAllStay) {
    put("2023-11-13/010000_0015_2_0100.flac.part", 1000);  // a long call from yesterday
    put("2023-11-13/020000_0015_3_0110.flac", 1000);
    put("2023-11-14/010000_0015_4_0120.flac.part", 1000);
    put("2023-11-14/010000_0015_5_0130.flac.part", 1000);
    RecordRetention r(dir_, 0, 100);
    r.sweep(kNov14, std::vector<std::string>{dir_ + "/2023-11-13/010000_0015_2_0100.flac",
                                             dir_ + "/2023-11-14/010000_0015_4_0120.flac",
                                             dir_ + "/2023-11-14/010000_0015_5_0130.flac"});
    EXPECT_TRUE(has("2023-11-13/010000_0015_2_0100.flac.part"));
    EXPECT_FALSE(has("2023-11-13/020000_0015_3_0110.flac"));
    EXPECT_TRUE(has("2023-11-14/010000_0015_4_0120.flac.part"));
    EXPECT_TRUE(has("2023-11-14/010000_0015_5_0130.flac.part"));
}

// Only the recorder's own names go, whatever else lies in a day folder.
TEST_F(Retention, FilesOfOtherNamesInADayFolderStay) {
    put("2023-11-10/010000_0015_2_0100.flac", 10);
    put("2023-11-10/010000_0015_2_0100-2.flac.part", 10);
    for (const char* other : {"mine.wav", "notes.json", "010000_0015_2_0100.txt", "010000.flac",
                              "x010000_0015_2_0100.flac", "010000_0015_2_0100.flac.bak"})
        put(std::string("2023-11-10/") + other, 10);
    RecordRetention r(dir_, 3, 0);
    EXPECT_EQ(r.sweep(kNov14), 2);
    for (const char* other : {"mine.wav", "notes.json", "010000_0015_2_0100.txt", "010000.flac",
                              "x010000_0015_2_0100.flac", "010000_0015_2_0100.flac.bak"})
        EXPECT_TRUE(has(std::string("2023-11-10/") + other)) << other;
    EXPECT_FALSE(has("2023-11-10/010000_0015_2_0100.flac"));
}

TEST(RecordingNames, TheRecordersOwn) {
    for (const char* n :
         {"221321_0015_2_0100.flac", "221321_0015_2_0100.json", "221321_0015_12_fffff.opus",
          "221321_0015_2_0100-3.wav", "221321_0015_2_0100.flac.part",
          "000000_00000a3f_1_12345678.wav",
          // MP3 and M4A recordings, and the uploads' beside one
          "221321_0015_2_0100.mp3", "221321_0015_2_0100.m4a.part",
          // trunk-recorder's names (TRACKRECORDNAMES=trunk-recorder)
          "256-1700000001_851012500-call_3.wav", "256-1700000001_851012500-call_3.json",
          "256-1700000001_851012500-call_3-2.m4a.part"})
        EXPECT_TRUE(isRecordingName(n)) << n;
    for (const char* n :
         {"mine.wav", "notes.json", "221321_0015_2_0100.txt", "221321_0015_2.flac",
          "2213210_0015_2_0100.flac", "221321_0015_2_0100-.flac", "221321_0015_2_0100.flac.bak",
          "221321_0015_2_0100", ".part", "", "221321_0015_2_01G0.flac", "256-1700000001.wav",
          "256-1700000001_851012500-call_.wav", "256-1700000001_851012500.wav",
          "x256-1700000001_851012500-call_3.wav", "256-1700000001_851012500-call_3.mp4"})
        EXPECT_FALSE(isRecordingName(n)) << n;
}

// trunk-recorder's tree, SYSTEM/YYYY/M/D: old days go with the folders they
// leave empty; a size limit takes the oldest calls by their start, not by
// their talkgroup (which begins the name); what is not ours stays.
TEST_F(Retention, TrunkRecordersTreeIsKeptByDayAndSizeToo) {
    put("0015/2023/11/9/256-1699500000_851012500-call_1.wav", 10);
    put("0015/2023/11/9/256-1699500000_851012500-call_1.json", 10);
    put("0015/2023/10/31/256-1698710000_851012500-call_1.wav", 10);
    put("0015/2022/12/31/256-1672480000_851012500-call_1.m4a", 10);
    put("0015/2023/11/10/mine.wav", 10);  // not ours
    put("0015/2023/11/10/256-1699600000_851012500-call_1.wav", 10);
    put("0015/2023/11/14/272-1700000001_851012500-call_4.wav", 1000);  // the older call
    put("0015/2023/11/14/256-1700000009_851012500-call_5.wav", 1000);
    put("0015/2023/11/14/256-1700000009_851012500-call_5.json", 10);
    put("notes/2023/11/1/256-1698800000_851012500-call_1.wav", 10);  // not a system's folder
    RecordRetention days(dir_, 3, 0);
    EXPECT_EQ(days.sweep(kNov14), 5);
    EXPECT_FALSE(has("0015/2022"));  // year, month and day emptied
    EXPECT_FALSE(has("0015/2023/10"));
    EXPECT_FALSE(has("0015/2023/11/9"));
    EXPECT_TRUE(has("0015/2023/11/10/mine.wav"));
    EXPECT_FALSE(has("0015/2023/11/10/256-1699600000_851012500-call_1.wav"));
    EXPECT_TRUE(has("notes/2023/11/1/256-1698800000_851012500-call_1.wav"));

    RecordRetention size(dir_, 0, 1500);
    size.sweep(kNov14);
    EXPECT_FALSE(has("0015/2023/11/14/272-1700000001_851012500-call_4.wav"));
    EXPECT_TRUE(has("0015/2023/11/14/256-1700000009_851012500-call_5.wav"));
    EXPECT_TRUE(has("0015/2023/11/14/256-1700000009_851012500-call_5.json"));
}

TEST(DayFolders, BothTreesOldestDayFirst) {
    const std::string dir = makeTempDir();
    for (const char* d : {"2023-11-14", "0015/2023/11/9", "00a3/2023/11/14", "0015/2023/2/30x",
                          "0015/2023/13/1", "0015/2023/011/1", ".uploads/2023/1/1"})
        fs::create_directories(dir + "/" + d);
    std::vector<std::string> got;
    for (const DayFolder& f : dayFoldersUnder(dir)) got.push_back(f.day + " " + f.path);
    EXPECT_EQ(got, (std::vector<std::string>{"2023-11-09 0015/2023/11/9", "2023-11-14 2023-11-14",
                                             "2023-11-14 00a3/2023/11/14"}));
    fs::remove_all(dir);
}

// A replay whose clock is far ahead (a capture dated 9999) counts the days from
// now: no real day folder is old to it.
TEST_F(Retention, AClockAheadOfTheWallsRemovesNoRealDay) {
    const std::int64_t nowUs = static_cast<std::int64_t>(std::time(nullptr)) * 1000000;
    auto day = [](std::int64_t us) {
        const std::time_t s = static_cast<std::time_t>(us / 1000000);
        std::tm t{};
        gmtime_r(&s, &t);
        char b[16];
        std::strftime(b, sizeof b, "%Y-%m-%d", &t);
        return std::string(b);
    };
    const std::string today = day(nowUs), lastWeek = day(nowUs - 6 * 86400000000LL);
    put(today + "/010000_0015_2_0100.flac", 10);
    put(lastWeek + "/010000_0015_2_0100.flac", 10);
    put("2023-11-10/010000_0015_2_0100.flac", 10);
    RecordRetention r(dir_, 7, 0);
    const std::int64_t year9999 = 253370764800LL * 1000000;  // 9999-01-01
    EXPECT_EQ(r.sweep(year9999), 1);
    EXPECT_TRUE(has(today + "/010000_0015_2_0100.flac"));
    EXPECT_TRUE(has(lastWeek + "/010000_0015_2_0100.flac"));
    EXPECT_FALSE(has("2023-11-10"));
}

TEST(DayFolder, Names) {
    EXPECT_TRUE(isDayFolderName("2023-11-14"));
    EXPECT_FALSE(isDayFolderName("2023-1-14"));
    EXPECT_FALSE(isDayFolderName("2023_11_14"));
    EXPECT_FALSE(isDayFolderName("2023-11-14x"));
}

// Where a recording goes: the program's day folder, or trunk-recorder's tree
// with the month and day unpadded (a January day shows it), both by UTC's day.
TEST(RecordingPaths, TheProgramsDayFolderOrTrunkRecordersTree) {
    RecordedCall c;
    c.system = 0x15;
    c.lcn = 2;
    c.destination = 0x100;
    c.frequencyHz = 851012500;
    c.callId = "1704423599000-3";
    struct Case {
        std::int64_t startUs;
        bool trunkRecorder;
        const char* path;
    };
    const Case cases[] = {
        {1704423599LL * 1000000, false, "rec/2024-01-05/025959_0015_2_0100.wav"},
        {1704423599LL * 1000000, true, "rec/0015/2024/1/5/256-1704423599_851012500-call_3.wav"},
        {1703980799LL * 1000000, true, "rec/0015/2023/12/30/256-1703980799_851012500-call_3.wav"},
        {1700000000LL * 1000000, true, "rec/0015/2023/11/14/256-1700000000_851012500-call_3.wav"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(recordingPath("rec", k.startUs, c, "wav", k.trunkRecorder), k.path);
}

}  // namespace

// TRACKRECORDCALLS: every call needs a folder and the IQ captures, and takes
// no TRACKVOICE; more IQ sources are for it alone.
TEST(RecordSetting, EveryCallAndWhatItNeeds) {
    const struct {
        const char *calls, *folder, *iq, *voice, *iq2;
        const char* error;  // empty: accepted
    } cases[] = {
        {"all", "rec", "a.cu8", "", "", ""},
        {"ALL", "rec", "a.cu8", "", "b.cu8", ""},
        {"followed", "rec", "", "v.wav", "", ""},
        {"some", "rec", "a.cu8", "", "",
         "TRACKRECORDCALLS=some: followed (the followed call) or all (every call)"},
        {"all", "", "a.cu8", "", "",
         "TRACKRECORDCALLS=all: name a folder for the recordings with TRACKRECORDDIR"},
        {"all", "rec", "", "", "",
         "TRACKRECORDCALLS=all: every call is cut from IQ captures; set TRACKIQ"},
        {"all", "rec", "a.cu8", "v.wav", "",
         "TRACKVOICE=v.wav: not used with TRACKRECORDCALLS=all (the calls come from the IQ "
         "captures)"},
        {"followed", "rec", "a.cu8", "v.wav", "b.cu8",
         "TRACKIQ2=b.cu8: more IQ sources are for TRACKRECORDCALLS=all"},
    };
    for (const auto& c : cases) {
        Settings from;
        from.recordCalls = c.calls;
        from.recordDir = c.folder;
        from.iqSource = c.iq;
        from.voiceSpec = c.voice;
        from.iqMore[2].source = c.iq2;
        RecordSettings s;
        std::string error;
        EXPECT_EQ(readRecordSettings(from, s, error), *c.error == '\0') << c.calls << " " << error;
        EXPECT_EQ(error, c.error);
        if (*c.error == '\0') {
            EXPECT_EQ(s.everyCall, std::string(c.calls) != "followed");
        }
    }
}
