// The audio decoder: the check code's correction table, the frame rules on
// soft bits made by hand, and whole channels through the FM receiver model in
// both audio signs, with rate errors, tuning offsets and a change of sign.
#include "decode/audio_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decode/check_code.h"
#include "decode/frame_decoder.h"
#include "input/audio_test_support.h"
#include "startup/settings.h"
#include "synth/audio.h"
#include "synth/frames.h"
#include "synth/messages.h"

namespace {

using audiotest::Messages;

std::uint64_t codeword(std::uint32_t value) {
    return (static_cast<std::uint64_t>(value) << 12) | FrameDecoder::checkBits(value);
}

TEST(CheckCode, CodewordsHaveNoSyndrome) {
    for (std::uint32_t v : {0u, 0x8000000u, 0x0000001u, 0xABCDEF1u, 0xFFFFFFFu})
        EXPECT_EQ(checkcode::syndrome(codeword(v)), 0) << std::hex << v;
    EXPECT_EQ(checkcode::errorPattern(0), 0u);
}

TEST(CheckCode, EveryOneAndTwoBitErrorIsFoundExactly) {
    const std::uint64_t word = codeword(0x5A5A5A5);
    int patterns = 0;
    for (int i = 0; i < checkcode::kWordBits; ++i) {
        for (int j = i; j < checkcode::kWordBits; ++j) {
            const std::uint64_t e = (1ull << i) | (1ull << j);
            EXPECT_EQ(checkcode::errorPattern(checkcode::syndrome(word ^ e)), e) << i << " " << j;
            ++patterns;
        }
    }
    EXPECT_EQ(patterns, 820);
}

TEST(CheckCode, ThreeBitErrorsNeverLookLikeFewer) {
    // Distance five: three wrong bits are never within two of the sent word,
    // and what the table offers for them is never the way back to it.
    const std::uint64_t word = codeword(0x1234567);
    for (int i = 0; i < 40; ++i)
        for (int j = i + 1; j < 40; ++j)
            for (int k = j + 1; k < 40; ++k) {
                const std::uint64_t e = (1ull << i) | (1ull << j) | (1ull << k);
                const std::uint64_t p = checkcode::errorPattern(checkcode::syndrome(word ^ e));
                ASSERT_NE(p, e);
                ASSERT_NE(checkcode::syndrome(word ^ e), 0);
            }
}

// Soft bits of frames as the bit recovery gives them: +1 for a 1 (audio
// positive), -1 for a 0, the middle copy inverted as sent.
struct SoftChannel {
    std::vector<float> soft;
    // Flips copies of message bits of frame `frame` (0 the first after the
    // lead-in), message `m` (0 or 1), bit `bit` (0 the first sent), copy `c`.
    void flip(int frame, int m, int bit, int c) { soft[index(frame, m, bit, c)] *= -1; }
    // Makes that copy's soft value `level` times as strong.
    void scale(int frame, int m, int bit, int c, float level) {
        soft[index(frame, m, bit, c)] *= level;
    }
    std::size_t index(int frame, int m, int bit, int c) const {
        return static_cast<std::size_t>(lead + frame * 288 + 48 + m * 120 + c * 40 + bit);
    }
    int lead = 0;
};

SoftChannel softChannel(const std::vector<std::uint32_t>& values, bool inverted) {
    std::vector<synth::FramePair> frames;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        frames.push_back({values[i], values[i + 1]});
    frames.push_back({synth::kIdleMessage, synth::kIdleMessage});
    SoftChannel c;
    c.lead = 100;
    std::mt19937 random(9);
    for (int i = 0; i < c.lead; ++i) c.soft.push_back(random() % 2 ? 1.0f : -1.0f);
    for (std::uint8_t b : synth::frameBits(frames))
        c.soft.push_back((b != 0) != inverted ? 1.0f : -1.0f);
    return c;
}

Messages decodeSoft(const SoftChannel& c, bool correct) {
    slicerInvert = 0;
    AudioDecoder d(9600, correct);
    Messages out;
    d.setSink(audiotest::record, &out);
    d.processBits(c.soft.data(), c.soft.size());
    slicerInvert = 0;
    return out;
}

class AudioDecoderSoft : public ::testing::Test {
  protected:
    void TearDown() override { slicerInvert = 0; }
};

TEST_F(AudioDecoderSoft, NothingBeforeTheFirstSyncAndEveryMessageAfterIt) {
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        const SoftChannel c = softChannel({0x1111111, 0x2222222, 0x0000000, 0x3333333}, inverted);
        const Messages got = decodeSoft(c, true);
        // The last frame (the idle one) has no sync after it.
        const Messages want = {
            {0x1111111, false}, {0x2222222, false}, {0x0000000, false}, {0x3333333, false}};
        EXPECT_EQ(got, want);
    }
}

// Alternating bits come within a few bits of the sync pattern: frames full of
// them must not take the frame away from the real sync before it is confirmed.
TEST_F(AudioDecoderSoft, MessagesThatLookLikeASyncKeepTheirFrame) {
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        std::vector<std::uint32_t> sent(12, 0x5555555);
        sent[0] = 0x5555500;
        const Messages got = decodeSoft(softChannel(sent, inverted), true);
        Messages want;
        for (std::uint32_t v : sent) want.push_back({v, false});
        EXPECT_EQ(got, want);
    }
}

TEST_F(AudioDecoderSoft, TwoWrongBitsAreCorrectedOnlyWithCorrectionOn) {
    SoftChannel c = softChannel({0x1234567, 0x7654321, 0xABCDEF1, 0x0F0F0F0}, false);
    // Two bits of message 1 of the second frame voted wrong: two copies each.
    for (int bit : {3, 30}) {
        c.flip(1, 0, bit, 0);
        c.flip(1, 0, bit, 2);
    }
    const Messages on = decodeSoft(c, true);
    ASSERT_EQ(on.size(), 4u);
    EXPECT_EQ(on[2], std::make_pair(0xABCDEF1u, false));
    const Messages off = decodeSoft(c, false);
    ASSERT_EQ(off.size(), 4u);
    EXPECT_TRUE(off[2].second);
    EXPECT_NE(off[2].first, 0xABCDEF1u);
    EXPECT_EQ(off[3], std::make_pair(0x0F0F0F0u, false));
}

TEST_F(AudioDecoderSoft, ACorrectionNeedsTheWrongBitsToBeUnsure) {
    // All three copies wrong: nothing says which bits are wrong, so no bit is
    // changed, however sure the check code is.
    SoftChannel c = softChannel({0x1234567, 0x7654321}, false);
    for (int copy = 0; copy < 3; ++copy) c.flip(0, 1, 9, copy);
    const Messages got = decodeSoft(c, true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].second);
}

// Every three wrong bits of a message, with another bit unsure besides: never
// a good message that was not sent. (A wrong correction would change two unsure
// bits other than the three; there is only one.)
TEST_F(AudioDecoderSoft, ThreeWrongBitsNeverGiveAWrongGoodMessage) {
    const std::uint32_t sent = 0x2468ACE;
    int cases = 0;
    for (int i = 0; i < 40; i += 1)
        for (int j = i + 1; j < 40; j += 3)
            for (int k = j + 1; k < 40; k += 5) {
                SoftChannel c = softChannel({sent, 0x1357913}, false);
                for (int bit : {i, j, k}) {
                    c.flip(0, 0, bit, 0);
                    c.flip(0, 0, bit, 1);
                }
                c.flip(0, 0, (i + j + k) % 40 == i ? (i + 1) % 40 : (i + j + k) % 40, 2);
                const Messages got = decodeSoft(c, true);
                ASSERT_EQ(got.size(), 2u);
                ASSERT_TRUE(got[0].second || got[0].first == sent)
                    << std::hex << got[0].first << " from bits " << std::dec << i << " " << j << " "
                    << k;
                ++cases;
            }
    EXPECT_GT(cases, 800);
}

TEST_F(AudioDecoderSoft, TooManyUnsureBitsAreNeverGood) {
    // Unsure bits everywhere (one copy in two of the bits off) but every vote
    // right: the check passes, yet so much doubt is what noise looks like.
    SoftChannel c = softChannel({0x1234567, 0x7654321}, false);
    for (int bit = 0; bit < 40; bit += 3) c.flip(0, 0, bit, 1);
    const Messages got = decodeSoft(c, true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].second);
    EXPECT_EQ(got[1], std::make_pair(0x7654321u, false));
}

// A symbol clock that slips a bit inside a frame (long runs of equal bits give
// it nothing to hold on to) shifts every later bit of the frame. Read at the
// old places, a shifted code word passes the check about half the time (the
// idle word shifted by one is 7E00000's), so such a frame must be read at the
// right places or give nothing. Every place of a slip, gained or lost, in idle
// frames and in frames of messages, both signs, with and without correction.
TEST_F(AudioDecoderSoft, AClockSlipNeverGivesAWrongMessage) {
    const std::uint32_t idle = synth::kIdleMessage;
    const std::vector<std::uint32_t> sent = {idle,      idle, idle, idle,      0x1234560,
                                             0x7654320, idle, idle, 0xF000000, 0x00000F0,
                                             idle,      idle, idle, idle};
    int wrong = 0, cases = 0;
    for (bool inverted : {false, true})
        for (bool correct : {false, true})
            for (int frame : {1, 3})
                for (int gained : {0, 1})
                    for (int at = 0; at < 288; ++at) {
                        SoftChannel c = softChannel(sent, inverted);
                        const auto p = c.soft.begin() + c.lead + frame * 288 + at;
                        if (gained)
                            c.soft.insert(p, *p);
                        else
                            c.soft.erase(p);
                        for (const auto& [value, bad] : decodeSoft(c, correct)) {
                            if (bad) continue;
                            const bool known =
                                std::find(sent.begin(), sent.end(), value) != sent.end();
                            if (!known) ++wrong;
                            EXPECT_TRUE(known)
                                << std::hex << value << std::dec << " from a slip at " << at
                                << (gained ? " gained" : " lost") << " in frame " << frame
                                << (inverted ? ", inverted" : "")
                                << (correct ? ", correcting" : "");
                        }
                        ++cases;
                    }
    EXPECT_EQ(wrong, 0) << "in " << cases << " slips";
}

// A sync shifted by one bit matches the other polarity's within 6 or 7 bits,
// so a slipped frame whose closing sync has a few wrong bits matches best on
// time, in the other polarity: the polarity alone then shows the slip. The
// wrong sync bits are ones that raise the shifted sync's distance and lower
// the on-time one's (three for a gained bit, four for a lost one).
TEST_F(AudioDecoderSoft, ASlipWithADamagedClosingSyncIsToldByItsPolarity) {
    struct Case {
        bool gained;
        std::vector<int> syncBits;  // of the 48 of the frame's closing sync, first sent 0
    };
    const Case cases[] = {{true, {21, 22, 24}}, {false, {3, 22, 23, 25}}};
    const std::uint32_t idle = synth::kIdleMessage;
    const std::vector<std::uint32_t> sent = {idle, idle, idle, idle, idle, idle, idle, idle};
    int wrong = 0, slips = 0;
    for (const Case& k : cases)
        for (bool inverted : {false, true})
            for (bool correct : {false, true})
                for (int at = 48; at < 288; ++at) {
                    SoftChannel c = softChannel(sent, inverted);
                    const std::size_t frame = static_cast<std::size_t>(c.lead + 288);
                    for (int b : k.syncBits)
                        c.soft[frame + 288 + static_cast<std::size_t>(b)] *= -1;
                    const auto p = c.soft.begin() + static_cast<std::ptrdiff_t>(frame) + at;
                    if (k.gained)
                        c.soft.insert(p, *p);
                    else
                        c.soft.erase(p);
                    for (const auto& [value, bad] : decodeSoft(c, correct))
                        if (!bad && value != idle) {
                            ++wrong;
                            ADD_FAILURE() << std::hex << value << std::dec << " from a slip at "
                                          << at << (k.gained ? " gained" : " lost")
                                          << (inverted ? ", inverted" : "")
                                          << (correct ? ", correcting" : "");
                        }
                    ++slips;
                }
    EXPECT_EQ(wrong, 0) << "in " << slips << " slips";
}

// A change of sign on air inside a frame (a receiver retuned, a discriminator
// swapped) inverts every later bit: the frame's closing sync then comes on
// time but in the other polarity, and the messages after the change would be
// read inverted. Such a frame gives nothing; the frames after the change are
// read in the new sign. Every place of the change in a frame, both signs,
// with and without correction.
TEST_F(AudioDecoderSoft, AChangeOfSignInsideAFrameGivesNothingWrong) {
    const std::vector<std::uint32_t> sent = {0x1234560, 0x7654320, 0xF000000, 0x00000F0, 0x2468ACE,
                                             0x1357913, 0x0F0F0F0, 0xABCDEF1, 0x3C3C3C3, 0x5A5A5A5};
    int wrong = 0, cases = 0;
    for (bool inverted : {false, true})
        for (bool correct : {false, true})
            for (int at = 0; at < 288; ++at) {
                SoftChannel c = softChannel(sent, inverted);
                // The change falls in frame 2 (messages 4 and 5).
                const std::size_t from = static_cast<std::size_t>(c.lead + 2 * 288 + at);
                for (std::size_t i = from; i < c.soft.size(); ++i) c.soft[i] *= -1;
                const Messages got = decodeSoft(c, correct);
                for (const auto& [value, bad] : got) {
                    if (bad) continue;
                    const bool known = std::find(sent.begin(), sent.end(), value) != sent.end();
                    if (!known) ++wrong;
                    EXPECT_TRUE(known)
                        << std::hex << value << std::dec << " from a change at " << at
                        << (inverted ? ", inverted" : "") << (correct ? ", correcting" : "");
                }
                // The first frame whole, and the two after the one the change fell
                // in read in the new sign. (A change inside frame 2's opening sync
                // can cost frame 1 too: that sync is frame 1's closing one.)
                ASSERT_GE(got.size(), 6u) << "change at " << at;
                EXPECT_EQ(Messages(got.begin(), got.begin() + 2),
                          Messages({{sent[0], false}, {sent[1], false}}));
                EXPECT_EQ(
                    Messages(got.end() - 4, got.end()),
                    Messages(
                        {{sent[6], false}, {sent[7], false}, {sent[8], false}, {sent[9], false}}))
                    << "change at " << at;
                ++cases;
            }
    EXPECT_EQ(wrong, 0) << "in " << cases << " changes";
}

// The doubt of a message is its unsure bits plus the sync bits that differed
// at both ends of its frame; a correction of one bit is allowed up to 14, of
// two up to 9, and 7 past that when the soft values speak little against it
// (the flip cost: the flipped bits' copies summed in the voted direction, at
// most 2). At each limit and one past it, with part of the doubt from the
// frame's syncs; bits voted wrong firmly (two strong wrong copies
// against a weak right one: a flip cost of 2.7 a bit) or softly (two weak
// wrong copies against a clean right one: -0.4 a bit, the sum for the flip).
TEST_F(AudioDecoderSoft, CorrectionsStopAtTheDoubtLimits) {
    struct Case {
        int wrong;      // bits voted wrong (two copies of each)
        bool softly;    // their wrong copies weak
        int unsure;     // more bits with one copy flipped (voted right)
        int syncFlips;  // bits of the frame's syncs flipped, the opening one's first (5)
        bool corrected;
    };
    const Case cases[] = {
        {1, false, 10, 3, true}, {1, false, 11, 3, false},  // 14 and 15
        {1, false, 11, 0, true},                            // 12, all of it unsure bits
        {2, false, 4, 3, true},  {2, false, 5, 3, false},   // 9 and 10
        {2, false, 7, 0, true},  {2, false, 5, 2, true},
        {2, false, 6, 2, false}, {1, true, 11, 3, true},    // 15, soft
        {1, true, 11, 9, true},  {1, true, 11, 10, false},  // 21 and 22
        {2, true, 7, 7, true},   {2, true, 7, 8, false},    // 16 and 17
    };
    const std::uint32_t sent = 0x2468ACE;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.wrong) + (k.softly ? " softly" : " firmly") + " wrong, " +
                     std::to_string(k.unsure) + " unsure, " + std::to_string(k.syncFlips) +
                     " sync bits");
        SoftChannel c =
            softChannel({0x1357913, 0x1111111, sent, 0x7654321, 0x0F0F0F0, 0x2222222}, false);
        for (int b = 0; b < k.wrong; ++b) {
            c.flip(1, 0, 5 + b, 0);
            c.flip(1, 0, 5 + b, 2);
            c.scale(1, 0, 5 + b, 0, k.softly ? 0.3f : 1.5f);
            c.scale(1, 0, 5 + b, 2, k.softly ? 0.3f : 1.5f);
            c.scale(1, 0, 5 + b, 1, k.softly ? 1.0f : 0.3f);
        }
        for (int b = 0; b < k.unsure; ++b) c.flip(1, 0, 12 + b, 1);
        for (int b = 0; b < k.syncFlips; ++b)
            c.soft[static_cast<std::size_t>(c.lead + (b < 5 ? 288 : 576) + 5 + 5 * (b % 5))] *= -1;
        const Messages got = decodeSoft(c, true);
        ASSERT_EQ(got.size(), 6u);
        if (k.corrected)
            EXPECT_EQ(got[2], std::make_pair(sent, false));
        else
            EXPECT_TRUE(got[2].second) << std::hex << got[2].first;
        EXPECT_EQ(got[3], std::make_pair(0x7654321u, false));
    }
}

// A frame whose closing sync is missing: never corrected (the flywheel stands
// in for the sync, but nothing shows the frame was whole), handed on only
// when the sync after it comes in step; and when syncs stay away longer than
// the flywheel's two frames, nothing of those frames is handed on.
TEST_F(AudioDecoderSoft, FramesWithoutAClosingSync) {
    auto breakSync = [](SoftChannel& c, int frame) {
        for (int b = 3; b < 48; b += 2)
            c.soft[static_cast<std::size_t>(c.lead + frame * 288 + b)] *= -1;
    };
    std::vector<std::uint32_t> sent;
    for (std::uint32_t v = 1; v <= 16; ++v) sent.push_back(v * 0x0101011);
    {
        SCOPED_TRACE("one sync missing");
        SoftChannel c = softChannel(sent, false);
        breakSync(c, 2);  // frame 1's closing sync
        c.flip(1, 1, 7, 0);
        c.flip(1, 1, 7, 1);  // one wrong bit in frame 1's second message
        const Messages got = decodeSoft(c, true);
        ASSERT_EQ(got.size(), sent.size());
        EXPECT_EQ(got[2], std::make_pair(sent[2], false));
        EXPECT_TRUE(got[3].second) << "corrected without its closing sync";
        EXPECT_EQ(got[4], std::make_pair(sent[4], false));
    }
    {
        SCOPED_TRACE("three syncs missing");
        SoftChannel c = softChannel(sent, false);
        for (int f : {2, 3, 4}) breakSync(c, f);
        const Messages got = decodeSoft(c, true);
        // Frames 1 to 4 are lost: no sync in step closes the first three within
        // two frames, and frame 4 has no sync to start it.
        Messages want;
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (i < 2 || i >= 10) want.push_back({sent[i], false});
        EXPECT_EQ(got, want);
    }
}

// Whole channels through the FM receiver model.
struct ChannelCase {
    const char* name;
    int bitRate;
    bool negative;  // the receiver's discriminator gives the other sign
    double offsetHz;
    double ppm;
    int sampleRate;
    double ifHz = 0;  // 0: the usual IF filter for the rate
};

class AudioDecoderChannel : public ::testing::TestWithParam<ChannelCase> {
  protected:
    void TearDown() override { slicerInvert = 0; }
};

Messages decodeAudio(const std::vector<float>& audio, int bitRate, int sampleRate) {
    slicerInvert = 0;
    AudioDecoder d(bitRate, true);
    Messages out;
    d.setSink(audiotest::record, &out);
    // Blocks of an awkward size, as a source might give them.
    for (std::size_t i = 0; i < audio.size(); i += 1001)
        d.process(audio.data() + i, std::min<std::size_t>(1001, audio.size() - i), sampleRate);
    return out;
}

// What the clean edge twin decodes, and the held message the edge decoder
// hands on only at a sync that never comes.
::testing::AssertionResult asTheTwin(const Messages& got, const Messages& twin) {
    if (got.size() != twin.size() + 1)
        return ::testing::AssertionFailure() << got.size() << " messages for " << twin.size();
    return audiotest::sameAfterStartUp(Messages(got.begin(), got.end() - 1), twin);
}

TEST_P(AudioDecoderChannel, DecodesFromTheFirstFrame) {
    const ChannelCase& c = GetParam();
    const auto bits = audiotest::channelBits(c.bitRate);
    synth::AudioOptions o;
    o.bitRate = c.bitRate;
    o.sampleRate = c.sampleRate;
    o.fm = true;
    o.cnDb = 14;
    o.negativeAudio = c.negative;
    o.offsetHz = c.offsetHz;
    o.ppm = c.ppm;
    o.ifBandwidthHz = c.ifHz;
    const Messages got = decodeAudio(synth::bitsToAudio(bits, o), c.bitRate, c.sampleRate);
    EXPECT_TRUE(asTheTwin(got, audiotest::edgeTwin(bits, c.bitRate)));
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, AudioDecoderChannel,
    ::testing::Values(ChannelCase{"Positive9600", 9600, false, 0, 0, 48000},
                      ChannelCase{"Negative9600", 9600, true, 0, 0, 48000},
                      ChannelCase{"Positive4800", 4800, false, 0, 0, 48000},
                      ChannelCase{"Negative4800", 4800, true, 0, 0, 48000},
                      ChannelCase{"Offset3kHzFast500ppm", 9600, false, 3000, 500, 48000},
                      ChannelCase{"OffsetMinus3kHzSlow500ppm", 9600, true, -3000, -500, 48000},
                      ChannelCase{"Offset1500Hz4800", 4800, true, 1500, -500, 48000},
                      // 3 kHz off at 4800 bit/s needs the wider IF filter.
                      ChannelCase{"Offset3kHz4800WideIf", 4800, true, 3000, 500, 48000, 16000},
                      ChannelCase{"Audio24kHz", 9600, false, 1000, 0, 24000},
                      ChannelCase{"Audio44k1", 9600, true, 0, 200, 44100},
                      ChannelCase{"Audio96kHz", 4800, false, 0, 0, 96000}),
    [](const ::testing::TestParamInfo<ChannelCase>& i) { return std::string(i.param.name); });

TEST(AudioDecoderSign, IsSetByTheFirstSyncAndFollowsAChangeOnAir) {
    const auto bits = audiotest::channelBits(9600);
    synth::AudioOptions o;
    o.fm = true;
    o.cnDb = 14;
    auto audio = synth::bitsToAudio(bits, o);
    const std::size_t half = audio.size();
    o.negativeAudio = true;
    o.seed = 2;
    const auto other = synth::bitsToAudio(bits, o);
    // The receiver's sign changes in the middle of a frame of the second pass.
    const std::size_t cut = 5 * 1000 + 17;
    audio.insert(audio.end(), other.begin() + cut, other.end());
    const Messages twin = audiotest::edgeTwin(bits, 9600);
    const Messages got = decodeAudio(audio, 9600, 48000);
    // The first pass whole from its first frame; its last frame, which no
    // sync in step closes, is held and never handed on. Of the second, at most
    // the frame the change fell in is lost, and then the one whose sync it cut.
    EXPECT_TRUE(
        audiotest::sameAfterStartUp(Messages(got.begin(), got.begin() + twin.size()), twin));
    EXPECT_GE(audiotest::goodCount(got), 2 * audiotest::goodCount(twin) - 6) << got.size();
    // Message for message, the second pass ends as the first did.
    ASSERT_GE(got.size(), 2 * twin.size() - 6);
    EXPECT_EQ(Messages(got.end() - 10, got.end() - 1), Messages(twin.end() - 9, twin.end()));
    EXPECT_EQ(slicerInvert, 1);  // the edge path would have to be inverted now
    slicerInvert = 0;
    (void)half;
}

TEST(AudioDecoderNoise, GivesNothingAndIntAndFloatAgree) {
    std::mt19937 random(5);
    std::normal_distribution<float> n(0, 3000);
    std::vector<std::int16_t> pcm(48000 * 5);
    std::vector<float> f(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<std::int16_t>(std::clamp(n(random), -32767.0f, 32767.0f));
        f[i] = pcm[i];
    }
    AudioDecoder a(9600, true), b(9600, true);
    Messages ma, mb;
    a.setSink(audiotest::record, &ma);
    b.setSink(audiotest::record, &mb);
    a.process(pcm.data(), pcm.size(), 48000);
    b.process(f.data(), f.size(), 48000);
    EXPECT_TRUE(ma.empty());
    EXPECT_EQ(ma, mb);
    EXPECT_EQ(a.framesDecoded(), 0u);
    slicerInvert = 0;
}

}  // namespace
