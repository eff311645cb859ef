#include "output/file_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

LinesFileWriter::LinesFileWriter(std::FILE* file) : file_(file), fixed_(true) {}

LinesFileWriter::LinesFileWriter(std::string header) : header_(std::move(header)) {}

LinesFileWriter::~LinesFileWriter() {
    close();
}

bool LinesFileWriter::open(const std::string& path, std::string& error) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "a");
    path_.clear();
    if (!file_) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    if (!header_.empty() && std::ftell(file_) == 0) {
        if (std::fputs(header_.c_str(), file_) < 0) {
            error = path + ": " + std::strerror(errno);
            std::fclose(file_);
            file_ = nullptr;
            path_.clear();
            return false;
        }
    }
    return true;
}

namespace {

// The open file is no longer the one the name leads to: it was removed, or moved
// aside by a log rotation.
bool replacedOrGone(std::FILE* f, const std::string& path) {
    struct stat byName {};
    struct stat open {};
    if (stat(path.c_str(), &byName) != 0 || fstat(fileno(f), &open) != 0) return true;
    return byName.st_dev != open.st_dev || byName.st_ino != open.st_ino;
}

// Loops only when the system writes less (a pipe, a signal); on a file, one write.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool LinesFileWriter::write(const OutputItem& item, std::string& error) {
    if (!fixed_ && (item.topic != path_ || !file_ || replacedOrGone(file_, path_)) &&
        !open(item.topic, error))
        return false;
    if (!file_) {
        error = "not open";
        return false;
    }
    // Each item goes to the file whole, in one write of its own (the C library
    // would cut a large one at its buffer's size): a killed run leaves whole
    // lines only, and a full disk is seen at the item that did not fit.
    errno = 0;
    if (std::fflush(file_) == 0 && writeAll(fileno(file_), item.text)) return true;
    error =
        (path_.empty() ? std::string() : path_ + ": ") + std::strerror(errno != 0 ? errno : EIO);
    std::clearerr(file_);
    if (!fixed_) {
        // Opened afresh with the next item: the folder may have gone.
        std::fclose(file_);
        file_ = nullptr;
        path_.clear();
    }
    return false;
}

void LinesFileWriter::idle() {
    if (file_ && std::fflush(file_) != 0) std::clearerr(file_);
}

void LinesFileWriter::close() {
    if (!file_) return;
    if (file_ == stdout)
        std::fflush(file_);
    else
        std::fclose(file_);
    file_ = nullptr;
}
