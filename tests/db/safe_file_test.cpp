/*
 * Checks that a save either replaces a file completely or leaves the old one as it was. The new
 * content goes into a separate file in the same folder, and commit moves the old file to the .bak
 * name and the new one into place. The order is open, write, commit; once committed or abandoned,
 * the object has nothing left to commit. The last cases run a list's own save against a limit on
 * file size.
 */
#include "db/safe_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "db/desig_lists.h"
#include "db_files.h"
#include "platform/platform_messages.h"

using SafeFileTest = DbFilesTest;

// Only a dot in the last part of the path starts an extension. The dot in "dir.d" does not count,
// so "noext" gets .bak added instead of the folder name being cut.
TEST(BackupName, ReplacesTheLastExtension) {
    EXPECT_EQ(backupName("01a2Grp.txt"), "01a2Grp.bak");
    EXPECT_EQ(backupName("a.b.txt"), "a.b.bak");
    EXPECT_EQ(backupName("dir.d/01a2Sys.txt"), "dir.d/01a2Sys.bak");
    EXPECT_EQ(backupName("dir.d/noext"), "dir.d/noext.bak");
}

TEST_F(SafeFileTest, BackupFileMovesTheOldFileAside) {
    writeFile("f.txt", "old");
    // An earlier backup is already there, so the move has to replace it and not fail on the taken
    // name.
    writeFile("f.bak", "older");
    backupFile("f.txt");
    EXPECT_FALSE(fileExists("f.txt"));
    EXPECT_EQ(readFile("f.bak"), "old");
    backupFile("g.txt");  // nothing to back up: no harm
    // One name in the folder also shows that the call for the missing g.txt made no empty g.bak.
    EXPECT_EQ(folderNames(), std::vector<std::string>{"f.bak"});
}

TEST_F(SafeFileTest, CommitPutsTheNewFileInPlaceAndKeepsTheOldAsBackup) {
    writeFile("f.txt", "old");
    writeFile("f.bak", "older");
    SafeFile out;
    std::FILE* f = out.open("f.txt");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    EXPECT_EQ(readFile("f.txt"), "old");  // untouched until the commit
    // The three are the old file, its backup and the new file still being written.
    EXPECT_EQ(folderNames().size(), 3u);
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(readFile("f.txt"), "new");
    EXPECT_EQ(readFile("f.bak"), "old");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"f.bak", "f.txt"}));
    EXPECT_FALSE(out.commit());  // nothing open any more
}

// With no old file to move aside, a leftover f.bak would pass for the version before this save, so
// commit removes it.
TEST_F(SafeFileTest, FirstSaveDropsAStaleBackup) {
    writeFile("f.bak", "stale");
    SafeFile out;
    std::fputs("new", out.open("f.txt"));
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(readFile("f.txt"), "new");
    EXPECT_FALSE(fileExists("f.bak"));
}

// Two ways to give up are tried in turn: an explicit abandon, after which commit reports false,
// and an object that goes out of scope uncommitted. Neither may leave its partial file behind.
TEST_F(SafeFileTest, AbandonAndDestructorLeaveEverythingAsItWas) {
    writeFile("f.txt", "old");
    writeFile("f.bak", "older");
    {
        SafeFile out;
        std::fputs("new", out.open("f.txt"));
        out.abandon();
        EXPECT_FALSE(out.commit());
    }
    {
        SafeFile out;
        std::fputs("new", out.open("f.txt"));
    }
    EXPECT_EQ(readFile("f.txt"), "old");
    EXPECT_EQ(readFile("f.bak"), "older");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"f.bak", "f.txt"}));
}

TEST_F(SafeFileTest, NewFileKeepsThePermissionsOfTheOld) {
    writeFile("f.txt", "old");
    // A newly created file gets its mode from the creating call and the umask, so 0640 has to be
    // carried over from the old file.
    ASSERT_EQ(chmod("f.txt", 0640), 0);
    SafeFile out;
    std::fputs("new", out.open("f.txt"));
    ASSERT_TRUE(out.commit());
    struct stat st {};
    ASSERT_EQ(stat("f.txt", &st), 0);
    // st_mode also holds the file type; the mask leaves only the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Nothing is kept when the folder itself is gone, and the warning says so.
TEST_F(SafeFileTest, OpenInAMissingFolderFails) {
    // Earlier warnings are cleared so that the newest one can only come from this open.
    clearPlatformWarnings();
    SafeFile out;
    EXPECT_EQ(out.open("nofolder/f.txt"), nullptr);
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(newestPlatformWarning(),
              "nofolder/f.txt not saved (cannot create a file in its folder: No such file or "
              "directory); its folder no longer exists");
}

// The disk fills up half way through a save: the process may write only a few
// bytes more (a file-size limit gives the same write errors as a full disk).
struct FullDiskCase {
    const char* name;
    int entries;  // many: a formatted write fails; few: only the final flush does
    rlim_t byteLimit;
};

class SaveOnFullDisk : public DbFilesTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(SaveOnFullDisk, StopsAndKeepsTheOldData) {
    const FullDiskCase& c = GetParam();
    // File and backup hold different titles, so a save that moved one over the other before
    // failing would show up below.
    writeFile("0001Ids.txt", "0001,7,1,\"Previous save\",0,0\n");
    writeFile("0001Ids.bak", "0001,7,1,\"Save before that\",0,0\n");
    const std::string before = readFile("0001Ids.txt");
    // The limit and the ignored signal stay in the child process, but the folder is shared, so the
    // checks below see what the child left. By default SIGXFSZ ends the process; ignored, it lets
    // the write fail with "File too large". Should save return despite the error, the exit with 0
    // fails the test.
    EXPECT_EXIT(
        {
            noKeyboard();
            std::signal(SIGXFSZ, SIG_IGN);
            DesigList list("0001Ids.txt");
            for (int id = 2; id < 2 + c.entries; ++id)
                list.findOrCreate(static_cast<std::uint16_t>(id), 0)
                    ->setAll(static_cast<std::uint16_t>(id), 7, 1, "New entry", 0, 0);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = c.byteLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
            list.save("0001Ids.txt");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "0001Ids.txt not saved \\(write failed: File too large\\)(.|\n)*export desig, printf "
        "failed!");
    EXPECT_EQ(readFile("0001Ids.txt"), before);
    EXPECT_EQ(readFile("0001Ids.bak"), "0001,7,1,\"Save before that\",0,0\n");
    // Two names only: the partly written file must be gone as well, although the process stopped
    // in the middle of the save.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"0001Ids.bak", "0001Ids.txt"}));
    DesigList list("0001Ids.txt");
    ASSERT_NE(list.find(1), nullptr);
    EXPECT_STREQ(list.find(1)->title, "Previous save");
}

// Ten thousand entries outgrow the stdio buffer, so the error appears while lines are still being
// formatted. Three entries stay in the buffer until the flush, so a save that did not check the
// flush would miss the error.
INSTANTIATE_TEST_SUITE_P(SafeFile, SaveOnFullDisk,
                         ::testing::Values(FullDiskCase{"FailsInAFormattedWrite", 10000, 65536},
                                           FullDiskCase{"FailsInTheFinalFlush", 3, 160}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& i) {
                             return std::string(i.param.name);
                         });
