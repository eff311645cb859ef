// Every call recorded at once (TRACKRECORDCALLS=all), through the real
// program: two captures of one site from edacs-synth, the control
// channel in the first, nine calls at once spread over both and one outside
// both, then a tenth call later. Read as two files, and served by two rtl_tcp
// stand-ins on 127.0.0.1 at the pace of real time, the second lost for a
// while. Each call gets its own file holding its own tone for the call's
// length, its sidecar and call_end naming it; the followed call is still
// played on TRACKIQAUDIO.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rtl_tcp_stand_in.h"
#include "sound_power.h"
#include "support/loopback.h"
#include "support/raw_http.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Two cheap captures (0.288 MS/s, a rate a dongle has), each holding a few
// channels 25 kHz apart: what is tested does not grow with the width, and a
// slow build keeps up with the rtl_tcp servers' real time by a wide margin.
constexpr double kRate = 288000;
constexpr const char* kRateText = "288000";
constexpr const char* kFirstCenter = "851.0625";
constexpr const char* kSecondCenter = "851.3125";
constexpr double kSeconds = 11;

struct CallCase {
    int lcn;
    int group;
    int caller;
    const char* mhz;
    double toneHz;
    double from, to;  // the carrier, seconds of the capture
};

// As tests/iq/every_call/scenario.scn has them; LCN 10 lies outside both captures
// (two calls on it: said once).
const CallCase kCalls[] = {
    {2, 0x100, 0x201, "851.0375", 500, 1, 3.2},
    {3, 0x110, 0x202, "851.0625", 600, 1.25, 3.7},
    {4, 0x120, 0x203, "851.0875", 700, 1.5, 4.2},
    {5, 0x130, 0x204, "851.1125", 800, 1.75, 3.95},
    {6, 0x140, 0x205, "851.2625", 900, 2, 4.45},
    {7, 0x150, 0x206, "851.2875", 1000, 2.25, 4.95},
    {8, 0x160, 0x207, "851.3125", 1100, 2.5, 4.7},
    {9, 0x170, 0x208, "851.3375", 1200, 2.75, 5.2},
    {10, 0x180, 0x209, "856.0125", 1300, 3, 5.7},
    {7, 0x190, 0x20a, "851.2875", 1400, 7, 7.95},
    {10, 0x1a0, 0x20b, "856.0125", 1500, 7.5, 8.45},
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A field of a JSON line as its text ("lcn":7 gives 7, a string its quotes).
std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    std::size_t to = from;
    if (line[from] == '"') {
        to = line.find('"', from + 1) + 1;
    } else {
        while (to < line.size() && line[to] != ',' && line[to] != '}') ++to;
    }
    return line.substr(from, to - from);
}

// The two captures, made once per build (the synthesizer is deterministic).
std::string captures() {
    const std::string bin = CALLHOUND_BINARY_DIR;
    const std::string fixture = std::string(CALLHOUND_SOURCE_DIR) + "/tests/iq/every_call/";
    std::string calls;
    for (const CallCase& c : kCalls)
        calls += " --call " + std::to_string(c.from) + ":" + std::to_string(c.to) + ":" + c.mhz +
                 ":" + std::to_string(static_cast<int>(c.toneHz));
    const std::string command = std::string(" --iq-rate ") + kRateText +
                                " --cc 851.0125 --center " + kFirstCenter + " --cn 25" + calls +
                                " " + fixture + "scenario.scn";
    const std::string dir =
        bin + "/every_call_captures/" +
        std::to_string(std::hash<std::string>{}(command + slurp(fixture + "scenario.scn")));
    if (fs::exists(dir + "/b.cu8")) return dir;
    fs::create_directories(dir);
    // Tests in parallel may make them at once: each its own, then renamed over.
    const std::string part = "." + std::to_string(getpid()) + ".part";
    const std::string synth = bin + "/edacs-synth --iq " + dir + "/a" + part + " --iq-more " + dir +
                              "/b" + part + "@" + kSecondCenter + command;
    if (std::system(synth.c_str()) != 0) return {};
    fs::rename(dir + "/a" + part, dir + "/a.cu8");
    fs::rename(dir + "/b" + part, dir + "/b.cu8");
    return dir;
}

class EveryCall : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        const std::string fixture = std::string(CALLHOUND_SOURCE_DIR) + "/tests/iq/every_call/";
        for (const char* f : {"0015Sys.txt", "0015Grp.txt"})
            fs::copy_file(fixture + f, dir + "/" + f);
        capturesDir = captures();
        ASSERT_FALSE(capturesDir.empty()) << "edacs-synth failed";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string environment(const std::string& first, const std::string& second) const {
        return "cd " + dir +
               " && env -i PATH=\"$PATH\" TZ=UTC TRACKSCREEN=none TRACKSCAN=IQ TRACKIQ=" + first +
               " TRACKIQRATE=" + kRateText + " TRACKCCFREQ=851.0125 TRACKIQCENTER=" + kFirstCenter +
               " TRACKIQ2=" + second + " TRACKIQ2CENTER=" + kSecondCenter +
               " TRACKIQAUDIO=calls.wav TRACKRECORDDIR=rec "
               "TRACKRECORDCALLS=all TRACKRECORDGAP=0 TRACKRECORDFORMAT=WAV "
               "TRACKEVENTS=events.jsonl ";
    }

    // The call_end lines, by LCN and group.
    std::map<std::pair<int, int>, std::string> callEnds() const {
        std::map<std::pair<int, int>, std::string> out;
        for (const std::string& l : lines(slurp(dir + "/events.jsonl")))
            if (field(l, "kind") == "\"call_end\"")
                out[{std::atoi(field(l, "lcn").c_str()),
                     std::atoi(field(l, "destination").c_str())}] = l;
        return out;
    }

    // A call's recording: named by its call_end, holding its tone for the
    // call's length, its sidecar naming its ids, channel and frequency.
    void expectRecorded(const CallCase& c, const std::string& end) {
        SCOPED_TRACE("LCN " + std::to_string(c.lcn));
        std::string path = field(end, "recording");
        ASSERT_GE(path.size(), 2u) << end;
        path = path.substr(1, path.size() - 2);
        if (path.front() != '/') path = dir + "/" + path;
        const iqtest::Sound s = iqtest::readSound(path);
        ASSERT_GT(s.rate, 0) << path;
        EXPECT_NEAR(s.seconds(), std::atof(field(end, "duration").c_str()), 0.05) << path;
        // From its start, the carrier's stretch holds its tone and no other call's.
        const double tone = iqtest::tonePower(s, c.toneHz, 0.1, c.to - c.from - 0.1);
        const double all = iqtest::meanPower(s, 0.1, c.to - c.from - 0.1);
        EXPECT_GT(tone, 0.01) << path;
        EXPECT_GT(tone / all, 0.8) << path;
        for (const CallCase& other : kCalls) {
            if (other.toneHz == c.toneHz) continue;
            EXPECT_LT(iqtest::tonePower(s, other.toneHz, 0.1, c.to - c.from - 0.1), tone / 100)
                << path << " hears " << other.toneHz;
        }
        const std::string side = slurp(path.substr(0, path.rfind('.')) + ".json");
        EXPECT_EQ(field(side, "lcn"), std::to_string(c.lcn)) << side;
        EXPECT_EQ(field(side, "destination"), std::to_string(c.group)) << side;
        EXPECT_EQ(field(side, "caller"), std::to_string(c.caller)) << side;
        EXPECT_EQ(field(side, "frequency"), c.mhz) << side;
    }

    // Every call has its call_end; those `recorded` says have their file, the
    // others name none; `files` recordings in all.
    void expectCalls(const std::function<bool(const CallCase&)>& recorded, int files) {
        const auto ends = callEnds();
        for (const CallCase& c : kCalls) {
            const auto end = ends.find({c.lcn, c.group});
            ASSERT_NE(end, ends.end()) << "no call_end for LCN " << c.lcn << "\n"
                                       << slurp(dir + "/out.txt");
            if (recorded(c))
                expectRecorded(c, end->second);
            else
                EXPECT_EQ(field(end->second, "recording"), "null") << end->second;
        }
        int found = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir + "/rec"))
            if (e.path().extension() == ".wav") ++found;
        EXPECT_EQ(found, files) << slurp(dir + "/out.txt");
    }

    std::string dir;
    std::string capturesDir;
};

// The shell line `run` (an environment() line) started with the program in the
// shell's place, so that a signal reaches the program itself.
pid_t startInPlace(std::string run) {
    run.replace(run.find("&& env"), 6, "&& exec env");
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", run.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace

TEST_F(EveryCall, TwoCaptureFilesGiveEveryCallInsideThemItsOwnRecording) {
    const std::string run = environment(capturesDir + "/a.cu8", capturesDir + "/b.cu8") +
                            "TRACKCLOCK=1700000000 " + CALLHOUND_BINARY_DIR +
                            "/callhound < /dev/null > out.txt 2>&1";
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/out.txt");
    // Nine files, no more: the call outside has none, and is said once.
    expectCalls([](const CallCase& c) { return c.lcn != 10; }, 9);
    const std::string out = slurp(dir + "/out.txt");
    const std::string outside = "LCN 10 (856.0125 MHz) lies outside every IQ capture";
    EXPECT_NE(out.find(outside), std::string::npos) << out;
    EXPECT_EQ(out.find(outside), out.rfind(outside)) << out;
    // The followed call, ROADS (the best priority), is still played.
    const iqtest::Sound played = iqtest::readSound(dir + "/calls.wav");
    // It keeps time with the capture (two bytes a sample).
    EXPECT_NEAR(played.seconds(),
                static_cast<double>(fs::file_size(capturesDir + "/a.cu8")) / 2 / kRate, 0.01);
    const double roads = iqtest::tonePower(played, 500, 1.3, 3.0);
    EXPECT_GT(roads, 0.05);
    EXPECT_GT(roads / iqtest::meanPower(played, 1.3, 3.0), 0.8);
}

namespace {

// An rtl_tcp server of a capture file at the pace of real time from its first
// connection on. Lost from `lostFrom` seconds (the connection closed) until it
// is connected again; then it goes on from the sample of the moment, as a
// dongle would.
class PacedServer {
  public:
    PacedServer(std::vector<std::uint8_t> data, double lostFrom) : data_(std::move(data)) {
        thread_ = std::thread([this, lostFrom] { run(lostFrom); });
    }
    ~PacedServer() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return standIn_.port(); }
    bool ok() const { return standIn_.ok(); }
    int connections() const { return connections_.load(); }

  private:
    void run(double lostFrom) {
        using Clock = std::chrono::steady_clock;
        Clock::time_point start{};
        bool lostOnce = false;
        while (!stop_) {
            const int fd = standIn_.accept(stop_);
            if (fd < 0) return;
            ++connections_;
            if (start == Clock::time_point{}) start = Clock::now();
            const std::uint8_t header[12] = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};
            send(fd, header, sizeof header, MSG_NOSIGNAL);
            for (;;) {
                const double t = std::chrono::duration<double>(Clock::now() - start).count();
                if (stop_ || (!lostOnce && t >= lostFrom)) break;
                const auto due = std::min(data_.size(), static_cast<std::size_t>(t * kRate) * 2);
                // A late connection starts where the capture is now.
                if (due > sent_ + 2 * static_cast<std::size_t>(kRate))
                    sent_ = due & ~std::size_t{1};
                if (sent_ < due) {
                    const ssize_t n = send(fd, data_.data() + sent_, due - sent_, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent_ += static_cast<std::size_t>(n);
                }
                // At the end the connection stays, quiet, until the test ends.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!lostOnce && !stop_) {
                const double t = std::chrono::duration<double>(Clock::now() - start).count();
                lostOnce = t >= lostFrom;
            }
            close(fd);
        }
    }

    std::vector<std::uint8_t> data_;
    std::size_t sent_ = 0;
    iqtest::Listener standIn_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace

// The same site from two rtl_tcp servers at real time, the second lost from 1.5 s
// until the program connects again (5 s later): the calls it carried meanwhile
// are reported with no recording, the first's calls are recorded whole, and
// the second's call after it came back is recorded.
//
// Real time is the point here, so the servers are paced by the clock, not by
// what the program takes: the program times a server's samples as a live
// source's (by the clock), drops what it cannot keep up with, and takes a
// server for lost by how long it has been silent. The captures are cheap
// (kRate), and tests/CMakeLists.txt runs this one alone (REAL_TIME_TESTS) so
// that a slow build on two cores keeps up.
TEST_F(EveryCall, TwoRtlTcpServersOneLostForAWhile) {
    PacedServer first(fileBytes(capturesDir + "/a.cu8"), 1e9);
    PacedServer second(fileBytes(capturesDir + "/b.cu8"), 1.5);
    ASSERT_TRUE(first.ok() && second.ok());
    std::string run = environment("rtltcp:127.0.0.1:" + std::to_string(first.port()),
                                  "rtltcp:127.0.0.1:" + std::to_string(second.port())) +
                      CALLHOUND_BINARY_DIR + "/callhound < /dev/null > out.txt 2>&1";
    const pid_t pid = startInPlace(run);
    ASSERT_GE(pid, 0);
    // The servers' captures last about kSeconds from their first connection;
    // the program is stopped before it would take them for lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(kSeconds * 1000) + 400));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/out.txt");
    EXPECT_EQ(second.connections(), 2);
    // No file of a call that lost its audio.
    expectCalls([](const CallCase& c) { return c.lcn != 10 && (c.lcn < 6 || c.from > 6.5); }, 5);
}

// The web view lists every call being recorded, with its channel, ids and
// source, and counts them by source; a call outside every capture is never
// among them. The captures are replayed at their own pace so that the page
// can be asked while the calls last (each at least 0.95 s of capture).
TEST_F(EveryCall, TheWebViewListsEveryCallBeingRecordedAndCountsThemBySource) {
    const int port = loopback::freePort();
    ASSERT_GT(port, 0);
    std::string run =
        environment(capturesDir + "/a.cu8", capturesDir + "/b.cu8") +
        "TRACKCLOCK=1700000000 TRACKREPLAY=realtime TRACKHTTP=127.0.0.1:" + std::to_string(port) +
        " TRACKHTTPTOKEN=every-call " + CALLHOUND_BINARY_DIR +
        "/callhound < /dev/null > out.txt 2>&1";
    const pid_t pid = startInPlace(run);
    ASSERT_GE(pid, 0);
    // Seen listed, by LCN and group; the most seen at once, by source.
    std::set<std::pair<int, int>> seen;
    std::map<std::string, int> most;
    int status = -1;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        const std::string answer = raw_http::exchange(
            port, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const auto body = answer.find("\r\n\r\n");
        if (raw_http::status(answer) == 200 && body != std::string::npos) {
            const auto j = nlohmann::json::parse(answer.substr(body + 4), nullptr, false);
            if (j.is_object() && j.contains("recording")) {
                const auto& r = j["recording"];
                std::map<std::string, int> listed;
                for (const auto& c : r["calls"]) {
                    const int lcn = c["lcn"].get<int>();
                    const int group = c["destination"]["id"].get<int>();
                    listed[c["source"].get<std::string>()]++;
                    seen.insert({lcn, group});
                    const CallCase* known = nullptr;
                    for (const CallCase& k : kCalls)
                        if (k.lcn == lcn && k.group == group) known = &k;
                    ASSERT_NE(known, nullptr) << c.dump();
                    EXPECT_NE(lcn, 10) << c.dump();
                    EXPECT_EQ(c["frequency"], known->mhz) << c.dump();
                    EXPECT_EQ(c["caller"]["id"], known->caller) << c.dump();
                    EXPECT_EQ(c["source"], lcn <= 5 ? "TRACKIQ" : "TRACKIQ2") << c.dump();
                    EXPECT_EQ(c["destination"]["kind"], "group") << c.dump();
                }
                ASSERT_EQ(r["sources"].size(), 2u) << r.dump();
                for (const auto& s : r["sources"]) {
                    const std::string setting = s["setting"].get<std::string>();
                    // The count is that of the calls listed.
                    EXPECT_EQ(s["calls"].get<int>(), listed[setting]) << r.dump();
                    most[setting] = std::max(most[setting], s["calls"].get<int>());
                }
                EXPECT_EQ(r["sources"][1]["source"], capturesDir + "/b.cu8") << r.dump();
                // The last call inside a capture has been listed, and has ended.
                if (seen.count({7, 0x190}) && r["calls"].empty()) break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/out.txt");
    // Every call inside a capture was listed while it lasted: four at once in each.
    for (const CallCase& c : kCalls)
        EXPECT_EQ(seen.count({c.lcn, c.group}), c.lcn != 10 ? 1u : 0u) << "LCN " << c.lcn;
    EXPECT_EQ(most["TRACKIQ"], 4);
    EXPECT_EQ(most["TRACKIQ2"], 4);
}
