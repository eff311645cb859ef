/*
 * Appends samples through a buffered stdio stream and keeps the first failure in error_, while
 * reported_ lets checkWrites() and the destructor warn of it only once between them.
 */
#include "input/edge_recorder.h"

#include <cerrno>
#include <cstring>

#include "platform/platform_messages.h"

EdgeRecorder::EdgeRecorder(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) {
        // file_ stays null, which makes record(), flush() and checkWrites() do nothing. No warning
        // is issued for this failure; it is available from error().
        error_ = "TRACKRECORD: cannot open " + path + " (" + std::strerror(errno) + ")";
        return;
    }
    // Let the library own the buffer: it must outlive this object at exit.
    std::setvbuf(file_, nullptr, _IOFBF, 65536);
}

EdgeRecorder::~EdgeRecorder() {
    if (!file_) return;
    flush();
    // Closing can fail even after a good flush, so its result counts too.
    if (std::fclose(file_) != 0 && error_.empty())
        error_ = "TRACKRECORD: writing " + path_ + " failed (" + std::strerror(errno) + ")";
    file_ = nullptr;
    if (!error_.empty() && !reported_) platformWarning(error_);
}

void EdgeRecorder::checkWrites() {
    if (!file_) return;
    flush();
    if (reported_ || error_.empty()) return;
    reported_ = true;
    platformWarning(error_);
}

void EdgeRecorder::flush() {
    if (!file_) return;
    if ((std::fflush(file_) != 0 || std::ferror(file_)) && error_.empty())
        error_ = "TRACKRECORD: writing " + path_ + " failed (" + std::strerror(errno) + ")";
}
