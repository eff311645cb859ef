// Rewriting a data file without ever leaving a truncated one under its name.
//
//     SafeFile out;
//     FILE* f = out.open("01a2Grp.txt");   // null: could not create the file
//     ... fprintf(f, ...) ...              // on a failed write: out.abandon()
//     if (!out.commit()) ...               // false: the old file is untouched
//
// open() creates a temporary file in the same folder as the final name (so the
// last step is a rename within one file system) and returns it for writing.
// commit() flushes it to the disk (fflush and fsync), keeps the file being
// replaced as the ".bak" backup (the backup too is replaced in one step) and renames
// the new one into place. At every moment the final name holds either the old file
// or the new one, whole; a power cut cannot leave it half written. If anything fails
// before the rename, commit() removes the temporary file, leaves the old file as it
// was and returns false. abandon() (also done by the destructor of an uncommitted
// SafeFile) removes the temporary file.
//
// In a folder where no new file can be created, open() falls back to rewriting the
// file itself, after copying it into its backup where that can be written, and says
// so on standard error; a failed write then puts the backup's bytes back.
//
// A new file takes the permissions of the file it replaces, or the umask default.
#pragma once

#include <cstdio>
#include <string>

class SafeFile {
  public:
    SafeFile() = default;
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    std::FILE* open(const char* finalName);
    bool commit();
    void abandon();
    // The name being written.
    const std::string& name() const { return finalName_; }

  private:
    std::FILE* openInPlace(int createError);
    void failed(int error);

    std::string finalName_;
    std::string tempName_;
    std::FILE* file_ = nullptr;
    bool inPlace_ = false;
    bool backupMade_ = false;
};

// Removes the temporary files that saves of a process no longer running left in
// the folder (a kill during a save); those of a running monitor are kept.
void removeStaleTemporaries(const char* folder);

// Backup name of a data file: the part from the last '.' replaced by ".bak"
// (01a2Grp.txt gives 01a2Grp.bak); a name without extension gets ".bak" added.
std::string backupName(const char* fileName);
