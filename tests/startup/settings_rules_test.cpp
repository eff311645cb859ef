/*
 * Checks how text from the environment becomes start-up settings, at two levels. The parsing
 * functions are called directly with sample text, and the rule functions run after
 * readLinuxSettings has copied the environment into the global settings. That order matters: a
 * changed variable has no effect on settings until they are read again. The rules write their
 * results to globals that outlive a test, so tests preset them to a value the rule has to change
 * or leave alone, and several put them back at the end.
 */
#include "startup/settings_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "decode/flavour.h"
#include "platform/serial_line.h"
#include "startup/settings.h"
#include "startup/startup.h"

namespace {

// Sets or clears one variable for the length of a test.
class ScopedEnv {
  public:
    // A null value clears the variable, while an empty string leaves it set but empty. The tests
    // depend on that difference.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // The text is copied at once because the setenv or unsetenv below may invalidate the
        // pointer from getenv. A separate flag is needed since a variable that was set but empty
        // also leaves old_ empty.
        if (old) old_ = old, hadOld_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool hadOld_ = false;
};

}  // namespace

// Case is ignored, and text after a colon is too, so "Com3:9600" gives 3. Unset and empty fall
// back to port 1, but text that names no port from 1 to 4 gives 0: "COM22" is not taken for COM2,
// and ":COM2" fails because the name must come first.
TEST(SettingsRules, PortNames) {
    struct Case {
        const char* text;
        int port;
    } cases[] = {
        {nullptr, 1}, {"", 1},     {"COM1", 1}, {"com2:", 2}, {"Com3:9600", 3}, {"COM4", 4},
        {"LPT1", 0},  {"COM5", 0}, {"NONE", 0}, {"COM", 0},   {"COM22", 0},     {":COM2", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portNumberFrom(c.text), c.port) << (c.text ? c.text : "(unset)");
}

TEST(SettingsRules, PortRuleReadsTheVariable) {
    ScopedEnv e("TRACKSCANPORT", "com2:");
    ScopedEnv u("TRACKSLICERPORT", nullptr);
    readLinuxSettings();
    EXPECT_EQ(portRule(settings.trackScanPort), 2);
    EXPECT_EQ(portRule(settings.trackSlicerPort), 1);
}

// Leading blanks and trailing text are tolerated, and 0 means no usable rate. Being a number is
// not enough: "14400" parses cleanly and still gives 0.
TEST(SettingsRules, BaudRates) {
    struct Case {
        const char* text;
        int baud;
    } cases[] = {
        {nullptr, 0}, {"", 0},      {"9600", 9600},     {"9600xyz", 9600},
        {"14400", 0}, {"300", 300}, {"115200", 115200}, {"38400", 38400},
        {"abc", 0},   {"-9600", 0}, {" 19200", 19200},  {"57600 ", 57600},
        {"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(baudFrom(c.text), c.baud) << (c.text ? c.text : "(unset)");
}

TEST(SettingsRules, ParkFrequency) {
    double f = -1;
    EXPECT_TRUE(parkFrom("854.0000", &f));
    EXPECT_DOUBLE_EQ(f, 854.0);
    f = -1;
    // The limit is exclusive, so 1.0 is refused as well as 0.5. The -1 set just before is a value
    // no accepted text can produce, which lets one check after the five refusals cover them
    // together.
    EXPECT_FALSE(parkFrom("0.5", &f));
    EXPECT_FALSE(parkFrom("1.0", &f));
    EXPECT_FALSE(parkFrom("abc", &f));
    EXPECT_FALSE(parkFrom("", &f));
    EXPECT_FALSE(parkFrom(nullptr, &f));
    EXPECT_EQ(f, -1);  // an ignored value leaves the frequency alone

    // The flag starts clear because a refused value does not touch it; left set, it would fail the
    // check after "0.5".
    parkFrequencySet = false;
    parkFrequency = 0;
    {
        ScopedEnv e("TRACKSCANPARK", "0.5");
        readLinuxSettings();
        EXPECT_FALSE(parkRule());
        EXPECT_FALSE(parkFrequencySet);
    }
    {
        ScopedEnv e("TRACKSCANPARK", "851.0125");
        readLinuxSettings();
        EXPECT_TRUE(parkRule());
        EXPECT_DOUBLE_EQ(parkFrequency, 851.0125);
    }
    parkFrequencySet = false;
}

// Pin names match in any case. "RI", empty and unset share the CTS mask 0x10, and just the capital
// in "WantCTS" tells this fallback from a chosen CTS, so the hint comparison must stay
// case-sensitive.
TEST(SettingsRules, SlicerPinAndHint) {
    struct Case {
        const char* text;
        int mask;
        const char* hint;
    } cases[] = {
        {"CTS", 0x10, "wantCTS"}, {"dsr", 0x20, "wantDSR"}, {"Dcd", 0x80, "wantDCD"},
        {"RI", 0x10, "WantCTS"},  {"", 0x10, "WantCTS"},    {nullptr, 0x10, "WantCTS"},
    };
    for (const Case& c : cases) {
        ScopedEnv e("TRACKSLICERPIN", c.text);
        // Both results are cleared so that a value left by the row before cannot pass for this
        // row's.
        slicerPinMask = 0;
        slicerPinHint = "";
        readLinuxSettings();
        pinRule();
        EXPECT_EQ(slicerPinMask.load(), c.mask) << (c.text ? c.text : "(unset)");
        EXPECT_STREQ(slicerPinHint, c.hint) << (c.text ? c.text : "(unset)");
    }
}

TEST(SettingsRules, SlicerMode) {
    EXPECT_EQ(modeFrom("NORMAL"), 0);
    EXPECT_EQ(modeFrom("invert"), 1);
    // The whole word has to match: "inverted" begins with "invert" but still gives the normal
    // mode, 0.
    EXPECT_EQ(modeFrom("inverted"), 0);
    EXPECT_EQ(modeFrom(nullptr), 0);
    ScopedEnv e("TRACKSLICERMODE", "Invert");
    slicerInvert = 0;
    readLinuxSettings();
    modeRule();
    EXPECT_EQ(slicerInvert, 1);
    slicerInvert = 0;
}

TEST(SettingsRules, ScanTypeIsUpperCasedAndCutAt63) {
    std::string longName(100, 'x');
    {
        ScopedEnv e("TRACKSCAN", "ar5000");
        readLinuxSettings();
        scanTypeRule();
        EXPECT_STREQ(scanTypeEnv, "AR5000");
    }
    {
        ScopedEnv e("TRACKSCAN", longName.c_str());
        readLinuxSettings();
        scanTypeRule();
        // 100 characters go in and 63 come out. Building the string reads up to the terminator, so
        // this also shows that the cut text has one.
        EXPECT_EQ(std::string(scanTypeEnv), std::string(63, 'X'));
    }
    ScopedEnv e("TRACKSCAN", nullptr);
    readLinuxSettings();
    scanTypeRule();
    EXPECT_STREQ(scanTypeEnv, "");
}

// Being set is what counts, not the text: "0" and "" both switch their setting. The globals start
// at the opposite of the expected result, so a rule that did nothing would fail.
TEST(SettingsRules, PresenceOnlyCounts) {
    emergencyProcessing = 1;
    allowDigital = 0;
    {
        ScopedEnv a("NOEMERGENCY", "0");
        ScopedEnv b("TRACKDIGITAL", "");
        readLinuxSettings();
        presenceRules();
    }
    EXPECT_EQ(emergencyProcessing, 0);
    EXPECT_EQ(allowDigital, 1);
    emergencyProcessing = 1;
    allowDigital = 0;
    ScopedEnv a("NOEMERGENCY", nullptr);
    ScopedEnv b("TRACKDIGITAL", nullptr);
    readLinuxSettings();
    presenceRules();
    EXPECT_EQ(emergencyProcessing, 1);
    EXPECT_EQ(allowDigital, 0);
}

// The digits "48" side by side select 4800, whether in a folder or in the program name. In
// "/usr/4/8/callhound" a slash parts them, so the rate stays 9600.
TEST(SettingsRules, BitRateFromTheProgramPath) {
    EXPECT_EQ(bitRateFor("/opt/radio48/bin/callhound"), 4800);
    EXPECT_EQ(bitRateFor("./callhound48"), 4800);
    EXPECT_EQ(bitRateFor("/usr/bin/callhound"), 9600);
    EXPECT_EQ(bitRateFor("/usr/4/8/callhound"), 9600);
}

TEST(SettingsRules, LinuxSettings) {
    ScopedEnv a("TRACKCOM2", "/dev/ttyUSB0");
    ScopedEnv b("TRACKCOM3", nullptr);
    ScopedEnv c("TRACKEDGES", "Run/Edges.bin");
    ScopedEnv d("TRACKREPLAY", "realtime");
    ScopedEnv e("TRACKCLOCK", "1700000000");
    ScopedEnv f("TRACKSCREEN", "None");
    ScopedEnv g("TRACKAUDIORATE", "abc");
    ScopedEnv h("TRACKHAMLIBMODEL", "1035");
    ScopedEnv i("TRACKHAMLIBDEV", nullptr);
    ScopedEnv j("TRACKMSGLOG", "Msg.Log");
    readLinuxSettings();
    EXPECT_EQ(settings.comDevice[2], "/dev/ttyUSB0");
    EXPECT_EQ(settings.comDevice[3], "");
    // Hands the device names to the serial layer. An empty entry leaves the built-in name, which
    // counts from zero: COM3 is /dev/ttyS2.
    nameSerialDevices();
    EXPECT_EQ(serialDevicePath(2), "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath(3), "/dev/ttyS2");
    EXPECT_EQ(settings.edgeFileName, "Run/Edges.bin");  // paths keep their case
    EXPECT_EQ(settings.msgLogFileName, "Msg.Log");
    EXPECT_TRUE(settings.replayRealtime);
    EXPECT_TRUE(settings.headless);
    EXPECT_EQ(settings.replayStart, "1700000000");
    EXPECT_EQ(settings.audioRate, "abc");  // judged where the audio source opens
    EXPECT_EQ(settings.hamlibModel, "1035");
    EXPECT_EQ(settings.hamlibDevice, "");

    // These are second objects for variables already held above. Destruction runs in reverse, so k
    // first puts back "1700000000" and e then restores what was there before the test.
    ScopedEnv k("TRACKCLOCK", "soon");
    ScopedEnv l("TRACKSCREEN", "curses");
    ScopedEnv m("TRACKREPLAY", nullptr);
    readLinuxSettings();
    EXPECT_FALSE(settings.headless);
    EXPECT_FALSE(settings.replayRealtime);
    settings = Settings{};
    // The serial layer keeps its own copy of the name, so resetting settings alone would leave
    // COM2 on /dev/ttyUSB0 for later tests.
    nameSerialDevice(2, "");
}

// Every row has a name; the Linux page lists what it offers, and no name twice.
TEST(SettingsRules, TableOfSettings) {
    int count = 0;
    const SettingRow* rows = settingRows(count);
    ASSERT_GT(count, 20);
    for (int i = 0; i < count; ++i) {
        ASSERT_NE(rows[i].name, nullptr);
        for (int j = i + 1; j < count; ++j) EXPECT_STRNE(rows[i].name, rows[j].name);
        if (rows[i].usage) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the usage text begins with a tab.
            EXPECT_EQ(std::string(rows[i].usage).rfind("\t", 0), 0u) << rows[i].name;
            EXPECT_NE(std::string(rows[i].usage).find(rows[i].name), std::string::npos)
                << rows[i].name;
        }
    }
}

namespace {

struct FlavourCase {
    const char* name;
    const char* flavour;
    const char* key;
    bool ok;
    bool ea, keyed;  // as the detector starts
    const char* error;
};

class FlavourSettings : public ::testing::TestWithParam<FlavourCase> {};

// flavourRules checks both texts and configures the shared detector. On refusal the error holds
// the variable, the value as typed and the accepted words, and the detector reads as it does for
// automatic. The final configure call keeps one row's choice from reaching the next.
TEST_P(FlavourSettings, ReachTheDetectorOrAreRefused) {
    const FlavourCase& c = GetParam();
    settings.flavour = c.flavour;
    settings.systemKey = c.key;
    std::string error;
    EXPECT_EQ(flavourRules(error), c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(flavourDetector.extendedAddressing(), c.ea);
    EXPECT_EQ(flavourDetector.keyed(), c.keyed);
    settings.flavour.clear();
    settings.systemKey.clear();
    flavourDetector.configure(FlavourChoice::Auto, KeyChoice::Auto);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FlavourSettings,
    ::testing::Values(FlavourCase{"Unset", "", "", true, false, false, ""},
                      FlavourCase{"AutoAnyCase", "AUTO", "Auto", true, false, false, ""},
                      FlavourCase{"Ea", "ea", "", true, true, false, ""},
                      FlavourCase{"EaWithKey", "EA", "on", true, true, true, ""},
                      FlavourCase{"StandardKeyOff", "standard", "off", true, false, false, ""},
                      FlavourCase{"BadFlavour", "extended", "", false, false, false,
                                  "TRACKFLAVOR=extended: auto, standard or ea"},
                      FlavourCase{"BadKey", "", "yes", false, false, false,
                                  "TRACKESK=yes: auto, on or off"}),
    [](const ::testing::TestParamInfo<FlavourCase>& i) { return std::string(i.param.name); });

}  // namespace
