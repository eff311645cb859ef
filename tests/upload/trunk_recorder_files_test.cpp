// TRACKRECORDNAMES=trunk-recorder: the real program's recordings under
// trunk-recorder's names with its call JSON, read back field by field as
// rdio-scanner's folder watch (type trunk-recorder) and trunk-recorder's
// documents describe them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "output/recording_fixture.h"
#include "output/sound_check.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace recording_fixture;
using nlohmann::json;

namespace {

class TrunkRecorderFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = makeTempDir();
        status = runReplay(dir, "", "scenario.scn",
                           "TRACKRECORDNAMES=trunk-recorder TRACKRECORDFORMAT=wav");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    static inline std::string dir;
    static inline int status = -1;
};

// A field of the type the format gives it (numbers as JSON numbers, as the
// folder watch's reader switches on them).
void expectNumber(const json& j, const char* key) {
    ASSERT_TRUE(j.contains(key)) << key << " in " << j.dump();
    EXPECT_TRUE(j[key].is_number()) << key << " in " << j.dump();
}
void expectText(const json& j, const char* key) {
    ASSERT_TRUE(j.contains(key)) << key << " in " << j.dump();
    EXPECT_TRUE(j[key].is_string()) << key << " in " << j.dump();
}

TEST_F(TrunkRecorderFiles, EachCallIsAWavAndItsCallJsonUnderTrunkRecordersNameAndFolders) {
    ASSERT_EQ(status, 0) << soundcheck::slurp(dir + "/out.txt");
    // trunk-recorder's tree: SHORTNAME/YYYY/M/D, and nothing in the program's day folders.
    const std::string day = dir + "/rec/0015/2023/11/14/";
    EXPECT_FALSE(fs::exists(dir + "/rec/2023-11-14")) << soundcheck::slurp(dir + "/out.txt");
    const std::regex name(R"((\d+)-(\d+)_(\d+)-call_(\d+)\.wav)");
    std::vector<std::string> wavs;
    for (const std::string& f : soundcheck::filesUnder(day))
        if (f.size() > 4 && f.substr(f.size() - 4) == ".wav") wavs.push_back(f);
    ASSERT_EQ(wavs.size(), std::size(kRecordings)) << soundcheck::slurp(dir + "/out.txt");

    // By start time, as the program's own names sort them.
    std::vector<std::pair<long long, std::string>> byStart;
    for (const std::string& w : wavs) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(w, m, name)) << w;
        byStart.emplace_back(std::stoll(m[2]), w);
    }
    std::sort(byStart.begin(), byStart.end());
    std::set<std::string> callNumbers;
    for (std::size_t i = 0; i < byStart.size(); ++i) {
        const std::string& wav = byStart[i].second;
        const Recording& r = kRecordings[i];
        SCOPED_TRACE(wav);
        std::smatch m;
        std::regex_match(wav, m, name);
        callNumbers.insert(m[4]);
        const std::string stem = wav.substr(0, wav.size() - 4);
        const json j = json::parse(soundcheck::slurp(day + stem + ".json"), nullptr, false);
        ASSERT_TRUE(j.is_object());

        // What rdio-scanner's folder watch reads of it.
        expectNumber(j, "freq");
        expectNumber(j, "start_time");
        expectNumber(j, "talkgroup");
        expectText(j, "talkgroup_tag");
        ASSERT_TRUE(j["freqList"].is_array());
        ASSERT_EQ(j["freqList"].size(), 1u);
        for (const char* k : {"error_count", "freq", "len", "pos", "spike_count"})
            expectNumber(j["freqList"][0], k);
        ASSERT_TRUE(j["srcList"].is_array());
        ASSERT_FALSE(j["srcList"].empty());
        for (const json& s : j["srcList"]) {
            expectNumber(s, "pos");
            expectNumber(s, "src");
            expectText(s, "tag");
            expectNumber(s, "time");
        }
        // The rest of trunk-recorder's call JSON.
        for (const char* k : {"stop_time", "call_length", "emergency", "encrypted", "priority"})
            expectNumber(j, k);
        for (const char* k : {"talkgroup_description", "talkgroup_group", "talkgroup_group_tag",
                              "audio_type", "short_name"})
            expectText(j, k);
        EXPECT_EQ(j["audio_type"], "analog");
        EXPECT_EQ(j["short_name"], "0015");
        EXPECT_EQ(j["emergency"], r.emergency ? 1 : 0);
        EXPECT_EQ(j["encrypted"], 0);

        // The name and the JSON say the same call.
        EXPECT_EQ(std::to_string(j["talkgroup"].get<long long>()), m[1].str());
        EXPECT_EQ(std::to_string(j["start_time"].get<long long>()), m[2].str());
        EXPECT_EQ(std::to_string(j["freq"].get<long long>()), m[3].str());
        EXPECT_EQ(j["freqList"][0]["freq"], j["freq"]);
        EXPECT_EQ(std::to_string(j["talkgroup"].get<int>()),
                  std::to_string(std::stoi(std::string(r.name).substr(14, 4), nullptr, 16)));
        EXPECT_GT(j["freq"].get<long long>(), 800000000);
        // Its times are those of the audio, in whole seconds.
        const auto sound = soundcheck::read(day + wav);
        ASSERT_TRUE(sound.ok);
        EXPECT_EQ(soundcheck::strongest(sound.samples, sound.rate, kTones).first, r.hz);
        EXPECT_NEAR(j["call_length"].get<double>(), sound.seconds(), 0.51);
        EXPECT_NEAR(j["freqList"][0]["len"].get<double>(), sound.seconds(), 0.01);
        EXPECT_NEAR(j["stop_time"].get<double>() - j["start_time"].get<double>(), sound.seconds(),
                    1.01);
        for (const json& s : j["srcList"]) {
            EXPECT_GE(s["pos"].get<double>(), 0);
            EXPECT_LE(s["pos"].get<double>(), sound.seconds());
            EXPECT_GT(s["src"].get<long long>(), 0);
        }
    }
    // One call number for each call.
    EXPECT_EQ(callNumbers.size(), byStart.size());
}

}  // namespace
