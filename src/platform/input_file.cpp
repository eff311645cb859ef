/*
 * Opens an input file only after checking what the descriptor really refers to, and words the
 * reason when it refuses. The checks run on the open descriptor rather than the path, so the file
 * checked is the file read. The outcome travels in InputFile, which inputFileProblem turns into
 * text given the same path and limit.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

InputFile openInputFile(const char* path, std::uint64_t maxBytes) {
    InputFile f;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        f.error = errno;
        f.status = errno == ENOENT ? InputFile::Status::Missing : InputFile::Status::Unreadable;
        return f;
    }
    struct stat st;
    // The null device is an empty file ("no settings", "no keys"): it ends at once.
    const bool null = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
    if (!null && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        f.status = InputFile::Status::NotRegular;
        if (S_ISDIR(st.st_mode)) f.error = EISDIR;
        return f;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        f.status = InputFile::Status::TooLarge;
        return f;
    }
    // Non-blocking mode was only for the open; it is removed before stdio reads from the
    // descriptor.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    f.file = ::fdopen(fd, "r");
    if (!f.file) {
        // Saved before close, which may change errno. A successful fdopen takes over the
        // descriptor, so it is closed here only on failure.
        f.error = errno;
        ::close(fd);
        f.status = InputFile::Status::Unreadable;
        return f;
    }
    f.status = InputFile::Status::Opened;
    return f;
}

std::string inputFileProblem(const char* path, const InputFile& f, std::uint64_t maxBytes) {
    const std::string name = path;
    switch (f.status) {
        case InputFile::Status::Opened:
            return "";
        case InputFile::Status::Missing:
        case InputFile::Status::Unreadable:
            return name + " cannot be opened (" + std::strerror(f.error) + ")";
        case InputFile::Status::NotRegular:
            return name + " is not a regular file (a device, a FIFO or a folder is never read)";
        case InputFile::Status::TooLarge:
            // Whole megabytes: a limit of 16 * kMegabyte prints as 16.
            return name + " is larger than " + std::to_string(maxBytes / kMegabyte) + " MB";
    }
    return "";
}
