// The real program replays a control channel with a voice file of one tone per
// call, and records every call the scanner follows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "ffmpeg_check.h"
#include "recording_fixture.h"
#include "sound_check.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace recording_fixture;

namespace {

double jsonNumber(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::atof(json.c_str() + at + key.size() + 3);
}

// Seconds of the ISO time after "key":" (within the same minute).
double jsonSeconds(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":\"");
    if (at == std::string::npos) return -1;
    const std::string iso = json.substr(at + key.size() + 4, 24);
    return std::atof(iso.substr(17, 6).c_str()) + 60 * std::atoi(iso.substr(14, 2).c_str());
}

class RecordingReplay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = makeTempDir();
        status = runReplay(dir);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static std::string day() { return dir + "/rec/2023-11-14/"; }

    static inline std::string dir;
    static inline int status = -1;
};

TEST_F(RecordingReplay, OneFileAndItsSidecarPerFollowedCall) {
    ASSERT_EQ(status, 0) << soundcheck::slurp(dir + "/out.txt");
    std::vector<std::string> want;
    for (const Recording& r : kRecordings) {
        want.push_back(std::string("2023-11-14/") + r.name + ".flac");
        want.push_back(std::string("2023-11-14/") + r.name + ".json");
    }
    EXPECT_EQ(soundcheck::filesUnder(dir + "/rec"), want);
}

// The text value of "key" in a JSON line, or "" (or "null") when absent.
std::string jsonText(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    std::size_t from = at + key.size() + 3;
    if (line[from] != '"') return line.substr(from, line.find_first_of(",}", from) - from);
    return line.substr(from + 1, line.find('"', from + 1) - from - 1);
}

std::vector<std::string> linesOf(const std::string& text, const std::string& with) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(with) != std::string::npos) out.push_back(line);
    return out;
}

TEST_F(RecordingReplay, EveryFollowedCallsEndAndItsCallLogRowNameItsRecording) {
    const auto ends = linesOf(soundcheck::slurp(dir + "/events.jsonl"), "\"kind\":\"call_end\"");
    ASSERT_FALSE(ends.empty());
    std::set<std::string> named;
    for (const std::string& e : ends) {
        const std::string path = jsonText(e, "recording");
        if (jsonText(e, "followed") == "true") {
            EXPECT_NE(path, "null") << e;
            // Absolute, whatever folder the program was started in.
            EXPECT_EQ(path.rfind(dir + "/rec/", 0), 0u) << e;
            EXPECT_TRUE(fs::exists(path)) << e;
        }
        if (path != "null") named.insert(path);
    }
    std::set<std::string> files;
    for (const Recording& r : kRecordings)
        files.insert(dir + "/rec/2023-11-14/" + r.name + ".flac");
    EXPECT_EQ(named, files);
    // The call log's recording column (no field of these rows holds a comma).
    const std::string log = soundcheck::slurp(dir + "/calls/0015-2023-11-14.csv");
    const auto header = linesOf(log, "start,end,");
    ASSERT_EQ(header.size(), 1u);
    auto fields = [](const std::string& row) {
        std::vector<std::string> f(1);
        for (char c : row) {
            if (c == ',')
                f.emplace_back();
            else
                f.back().push_back(c);
        }
        return f;
    };
    const std::vector<std::string> names = fields(header[0]);
    const auto column = std::find(names.begin(), names.end(), "recording") - names.begin();
    std::set<std::string> logged;
    for (const std::string& row : linesOf(log, "Z,")) {
        const auto f = fields(row);
        ASSERT_EQ(f.size(), names.size()) << row;
        if (!f[column].empty()) logged.insert(f[column]);
    }
    EXPECT_EQ(logged, files);
}

TEST_F(RecordingReplay, EachSidecarCarriesItsCallsIdAndTheRadiosHeard) {
    std::map<std::string, std::string> endOf;  // recording -> its call_end line
    for (const std::string& e : linesOf(soundcheck::slurp(dir + "/events.jsonl"), "call_end"))
        if (jsonText(e, "recording") != "null") endOf[jsonText(e, "recording")] = e;
    ASSERT_FALSE(endOf.empty());
    for (const auto& [path, end] : endOf) {
        const std::string sidecar = path.substr(0, path.rfind('.')) + ".json";
        const std::string side = soundcheck::slurp(sidecar);
        ASSERT_FALSE(side.empty()) << sidecar;
        EXPECT_FALSE(jsonText(end, "call_id").empty()) << end;
        // A call that moved channel is a call per channel in the events, and one file.
        const std::size_t ids = side.find("\"call_ids\":[");
        ASSERT_NE(ids, std::string::npos) << side;
        EXPECT_NE(
            side.substr(ids, side.find(']', ids) - ids).find('"' + jsonText(end, "call_id") + '"'),
            std::string::npos)
            << side << end;
        EXPECT_EQ(jsonText(side, "caller"), jsonText(end, "caller")) << side << end;
        // Every radio the end names was heard in the file's call.
        const std::size_t units = end.find("\"units\":[");
        ASSERT_NE(units, std::string::npos) << end;
        for (std::size_t at = end.find("\"id\":", units);
             at != std::string::npos && at < end.find(']', units);
             at = end.find("\"id\":", at + 1)) {
            const std::string id = end.substr(at, end.find(',', at) - at);
            EXPECT_NE(side.find(id), std::string::npos) << id << " not in " << side;
        }
    }
}

// From the follow events: how long the scanner was on each recorded call,
// less the tuning gap after every tuning, in the order the calls were followed.
std::vector<double> followedSeconds(const std::string& events, double gap) {
    std::vector<double> out;
    std::string current, last;  // the call tuned to ("" parked), and the last one
    double since = 0;
    for (const std::string& f : linesOf(events, "\"kind\":\"follow\"")) {
        const std::string action = jsonText(f, "action");
        if (action != "tuned" && action != "parked") continue;
        const std::string time = jsonText(f, "time");
        const double t =
            std::atof(time.substr(17, 6).c_str()) + 60 * std::atoi(time.substr(14, 2).c_str());
        if (!current.empty()) out.back() += std::max(0.0, t - since - gap);
        current = action == "tuned" ? jsonText(f, "destination") + "/" + jsonText(f, "caller") : "";
        if (!current.empty() && current != last) out.push_back(0);
        if (!current.empty()) last = current;
        since = t;
    }
    return out;
}

TEST_F(RecordingReplay, EachRecordingIsAsLongAsTheScannerWasOnItsCallWithin50Ms) {
    const auto followed = followedSeconds(soundcheck::slurp(dir + "/events.jsonl"), 0.2);
    ASSERT_EQ(followed.size(), std::size(kRecordings));
    for (std::size_t i = 0; i < followed.size(); ++i) {
        const auto sound = soundcheck::read(day() + kRecordings[i].name + ".flac");
        EXPECT_NEAR(sound.seconds(), followed[i], 0.05) << kRecordings[i].name;
    }
}

class RecordingReplayCall : public RecordingReplay,
                            public ::testing::WithParamInterface<Recording> {};

TEST_P(RecordingReplayCall, HoldsItsCallsToneForItsFollowedTime) {
    const Recording& r = GetParam();
    const auto sound = soundcheck::read(day() + r.name + ".flac");
    ASSERT_TRUE(sound.ok) << r.name;
    EXPECT_EQ(sound.rate, kVoiceRate);
    const auto [hz, share] = soundcheck::strongest(sound.samples, sound.rate, kTones);
    EXPECT_EQ(hz, r.hz);
    EXPECT_GT(share, 0.9);

    const std::string json = soundcheck::slurp(day() + r.name + ".json");
    EXPECT_NE(json.find(std::string("\"lcns\":") + r.lcns), std::string::npos) << json;
    EXPECT_NE(json.find(std::string("\"emergency\":") + (r.emergency ? "true" : "false")),
              std::string::npos)
        << json;
    // The audio matches the times the program followed the call, within 50 ms...
    const double followed = jsonSeconds(json, "end") - jsonSeconds(json, "start");
    EXPECT_NEAR(sound.seconds(), jsonNumber(json, "duration"), 0.001) << json;
    if (std::string(r.lcns).find(',') == std::string::npos)
        EXPECT_NEAR(sound.seconds(), followed, 0.05) << json;
    else
        EXPECT_LT(sound.seconds(), followed) << json;  // the hang is left out
    // ...and those are the times the scenario gives, within a service pass or two.
    EXPECT_NEAR(sound.seconds(), r.seconds, 0.3) << json;
}

INSTANTIATE_TEST_SUITE_P(Calls, RecordingReplayCall, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return std::string("at_") + info.param.name; });

TEST(RecordingReplayLimits, FilesTooLargeForTheDiskAreDroppedWithOneWarningEachTime) {
    const std::string dir = makeTempDir();
    // 17 KiB a file: the calls of 1.8 s and 1.3 s fit (15 and 12 KB), the
    // others do not (20 KB and more).
    ASSERT_EQ(runReplay(dir, "prlimit --fsize=17408:17408"), 0)
        << soundcheck::slurp(dir + "/out.txt");
    std::string sizes;
    for (const std::string& f : soundcheck::filesUnder(dir + "/rec"))
        sizes += f + " " + std::to_string(fs::file_size(dir + "/rec/" + f)) + "\n";
    EXPECT_EQ(soundcheck::filesUnder(dir + "/rec"),
              (std::vector<std::string>{
                  "2023-11-14/221328_0015_2_0100.flac", "2023-11-14/221328_0015_2_0100.json",
                  "2023-11-14/221330_0015_4_0110.flac", "2023-11-14/221330_0015_4_0110.json"}))
        << sizes;
    const std::string out = soundcheck::slurp(dir + "/out.txt");
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            ++n;
        return n;
    };
    // Stopped at ROADS, again after the two that fitted, at the emergency; the
    // held PARKS fails while the warning stands.
    EXPECT_EQ(count("(File too large); recording stops until there is room again"), 2) << out;
    EXPECT_EQ(count("TRACKRECORDDIR=rec: recording again"), 1) << out;
    // Only the files written are named by the ends of their calls (a call that
    // moved channel is named while its file is being written: that file may
    // fail later).
    std::set<std::string> named;
    for (const std::string& e : linesOf(soundcheck::slurp(dir + "/events.jsonl"), "call_end"))
        if (jsonText(e, "recording") != "null" && jsonText(e, "end_reason") != "moved")
            named.insert(jsonText(e, "recording"));
    EXPECT_EQ(named, (std::set<std::string>{dir + "/rec/2023-11-14/221328_0015_2_0100.flac",
                                            dir + "/rec/2023-11-14/221330_0015_4_0110.flac"}));
    // Monitoring went on: the data files were saved at the end.
    EXPECT_TRUE(fs::exists(dir + "/0015Grp.txt"));
    const auto held = soundcheck::read(dir + "/rec/2023-11-14/221330_0015_4_0110.flac");
    EXPECT_EQ(soundcheck::strongest(held.samples, held.rate, kTones).first, 700);
    fs::remove_all(dir);
}

TEST(RecordingReplayLimits, ARecordingsFolderRemovedDuringACallIsMadeAgainAndTheCallKept) {
    const std::string dir = makeTempDir();
    int status = -1;
    std::thread run([&] { status = runReplay(dir, "", "short.scn", "TRACKREPLAY=realtime"); });
    // Wait for the call's file to be begun, then take the whole folder away.
    const std::string part = dir + "/rec/2023-11-14/221321_0015_2_0100.flac.part";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(part) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool begun = fs::exists(part);
    fs::remove_all(dir + "/rec");
    run.join();
    ASSERT_TRUE(begun) << soundcheck::slurp(dir + "/out.txt");
    ASSERT_EQ(status, 0) << soundcheck::slurp(dir + "/out.txt");
    EXPECT_EQ(soundcheck::filesUnder(dir + "/rec"),
              (std::vector<std::string>{"2023-11-14/221321_0015_2_0100.flac",
                                        "2023-11-14/221321_0015_2_0100.json"}));
    const auto s = soundcheck::read(dir + "/rec/2023-11-14/221321_0015_2_0100.flac");
    EXPECT_EQ(soundcheck::strongest(s.samples, s.rate, kTones).first, 500);
    EXPECT_NEAR(s.seconds(), 4.8, 0.3);
    EXPECT_EQ(soundcheck::slurp(dir + "/out.txt").find("TRACKRECORDDIR"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// kill -9 in the middle of a call leaves its recording unfinished (".part",
// without the end a player needs); the next start removes it, and nothing else.
TEST(RecordingLeftovers, AKilledRunsUnfinishedRecordingIsRemovedAtTheNextStart) {
    const std::string dir = makeTempDir();
    const std::string fixture = std::string(CALLHOUND_SOURCE_DIR) + "/tests/output/replay/";
    for (const char* f : {"0015Grp.txt", "0015Sys.txt"}) fs::copy_file(fixture + f, dir + "/" + f);
    const std::string bin = CALLHOUND_BINARY_DIR;
    ASSERT_EQ(std::system(
                  (bin + "/edacs-synth -o " + dir + "/recording.edges " + fixture + "scenario.scn")
                      .c_str()),
              0);
    writeVoice(dir + "/voice.wav");
    const std::string settings =
        "env -i PATH=\"$PATH\" TZ=UTC TRACKSCREEN=none TRACKCLOCK=1700000000 "
        "TRACKCOM1=scanner.bin TRACKSCAN=AR8000 TRACKSCANPARK=854 TRACKEDGES=recording.edges "
        "TRACKVOICE=voice.wav TRACKRECORDDIR=rec ";
    const pid_t pid = startProgram(
        {"/bin/sh", "-c",
         "cd " + dir + " && exec " + settings + "TRACKREPLAY=realtime " + bin + "/callhound"},
        {}, dir + "/killed.txt");
    const std::string day = dir + "/rec/2023-11-14/";
    auto parts = [&] {
        std::vector<std::string> found;
        if (fs::exists(day))
            for (const auto& e : fs::directory_iterator(day))
                if (e.path().extension() == ".part") found.push_back(e.path().filename());
        return found;
    };
    for (int i = 0; i < 200 && parts().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGKILL);
    waitProgram(pid);
    ASSERT_EQ(parts().size(), 1u) << "no call was being recorded when the run was killed";
    std::ofstream(day + "mine.wav") << "the user's";

    // The next run has no call of its own that could write over the leftover.
    std::ofstream(dir + "/quiet.scn") << "0 site 21 1 x3\n1 site 21 1\n2 idle\n";
    ASSERT_EQ(
        std::system(
            (bin + "/edacs-synth -o " + dir + "/recording.edges " + dir + "/quiet.scn").c_str()),
        0);
    ASSERT_EQ(std::system(("cd " + dir + " && " + settings + bin +
                           "/callhound < /dev/null > again.txt 2>&1")
                              .c_str()),
              0)
        << soundcheck::slurp(dir + "/again.txt");
    EXPECT_TRUE(parts().empty()) << parts()[0] << " was left";
    EXPECT_TRUE(fs::exists(day + "mine.wav"));
    fs::remove_all(dir);
}

// TRACKRECORDFORMAT=M4A: AAC in an MP4 container, through FFmpeg's libraries;
// ffprobe and ffmpeg, which the program does not use, judge the files.
TEST(RecordingM4a, EachFollowedCallIsAnAacFileThatPlaysItsToneForItsTime) {
    if (!ffcheck::present()) GTEST_SKIP() << "needs ffmpeg (scripts/setup.sh installs it)";
    const std::string dir = makeTempDir();
    ASSERT_EQ(runReplay(dir, "", "scenario.scn", "TRACKRECORDFORMAT=M4A"), 0)
        << soundcheck::slurp(dir + "/out.txt");
    // FFmpeg's own messages never reach the screen or the standard error.
    EXPECT_EQ(soundcheck::slurp(dir + "/out.txt").find("[aac @"), std::string::npos)
        << soundcheck::slurp(dir + "/out.txt");
    for (const Recording& r : kRecordings) {
        SCOPED_TRACE(r.name);
        const std::string file = dir + "/rec/2023-11-14/" + r.name + ".m4a";
        const ffcheck::Probe p = ffcheck::probe(file);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.codec, "aac");
        EXPECT_NE(p.container.find("m4a"), std::string::npos) << p.container;
        EXPECT_EQ(p.channels, 1);
        EXPECT_EQ(p.rate, kVoiceRate);
        EXPECT_NEAR(p.seconds, r.seconds, 0.3);
        const auto sound = ffcheck::decoded(file);
        ASSERT_TRUE(sound.ok);
        const auto [hz, share] = soundcheck::strongest(sound.samples, sound.rate, kTones);
        EXPECT_EQ(hz, r.hz);
        EXPECT_GT(share, 0.9);
        // At the voice's level (its tone peaks at 10000): the middle of the
        // call, away from the tuning's edges, within 2 dB.
        double sum = 0;
        const std::size_t n = sound.samples.size();
        for (std::size_t i = n / 4; i < 3 * n / 4; ++i)
            sum += static_cast<double>(sound.samples[i]) * sound.samples[i];
        EXPECT_NEAR(20 * std::log10(std::sqrt(sum / static_cast<double>(n / 2)) / 7071.0), 0, 2);
        // The sidecar's length is the file's, to a hundredth of a second: every
        // sample written reaches the file, the last short frame too.
        const std::string json = soundcheck::slurp(dir + "/rec/2023-11-14/" + r.name + ".json");
        EXPECT_NEAR(jsonNumber(json, "duration"), p.seconds, 0.015) << json;
    }
    fs::remove_all(dir);
}

}  // namespace
