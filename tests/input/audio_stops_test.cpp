// Live audio that stops: a silent UDP stream, a standard input whose writer
// falls silent or closes, a sound card that fails. Each is reported once on the
// platform warning path, naming the setting, and the source goes on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "input/alsa_source.h"
#include "input/audio_stdin_source.h"
#include "input/audio_watch.h"
#include "input/udp_source.h"
#include "platform/platform_messages.h"

namespace {

using namespace std::chrono_literals;
using Clock = AudioWatch::Clock;

int countOf(const std::string& text) {
    int n = 0;
    for (const auto& w : platformWarnings())
        if (w == text) ++n;
    return n;
}

// Waits (bounded) until the warning has been given.
bool waitForWarning(const std::string& text) {
    for (int i = 0; i < 3000 && countOf(text) == 0; ++i) std::this_thread::sleep_for(1ms);
    return countOf(text) > 0;
}

class AudioStopsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        audiotest::resetRing();
        clearPlatformWarnings();
    }
    void TearDown() override {
        setAudioSilenceLimit(10s);
        setAlsaReopenInterval(5s);
        audiotest::resetRing();
        clearPlatformWarnings();
    }
};

}  // namespace

TEST_F(AudioStopsTest, SilenceIsSaidOnceAndTheReturnOfAudioOnce) {
    const Clock::time_point t0{};
    AudioWatch w("TRACKAUDIO=udp:7355", t0);
    enum What { Heard, Quiet, Problem };
    const struct {
        What what;
        std::chrono::milliseconds at;
        const char* expected;  // the newest warning afterwards, or null for none new
    } steps[] = {
        {Quiet, 9999ms, nullptr},
        {Quiet, 10000ms, "TRACKAUDIO=udp:7355: no audio for 10 s"},
        {Quiet, 60000ms, nullptr},  // not repeated while it lasts
        {Heard, 60100ms, "TRACKAUDIO=udp:7355: audio is back"},
        {Heard, 60200ms, nullptr},
        {Quiet, 70100ms, nullptr},  // measured from the last audio
        {Quiet, 70200ms, "TRACKAUDIO=udp:7355: no audio for 10 s"},
        {Heard, 70300ms, "TRACKAUDIO=udp:7355: audio is back"},
        {Problem, 70400ms, "TRACKAUDIO=udp:7355: sound card read error: x"},
        {Heard, 70500ms, "TRACKAUDIO=udp:7355: audio is back"},
    };
    std::size_t given = 0;
    for (const auto& s : steps) {
        if (s.what == Heard) w.heard(t0 + s.at);
        if (s.what == Quiet) w.quiet(t0 + s.at);
        if (s.what == Problem) w.problem("sound card read error: x");
        auto all = platformWarnings();
        if (s.expected) {
            ASSERT_EQ(all.size(), given + 1) << s.at.count();
            EXPECT_EQ(all.back(), s.expected);
            ++given;
        } else {
            EXPECT_EQ(all.size(), given) << s.at.count();
        }
    }
    EXPECT_EQ(durationText(250ms), "250 ms");
    EXPECT_EQ(durationText(30s), "30 s");
}

// A sender on the loopback address that stops and starts again.
TEST_F(AudioStopsTest, AUdpStreamThatFallsSilentIsReportedAndPickedUpAgain) {
    setAudioSilenceLimit(50ms);
    std::string error;
    auto source = UdpSource::open("", 0, 48000, 9600, "TRACKAUDIO=udp:0", error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(source->start());
    const int out = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(out, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(source->boundPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<unsigned char> quiet(960, 0);  // 10 ms of silence at 48 kHz
    auto send = [&] {
        return sendto(out, quiet.data(), quiet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(quiet.size());
    };

    // Nothing yet: a sender that never started is reported too.
    ASSERT_TRUE(waitForWarning("TRACKAUDIO=udp:0: no audio for 50 ms"));
    ASSERT_TRUE(send());
    ASSERT_TRUE(waitForWarning("TRACKAUDIO=udp:0: audio is back"));
    // The capture thread says so before it counts the block: wait for the count.
    for (int i = 0; i < 3000 && source->samplesReceived() < 480; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(source->samplesReceived(), 480u);
    // It stops again: said again, once; the source never ends on silence.
    for (int i = 0; i < 3000 && countOf("TRACKAUDIO=udp:0: no audio for 50 ms") < 2; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(countOf("TRACKAUDIO=udp:0: no audio for 50 ms"), 2);
    EXPECT_FALSE(source->atEnd());
    EXPECT_TRUE(source->error().empty());
    ASSERT_TRUE(send());
    for (int i = 0; i < 3000 && source->samplesReceived() < 960; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(source->samplesReceived(), 960u);
    EXPECT_EQ(countOf("TRACKAUDIO=udp:0: audio is back"), 2);
    source->stop();
    close(out);
}

// rtl_fm on a pipe that stops writing but keeps the pipe open, then closes it.
TEST_F(AudioStopsTest, AStandardInputThatFallsSilentGivesThePassBackAndEndsWithANotice) {
    setAudioSilenceLimit(1ms);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    AudioStdinSource source(fds[0], 48000, 9600);
    constexpr std::uint64_t kPass = 11932;
    // Nothing on the pipe: the pass ends empty instead of waiting for ever.
    EXPECT_EQ(source.pump(kPass), 0u);
    EXPECT_FALSE(source.atEnd());
    EXPECT_EQ(countOf("TRACKAUDIO=-: no audio for 1 ms"), 1);
    EXPECT_EQ(source.pump(kPass), 0u);
    EXPECT_EQ(countOf("TRACKAUDIO=-: no audio for 1 ms"), 1);

    const std::vector<unsigned char> quiet(960 * 2, 0);  // 20 ms at 48 kHz
    ASSERT_EQ(write(fds[1], quiet.data(), quiet.size()), static_cast<ssize_t>(quiet.size()));
    EXPECT_EQ(source.pump(kPass), kPass);
    EXPECT_EQ(countOf("TRACKAUDIO=-: audio is back"), 1);
    EXPECT_TRUE(source.endNotice().empty());

    close(fds[1]);
    for (int i = 0; i < 10 && !source.atEnd(); ++i) source.pump(kPass);
    ASSERT_TRUE(source.atEnd());
    EXPECT_TRUE(source.error().empty());  // a headless run still ends normally
    EXPECT_EQ(source.endNotice(), "audio input closed: standard input ended (TRACKAUDIO=-)");
    close(fds[0]);
}

#ifdef CALLHOUND_HAVE_ALSA
// The sound-card path on ALSA's null device, where the machine's configuration
// has one: it opens, runs, stops, and says nothing while audio comes. The null
// device gives audio as fast as it is asked for, far faster than real time, so
// the queue to the main loop may overflow, and that alone is said.
TEST_F(AudioStopsTest, ACardThatDeliversGivesNoWarning) {
    std::string error;
    auto source = AlsaSource::open("null", 48000, 9600, error);
    if (!source) GTEST_SKIP() << error;
    EXPECT_EQ(source->sampleRate(), 48000);
    ASSERT_TRUE(source->start()) << source->error();
    for (int i = 0; i < 2000 && source->samplesReceived() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    source->stop();
    EXPECT_GT(source->samplesReceived(), 0u);
    EXPECT_FALSE(source->atEnd());
    for (const auto& w : platformWarnings())
        EXPECT_EQ(w, "TRACKAUDIO=alsa:null: the program fell behind the audio; some was dropped");
    EXPECT_EQ(platformWarnings().size(), source->samplesDropped() > 0 ? 1u : 0u);
}
#endif
