// The followed call's live audio to a real icecast2 (Debian's, started here on
// a free port of 127.0.0.1 with a config in a temporary folder), read back as a
// listener reads it and decoded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iq/sound_power.h"
#include "output/icecast_output.h"
#include "output/lame_api.h"
#include "support/icecast_server.h"
#include "support/loopback.h"

namespace {

using namespace std::chrono_literals;
using icecast_test::findIcecast;
using icecast_test::Icecast;
using icecast_test::listen;

const char* const kPassword = "s3cret-source";

class IcecastStream : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef CALLHOUND_HAVE_LAME
        GTEST_SKIP() << "built without LAME's header (Debian package libmp3lame-dev)";
#endif
        program_ = findIcecast();
        if (program_.empty()) GTEST_SKIP() << "icecast2 not installed (Debian package icecast2)";
        std::string error;
#ifdef CALLHOUND_HAVE_LAME
        if (!lameLib(error)) GTEST_SKIP() << error;
#endif
        char pattern[] = "/tmp/icecast_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        port_ = loopback::freePort();
        server_ = std::make_unique<Icecast>(program_, dir_, kPassword);
        if (!server_->start(port_)) GTEST_SKIP() << "icecast2 did not start on 127.0.0.1";
    }
    void TearDown() override {
        server_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    IcecastTarget target(const std::string& password = kPassword) const {
        IcecastTarget t;
        std::string error;
        EXPECT_TRUE(parseIcecastUrl("http://127.0.0.1:" + std::to_string(port_) + "/callhound.mp3",
                                    t, error))
            << error;
        t.password = password;
        return t;
    }
    std::unique_ptr<IcecastOutput> startStream(IcecastTarget t) {
        std::string error;
        auto out = IcecastOutput::start(
            std::move(t),
            [this](const std::string& w) {
                std::lock_guard<std::mutex> g(lock_);
                warnings_.push_back(w);
            },
            error);
        EXPECT_NE(out, nullptr) << error;
        return out;
    }
    std::vector<std::string> warnings() {
        std::lock_guard<std::mutex> g(lock_);
        return warnings_;
    }

    std::string program_, dir_;
    int port_ = 0;
    std::unique_ptr<Icecast> server_;
    std::mutex lock_;
    std::vector<std::string> warnings_;
};

// A call's tone in real time, in 20 ms blocks, as the IQ receiver hands it on.
void playTone(IcecastOutput& out, int rate, double hz, std::chrono::milliseconds length) {
    const int block = rate / 50;
    std::vector<float> samples(static_cast<std::size_t>(block));
    long n = 0;
    for (auto t = 0ms; t < length; t += 20ms) {
        for (float& s : samples) s = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * n++ / rate));
        out.put(samples.data(), samples.size(), rate);
        std::this_thread::sleep_for(20ms);
    }
}

TEST_F(IcecastStream, ACallsToneReachesListenersAndSilenceFollowsIt) {
    auto out = startStream(target());
    ASSERT_NE(out, nullptr);
    std::string stream;
    std::thread listener([&] {
        // Listening from before the call: the mount carries silence until it.
        std::this_thread::sleep_for(300ms);
        stream = listen(port_, "/callhound.mp3", 4500ms);
    });
    std::this_thread::sleep_for(1200ms);
    playTone(*out, 16000, 1000, 2000ms);
    listener.join();
    out.reset();
    ASSERT_GT(stream.size(), 2000u) << "nothing came from the mount";
    const std::string file = dir_ + "/heard.mp3";
    std::ofstream(file, std::ios::binary) << stream;
    const iqtest::Sound heard = iqtest::readSound(file);
    ASSERT_GT(heard.rate, 0) << "the stream does not decode as MP3";
    // The tone, somewhere past the start, stands out of everything else.
    double best = 0;
    double bestAt = 0;
    for (double at = 0; at + 0.5 <= heard.seconds(); at += 0.25) {
        const double all = iqtest::meanPower(heard, at, at + 0.5);
        const double ratio = all > 1e-6 ? iqtest::tonePower(heard, 1000, at, at + 0.5) / all : 0;
        if (ratio > best) best = ratio, bestAt = at;
    }
    EXPECT_GT(best, 0.8) << "no 1 kHz tone in " << heard.seconds() << " s heard";
    // Silence before it and after it, and the stream kept going after the call.
    EXPECT_LT(iqtest::meanPower(heard, 0, 0.4), 1e-5);
    EXPECT_GT(heard.seconds(), bestAt + 1.0);
    EXPECT_LT(iqtest::meanPower(heard, heard.seconds() - 0.4, heard.seconds()), 1e-5)
        << "the end of the stream, after the call, should be silence";
    for (const std::string& w : warnings()) ADD_FAILURE() << "unexpected warning: " << w;
}

TEST_F(IcecastStream, AWrongPasswordIsSaidWithoutShowingIt) {
    const std::string wrong = "not-the-Password-42";
    auto out = startStream(target(wrong));
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 100 && warnings().empty(); ++i) std::this_thread::sleep_for(50ms);
    out.reset();
    ASSERT_FALSE(warnings().empty()) << "a refused source said nothing";
    EXPECT_NE(warnings().front().find("refused the source password"), std::string::npos)
        << warnings().front();
    for (const std::string& w : warnings()) {
        EXPECT_EQ(w.find(wrong), std::string::npos) << w;
        EXPECT_EQ(w.find(kPassword), std::string::npos) << w;
    }
}

TEST_F(IcecastStream, AServerBackAfterARestartGetsTheStreamAgain) {
    auto out = startStream(target());
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 100 && !out->connected(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(out->connected());
    server_->stop();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(server_->start(port_));
    for (int i = 0; i < 200 && out->connections() < 2; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_GE(out->connections(), 2u);
    EXPECT_TRUE(out->connected());
    const std::string stream = listen(port_, "/callhound.mp3", 1500ms);
    EXPECT_GT(stream.size(), 500u) << "the mount is back but carries nothing";
}

TEST(IcecastUrl, SettingsAreReadOrRefusedWithTheReason) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* mount;
        const char* user;
        const char* says;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/callhound.mp3", true, "127.0.0.1", 8000, "/callhound.mp3", "source",
         ""},
        {"http://feeds.example.org/abc123", true, "feeds.example.org", 8000, "/abc123", "source",
         ""},
        {"http://dj@host:8010/live", true, "host", 8010, "/live", "dj", ""},
        {"http://source:pw@host/live", false, "", 0, "", "", "TRACKICECASTPASSWORD"},
        {"http://host:8000", false, "", 0, "", "", "name the mount"},
        {"http://host:8000/", false, "", 0, "", "", "name the mount"},
        {"http://host:80x/live", false, "", 0, "", "", "not a number"},
        {"http://host:0/live", false, "", 0, "", "", "not a number"},
        {"https://host/live", false, "", 0, "", "", "http://HOST"},
        {"http://:8000/live", false, "", 0, "", "", "http://HOST"},
    };
    for (const Case& c : cases) {
        IcecastTarget t;
        std::string error;
        EXPECT_EQ(parseIcecastUrl(c.url, t, error), c.ok) << c.url << ": " << error;
        if (c.ok) {
            EXPECT_EQ(t.host, c.host) << c.url;
            EXPECT_EQ(t.port, c.port) << c.url;
            EXPECT_EQ(t.mount, c.mount) << c.url;
            EXPECT_EQ(t.user, c.user) << c.url;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.url << ": " << error;
            EXPECT_EQ(error.find("pw@"), std::string::npos) << error;
        }
    }
}

}  // namespace

#ifdef CALLHOUND_HAVE_LAME
// A server that is not there: the audio's thread is never held up, what is
// more than the queue holds is dropped, and each is said once.
TEST(IcecastQueue, AudioBeyondTheQueueIsDroppedAndSaidOnce) {
    std::string error;
    if (!lameLib(error)) GTEST_SKIP() << error;
    IcecastTarget t;
    ASSERT_TRUE(parseIcecastUrl(
        "http://127.0.0.1:" + std::to_string(loopback::freePort()) + "/gone.mp3", t, error));
    t.password = kPassword;
    std::mutex lock;
    std::vector<std::string> said;
    auto out = IcecastOutput::start(
        t,
        [&](const std::string& w) {
            std::lock_guard<std::mutex> g(lock);
            said.push_back(w);
        },
        error);
    ASSERT_NE(out, nullptr) << error;
    const std::vector<float> block(1600, 0.25f);  // 0.1 s at 16 kHz
    for (int i = 0; i < 80; ++i) out->put(block.data(), block.size(), 16000);
    // 5 s are kept, the other 3 s dropped.
    EXPECT_EQ(out->droppedSamples(), 30u * 1600u);
    out.reset();
    int behind = 0, down = 0;
    for (const std::string& w : said) {
        behind += w.find("fell behind") != std::string::npos;
        down += w.find("cannot stream to 127.0.0.1") != std::string::npos;
        EXPECT_EQ(w.find(kPassword), std::string::npos) << w;
    }
    EXPECT_EQ(behind, 1);
    EXPECT_LE(down, 1);
}
#endif
