#include "db/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The system's own stop texts do not say why a file could not be written; this
// does, on standard error, with the previous version named as kept.
void reportFailure(const std::string& fileName, const char* step, int error) {
    platformWarning(fileName + " not saved (" + step + ": " + std::strerror(error) +
                    "); the previous version is kept");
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
        tempName_ =
            finalName_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        int fd = ::open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            reportFailure(finalName_, "cannot create a file in its folder", errno);
            break;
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

void SafeFile::abandon() {
    if (file_) {
        // Only an unfinished write is still open here: the caller saw it fail.
        int error = errno;
        reportFailure(finalName_, "write failed", error ? error : EIO);
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempName_.empty()) {
        ::unlink(tempName_.c_str());
        tempName_.clear();
    }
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
        reportFailure(finalName_, "write failed", error ? error : EIO);
        abandon();
        return false;
    }

    // The backup is made as a second link to the old file, so the final name keeps
    // the old data until the rename below replaces it in one step.
    std::string backup = backupName(finalName_.c_str());
    std::remove(backup.c_str());
    bool placed;
    int renameError = 0;
    if (::link(finalName_.c_str(), backup.c_str()) == 0 || errno == ENOENT) {
        placed = std::rename(tempName_.c_str(), finalName_.c_str()) == 0;
        renameError = errno;
    } else {
        // No hard links here (some removable-media file systems): move the old
        // file aside, and back again if the new one cannot take its place. When
        // even the move fails, the old file stays under its name until the
        // rename replaces it in one step: never is there no file at all.
        bool movedAside = std::rename(finalName_.c_str(), backup.c_str()) == 0;
        if (!movedAside && errno != ENOENT)
            platformWarning(finalName_ + ": no backup made (" + std::strerror(errno) + ")");
        placed = std::rename(tempName_.c_str(), finalName_.c_str()) == 0;
        renameError = errno;
        if (!placed && movedAside) std::rename(backup.c_str(), finalName_.c_str());
    }
    if (!placed) {
        reportFailure(finalName_, "rename failed", renameError);
        abandon();
        return false;
    }
    tempName_.clear();
    syncFolderOf(finalName_);
    return true;
}
