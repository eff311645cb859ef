// Live sources that deliver far too little, through the real program: an
// rtl_tcp server and a UDP sender each trickling a byte or two five times a
// second. Neither ever falls silent, so only the rate tells; the program must
// name the source with what it sends and what it should, and go on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "iq/rtl_tcp_stand_in.h"
#include "support/loopback.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

// An rtl_tcp server that sends its header, then a byte every 200 ms.
class TricklingServer {
  public:
    TricklingServer() {
        thread_ = std::thread([this] {
            const int fd = listener_.accept(stop_);
            if (fd < 0) return;
            const unsigned char header[12] = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};
            send(fd, header, sizeof header, MSG_NOSIGNAL);
            while (!stop_ && send(fd, "\x80", 1, MSG_NOSIGNAL) == 1)
                std::this_thread::sleep_for(200ms);
            close(fd);
        });
    }
    ~TricklingServer() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }

  private:
    iqtest::Listener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A UDP sender of one sample every 200 ms.
class TricklingSender {
  public:
    explicit TricklingSender(int port) {
        thread_ = std::thread([this, port] {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            while (!stop_) {
                sendto(fd, "\0\0", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(200ms);
            }
            close(fd);
        });
    }
    ~TricklingSender() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(SlowSource, AServerOrSenderThatTricklesIsNamedWithItsRate) {
    const std::string dir = makeTempDir();
    TricklingServer server;
    const int udpPort = loopback::freePort();
    TricklingSender sender(udpPort);
    const struct Case {
        std::string setting;
        std::string said;  // how the warning begins
        const char* expected;
    } cases[] = {
        {"TRACKIQ=rtltcp:127.0.0.1:" + std::to_string(server.port()), "the rtl_tcp server sends ",
         ", expected 4.8 MB/s"},
        {"TRACKAUDIO=udp:" + std::to_string(udpPort), "the UDP sender sends ",
         ", expected 96 kB/s"},
    };
    std::vector<pid_t> programs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string folder = dir + "/" + std::to_string(i);
        std::filesystem::create_directory(folder);
        programs.push_back(startProgram(
            {"/bin/sh", "-c", "cd '" + folder + "' && exec '" CALLHOUND_BINARY_DIR "/callhound'"},
            {"TZ=UTC", "TRACKSCREEN=none", "TRACKSCAN=NONE", "TRACKCCFREQ=851.0125",
             cases[i].setting},
            folder + "/out.txt"));
        ASSERT_GT(programs.back(), 0);
    }
    // A window of 5 s is judged; a slow build may take a while to start.
    std::vector<bool> named(std::size(cases), false);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline &&
           std::find(named.begin(), named.end(), false) != named.end()) {
        for (std::size_t i = 0; i < std::size(cases); ++i)
            named[i] = fileText(dir + "/" + std::to_string(i) + "/out.txt")
                           .find(cases[i].setting + ": " + cases[i].said) != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        kill(programs[i], SIGTERM);
        EXPECT_EQ(waitProgram(programs[i]), 0) << cases[i].setting;
        const std::string out = fileText(dir + "/" + std::to_string(i) + "/out.txt");
        EXPECT_TRUE(named[i]) << cases[i].setting << " was not named as slow:\n" << out;
        // What it sends: under a hundred bytes a second.
        const auto at = out.find(cases[i].said);
        if (at == std::string::npos) continue;
        std::string rest = out.substr(at + cases[i].said.size());
        rest = rest.substr(0, rest.find('\n'));
        EXPECT_NE(rest.find(" B/s"), std::string::npos) << rest;
        EXPECT_LT(std::stod(rest), 100) << rest;
        EXPECT_NE(rest.find(cases[i].expected), std::string::npos) << rest;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
