// The real program decoding live audio (UDP, at real time) with its web view
// under attack: 48 clients asking for a database of 65,535 radios as fast as
// they can, slow senders, event streams that never read, and 48 clients
// downloading the calls' recordings over and over. The message log must be the
// one the same audio gives from a file, every download whole, and the page
// must load for a user all the while.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "output/recording_fixture.h"
#include "support/loopback.h"
#include "support/raw_http.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

const std::string kBin = CALLHOUND_BINARY_DIR;

// Eight seconds of site 0x34 with calls coming and going.
std::string scenario() {
    std::ostringstream s;
    s << "0 site 0x34 1 x3\n";
    for (int i = 1; i < 16; ++i) s << i * 0.5 << " site 0x34 1\n";
    for (int c = 0; c < 6; ++c) {
        const double t = 0.5 + c;
        s << t << " group " << 2 + c % 3 << ' ' << 0x100 + c << " 0x" << std::hex << 0x201 + c
          << std::dec << " x3\n";
        for (int k = 1; k <= 4; ++k)
            s << t + 0.25 * k << " groupupdate " << 2 + c % 3 << ' ' << 0x100 + c << "\n";
    }
    s << "8 idle\n";
    return s.str();
}

// The scanner follows the calls and each is recorded from the voice file.
std::vector<std::string> envOf(std::vector<std::string> extra) {
    std::vector<std::string> env = {"TZ=UTC",
                                    "TRACKSCREEN=none",
                                    "TRACKSCAN=AR8000",
                                    "TRACKCOM1=scanner.bin",
                                    "TRACKSCANPARK=854",
                                    "TRACKVOICE=voice.wav",
                                    "TRACKRECORDDIR=rec",
                                    "TRACKRECORDFORMAT=WAV",
                                    "TRACKCLOCK=1700000000"};
    for (auto& e : extra) env.push_back(std::move(e));
    return env;
}

// The program in `dir`.
std::vector<std::string> inFolder(const std::string& dir) {
    return {"/bin/sh", "-c", "cd '" + dir + "' && exec '" + kBin + "/callhound'"};
}

// Sends the WAV's samples to 127.0.0.1:port in 20 ms datagrams, at real time.
void sendAtRealTime(const std::string& wav, int port) {
    std::string data = fileText(wav).substr(44);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    constexpr std::size_t kBytes = 960 * 2;  // 20 ms at 48 kHz
    auto next = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < data.size(); at += kBytes) {
        const std::size_t n = std::min(kBytes, data.size() - at);
        sendto(fd, data.data() + at, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        next += 20ms;
        std::this_thread::sleep_until(next);
    }
    close(fd);
}

bool answers(int port, const char* path) {
    httplib::Client c("127.0.0.1", port);
    // What a user waits for a page at most.
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(2, 0);
    auto r = c.Get(path);
    return r && r->status == 200;
}

TEST(WebFlood, LiveDecodingLosesNothingWhileTheWebViewIsAttacked) {
    const std::string dir = makeTempDir();
    std::ofstream(dir + "/flood.scn") << scenario();
    ASSERT_EQ(runProgram({kBin + "/edacs-synth", "--wav", dir + "/flood.wav", "-o",
                          dir + "/flood.edg", dir + "/flood.scn"},
                         {}, dir + "/synth.out"),
              0)
        << fileText(dir + "/synth.out");
    std::ofstream(dir + "/0034Sys.txt") << "Flood Test\nMAP=00000000\nPLAN=8\n"
                                           "c  851.0125,1,ffff,0\nc  851.5125,2,ffff,0\n"
                                           "c  852.0125,3,ffff,0\nc  852.5125,4,ffff,0\n";
    recording_fixture::writeVoice(dir + "/voice.wav");
    {
        std::ofstream ids(dir + "/0034Ids.txt");
        ids << ";ID_hex,COLOR_dec,PRIO_dec,TITLE_str,LASTNOTED_hex,HITS_hex\n";
        for (unsigned id = 1; id <= 0xFFFF; ++id)
            ids << std::hex << id << ",7,0,\"UNIT " << std::dec << id << "\",0,0\n";
    }

    // What the audio gives from the file.
    ASSERT_EQ(runProgram(inFolder(dir), envOf({"TRACKAUDIO=flood.wav", "TRACKMSGLOG=file.log"}),
                         dir + "/file.out"),
              0)
        << fileText(dir + "/file.out");
    const std::string expected = fileText(dir + "/file.log");
    ASSERT_GT(expected.size(), 300u * 10) << "the file gave too few messages to compare";

    const int audioPort = loopback::freePort();
    const int webPort = loopback::freePort();
    const pid_t program =
        startProgram(inFolder(dir),
                     envOf({"TRACKAUDIO=udp:" + std::to_string(audioPort), "TRACKMSGLOG=live.log",
                            "TRACKHTTP=" + std::to_string(webPort), "TRACKHTTPTOKEN=tok"}),
                     dir + "/live.out");
    ASSERT_GT(program, 0);
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = answers(webPort, "/api/status");
        if (!up) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(up) << fileText(dir + "/live.out");

    std::atomic<bool> stop{false};
    std::atomic<int> lists{0};
    std::vector<std::thread> attackers;
    // 48 clients from four addresses, each asking for the radios page by page.
    for (int i = 0; i < 48; ++i)
        attackers.emplace_back([&, i] {
            const std::string source = "127.0.0." + std::to_string(2 + i % 4);
            unsigned after = 0;
            while (!stop) {
                const std::string answer = raw_http::exchange(
                    webPort,
                    "GET /api/radios?after=" + std::to_string(after) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                    source.c_str());
                // A page of the whole list, not of the empty one before the
                // system is known; most are refused (busy) while two are written.
                if (raw_http::status(answer) == 200 &&
                    answer.find("\"total\":65535,\"items\":[{") != std::string::npos)
                    ++lists;
                after = (after + 1000) % 0xFFFF;
                // Room for the program on a machine of two cores.
                std::this_thread::sleep_for(5ms);
            }
        });
    // 150 slow senders and 200 event streams that never read.
    std::vector<int> idle;
    for (int i = 0; i < 150; ++i) {
        const int fd = raw_http::connectFrom("127.0.0.6", webPort);
        if (fd >= 0) send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
        idle.push_back(fd);
    }
    for (int i = 0; i < 200; ++i) {
        const int fd = raw_http::connectFrom("127.0.0.7", webPort);
        const std::string r = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (fd >= 0) send(fd, r.data(), r.size(), MSG_NOSIGNAL);
        idle.push_back(fd);
    }
    attackers.emplace_back([&] {
        while (!stop) {
            for (int fd : idle)
                if (fd >= 0) send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int k = 0; k < 30 && !stop; ++k) std::this_thread::sleep_for(100ms);
        }
    });

    // 48 downloads at once from four more addresses, of the newest recording a
    // call named, each read whole (its length as the server gave it).
    std::mutex named;
    std::string recording;   // the newest one's name
    std::string downloaded;  // one download's body
    std::atomic<int> downloads{0}, brokenDownloads{0};
    attackers.emplace_back([&] {
        while (!stop) {
            const std::string calls = raw_http::exchange(
                webPort, "GET /api/calls HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            const std::string key = "\"recording\":\"";
            const auto at = calls.rfind(key);
            if (at != std::string::npos) {
                std::lock_guard lock(named);
                recording = calls.substr(at + key.size(),
                                         calls.find('"', at + key.size()) - at - key.size());
            }
            for (int k = 0; k < 4 && !stop; ++k) std::this_thread::sleep_for(50ms);
        }
    });
    for (int i = 0; i < 48; ++i)
        attackers.emplace_back([&, i] {
            const std::string source = "127.0.0." + std::to_string(8 + i % 4);
            while (!stop) {
                std::string id;
                {
                    std::lock_guard lock(named);
                    id = recording;
                }
                if (id.empty()) {
                    std::this_thread::sleep_for(50ms);
                    continue;
                }
                const std::string answer = raw_http::exchange(
                    webPort,
                    "GET /recordings/" + id +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                    source.c_str(), 30s);
                // Not written yet (404), or its address's connections all taken (503).
                if (raw_http::status(answer) != 200) {
                    std::this_thread::sleep_for(20ms);
                    continue;
                }
                const auto head = answer.find("\r\n\r\n");
                const auto length = answer.find("Content-Length: ");
                const std::string body = head == std::string::npos ? "" : answer.substr(head + 4);
                if (length == std::string::npos || body.compare(0, 4, "RIFF") != 0 ||
                    std::stoul(answer.substr(length + 16)) != body.size()) {
                    ++brokenDownloads;
                    continue;
                }
                ++downloads;
                std::lock_guard lock(named);
                if (downloaded.empty() || id == recording) downloaded = id + '\n' + body;
            }
        });

    std::atomic<int> pageLoads{0}, pageFailures{0};
    std::thread user([&] {
        while (!stop) {
            (answers(webPort, "/") && answers(webPort, "/api/status") ? pageLoads : pageFailures)++;
            std::this_thread::sleep_for(250ms);
        }
    });

    sendAtRealTime(dir + "/flood.wav", audioPort);
    std::this_thread::sleep_for(1500ms);
    stop = true;
    user.join();
    for (auto& t : attackers) t.join();
    for (int fd : idle)
        if (fd >= 0) close(fd);
    kill(program, SIGTERM);
    EXPECT_EQ(waitProgram(program), 0) << fileText(dir + "/live.out");

    EXPECT_GE(lists.load(), 12) << "the flood never got its lists: it tested nothing";
    EXPECT_GE(downloads.load(), 48) << "the recordings were hardly downloaded: it tested little";
    EXPECT_EQ(brokenDownloads.load(), 0) << "downloads cut short or not the file";
    if (!downloaded.empty()) {
        const std::string id = downloaded.substr(0, downloaded.find('\n'));
        std::string onDisk;
        for (const auto& f : std::filesystem::recursive_directory_iterator(dir + "/rec"))
            if (f.path().filename() == id) onDisk = fileText(f.path().string());
        EXPECT_TRUE(downloaded.substr(id.size() + 1) == onDisk)
            << id << " downloaded is not the file on disk";
    }
    EXPECT_EQ(pageFailures.load(), 0) << pageLoads.load() << " page loads went through";
    const std::string live = fileText(dir + "/live.log");
    EXPECT_TRUE(live == expected) << "live " << live.size() / 10 << " messages, from the file "
                                  << expected.size() / 10 << "\n"
                                  << fileText(dir + "/live.out");
    std::filesystem::remove_all(dir);
}

}  // namespace
