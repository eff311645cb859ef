// IQ captures from the synthesizer, read as files, through the channelizer,
// the discriminator and the slicer into the frame decoder: the same messages
// as the discriminator audio twin and the edge twin of the same channel.
#include "iq/iq_file_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "decode/audio_decoder.h"
#include "input/audio_file_source.h"
#include "iq/iq_pipeline.h"
#include "iq/iq_sources.h"
#include "iq/iq_test_support.h"
#include "support/test_support.h"

using audiotest::Messages;
using iqtest::Capture;

namespace {

std::vector<EdgeSample> pumpAll(EdgeSource& source, std::uint64_t& ticks) {
    std::vector<EdgeSample> edges;
    ticks = 0;
    while (!source.atEnd()) {
        ticks += source.pump(iqtest::kPassTicks);
        auto got = audiotest::drainRing();
        edges.insert(edges.end(), got.begin(), got.end());
    }
    return edges;
}

}  // namespace

class IqFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        audiotest::resetRing();
        bitRate = 9600;
        setIqVoiceWanted(false);
    }
    void TearDown() override { audiotest::resetRing(); }
    std::string dir_;
};

struct CaptureCase {
    const char* name;
    Capture capture;
    double settingsPpm;   // TRACKPPM as the user gives it
    bool compareWithWav;  // the FM receiver's audio at the same C/N and offset
    bool firstFrameLost = false;
};

class IqCaptures : public IqFileTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(IqCaptures, DecodeAsTheirTwins) {
    const CaptureCase c = GetParam();
    const auto bits = audiotest::channelBits(9600);
    iqtest::writeCapture("capture.iq", bits, c.capture);

    IqSettings s = iqtest::settingsFor("capture.iq", c.capture);
    s.ppm = c.settingsPpm;
    std::string error;
    auto source = makeIqSource(s, 9600, error);
    ASSERT_TRUE(source) << error;
    EXPECT_FALSE(source->isLive());
    std::uint64_t ticks = 0;
    const Messages got = audiotest::decode(pumpAll(*source, ticks), 9600);
    EXPECT_TRUE(source->error().empty()) << source->error();
    // The recorded time is the capture's length.
    const double seconds = static_cast<double>(ticks) / 1193182.0;
    EXPECT_NEAR(seconds, bits.size() / 9600.0, 0.01);

    Messages edges = audiotest::edgeTwin(bits, 9600);
    // Far off, the first frame comes before the correction has moved the
    // channel filter onto the carrier (the discriminator audio of a receiver
    // that far off loses it as well): the rest must all be there.
    if (c.firstFrameLost) edges.erase(edges.begin() + 1, edges.begin() + 3);
    EXPECT_TRUE(audiotest::sameAfterStartUp(got, edges));
    EXPECT_GT(audiotest::goodCount(got), 20);

    // The correction found the carrier where it was put.
    const auto& iq = dynamic_cast<IqFileSource&>(*source).pipeline();
    const double put =
        c.capture.offsetHz - c.capture.centerHz * (c.capture.tuningPpm - c.settingsPpm) * 1e-6;
    EXPECT_NEAR(iq.control().carrierOffsetHz(), put, 150);

    if (c.compareWithWav) {
        synth::AudioOptions a = iqtest::audioOptions(c.capture);
        ASSERT_TRUE(synth::writeWav("twin.wav", synth::bitsToAudio(bits, a), 48000, error));
        auto wav = AudioFileSource::open("twin.wav", 9600, error);
        ASSERT_TRUE(wav) << error;
        EXPECT_TRUE(
            audiotest::sameAfterStartUp(got, audiotest::decode(pumpAll(*wav, ticks), 9600)));
    }
}

namespace {
Capture capture(IqFormat format, double centerHz, double rate = iqtest::kRate) {
    Capture c;
    c.format = format;
    c.centerHz = centerHz;
    c.rate = rate;
    return c;
}
Capture offset(Capture c, double hz, double ppm = 0) {
    c.offsetHz = hz;
    c.tuningPpm = ppm;
    return c;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Captures, IqCaptures,
    ::testing::Values(
        CaptureCase{"cu8Below150k", capture(IqFormat::Cu8, iqtest::kCenterHz), 0, true},
        CaptureCase{"cs16Above300k", capture(IqFormat::Cs16, iqtest::kControlHz - 300000), 0, true},
        CaptureCase{"cf32At1024k", capture(IqFormat::Cf32, iqtest::kControlHz + 200000, 1024000), 0,
                    true},
        CaptureCase{"cu8Off2kHz", offset(capture(IqFormat::Cu8, iqtest::kCenterHz), 2000), 0, true},
        CaptureCase{"cu8Off5kHz", offset(capture(IqFormat::Cu8, iqtest::kCenterHz), 5000), 0, false,
                    true},
        CaptureCase{"cu8OffMinus5kHz", offset(capture(IqFormat::Cu8, iqtest::kCenterHz), -5000), 0,
                    false, true},
        CaptureCase{"ppmCorrected", offset(capture(IqFormat::Cu8, iqtest::kCenterHz), 0, 20), 20,
                    true},
        CaptureCase{"ppmFoundByCorrection", offset(capture(IqFormat::Cu8, iqtest::kCenterHz), 0, 4),
                    0, false, true}),
    [](const ::testing::TestParamInfo<CaptureCase>& i) { return std::string(i.param.name); });

// A file that is not there, or standard input on a terminal, is named in the message.
// A NaN or an infinity in a cf32 capture, at its first sample or in the
// middle, for both decoders: the channel filters and the frequency correction
// take it as no signal and every message after it still comes.
TEST_F(IqFileTest, ANonNumberPoisonsNeitherDecoder) {
    const auto bits = audiotest::channelBits(9600);
    const Capture c = capture(IqFormat::Cf32, iqtest::kControlHz + 100000);
    iqtest::writeCapture("clean.iq", bits, c);
    const std::vector<std::uint8_t> clean = fileBytes("clean.iq");
    const Messages twin = audiotest::edgeTwin(bits, 9600);
    const float kinds[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (bool withDecoder : {false, true})
        for (std::size_t at : {std::size_t{0}, clean.size() / 16 * 4})
            for (float bad : kinds) {
                SCOPED_TRACE(std::string(withDecoder ? "audio decoder" : "edges") + " at byte " +
                             std::to_string(at) + " " + std::to_string(bad));
                std::vector<std::uint8_t> damaged = clean;
                for (std::size_t k = at; k < at + 8 * sizeof(float); k += sizeof(float))
                    std::memcpy(&damaged[k], &bad, sizeof bad);
                std::ofstream("bad.iq", std::ios::binary)
                    .write(reinterpret_cast<const char*>(damaged.data()),
                           static_cast<std::streamsize>(damaged.size()));
                AudioDecoder decoder(9600, true);
                Messages got;
                decoder.setSink(audiotest::record, &got);
                if (withDecoder) audioDecoder = &decoder;
                std::string error;
                auto source = makeIqSource(iqtest::settingsFor("bad.iq", c), 9600, error);
                ASSERT_TRUE(source) << error;
                std::uint64_t ticks = 0;
                const auto edges = pumpAll(*source, ticks);
                audioDecoder = nullptr;
                if (!withDecoder) got = audiotest::decode(edges, 9600);
                // All but what the few samples themselves cost (a frame at most).
                EXPECT_GE(audiotest::goodCount(got), audiotest::goodCount(twin) - 2);
                for (const auto& [value, isBad] : got) {
                    if (isBad) continue;
                    EXPECT_NE(std::find(twin.begin(), twin.end(), std::make_pair(value, false)),
                              twin.end())
                        << std::hex << value;
                }
            }
}

TEST_F(IqFileTest, OpenErrorsNameTheSetting) {
    std::string error;
    auto s = iqtest::settingsFor("missing.cu8", Capture{});
    EXPECT_FALSE(makeIqSource(s, 9600, error));
    EXPECT_NE(error.find("TRACKIQ=missing.cu8: cannot open the IQ file"), std::string::npos)
        << error;
}

// Each pass reports its whole budget until the end, so a replay's clock
// keeps time with the capture; the last pass reports what was left.
TEST_F(IqFileTest, PassesCoverTheRecordedTime) {
    Capture c = capture(IqFormat::Cu8, iqtest::kControlHz + 50000, 250000);
    const std::vector<std::uint8_t> bits(9600, 1);  // one second
    iqtest::writeCapture("one.iq", bits, c);
    std::string error;
    auto source = makeIqSource(iqtest::settingsFor("one.iq", c), 9600, error);
    ASSERT_TRUE(source) << error;
    std::uint64_t total = 0;
    while (!source->atEnd()) {
        const std::uint64_t t = source->pump(iqtest::kPassTicks);
        if (!source->atEnd()) {
            EXPECT_EQ(t, iqtest::kPassTicks);
        }
        total += t;
        audiotest::drainRing();
    }
    EXPECT_EQ(source->pump(iqtest::kPassTicks), 0u);
    EXPECT_NEAR(static_cast<double>(total), 1193182.0, 2.0);
}
