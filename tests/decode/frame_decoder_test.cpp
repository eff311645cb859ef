#include "decode/frame_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "decode/decode_feed.h"
#include "startup/settings.h"
#include "support/test_support.h"
#include "synth/frames.h"
#include "synth/messages.h"

namespace {

class FrameDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen();
        slicerInvert = 0;
        bitRate = 9600;
    }
    void TearDown() override { slicerInvert = 0; }
};

std::vector<std::uint8_t> syncBits() {
    std::vector<std::uint8_t> bits;
    for (int i = 47; i >= 0; --i) bits.push_back((synth::kFrameSync >> i) & 1);
    return bits;
}

std::vector<std::uint8_t> idleFrames(int n) {
    return synth::frameBits(std::vector<synth::FramePair>(
        n, synth::FramePair{synth::kIdleMessage, synth::kIdleMessage}));
}

const synth::FramePair kIdle{synth::kIdleMessage, synth::kIdleMessage};

EdgeSample sample(int level, int ticks) {
    return static_cast<EdgeSample>((level << 15) | ticks);
}

// ---- clock recovery ----

struct ClockCase {
    int bitRate;
    int ticks;
    int bits;
    double elapsed;
};

class ClockRecovery : public FrameDecoderTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockRecovery, RoundsTheIntervalToWholeBitsAndKeepsTheRemainder) {
    const ClockCase& c = GetParam();
    FrameDecoder d(c.bitRate);
    // Level 0 at 9600 (and 1 at 4800, where the level arrives inverted) leaves
    // the phase alone, so only the bit count and the remainder show.
    d.processSample(sample(c.bitRate == 4800 ? 1 : 0, c.ticks));
    EXPECT_EQ(d.captureLength(), c.bits);
    EXPECT_NEAR(d.elapsed(), c.elapsed, 1e-3);
    EXPECT_EQ(d.phase(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ClockRecovery,
    ::testing::Values(ClockCase{9600, 124, 1, -0.1853}, ClockCase{9600, 60, 0, 60.0},
                      ClockCase{9600, 373, 3, 373 - 3 * 124.1853},
                      ClockCase{9600, 62, 0, 62.0},  // just under half a bit (62.0927)
                      ClockCase{9600, 63, 1, 63 - 124.1853},
                      ClockCase{4800, 248, 1, 248 - 248.3707}, ClockCase{4800, 124, 0, 124.0},
                      ClockCase{4800, 125, 1, 125 - 248.3707}),
    [](const ::testing::TestParamInfo<ClockCase>& i) {
        return "Rate" + std::to_string(i.param.bitRate) + "Ticks" + std::to_string(i.param.ticks);
    });

TEST_F(FrameDecoderTest, BitPeriodsFollowTheAssumedTick) {
    EXPECT_NEAR(FrameDecoder(9600).bitPeriod(), 124.1853, 1e-4);
    EXPECT_NEAR(FrameDecoder(4800).bitPeriod(), 248.3707, 1e-4);
}

TEST_F(FrameDecoderTest, RemainderCarriesIntoTheNextSample) {
    FrameDecoder d(9600);
    d.processSample(sample(0, 60));  // no bit yet
    d.processSample(sample(0, 60));  // 120 ticks together: one bit
    EXPECT_EQ(d.captureLength(), 1);
    EXPECT_NEAR(d.elapsed(), 120 - 124.1853, 1e-4);
}

struct PhaseCase {
    const char* name;
    int bitRate;
    int invert;
    int bit15;
    double phase;  // after one bit and its remainder; 0 where the phase stays
};

class PhaseTracking : public FrameDecoderTest, public ::testing::WithParamInterface<PhaseCase> {};

// One bit and a remainder: 130 - 124.18534 = 5.81466 ticks at 9600 bit/s, whose
// fifteenth is 0.38764; 254 - 248.37069 = 5.62931 at 4800, a fifteenth 0.37529.
TEST_P(PhaseTracking, OnlyLevelOneMovesThePhase) {
    const PhaseCase& c = GetParam();
    slicerInvert = c.invert;
    FrameDecoder d(c.bitRate);
    const int ticks = c.bitRate == 4800 ? 254 : 130;
    d.processSample(sample(c.bit15, ticks));
    ASSERT_EQ(d.captureLength(), 1);
    ASSERT_NEAR(d.elapsed(), c.bitRate == 4800 ? 5.62931 : 5.81466, 1e-5);
    EXPECT_NEAR(d.phase(), c.phase, 1e-5);
}

// At 4800 bit/s the level arrives inverted, so there bit 15 at 0 is level 1.
INSTANTIATE_TEST_SUITE_P(Levels, PhaseTracking,
                         ::testing::Values(PhaseCase{"Rate9600Level1", 9600, 0, 1, 0.38764},
                                           PhaseCase{"Rate9600Level0", 9600, 0, 0, 0.0},
                                           PhaseCase{"Rate9600InvertedLevel0", 9600, 1, 0, 0.38764},
                                           PhaseCase{"Rate9600InvertedLevel1", 9600, 1, 1, 0.0},
                                           PhaseCase{"Rate4800Bit0", 4800, 0, 0, 0.37529},
                                           PhaseCase{"Rate4800Bit1", 4800, 0, 1, 0.0},
                                           PhaseCase{"Rate4800InvertedBit1", 4800, 1, 1, 0.37529}),
                         [](const ::testing::TestParamInfo<PhaseCase>& i) {
                             return std::string(i.param.name);
                         });

// The second sample ends 5.81466 + 130 - 124.18534 = 11.62931 ticks past its bit,
// against a threshold of 0.38764 + 62.09267 = 62.48032; the phase moves a fifteenth
// of the way from 0.38764 to 11.62931: to 1.13709.
TEST_F(FrameDecoderTest, PhaseMovesAFifteenthOfTheWayAndShiftsTheThreshold) {
    FrameDecoder d(9600);
    d.processSample(sample(1, 130));
    EXPECT_NEAR(d.phase(), 0.38764, 1e-5);
    d.processSample(sample(1, 130));
    EXPECT_EQ(d.captureLength(), 2);
    EXPECT_NEAR(d.elapsed(), 11.62931, 1e-5);
    EXPECT_NEAR(d.phase(), 1.13709, 1e-5);
}

TEST_F(FrameDecoderTest, LateEdgesOfLevelOneMoveTheThresholdLate) {
    // Runs of 1 that end 30 ticks late, runs of 0 that end on time.
    FrameDecoder d(9600);
    double t = 0;
    long last = 0;
    auto edge = [&](int level, double late) {
        t += d.bitPeriod();
        const long count = std::lround(t + late);
        d.processSample(sample(level, static_cast<int>(count - last)));
        last = count;
    };
    for (int i = 0; i < 100; ++i) {
        edge(1, 30);
        edge(0, 0);
    }
    ASSERT_NEAR(d.phase(), 30, 1.0);
    ASSERT_NEAR(d.elapsed(), 0, 0.5);
    // 85 ticks would be a bit against phase 0; against this phase they are not.
    const int before = d.captureLength();
    d.processSample(sample(0, 85));
    EXPECT_EQ(d.captureLength(), before);
    d.processSample(sample(0, 10));
    EXPECT_EQ(d.captureLength(), before + 1);
}

// ---- check code and vote ----

struct CheckCase {
    std::uint32_t value;
    std::uint16_t check;
};

class CheckBits : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckBits, DecoderAndSynthesizerAgreeWithTheKnownValues) {
    EXPECT_EQ(FrameDecoder::checkBits(GetParam().value), GetParam().check);
    EXPECT_EQ(synth::checkBits(GetParam().value), GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(Values, CheckBits,
                         ::testing::Values(CheckCase{0, 0}, CheckCase{0x8000000, 0x7D7},
                                           CheckCase{0x0000001, 0x539},
                                           CheckCase{0xABCDEF1, 0x6AC}),
                         [](const ::testing::TestParamInfo<CheckCase>& i) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Value%07X", i.param.value);
                             return std::string(name);
                         });

TEST(CheckBitsAgreement, RegisterFormMatchesPolynomialDivision) {
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
        const std::uint32_t v = rng() & 0xFFFFFFF;
        ASSERT_EQ(FrameDecoder::checkBits(v), synth::checkBits(v)) << std::hex << v;
    }
}

// The middle copy is sent inverted: the bit is the majority of the first, the
// inverted second and the third.
struct VoteCase {
    const char* name;
    int c1, c2, c3;
    int bit;
};

class Vote : public ::testing::TestWithParam<VoteCase> {};

TEST_P(Vote, IsTheMajorityOfFirstInvertedSecondAndThird) {
    const VoteCase& c = GetParam();
    EXPECT_EQ(FrameDecoder::vote(c.c1, c.c2, c.c3), c.bit);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, Vote,
    ::testing::Values(VoteCase{"Clean0", 0, 1, 0, 0}, VoteCase{"Clean1", 1, 0, 1, 1},
                      VoteCase{"FirstWrongOf0", 1, 1, 0, 0}, VoteCase{"SecondWrongOf0", 0, 0, 0, 0},
                      VoteCase{"ThirdWrongOf0", 0, 1, 1, 0}, VoteCase{"FirstWrongOf1", 0, 0, 1, 1},
                      VoteCase{"SecondWrongOf1", 1, 1, 1, 1},
                      VoteCase{"ThirdWrongOf1", 1, 0, 0, 1}),
    [](const ::testing::TestParamInfo<VoteCase>& i) { return std::string(i.param.name); });

// ---- frames ----

struct CopyErrorCase {
    const char* name;
    std::vector<int> flips;  // bit positions within the first frame's data
    bool firstBad;
};

class CopyErrors : public FrameDecoderTest, public ::testing::WithParamInterface<CopyErrorCase> {};

TEST_P(CopyErrors, VoteRepairsOneCopyAndTheCheckFlagsTheRest) {
    const std::uint32_t a = 0x1234567, b = 0xFEDCBA9;
    auto bits = synth::frameBits({{a, b}, kIdle, kIdle});
    for (int p : GetParam().flips) bits[48 + p] ^= 1;
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder(d, 9600, &rec).feed(bits);
    ASSERT_EQ(rec.messages.size(), 3u);
    EXPECT_EQ(rec.messages[0].bad, GetParam().firstBad);
    if (!GetParam().firstBad) {
        EXPECT_EQ(rec.messages[0].value, a);
    }
    EXPECT_EQ(rec.messages[1].value, b);
    EXPECT_FALSE(rec.messages[1].bad);
}

INSTANTIATE_TEST_SUITE_P(Flips, CopyErrors,
                         ::testing::Values(CopyErrorCase{"none", {}, false},
                                           CopyErrorCase{
                                               "oneCopyEach", {0, 40 + 5, 80 + 39}, false},
                                           CopyErrorCase{"twoCopiesOfAMessageBit", {3, 83}, true},
                                           CopyErrorCase{"twoCopiesOfACheckBit", {35, 75}, true},
                                           CopyErrorCase{"lastCheckBit", {39, 79}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameDecoderTest, AWholeCopyWrongIsOutvoted) {
    const std::uint32_t a = 0x0ABCDEF;
    auto bits = synth::frameBits({{a, a}, kIdle, kIdle});
    for (int i = 0; i < 40; ++i) bits[48 + 40 + i] ^= 1;  // copy 2 sent uninverted
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder(d, 9600, &rec).feed(bits);
    ASSERT_EQ(rec.messages.size(), 3u);
    EXPECT_EQ(rec.messages[0].value, a);
    EXPECT_FALSE(rec.messages[0].bad);
}

TEST_F(FrameDecoderTest, FirstSyncStartsTheFramesButHandsNothingOn) {
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder f(d, 9600, &rec);
    auto sync = syncBits();
    for (int i = 0; i < 47; ++i) f.feed(sync[i]);
    EXPECT_EQ(d.frameSync, 0);
    f.feed(sync[47]);
    EXPECT_TRUE(rec.messages.empty());  // no held message yet, and no frame before the sync
    EXPECT_EQ(d.frameSync, 1);
    EXPECT_EQ(d.framesDecoded(), 1u);
    EXPECT_EQ(d.captureLength(), 0);
    EXPECT_EQ(d.bitsSinceSync(), 1);
}

TEST_F(FrameDecoderTest, MessagesInBitsBeforeTheFirstSyncAreNeverHandedOn) {
    const std::uint32_t a = 0x0123456, b = 0x0654321;
    auto bits = synth::frameBits({{a, b}, kIdle, kIdle, kIdle});
    bits.erase(bits.begin(), bits.begin() + 48);  // joined after the sync of the first frame
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder(d, 9600, &rec).feed(bits);
    EXPECT_EQ(d.framesDecoded(), 3u);
    ASSERT_EQ(rec.messages.size(), 3u);
    for (const auto& m : rec.messages) {
        EXPECT_EQ(m.value, synth::kIdleMessage);
        EXPECT_FALSE(m.bad);
    }
}

TEST_F(FrameDecoderTest, MessageTwoLeavesOnlyAtTheNextSyncJustBeforeMessageOne) {
    const std::uint32_t a = 0x0100001, b = 0x0200002, c = 0x0300003, e = 0x0400004;
    auto bits = synth::frameBits({{a, b}, {c, e}, kIdle, kIdle});
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder(d, 9600, &rec).feed(bits);
    ASSERT_EQ(rec.messages.size(), 4u + 1u);
    const auto& m = rec.messages;
    const long sync1 = 288 + 48, sync2 = 2 * 288 + 48;
    EXPECT_EQ(m[0].value, a);
    EXPECT_EQ(m[0].bit, sync1);
    EXPECT_EQ(m[1].value, b);
    EXPECT_EQ(m[1].bit, sync2);  // not with its own frame
    EXPECT_EQ(m[2].value, c);
    EXPECT_EQ(m[2].bit, sync2);
    EXPECT_EQ(m[3].value, e);
    EXPECT_EQ(m[4].value, synth::kIdleMessage);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(m[i].bad) << i;
    EXPECT_EQ(m[2].lcn, (c >> 15) & 0x1F);
    EXPECT_EQ(m[2].group, c & 0x7FF);
}

struct SyncErrorCase {
    int differences;
    bool found;
};

class SyncDifferences : public FrameDecoderTest,
                        public ::testing::WithParamInterface<SyncErrorCase> {};

TEST_P(SyncDifferences, FewerThanFiveDifferingBitsStillSync) {
    // Flipped bits spread over the 45 compared ones; bits 0-2 of the 48 are never compared.
    const int positions[] = {3, 14, 25, 36, 47};
    std::vector<std::uint8_t> bits(100, 0);
    auto sync = syncBits();
    for (int i = 0; i < GetParam().differences; ++i) sync[positions[i]] ^= 1;
    sync[0] ^= 1;
    sync[2] ^= 1;
    bits.insert(bits.end(), sync.begin(), sync.end());
    bits.insert(bits.end(), 20, 0);
    FrameDecoder d(9600);
    BitFeeder(d, 9600).feed(bits);
    EXPECT_EQ(d.framesDecoded(), GetParam().found ? 1u : 0u);
    EXPECT_EQ(d.frameSync, GetParam().found ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, SyncDifferences,
                         ::testing::Values(SyncErrorCase{0, true}, SyncErrorCase{4, true},
                                           SyncErrorCase{5, false}),
                         [](const ::testing::TestParamInfo<SyncErrorCase>& i) {
                             return std::to_string(i.param.differences) + "Differences";
                         });

// Hours without a sync must not run the count over: it stops at 1000, and a sync
// after the silence is found as at start.
TEST_F(FrameDecoderTest, CountSinceSyncStopsAtOneThousandBits) {
    FrameDecoder d(9600);
    BitFeeder f(d, 9600);
    ASSERT_EQ(d.bitsSinceSync(), 300);  // a new decoder is not inside a frame
    f.feed(std::vector<std::uint8_t>(699, 0));
    EXPECT_EQ(d.bitsSinceSync(), 999);
    f.feed(0);
    EXPECT_EQ(d.bitsSinceSync(), 1000);
    f.feed(std::vector<std::uint8_t>(5000, 0));
    EXPECT_EQ(d.bitsSinceSync(), 1000);
    f.feed(idleFrames(2));
    EXPECT_EQ(d.framesDecoded(), 2u);
    EXPECT_EQ(d.frameSync, 1);
}

TEST_F(FrameDecoderTest, SyncOneHundredBitsAfterADecodedFrameIsIgnored) {
    auto bits = idleFrames(2);
    auto sync = syncBits();
    // A second sync ending 100 bits after the first one.
    std::copy(sync.begin(), sync.end(), bits.begin() + 100);
    FrameDecoder d(9600);
    BitFeeder f(d, 9600);
    for (int i = 0; i < 148; ++i) f.feed(bits[i]);
    EXPECT_EQ(d.framesDecoded(), 1u);
    EXPECT_EQ(d.bitsSinceSync(), 101);  // 100 when its sync was compared
    EXPECT_EQ(d.captureLength(), 100);
    EXPECT_EQ(d.frameSync, 1);
    for (int i = 148; i < 288 + 48; ++i) f.feed(bits[i]);
    EXPECT_EQ(d.framesDecoded(), 2u);  // the sync 288 bits after the first
}

TEST_F(FrameDecoderTest, MissedSyncsDecodeTheFirst240BitsOfTheCapture) {
    const std::uint32_t a = 0x0ACE123, b = 0x0BEEF45;
    auto bits = synth::frameBits({{synth::kIdleMessage, synth::kIdleMessage},
                                  {a, b},
                                  {0x1111111, 0x2222222},
                                  {0x3333333, 0x4444444},
                                  kIdle,
                                  kIdle});
    // Spoil the syncs of frames 2 and 3 beyond recognition.
    for (int f : {2, 3})
        for (int i = 10; i < 40; i += 3) bits[f * 288 + i] ^= 1;
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder feeder(d, 9600, &rec);
    for (int i = 0; i < 3 * 288; ++i) feeder.feed(bits[i]);
    EXPECT_EQ(d.frameSync, 0);
    for (int i = 3 * 288; i < 4 * 288 + 48; ++i) feeder.feed(bits[i]);
    EXPECT_EQ(d.framesDecoded(), 3u);
    EXPECT_EQ(d.frameSync, 1);
    // Frame 1's messages are the first 240 captured bits; the capture stopped at 600.
    ASSERT_EQ(rec.messages.size(), 3u);
    EXPECT_EQ(rec.messages[2].value, a);
    EXPECT_FALSE(rec.messages[2].bad);
    for (int i = 4 * 288 + 48; i < static_cast<int>(bits.size()); ++i) feeder.feed(bits[i]);
    EXPECT_EQ(rec.messages[3].value, b);
}

TEST_F(FrameDecoderTest, FrameSyncDropsWhenNoSyncComesAfter288Bits) {
    auto bits = idleFrames(2);
    for (int i = 300; i < 330; i += 2) bits[i] ^= 1;  // spoil the second sync
    FrameDecoder d(9600);
    BitFeeder f(d, 9600);
    for (int i = 0; i < 288 + 47; ++i) f.feed(bits[i]);
    EXPECT_EQ(d.frameSync, 1);
    f.feed(bits[288 + 47]);
    EXPECT_EQ(d.frameSync, 0);
}

// ---- polarity ----

std::vector<std::uint8_t> inverted(std::vector<std::uint8_t> bits) {
    for (auto& b : bits) b ^= 1;
    return bits;
}

TEST_F(FrameDecoderTest, ThirteenthInvertedSyncFlipsThePolarity) {
    auto bits = inverted(idleFrames(15));
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder f(d, 9600, &rec);
    for (int k = 1; k <= 12; ++k) {
        for (int i = (k - 1) * 288; i < k * 288 - 240; ++i) f.feed(bits[i]);
        ASSERT_EQ(d.invertedSyncs(), k);
        for (int i = k * 288 - 240; i < k * 288; ++i) f.feed(bits[i]);
    }
    EXPECT_EQ(slicerInvert, 0);
    EXPECT_EQ(screenText(41, 3, 6), "      ");
    // The status line as it stands; the flip's word must leave every label whole.
    const std::string status = "Status: Hi-Qual Acc:  99.4%";
    setTextPosition(1, 53);
    outText(status.c_str());
    for (int i = 12 * 288; i < 12 * 288 + 48; ++i) f.feed(bits[i]);
    EXPECT_EQ(slicerInvert, 1);
    EXPECT_EQ(d.polarityFlips(), 1u);
    EXPECT_EQ(d.invertedSyncs(), 0);
    EXPECT_EQ(screenText(41, 3, 6), "INVERT");
    EXPECT_EQ(screenColour(41, 3), 14);
    EXPECT_EQ(screenText(1, 53, 27), status);
    EXPECT_EQ(d.framesDecoded(), 0u);
    // From now on the frames read the right way up.
    for (int i = 12 * 288 + 48; i < static_cast<int>(bits.size()); ++i) f.feed(bits[i]);
    EXPECT_EQ(d.framesDecoded(), 2u);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].value, synth::kIdleMessage);
    EXPECT_FALSE(rec.messages[0].bad);
}

TEST_F(FrameDecoderTest, FlipBackWritesNormal) {
    slicerInvert = 1;
    FrameDecoder d(9600);
    BitFeeder(d, 9600).feed(idleFrames(13));  // upright frames through an inverting slicer
    EXPECT_EQ(slicerInvert, 0);
    EXPECT_EQ(screenText(41, 3, 6), "NORMAL");
}

TEST_F(FrameDecoderTest, DecodedFrameBetweenInvertedSyncsRestartsTheCount) {
    auto bits = inverted(idleFrames(12));
    auto upright = idleFrames(1);
    bits.insert(bits.end(), upright.begin(), upright.end());
    auto more = inverted(idleFrames(13));
    bits.insert(bits.end(), more.begin(), more.end());
    FrameDecoder d(9600);
    BitFeeder f(d, 9600);
    const int beforeLast = 25 * 288;
    for (int i = 0; i < beforeLast; ++i) f.feed(bits[i]);
    EXPECT_EQ(d.framesDecoded(), 1u);
    EXPECT_EQ(d.invertedSyncs(), 12);
    EXPECT_EQ(slicerInvert, 0);
    for (int i = beforeLast; i < beforeLast + 48; ++i) f.feed(bits[i]);
    EXPECT_EQ(slicerInvert, 1);
}

TEST_F(FrameDecoderTest, SlicerInvertIsReadForEverySample) {
    auto bits = synth::frameBits({{0x0123456, 0x0654321}, {0x0ABCDEF, 0x0FEDCBA}, kIdle, kIdle});
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    BitFeeder f(d, 9600, &rec, true);  // an inverted line...
    slicerInvert = 1;                  // ...that the setting already corrects
    f.feed(bits);
    ASSERT_EQ(rec.messages.size(), 4u + 1u);
    EXPECT_EQ(rec.messages[0].value, 0x0123456u);
    EXPECT_EQ(rec.messages[3].value, 0x0FEDCBAu);
    EXPECT_EQ(d.polarityFlips(), 0u);
}

}  // namespace
