#include "db/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "db/desig_lists.h"
#include "platform/platform_messages.h"

namespace {

// Makes the renames themselves durable; a folder that cannot be synced (some
// network file systems) still has the data of the file itself on disk.
void syncFolderOf(const std::string& fileName) {
    std::string::size_type slash = fileName.rfind('/');
    std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// What a save that failed leaves: the previous version where there is one, or
// nothing, saying so when the folder itself has gone.
std::string whatIsLeft(const std::string& fileName) {
    if (::access(fileName.c_str(), F_OK) == 0) return "; the previous version is kept";
    std::string::size_type slash = fileName.rfind('/');
    std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "; its folder no longer exists";
    return "";
}

// The system's own stop texts do not say why a file could not be written; this
// does, on standard error, with what is left of it.
void reportFailure(const std::string& fileName, const char* step, int error) {
    platformWarning(fileName + " not saved (" + step + ": " + std::strerror(error) + ")" +
                    whatIsLeft(fileName));
}

// Temporary names carry the process id, so two monitors in one folder never share
// one and a later start can tell the leftovers of a dead process.
std::string temporaryName(const std::string& fileName, int attempt) {
    return fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

// Copies the bytes of `from` into `to`, opened with `flags` (plus O_WRONLY), and syncs
// them. Returns 0 or the errno of the failing step.
int copyFile(const std::string& from, const std::string& to, int flags) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    ::fstat(in, &st);
    int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | flags, st.st_mode & 07777);
    if (out < 0) {
        int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR) error = errno;
            if (w > 0) done += w;
        }
        if (error) break;
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    return error;
}

// Makes `backup` hold the file now under `fileName` in one step, so a backup is
// there at every moment: a second link to the file (or, without hard links, a copy
// of it) under a temporary name, renamed onto the backup. Returns 0, ENOENT when
// there is no file to back up, or the errno of the failing step.
int replaceBackup(const std::string& fileName, const std::string& backup) {
    std::string temp;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temp = temporaryName(backup, attempt);
        error = ::link(fileName.c_str(), temp.c_str()) == 0 ? 0 : errno;
        if (error != 0 && error != EEXIST && error != ENOENT)
            error = copyFile(fileName, temp, O_CREAT | O_EXCL);
    }
    if (error != 0) return error;
    if (std::rename(temp.c_str(), backup.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
    }
    return error;
}

}  // namespace

std::string backupName(const char* fileName) {
    std::string name(fileName);
    std::string::size_type slash = name.rfind('/');
    std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    return name + ".bak";
}

void backupFile(const char* fileName) {
    std::string backup = backupName(fileName);
    // Each step may fail harmlessly: a first save has nothing to back up.
    std::remove(backup.c_str());
    std::rename(fileName, backup.c_str());
    std::remove(fileName);
}

SafeFile::~SafeFile() {
    abandon();
}

std::FILE* SafeFile::open(const char* finalName) {
    abandon();
    finalName_ = finalName;
    struct stat old {};
    bool replacing = ::stat(finalName, &old) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName_ = temporaryName(finalName_, attempt);
        int fd = ::open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            tempName_.clear();
            return openInPlace(errno);
        }
        if (replacing) ::fchmod(fd, old.st_mode & 07777);
        file_ = ::fdopen(fd, "w");
        if (!file_) {
            ::close(fd);
            ::unlink(tempName_.c_str());
            break;
        }
        return file_;
    }
    tempName_.clear();
    return nullptr;
}

// A folder that takes no new file (read-only, or out of inodes) may still let its
// files be rewritten: the old one is copied into its backup first where that can be
// written, then the file itself is rewritten. A crash meanwhile can leave it
// truncated, which is why this is only the fallback.
std::FILE* SafeFile::openInPlace(int createError) {
    const std::string why =
        std::string("cannot create a file in its folder: ") + std::strerror(createError);
    const std::string backup = backupName(finalName_.c_str());
    int backupError = copyFile(finalName_, backup, O_CREAT | O_TRUNC);
    backupMade_ = backupError == 0;
    int fd = ::open(finalName_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || !(file_ = ::fdopen(fd, "w"))) {
        if (fd >= 0) ::close(fd);
        platformWarning(finalName_ + " not saved (" + why + ")" + whatIsLeft(finalName_));
        return nullptr;
    }
    inPlace_ = true;
    platformWarning(finalName_ + " written in place (" + why + ")" +
                    (backupMade_ || backupError == ENOENT
                         ? std::string()
                         : "; no backup made: " + std::string(std::strerror(backupError))));
    return file_;
}

void SafeFile::abandon() {
    if (file_) {
        // Only an unfinished write is still open here: the caller saw it fail.
        int error = errno;
        std::fclose(file_);
        file_ = nullptr;
        failed(error ? error : EIO);
    }
    if (!tempName_.empty()) {
        ::unlink(tempName_.c_str());
        tempName_.clear();
    }
    inPlace_ = false;
}

// A write that failed: a temporary file leaves the old one as it was; a file
// rewritten in place gets its old bytes back from the backup where there is one.
void SafeFile::failed(int error) {
    if (!inPlace_) {
        reportFailure(finalName_, "write failed", error);
        return;
    }
    inPlace_ = false;
    const std::string backup = backupName(finalName_.c_str());
    if (backupMade_ && copyFile(backup, finalName_, O_TRUNC) == 0)
        reportFailure(finalName_, "write failed", error);
    else
        platformWarning(finalName_ + " not saved (write failed: " + std::strerror(error) +
                        "); the file may be incomplete");
}

bool SafeFile::commit() {
    if (!file_) return false;
    bool written = std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(fileno(file_)) == 0;
    // fclose reports what the buffer could not write, so it is checked too.
    int error = written ? 0 : errno;
    if (std::fclose(file_) != 0 && written) {
        written = false;
        error = errno;
    }
    file_ = nullptr;
    if (!written) {
        failed(error ? error : EIO);
        abandon();
        return false;
    }
    if (inPlace_) {
        inPlace_ = false;
        return true;
    }

    // The backup is replaced in one step by a second link to the old file (or a
    // copy of it), so the final name keeps the old data until the rename below
    // replaces it in one step, and a backup is there at every moment.
    std::string backup = backupName(finalName_.c_str());
    int backupError = replaceBackup(finalName_, backup);
    if (backupError == ENOENT)
        std::remove(backup.c_str());  // a first save: a backup of nothing would mislead
    else if (backupError != 0)
        platformWarning(finalName_ + ": no backup made (" + std::strerror(backupError) + ")");
    if (std::rename(tempName_.c_str(), finalName_.c_str()) != 0) {
        reportFailure(finalName_, "rename failed", errno);
        abandon();
        return false;
    }
    tempName_.clear();
    syncFolderOf(finalName_);
    return true;
}

namespace {

// A temporary name this program makes: a data file or backup of a system
// (hex digits, then letters: 0015Grp; an EA network's "7eeb-Grp" or site's
// "7eeb-243Sys"), ".txt" or ".bak", then ".tmp", the id of the process that
// wrote it, "-" and a number. Its process id, or -1.
long temporaryOwner(const char* name) {
    const std::string n = name;
    const std::size_t dot = n.find('.');
    if (dot == std::string::npos || dot < 2) return -1;
    std::size_t k = 0;
    while (k < dot && std::isxdigit(static_cast<unsigned char>(n[k]))) ++k;
    if (k == 0) return -1;
    if (n[k] == '-') {
        ++k;
        while (k < dot && std::isdigit(static_cast<unsigned char>(n[k]))) ++k;
        if (k == dot) return -1;
    } else if (k == dot) {
        k = dot - 1;  // the letters may begin among the hex digits (0015abc: 0015ab, c)
        if (k == 0) return -1;
    }
    for (std::size_t i = k; i < dot; ++i)
        if (!std::isalpha(static_cast<unsigned char>(n[i]))) return -1;
    const std::string rest = n.substr(dot);
    if (rest.compare(0, 8, ".txt.tmp") != 0 && rest.compare(0, 8, ".bak.tmp") != 0) return -1;
    std::size_t at = 8, digits = 0;
    while (at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at]))) ++at, ++digits;
    if (digits == 0 || digits > 10 || at >= rest.size() || rest[at] != '-') return -1;
    const std::size_t after = ++at;
    while (at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at]))) ++at;
    if (at == after || at != rest.size()) return -1;
    return std::strtol(rest.c_str() + 8, nullptr, 10);
}

}  // namespace

void removeStaleTemporaries(const char* folder) {
    // Only names this program makes, with the id of a process that is gone.
    DIR* dir = ::opendir(folder);
    if (!dir) return;
    const std::string prefix = std::string(folder) + "/";
    while (const dirent* e = ::readdir(dir)) {
        const long pid = temporaryOwner(e->d_name);
        if (pid < 0) continue;
        bool gone = pid == ::getpid() || pid <= 0 || pid > 0x3FFFFFFF ||
                    (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!gone) continue;
        const std::string path = prefix + e->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}
