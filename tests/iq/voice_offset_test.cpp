// The followed call's receiver takes the control channel's frequency
// correction: the receiver's error is the same on every channel of its
// capture. A capture several kHz off (a cheap dongle without TRACKPPM) still
// gives the call's tone clean, either way off; a correction taken the wrong
// way would put the call twice as far off, outside its channel filter.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "iq/iq_audio_out.h"
#include "iq/iq_pipeline.h"
#include "iq_test_support.h"
#include "sound_power.h"
#include "support/test_support.h"
#include "synth/frames.h"
#include "synth/scenario.h"

namespace {

class Collect : public IqAudioOut {
  public:
    explicit Collect(std::vector<float>& to) : to_(to) {}
    void write(const float* samples, std::size_t count) override {
        to_.insert(to_.end(), samples, samples + count);
    }

  private:
    std::vector<float>& to_;
};

struct OffsetCase {
    const char* name;
    double offsetHz;
};

class VoiceOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(VoiceOffset, TheCallsToneComesThroughClean) {
    synth::Scenario scenario;
    std::string error;
    ASSERT_TRUE(
        synth::parseScenario("0 site 5 1 x3\n0.1 group 4 0x123 300 x3\n3 idle\n", scenario, error))
        << error;
    const auto bits = synth::controlChannelBits(scenario, 9600);
    iqtest::Capture c;
    c.offsetHz = GetParam().offsetHz;
    c.calls.push_back({0, 3, 851612500, 1000, 25});
    const std::string dir = makeTempDir();
    iqtest::writeCapture(dir + "/c.cu8", bits, c);
    std::FILE* f = std::fopen((dir + "/c.cu8").c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<std::uint8_t> bytes(1 << 17);
    std::vector<Iq> block;
    std::vector<float> audio;
    IqPipeline pipeline(iqtest::settingsFor("c.cu8", c), 9600, 0, std::make_unique<Collect>(audio));
    IqUnpacker unpack(IqFormat::Cu8);
    iqVoiceHz = 851612500;
    for (std::size_t n; (n = std::fread(bytes.data(), 1, bytes.size(), f)) > 0;) {
        block.clear();
        unpack.unpack(bytes.data(), n, block);
        pipeline.feed(block.data(), block.size());
    }
    iqVoiceHz = 0;
    std::fclose(f);
    std::filesystem::remove_all(dir);
    EXPECT_NEAR(pipeline.control().correctionHz(), GetParam().offsetHz, 300);
    // Once the correction has settled (the control channel's first second).
    const iqtest::Sound s{16000, audio};
    const double tone = iqtest::tonePower(s, 1000, 1.5, 2.8);
    EXPECT_GT(tone, 0.05);
    EXPECT_GT(tone / iqtest::meanPower(s, 1.5, 2.8), 0.8);
}

INSTANTIATE_TEST_SUITE_P(Captures, VoiceOffset,
                         ::testing::Values(OffsetCase{"FourKilohertzHigh", 4000},
                                           OffsetCase{"FourKilohertzLow", -4000},
                                           OffsetCase{"SixKilohertzHigh", 6000}),
                         [](const ::testing::TestParamInfo<OffsetCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
