// End to end with the real program: lists imported with `callhound import`, then a
// replay of a synthesized site that uses them shows the imported titles and
// frequencies on the screen, in the events and in the recordings' sidecars; two
// sites of one Extended Addressing network replayed one after the other share the
// title given at the first.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The exit status of a shell command run in `dir`, its output in out.txt there.
int run(const std::string& dir, const std::string& command) {
    const std::string line = "cd " + dir + " && " + command + " >>out.txt 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string program() {
    return std::string(CALLHOUND_BINARY_DIR) + "/callhound";
}

// A steady tone for the whole replay: what the scanner hears on every call.
void writeVoice(const std::string& path, double seconds) {
    const int rate = 16000;
    std::vector<std::int16_t> s;
    for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
        s.push_back(
            static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * 600.0 * i / rate))));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_short(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

std::string replay(const std::string& more) {
    return "env -i PATH=\"$PATH\" TZ=UTC TRACKSCREEN=none TRACKCLOCK=1700000000 "
           "TRACKCOM1=scanner.bin TRACKSCAN=AR8000 TRACKSCANPARK=854 TRACKEDGES=site.edges "
           "TRACKSCREENDUMP=screen.txt " +
           more + " " + program() + " </dev/null";
}

std::vector<std::string> linesWith(const std::string& text, const std::string& with) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(with) != std::string::npos) out.push_back(line);
    return out;
}

class ImportThenReplay : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = makeTempDir(); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(ImportThenReplay, ImportedTitlesAndFrequenciesReachTheScreenEventsAndSidecars) {
    // Radio Reference's talkgroups of a standard system (by AFS and decimal),
    // trunk-recorder's unit tags, dsd-fme's channel map in LCN order.
    spit(dir_ + "/talkgroups.csv",
         "Decimal,AFS,Alpha Tag,Mode,Description,Tag,Category\n"
         "193,01-081,\"FD Disp, Main\",A,Fire Dispatch,Fire Dispatch,Fire\n"
         ",02-010,Road Crew,A,Public Works,Public Works,City\n");
    spit(dir_ + "/units.csv", "# radios\n51,Engine 51\n");
    spit(dir_ + "/channels.csv",
         "ChannelNumber(dec),frequency(Hz),note\n1,851012500,default "
         "cc\n2,851512500\n3,852012500\n");
    ASSERT_EQ(run(dir_, program() + " import talkgroups talkgroups.csv 002a"), 0)
        << slurp(dir_ + "/out.txt");
    ASSERT_EQ(run(dir_, program() + " import units units.csv 002a"), 0) << slurp(dir_ + "/out.txt");
    ASSERT_EQ(run(dir_, program() + " import channels channels.csv 002a"), 0)
        << slurp(dir_ + "/out.txt");
    EXPECT_NE(slurp(dir_ + "/out.txt").find("ids from AFS 1, Decimal 1"), std::string::npos);

    // 02-010 is agency 2, fleet 1, subfleet 0: group 0x108.
    spit(dir_ + "/site.scn",
         "0 site 0x2a 1 x3\n1 site 0x2a 1\n2 site 0x2a 1\n3 site 0x2a 1\n4 site 0x2a 1\n"
         "5 site 0x2a 1\n6 site 0x2a 1\n7 site 0x2a 1\n"
         "1 group 3 0x108 0x34 x3\n1.5 groupupdate 3 0x108\n2 groupupdate 3 0x108\n"
         "2.5 groupupdate 3 0x108\n"
         "4 group 2 0xc1 0x33 x3\n4.5 groupupdate 2 0xc1\n5 groupupdate 2 0xc1\n"
         "5.5 groupupdate 2 0xc1\n6 groupupdate 2 0xc1\n6.5 groupupdate 2 0xc1\n"
         "7 groupupdate 2 0xc1\n7.5 groupupdate 2 0xc1\n8 idle\n");
    ASSERT_EQ(run(dir_, std::string(CALLHOUND_BINARY_DIR) + "/edacs-synth -o site.edges site.scn"),
              0);
    writeVoice(dir_ + "/voice.wav", 9);
    ASSERT_EQ(run(dir_, replay("TRACKEVENTS=events.jsonl TRACKVOICE=voice.wav TRACKRECORDDIR=rec")),
              0)
        << slurp(dir_ + "/out.txt");

    // The call on the air at the end: its channel's row, with its frequency and titles.
    const std::string screen = slurp(dir_ + "/screen.txt");
    const auto rows = linesWith(screen, "FD Disp, Main");
    ASSERT_EQ(rows.size(), 1u) << screen;
    EXPECT_EQ(rows[0].rfind("l v851.5125", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("Engine 51"), std::string::npos) << rows[0];
    EXPECT_EQ(linesWith(screen, "852.0125").size(), 1u) << screen;

    const std::string events = slurp(dir_ + "/events.jsonl");
    const auto starts = linesWith(events, "\"kind\":\"call_start\"");
    ASSERT_EQ(starts.size(), 2u) << events;
    EXPECT_NE(starts[0].find("\"destination_title\":\"Road Crew\""), std::string::npos)
        << starts[0];
    EXPECT_NE(starts[0].find("\"frequency\":852.0125"), std::string::npos) << starts[0];
    EXPECT_NE(starts[1].find("\"destination_title\":\"FD Disp, Main\""), std::string::npos)
        << starts[1];
    EXPECT_NE(starts[1].find("\"caller_title\":\"Engine 51\""), std::string::npos) << starts[1];
    EXPECT_NE(starts[1].find("\"frequency\":851.5125"), std::string::npos) << starts[1];

    int sidecars = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "/rec")) {
        if (e.path().extension() != ".json") continue;
        ++sidecars;
        const std::string side = slurp(e.path().string());
        const bool fire = side.find("\"destination\":193") != std::string::npos;
        EXPECT_NE(side.find(fire ? "\"destination_title\":\"FD Disp, Main\""
                                 : "\"destination_title\":\"Road Crew\""),
                  std::string::npos)
            << side;
        EXPECT_NE(side.find(fire ? "\"frequency\":851.5125" : "\"frequency\":852.0125"),
                  std::string::npos)
            << side;
    }
    EXPECT_EQ(sidecars, 2);
    // The exit save keeps the imported lists, now with what was heard.
    EXPECT_NE(slurp(dir_ + "/002aGrp.txt").find("00c1,7,0,\"FD Disp, Main\",6553f1"),
              std::string::npos);
    EXPECT_NE(slurp(dir_ + "/002aSys.txt").find("851.5125,2,"), std::string::npos);
}

// An EA network's second site knows the title given at its first: given in the ID
// dialog at site 243 of 7eeb, saved at exit, shown at site 244 in the next run. A
// title of the previous version's per-site file (870 at 243) is not lost either.
TEST_F(ImportThenReplay, TwoSitesOfANetworkShareTheTitlesGivenAtTheFirst) {
    spit(dir_ + "/7eeb-243Grp.txt", "0366,7,10,\"COUNTY DISPATCH\",0,0\n");
    auto site = [](int number) {
        std::string s = "0 easystem 0x7EEB 1 x3\n0 easite " + std::to_string(number) + " x3\n";
        for (int t = 1; t <= 7; ++t)
            s += std::to_string(t) + " easite " + std::to_string(number) + "\n";
        s += "1 eagroup 2 1123 4461 analog x3\n";
        for (double t = 1.5; t <= 3.6; t += 0.5)
            s += std::to_string(t) + " eagroup 2 1123 4461 analog update\n";
        s += "5 eagroup 3 870 4461 analog x3\n5.5 eagroup 3 870 4461 analog update\n8 idle\n";
        return s;
    };
    // g asks for an id: what it offers is cleared, 1123 typed; Enter opens its title.
    std::string keys = "2 g\n";
    for (int i = 0; i < 5; ++i) keys += "2.02 Backspace\n";
    keys += "2.03 1\n2.03 1\n2.03 2\n2.03 3\n2.05 Enter\n";
    for (const char* k : {"R", "O", "A", "D", "S", "Space", "N", "O", "R", "T", "H"})
        keys += std::string("2.1 ") + k + "\n";
    keys += "2.2 Tab\n2.3 0\n2.3 5\n2.4 0\n2.4 7\n";
    spit(dir_ + "/keys.txt", keys);
    spit(dir_ + "/site.scn", site(243));
    ASSERT_EQ(run(dir_, std::string(CALLHOUND_BINARY_DIR) + "/edacs-synth -o site.edges site.scn"),
              0);
    ASSERT_EQ(run(dir_, replay("TRACKKEYS=keys.txt")), 0) << slurp(dir_ + "/out.txt");
    const std::string names = slurp(dir_ + "/7eeb-Grp.txt");
    EXPECT_NE(names.find("\"ROADS NORTH\""), std::string::npos) << names;
    EXPECT_NE(names.find("\"COUNTY DISPATCH\""), std::string::npos) << names;
    EXPECT_TRUE(fs::exists(dir_ + "/7eeb-243Sys.txt"));

    spit(dir_ + "/site.scn", site(244));
    ASSERT_EQ(run(dir_, std::string(CALLHOUND_BINARY_DIR) + "/edacs-synth -o site.edges site.scn"),
              0);
    ASSERT_EQ(run(dir_, replay("TRACKEVENTS=events.jsonl")), 0) << slurp(dir_ + "/out.txt");
    const std::string screen = slurp(dir_ + "/screen.txt");
    EXPECT_NE(screen.find("ROADS NORTH"), std::string::npos) << screen;
    EXPECT_NE(screen.find("COUNTY DISPATCH"), std::string::npos) << screen;
    EXPECT_NE(screen.find("EA site 244"), std::string::npos) << screen;
    const std::string events = slurp(dir_ + "/events.jsonl");
    EXPECT_NE(events.find("\"destination_title\":\"ROADS NORTH\""), std::string::npos) << events;
    // Each site keeps its own channels and page log.
    EXPECT_TRUE(fs::exists(dir_ + "/7eeb-244Sys.txt"));
    EXPECT_TRUE(fs::exists(dir_ + "/7eeb-244Page.txt"));
    EXPECT_FALSE(fs::exists(dir_ + "/7eeb-244Grp.txt"));
}

}  // namespace

namespace {

struct CommandCase {
    const char* name;
    const char* args;  // after "callhound"
    int status;
    const char* says;  // part of the output
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class ListCommand : public testing::TestWithParam<CommandCase> {};

// The exit statuses, and a dry run that writes nothing.
TEST_P(ListCommand, EndsWithItsStatusAndSaysWhy) {
    const CommandCase& c = GetParam();
    const std::string dir = makeTempDir();
    spit(dir + "/tg.csv", "Decimal,Alpha Tag\n5,Five\n99999,Far\n");
    spit(dir + "/bad.csv", "Decimal,Alpha Tag\nx,Nothing\n");
    EXPECT_EQ(run(dir, program() + " " + c.args), c.status);
    const std::string out = slurp(dir + "/out.txt");
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    const bool writes = std::string(c.args).find("--dry-run") == std::string::npos && c.status == 0;
    EXPECT_EQ(fs::exists(dir + "/002aGrp.txt"), writes);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ListCommand,
    testing::Values(
        CommandCase{"Written", "import talkgroups tg.csv 002a", 0, "written 002aGrp.txt"},
        CommandCase{"DryRun", "import talkgroups tg.csv 002a --dry-run", 0,
                    "line 2: 0005 added as \"Five\""},
        CommandCase{"RowRefused", "import talkgroups tg.csv 002a", 0,
                    "tg.csv line 3: refused: talkgroup 99999 is out of range"},
        CommandCase{"NoRowTaken", "import talkgroups bad.csv 002a", 1, "no row could be taken"},
        CommandCase{"Unreadable", "import talkgroups missing.csv 002a", 1, "missing.csv"},
        CommandCase{"NoSuchSite", "import channels tg.csv 002a-", 2, "channels belong to a site"},
        CommandCase{"BadSystem", "import talkgroups tg.csv 2a", 2, "\"2a\" is not a SYSTEM"},
        CommandCase{"BadKind", "import groups tg.csv 002a", 2, "cannot import \"groups\""},
        CommandCase{"BadOption", "import talkgroups tg.csv 002a --force", 2, "no option --force"},
        CommandCase{"ExportHasNoChannels", "export channels 002a", 2, "cannot export"}),
    [](const testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

// What the program learnt goes out in trunk-recorder's forms, and comes back in.
TEST(ListExport, WritesTrunkRecordersFormsThatImportBack) {
    const std::string dir = makeTempDir();
    spit(dir + "/002aGrp.txt",
         "00c1,7,3,\"Caf\x82, Main\",6553f100,5,193,00C1,,\n0263,7,0,\"?\",0,0\n");
    spit(dir + "/002aIds.txt", "0033,7,0,\"Engine 51\",0,0\n0034,7,0,\"?\",0,0\n");
    ASSERT_EQ(run(dir, program() + " export talkgroups 002a tg.csv"), 0) << slurp(dir + "/out.txt");
    EXPECT_EQ(slurp(dir + "/tg.csv"),
              "Decimal,Hex,Alpha Tag,Mode,Description,Tag,Category,Priority,Last Heard,Hits\n"
              "193,0c1,\"Caf\xC3\xA9, Main\",A,\"Caf\xC3\xA9, Main\",,,3,2023-11-14T22:13:20Z,5\n"
              "611,263,,A,,,,,,0\n");
    ASSERT_EQ(run(dir, "(" + program() + " export units 002a > units.csv)"), 0);  // standard output
    EXPECT_EQ(slurp(dir + "/units.csv"), "51,Engine 51\n");
    ASSERT_EQ(run(dir, program() + " import talkgroups tg.csv 002b"), 0) << slurp(dir + "/out.txt");
    ASSERT_EQ(run(dir, program() + " import units units.csv 002b"), 0) << slurp(dir + "/out.txt");
    EXPECT_NE(slurp(dir + "/002bGrp.txt").find("00c1,7,3,\"Caf\x82, Main\""), std::string::npos);
    EXPECT_NE(slurp(dir + "/002bIds.txt").find("0033,7,0,\"Engine 51\""), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
