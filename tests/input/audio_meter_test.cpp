// The audio input's own status: what the meter measures, the words the status
// line shows, and the probe that finds a control channel sent at another
// sample rate or bit rate than the one set.
#include "input/audio_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/audio_status.h"
#include "input/audio_test_support.h"
#include "synth/audio.h"

namespace {

std::vector<float> channelAudio(int sampleRate, int bitRate) {
    synth::AudioOptions o;
    o.sampleRate = sampleRate;
    o.bitRate = bitRate;
    std::vector<std::uint8_t> bits;
    // Two seconds and more: the probe looks at the last two.
    while (bits.size() < static_cast<std::size_t>(bitRate) * 5 / 2) {
        auto more = audiotest::channelBits(bitRate);
        bits.insert(bits.end(), more.begin(), more.end());
    }
    return synth::bitsToAudio(bits, o);
}

TEST(AudioMeter, KeepsTheLastTwoSecondsInOrderAndMeasuresEachWindow) {
    AudioMeter m;
    std::vector<float> ramp(30000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 30000.0f;
    m.take(ramp.data(), ramp.size(), 24000);
    m.take(ramp.data(), ramp.size(), 24000);
    AudioMeter::Window w = m.takeWindow();
    EXPECT_EQ(w.samples, 60000u);
    EXPECT_NEAR(w.rms, 1.0 / std::sqrt(3.0), 0.01);
    ASSERT_EQ(m.recent().size(), 48000u);
    // The newest 48000 of 60000: the second ramp's last 18000 values come last.
    EXPECT_FLOAT_EQ(m.recent().back(), ramp.back());
    EXPECT_FLOAT_EQ(m.recent().front(), ramp[12000]);
    EXPECT_EQ(m.takeWindow().samples, 0u);
    const std::int16_t half[] = {16384, -16384};
    m.take(half, 2, 24000);
    EXPECT_NEAR(m.takeWindow().rms, 0.5, 1e-6);
}

TEST(AudioProbe, SyncsAreFoundOnlyAtTheRatesTheAudioIsSentAt) {
    const std::vector<float> audio = channelAudio(48000, 9600);
    EXPECT_GE(syncsAt(audio, 48000, 9600), 20);
    EXPECT_EQ(syncsAt(audio, 96000, 9600), 0);
    EXPECT_EQ(syncsAt(audio, 24000, 9600), 0);
    std::vector<float> noise(96000);
    std::uint32_t x = 1;
    for (float& s : noise) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    EXPECT_EQ(syncsAt(noise, 48000, 9600), 0);
}

TEST(AudioProbe, AWrongRateOrBitRateIsRecognised) {
    const struct {
        int sentRate, sentBits, givenRate, givenBits;
    } cases[] = {
        {24000, 9600, 48000, 9600},
        {96000, 9600, 48000, 9600},
        {48000, 4800, 48000, 9600},
        {44100, 9600, 48000, 9600},
    };
    for (const auto& c : cases) {
        const std::vector<float> audio = channelAudio(c.sentRate, c.sentBits);
        RateGuess g;
        ASSERT_TRUE(guessRates(audio, c.givenRate, c.givenBits, g)) << c.sentRate;
        // Only samples per bit can be told: 4800 bit/s at 48000 Hz reads as 9600 at 96000.
        EXPECT_NEAR(static_cast<double>(g.sampleRate) / g.bitRate,
                    static_cast<double>(c.sentRate) / c.sentBits, 0.01)
            << c.sentRate << " " << c.sentBits;
    }
}

// Audio that decodes at the rates set (a stream that stopped after it was heard
// well) gives no advice: 24000 Hz at 4800 bit/s is the same reading as 48000 Hz
// at 9600, and must not be offered as a finding.
TEST(AudioProbe, AudioThatDecodesAtTheSetRatesGetsNoAdvice) {
    for (const auto& [rate, bits] : {std::pair{48000, 9600}, std::pair{48000, 4800}}) {
        const std::vector<float> audio = channelAudio(rate, bits);
        RateGuess g;
        EXPECT_FALSE(guessRates(audio, rate, bits, g)) << g.sampleRate << " " << g.bitRate;
        EXPECT_TRUE(g.setRatesDecode) << rate << " " << bits;
    }
    // Off by a factor of two in both: read the same, so nothing is found.
    RateGuess g;
    EXPECT_FALSE(guessRates(channelAudio(48000, 9600), 96000, 19200, g));
}

TEST(AudioProbe, AnIqSourceIsAdvisedOnItsOwnSettings) {
    // TRACKIQRATE twice what the capture was taken at: the audio comes at half
    // the rate the receiver makes.
    const std::string wrong =
        noSyncIqAdvice(true, 2048000, 851012500, 851012500, 48000, 9600, 24000, 9600);
    EXPECT_EQ(wrong,
              "IQ but no sync at TRACKIQRATE=2048000, TRACKIQCENTER=851.0125 and "
              "TRACKCCFREQ=851.0125 (9600 bit/s); the control channel is found as if "
              "TRACKIQRATE were 1024000 (set TRACKIQRATE=1024000 to the rate the samples were "
              "taken at)");
    const std::string nothing =
        noSyncIqAdvice(false, 2400000, 851012500, 852512500, 48000, 9600, 0, 0);
    for (const char* name : {"TRACKIQRATE", "TRACKIQCENTER=851.0125", "TRACKCCFREQ=852.5125"})
        EXPECT_NE(nothing.find(name), std::string::npos) << name << " in " << nothing;
    for (const std::string& text : {wrong, nothing})
        EXPECT_EQ(text.find("audio"), std::string::npos) << text;
}

TEST(AudioProbe, TheAdviceNamesWhatToSet) {
    EXPECT_EQ(noSyncAdvice(true, 48000, 9600, 24000, 9600, true),
              "audio but no sync at TRACKAUDIORATE=48000 and 9600 bit/s; the control channel is "
              "found at 24000 Hz (set TRACKAUDIORATE=24000)");
    EXPECT_EQ(noSyncAdvice(true, 48000, 9600, 48000, 4800, false),
              "audio but no sync at a sample rate of 48000 Hz and 9600 bit/s; the control channel "
              "is found at 96000 Hz, or at 4800 bit/s (the audio is at 96000 Hz, or run "
              "callhound48)");
    EXPECT_EQ(noSyncAdvice(true, 48000, 4800, 48000, 9600, true),
              "audio but no sync at TRACKAUDIORATE=48000 and 4800 bit/s; the control channel is "
              "found at 24000 Hz, or at 9600 bit/s (set TRACKAUDIORATE=24000, or run callhound)");
    EXPECT_EQ(
        noSyncAdvice(false, 48000, 4800, 0, 0, true),
        "audio but no sync at TRACKAUDIORATE=48000 and 4800 bit/s: check the rate the audio "
        "is sent at, 9600 (callhound) vs 4800 bit/s (callhound48), the tuning and the signal");
}

}  // namespace

namespace {

class Discard : public AudioPath {
  public:
    Discard() : AudioPath(48000) {}
    void take(const float*, std::size_t) override {}
    void take(const std::int16_t*, std::size_t) override {}
};

TEST(AudioStatus, TheWordSaysWhatTheAudioIsDoing) {
    auto path = meteredPath(std::make_unique<Discard>());
    resetAudioStatus();
    audioMeter()->takeWindow();
    EXPECT_STREQ(audioStatusWord(), "noAudio");
    std::vector<float> quiet(4800, 0.0004f);
    path->take(quiet.data(), quiet.size());
    EXPECT_STREQ(audioStatusWord(), "weakAud");
    std::vector<std::int16_t> loud(4800);
    for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = i % 10 < 5 ? 8000 : -8000;
    path->take(loud.data(), loud.size());
    EXPECT_STREQ(audioStatusWord(), "noSync ");
    EXPECT_EQ(std::string(audioStatusWord()).size(), 7u);
}

}  // namespace
