// Saving under faults: a full disk, a read-only folder, a failing rename or sync,
// no hard links, a backup name that cannot be used. Whatever fails, every data
// file holds its previous version or its whole new one (with the previous one
// as .bak), no temporary file is left, and standard error says what failed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "db/desig_lists.h"
#include "db/safe_file.h"
#include "fault_injection.h"
#include "trunk/trunk_sys_fixture.h"

namespace {

struct DataFile {
    const char* name;
    const char* previous;  // the file before the save
    const char* older;     // its .bak before the save
    const char* newMark;   // text only the new version holds
};

const DataFile kFiles[] = {
    {"00a1Grp.txt", "0101,7,1,\"Old group\",0,0\n", "0101,7,1,\"Older group\",0,0\n", "New group"},
    {"00a1Ids.txt", "0033,7,1,\"Old radio\",0,0\n", "0033,7,1,\"Older radio\",0,0\n", "New radio"},
    {"00a1Sys.txt", "Old name\nc  851.0125,1,ffff,2\n", "Older name\n", "OPTIONS="},
    {"00a1Ptch.txt", "0300,7,1,\"Old patch\",0,0\n", "0300,7,1,\"Older patch\",0,0\n", "New patch"},
};

std::string bakOf(const std::string& name) {
    return name.substr(0, name.rfind('.')) + ".bak";
}

struct FaultCase {
    const char* name;
    std::function<void()> inject;  // in the child, just before the save
    const char* stopText;          // the system's fatal stop text
    const char* reason;            // what standard error says about the cause
    int filesSaved;                // kFiles saved before the failure, in save order
    int radios = 1;
};

// The four data files and their backups in a fresh folder.
class SavedFiles : public TrunkSysFixture {
  protected:
    void SetUp() override {
        TrunkSysFixture::SetUp();
        for (const DataFile& f : kFiles) {
            writeFile(f.name, f.previous);
            writeFile(bakOf(f.name), f.older);
        }
    }
    void TearDown() override {
        chmod(".", 0700);
        TrunkSysFixture::TearDown();
    }
};

class SaveUnderFaults : public SavedFiles, public ::testing::WithParamInterface<FaultCase> {};

// The save of the group, radio, system and patch files with something new in each.
void saveWithNewData(const FaultCase& c) {
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
    std::signal(SIGXFSZ, SIG_IGN);
    TrunkSys t(0xa1, nullptr, "E");
    t.groups->findOrCreate(0x102, 0)->setAll(0x102, 7, 1, "New group", 0, 0);
    for (int id = 0x1000; id < 0x1000 + c.radios; ++id)
        t.radios->findOrCreate(std::uint16_t(id), 0)
            ->setAll(std::uint16_t(id), 7, 1, "New radio", 0, 0);
    t.patches->findOrCreate(0x301, 0)->setAll(0x301, 7, 1, "New patch", 0, 0);
    t.channels[0].freqText[2] = 'v';  // seen carrying voice: the channel is written
    c.inject();
    t.saveDatabase();
    t.disableSaving();
    std::exit(0);
}

TEST_P(SaveUnderFaults, KeepsEveryFileWholeAndSaysWhatFailed) {
    const FaultCase& c = GetParam();
    EXPECT_EXIT(saveWithNewData(c), ::testing::ExitedWithCode(1),
                std::string(c.reason) + "(.|\n)*" + c.stopText + "!");
    for (int i = 0; i < 4; ++i) {
        const DataFile& f = kFiles[i];
        SCOPED_TRACE(f.name);
        const std::string now = readFile(f.name), bak = readFile(bakOf(f.name));
        if (i < c.filesSaved) {
            EXPECT_NE(now.find(f.newMark), std::string::npos) << now;
            EXPECT_EQ(bak, f.previous);
        } else {
            EXPECT_EQ(now, f.previous);
            // The backup may be gone when the old file had been moved aside and back.
            EXPECT_TRUE(bak == f.previous || bak == f.older || !exists(bakOf(f.name))) << bak;
        }
    }
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

void limitFileSize(rlim_t bytes) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

void readOnlyFolder() {
    chmod(".", 0555);
    // Permissions do not bind the super-user: the save runs as nobody then.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::abort();
}

// The data files and their backups with these permissions.
void filesWith(mode_t fileMode, mode_t backupMode) {
    for (const DataFile& f : kFiles) {
        chmod(f.name, fileMode);
        chmod(bakOf(f.name).c_str(), backupMode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveUnderFaults,
    ::testing::Values(
        FaultCase{"DiskFullInTheRadioFile", [] { limitFileSize(4096); },
                  "export desig, printf failed",
                  "00a1Ids.txt not saved \\(write failed: File too large", 1, 2000},
        FaultCase{"ReadOnlyFolderAndFiles",
                  [] {
                      filesWith(0444, 0444);
                      readOnlyFolder();
                  },
                  "open of group file for write failed",
                  "00a1Grp.txt not saved \\(cannot create a file in its folder: Permission denied",
                  0},
        FaultCase{"DiskFullWritingInPlace",
                  [] {
                      filesWith(0666, 0666);
                      readOnlyFolder();
                      limitFileSize(4096);
                  },
                  "export desig, printf failed",
                  "00a1Ids.txt not saved \\(write failed: File too large\\); the previous", 1,
                  2000},
        FaultCase{"RenameOntoTheSystemFileFails", [] { injectedFaults.renameOnto = "Sys.txt"; },
                  "could not open sys.txt file for write",
                  "00a1Sys.txt not saved \\(rename failed: Input/output error", 2},
        FaultCase{"NoHardLinksAndRenameOntoThePatchFileFails",
                  [] {
                      injectedFaults.noHardLinks = true;
                      injectedFaults.renameOnto = "Ptch.txt";
                  },
                  "export desig, printf failed",
                  "00a1Ptch.txt not saved \\(rename failed: Input/output error", 3},
        FaultCase{"SyncOfTheGroupFileFails", [] { injectedFaults.syncOf = "Grp.txt"; },
                  "export desig, printf failed",
                  "00a1Grp.txt not saved \\(write failed: Input/output error", 0}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A folder that takes no new file but whose files can be written: the save
// rewrites each file in place, its old version copied into the backup where the
// backup can be written.
struct InPlaceCase {
    const char* name;
    mode_t backupMode;
    bool backupKept;  // the backup held the previous version afterwards
    const char* says;
};

class SaveInPlace : public SavedFiles, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(SaveInPlace, WritesEveryFileInPlaceWhenTheFolderTakesNoNewFile) {
    const InPlaceCase& c = GetParam();
    const mode_t backupMode = c.backupMode;
    EXPECT_EXIT(saveWithNewData(FaultCase{"",
                                          [backupMode] {
                                              filesWith(0666, backupMode);
                                              readOnlyFolder();
                                          },
                                          "", "", 4}),
                ::testing::ExitedWithCode(0), c.says);
    for (const DataFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        EXPECT_NE(readFile(f.name).find(f.newMark), std::string::npos);
        EXPECT_EQ(readFile(bakOf(f.name)), c.backupKept ? f.previous : f.older);
    }
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveInPlace,
    ::testing::Values(InPlaceCase{"WritableBackups", 0666, true,
                                  "00a1Grp.txt written in place \\(cannot create a file in its "
                                  "folder: Permission denied\\)\n"},
                      InPlaceCase{"ReadOnlyBackups", 0444, false,
                                  "00a1Grp.txt written in place \\(cannot create a file in its "
                                  "folder: Permission denied\\); no backup made: Permission "
                                  "denied"}),
    [](const ::testing::TestParamInfo<InPlaceCase>& i) { return std::string(i.param.name); });

// A save killed (SIGKILL) just before each of its steps in turn: every data file
// holds its previous or its whole new version, every backup is there, and the
// temporary files left behind go at the next start.
using SaveKilled = SavedFiles;

TEST_F(SaveKilled, LeavesWholeFilesAndBackupsAtEveryStep) {
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        for (const DataFile& f : kFiles) {
            // A backup may be a second link to the file: both get new inodes.
            std::filesystem::remove(f.name);
            std::filesystem::remove(bakOf(f.name));
            writeFile(f.name, f.previous);
            writeFile(bakOf(f.name), f.older);
        }
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            injectedFaults.killAtCall = step;
            saveWithNewData(FaultCase{"", [] {}, "", "", 4, 300});
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        for (const DataFile& f : kFiles) {
            SCOPED_TRACE(f.name);
            const std::string now = readFile(f.name);
            ASSERT_TRUE(exists(bakOf(f.name)));
            const std::string bak = readFile(bakOf(f.name));
            if (now == f.previous) {
                EXPECT_TRUE(bak == f.older || bak == f.previous) << bak;
            } else {
                EXPECT_NE(now.find(f.newMark), std::string::npos) << now;
                EXPECT_EQ(now.back(), '\n');  // whole
                EXPECT_EQ(bak, f.previous);
            }
        }
        removeStaleTemporaries(".");
        for (const auto& e : std::filesystem::directory_iterator("."))
            EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
        if (WIFEXITED(status)) break;  // the save ran out of steps before the kill
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    EXPECT_GT(step, 12);  // four files, each with several steps
}

TEST_F(SaveKilled, TemporariesOfARunningMonitorAndOtherFilesStay) {
    pid_t alive = fork();
    ASSERT_GE(alive, 0);
    if (alive == 0) {
        pause();
        _exit(0);
    }
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string running = "00a1Grp.txt.tmp" + std::to_string(alive) + "-0";
    const std::string gone = "00a1Grp.txt.tmp" + std::to_string(dead) + "-0";
    const std::string goneBackup = "00a1Ids.bak.tmp" + std::to_string(dead) + "-3";
    const std::string hexLetters = "00abcd.txt.tmp" + std::to_string(dead) + "-2";  // 00abc, d
    // An EA network's names and a site's system file.
    const std::string goneNetwork = "7eeb-Grp.txt.tmp" + std::to_string(dead) + "-0";
    const std::string goneSite = "7eeb-243Sys.txt.tmp" + std::to_string(dead) + "-1";
    const std::string runningSite = "7eeb-243Sys.txt.tmp" + std::to_string(alive) + "-0";
    const std::string others[] = {"notes.txt.tmp" + std::to_string(dead) + "-0",
                                  "00a1Grp.txt.tmp",
                                  "00a1Grp.txt.tmpx-0",
                                  "7eeb-x-Grp.txt.tmp" + std::to_string(dead) + "-0",
                                  "00a1Grp.txt.tmp" + std::to_string(dead) + "-",
                                  "00a1G1p.txt.tmp" + std::to_string(dead) + "-0",
                                  "00a1Grp.csv.tmp" + std::to_string(dead) + "-0",
                                  "00a1Grp.txt.tmp" + std::to_string(dead) + "-0x"};
    for (const std::string& n :
         {running, gone, goneBackup, hexLetters, goneNetwork, goneSite, runningSite})
        writeFile(n, "x");
    for (const std::string& n : others) writeFile(n, "x");
    std::filesystem::create_directory("00a1Sys.txt.tmp" + std::to_string(dead) + "-1");
    removeStaleTemporaries(".");
    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);
    EXPECT_TRUE(exists(running));
    EXPECT_FALSE(exists(gone));
    EXPECT_FALSE(exists(goneBackup));
    EXPECT_FALSE(exists(hexLetters));
    EXPECT_FALSE(exists(goneNetwork));
    EXPECT_FALSE(exists(goneSite));
    EXPECT_TRUE(exists(runningSite));
    for (const std::string& n : others) EXPECT_TRUE(exists(n)) << n;
    EXPECT_TRUE(exists("00a1Sys.txt.tmp" + std::to_string(dead) + "-1"));  // not a file
}

class SaveWithUnusableBackupName : public TrunkSysFixture {};

// The backup name is taken by a folder, so the old file can neither be linked
// nor moved there; the new file must still never leave the name empty.
TEST_F(SaveWithUnusableBackupName, KeepsTheOldFileWhenTheNewOneCannotBePlaced) {
    writeFile("00a1Grp.txt", "0101,7,1,\"Old group\",0,0\n");
    std::filesystem::create_directories("00a1Grp.bak/inside");
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/null", "r", stdin)) std::abort();
            GroupList groups("00a1Grp.txt");
            groups.findOrCreate(0x102, 0)->setAll(0x102, 7, 1, "New group", 0, 0);
            injectedFaults.renameOnto = "Grp.txt";
            groups.save("00a1Grp.txt");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "no backup made(.|\n)*rename failed(.|\n)*export desig, printf failed!");
    EXPECT_EQ(readFile("00a1Grp.txt"), "0101,7,1,\"Old group\",0,0\n");
}

TEST_F(SaveWithUnusableBackupName, SavesWithoutABackupAndSaysSo) {
    writeFile("00a1Grp.txt", "0101,7,1,\"Old group\",0,0\n");
    std::filesystem::create_directories("00a1Grp.bak/inside");
    testing::internal::CaptureStderr();
    {
        GroupList groups("00a1Grp.txt");
        groups.findOrCreate(0x102, 0)->setAll(0x102, 7, 1, "New group", 0, 0);
        groups.save("00a1Grp.txt");
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("00a1Grp.txt: no backup made"),
              std::string::npos);
    GroupList again("00a1Grp.txt");
    ASSERT_NE(again.find(0x102), nullptr);
    EXPECT_STREQ(again.find(0x101)->title, "Old group");
}

}  // namespace

namespace {

// Every rename of a save is made durable: the file's data is synced before it takes
// its name, and its folder is synced after the rename (else a power cut can bring
// back the old name, or neither).
TEST_F(SavedFiles, EachRenameIsFollowedByItsFolderSync) {
    fileSteps = FileSteps{};
    fileSteps.recording = true;
    {
        TrunkSys t(0xa1, nullptr, "E");
        t.groups->findOrCreate(0x102, 0)->setAll(0x102, 7, 1, "New group", 0, 0);
        t.radios->findOrCreate(0x1000, 0)->setAll(0x1000, 7, 1, "New radio", 0, 0);
        t.patches->findOrCreate(0x301, 0)->setAll(0x301, 7, 1, "New patch", 0, 0);
        t.channels[0].freqText[2] = 'v';
        t.saveDatabase();
        t.disableSaving();
    }
    fileSteps.recording = false;
    const std::vector<std::string> steps = fileSteps.steps;
    const std::string folder = std::filesystem::canonical(".").string();
    int finalRenames = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].rfind("rename ", 0) != 0) continue;
        const std::string target = steps[i].substr(7);
        SCOPED_TRACE(target);
        EXPECT_EQ(target.rfind(folder + "/", 0), 0u);
        bool folderSynced = false;
        for (std::size_t j = i + 1; j < steps.size() && !folderSynced; ++j)
            folderSynced = steps[j] == "fsync " + folder;
        EXPECT_TRUE(folderSynced);
        if (target.size() < 4 || target.compare(target.size() - 4, 4, ".txt") != 0) continue;
        ++finalRenames;
        bool dataSynced = false;
        for (std::size_t j = 0; j < i && !dataSynced; ++j)
            dataSynced = steps[j].rfind("fsync " + target + ".tmp", 0) == 0;
        EXPECT_TRUE(dataSynced);
    }
    EXPECT_EQ(finalRenames, 4);  // the group, radio, system and patch files
}

}  // namespace
