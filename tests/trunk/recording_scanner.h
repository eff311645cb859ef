// A scanner that records what it is asked to build: "T" and the frequency digits for
// every channel whose text has a point, nothing for the others. One class for every
// tracking test of the binary, so the linker never has two of the same name to choose
// from.
#pragma once

#include <cstdio>
#include <cstring>

#include "scanner/scanner.h"
#include "trunk/channel_record.h"

class RecordingScanner : public Scanner {
  public:
    void buildTuneCommand(ChannelRecord& r) override {
        ++builds;
        r.tuneCommandLength = 0;
        std::memset(r.tuneCommand, 0, sizeof r.tuneCommand);
        if (std::strchr(r.freqText, '.') != nullptr)
            std::snprintf(reinterpret_cast<char*>(r.tuneCommand), sizeof r.tuneCommand, "T%.8s",
                          r.freqText + 3);
    }
    int builds = 0;
};
