// TRACKRECORD: every sample the decoder takes is appended to a file in the
// edge-file form (little-endian 16-bit words), so any run can be replayed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "hw/edge_capture.h"

class EdgeRecorder {
  public:
    // Appends to the file, making it if needed.
    explicit EdgeRecorder(const std::string& path);
    ~EdgeRecorder();
    EdgeRecorder(const EdgeRecorder&) = delete;
    EdgeRecorder& operator=(const EdgeRecorder&) = delete;

    bool ok() const { return file_ != nullptr && error_.empty(); }
    std::string error() const { return error_; }

    // Buffered; the buffer is written by flush, by the destructor, and by the
    // run-time library at exit even if the recorder is never destroyed.
    void record(EdgeSample s) {
        if (!file_) return;
        std::putc(s & 0xFF, file_);
        std::putc(s >> 8, file_);
        ++recorded_;
    }
    void flush();
    // Once per pass: what the pass recorded goes to the file (a killed run keeps
    // it), and a write that failed (a full disk) is reported, once, on the response
    // line and standard error. The destructor reports one it finds last.
    void checkWrites();
    std::uint64_t recorded() const { return recorded_; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    std::uint64_t recorded_ = 0;
    bool reported_ = false;
};
