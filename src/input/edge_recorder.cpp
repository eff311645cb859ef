#include "input/edge_recorder.h"

#include <cerrno>
#include <cstring>

EdgeRecorder::EdgeRecorder(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) {
        error_ = "TRACKRECORD: cannot open " + path + " (" + std::strerror(errno) + ")";
        return;
    }
    // Let the library own the buffer: it must outlive this object at exit.
    std::setvbuf(file_, nullptr, _IOFBF, 65536);
}

EdgeRecorder::~EdgeRecorder() {
    if (!file_) return;
    flush();
    std::fclose(file_);
}

void EdgeRecorder::flush() {
    if (!file_) return;
    if ((std::fflush(file_) != 0 || std::ferror(file_)) && error_.empty())
        error_ = "TRACKRECORD: writing " + path_ + " failed (" + std::strerror(errno) + ")";
}
