// The IQ settings: what each accepts, the defaults, and messages that name
// the setting at fault.
#include "startup/iq_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* const kNames[] = {"TRACKIQ",     "TRACKIQFORMAT", "TRACKIQRATE", "TRACKIQCENTER",
                              "TRACKCCFREQ", "TRACKPPM",      "TRACKGAIN",   "TRACKIQAUDIO"};

class IqSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* n : kNames) unsetenv(n);
    }
};

}  // namespace

TEST_F(IqSettingsTest, NothingNeededWithoutTrackIq) {
    IqSettings s;
    std::string error;
    setenv("TRACKIQRATE", "nonsense", 1);  // read only for an IQ source
    EXPECT_TRUE(readIqSettings(settingsFromEnvironment(), s, error)) << error;
    EXPECT_FALSE(s.enabled());
}

TEST_F(IqSettingsTest, DefaultsForARecordingAndForADevice) {
    setenv("TRACKIQ", "capture.cu8", 1);
    setenv("TRACKCCFREQ", "851.0125", 1);
    IqSettings s;
    std::string error;
    ASSERT_TRUE(readIqSettings(settingsFromEnvironment(), s, error)) << error;
    EXPECT_EQ(s.format, IqFormat::Cu8);
    EXPECT_EQ(s.sampleRate, 2400000);
    EXPECT_EQ(s.controlHz, 851012500);
    EXPECT_EQ(s.centerHz, 851012500);  // a recording: tuned to the control channel
    EXPECT_TRUE(s.autoGain);
    EXPECT_FALSE(s.isDevice());

    setenv("TRACKIQ", "rtltcp:127.0.0.1:1234", 1);
    ASSERT_TRUE(readIqSettings(settingsFromEnvironment(), s, error)) << error;
    EXPECT_TRUE(s.isDevice());
    EXPECT_EQ(s.centerHz, 851012500 + 300000);  // clear of the tuner's centre spike
}

TEST_F(IqSettingsTest, EverySettingRead) {
    setenv("TRACKIQ", "-", 1);
    setenv("TRACKIQFORMAT", "CS16", 1);
    setenv("TRACKIQRATE", "1024000", 1);
    setenv("TRACKIQCENTER", "851.2", 1);
    setenv("TRACKCCFREQ", "851.0125", 1);
    setenv("TRACKPPM", "-12.5", 1);
    setenv("TRACKGAIN", "29.7", 1);
    setenv("TRACKIQAUDIO", "alsa:hw:1", 1);
    IqSettings s;
    std::string error;
    ASSERT_TRUE(readIqSettings(settingsFromEnvironment(), s, error)) << error;
    EXPECT_EQ(s.format, IqFormat::Cs16);
    EXPECT_EQ(s.sampleRate, 1024000);
    EXPECT_EQ(s.centerHz, 851200000);
    EXPECT_EQ(s.ppm, -12.5);
    EXPECT_FALSE(s.autoGain);
    EXPECT_DOUBLE_EQ(s.gainDb, 29.7);
    EXPECT_EQ(s.audio, "alsa:hw:1");
}

struct BadCase {
    const char* name;
    const char* variable;
    const char* value;
    const char* message;  // the start of the error
};

class IqSettingsBad : public IqSettingsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(IqSettingsBad, NameTheSetting) {
    setenv("TRACKIQ", "capture.cu8", 1);
    setenv("TRACKCCFREQ", "851.0125", 1);
    const BadCase c = GetParam();
    if (c.value)
        setenv(c.variable, c.value, 1);
    else
        unsetenv(c.variable);
    IqSettings s;
    std::string error;
    EXPECT_FALSE(readIqSettings(settingsFromEnvironment(), s, error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, IqSettingsBad,
    ::testing::Values(
        BadCase{"noControlChannel", "TRACKCCFREQ", nullptr,
                "TRACKIQ=capture.cu8 needs TRACKCCFREQ"},
        BadCase{"controlNotANumber", "TRACKCCFREQ", "851,0125",
                "TRACKCCFREQ=851,0125: a frequency"},
        BadCase{"controlOutside", "TRACKIQCENTER", "852.3",
                "TRACKCCFREQ=851.0125: the control channel lies outside the capture"},
        BadCase{"controlAtTheEdge", "TRACKIQCENTER", "852.2001",
                "TRACKCCFREQ=851.0125: the control channel lies outside the capture"},
        BadCase{"format", "TRACKIQFORMAT", "s8", "TRACKIQFORMAT=s8: cu8, cs16 or cf32"},
        BadCase{"rateLow", "TRACKIQRATE", "24000", "TRACKIQRATE=24000: samples a second"},
        BadCase{"rateFraction", "TRACKIQRATE", "2400000.5", "TRACKIQRATE=2400000.5"},
        BadCase{"ppm", "TRACKPPM", "2000", "TRACKPPM=2000: the frequency error"},
        BadCase{"gain", "TRACKGAIN", "loud", "TRACKGAIN=loud: auto, or the tuner gain in dB"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });
