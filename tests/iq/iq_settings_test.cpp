// The IQ settings: what each accepts, the defaults, and messages that name
// the setting at fault.
#include "startup/iq_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// The first source of a site, and TRACKIQ2 beside it.
Settings twoSources(const std::vector<std::pair<std::string, std::string>>& more) {
    Settings s;
    s.iqSource = "rtltcp:127.0.0.1:1234";
    s.ccFreq = "851.0125";
    s.iqRate = "2048000";
    s.ppm = "3";
    s.gain = "20";
    s.iqMore[2].source = "rtl:1";
    s.iqMore[2].center = "853.5";
    for (const auto& [part, value] : more) {
        Settings::IqMore& m = s.iqMore[part[0] - '0'];
        const std::string name = part.substr(1);
        if (name == "source") m.source = value;
        if (name == "center") m.center = value;
        if (name == "rate") m.rate = value;
        if (name == "format") m.format = value;
        if (name == "gain") m.gain = value;
        if (name == "ppm") m.ppm = value;
    }
    return s;
}

}  // namespace

// A part TRACKIQ2 leaves unset is the first source's; each it sets is its own.
TEST(MoreIqSources, TakeTheFirstSourcesValuesForWhatTheyDoNotSet) {
    IqSettings first, second;
    std::vector<IqSettings> more;
    std::string error;
    Settings s = twoSources({});
    ASSERT_TRUE(readIqSettings(s, first, error)) << error;
    ASSERT_TRUE(readMoreIqSettings(s, first, more, error)) << error;
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].index, 2);
    EXPECT_EQ(iqSettingName(more[0]), "TRACKIQ2");
    EXPECT_EQ(more[0].centerHz, 853500000);
    EXPECT_EQ(more[0].sampleRate, 2048000);
    EXPECT_EQ(more[0].ppm, 3);
    EXPECT_FALSE(more[0].autoGain);
    EXPECT_EQ(more[0].gainDb, 20);

    s = twoSources({{"2rate", "2400000"},
                    {"2ppm", "-1.5"},
                    {"2gain", "auto"},
                    {"2format", "cs16"},
                    {"8source", "soapy:driver=airspy"},
                    {"8center", "855"}});
    ASSERT_TRUE(readMoreIqSettings(s, first, more, error)) << error;
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].sampleRate, 2400000);
    EXPECT_EQ(more[0].ppm, -1.5);
    EXPECT_TRUE(more[0].autoGain);
    EXPECT_EQ(more[0].format, IqFormat::Cs16);
    EXPECT_EQ(iqSettingName(more[1]), "TRACKIQ8");
    EXPECT_EQ(more[1].centerHz, 855000000);
}

// Every part is checked, and its message names it.
TEST(MoreIqSources, BadPartsNameTheirSetting) {
    const struct {
        std::vector<std::pair<std::string, std::string>> more;
        const char* error;
    } cases[] = {
        {{{"2center", ""}},
         "TRACKIQ2=rtl:1 needs TRACKIQ2CENTER, where the capture is tuned in MHz"},
        {{{"2center", "x"}}, "TRACKIQ2CENTER=x: a frequency in MHz, e.g. 851.0125"},
        {{{"2rate", "1000"}}, "TRACKIQ2RATE=1000: samples a second, a whole number from 48000 up"},
        {{{"2format", "u8"}}, "TRACKIQ2FORMAT=u8: cu8, cs16 or cf32"},
        {{{"2gain", "loud"}}, "TRACKIQ2GAIN=loud: auto, or the tuner gain in dB"},
        {{{"2ppm", "5000"}},
         "TRACKIQ2PPM=5000: the frequency error in parts per million, -1000 to 1000"},
        {{{"3center", "852"}}, "TRACKIQ3CENTER=852: there is no TRACKIQ3"},
        {{{"2source", "rtltcp:127.0.0.1:1234"}},
         "TRACKIQ2=rtltcp:127.0.0.1:1234: the same source as TRACKIQ"},
        {{{"3source", "rtl:1"}, {"3center", "855"}}, "TRACKIQ3=rtl:1: the same source as TRACKIQ2"},
    };
    for (const auto& c : cases) {
        Settings s = twoSources(c.more);
        IqSettings first;
        std::vector<IqSettings> more;
        std::string error;
        ASSERT_TRUE(readIqSettings(s, first, error)) << error;
        EXPECT_FALSE(readMoreIqSettings(s, first, more, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}
