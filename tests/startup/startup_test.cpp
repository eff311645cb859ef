/*
 * Runs the program's start-up and clean-up with test serial lines in place of real ones. Variables
 * are set, openFromEnvironment turns them into the global scanner and ports, and the checks look
 * at bytes sent, line states, port registers and interrupt vectors. Because those globals hold one
 * set-up at a time, a test that opens repeatedly deletes the scanner and closes the ports between
 * rounds. Tests that end the process do so in a child, and the parent judges its exit status,
 * error output and files.
 */
#include "startup/startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "hw/com_port.h"
#include "hw/edge_capture.h"
#include "hw/hw_fixture.h"
#include "platform/console.h"
#include "platform/serial_line.h"
#include "scanner/scanner_models.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"
#include "support/test_support.h"
#include "trunk/trunk_sys.h"
#include "trunk/trunk_sys_fixture.h"

namespace {

// Cleared before and after each test. TRACKCOM1 and TRACKSCREENDUMP are missing because they are
// set only inside child processes; a variable set in the parent belongs here, or it would leak
// into later tests.
const char* const kVariables[] = {"TRACKSCAN",       "TRACKSCANPORT",   "TRACKSCANBAUD",
                                  "TRACKSCANPARK",   "TRACKSLICERPORT", "TRACKSLICERPIN",
                                  "TRACKSLICERMODE", "TRACKEDGES",      "TRACKAUDIO"};

// Binary mode keeps the carriage returns that end scanner commands. A file that cannot be opened
// gives an empty string, so callers check the size before cutting pieces out.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StartupTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        resetScreen();
        for (const char* v : kVariables) unsetenv(v);
        // Clearing the variables does not change settings already read from them, so they are read
        // again here, and once more in TearDown.
        readLinuxSettings();
        scanTypeEnv[0] = '\0';
        parkFrequencySet = false;
        parkFrequency = 0.0;
        scanner = nullptr;
        scannerPort = nullptr;
        slicerPort = nullptr;
        trunkSys = nullptr;
        // A death test's child runs SetUp again: it must find the parent's folder.
        const char* inherited = std::getenv("CALLHOUND_STARTUP_TEST_DIR");
        dir_ = inherited ? inherited : makeTempDir();
        setenv("CALLHOUND_STARTUP_TEST_DIR", dir_.c_str(), 1);
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    // The order follows who uses whom: the system was built on the scanner, and the scanner holds
    // a pointer to its port, so the ports go last. A child process ends inside its test body and
    // never gets here, which leaves the folder for the parent to inspect.
    void TearDown() override {
        delete trunkSys;
        trunkSys = nullptr;
        delete scanner;
        scanner = nullptr;
        closePorts();
        for (const char* v : kVariables) unsetenv(v);
        readLinuxSettings();
        // The process steps out of the folder before it is removed.
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
        unsetenv("CALLHOUND_STARTUP_TEST_DIR");
        HwTest::TearDown();
    }
    // The settings as the start-up reads them, then the ports and the scanner.
    static void openFromEnvironment() {
        readLinuxSettings();
        // The device names have to be in place before the ports open, or a TRACKCOM setting would
        // come too late.
        nameSerialDevices();
        openScannerAndSlicer();
    }
    // The child of an exit test: COM1 is a plain file, so its bytes outlive the child.
    void useFileForCom1(const std::string& path) {
        resetPcDevices();
        setenv("TRACKCOM1", path.c_str(), 1);
        // The reset takes the test lines away. COM2 to COM4 get theirs back, while COM1 stays
        // without one so that it opens the path just put in TRACKCOM1.
        for (int c = 2; c <= 4; ++c) attachSerialLine(c, line[c]);
    }

    std::string dir_;
    std::filesystem::path oldDir_;
};

// The name shown tells a choice from a fallback: a known model appears in capitals, whereas an
// unknown, empty or unset one becomes the lower-case "ar8000". "none" is a choice of its own and
// gives a NullScanner.
TEST_F(StartupTest, ModelTableAndItsFallbacks) {
    const struct {
        const char* value;  // null: unset
        const char* shown;
        const std::type_info& type;
    } cases[] = {
        {"ar5000", "AR5000", typeid(AR5000Scanner)}, {"PCR1000", "PCR1000", typeid(PCR1000Scanner)},
        {"bc245", "BC245", typeid(BCScanner)},       {"ar9999", "ar8000", typeid(AR8000Scanner)},
        {"", "ar8000", typeid(AR8000Scanner)},       {nullptr, "ar8000", typeid(AR8000Scanner)},
        {"none", "None", typeid(NullScanner)},
    };
    for (const auto& c : cases) {
        if (c.value)
            setenv("TRACKSCAN", c.value, 1);
        else
            unsetenv("TRACKSCAN");
        openFromEnvironment();
        ASSERT_NE(scanner, nullptr) << (c.value ? c.value : "unset");
        EXPECT_STREQ(scanTypeEnv, c.shown);
        // typeid on the object gives its run-time class, so a base or sibling class would not
        // pass.
        EXPECT_EQ(typeid(*scanner), c.type) << scanTypeEnv;
        delete scanner;
        scanner = nullptr;
        closePorts();
    }
}

TEST_F(StartupTest, NullScannerHasNoPortAndSendsNothing) {
    setenv("TRACKSCAN", "NONE", 1);
    setenv("TRACKSLICERPORT", "NONE", 1);
    openFromEnvironment();
    EXPECT_EQ(scanner->port, nullptr);
    EXPECT_TRUE(line[1]->written().empty());
}

// A usable TRACKSCANBAUD wins over the model's rate, and "9600bps" counts as 9600. An unusable one
// is ignored: 14400 with an AR2700 leaves that model's 4800. An unknown model takes the rate of
// the fallback model, 9600.
TEST_F(StartupTest, BaudFromTheSettingOrTheModelDefault) {
    const struct {
        const char* model;
        const char* baud;  // null: unset
        int expected;
    } cases[] = {{"AR2700", nullptr, 4800}, {"AR8200", nullptr, 19200}, {"AR8200", "9600bps", 9600},
                 {"AR2700", "14400", 4800}, {"junk", nullptr, 9600},    {"R7000", "1200", 1200}};
    setenv("TRACKSLICERPORT", "NONE", 1);
    for (const auto& c : cases) {
        setenv("TRACKSCAN", c.model, 1);
        if (c.baud)
            setenv("TRACKSCANBAUD", c.baud, 1);
        else
            unsetenv("TRACKSCANBAUD");
        openFromEnvironment();
        EXPECT_EQ(line[1]->format().baud, c.expected) << c.model << " " << (c.baud ? c.baud : "");
        delete scanner;
        scanner = nullptr;
        closePorts();
    }
}

// A name that is not a COM port still yields a port object, numbered 0, so scannerPort is not null
// here. The slicer is not drawn along with it and falls back to COM1.
TEST_F(StartupTest, ScannerOnLpt1GetsPortZeroAndSendsNothing) {
    setenv("TRACKSCANPORT", "LPT1", 1);
    setenv("TRACKSCAN", "AR8000", 1);
    openFromEnvironment();
    EXPECT_EQ(scannerPort->portNumber, 0);
    EXPECT_NE(slicerPort, scannerPort);  // the slicer keeps its own COM1
    EXPECT_EQ(slicerPort->portNumber, 1);
    for (int c = 1; c <= 4; ++c) EXPECT_TRUE(line[c]->written().empty()) << c;
}

TEST_F(StartupTest, SharedComNumberGivesOnePortWithTheSlicerSetUp) {
    setenv("TRACKSCANPORT", "COM2", 1);
    setenv("TRACKSLICERPORT", "com2:", 1);
    setenv("TRACKSCAN", "AR8000", 1);
    openFromEnvironment();
    ASSERT_NE(scannerPort, nullptr);
    EXPECT_EQ(slicerPort, scannerPort);
    EXPECT_EQ(scannerPort->portNumber, 2);
    EXPECT_EQ(scanner->port, scannerPort);
    EXPECT_FALSE(line[2]->dtr());  // slicers want DTR low
    EXPECT_TRUE(line[2]->rts());
    // COM2's registers start at 0x2F8: offset 1 enables interrupts and offset 4 is modem control.
    // Port 0x21 is the interrupt controller's mask, where a set bit blocks a line, so bit 3 must
    // be clear for IRQ 3. Hardware interrupts start at vector 8, which puts the handler at 3 + 8 =
    // 11.
    EXPECT_EQ(portIn(0x2F8 + 1), 0x08);     // modem-status interrupt only
    EXPECT_TRUE(portIn(0x2F8 + 4) & 0x08);  // OUT2
    EXPECT_FALSE(portIn(0x21) & 0x08);      // IRQ 3 unmasked
    EXPECT_EQ(getVector(3 + 8), &slicerEdgeHandler);
    const std::vector<std::uint8_t> sent = line[2]->written();
    // The shared port still carries the scanner's commands although its lines are set up for the
    // slicer.
    EXPECT_EQ(std::string(sent.begin(), sent.end()).substr(0, 3), "DD\r");
    closePorts();  // once: a second delete of the shared port would be caught here
    EXPECT_EQ(scannerPort, nullptr);
    EXPECT_EQ(slicerPort, nullptr);
    // Closing undoes the capture set-up: the port raises no interrupts and IRQ 3 is masked again.
    EXPECT_EQ(portIn(0x2F8 + 1), 0x00);
    EXPECT_TRUE(portIn(0x21) & 0x08);
}

TEST_F(StartupTest, SeparatePortsLeaveTheScannerLinesAlone) {
    setenv("TRACKSCANPORT", "COM1", 1);
    setenv("TRACKSLICERPORT", "COM2", 1);
    openFromEnvironment();
    EXPECT_NE(slicerPort, scannerPort);
    EXPECT_TRUE(line[1]->dtr());
    EXPECT_FALSE(line[2]->dtr());
    // COM1 sits at 0x3F8 and uses IRQ 4. With the scanner alone on it, its interrupts stay off and
    // vector 12 stays empty.
    EXPECT_EQ(portIn(0x3F8 + 1), 0x00);
    EXPECT_EQ(portIn(0x2F8 + 1), 0x08);
    EXPECT_EQ(getVector(4 + 8), nullptr);
    EXPECT_EQ(getVector(3 + 8), &slicerEdgeHandler);
}

TEST_F(StartupTest, NoneAsSlicerPortCapturesNothing) {
    setenv("TRACKSLICERPORT", "NONE", 1);
    openFromEnvironment();
    EXPECT_EQ(slicerPort->portNumber, 0);
    EXPECT_NE(slicerPort, scannerPort);
    EXPECT_TRUE(line[1]->dtr());
    // Vectors 8 to 15 are the eight lines of the first interrupt controller, which covers the COM
    // ports' IRQ 3 and IRQ 4.
    for (int v = 8; v < 16; ++v) EXPECT_EQ(getVector(v), nullptr) << v;
    for (int c = 1; c <= 4; ++c) EXPECT_FALSE(captureThreadRunning(c)) << c;
}

// An edge file with no slicer port named gives slicer port 0. When COM2 is named beside an audio
// source the port does open, but no edge handler is installed and its interrupts stay off.
TEST_F(StartupTest, FileSourceReplacesTheSlicerPinUnlessAPortIsNamed) {
    setenv("TRACKEDGES", "run.edges", 1);
    setenv("TRACKSCAN", "AR8000", 1);
    openFromEnvironment();
    EXPECT_EQ(slicerPort->portNumber, 0);
    EXPECT_EQ(scannerPort->portNumber, 1);
    EXPECT_TRUE(line[1]->dtr());
    EXPECT_EQ(getVector(4 + 8), nullptr);
    delete scanner;
    scanner = nullptr;
    closePorts();

    unsetenv("TRACKEDGES");
    setenv("TRACKAUDIO", "udp:7355", 1);
    setenv("TRACKSLICERPORT", "COM2", 1);
    openFromEnvironment();
    EXPECT_EQ(slicerPort->portNumber, 2);
    // The audio already feeds the ring: no second producer on the port.
    EXPECT_EQ(getVector(3 + 8), nullptr);
    EXPECT_EQ(portIn(0x2F8 + 1), 0x00);
}

// A recording or audio input with neither TRACKSCAN nor TRACKSCANPORT drives no
// scanner: the default model's port may have something else on it.
TEST_F(StartupTest, FileSourceOpensNoScannerPortUnlessAScannerIsNamed) {
    const struct {
        const char* source;
        const char* value;
        const char* scan;
        const char* scanPort;
        int port;
    } cases[] = {
        {"TRACKEDGES", "run.edges", nullptr, nullptr, 0},
        {"TRACKAUDIO", "udp:7355", nullptr, nullptr, 0},
        {"TRACKEDGES", "run.edges", "AR8000", nullptr, 1},
        {"TRACKAUDIO", "-", nullptr, "COM2", 2},
    };
    for (const auto& c : cases) {
        // Rows set different variables, so all are cleared first; otherwise TRACKEDGES from the
        // first row would still be set in the second, and AR8000 from the third in the fourth.
        for (const char* v : kVariables) unsetenv(v);
        setenv(c.source, c.value, 1);
        if (c.scan) setenv("TRACKSCAN", c.scan, 1);
        if (c.scanPort) setenv("TRACKSCANPORT", c.scanPort, 1);
        openFromEnvironment();
        EXPECT_EQ(scannerPort->portNumber, c.port) << c.source << " " << (c.scan ? c.scan : "");
        delete scanner;
        scanner = nullptr;
        closePorts();
    }
    // A live run on a hardware slicer keeps the default: COM1.
    for (const char* v : kVariables) unsetenv(v);
    openFromEnvironment();
    EXPECT_EQ(scannerPort->portNumber, 1);
}

TEST_F(StartupTest, ParkFrequencyOnlyForOneNumberAboveOne) {
    const struct {
        const char* value;
        bool parked;
    } cases[] = {{"854", true}, {"854.0125", true}, {"0.5", false}, {"abc", false}, {"", false}};
    setenv("TRACKSLICERPORT", "NONE", 1);
    for (const auto& c : cases) {
        setenv("TRACKSCANPARK", c.value, 1);
        // A refused value leaves the flag as it was, so without this the "0.5" row would inherit
        // the parking of "854.0125".
        parkFrequencySet = false;
        openFromEnvironment();
        EXPECT_EQ(scanner->parkEnabled, c.parked ? 1 : 0) << c.value;
        delete scanner;
        scanner = nullptr;
        closePorts();
    }
    setenv("TRACKSCANPARK", "854", 1);
    openFromEnvironment();
    // The number is rewritten with four decimals, so "854" becomes "854.0000" after the "cdv"
    // prefix.
    EXPECT_STREQ(scanner->parkChannel.freqText, "cdv854.0000");
}

class NoRowsRenderer : public NullRenderer {
  public:
    // Granting zero rows is how this renderer turns down the 43 that setVideoMode wants.
    int requestRows(int) override { return 0; }
};

TEST_F(StartupTest, RefusedTextModeEndsWithStatusOne) {
    // In this style the test binary is started afresh for the child and runs the test from SetUp
    // on, instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);  // the message goes to standard output
            setRenderer(std::make_unique<NoRowsRenderer>());
            setVideoMode();
        },
        ::testing::ExitedWithCode(1), "^Failed to set video modes.\n$");
}

TEST_F(StartupTest, VideoModeHidesTheCursorAndStopsWrapping) {
    setVideoMode();
    EXPECT_EQ(screenRows, 43);
    EXPECT_EQ(screen().cursorShape, 0x2000);
    EXPECT_FALSE(screen().wrap);
}

// The exit tests run in a child process, as the program does: registered clean-up,
// exit, and the evidence left in files or on standard error.

TEST_F(StartupTest, NormalExitParksBeforeTheClosingCommand) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Parent and child both work out this path, and the inherited folder makes it the same file.
    const std::string com1 = dir_ + "/com1.out";
    EXPECT_EXIT(
        {
            useFileForCom1(com1);
            setenv("TRACKSCAN", "AR8000", 1);
            setenv("TRACKSCANPARK", "854", 1);
            setenv("TRACKSLICERPORT", "NONE", 1);
            std::ofstream("1234Sys.txt") << "Sys\nPLAN=8\n  v851.0125,1,ffff,0\n";
            openFromEnvironment();
            trunkSys = new TrunkSys(0x1234, scanner, "E");
            scanner->selectChannel(&trunkSys->channels[0]);
            std::atexit(atExitCleanup);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string bytes = readFile(com1);
    // Frequencies are sent in hertz as ten digits: 851.0125 MHz becomes 0851012500 and the park
    // frequency 854 becomes 0854000000. The order shows the clean-up parking the scanner after the
    // selected channel and before the closing command, which would be no use the other way round.
    const std::string tail = "RF0851012500\rRF0854000000\rEX\r";
    // Stops the test when too little was sent, since the subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(bytes.size(), tail.size()) << bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << bytes;
    EXPECT_EQ(bytes.substr(0, 3), "DD\r");
    // The teardown saved the files.
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/1234Sys.bak"));
}

TEST_F(StartupTest, ScreenDumpShowsTheScreenAsTheRunLeftIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dump = dir_ + "/screen.txt";
    EXPECT_EXIT(
        {
            setenv("TRACKSCREENDUMP", dump.c_str(), 1);
            setenv("TRACKSLICERPORT", "NONE", 1);
            openFromEnvironment();
            trunkSys = new TrunkSys(0x1234, scanner, "E");
            setTextPosition(42, 1);
            outText("menu row");
            std::atexit(atExitCleanup);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(dump);
    std::string lines[44];
    int n = 0;
    while (n < 44 && std::getline(in, lines[n])) ++n;
    ASSERT_EQ(n, 43);
    // Screen rows count from 1 and the array from 0, so row 42 is lines[41].
    EXPECT_EQ(lines[41].substr(0, 8), "menu row");
    // Taken before the teardown: the system is still on the header, and the
    // teardown's "Saved" report has not been written yet.
    EXPECT_EQ(lines[1].substr(0, 11), "SysId: 1234");
    EXPECT_EQ(lines[42].find("Saved"), std::string::npos);
}

TEST_F(StartupTest, CleanupRestoresTheConsoleAndForgetsEverything) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TRACKSLICERPORT", "COM1", 1);
            openFromEnvironment();
            trunkSys = new TrunkSys(0x1234, scanner, "E");
            trunkSys->disableSaving();
            atExitCleanup();
            bool forgotten = !trunkSys && !scanner && !scannerPort && !slicerPort;
            bool console = screen().cursorShape == 0x0707 && screen().wrap && screen().rows() == 25;
            std::fprintf(stderr, "%s %s", forgotten ? "forgotten" : "kept",
                         console ? "restored" : "not restored");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^forgotten restored$");
}

// Prints on shutdown, so a second run of the clean-up would show.
class ShutdownCounter : public NullScanner {
  public:
    void shutdown() override { std::fputs("shutdown;", stderr); }
};

TEST_F(StartupTest, CleanupRunsItsStepsOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scanner = new ShutdownCounter;
            std::atexit(atExitCleanup);
            atExitCleanup();
            scanner = new ShutdownCounter;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^shutdown;$");
}

// Exit handlers run in reverse order of registration. This text therefore shows that the clean-up
// returned and exit went on to the handlers after it.
void reportFinished() {
    std::fputs("clean-up finished\n", stderr);
}

// The failed save ends the process from within saveDatabase, so the clean-up starts while a save
// is still under way. The pattern is anchored at both ends: a second report or a second shutdown
// would not match.
TEST_F(StartupTest, FatalStopWhileSavingEndsOnceAndFinishesTheCleanup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            std::ofstream sys("1234Sys.txt");
            sys << "Sys\nPLAN=8\n";
            for (int lcn = 1; lcn <= 20; ++lcn) sys << "  v851.0125," << lcn << ",ffff,0\n";
            sys.close();
            scanner = new ShutdownCounter;
            trunkSys = new TrunkSys(0x1234, scanner, "E");
            std::atexit(reportFinished);  // runs after the clean-up
            std::atexit(atExitCleanup);
            // No file may grow beyond 200 bytes from here on (room enough for the
            // captured standard error): the system file write fails.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = {};
            small.rlim_cur = small.rlim_max = 200;
            setrlimit(RLIMIT_FSIZE, &small);
            trunkSys->saveDatabase();
        },
        ::testing::ExitedWithCode(1),
        "^1234Sys.txt not saved \\(write failed: File too large\\); the previous version is "
        "kept\ncould not open sys.txt file for write!\nshutdown;clean-up finished\n$");
}

}  // namespace
