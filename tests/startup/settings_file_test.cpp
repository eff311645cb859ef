/*
 * Checks how a settings file gets into the environment, how readSettings turns that into globals,
 * and what is printed when the program stops instead. Tests that end the program run it in a
 * forked child: the parent matches the exit status and standard error, then reads the child's
 * standard output back from stdout.txt. Tests that load a file directly change the environment and
 * globals of the whole test process, so they undo their changes at the end. The loader also
 * remembers the lines of the last file, which loading /dev/null clears.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "startup/settings.h"
#include "startup/settings_rules.h"
#include "support/test_support.h"

namespace {

// A file that does not exist reads as an empty string, so a missing file and an empty one look the
// same to the caller.
std::string readFile(const std::string& name) {
    std::ifstream f(name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The stream closes on return, so the text is on disk before the loader opens it. Binary mode
// keeps carriage returns and a missing last line feed exactly as given.
void writeFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary);
    f << text;
}

// Each test works in a fresh directory; stdin is empty, so no wait can hang.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // No threads here: the forked child keeps this test's directory.
        dir_ = makeTempDir();
        // A fatal failure in SetUp makes googletest skip the test body, so no test writes its
        // files into some other directory.
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    // Runs in the death-test child: the program's output goes to a file.
    static void captureOutput() {
        // Call this only inside an EXPECT_EXIT block, since in the parent it would redirect the
        // test runner's own output. Standard error is left alone because EXPECT_EXIT matches its
        // pattern against it.
        std::freopen("stdout.txt", "w", stdout);
        std::freopen("/dev/null", "r", stdin);
    }
    std::string output() const { return readFile(dir_ + "/stdout.txt"); }
    std::string dir_;
};

}  // namespace

TEST_F(SettingsFile, EntriesReplaceTheEnvironmentAndOddLinesAreSkipped) {
    // Set beforehand so that reading back "ar5000" shows the file winning over the environment.
    // The other two start unset, so their values can only come from the file.
    setenv("TRACKSCAN", "AR8000", 1);
    unsetenv("TRACKSLICERPIN");
    unsetenv("TRACKSLICERMODE");
    writeFile("env.txt",
              "; a comment without an equals sign\n"
              "\n"
              "=ignored\n"
              "TRACKSCAN=ar5000\n"
              "TRACKSLICERPIN=DSR\r\n"
              "TRACKSLICERMODE=invert");  // last line without a line feed
    loadSettingsFile("env.txt");
    EXPECT_STREQ(std::getenv("TRACKSCAN"), "ar5000");
    // The carriage return of the CR LF line end must not become part of the value.
    EXPECT_STREQ(std::getenv("TRACKSLICERPIN"), "DSR");
    EXPECT_STREQ(std::getenv("TRACKSLICERMODE"), "invert");
    unsetenv("TRACKSCAN");
    unsetenv("TRACKSLICERPIN");
    unsetenv("TRACKSLICERMODE");
}

TEST_F(SettingsFile, LongLinesAreTakenInPiecesOf511) {
    // The first piece ends after 511 characters; the rest is a line of its own.
    std::string first = "CHLONG=" + std::string(504, 'x');
    // "CHLONG=" is 7 characters and the filler 504, which makes exactly 511. CHREST=1 follows with
    // no line break, yet arrives as a variable of its own.
    writeFile("env.txt", first + "CHREST=1\n");
    loadSettingsFile("env.txt");
    EXPECT_EQ(std::string(std::getenv("CHLONG")), std::string(504, 'x'));
    EXPECT_STREQ(std::getenv("CHREST"), "1");
    unsetenv("CHLONG");
    unsetenv("CHREST");
}

// A file of 200,000 variables is taken in one step (setenv per variable took
// minutes); later lines replace earlier ones and what the environment held.
TEST_F(SettingsFile, ManyVariablesAllArriveAndTheLastOneWins) {
    setenv("CHMANY0", "before", 1);
    // Loading may put a new array in place of environ, so the old pointer is kept for the
    // clean-up.
    char** before = environ;
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "CHMANY" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "CHMANY7=again\n";
    writeFile("env.txt", text);
    loadSettingsFile("env.txt");
    EXPECT_STREQ(std::getenv("CHMANY0"), "0");
    EXPECT_STREQ(std::getenv("CHMANY7"), "again");
    EXPECT_STREQ(std::getenv("CHMANY199999"), "199999");
    int seen = 0;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "CHMANY", 6) == 0) ++seen;
    // The file has 200,001 entries and CHMANY0 existed before, but there are only 200,000
    // different names. A higher count would mean that a replaced entry was left behind as a
    // duplicate.
    EXPECT_EQ(seen, 200000);

    // Back to the environment as it was, the new one given back (unsetenv one by
    // one would take as long as setenv did).
    std::set<char*> old;
    // The new array may share strings with the old one. Remembering the old pointers tells which
    // strings belong to the loader and may be freed.
    for (char** e = before; *e; ++e) old.insert(*e);
    char** made = environ;
    // Switched back before anything is freed, so environ never points at released memory.
    environ = before;
    for (char** e = made; *e; ++e)
        if (!old.count(*e)) std::free(*e);
    // The strings are released with free and the array with delete[], matching how the loader
    // allocates each. If the loader kept the old array, there is nothing to delete.
    if (made != before) delete[] made;
    // The restored array still holds the CHMANY0=before set at the start.
    unsetenv("CHMANY0");
}

TEST_F(SettingsFile, BlanksAroundTheEqualsSignStopWith33) {
    writeFile("env.txt", "# settings\nTRACKSCAN = AR8000\n");
    // Status 33 sets a bad line apart from a file that cannot be read, which ends with 1. The file
    // name and line number go to standard error, while the line itself and a sample go to standard
    // output.
    EXPECT_EXIT(
        {
            captureOutput();
            loadSettingsFile("env.txt");
        },
        ::testing::ExitedWithCode(33), "env.txt line 2: a blank in the line");
    EXPECT_EQ(output(),
              "bad line in TRACKENV file:\nTRACKSCAN = AR8000\nsample line is:\n"
              "TRACKSCAN=AR8000\nhit return to exit\n");
}

TEST_F(SettingsFile, AFileThatCannotBeOpenedStopsWith1) {
    EXPECT_EXIT(
        {
            captureOutput();
            loadSettingsFile("missing.env");
        },
        ::testing::ExitedWithCode(1), "missing.env: No such file or directory");
    EXPECT_EQ(output(), "hit return to exit\n");
}

TEST_F(SettingsFile, ReadSettingsLoadsTrackenvAndReadsPresence) {
    // The value 0 still turns emergency processing off, because only the presence of NOEMERGENCY
    // counts.
    writeFile("env.txt", "NOEMERGENCY=0\nTRACKEDGES=Rec.edges\n");
    setenv("TRACKENV", "env.txt", 1);
    unsetenv("NOEMERGENCY");
    emergencyProcessing = 1;
    // Nothing in env.txt names a bit rate, so the 4800 expected below depends on this path.
    char arg0[] = "/opt/e48/callhound";
    char* argv[] = {arg0, nullptr};
    readSettings(1, argv);
    EXPECT_EQ(bitRate, 4800);
    EXPECT_EQ(emergencyProcessing, 0);
    EXPECT_EQ(settings.edgeFileName, "Rec.edges");
    // readSettings wrote to globals that later tests in this process share, so they are set back
    // here.
    bitRate = 9600;
    emergencyProcessing = 1;
    settings.edgeFileName.clear();
    unsetenv("TRACKENV");
    unsetenv("NOEMERGENCY");
    unsetenv("TRACKEDGES");
    loadSettingsFile("/dev/null");  // forget the file's lines for the tests after this one
}

namespace {

// Compared byte for byte with the start of the output, so a change to the usage text has to be
// made here too. The first line holds the program path, which the test must pass as argv[0]. Three
// "--more--" prompts divide the text into four pages.
const char kUsage[] =
    "\n/bin/callhound has no arguments.  Parameters are passed via environment\n"
    "\tvariables. (Best to put them in file named by TRACKENV variable)\n"
    "Set TRACKSCAN to:\n"
    "\tPCR1000\t\t38400 bps\n"
    "\tR10\t\t9600 bps\n"
    "\tR7000\t\t9600 bps\n"
    "\tR7100\t\t9600 bps\n"
    "\tR8500\t\t9600 bps\n"
    "\tAR8200\t\t19200 bps\n"
    "\tAR8000\t\t9600 bps\tCR mode\n"
    "\tAR5000\t\t9600 bps\n"
    "\tAR2700\t\t4800 bps\n"
    "\tAR3000\t\t4800 bps\n"
    "\tAR3000A\t\t9600 bps\n"
    "\tKENWOOD\t\t4800 bps\n"
    "\tKENWOOD9600\t9600 bps\n"
    "\tFRG9600\t\t4800 bps\n"
    "\tBC895\t\t9600 bps\n"
    "\tBC245\t\t9600 bps\n"
    "\tOPTOCOM\t\t9600 bps\tOPTOCOM\n"
    "\tOPTO\t\t9600 bps\tOS456/OS535\n"
    "\tNONE\n"
    "\n"
    "--more-- hit return when ready..."
    "Set TRACKSCANPORT to:\n"
    "\tCOM1\t(port 3f8, IRQ 4)\n"
    "\tCOM2\t(port 2f8, IRQ 3)\n"
    "\tCOM3\t(port 3e8, IRQ 4)\n"
    "\tCOM4\t(port 2e8, IRQ 3)\n"
    "\n"
    "Set TRACKSCANBAUD to:\n"
    "\t  300  1200  2400    4800    9600\n"
    "\t19200 38400 57600  115200\n"
    "\n"
    "Set TRACKSLICERPORT to:\n"
    "\tCOM1\t(port 3f8, IRQ 4)\n"
    "\tCOM2\t(port 2f8, IRQ 3)\n"
    "\tCOM3\t(port 3e8, IRQ 4)\n"
    "\tCOM4\t(port 2e8, IRQ 3)\n"
    "\n"
    "Set TRACKSLICERMODE to:\n"
    "\tNORMAL\tInverting not required\n"
    "\tINVERT\tInverting required\n"
    "\n"
    "Set TRACKSLICERPIN to:\n"
    "\tCTS, DSR, or DCD\n"
    "\n"
    "--more-- hit return when ready..."
    "Set TRACKSCANPARK to an unused frequency such as 854.0000\n\n"
    "Set TRACKSCANBAUD only if you need/want to override the default baud rate.\n"
    "Some scanners support only one baud rate, while others (such as the R7000)\n"
    "can be set via switches.  Other scanners, such as the PCR-1000 can be run\n"
    "at different baud rates via serial commands\n"
    "\n"
    "Depending on the scanner and slicer combination, you may or may not be\n"
    "able to use the same COM port for both.  The largest determining factor\n"
    "will be DTR requirements.  The some slicers require DTR low, while scanners\n"
    "like the PCR1000 require DTR high.\n"
    "\nset NOEMERGENCY=1 to suppress special processing of emergency calls (trunking)\n"
    "\nset TRACKDIGITAL=1 to allow the audio scanner to jump to digital calls\n"
    // The Linux settings: a page of their own.
    "--more-- hit return when ready..."
    "On Linux also:\n"
    "\tTRACKSCAN=HAMLIB\tany rig Hamlib knows (TRACKHAMLIBMODEL, TRACKHAMLIBDEV)\n";

}  // namespace

TEST_F(SettingsFile, AnyArgumentPrintsTheUsageAndExits1) {
    char arg0[] = "/bin/callhound";
    char arg1[] = "-h";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EXIT(
        {
            captureOutput();
            readSettings(2, argv);
        },
        ::testing::ExitedWithCode(1), "");
    std::string out = output();
    // sizeof counts the terminating zero, hence the minus one. The check has to be fatal, because
    // substr throws when its start lies beyond the end of a shorter output.
    ASSERT_GE(out.size(), sizeof kUsage - 1);
    EXPECT_EQ(out.substr(0, sizeof kUsage - 1), kUsage);
    // The Linux settings follow on their page.
    std::string linuxPart = out.substr(sizeof kUsage - 1);
    // The line feed and tab in front tie each name to the start of an indented line, so a mention
    // in running text does not count.
    for (const char* name : {"TRACKCOM1", "TRACKEDGES", "TRACKRECORD", "TRACKREPLAY", "TRACKCLOCK",
                             "TRACKSCREEN", "TRACKSCREENDUMP", "TRACKKEYS", "TRACKMSGLOG",
                             "TRACKAUDIO", "TRACKAUDIORATE", "TRACKHAMLIBMODEL", "TRACKHAMLIBDEV"})
        EXPECT_NE(linuxPart.find(std::string("\n\t") + name), std::string::npos) << name;
}

TEST_F(SettingsFile, EachUsagePageWaitsForItsOwnReturn) {
    // Three Returns are taken, one per page before the last; what follows stays unread.
    writeFile("keys.txt", "\nabc\r\nrest");
    // The first wait takes the line feed, the second "abc" and the carriage return, the third the
    // line feed after it. A CR LF pair therefore counts as two Returns, and "rest" is left.
    EXPECT_EXIT(
        {
            std::freopen("stdout.txt", "w", stdout);
            std::freopen("keys.txt", "r", stdin);
            std::atexit([] {
                // printUsage ends the program itself, so only an exit handler can still look at
                // what remains on standard input.
                std::FILE* f = std::fopen("left.txt", "w");
                for (int c; (c = std::fgetc(stdin)) != EOF;) std::fputc(c, f);
                std::fclose(f);
            });
            printUsage("/bin/callhound");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readFile(dir_ + "/left.txt"), "rest");
}

// --help and --version answer at once with status 0; with no keyboard at all
// (standard input closed) nothing waits for Return.
TEST_F(SettingsFile, HelpAndVersionExitZeroWithoutPaging) {
    const struct {
        const char* arg;
        const char* wanted;
    } cases[] = {
        {"--help", "man callhound"},
        {"--help", "TRACKAUDIO=-"},
        {"--version", "callhound " CALLHOUND_VERSION "\n"},
    };
    for (const auto& c : cases) {
        char arg0[] = "/bin/callhound";
        // argv needs writable characters, so the literal is copied into a string that outlives the
        // call.
        std::string arg1 = c.arg;
        char* argv[] = {arg0, arg1.data(), nullptr};
        EXPECT_EXIT(
            {
                captureOutput();
                readSettings(2, argv);
            },
            ::testing::ExitedWithCode(0), "")
            << c.arg;
        // Each child opens stdout.txt for writing and so empties it; text from the case before
        // cannot satisfy this one.
        std::string out = output();
        EXPECT_NE(out.find(c.wanted), std::string::npos) << c.arg << ": " << out;
        EXPECT_EQ(out.find("--more--"), std::string::npos) << c.arg;
    }
}

// --help is special only as the sole argument. With a second one the paged usage appears and the
// status is 1.
TEST_F(SettingsFile, OtherArgumentsKeepTheUsagePages) {
    char arg0[] = "/bin/callhound";
    char arg1[] = "--help";
    char arg2[] = "more";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    EXPECT_EXIT(
        {
            captureOutput();
            readSettings(3, argv);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_NE(output().find("--more--"), std::string::npos);
}

// A folder, or a file without read permission, is not read as an empty file:
// the run stops with the file and the reason.
TEST_F(SettingsFile, AFileThatCannotBeReadStopsWith1) {
    // On Linux a folder can be opened for reading and fails only at the first read, so this case
    // depends on the loader noticing read errors as well as open errors.
    ASSERT_EQ(mkdir("folder.env", 0755), 0);
    EXPECT_EXIT(
        {
            captureOutput();
            loadSettingsFile("folder.env");
        },
        ::testing::ExitedWithCode(1), "folder.env: Is a directory");
    EXPECT_EQ(output(), "hit return to exit\n");
    if (geteuid() != 0) {  // root reads whatever the permissions say
        writeFile("locked.env", "TRACKSCAN=AR8000\n");
        ASSERT_EQ(chmod("locked.env", 0), 0);
        EXPECT_EXIT(
            {
                captureOutput();
                loadSettingsFile("locked.env");
            },
            ::testing::ExitedWithCode(1), "locked.env: Permission denied");
    }
}

TEST_F(SettingsFile, TheLineNumberCountsEveryLineOfTheFile) {
    writeFile("env.txt", "# one\n\nTRACKSCAN=AR8000\r\n; four\nTRACKSCANPORT=COM1 \n");
    EXPECT_EXIT(
        {
            captureOutput();
            loadSettingsFile("env.txt");
        },
        ::testing::ExitedWithCode(33), "env.txt line 5: a blank in the line");
}
