// A replay of the program on a synthesized control channel, in a folder of its
// own with a system file and ID files, for the tests of the outputs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

namespace replay_case {

using nlohmann::json;
namespace fs = std::filesystem;

// Site 21 on LCN 1; a group call on 2, an individual call on 3, a patch, a call on
// LCN 5 (not in the system file), affiliations, an emergency on 4, a second call on
// 2 that is held and let go.
inline std::string scenario() {
    std::ostringstream s;
    s << "0 site 21 1 x3\n";
    for (int i = 1; i <= 15; ++i) s << i << " site 21 1\n";
    s << "1 group 2 0x100 0x201 x3\n";
    for (int k = 1; k <= 8; ++k) s << 1 + 0.25 * k << " groupupdate 2 0x100\n";
    s << "2 individual 3 0x202 0x203 x3\n2.5 indivupdate 3 0x202 x2\n";
    s << "3 patch 0x300 0x100\n3.1 patch 0x300 0x110\n";
    s << "4 group 5 0x110 0x204 x3\n4.5 groupupdate 5 0x110 x2\n";
    s << "5 affiliation 0x205 0x100\n6 affiliation 0x205 0\n";
    s << "7 group 4 0x120 0x206 emergency x3\n7.5 groupupdate 4 0x120 emergency x2\n";
    s << "9 group 2 0x100 0x207 x3\n";
    for (int k = 1; k <= 8; ++k) s << 9 + 0.25 * k << " groupupdate 2 0x100\n";
    s << "16 idle\n";
    return s.str();
}

// Eleven seconds of site 21 with three calls one after another, on LCNs 2, 3
// and 4 at 1, 5 and 9 s, for runs at the recording's own pace.
inline std::string longScenario() {
    std::ostringstream s;
    s << "0 site 21 1 x3\n";
    for (int i = 1; i <= 24; ++i) s << i * 0.5 << " site 21 1\n";
    const int lcns[] = {2, 3, 4};
    for (int c = 0; c < 3; ++c) {
        const double start = 1 + 4 * c;
        s << start << " group " << lcns[c] << ' ' << 0x100 + 0x10 * c << " 0x201 x3\n";
        for (int k = 1; k <= 4; ++k)
            s << start + 0.25 * k << " groupupdate " << lcns[c] << ' ' << 0x100 + 0x10 * c << "\n";
    }
    s << "12.5 idle\n";
    return s.str();
}

// A title with a comma, a backslash, markup, a control byte and a Latin-1 letter.
inline const std::string kHostile = "Fire, North \\ <b>&\x07 Caf\xe9";

class ReplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::ofstream("scenario.txt") << scenario();
        std::ofstream("long.txt") << longScenario();
        ASSERT_EQ(
            runProgram({bin + "/edacs-synth", "-o", "long.edges", "long.txt"}, {}, "synth.out"), 0)
            << fileText("synth.out");
        ASSERT_EQ(
            runProgram({bin + "/edacs-synth", "-o", "rec.edges", "scenario.txt"}, {}, "synth.out"),
            0)
            << fileText("synth.out");
    }
    void TearDown() override {
        ASSERT_EQ(chdir("/"), 0);
        fs::remove_all(dir);
    }
    // One run in a fresh folder `name` of the recording `edges`, started; its process id.
    pid_t startIn(const std::string& name, const std::vector<std::string>& extra,
                  const std::string& edges = "rec.edges") {
        fs::create_directory(dir + "/" + name);
        std::ofstream(dir + "/" + name + "/0015Sys.txt")
            << "Events Test\nMAP=00000000\nPLAN=8\nc  851.0125,1,ffff,0\nc  851.5125,2,ffff,0\n"
            << "c  852.0125,3,ffff,0\nc  852.5125,4,ffff,0\n";
        std::ofstream(dir + "/" + name + "/0015Grp.txt")
            << "0100,14,20,\"" << kHostile << "\",0,0\n0110,12,10,\"FIRE\",0,0\n";
        std::ofstream(dir + "/" + name + "/0015Ids.txt") << "0201,7,0,\"ENGINE\t1\",0,0\n";
        std::ofstream(dir + "/" + name + "/keys.txt") << "9.5 h\n10.5 h\n";
        std::vector<std::string> env = {"TZ=UTC", "TRACKSCREEN=none", "TRACKCLOCK=1700000000",
                                        "TRACKEDGES=" + dir + "/" + edges,
                                        "TRACKSCREENDUMP=screen.txt", "TRACKKEYS=keys.txt",
                                        "TRACKSCAN=AR8000", "TRACKSCANPARK=854",
                                        // A scanner line that cannot be opened: a warning.
                                        "TRACKCOM1=/nonexistent/scanner"};
        env.insert(env.end(), extra.begin(), extra.end());
        const std::string here = dir + "/" + name;
        if (chdir(here.c_str()) != 0) return -1;
        const pid_t pid = startProgram({bin + "/callhound"}, env, "callhound.out");
        if (chdir(dir.c_str()) != 0) return -1;
        return pid;
    }
    // The same, run to its end; its exit status.
    int runIn(const std::string& name, const std::vector<std::string>& extra,
              const std::string& edges = "rec.edges") {
        return waitProgram(startIn(name, extra, edges));
    }
    const std::string bin = CALLHOUND_BINARY_DIR;
    std::string dir;
};

// The events of a JSON lines file.
inline std::vector<json> eventsIn(const std::string& path) {
    std::vector<json> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        try {
            out.push_back(json::parse(line));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
        }
    }
    return out;
}

}  // namespace replay_case
