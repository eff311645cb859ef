// The real program replays the recordings' scenario and uploads every recorded
// call to a stand-in rdio-scanner on 127.0.0.1: once each, with its fields and
// its audio, through a server that is down, failing, slow, refusing, and a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "output/recording_fixture.h"
#include "output/sound_check.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "upload/stand_in.h"

namespace fs = std::filesystem;
using namespace recording_fixture;

namespace {

constexpr const char* kKey = "d2079382-07df-4aa9-8940-8fb9e4ef5f2e";

// The program's environment for a replay in `dir` uploading to `url`.
std::vector<std::string> uploadEnv(const std::string& url, const std::string& key,
                                   const std::vector<std::string>& more = {}) {
    std::vector<std::string> env;
    std::istringstream words(kReplaySettings);
    for (std::string w; words >> w;) env.push_back(w);
    env.push_back("TRACKRDIO=" + url);
    env.push_back("TRACKRDIOKEY=" + key);
    env.push_back("TRACKRDIOSYSTEM=7");
    for (const std::string& m : more) env.push_back(m);
    return env;
}

// Runs the program in `dir` (the current folder of the test); its exit status.
int replay(const std::string& dir, const std::vector<std::string>& env,
           const std::string& out = "out.txt") {
    if (chdir(dir.c_str()) != 0) return -1;
    std::vector<std::string> withLog = env;
    withLog.push_back("TRACKMSGLOG=" + out + ".messages");  // each run's own
    return runProgram({std::string(CALLHOUND_BINARY_DIR) + "/callhound"}, withLog, out);
}

// The calls the queue owes, by name: sent ones waiting for an answer (.job),
// and ones whose recording was not yet written (.wait, unless `jobsOnly`). A
// kill between a job's write and its held form's removal leaves both of one
// call, which the next start takes as the one job.
std::set<std::string> queued(const std::string& dir, bool jobsOnly = false) {
    std::set<std::string> calls;
    for (const std::string& f : soundcheck::filesUnder(dir + "/rec/.uploads/rdio-scanner")) {
        const std::size_t dot = f.rfind('.');
        const std::string end = f.substr(dot);
        if (end == ".job" || (end == ".wait" && !jobsOnly)) calls.insert(f.substr(0, dot));
    }
    return calls;
}

// The names of the recordings the server has, sorted (a call that moved and
// went on waits a moment for its last end: it may go after a later one).
std::vector<std::string> names(const std::vector<stand_in::Upload>& uploads) {
    std::vector<std::string> out;
    for (const auto& u : uploads) out.push_back(u.audioName);
    std::sort(out.begin(), out.end());
    return out;
}

// The server's uploads in the order of the recordings' names.
std::vector<stand_in::Upload> byName(std::vector<stand_in::Upload> uploads) {
    std::sort(uploads.begin(), uploads.end(),
              [](const auto& a, const auto& b) { return a.audioName < b.audioName; });
    return uploads;
}

std::vector<std::string> allRecordings() {
    std::vector<std::string> out;
    for (const Recording& r : kRecordings) out.push_back(std::string(r.name) + ".flac");
    return out;
}

class RdioUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_TRUE(prepareReplay(dir));
    }
    void TearDown() override {
        if (chdir("/") == 0) fs::remove_all(dir);
    }
    std::string text(const std::string& name) { return soundcheck::slurp(dir + "/" + name); }
    // A run with no calls: it only sends what an earlier run left queued.
    void quietRestart(const std::string& url) {
        ASSERT_TRUE(prepareReplay(dir, "quiet.scn"));
        ASSERT_EQ(replay(dir, uploadEnv(url, kKey), "restart.txt"), 0) << text("restart.txt");
    }
    std::string dir;
};

TEST_F(RdioUpload, EveryRecordedCallArrivesOnceWithItsFieldsAndItsAudio) {
    stand_in::RdioScanner server(kKey);
    ASSERT_EQ(replay(dir, uploadEnv(server.url(), kKey)), 0) << text("out.txt");
    const auto got = byName(server.accepted());
    ASSERT_EQ(names(got), allRecordings()) << text("out.txt");
    EXPECT_EQ(server.duplicates(), 0);
    EXPECT_TRUE(queued(dir).empty());
    // Each call as the recording's sidecar and the group file describe it.
    const std::map<std::string, std::pair<std::string, std::string>> groups = {
        {"0100", {"256", "ROADS"}}, {"0110", {"272", "FIRE"}}, {"0120", {"288", "PARKS"}}};
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Recording& r = kRecordings[i];
        const auto& f = got[i].fields;
        const std::string group = std::string(r.name).substr(14, 4);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(f.at("talkgroup"), groups.at(group).first);
        EXPECT_EQ(f.at("talkgroupLabel"), groups.at(group).second);
        EXPECT_EQ(f.at("system"), "7");
        EXPECT_EQ(f.at("site"), "21");
        EXPECT_EQ(f.at("systemLabel"), "EDACS 0015");
        EXPECT_EQ(f.at("audioName"), got[i].audioName);
        EXPECT_EQ(f.at("audioType"), "audio/flac");
        EXPECT_EQ(got[i].audioType, "audio/flac");
        // The call's start: the recording's name has it to the second.
        const std::string hhmmss = std::string(r.name).substr(0, 6);
        EXPECT_EQ(f.at("dateTime").substr(0, 19), "2023-11-14T" + hhmmss.substr(0, 2) + ":" +
                                                      hhmmss.substr(2, 2) + ":" +
                                                      hhmmss.substr(4, 2));
        const long long ms = std::stoll(f.at("timestamp"));
        EXPECT_EQ(ms / 1000 % 60, std::stoi(hhmmss.substr(4, 2)));
        const auto frequencies = nlohmann::json::parse(f.at("frequencies"));
        ASSERT_EQ(frequencies.size(), 1u);
        EXPECT_EQ(std::to_string(frequencies[0]["freq"].get<long long>()), f.at("frequency"));
        EXPECT_NEAR(frequencies[0]["len"].get<double>(), r.seconds, 0.6);
        const auto units = nlohmann::json::parse(f.at("units"));
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(std::to_string(units[0]["id"].get<long long>()), f.at("source"));
        // The audio plays: the call's own tone.
        const std::string heard = dir + "/heard.flac";
        std::ofstream(heard, std::ios::binary) << got[i].audio;
        const auto sound = soundcheck::read(heard);
        ASSERT_TRUE(sound.ok);
        EXPECT_EQ(soundcheck::strongest(sound.samples, sound.rate, kTones).first, r.hz);
        EXPECT_NEAR(sound.seconds(), r.seconds, 0.3);
    }
    // The key goes to the server and nowhere else.
    EXPECT_EQ(text("out.txt").find(kKey), std::string::npos);
    EXPECT_EQ(text("events.jsonl").find(kKey), std::string::npos);
}

TEST_F(RdioUpload, CallsWaitThroughAServerOutageAndARestartAndArriveOnce) {
    int port = 0;
    {
        stand_in::RdioScanner probe(kKey);  // a free port, then nobody on it
        port = probe.port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(replay(dir, uploadEnv(url, kKey, {"TRACKUPLOADWAIT=1"})), 0) << text("out.txt");
    EXPECT_EQ(queued(dir).size(), std::size(kRecordings)) << text("out.txt");
    const std::string out = text("out.txt");
    EXPECT_NE(out.find("rdio-scanner: cannot send ("), std::string::npos) << out;
    EXPECT_NE(out.find("rdio-scanner: waiting up to 1 s"), std::string::npos) << out;
    EXPECT_NE(out.find("rdio-scanner: 5 calls not yet taken"), std::string::npos) << out;

    stand_in::RdioScanner server(kKey, port);
    ASSERT_EQ(server.port(), port);
    quietRestart(url);
    EXPECT_EQ(names(server.accepted()), allRecordings()) << text("restart.txt");
    EXPECT_EQ(server.duplicates(), 0);
    EXPECT_TRUE(queued(dir).empty());

    // Decoding never waited for the server: the same messages as with one up.
    ASSERT_TRUE(prepareReplay(dir));
    stand_in::RdioScanner other(kKey);
    ASSERT_EQ(replay(dir, uploadEnv(other.url(), kKey), "again.txt"), 0) << text("again.txt");
    const std::string down = text("out.txt.messages"), up = text("again.txt.messages");
    EXPECT_FALSE(down.empty());
    EXPECT_TRUE(down == up) << "the message logs differ";
}

TEST_F(RdioUpload, AKillBeforeTheAnswerLosesNothingAndSendsNothingTakenAgain) {
    stand_in::RdioScanner server(kKey);
    server.acceptBeforeHold = 2;  // takes two, then holds the third unanswered
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const pid_t pid = startProgram({std::string(CALLHOUND_BINARY_DIR) + "/callhound"},
                                   uploadEnv(server.url(), kKey), "out.txt");
    ASSERT_TRUE(server.waitRequests(3, std::chrono::seconds(60))) << text("out.txt");
    // Killed while the third waits for its answer, once the program has every
    // call queued with its recording written (a call whose recording a kill
    // cuts short is lost with it: a held call alone is not enough).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (queued(dir, true).size() < std::size(kRecordings) - 2 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGKILL);
    waitProgram(pid);
    server.acceptBeforeHold = -1;
    server.release();
    EXPECT_EQ(server.accepted().size(), 2u);
    // What was taken is gone from the queue; the rest waits, whole.
    EXPECT_EQ(queued(dir).size(), std::size(kRecordings) - 2);

    quietRestart(server.url());
    EXPECT_EQ(names(server.accepted()), allRecordings()) << text("restart.txt");
    EXPECT_EQ(server.duplicates(), 0);
    EXPECT_TRUE(queued(dir).empty());
}

TEST_F(RdioUpload, AFailingServerIsTriedAgainAndARefusalIsFinal) {
    stand_in::RdioScanner server(kKey);
    server.failNext = 3;
    ASSERT_EQ(replay(dir, uploadEnv(server.url(), kKey)), 0) << text("out.txt");
    EXPECT_EQ(names(server.accepted()), allRecordings()) << text("out.txt");
    EXPECT_EQ(server.duplicates(), 0);
    const std::string out = text("out.txt");
    EXPECT_NE(out.find("rdio-scanner: cannot send (HTTP 500: internal error)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("rdio-scanner: sending again"), std::string::npos) << out;

    // A wrong key: every call refused, said once, nothing left to retry.
    stand_in::RdioScanner strict("another-key");
    ASSERT_TRUE(prepareReplay(dir));
    ASSERT_EQ(replay(dir, uploadEnv(strict.url(), kKey), "refused.txt"), 0) << text("refused.txt");
    const std::string refused = text("refused.txt");
    EXPECT_TRUE(strict.accepted().empty());
    EXPECT_EQ(strict.requests(), static_cast<int>(std::size(kRecordings)));
    const std::string said =
        "(HTTP 401: Invalid API key for system 7 talkgroup 256.); it is not sent again";
    EXPECT_NE(refused.find(said), std::string::npos) << refused;
    EXPECT_EQ(refused.find(said), refused.rfind(said)) << refused;
    EXPECT_EQ(refused.find(kKey), std::string::npos);
    EXPECT_TRUE(queued(dir).empty());
}

TEST_F(RdioUpload, ASlowAnswerIsWaitedForAndOneTooSlowIsSentAgain) {
    {
        stand_in::RdioScanner server(kKey);
        server.slowMs = 400;
        ASSERT_EQ(replay(dir, uploadEnv(server.url(), kKey)), 0) << text("out.txt");
        EXPECT_EQ(names(server.accepted()), allRecordings()) << text("out.txt");
        EXPECT_EQ(server.duplicates(), 0);
        EXPECT_EQ(text("out.txt").find("cannot send"), std::string::npos) << text("out.txt");
    }
    stand_in::RdioScanner server(kKey);
    server.slowMs = 2500;  // past a one-second limit: the call is sent again
    ASSERT_TRUE(prepareReplay(dir));
    ASSERT_EQ(
        replay(dir, uploadEnv(server.url(), kKey, {"TRACKUPLOADTIMEOUT=1", "TRACKUPLOADWAIT=4"}),
               "slow.txt"),
        0)
        << text("slow.txt");
    const std::string out = text("slow.txt");
    EXPECT_NE(out.find("rdio-scanner: cannot send (Timeout"), std::string::npos) << out;
    EXPECT_FALSE(queued(dir).empty());
    // The server had taken the first call all the same: sent again after the
    // restart, its duplicate detection keeps one.
    server.slowMs = 0;
    quietRestart(server.url());
    EXPECT_EQ(names(server.accepted()), allRecordings()) << text("restart.txt");
    EXPECT_GE(server.duplicates(), 1);
    EXPECT_TRUE(queued(dir).empty());
}

}  // namespace
