// The web view's live stream: the followed call's audio encoded once as MP3
// and read by any number of listeners, each from a whole frame, each with a
// bounded buffer; and /live.mp3 serving it over real HTTP on 127.0.0.1.
#include "output/live_mp3.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "iq/sound_power.h"
#include "output/lame_api.h"
#include "output/mp3_encoder.h"
#include "output/web_actions.h"
#include "output/web_hub.h"
#include "output/web_server.h"
#include "support/raw_http.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

bool haveLame(std::string& why) {
#ifdef CALLHOUND_HAVE_LAME
    return lameLib(why) != nullptr;
#else
    why = "built without LAME's header (Debian package libmp3lame-dev)";
    return false;
#endif
}

// `seconds` of a tone at `rate`, handed on in 20 ms blocks as a receiver does.
void putTone(LiveAudioTaker& live, int rate, double hz, double seconds, double level = 0.5) {
    const int block = rate / 50;
    std::vector<float> samples(static_cast<std::size_t>(block));
    long n = 0;
    for (int b = 0; b < seconds * 50; ++b) {
        for (float& s : samples)
            s = static_cast<float>(level * std::sin(2 * M_PI * hz * n++ / rate));
        live.put(samples.data(), samples.size(), rate);
    }
}

// What a listener takes until it has `bytes` (or a generous deadline passes).
std::string takeUntil(LiveMp3::Listener& l, std::size_t bytes) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (got.size() < bytes && std::chrono::steady_clock::now() < end)
        if (!l.take(got, 200ms)) break;
    return got;
}

class Mp3Sound {
  public:
    explicit Mp3Sound(const std::string& bytes) : dir_(makeTempDir()) {
        const std::string file = dir_ + "/heard.mp3";
        std::ofstream(file, std::ios::binary) << bytes;
        sound = iqtest::readSound(file);
    }
    ~Mp3Sound() { std::filesystem::remove_all(dir_); }
    // The best share of a tone's power in any half second of the sound.
    double bestTone(double hz, double* at = nullptr) const {
        double best = 0;
        for (double t = 0; t + 0.5 <= sound.seconds(); t += 0.1) {
            const double all = iqtest::meanPower(sound, t, t + 0.5);
            const double ratio = all > 1e-6 ? iqtest::tonePower(sound, hz, t, t + 0.5) / all : 0;
            if (ratio > best) {
                best = ratio;
                if (at) *at = t;
            }
        }
        return best;
    }
    iqtest::Sound sound;

  private:
    std::string dir_;
};

class LiveStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!haveLame(why)) GTEST_SKIP() << why;
    }
};

// 32 kbit/s: 4000 bytes a second of the stream.
constexpr std::size_t kBytesPerSecond = 4000;

TEST_F(LiveStreamTest, CallsAtAnyRateAreHeardInOneStreamThatJoinsAtAFrame) {
    LiveMp3 live;
    std::string why;
    auto first = live.listen(why);
    ASSERT_NE(first, nullptr) << why;
    // A call at 8 kHz, then one at 48 kHz: one stream, at its own rate.
    putTone(live, 8000, 1000, 1.5);
    putTone(live, 48000, 600, 1.5);
    // All but the last frames the encoder holds: no waiting for silence.
    const std::string heard = takeUntil(*first, 28 * kBytesPerSecond / 10);
    // A listener joining now starts at a frame's header.
    auto second = live.listen(why);
    ASSERT_NE(second, nullptr) << why;
    putTone(live, 8000, 1000, 1.0);
    const std::string joined = takeUntil(*second, 3 * kBytesPerSecond / 4);

    const Mp3Sound a(heard);
    ASSERT_EQ(a.sound.rate, LiveMp3::kRate) << "the stream does not decode as MP3";
    double at1000 = 0, at600 = 0;
    EXPECT_GT(a.bestTone(1000, &at1000), 0.8);
    EXPECT_GT(a.bestTone(600, &at600), 0.8);
    EXPECT_LT(at1000, at600) << "the calls are heard in their order";
    ASSERT_GE(joined.size(), 4u);
    EXPECT_GT(Mp3FrameCutter::frameLength(reinterpret_cast<const unsigned char*>(joined.data())),
              0u)
        << "a listener's first bytes are a frame's header";
    EXPECT_GT(Mp3Sound(joined).bestTone(1000), 0.8);
}

TEST_F(LiveStreamTest, AudioFromBeforeAnyoneListenedIsNeverSent) {
    LiveMp3 live;
    putTone(live, 16000, 1000, 2.0);
    std::string why;
    auto l = live.listen(why);
    ASSERT_NE(l, nullptr) << why;
    // What comes now is the silence of no call, not the call nobody heard.
    const Mp3Sound heard(takeUntil(*l, kBytesPerSecond));
    ASSERT_GT(heard.sound.seconds(), 0.5);
    EXPECT_LT(iqtest::meanPower(heard.sound, 0, heard.sound.seconds()), 1e-5);
}

TEST_F(LiveStreamTest, AListenerThatStopsTakingIsLetGoAndTheOthersGoOn) {
    LiveMp3::Options o;
    o.listenerBytes = 2000;  // half a second
    LiveMp3 live(o);
    std::string why;
    auto slow = live.listen(why);
    auto fast = live.listen(why);
    ASSERT_NE(slow, nullptr) << why;
    ASSERT_NE(fast, nullptr) << why;
    // The audio a tenth of a second at a time, each once the fast one has
    // heard the one before: the slow one, taking nothing, falls behind.
    std::string fastHeard;
    bool fastOk = true;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (fastOk && fastHeard.size() < 4 * o.listenerBytes &&
           std::chrono::steady_clock::now() < end) {
        putTone(live, 16000, 1000, 0.1);
        const std::size_t before = fastHeard.size();
        while (fastOk && fastHeard.size() == before && std::chrono::steady_clock::now() < end)
            fastOk = fast->take(fastHeard, 200ms);
    }
    EXPECT_EQ(live.listenersDropped(), 1u);
    std::string rest;
    EXPECT_FALSE(slow->take(rest, 0ms)) << "the slow listener is let go";
    EXPECT_TRUE(rest.empty());
    EXPECT_TRUE(fastOk) << "the listener that kept up was let go";
    EXPECT_GE(fastHeard.size(), 4 * o.listenerBytes);
    // A listener that leaves is no listener any more.
    slow.reset();
    EXPECT_EQ(live.listeners(), 1u);
}

TEST(Mp3Frames, FramesCutAnywhereComeOutWhole) {
    // MPEG-2 layer III, 32 kbit/s, 16 kHz: 144 bytes; with padding 145 (at 22.05 kHz 104).
    const unsigned char frame[4] = {0xFF, 0xF3, 0x48, 0xC4};
    const unsigned char padded[4] = {0xFF, 0xF3, 0x4A, 0xC4};
    EXPECT_EQ(Mp3FrameCutter::frameLength(frame), 144u);
    EXPECT_EQ(Mp3FrameCutter::frameLength(padded), 145u);
    // MPEG-1 at 128 kbit/s and 44.1 kHz: 417.
    const unsigned char mpeg1[4] = {0xFF, 0xFB, 0x90, 0x64};
    EXPECT_EQ(Mp3FrameCutter::frameLength(mpeg1), 417u);
    EXPECT_EQ(Mp3FrameCutter::frameLength(std::array<unsigned char, 4>{0xFF, 0xF3, 0x40, 0}.data()),
              104u);
    const unsigned char notOne[][4] = {{0xFF, 0xF1, 0x40, 0},
                                       {0xFF, 0xF3, 0xF0, 0},
                                       {0xFF, 0xF3, 0x4C, 0},
                                       {0xFE, 0xF3, 0x40, 0},
                                       {0xFF, 0xEB, 0x40, 0}};
    for (const auto& h : notOne) EXPECT_EQ(Mp3FrameCutter::frameLength(h), 0u);

    std::string stream = "junk";
    for (const auto* h : {frame, padded, frame, frame}) {
        std::string f(reinterpret_cast<const char*>(h), 4);
        f.resize(Mp3FrameCutter::frameLength(h), '\x11');
        stream += f;
    }
    stream.resize(stream.size() - 50);  // the last frame not all here yet
    Mp3FrameCutter cutter;
    std::string out;
    std::vector<std::size_t> sizes;
    // Bytes in pieces of 100: every frame comes out whole, the junk never.
    for (std::size_t at = 0; at < stream.size(); at += 100) {
        const std::size_t before = out.size();
        cutter.add(reinterpret_cast<const unsigned char*>(stream.data()) + at,
                   std::min<std::size_t>(100, stream.size() - at), out);
        if (out.size() > before) sizes.push_back(out.size() - before);
    }
    EXPECT_EQ(out, stream.substr(4, 144 + 145 + 144)) << "the last frame waits for its bytes";
    EXPECT_EQ(sizes, (std::vector<std::size_t>{144, 145, 144}));
}

// /live.mp3 over HTTP, from a server on a free loopback port.
class LiveRoute : public LiveStreamTest {
  protected:
    void SetUp() override {
        LiveStreamTest::SetUp();
        if (IsSkipped()) return;
        LiveMp3::Options o;
        o.listenerBytes = 16000;
        live = std::make_unique<LiveMp3>(o);
        hub.setLive(live.get());
        WebServerConfig c;
        c.port = 0;
        c.token = "sekrit";
        // Far shorter than a listen: the stream must not be cut by it.
        c.requestDeadline = 300ms;
        server = std::make_unique<WebServer>(hub, actions, c);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        // Twice as fast as real time: a slow client falls behind sooner.
        feeder = std::thread([this] {
            while (!stopFeeding) {
                putTone(*live, 8000, 1000, 0.2);
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    void TearDown() override {
        stopFeeding = true;
        if (feeder.joinable()) feeder.join();
        if (server) server->stop();
        server.reset();
        hub.setLive(nullptr);
        live.reset();
    }
    // What comes on `fd` until `bytes` more have come (or a generous deadline).
    static std::string readSome(int fd, std::size_t bytes) {
        std::string got;
        char buf[4096];
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (got.size() < bytes && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    static void request(int fd) {
        const std::string r = "GET /live.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, r.data(), r.size(), MSG_NOSIGNAL);
    }

    WebHub hub;
    WebActionQueue actions;
    std::unique_ptr<LiveMp3> live;
    std::unique_ptr<WebServer> server;
    std::thread feeder;
    std::atomic<bool> stopFeeding{false};
};

TEST_F(LiveRoute, APlayerHearsTheCallAsMp3PastTheRequestDeadline) {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10, 0);
    std::string body;
    // As a media element asks: a range from the start.
    httplib::Headers h{{"Range", "bytes=0-"}};
    const auto started = std::chrono::steady_clock::now();
    auto res = c.Get("/live.mp3", h, [&](const char* data, std::size_t n) {
        body.append(data, n);
        // Well past the request deadline, and a second of sound at least.
        return body.size() < 2 * kBytesPerSecond || std::chrono::steady_clock::now() - started < 1s;
    });
    ASSERT_TRUE(res.error() == httplib::Error::Canceled || res) << httplib::to_string(res.error());
    ASSERT_GE(body.size(), 2 * kBytesPerSecond);
    if (res) {
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "audio/mpeg");
    }
    EXPECT_GT(Mp3Sound(body).bestTone(1000), 0.8);
}

TEST_F(LiveRoute, AClientThatStopsReadingIsDroppedWhileAnotherListens) {
    const int slow = raw_http::connectFrom("127.0.0.2", server->port());
    ASSERT_GE(slow, 0);
    // A small window, so that what the server sends it piles up at the server.
    int small = 4096;
    setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    request(slow);
    const int other = raw_http::connectFrom("127.0.0.3", server->port());
    ASSERT_GE(other, 0);
    request(other);
    const std::string head = readSome(other, 300);
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head.substr(0, 200);
    EXPECT_NE(head.find("audio/mpeg"), std::string::npos);
    // The slow one never reads: it is let go while the other one reads on.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (live->listeners() < 2 && std::chrono::steady_clock::now() < end) readSome(other, 100);
    EXPECT_EQ(live->listeners(), 2u);
    while (live->listeners() > 1 && std::chrono::steady_clock::now() < end) readSome(other, 100);
    EXPECT_EQ(live->listeners(), 1u) << "the client that stopped reading is still served";
    EXPECT_TRUE(raw_http::closedByServer(slow, 10s));
    EXPECT_GE(readSome(other, 2000).size(), 2000u) << "the other listener was cut too";
    close(slow);
    close(other);
}

}  // namespace
