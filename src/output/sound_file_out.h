// One recording being written: under a temporary name ("<name>.part") until it
// is committed, so that no half-written file ever carries a finished name. A
// folder removed while the file is open does not lose it: the commit makes the
// folder again and copies the still-open file there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output/record_settings.h"

class AacFile;

class SoundFileOut {
  public:
    SoundFileOut();
    ~SoundFileOut();
    SoundFileOut(const SoundFileOut&) = delete;
    SoundFileOut& operator=(const SoundFileOut&) = delete;

    // Makes the folders of `finalPath` as needed and opens its temporary file.
    bool open(const std::string& finalPath, RecordFormat format, int sampleRate);
    bool write(const std::int16_t* samples, std::size_t count);
    // Finishes the file and gives it its name.
    bool commit();
    // Closes and removes the temporary file.
    void abandon();

    bool isOpen() const { return sound_ != nullptr || aac_ != nullptr; }
    std::uint64_t frames() const { return frames_; }
    const std::string& finalPath() const { return final_; }
    // What went wrong, with the errno text where there is one.
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& what, int code);
    bool rescue();
    void closeAll();

    std::string final_;
    std::string temp_;
    int fd_ = -1;
    void* sound_ = nullptr;         // SNDFILE
    std::unique_ptr<AacFile> aac_;  // M4A, through FFmpeg
    std::uint64_t frames_ = 0;
    std::string error_;
};

// How long a sound file plays, in milliseconds; -1 when it cannot be read.
std::int64_t soundFileMs(const std::string& path);

// Makes a folder and its parents (as mkdir -p); false with errno set.
bool makeFolders(const std::string& path);
// The folder part of a path ("" for none).
std::string folderOf(const std::string& path);
// Writes `text` to `path` under its temporary name, then renames it.
bool writeWholeFile(const std::string& path, const std::string& text, std::string& error);
