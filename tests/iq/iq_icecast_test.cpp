// The followed call live to a real icecast2: the program on a wideband
// capture (TRACKSCAN=IQ) streams what its receiver hears, and a listener of
// the mount hears the followed call's tone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sound_power.h"
#include "support/icecast_server.h"
#include "support/loopback.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(IqIcecast, TheFollowedCallsToneReachesTheMount) {
    const std::string program = icecast_test::findIcecast();
    if (program.empty()) GTEST_SKIP() << "icecast2 not installed (Debian package icecast2)";
    if (access("/usr/lib/x86_64-linux-gnu/libmp3lame.so.0", R_OK) != 0 &&
        access("/usr/lib/aarch64-linux-gnu/libmp3lame.so.0", R_OK) != 0)
        GTEST_SKIP() << "no LAME (Debian package libmp3lame0)";
    const std::string dir = makeTempDir();
    const int port = loopback::freePort();
    icecast_test::Icecast server(program, dir, "feed-pw");
    if (!server.start(port)) GTEST_SKIP() << "icecast2 did not start on 127.0.0.1";
    const std::string fixture = std::string(CALLHOUND_SOURCE_DIR) + "/tests/iq/follow/";
    for (const char* f : {"0015Sys.txt", "0015Grp.txt"}) fs::copy_file(fixture + f, dir + "/" + f);
    const std::string bin = CALLHOUND_BINARY_DIR;
    // ROADS' 700 Hz call from 1 s to the end of the capture.
    const std::string synth = bin + "/edacs-synth --iq " + dir +
                              "/capture.cu8 --iq-rate 1200000 --cc 851.0125 --center 851.5125 "
                              "--cn 20 --call 1:7:851.5125:700 " +
                              fixture + "scenario.scn > /dev/null";
    ASSERT_EQ(std::system(synth.c_str()), 0);
    std::ofstream(dir + "/pw.txt") << "feed-pw\n";
    // The listener waits for the mount; icecast's burst gives what came before it.
    // The capture plays at its own pace, as a live source would: a faster replay
    // makes audio faster than the stream takes it, and how much of it is dropped
    // would depend on the machine's speed.
    std::string stream;
    std::atomic<bool> done{false};
    std::thread listener([&] {
        // Heard to the end of the mount, which goes with the program's source.
        while (!done && stream.empty()) stream = icecast_test::listen(port, "/scan.mp3", 120s);
    });
    const std::string run = "cd " + dir +
                            " && env -i PATH=\"$PATH\" TZ=UTC TRACKSCREEN=none "
                            "TRACKCLOCK=1700000000 TRACKREPLAY=realtime TRACKSCAN=IQ "
                            "TRACKIQ=capture.cu8 "
                            "TRACKIQRATE=1200000 TRACKCCFREQ=851.0125 TRACKIQCENTER=851.5125 "
                            "TRACKIQAUDIO=none TRACKICECAST=http://127.0.0.1:" +
                            std::to_string(port) + "/scan.mp3 TRACKICECASTPASSWORDFILE=pw.txt " +
                            bin + "/callhound < /dev/null > out.txt 2>&1";
    const int s = std::system(run.c_str());
    done = true;
    listener.join();
    std::ifstream log(dir + "/out.txt");
    const std::string out((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << out;
    EXPECT_EQ(out.find("feed-pw"), std::string::npos) << out;
    ASSERT_GT(stream.size(), 1000u) << "the mount carried nothing\n" << out;
    std::ofstream(dir + "/heard.mp3", std::ios::binary) << stream;
    const iqtest::Sound heard = iqtest::readSound(dir + "/heard.mp3");
    ASSERT_GT(heard.rate, 0) << "the stream does not decode as MP3";
    // ROADS' tone is what the stream carries once the call is followed.
    double best = 0;
    for (double at = 0; at + 0.5 <= heard.seconds(); at += 0.25) {
        const double all = iqtest::meanPower(heard, at, at + 0.5);
        if (all > 1e-4) best = std::max(best, iqtest::tonePower(heard, 700, at, at + 0.5) / all);
    }
    EXPECT_GT(best, 0.8) << "no 700 Hz tone in " << heard.seconds() << " s heard\n" << out;
    fs::remove_all(dir);
}
