// Files the program reads through to their end: the settings file, the key script
// and the per-system data files. Each must be a regular file (a link to one is
// fine) of bounded size: a device such as /dev/zero never ends, a FIFO without a
// writer blocks the start for ever, and a file read whole must fit in memory.
// /dev/null passes, as the empty file it reads as.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr std::uint64_t kMegabyte = 1024 * 1024;
// A settings file of 200,000 variables is about 4 MB.
constexpr std::uint64_t kSettingsFileLimit = 64 * kMegabyte;
constexpr std::uint64_t kKeyScriptLimit = 16 * kMegabyte;
// A full 16-bit radio list is about 4 MB; wide ids leave room for many more.
constexpr std::uint64_t kDataFileLimit = 256 * kMegabyte;

struct InputFile {
    enum class Status { Opened, Missing, Unreadable, NotRegular, TooLarge };
    std::FILE* file = nullptr;  // open for reading when Opened; the caller closes it
    Status status = Status::Missing;
    int error = 0;  // errno of a failed open; EISDIR for a folder
};

// Opens `path` for reading (text mode) if it is a regular file of at most maxBytes.
// Never blocks: a FIFO is refused before anything is read from it.
InputFile openInputFile(const char* path, std::uint64_t maxBytes);

// Why `path` was not opened, as a sentence tail: "/dev/zero is not a regular file
// (a device, a FIFO or a folder is never read)", "big.txt is larger than 16 MB",
// "keys.txt cannot be opened (No such file or directory)". Empty when opened.
std::string inputFileProblem(const char* path, const InputFile& f, std::uint64_t maxBytes);
