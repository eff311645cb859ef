// One dongle for the control channel and the calls: the real program on a
// wideband capture from edacs-synth, TRACKSCAN=IQ, the followed calls'
// audio written to a sound file by the software receiver. Each call is heard
// with its own tone while the follow rules have it, a parked receiver is
// silent, and a call outside the capture is followed on screen but not heard.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "sound_power.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using iqtest::meanPower;
using iqtest::readSound;
using iqtest::Sound;
using iqtest::tonePower;

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

std::string row(const std::string& screen, int n) {
    std::istringstream in(screen);
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
        if (i == n) return line;
    return {};
}

class IqFollow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = makeTempDir();
        const std::string fixture = std::string(CALLHOUND_SOURCE_DIR) + "/tests/iq/follow/";
        for (const char* f : {"0015Sys.txt", "0015Grp.txt"})
            fs::copy_file(fixture + f, dir + "/" + f);
        const std::string bin = CALLHOUND_BINARY_DIR;
        // ROADS' carrier from 1 s to the end, FIRE's from 3 s while its call lasts.
        const std::string synth = bin + "/edacs-synth --iq " + dir +
                                  "/capture.cu8 --iq-rate 1200000 --cc 851.0125 --center "
                                  "851.5125 --cn 20 --call 1:7:851.5125:700 "
                                  "--call 3:4.3:852.0125:1500:25 " +
                                  fixture + "scenario.scn";
        if (std::system(synth.c_str()) != 0) return;
        const std::string run =
            "cd " + dir +
            " && env -i PATH=\"$PATH\" TZ=UTC TRACKSCREEN=none TRACKCLOCK=1700000000 "
            "TRACKSCAN=IQ TRACKIQ=capture.cu8 TRACKIQRATE=1200000 TRACKCCFREQ=851.0125 "
            "TRACKIQCENTER=851.5125 TRACKIQAUDIO=calls.wav TRACKSCREENDUMP=screen.txt "
            "TRACKVOICE=iq TRACKRECORDDIR=rec TRACKRECORDFORMAT=WAV " +
            bin + "/callhound < /dev/null > out.txt 2>&1";
        const int s = std::system(run.c_str());
        status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        sound = readSound(dir + "/calls.wav");
        screen = slurp(dir + "/screen.txt");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static inline std::string dir;
    static inline int status = -1;
    static inline Sound sound;
    static inline std::string screen;
};

}  // namespace

TEST_F(IqFollow, RunsAndWritesTheWholeCapturesTime) {
    ASSERT_EQ(status, 0) << slurp(dir + "/out.txt");
    EXPECT_EQ(sound.rate, 16000);
    // The audio keeps time with the capture (two bytes a sample at 1.2 MS/s).
    const double seconds = static_cast<double>(fs::file_size(dir + "/capture.cu8")) / 2 / 1.2e6;
    EXPECT_NEAR(static_cast<double>(sound.samples.size()) / sound.rate, seconds, 0.01);
}

struct Stretch {
    const char* name;
    double from, to;  // seconds of the capture
    double hz;        // the tone heard, 0 for silence
};

class IqFollowStretch : public IqFollow, public ::testing::WithParamInterface<Stretch> {};

TEST_P(IqFollowStretch, HearsTheFollowedCall) {
    ASSERT_EQ(status, 0) << slurp(dir + "/out.txt");
    const Stretch c = GetParam();
    const double all = meanPower(sound, c.from, c.to);
    if (c.hz == 0) {
        EXPECT_LT(all, 1e-6) << "not silent";
        return;
    }
    const double other = c.hz == 700 ? 1500 : 700;
    const double heard = tonePower(sound, c.hz, c.from, c.to);
    EXPECT_GT(heard, 0.05) << "the tone is faint: " << heard;
    // The call's tone is nearly all that is heard, the other call's none of it.
    EXPECT_GT(heard / all, 0.8);
    EXPECT_LT(tonePower(sound, other, c.from, c.to), heard / 1000);
}

INSTANTIATE_TEST_SUITE_P(Calls, IqFollowStretch,
                         ::testing::Values(
                             // Nothing followed before the first call.
                             Stretch{"beforeTheFirstCall", 0.2, 0.9, 0},
                             // ROADS, the only call.
                             Stretch{"roads", 1.4, 2.9, 700},
                             // FIRE, a better priority, takes over while it lasts.
                             Stretch{"fire", 3.3, 4.2, 1500},
                             // FIRE's carrier has gone (the squelch closes), then its call hangs:
                             // the receiver is parked, and ROADS does not take over.
                             Stretch{"fireHangs", 4.4, 4.9, 0},
                             // RESCUE, better still, lies outside the capture: followed, not heard.
                             Stretch{"rescueOutside", 5.3, 6.8, 0}),
                         [](const ::testing::TestParamInfo<Stretch>& i) {
                             return std::string(i.param.name);
                         });

// The recorder takes the same audio: each call heard is recorded with its
// own tone (the files are named by time, site, channel and group), and a
// call that cannot be heard is not recorded.
TEST_F(IqFollow, RecordsTheCallsItHears) {
    ASSERT_EQ(status, 0) << slurp(dir + "/out.txt");
    std::vector<std::string> roads, fire, rescue;
    if (fs::exists(dir + "/rec"))
        for (const auto& e : fs::recursive_directory_iterator(dir + "/rec")) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".wav") continue;
            if (name.find("_0015_2_0100") != std::string::npos) roads.push_back(e.path());
            if (name.find("_0015_3_0110") != std::string::npos) fire.push_back(e.path());
            if (name.find("_0015_4_0130") != std::string::npos) rescue.push_back(e.path());
        }
    ASSERT_EQ(roads.size(), 1u) << slurp(dir + "/out.txt");
    ASSERT_EQ(fire.size(), 1u);
    // RESCUE, outside the capture, was never heard: no silent file for it.
    EXPECT_TRUE(rescue.empty()) << rescue.front();
    for (const auto& [path, hz, other] :
         {std::tuple{roads[0], 700.0, 1500.0}, std::tuple{fire[0], 1500.0, 700.0}}) {
        const Sound r = readSound(path);
        const double seconds = static_cast<double>(r.samples.size()) / r.rate;
        EXPECT_GT(seconds, 0.5) << path;
        const double heard = tonePower(r, hz, 0, seconds);
        EXPECT_GT(heard, 0.01) << path;
        EXPECT_LT(tonePower(r, other, 0, seconds), heard / 100) << path;
    }
}

// The call outside the capture is on screen like any other, and the
// response line says why it is not heard.
TEST_F(IqFollow, SaysACallOutsideTheCaptureIsNotHeard) {
    ASSERT_EQ(status, 0) << slurp(dir + "/out.txt");
    EXPECT_NE(row(screen, 43).find("854.0125 MHz lies outside the IQ capture: not heard"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("RESCUE"), std::string::npos) << screen;
    EXPECT_NE(row(screen, 1).find("Scanner: IQ"), std::string::npos) << row(screen, 1);
}
