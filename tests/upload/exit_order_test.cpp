// The outputs close in the reverse of their opening: a call still on the air
// when the run is quit is ended by the exit, its recording finished by the
// recorder as it closes, and only then do the uploads close, so the server
// still gets it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "output/recording_fixture.h"
#include "output/sound_check.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "upload/stand_in.h"

namespace fs = std::filesystem;
using namespace recording_fixture;

namespace {

TEST(ExitOrder, ACallEndedByTheExitIsRecordedAndUploaded) {
    const std::string dir = makeTempDir();
    ASSERT_TRUE(prepareReplay(dir));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Saved and quit during the last call (PARKS on LCN 4, from 19.5 s to 21 s).
    std::ofstream("keys.txt", std::ios::app) << "20.5 q\n20.6 Q\n";
    stand_in::RdioScanner server("k");
    std::vector<std::string> env;
    std::istringstream words(kReplaySettings);
    for (std::string w; words >> w;) env.push_back(w);
    for (const char* s : {"TRACKRDIOKEY=k", "TRACKRDIOSYSTEM=7"}) env.push_back(s);
    env.push_back("TRACKRDIO=" + server.url());
    ASSERT_EQ(runProgram({std::string(CALLHOUND_BINARY_DIR) + "/callhound"}, env, "out.txt"), 0)
        << soundcheck::slurp("out.txt");
    // The last call's end: by the exit, with its recording named.
    const std::string events = soundcheck::slurp("events.jsonl");
    const auto last = events.rfind("\"call_end\"");
    ASSERT_NE(last, std::string::npos) << events;
    const std::string end = events.substr(last, events.find('\n', last) - last);
    EXPECT_NE(end.find("\"end_reason\":\"closed\""), std::string::npos) << end;
    EXPECT_NE(end.find("221337_0015_2_0120.flac"), std::string::npos) << end;
    // Every recording reached the server, that one with the others.
    std::vector<std::string> recorded, uploaded;
    for (const std::string& f : soundcheck::filesUnder("rec"))
        if (f.size() > 5 && f.compare(f.size() - 5, 5, ".flac") == 0 &&
            f.find(".uploads/") == std::string::npos)
            recorded.push_back(fs::path(f).filename().string());
    for (const auto& u : server.accepted()) uploaded.push_back(u.audioName);
    std::sort(recorded.begin(), recorded.end());
    std::sort(uploaded.begin(), uploaded.end());
    EXPECT_EQ(recorded.size(), std::size(kRecordings));
    EXPECT_EQ(uploaded, recorded) << soundcheck::slurp("out.txt");
    ASSERT_EQ(chdir("/"), 0);
    fs::remove_all(dir);
}

}  // namespace
