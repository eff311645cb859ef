// Failures injected into the file calls of the save path: this test program
// defines rename, link and fsync itself, and they fail (or kill the process) as
// asked here, else they do what the C library does.
#pragma once

#include <string>
#include <vector>

struct InjectedFaults {
    // rename of a new file onto a name ending with this fails with EIO.
    std::string renameOnto;
    // every link fails with EPERM, as on a file system without hard links.
    bool noHardLinks = false;
    // fsync of a file whose name contains this fails with EIO.
    std::string syncOf;
    // the process kills itself (SIGKILL) on entering the n-th call of link, rename or
    // fsync, counting from 1; 0 never.
    int killAtCall = 0;
};

extern InjectedFaults injectedFaults;

// The file-system steps of this process, in order, when recording is on: "rename
// FOLDER/NAME" for each rename (its folder made absolute) and "fsync PATH" for each
// sync (the path the descriptor names, a folder for a folder's sync).
struct FileSteps {
    bool recording = false;
    std::vector<std::string> steps;
};

extern FileSteps fileSteps;
