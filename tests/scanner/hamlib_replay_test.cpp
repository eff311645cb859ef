// The program itself, headless, replaying a synthesized control channel at its
// own pace with TRACKSCAN=HAMLIB: the followed calls must reach rigctld's dummy
// rig in order, with the park frequency between them and at the end, and the
// status line must name the scanner. Skipped where rigctld is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rigctld.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// A site on LCN 1 whose site messages keep the message clock going (40 a second),
// and three group calls one after another on LCNs 2, 3 and 4, each heard for a
// second, then left to hang and lapse.
std::string scenario() {
    std::ostringstream s;
    s << "0 site 21 1 x3\n";
    for (int i = 1; i <= 85; ++i) s << i / 10 << '.' << i % 10 << " site 21 1 x4\n";
    const struct {
        double start;
        int lcn, group, caller;
    } calls[] = {{1.0, 2, 0x200, 0x1234}, {3.5, 3, 0x201, 0x1235}, {6.0, 4, 0x202, 0x1236}};
    for (const auto& c : calls) {
        s << c.start << " group " << c.lcn << ' ' << c.group << ' ' << c.caller << " x3\n";
        for (int k = 1; k <= 5; ++k)
            s << c.start + 0.2 * k << " groupupdate " << c.lcn << ' ' << c.group << " x2\n";
    }
    s << "9 idle\n";
    return s.str();
}

// Each frequency the rig server was set to, in order, repeats folded.
Lines frequenciesSet(const std::string& log) {
    Lines out;
    std::istringstream in(log);
    std::string line;
    const std::string mark = "rig_set_freq called";
    while (std::getline(in, line)) {
        if (line.find(mark) == std::string::npos) continue;
        std::size_t at = line.find("freq=");
        if (at == std::string::npos) continue;
        std::string hz = line.substr(at + 5);
        if (out.empty() || out.back() != hz) out.push_back(hz);
    }
    return out;
}

TEST(HamlibReplay, FollowedCallsReachTheRigInOrderAndItParks) {
#ifndef CALLHOUND_HAVE_HAMLIB
    GTEST_SKIP() << "built without Hamlib";
#endif
    std::string program = rigctld::find();
    if (program.empty()) GTEST_SKIP() << "rigctld not installed (Debian package libhamlib-utils)";
    const std::string bin = CALLHOUND_BINARY_DIR;
    std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);

    std::ofstream("scenario.txt") << scenario();
    std::ofstream("0015Sys.txt") << "Test Site\nPLAN=8\n"
                                 << "c  851.0125,1,ffff,0\nc  851.5125,2,ffff,0\n"
                                 << "c  852.0125,3,ffff,0\nc  852.5125,4,ffff,0\n";
    ASSERT_EQ(
        runProgram({bin + "/edacs-synth", "-o", "rec.edges", "scenario.txt"}, {}, "synth.out"), 0)
        << fileText("synth.out");

    rigctld::Server server;
    ASSERT_TRUE(server.start(program, dir + "/rigctld.log"));
    // At its own pace, so that every call lasts as long as on the air and is
    // not overtaken by the next one before the rig has been told.
    int status =
        runProgram({bin + "/callhound"},
                   {"TRACKSCREEN=none", "TRACKEDGES=rec.edges", "TRACKREPLAY=realtime",
                    "TRACKCLOCK=1700000000", "TRACKSCREENDUMP=screen.txt", "TRACKSCAN=hamlib",
                    "TRACKHAMLIBMODEL=2", "TRACKHAMLIBDEV=" + server.address(),
                    "TRACKSCANPORT=NONE", "TRACKSCANPARK=854"},
                   "callhound.out");
    ASSERT_EQ(status, 0) << fileText("callhound.out");
    EXPECT_EQ(server.frequency(), "854000000");
    server.stop();

    EXPECT_EQ(frequenciesSet(fileText("rigctld.log")),
              (Lines{"854000000", "851512500", "854000000", "852012500", "854000000", "852512500",
                     "854000000"}));
    std::string screen = fileText("screen.txt");
    EXPECT_NE(screen.substr(0, screen.find('\n')).find("Scanner: HAMLIB"), std::string::npos)
        << screen;
    EXPECT_EQ(fileText("callhound.out"), "");  // no Hamlib diagnostics on the terminal

    if (chdir("/") != 0) ADD_FAILURE();
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
