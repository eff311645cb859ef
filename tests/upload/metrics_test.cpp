// GET /metrics of the real program's web server, read by the Prometheus
// client's own text-format parser (Debian's python3-prometheus-client), while
// calls wait in an upload queue for a server that is down.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "output/recording_fixture.h"
#include "output/sound_check.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "upload/stand_in.h"

namespace fs = std::filesystem;
using namespace recording_fixture;

namespace {

int freePort() {
    stand_in::RdioScanner probe("none");  // a free port, then nobody on it
    return probe.port();
}

std::vector<std::string> env(int rdioPort, const std::vector<std::string>& more) {
    std::vector<std::string> e;
    std::istringstream words(kReplaySettings);
    for (std::string w; words >> w;) e.push_back(w);
    e.push_back("TRACKRDIO=http://127.0.0.1:" + std::to_string(rdioPort));
    e.push_back("TRACKRDIOKEY=k");
    e.push_back("TRACKRDIOSYSTEM=7");
    e.push_back("TRACKUPLOADWAIT=0");
    for (const std::string& m : more) e.push_back(m);
    return e;
}

// The value of the sample `name` with the label `label` = `value` ("" for none).
double sampleOf(const nlohmann::json& samples, const std::string& name,
                const std::string& label = "", const std::string& value = "") {
    for (const auto& s : samples)
        if (s["name"] == name && (label.empty() || s["labels"].value(label, "") == value))
            return s["value"].get<double>();
    ADD_FAILURE() << "no sample " << name << " " << label << "=" << value;
    return -1;
}

TEST(Metrics, TheWebServersMetricsParseAsPrometheusTextWithTheRunsCounts) {
    if (std::system("/usr/bin/python3 -c 'import prometheus_client' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs Debian's python3-prometheus-client (scripts/setup.sh installs it)";
    const std::string dir = makeTempDir();
    ASSERT_TRUE(prepareReplay(dir));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const int rdio = freePort();
    const std::string bin = std::string(CALLHOUND_BINARY_DIR) + "/callhound";
    // Five calls queued for a server that is down...
    ASSERT_EQ(runProgram({bin}, env(rdio, {}), "first.txt"), 0) << soundcheck::slurp("first.txt");
    // ...and a run at the recording's pace with the web view, read meanwhile.
    ASSERT_TRUE(prepareReplay(dir, "quiet.scn"));
    const int web = freePort();
    const pid_t pid = startProgram(
        {bin}, env(rdio, {"TRACKREPLAY=realtime", "TRACKHTTP=127.0.0.1:" + std::to_string(web)}),
        "out.txt");
    const std::string check = std::string(CALLHOUND_SOURCE_DIR) + "/tests/upload/metrics_check.py";
    const int parsed =
        std::system(("/usr/bin/python3 " + check + " http://127.0.0.1:" + std::to_string(web) +
                     "/metrics 20 > metrics.json")
                        .c_str());
    EXPECT_EQ(waitProgram(pid), 0) << soundcheck::slurp("out.txt");
    ASSERT_EQ(parsed, 0) << soundcheck::slurp("out.txt");
    const auto j = nlohmann::json::parse(soundcheck::slurp("metrics.json"));
    EXPECT_EQ(j["content_type"].get<std::string>().rfind("text/plain; version=0.0.4", 0), 0u)
        << j["content_type"];
    const auto& s = j["samples"];
    EXPECT_GT(sampleOf(s, "callhound_messages_total", "result", "good"), 0);
    EXPECT_EQ(sampleOf(s, "callhound_messages_total", "result", "bad"), 0);
    EXPECT_EQ(sampleOf(s, "callhound_accuracy_percent"), 100);
    EXPECT_EQ(sampleOf(s, "callhound_calls_total"), 0);
    EXPECT_EQ(sampleOf(s, "callhound_uploads_queued", "server", "rdio-scanner"), 5);
    EXPECT_EQ(sampleOf(s, "callhound_uploads_sent_total", "server", "rdio-scanner"), 0);
    EXPECT_EQ(sampleOf(s, "callhound_events_dropped_total", "output", "message log"), 0);
    EXPECT_EQ(sampleOf(s, "callhound_source_data_lost_total"), 0);
    ASSERT_EQ(chdir("/"), 0);
    fs::remove_all(dir);
}

// Each control message counted as the decoder judged it: a jittered control
// channel, some of whose messages fail their check, replayed on a terminal
// (at the end of the recording the program waits there for Q, its web view
// still up, and counts nothing more), against the message log's G and B lines.
TEST(Metrics, CountBadMessagesAsBadAndTheirAccuracyFromBoth) {
    if (std::system("/usr/bin/python3 -c 'import prometheus_client' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs Debian's python3-prometheus-client (scripts/setup.sh installs it)";
    const std::string dir = makeTempDir();
    ASSERT_TRUE(prepareReplay(dir));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string synth = std::string(CALLHOUND_BINARY_DIR) + "/edacs-synth";
    ASSERT_EQ(std::system((synth + " --jitter 25 --seed 3 -o recording.edges " +
                           CALLHOUND_SOURCE_DIR + "/tests/output/replay/scenario.scn")
                              .c_str()),
              0);
    const int web = freePort();
    std::vector<std::string> e = {"TERM=xterm", "TRACKHTTP=127.0.0.1:" + std::to_string(web),
                                  "TRACKMSGLOG=messages.txt", "TRACKEVENTS=events.jsonl"};
    std::istringstream words(kReplaySettings);
    for (std::string w; words >> w;)
        if (w != "TRACKSCREEN=none" && w.rfind("TRACKEVENTS=", 0) != 0) e.push_back(w);
    int master = -1;
    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = 80;
    const std::string bin = std::string(CALLHOUND_BINARY_DIR) + "/callhound";
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("TRACKSCREEN");
        for (const std::string& v : e) putenv(const_cast<char*>(v.c_str()));
        execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The screen is read and thrown away, so that drawing never waits.
    std::atomic<bool> reading{true};
    std::thread drain([&] {
        char buffer[4096];
        while (reading.load()) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) == 1 && read(master, buffer, sizeof buffer) <= 0) break;
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (soundcheck::slurp("events.jsonl").find("end of recording") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string check = std::string(CALLHOUND_SOURCE_DIR) + "/tests/upload/metrics_check.py";
    const int parsed =
        std::system(("/usr/bin/python3 " + check + " http://127.0.0.1:" + std::to_string(web) +
                     "/metrics 20 > metrics.json")
                        .c_str());
    kill(pid, SIGTERM);  // ends it as Q does
    int status = 0;
    waitpid(pid, &status, 0);
    reading = false;
    drain.join();
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_NE(soundcheck::slurp("events.jsonl").find("end of recording"), std::string::npos);
    ASSERT_EQ(parsed, 0);
    int good = 0, bad = 0;
    std::istringstream log(soundcheck::slurp("messages.txt"));
    for (std::string line; std::getline(log, line);) {
        good += line.size() == 9 && line[8] == 'G';
        bad += line.size() == 9 && line[8] == 'B';
    }
    ASSERT_GT(bad, 0) << "the jittered channel has no bad message to count";
    const auto j = nlohmann::json::parse(soundcheck::slurp("metrics.json"));
    const auto& s = j["samples"];
    EXPECT_EQ(sampleOf(s, "callhound_messages_total", "result", "good"), good);
    EXPECT_EQ(sampleOf(s, "callhound_messages_total", "result", "bad"), bad);
    EXPECT_NEAR(sampleOf(s, "callhound_accuracy_percent"), 100.0 * good / (good + bad), 1e-9);
    ASSERT_EQ(chdir("/"), 0);
    fs::remove_all(dir);
}

}  // namespace
