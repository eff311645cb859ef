// The real program sends each recorded call to the three servers at once, each
// in the form it documents and with the audio it takes (an M4A made once for
// OpenMHz and Broadcastify, judged by ffprobe and decoded back by ffmpeg), and
// reads each server's final answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "output/ffmpeg_api.h"
#include "output/ffmpeg_check.h"
#include "output/recording_fixture.h"
#include "output/sound_check.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "upload/stand_in.h"

namespace fs = std::filesystem;
using namespace recording_fixture;

namespace {

constexpr const char* kRdioKey = "rdio-key-5f2e";
constexpr const char* kOpenMhzKey = "omhz-key-77a1";
constexpr const char* kBcfyKey = "bcfy-key-0c3d";

struct Servers {
    stand_in::RdioScanner rdio{kRdioKey};
    stand_in::OpenMhz openmhz{"edacs15", kOpenMhzKey};
    stand_in::Broadcastify bcfy{kBcfyKey, "4321"};
};

std::vector<std::string> envFor(Servers& s, const std::string& openmhzKey = kOpenMhzKey) {
    std::vector<std::string> env;
    std::istringstream words(kReplaySettings);
    for (std::string w; words >> w;) env.push_back(w);
    env.push_back("TRACKRDIO=" + s.rdio.url());
    env.push_back(std::string("TRACKRDIOKEY=") + kRdioKey);
    env.push_back("TRACKRDIOSYSTEM=7");
    env.push_back("TRACKOPENMHZ=" + s.openmhz.url() + "/edacs15");
    env.push_back("TRACKOPENMHZKEY=" + openmhzKey);
    env.push_back("TRACKOPENMHZGROUPS=!120");  // PARKS is not sent there
    env.push_back("TRACKBCFY=4321");
    env.push_back(std::string("TRACKBCFYKEY=") + kBcfyKey);
    env.push_back("TRACKBCFYURL=" + s.bcfy.url() + "/call-upload");
    env.push_back("TRACKUPLOADWAIT=20");
    return env;
}

// The tone of an uploaded M4A, decoded back; 0 when it is not AAC in MP4, as
// ffprobe reads it, or does not play for `seconds` (within 0.3 s).
double toneOf(const std::string& dir, const stand_in::Upload& u, double seconds) {
    const std::string path = dir + "/heard.m4a";
    std::ofstream(path, std::ios::binary) << u.audio;
    const ffcheck::Probe p = ffcheck::probe(path);
    if (!p.ok || p.codec != "aac" || p.container.find("m4a") == std::string::npos ||
        std::abs(p.seconds - seconds) > 0.3)
        return 0;
    const auto sound = ffcheck::decoded(path);
    if (!sound.ok || sound.seconds() < 0.5) return 0;
    return soundcheck::strongest(sound.samples, sound.rate, kTones).first;
}

// The tone each group's calls have in the scenario, in the order of their starts.
std::map<std::uint32_t, std::vector<double>> tonesByGroup() {
    std::map<std::uint32_t, std::vector<double>> out;
    for (const Recording& r : kRecordings)
        out[std::stoul(std::string(r.name).substr(14, 4), nullptr, 16)].push_back(r.hz);
    return out;
}

class ServersUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_TRUE(prepareReplay(dir));
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        if (chdir("/") == 0) fs::remove_all(dir);
    }
    std::string out() { return soundcheck::slurp(dir + "/out.txt"); }
    std::string dir;
};

TEST_F(ServersUpload, EachServerTakesEveryCallOnceInItsFormWithAudioItPlays) {
    if (!ffcheck::present()) GTEST_SKIP() << "needs ffmpeg (scripts/setup.sh installs it)";
    Servers s;
    ASSERT_EQ(runProgram({std::string(CALLHOUND_BINARY_DIR) + "/callhound"}, envFor(s), "out.txt"),
              0)
        << out();
    EXPECT_EQ(s.rdio.accepted().size(), std::size(kRecordings)) << out();

    // OpenMHz: M4A under the recording's name, the call's fields; ROADS and
    // FIRE only (TRACKOPENMHZGROUPS).
    auto omhz = s.openmhz.accepted();
    ASSERT_EQ(omhz.size(), 3u) << out();
    std::sort(omhz.begin(), omhz.end(), [](const auto& a, const auto& b) {
        return a.fields.at("start_time") < b.fields.at("start_time");
    });
    auto tones = tonesByGroup();
    std::map<std::uint32_t, std::size_t> seen;
    for (const auto& u : omhz) {
        SCOPED_TRACE(u.audioName);
        EXPECT_EQ(u.audioName.substr(u.audioName.size() - 4), ".m4a");
        EXPECT_EQ(u.audioType, "audio/mp4");
        const std::uint32_t tg = std::stoul(u.fields.at("talkgroup_num"));
        ASSERT_TRUE(tones.count(tg));
        EXPECT_NE(tg, 0x120u);
        EXPECT_EQ(toneOf(dir, u, std::stod(u.fields.at("call_length"))), tones[tg][seen[tg]++]);
        EXPECT_GT(std::stoll(u.fields.at("freq")), 800000000);
        EXPECT_GE(std::stod(u.fields.at("call_length")), 1.0);
        EXPECT_EQ(u.fields.at("api_key"), kOpenMhzKey);
        EXPECT_EQ(nlohmann::json::parse(u.fields.at("source_list")).size(), 1u);
    }
    // Broadcastify: the form, then the audio PUT to the address it answered.
    const auto bcfy = s.bcfy.accepted();
    ASSERT_EQ(bcfy.size(), std::size(kRecordings)) << out();
    for (const auto& u : bcfy) {
        const auto meta = nlohmann::json::parse(u.fields.at("metadata"));
        SCOPED_TRACE(meta.dump());
        EXPECT_EQ(u.audioType, "audio/mp4");
        EXPECT_TRUE(tones.count(meta["talkgroup"].get<std::uint32_t>()));
        EXPECT_GT(toneOf(dir, u, std::stod(u.fields.at("callDuration"))), 0);
        EXPECT_NEAR(std::stod(u.fields.at("callDuration")), meta["call_length"].get<double>(),
                    0.51);
    }
    EXPECT_EQ(s.bcfy.requests(), 2 * static_cast<int>(std::size(kRecordings)));
    // The M4A was made once for both, beside its recording.
    int m4as = 0;
    for (const std::string& f : soundcheck::filesUnder(dir + "/rec/2023-11-14"))
        m4as += f.size() > 4 && f.substr(f.size() - 4) == ".m4a";
    EXPECT_EQ(m4as, static_cast<int>(std::size(kRecordings)));
    for (const char* key : {kRdioKey, kOpenMhzKey, kBcfyKey})
        EXPECT_EQ(out().find(key), std::string::npos) << key;
}

TEST_F(ServersUpload, EachServersFinalAnswerEndsTheCallsUploadThere) {
    Servers s;
    s.bcfy.skipped = {0x100};   // another site sent ROADS' calls
    s.bcfy.rejected = {0x120};  // PARKS is not taken
    ASSERT_EQ(runProgram({std::string(CALLHOUND_BINARY_DIR) + "/callhound"},
                         envFor(s, "not-the-key"), "out.txt"),
              0)
        << out();
    const std::string text = out();
    // OpenMHz's 500 "API Keys do not match!" is final: five tries, none again.
    EXPECT_TRUE(s.openmhz.accepted().empty());
    EXPECT_EQ(s.openmhz.requests(), 3);
    const std::string refused = "(HTTP 500: API Keys do not match!); it is not sent again";
    EXPECT_NE(text.find(refused), std::string::npos) << text;
    EXPECT_EQ(text.find(refused), text.rfind(refused)) << text;
    EXPECT_EQ(text.find("not-the-key"), std::string::npos);
    // Broadcastify: skipped and rejected calls are asked once and never PUT.
    const auto bcfy = s.bcfy.accepted();
    ASSERT_EQ(bcfy.size(), 1u) << text;
    EXPECT_EQ(nlohmann::json::parse(bcfy[0].fields.at("metadata"))["talkgroup"], 0x110);
    EXPECT_EQ(s.bcfy.skips(), 2);
    EXPECT_EQ(s.bcfy.requests(), static_cast<int>(std::size(kRecordings)) + 1);
    EXPECT_NE(text.find("broadcastify: refused the call of group 0120"), std::string::npos) << text;
    // Nothing is left to send anywhere.
    for (const char* server : {"rdio-scanner", "openmhz", "broadcastify"})
        for (const std::string& f : soundcheck::filesUnder(dir + "/rec/.uploads/" + server))
            ADD_FAILURE() << server << " still holds " << f;
}

#ifdef CALLHOUND_HAVE_FFMPEG
// FFmpeg not installed: OpenMHz and Broadcastify are sent MP3, which both
// take, and the start says why, naming the package.
TEST_F(ServersUpload, WithoutFfmpegTheM4aServersAreSentMp3AndToldWhy) {
    Servers s;
    std::vector<std::string> env = envFor(s);
    const std::string library = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    env.push_back(std::string("LD_PRELOAD=") + CALLHOUND_ABSENT_LIBRARY);
    env.push_back("ABSENT_LIBRARIES=" + library);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    ASSERT_EQ(runProgram({std::string(CALLHOUND_BINARY_DIR) + "/callhound"}, env, "out.txt"), 0)
        << out();
    const std::string text = out();
    for (const char* server : {"openmhz", "broadcastify"}) {
        const std::string said = std::string(server) + ": its calls go as MP3, not M4A (";
        EXPECT_NE(text.find(said), std::string::npos) << text;
        EXPECT_EQ(text.find(said), text.rfind(said)) << text;
    }
    EXPECT_NE(text.find("needs the package libavformat" +
                        std::to_string(LIBAVFORMAT_VERSION_MAJOR) + ", which is not installed"),
              std::string::npos)
        << text;
    const auto omhz = s.openmhz.accepted();
    ASSERT_EQ(omhz.size(), 3u) << text;
    const auto tones = tonesByGroup();
    for (const auto& u : omhz) {
        SCOPED_TRACE(u.audioName);
        EXPECT_EQ(u.audioName.substr(u.audioName.size() - 4), ".mp3");
        EXPECT_EQ(u.audioType, "audio/mpeg");
        std::ofstream(dir + "/heard.mp3", std::ios::binary) << u.audio;
        const auto sound = soundcheck::read(dir + "/heard.mp3");
        ASSERT_TRUE(sound.ok);
        const auto& want = tones.at(std::stoul(u.fields.at("talkgroup_num")));
        EXPECT_NE(std::find(want.begin(), want.end(),
                            soundcheck::strongest(sound.samples, sound.rate, kTones).first),
                  want.end());
    }
    const auto bcfy = s.bcfy.accepted();
    ASSERT_EQ(bcfy.size(), std::size(kRecordings)) << text;
    for (const auto& u : bcfy) EXPECT_EQ(u.audioType, "audio/mpeg");
}
#endif

}  // namespace
