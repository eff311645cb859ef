// The recorder with live voice sources: UDP datagrams on the loopback address
// and a pipe on standard input, through the same capture code as the control
// channel's live audio.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "input/voice_source.h"
#include "output/live_stream.h"
#include "output/recorder.h"
#include "platform/platform_messages.h"
#include "sound_check.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 8000;
constexpr std::size_t kBlock = 160;               // 20 ms
constexpr std::int64_t kT0 = 1700000000000000LL;  // 2023-11-14 22:13:20 UTC

RecordedCall fire() {
    RecordedCall c;
    c.system = 0x2a;
    c.lcn = 3;
    c.destination = 0x110;
    c.caller = 0x203;
    c.destinationTitle = "FIRE";
    return c;
}

int freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

class RecorderLive : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        settings.folder = dir_ + "/rec";
        settings.voiceRate = kRate;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Sends 2.4 s of a 600 Hz tone a block at a time, each taken by a pass of
    // the program at its time (the program's clock follows the audio): tuned
    // at 0.2 s, parked at 1.6 s.
    void play(const std::function<void(const std::int16_t*, std::size_t)>& send) {
        std::uint64_t sent = 0;
        r->pass(kT0);
        for (int i = 0; i < 120; ++i) {
            std::vector<std::int16_t> block;
            soundcheck::tone(block, 600, kRate, sent, kBlock);
            send(block.data(), block.size());
            sent += kBlock;
            while (r->liveSamplesTaken() < sent) {
                // A source with a capture thread says when its audio is there.
                pollfd p{r->waitFd(), POLLIN, 0};
                if (p.fd >= 0) {
                    ASSERT_EQ(poll(&p, 1, 5000), 1) << "no audio came";
                }
                r->pass(kT0 + static_cast<std::int64_t>(sent) * 1000000 / kRate);
            }
            const std::int64_t t = kT0 + static_cast<std::int64_t>(sent) * 1000000 / kRate;
            if (sent == 10 * kBlock) r->tuned(fire(), t);
            if (sent == 80 * kBlock) r->parked(t);
        }
        r->finish(kT0 + static_cast<std::int64_t>(sent) * 1000000 / kRate);
    }

    void expectOneCall() {
        const std::string name = settings.folder + "/2023-11-14/221320_002a_3_0110";
        const auto s = soundcheck::read(name + ".flac");
        ASSERT_TRUE(s.ok) << soundcheck::filesUnder(settings.folder).size();
        // 0.2 s + the 0.2 s gap to 1.6 s.
        EXPECT_NEAR(s.seconds(), 1.2, 0.05);
        EXPECT_NEAR(soundcheck::frequency(s.samples, kRate), 600, 1);
        EXPECT_TRUE(fs::exists(name + ".json"));
    }

    // A recorder on a UDP voice source of a free port, and a socket that sends
    // to it (at to_).
    int startUdp() {
        const int port = freeUdpPort();
        settings.voice = "udp:" + std::to_string(port);
        std::string error;
        auto voice = makeVoiceSource(settings.voice, kRate, false, error);
        EXPECT_TRUE(voice) << error;
        if (!voice) return -1;
        EXPECT_TRUE(voice->isLive());
        r = Recorder::start(
            settings, std::move(voice), kT0,
            [this](const std::string& w) { warnings.push_back(w); }, error);
        EXPECT_TRUE(r) << error;
        if (!r) return -1;
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        return socket(AF_INET, SOCK_DGRAM, 0);
    }

    RecordSettings settings;
    sockaddr_in to_{};
    std::unique_ptr<Recorder> r;
    std::vector<std::string> warnings;
    std::string dir_;
};

TEST_F(RecorderLive, UdpVoiceIsRecordedAtTheTimesItWasTaken) {
    const int out = startUdp();
    ASSERT_GE(out, 0);
    play([&](const std::int16_t* s, std::size_t n) {
        ASSERT_EQ(sendto(out, s, n * 2, 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_),
                  static_cast<ssize_t>(n * 2));
    });
    close(out);
    expectOneCall();
}

// A source ten times faster than real time (a card whose clock is wrong, a
// network source that bursts): the recorder takes at most twice the real rate
// in its passes, the source's bounded queue drops the rest and says so once,
// and the call's file holds its tone, at most twice the call's length (what the
// recorder took of the audio that came in the call's time).
TEST_F(RecorderLive, ASourceTenTimesFasterThanRealTimeIsHeldToItsRate) {
    clearPlatformWarnings();
    const int out = startUdp();
    ASSERT_GE(out, 0);
    std::uint64_t sent = 0;
    r->pass(kT0);
    // 2.4 s of program time, 20 ms a pass, each with 200 ms of audio sent.
    const int passes = 120;
    for (int i = 1; i <= passes; ++i) {
        for (int b = 0; b < 10; ++b) {
            std::vector<std::int16_t> block;
            soundcheck::tone(block, 600, kRate, sent, kBlock);
            ASSERT_EQ(sendto(out, block.data(), kBlock * 2, 0, reinterpret_cast<sockaddr*>(&to_),
                             sizeof to_),
                      static_cast<ssize_t>(kBlock * 2));
            sent += kBlock;
        }
        // The capture thread has queued this pass's datagrams (or dropped them).
        pollfd p{r->waitFd(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << "no audio came";
        const std::int64_t t = kT0 + i * 20000LL;
        r->pass(t);
        if (i == 10) r->tuned(fire(), t);
        if (i == 80) r->parked(t);
    }
    close(out);
    r->finish(kT0 + passes * 20000LL);
    const std::uint64_t realRate = static_cast<std::uint64_t>(kRate) * passes * 20 / 1000;
    EXPECT_EQ(sent, 10 * realRate);
    // Twice the real rate, and the two seconds a pass may take at once.
    EXPECT_LE(r->liveSamplesTaken(), 2 * realRate + 2 * kRate);
    EXPECT_GE(r->liveSamplesTaken(), realRate);
    const auto said = platformWarnings();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& w) {
                                return w.find("fell behind the audio; some was dropped") !=
                                       std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(said);
    const auto s = soundcheck::read(settings.folder + "/2023-11-14/221320_002a_3_0110.flac");
    ASSERT_TRUE(s.ok);
    EXPECT_GE(s.seconds(), 1.2 - 0.05);
    EXPECT_LE(s.seconds(), 2 * 1.2 + 0.05);
    EXPECT_NEAR(soundcheck::frequency(s.samples, kRate), 600, 1);
}

TEST_F(RecorderLive, AVoicePipeOnStandardInputIsReadAsItComes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int savedStdin = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    close(fds[0]);
    settings.voice = "-";
    std::string error;
    EXPECT_FALSE(makeVoiceSource("-", kRate, true, error));
    EXPECT_EQ(error,
              "TRACKVOICE=-: standard input already carries the control channel (TRACKAUDIO or "
              "TRACKIQ)");
    auto voice = makeVoiceSource("-", kRate, false, error);
    ASSERT_TRUE(voice) << error;
    r = Recorder::start(
        settings, std::move(voice), kT0, [this](const std::string& w) { warnings.push_back(w); },
        error);
    ASSERT_TRUE(r) << error;
    play([&](const std::int16_t* s, std::size_t n) {
        // Odd pieces: a sample split between two reads must not shift the rest.
        const auto* bytes = reinterpret_cast<const unsigned char*>(s);
        ASSERT_EQ(write(fds[1], bytes, 101), 101);
        ASSERT_EQ(write(fds[1], bytes + 101, n * 2 - 101), static_cast<ssize_t>(n * 2 - 101));
    });
    close(fds[1]);
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    expectOneCall();
}

#ifdef CALLHOUND_HAVE_ALSA
// The sound-card path on ALSA's null device, where the machine has one: the
// voice comes through the same capture as TRACKAUDIO's (the null device gives
// silence as fast as it is asked for).
TEST_F(RecorderLive, ASoundCardsVoiceComesThroughTheCardCapture) {
    std::string error;
    auto voice = makeVoiceSource("alsa:null", 16000, false, error);
    if (!voice) GTEST_SKIP() << error;
    settings.voice = "alsa:null";
    r = Recorder::start(
        settings, std::move(voice), kT0, [this](const std::string& w) { warnings.push_back(w); },
        error);
    ASSERT_TRUE(r) << error;
    r->pass(kT0);
    r->tuned(fire(), kT0);
    for (int i = 1; r->liveSamplesTaken() < 32000; ++i) {
        pollfd p{r->waitFd(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << "no audio came";
        r->pass(kT0 + i * 10000);
    }
    r->finish(kT0 + 3000000);
    const auto s = soundcheck::read(settings.folder + "/2023-11-14/221320_002a_3_0110.flac");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.rate, 16000);
    EXPECT_GT(s.samples.size(), 0u);
}
#endif

TEST_F(RecorderLive, VoiceMadeOnTheMainThreadIsTakenInItsPass) {
    auto voice = std::make_unique<PushedVoiceSource>(kRate);
    PushedVoiceSource* in = voice.get();
    std::string error;
    r = Recorder::start(
        settings, std::move(voice), kT0, [this](const std::string& w) { warnings.push_back(w); },
        error);
    ASSERT_TRUE(r) << error;
    play([&](const std::int16_t* s, std::size_t n) {
        // Float samples, as a demodulator gives them.
        std::vector<float> f(n);
        for (std::size_t i = 0; i < n; ++i) f[i] = s[i] / 32768.0f;
        in->push(f.data(), n);
    });
    expectOneCall();
}

// What the live streams (Icecast, /live.mp3) take, as they take it.
struct HeardLive : LiveAudioTaker {
    void put(const float* s, std::size_t n, int rate) override {
        samples.insert(samples.end(), s, s + n);
        rates.push_back(rate);
    }
    std::vector<float> samples;
    std::vector<int> rates;
};

// The audio scanner's live voice reaches the live streams as the recorder
// takes it, whole; voice the program made and streamed itself (the IQ
// receiver's) is not handed on a second time.
TEST_F(RecorderLive, LiveVoiceReachesTheLiveStreamsOnce) {
    HeardLive heard;
    addLiveTaker(&heard);
    const int out = startUdp();
    ASSERT_GE(out, 0);
    play([&](const std::int16_t* s, std::size_t n) {
        sendto(out, s, n * 2, 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    });
    close(out);
    EXPECT_EQ(heard.samples.size(), 120 * kBlock);
    EXPECT_TRUE(std::all_of(heard.rates.begin(), heard.rates.end(),
                            [](int rate) { return rate == kRate; }));
    std::vector<std::int16_t> pcm;
    for (float f : heard.samples) pcm.push_back(static_cast<std::int16_t>(f * 32767));
    EXPECT_NEAR(soundcheck::frequency(pcm, kRate), 600, 1);

    struct StreamedAlready : PushedVoiceSource {
        using PushedVoiceSource::PushedVoiceSource;
        bool streamedWhereMade() const override { return true; }
    };
    heard.samples.clear();
    auto voice = std::make_unique<StreamedAlready>(kRate);
    StreamedAlready* in = voice.get();
    std::string error;
    r = Recorder::start(settings, std::move(voice), kT0, nullptr, error);
    ASSERT_TRUE(r) << error;
    play([&](const std::int16_t* s, std::size_t n) { in->push(s, n); });
    removeLiveTaker(&heard);
    EXPECT_TRUE(heard.samples.empty()) << heard.samples.size() << " samples handed on twice";
}

TEST(VoiceSources, BadSettingsNameTheSetting) {
    std::string error;
    EXPECT_FALSE(makeVoiceSource("udp:70000", 8000, false, error));
    EXPECT_EQ(error,
              "TRACKVOICE=udp:70000: expected udp:PORT or udp:HOST:PORT with a port of 1 to 65535");
    EXPECT_FALSE(makeVoiceSource("/no/such/voice.wav", 8000, false, error));
    EXPECT_EQ(error.rfind("TRACKVOICE=/no/such/voice.wav: cannot read the sound file", 0), 0u)
        << error;
}

}  // namespace
