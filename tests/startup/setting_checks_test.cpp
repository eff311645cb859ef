// Each settings mistake gives a warning that names the setting, the value, what
// is used instead and what is accepted; the run goes on with the old fallback.
#include "startup/setting_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "startup/linux_settings.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"
#include "support/test_support.h"

namespace {

// One row of the table below. The label also becomes the test's name, so it has to be unique and
// made of letters, digits or underscores, as googletest requires.
struct Mistake {
    const char* label;
    const char* name;
    const char* value;
    const char* says;  // part of the warning; null: no warning
};

// googletest finds this through the argument's namespace, so it has to stay beside Mistake.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Mistake& m, std::ostream* os) {
    *os << m.label;
}

class SettingMistakes : public testing::TestWithParam<Mistake> {
  protected:
    // Runs after a failed or early-ended test as well. The variable is removed first, so that the
    // second read finds it gone and the mistake does not reach the next case.
    void TearDown() override {
        unsetenv(GetParam().name);
        readLinuxSettings();
    }
};

TEST_P(SettingMistakes, WarnOnceAndNameWhatIsUsed) {
    const Mistake& m = GetParam();
    setenv(m.name, m.value, 1);
    std::vector<std::string> w = settingWarnings();
    // Collects only the warnings that begin with this setting's name and an equals sign, since the
    // environment of the test run may cause others. The equals sign keeps TRACKSCAN from also
    // matching a warning that starts with TRACKSCANBAUD=.
    std::string mine;
    for (const std::string& text : w)
        if (text.rfind(std::string(m.name) + "=", 0) == 0) mine += text;
    // For an accepted value, an empty collection is the whole check.
    if (!m.says) {
        EXPECT_EQ(mine, "");
        return;
    }
    // The warning has to open with the setting as it was typed, for example "TRACKSCANPORT=LPT1:
    // ". The fragment from the table may follow anywhere after that.
    EXPECT_EQ(mine.rfind(std::string(m.name) + "=" + m.value + ": ", 0), 0u) << mine;
    EXPECT_NE(mine.find(m.says), std::string::npos) << mine;
}

// Rows with a null text pin what must stay accepted: any letter case, a colon after the port, a
// device path, and a rate followed by letters. NOEMERGENCY=0 does warn, because the variable's
// presence counts and not its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingMistakes,
    testing::Values(Mistake{"UnknownModel", "TRACKSCAN", "AR9000",
                            "not a scanner model; AR8000 is used (accepted: PCR1000, R10"},
                    Mistake{"KnownModelAnyCase", "TRACKSCAN", "ar5000", nullptr},
                    Mistake{"HamlibModel", "TRACKSCAN", "hamlib", nullptr},
                    Mistake{"PortLpt", "TRACKSCANPORT", "LPT1",
                            "not a port; no port is used (accepted: COM1 to COM4, a device"},
                    Mistake{"PortWithColon", "TRACKSCANPORT", "com2:", nullptr},
                    Mistake{"PortDevice", "TRACKSCANPORT", "/dev/ttyUSB0", nullptr},
                    Mistake{"SlicerPortNone", "TRACKSLICERPORT", "NONE", nullptr},
                    Mistake{"SlicerPortTypo", "TRACKSLICERPORT", "COMM1", "not a port"},
                    Mistake{"RateNotOffered", "TRACKSCANBAUD", "14400",
                            "the scanner model's own rate is used (accepted: 300, 1200"},
                    Mistake{"RateWithLetters", "TRACKSCANBAUD", "9600xyz", nullptr},
                    Mistake{"ParkTooLow", "TRACKSCANPARK", "0.5",
                            "not a frequency in MHz above 1; the scanner is not parked"},
                    Mistake{"ParkText", "TRACKSCANPARK", "park", "not a frequency"},
                    Mistake{"PinRi", "TRACKSLICERPIN", "RI",
                            "CTS is used (accepted: CTS, DSR, DCD)"},
                    Mistake{"PinAnyCase", "TRACKSLICERPIN", "dcd", nullptr},
                    Mistake{"ModeInverted", "TRACKSLICERMODE", "inverted",
                            "NORMAL is used (accepted: NORMAL, INVERT)"},
                    Mistake{"ReplayFast", "TRACKREPLAY", "fast", "(accepted: REALTIME)"},
                    Mistake{"ScreenOff", "TRACKSCREEN", "off", "(accepted: NONE)"},
                    Mistake{"HamlibModelText", "TRACKHAMLIBMODEL", "abc",
                            "not a Hamlib rig model number; 2 (rigctld over the network) is used"},
                    Mistake{"HamlibModelNumber", "TRACKHAMLIBMODEL", "1035", nullptr},
                    Mistake{"NoEmergencyZero", "NOEMERGENCY", "0", "it is on all the same"},
                    Mistake{"DigitalOne", "TRACKDIGITAL", "1", nullptr}),
    [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.label); });

// The fallbacks themselves stay as they were.
TEST(SettingMistakes, TheOldFallbacksStillHold) {
    // Zero stands for "no port" here and for "the model's own rate" in the next check, in line
    // with the warnings in the table above.
    EXPECT_EQ(portNumberFrom("LPT1"), 0);
    EXPECT_EQ(baudFrom("14400"), 0);
    double f = 0;
    EXPECT_FALSE(parkFrom("0.5", &f));
    // An unknown pin gets the CTS entry, so the mask and the hint have to change together if that
    // fallback ever does.
    EXPECT_EQ(pinFrom("RI").mask, 0x10);
    EXPECT_STREQ(pinFrom("RI").hint, "WantCTS");
    EXPECT_EQ(modeFrom("inverted"), 0);
}

// The slips cover extra, missing and swapped letters and lower case. TRACKAUDIOATE is one letter
// short of TRACKAUDIORATE but three longer than TRACKAUDIO, so the longer name wins. TRACKWEATHER
// is close to nothing and gives an empty answer.
TEST(SettingNames, ASlipIsAnsweredWithTheNearestName) {
    const struct {
        const char* typed;
        const char* nearest;
    } cases[] = {
        {"TRACKSCANER", "TRACKSCAN"},        {"TRACKSCNAPORT", "TRACKSCANPORT"},
        {"trackaudio", "TRACKAUDIO"},        {"TRACKAUDIOATE", "TRACKAUDIORATE"},
        {"TRACKSLICEPIN", "TRACKSLICERPIN"}, {"TRACKWEATHER", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestSettingName(c.typed), c.nearest) << c.typed;
}

TEST(SettingNames, UnknownNamesInTheEnvironmentAndTheFileAreNamed) {
    setenv("TRACKSCANER", "AR8000", 1);
    std::vector<std::string> w = settingWarnings();
    // Removed as soon as the warnings are taken, so that the second half sees only the slip from
    // the file.
    unsetenv("TRACKSCANER");
    bool found = false;
    for (const std::string& text : w)
        found |= text == "TRACKSCANER is not a setting of callhound (did you mean TRACKSCAN?)";
    EXPECT_TRUE(found);

    const std::string dir = makeTempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream("env.txt") << "# settings\nTRACKSLICRPIN=DSR\nTRACKSCANBAUD=14400\n";
    loadSettingsFile("env.txt");
    w = settingWarnings();
    // Loading put the file's entries into this process's environment, so they have to be taken out
    // by hand.
    unsetenv("TRACKSLICRPIN");
    unsetenv("TRACKSCANBAUD");
    std::string all;
    for (const std::string& text : w) all += text + "\n";
    EXPECT_NE(all.find("env.txt line 2: TRACKSLICRPIN is not a setting of callhound (did you mean "
                       "TRACKSLICERPIN?)\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("env.txt line 3: TRACKSCANBAUD=14400: not a rate offered"),
              std::string::npos)
        << all;
    loadSettingsFile("/dev/null");  // forget the file's lines
    // Leaves the directory before it is deleted; otherwise later tests would run in a working
    // directory that no longer exists.
    if (chdir("/") != 0) ADD_FAILURE();
    std::system(("rm -rf " + dir).c_str());
}

// TRACKSCANPORT and TRACKSLICERPORT also take a device: it becomes the COM port
// that has it, or the first one free.
TEST(SettingPorts, ADeviceNameChoosesAComPort) {
    // A null input leaves that variable unset. The last two fields are the devices expected for
    // COM1 and COM2, empty where none is recorded.
    const struct {
        const char* scanPort;
        const char* slicerPort;
        const char* com2;
        const char* wantScan;
        const char* wantSlicer;
        const char* device1;
        const char* device2;
    } cases[] = {
        {"/dev/ttyUSB0", nullptr, nullptr, "COM1", "", "/dev/ttyUSB0", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB1", nullptr, "COM1", "COM2", "/dev/ttyUSB0", "/dev/ttyUSB1"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", nullptr, "COM1", "COM1", "/dev/ttyUSB0", ""},
        {"/dev/ttyACM0", nullptr, "/dev/ttyACM0", "COM2", "", "", "/dev/ttyACM0"},
        {"/dev/ttyS1", nullptr, nullptr, "COM2", "", "", ""},
        {"COM3", "/dev/ttyUSB1", nullptr, "COM3", "COM1", "/dev/ttyUSB1", ""},
    };
    // Two settings naming one device share a port, and a device already given by TRACKCOM2 keeps
    // COM2. /dev/ttyS1 maps to COM2 with no device recorded. With COM3 taken by name, the slicer's
    // device gets COM1.
    for (const auto& c : cases) {
        if (c.scanPort) setenv("TRACKSCANPORT", c.scanPort, 1);
        if (c.slicerPort) setenv("TRACKSLICERPORT", c.slicerPort, 1);
        if (c.com2) setenv("TRACKCOM2", c.com2, 1);
        Settings s = settingsFromEnvironment();
        // The settings are already held in s, so the variables can go before the checks and the
        // next row starts without them.
        unsetenv("TRACKSCANPORT");
        unsetenv("TRACKSLICERPORT");
        unsetenv("TRACKCOM2");
        EXPECT_EQ(s.trackScanPort, c.wantScan) << c.scanPort;
        EXPECT_EQ(s.trackSlicerPort, c.wantSlicer) << c.scanPort;
        EXPECT_EQ(s.comDevice[1], c.device1) << c.scanPort;
        EXPECT_EQ(s.comDevice[2], c.device2) << c.scanPort;
    }
}

}  // namespace

namespace {

// Every setting the README and the man page name is in the table, so that
// setting it gives no "is not a setting" warning.
TEST(SettingNames, EveryDocumentedSettingIsKnown) {
    for (const char* doc : {"/README.md", "/docs/callhound.1"}) {
        std::ifstream in(std::string(CALLHOUND_SOURCE_DIR) + doc);
        // Stops here if a document is missing, since an empty text would hold no names and pass
        // unnoticed.
        ASSERT_TRUE(in) << doc;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at = text.find("TRACK"); at != std::string::npos;
             at = text.find("TRACK", at + 1)) {
            // Takes capitals and digits only, so "TRACKSCAN=AR8000" gives TRACKSCAN, and TRACKCOMn
            // stops at its small letter. The casts matter because these functions are undefined
            // for negative char values, which UTF-8 text can contain.
            std::size_t end = at;
            while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                                         std::isdigit(static_cast<unsigned char>(text[end]))))
                ++end;
            const std::string name = text.substr(at, end - at);
            // TRACKCOMn, "TRACK*" names, the slip the README shows
            if (name == "TRACK" || name == "TRACKCOM" || name == "TRACKSCANER") continue;
            // A known name is its own nearest name; an unknown one would give a different name or
            // an empty string.
            EXPECT_EQ(nearestSettingName(name), name) << doc << " names " << name;
        }
    }
}

}  // namespace
