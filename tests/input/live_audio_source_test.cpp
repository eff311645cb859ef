// The plumbing every live audio source shares: blocks queued by the capture
// thread reach the audio path in the main loop in order, never more at once
// than the ring has room for, and a queue the main loop leaves too long drops
// audio and says so once.
#include "input/live_audio_source.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <vector>

#include "audio_test_support.h"
#include "platform/platform_messages.h"
#include "synth/audio.h"

namespace {

// A live source whose "device" is a list of blocks handed in by the test.
class ScriptedSource : public LiveAudioSource {
  public:
    ScriptedSource() : LiveAudioSource("TRACKAUDIO=test", 9600) {}
    ~ScriptedSource() override { stop(); }

    struct Piece {
        std::vector<std::int16_t> samples;
        int rate;
    };
    std::vector<Piece> pieces;
    std::atomic<bool> done{false};
    bool failAtEnd = false;

  private:
    void capture() override {
        for (const Piece& p : pieces) queue(p.samples.data(), p.samples.size(), p.rate);
        if (failAtEnd) fail("TRACKAUDIO=test: gone");
        done = true;
    }
};

std::vector<std::int16_t> channelPcm(int sampleRate) {
    synth::AudioOptions o;
    o.sampleRate = sampleRate;
    o.snrDb = 25;
    const auto audio = synth::bitsToAudio(audiotest::channelBits(9600), o);
    std::vector<std::int16_t> pcm;
    for (float x : audio) pcm.push_back(static_cast<std::int16_t>(x * 32767));
    return pcm;
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

class LiveAudioSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        audiotest::resetRing();
        clearPlatformWarnings();
    }
    void TearDown() override {
        audiotest::resetRing();
        clearPlatformWarnings();
    }
};

}  // namespace

// Cut into blocks of any size, one large enough to fill the ring several times
// over: the edges are those of the audio sliced in one piece.
TEST_F(LiveAudioSourceTest, BlocksReachTheSlicerWholeAndInOrder) {
    const auto pcm = channelPcm(48000);
    ScriptedSource source;
    const std::size_t cuts[] = {0, 1, 1000, 1001, 50000, 60000, pcm.size()};
    for (std::size_t c = 0; c + 1 < std::size(cuts); ++c)
        source.pieces.push_back(
            {std::vector<std::int16_t>(pcm.begin() + cuts[c], pcm.begin() + cuts[c + 1]), 48000});
    ASSERT_TRUE(source.start());
    while (!source.done) std::this_thread::yield();
    EXPECT_TRUE(readable(source.waitFd()));

    std::vector<EdgeSample> edges;
    while (source.deliver()) {
        EXPECT_LT(ringUnread(), kRingSize);
        auto got = audiotest::drainRing();
        edges.insert(edges.end(), got.begin(), got.end());
    }
    EXPECT_FALSE(readable(source.waitFd()));
    EXPECT_EQ(source.samplesHandedOn(), pcm.size());
    EXPECT_EQ(source.samplesDropped(), 0u);

    AudioSlicer whole(48000, 9600);
    std::vector<EdgeSample> expected;
    whole.process(pcm.data(), pcm.size(), expected);
    EXPECT_EQ(edges, expected);
    EXPECT_TRUE(audiotest::sameAfterStartUp(
        audiotest::decode(edges, 9600), audiotest::edgeTwin(audiotest::channelBits(9600), 9600)));
    EXPECT_TRUE(platformWarnings().empty());
}

// A card that comes back at another rate: its audio is sliced at that rate.
TEST_F(LiveAudioSourceTest, ANewRateGetsAPathTimedForIt) {
    ScriptedSource source;
    const auto pcm = channelPcm(24000);
    source.pieces.push_back({std::vector<std::int16_t>(4800, 0), 48000});
    source.pieces.push_back({pcm, 24000});
    ASSERT_TRUE(source.start());
    while (!source.done) std::this_thread::yield();
    std::vector<EdgeSample> edges;
    while (source.deliver()) {
        auto got = audiotest::drainRing();
        edges.insert(edges.end(), got.begin(), got.end());
    }
    EXPECT_TRUE(audiotest::sameAfterStartUp(
        audiotest::decode(edges, 9600), audiotest::edgeTwin(audiotest::channelBits(9600), 9600)));
}

TEST_F(LiveAudioSourceTest, AQueueLeftTooLongDropsAndSaysSoOnce) {
    ScriptedSource source;
    const int rate = 48000;
    const std::size_t limit = LiveAudioSource::kQueueSeconds * rate;
    source.pieces.push_back({std::vector<std::int16_t>(limit - 100, 1), rate});
    source.pieces.push_back({std::vector<std::int16_t>(101, 1), rate});  // over: dropped
    source.pieces.push_back({std::vector<std::int16_t>(100, 1), rate});  // fits again
    source.pieces.push_back({std::vector<std::int16_t>(1, 1), rate});    // dropped
    ASSERT_TRUE(source.start());
    while (!source.done) std::this_thread::yield();
    EXPECT_EQ(source.samplesReceived(), limit + 102);
    EXPECT_EQ(source.samplesDropped(), 102u);
    ASSERT_EQ(platformWarnings().size(), 1u);
    EXPECT_EQ(platformWarnings()[0],
              "TRACKAUDIO=test: the program fell behind the audio; some was dropped");
    while (source.deliver()) audiotest::drainRing();
    EXPECT_EQ(source.samplesHandedOn(), limit);
}

TEST_F(LiveAudioSourceTest, AFailureEndsTheSourceWithItsReason) {
    ScriptedSource source;
    source.failAtEnd = true;
    EXPECT_TRUE(source.error().empty());
    ASSERT_TRUE(source.start());
    while (!source.done) std::this_thread::yield();
    EXPECT_TRUE(source.atEnd());
    EXPECT_EQ(source.error(), "TRACKAUDIO=test: gone");
    source.stop();
    source.stop();  // twice is harmless
}
