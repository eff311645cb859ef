#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "output/recording_plan.h"
#include "output/recording_writer.h"
#include "output/sound_file_out.h"
#include "sound_check.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 8000;
constexpr std::int64_t kStartUs = 1700000000LL * 1000000;  // 2023-11-14 22:13:20 UTC

RecordedCall call(std::uint32_t group, std::uint32_t caller, int lcn) {
    RecordedCall c;
    c.system = 0x15;
    c.lcn = lcn;
    c.frequencyHz = 851012500 + 1000000ull * static_cast<unsigned>(lcn);
    c.kind = 'G';
    c.destination = group;
    c.caller = caller;
    c.destinationTitle = "FIRE \"North\", dispatch";
    c.priority = 10;
    return c;
}

// The plan and the writer driven in step, as the recorder's two threads are,
// with a voice stream of tones.
class RecordingRig : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        settings.folder = dir_ + "/rec";
        settings.gapUs = 200000;
        settings.minUs = 1000000;
    }
    void TearDown() override {
        plan.reset();
        writer.reset();
        RecordingWriter::setReserveBytes(16u << 20);
        fs::remove_all(dir_);
    }
    void start(std::int64_t holdbackUs = 0) {
        writer = std::make_unique<RecordingWriter>(
            settings, kRate, holdbackUs, [this](const std::string& w) { warnings.push_back(w); });
        plan = std::make_unique<RecordingPlan>(
            settings, [this](WriterCommand c) { writer->command(std::move(c)); });
    }
    static std::int64_t at(double seconds) { return kStartUs + std::llround(seconds * 1e6); }
    // The voice audio from where it stands up to `seconds`, a tone of `hz`
    // (0: silence), in blocks of 10 ms as a replay reads it.
    void play(double seconds, double hz) {
        const auto until = static_cast<std::uint64_t>(std::llround(seconds * kRate));
        while (fed_ < until) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(80, until - fed_));
            std::vector<std::int16_t> block;
            soundcheck::tone(block, hz, kRate, fed_, n, hz > 0 ? 12000 : 0);
            writer->audio(fed_, kStartUs + static_cast<std::int64_t>(fed_) * 1000000 / kRate,
                          block.data(), n);
            fed_ += n;
            plan->tick(kStartUs + static_cast<std::int64_t>(fed_) * 1000000 / kRate);
        }
    }
    std::vector<std::string> files() const { return soundcheck::filesUnder(settings.folder); }
    // The writer could not write the file of this path.
    bool lost(const std::string& p) const {
        const auto& f = writer->failedFiles();
        return !p.empty() && std::find(f.begin(), f.end(), p) != f.end();
    }
    std::string path(const std::string& name) const { return settings.folder + "/" + name; }

    RecordSettings settings;
    std::unique_ptr<RecordingWriter> writer;
    std::unique_ptr<RecordingPlan> plan;
    std::vector<std::string> warnings;
    std::string dir_;
    std::uint64_t fed_ = 0;
};

TEST_F(RecordingRig, OneCallFromTuningPastTheGapToThePark) {
    start();
    play(1, 1500);  // the park frequency's noise, never recorded
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(4, 500);
    plan->parked(at(4));
    play(6, 1500);
    EXPECT_EQ(plan->callEnded(call(0x100, 0x201, 2), at(6)),
              settings.folder + "/2023-11-14/221321_0015_2_0100.flac");
    writer->finish();
    ASSERT_EQ(files(), (std::vector<std::string>{"2023-11-14/221321_0015_2_0100.flac",
                                                 "2023-11-14/221321_0015_2_0100.json"}));
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.flac"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.rate, kRate);
    EXPECT_EQ(s.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(s.samples.size(), static_cast<std::size_t>(2.8 * kRate));
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate), 500, 1);
    const std::string json = soundcheck::slurp(path("2023-11-14/221321_0015_2_0100.json"));
    EXPECT_NE(json.find("\"file\":\"221321_0015_2_0100.flac\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"start\":\"2023-11-14T22:13:21.200Z\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"end\":\"2023-11-14T22:13:24.000Z\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"duration\":2.800"), std::string::npos) << json;
    EXPECT_NE(json.find("\"destination\":256,\"destination_kind\":\"group\","
                        "\"destination_title\":\"FIRE \\\"North\\\", dispatch\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"caller\":513"), std::string::npos) << json;
    EXPECT_NE(json.find("\"frequency\":853.0125"), std::string::npos) << json;
    EXPECT_EQ(json.back(), '\n');
}

TEST_F(RecordingRig, AHangWithAReturnOnAnotherChannelStaysOneRecording) {
    start();
    play(1, 0);
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(3, 500);
    plan->parked(at(3));
    EXPECT_TRUE(plan->suspended());
    play(4, 1500);
    plan->tuned(call(0x100, 0x201, 5), at(4));
    play(6, 500);
    plan->parked(at(6));
    play(9, 1500);
    EXPECT_EQ(plan->callEnded(call(0x100, 0x201, 5), at(9)),
              settings.folder + "/2023-11-14/221321_0015_2_0100.flac");
    writer->finish();
    ASSERT_EQ(files().size(), 2u);
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.flac"));
    // 1.2-3 s and 4.2-6 s, and nothing of the park frequency between them.
    EXPECT_EQ(s.samples.size(), static_cast<std::size_t>(3.6 * kRate));
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate, 0, 14400), 500, 1);
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate, 14400), 500, 1);
    const std::string json = soundcheck::slurp(path("2023-11-14/221321_0015_2_0100.json"));
    EXPECT_NE(json.find("\"lcns\":[2,5]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"duration\":3.600"), std::string::npos) << json;
}

TEST_F(RecordingRig, AnotherCallAfterTheHangIsAFileOfItsOwn) {
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(3, 500);
    plan->parked(at(3));
    play(4, 1500);
    // Another caller on the same group is another call.
    plan->tuned(call(0x100, 0x202, 2), at(4));
    play(6, 700);
    plan->parked(at(6));
    play(12, 1500);  // past the resume window: the second call ends by itself
    writer->finish();
    ASSERT_EQ(files(),
              (std::vector<std::string>{
                  "2023-11-14/221321_0015_2_0100.flac", "2023-11-14/221321_0015_2_0100.json",
                  "2023-11-14/221324_0015_2_0100.flac", "2023-11-14/221324_0015_2_0100.json"}));
    EXPECT_NEAR(soundcheck::frequency(soundcheck::read(path(files()[0])).samples, kRate), 500, 1);
    EXPECT_NEAR(soundcheck::frequency(soundcheck::read(path(files()[2])).samples, kRate), 700, 1);
    // The end told after the window still names the file.
    EXPECT_EQ(plan->callEnded(call(0x100, 0x202, 2), at(12)), path(files()[2]));
    EXPECT_EQ(plan->callEnded(call(0x100, 0x202, 2), at(12)), "");
    // Nor does a later call of the same ids take an earlier call's file.
    RecordedCall later = call(0x100, 0x201, 2);
    later.startUs = at(11);
    EXPECT_EQ(plan->callEnded(later, at(13)), "");
}

TEST_F(RecordingRig, ASwitchToABetterCallEndsOneFileAndStartsTheNextAfterTheGap) {
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(3, 500);
    plan->tuned(call(0x110, 0x203, 4), at(3));  // an emergency takes over
    play(5.5, 900);
    plan->parked(at(5.5));
    play(6, 0);
    plan->finish(at(6));
    writer->finish();
    ASSERT_EQ(files().size(), 4u);
    const auto a = soundcheck::read(path("2023-11-14/221321_0015_2_0100.flac"));
    const auto b = soundcheck::read(path("2023-11-14/221323_0015_4_0110.flac"));
    EXPECT_EQ(a.samples.size(), static_cast<std::size_t>(1.8 * kRate));
    EXPECT_EQ(b.samples.size(), static_cast<std::size_t>(2.3 * kRate));
    EXPECT_NEAR(soundcheck::frequency(a.samples, kRate), 500, 1);
    EXPECT_NEAR(soundcheck::frequency(b.samples, kRate), 900, 1);
}

TEST_F(RecordingRig, ACallShorterThanTheMinimumLeavesNoFile) {
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(2.1, 500);  // 0.9 s after the gap
    plan->parked(at(2.1));
    play(3, 0);
    EXPECT_EQ(plan->callEnded(call(0x100, 0x201, 2), at(3)), "");
    writer->finish();
    EXPECT_TRUE(files().empty()) << files()[0];
}

// The call's ids heard on another channel end it on the first (moved): its
// call_end names the recording only if the recording is sure to be written.
TEST_F(RecordingRig, AMovedCallNamesItsRecordingOnlyOnceItIsLongEnoughToKeep) {
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(1.5, 500);  // 0.3 s after the gap
    EXPECT_EQ(plan->callEnded(call(0x100, 0x201, 2), at(1.5), true), "")
        << "a recording below the minimum was named";
    plan->tuned(call(0x100, 0x201, 3), at(1.5));
    play(2, 500);
    plan->parked(at(2));
    EXPECT_EQ(plan->callEnded(call(0x100, 0x201, 3), at(2)), "");
    // Long enough before it moves: named at once, and written.
    plan->tuned(call(0x110, 0x202, 2), at(5));
    play(7, 500);
    const std::string named = plan->callEnded(call(0x110, 0x202, 2), at(7), true);
    EXPECT_EQ(named, path("2023-11-14/221325_0015_2_0110.flac"));
    plan->tuned(call(0x110, 0x202, 4), at(7));
    play(7.5, 500);
    plan->parked(at(7.5));
    EXPECT_EQ(plan->callEnded(call(0x110, 0x202, 4), at(7.5)), named);
    writer->finish();
    EXPECT_EQ(files(), (std::vector<std::string>{"2023-11-14/221325_0015_2_0110.flac",
                                                 "2023-11-14/221325_0015_2_0110.json"}));
}

// A size limit below the recording being written: it stays, and is finished.
TEST_F(RecordingRig, ASweepBelowTheSizeOfTheRecordingBeingWrittenLeavesIt) {
    settings.keepBytes = 1000;
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(4, 500);
    writer->sweep(at(4));
    // Still there while it is written (a removed file would be copied back at
    // its end, but a reader of the folder would have seen it gone).
    EXPECT_TRUE(fs::exists(path("2023-11-14/221321_0015_2_0100.flac.part")));
    play(5, 500);
    plan->parked(at(5));
    EXPECT_EQ(plan->callEnded(call(0x100, 0x201, 2), at(5)),
              path("2023-11-14/221321_0015_2_0100.flac"));
    writer->finish();
    ASSERT_TRUE(fs::exists(path("2023-11-14/221321_0015_2_0100.flac"))) << "the sweep removed it";
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.flac"));
    EXPECT_EQ(s.samples.size(), static_cast<std::size_t>(3.8 * kRate));
}

TEST_F(RecordingRig, ALongCallGoesOnInNewFilesOfTheLongestLength) {
    settings.maxUs = 2000000;
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(6.2, 500);
    plan->parked(at(6.2));
    play(7, 0);
    plan->finish(at(7));
    writer->finish();
    ASSERT_EQ(files(),
              (std::vector<std::string>{
                  "2023-11-14/221321_0015_2_0100.flac", "2023-11-14/221321_0015_2_0100.json",
                  "2023-11-14/221323_0015_2_0100.flac", "2023-11-14/221323_0015_2_0100.json",
                  "2023-11-14/221325_0015_2_0100.flac", "2023-11-14/221325_0015_2_0100.json"}));
    const std::size_t lengths[] = {2 * kRate, 2 * kRate, kRate};
    for (int i = 0; i < 3; ++i) {
        const auto s = soundcheck::read(path(files()[2 * i]));
        EXPECT_EQ(s.samples.size(), lengths[i]) << files()[2 * i];
        const std::string json = soundcheck::slurp(path(files()[2 * i + 1]));
        EXPECT_NE(json.find("\"part\":" + std::to_string(i + 1)), std::string::npos) << json;
    }
}

TEST_F(RecordingRig, LiveAudioIsDecidedAfterTheHoldbackSoALateCommandStillCuts) {
    start(500000);
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(3.3, 500);
    // The park is told 0.3 s after the audio of its moment came.
    plan->parked(at(3));
    play(4, 1500);
    plan->finish(at(4));
    writer->finish();
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.flac"));
    EXPECT_EQ(s.samples.size(), static_cast<std::size_t>(1.8 * kRate));
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate), 500, 1);
}

TEST_F(RecordingRig, LiveBlocksArePlacedByTheirTimes) {
    start(500000);
    plan->tuned(call(0x100, 0x201, 2), at(1));
    // Blocks that come with a few milliseconds of jitter follow on; a second
    // of lost audio becomes a second of silence in the file.
    std::uint64_t n = 0;
    auto block = [&](double seconds, std::size_t count) {
        std::vector<std::int16_t> b;
        soundcheck::tone(b, 500, kRate, n, count);
        writer->audio(0, at(seconds), b.data(), count, false);
        n += count;
    };
    for (int i = 0; i < 200; ++i) block(i * 0.01 + (i % 3) * 0.002, 80);  // 0-2 s
    n += kRate;                                                           // 2-3 s lost
    for (int i = 300; i < 430; ++i) block(i * 0.01, 80);                  // 3-4.3 s
    plan->parked(at(4));
    for (int i = 430; i < 500; ++i) block(i * 0.01, 80);  // 4.3-5 s
    writer->passTime(at(6));
    plan->finish(at(6));
    writer->finish();
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.flac"));
    ASSERT_EQ(s.samples.size(), static_cast<std::size_t>(2.8 * kRate));
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate, 0, 6400), 500, 1);
    EXPECT_EQ(soundcheck::frequency(s.samples, kRate, 6600, 13800), 0);
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate, 14400), 500, 1);
}

TEST_F(RecordingRig, WavOnRequest) {
    settings.format = RecordFormat::Wav;
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(3, 500);
    plan->finish(at(3));
    writer->finish();
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.wav"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(s.samples.size(), static_cast<std::size_t>(1.8 * kRate));
}

TEST_F(RecordingRig, OpusInOggWhereTheLibraryHasIt) {
    if (!formatAvailable(RecordFormat::Opus, kRate)) GTEST_SKIP() << "libsndfile without Opus";
    settings.format = RecordFormat::Opus;
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(4, 500);
    plan->finish(at(4));
    writer->finish();
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.opus"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
    EXPECT_NEAR(s.seconds(), 2.8, 0.05);
    EXPECT_NEAR(soundcheck::frequency(s.samples, s.rate), 500, 5);
}

TEST_F(RecordingRig, AFolderRemovedMidCallIsMadeAgainAndTheCallKept) {
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(2, 500);
    ASSERT_TRUE(fs::exists(path("2023-11-14/221321_0015_2_0100.flac.part")));
    fs::remove_all(settings.folder);
    play(3.2, 500);
    plan->parked(at(3.2));
    play(4, 0);
    plan->finish(at(4));
    // The next call finds its folder too.
    plan->tuned(call(0x120, 0x202, 3), at(5));
    play(7, 700);
    plan->finish(at(7));
    writer->finish();
    ASSERT_EQ(files().size(), 4u);
    const auto s = soundcheck::read(path("2023-11-14/221321_0015_2_0100.flac"));
    EXPECT_EQ(s.samples.size(), static_cast<std::size_t>(2.0 * kRate));
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate), 500, 1);
    EXPECT_TRUE(warnings.empty()) << warnings[0];
}

TEST_F(RecordingRig, AFileSizeLimitStopsRecordingOnceAndItResumesWhenFilesFitAgain) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 20000;  // a FLAC second of a tone at 8 kHz is about 6 kB
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    start();
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(9, 500);
    EXPECT_TRUE(writer->failing());
    EXPECT_TRUE(lost(plan->callEnded(call(0x100, 0x201, 2), at(9))));
    plan->tuned(call(0x110, 0x202, 3), at(10));
    play(19, 700);
    EXPECT_TRUE(lost(plan->callEnded(call(0x110, 0x202, 3), at(19))));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    plan->tuned(call(0x120, 0x203, 4), at(20));
    play(23, 900);
    plan->finish(at(23));
    writer->finish();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("recording stops until there is room again"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("File too large"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("recording again"), std::string::npos) << warnings[1];
    // No partial file is left; the call after the limit is whole.
    EXPECT_EQ(files(), (std::vector<std::string>{"2023-11-14/221340_0015_4_0120.flac",
                                                 "2023-11-14/221340_0015_4_0120.json"}));
    EXPECT_EQ(soundcheck::read(path(files()[0])).samples.size(),
              static_cast<std::size_t>(2.8 * kRate));
}

TEST_F(RecordingRig, AFullDiskStartsNoFileUntilThereIsRoom) {
    start();
    RecordingWriter::setReserveBytes(UINT64_MAX);  // no disk has that much free
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(4, 500);
    plan->finish(at(4));
    EXPECT_TRUE(writer->failing());
    RecordingWriter::setReserveBytes(0);
    plan->tuned(call(0x110, 0x202, 3), at(5));
    play(8, 700);
    plan->finish(at(8));
    writer->finish();
    EXPECT_EQ(files().size(), 2u);
    EXPECT_FALSE(writer->failing());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("the disk is full"), std::string::npos) << warnings[0];
}

TEST_F(RecordingRig, AnUnwritableFolderIsOneWarningAndMonitoringGoesOn) {
    // A file where the folder should be: nothing can be made under it.
    settings.folder = dir_ + "/plain-file";
    std::ofstream(settings.folder) << "x";
    start();
    for (int i = 0; i < 3; ++i) {
        plan->tuned(call(0x100 + i, 0x201, 2), at(1 + 3 * i));
        play(3 + 3 * i, 500);
        EXPECT_TRUE(lost(plan->callEnded(call(0x100 + i, 0x201, 2), at(3 + 3 * i))));
    }
    writer->finish();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Not a directory"), std::string::npos) << warnings[0];
}

TEST_F(RecordingRig, RetentionKeepsTheFolderWithinItsSizeAndSparesTheNewCall) {
    settings.keepBytes = 40000;  // the two new calls are about 13 kB each
    for (const char* day : {"2023-11-12", "2023-11-13"}) {
        fs::create_directories(path(day));
        std::ofstream(path(std::string(day) + "/010000_0015_2_0100.flac"))
            << std::string(25000, 'x');
    }
    start();
    writer->sweep(at(0));
    EXPECT_FALSE(fs::exists(path("2023-11-12")));
    EXPECT_TRUE(fs::exists(path("2023-11-13")));
    plan->tuned(call(0x100, 0x201, 2), at(1));
    play(5, 500);
    plan->finish(at(5));
    // The limits are looked at once a minute at most.
    EXPECT_TRUE(fs::exists(path("2023-11-13")));
    plan->tuned(call(0x110, 0x202, 3), at(70));
    play(74, 700);
    plan->finish(at(74));
    writer->finish();
    // Over the limit with the new calls: the older day goes, the new calls stay.
    EXPECT_FALSE(fs::exists(path("2023-11-13")));
    EXPECT_EQ(files(),
              (std::vector<std::string>{
                  "2023-11-14/221321_0015_2_0100.flac", "2023-11-14/221321_0015_2_0100.json",
                  "2023-11-14/221430_0015_3_0110.flac", "2023-11-14/221430_0015_3_0110.json"}));
}

}  // namespace
