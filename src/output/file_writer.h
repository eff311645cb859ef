// Writes items as lines of a file on an output's thread. Either one file given at
// start (standard output, the message log), or the file each item names in its
// topic (a new name opens a new file: one a day, one per system), with a header
// line written first into a file that is empty. A file that cannot be opened or
// written is tried again with the next item, so a folder removed and made again,
// or a full disk with room again, takes up writing by itself; a file removed or
// moved aside (a log rotation) is opened afresh under its name.
#pragma once

#include <cstdio>
#include <string>

#include "output/output_worker.h"

class LinesFileWriter : public OutputWriter {
  public:
    // One file for every item; closed at the end unless it is standard output.
    explicit LinesFileWriter(std::FILE* file);
    // The file named by each item's topic, opened for appending.
    explicit LinesFileWriter(std::string header);
    ~LinesFileWriter() override;

    bool write(const OutputItem& item, std::string& error) override;
    void idle() override;
    void close() override;

  private:
    bool open(const std::string& path, std::string& error);

    std::FILE* file_ = nullptr;
    bool fixed_ = false;
    std::string header_;
    std::string path_;
};
