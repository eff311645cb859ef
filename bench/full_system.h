// A tracked system with a full channel table, for benchmarks of the model and
// of what reads it: 28 channels in a scratch folder, its files never saved.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/console.h"
#include "scanner/scanner.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/scrlog.h"

namespace bench {

constexpr int kChannels = 28;

class SilentScanner : public Scanner {
  public:
    void buildTuneCommand(ChannelRecord& r) override { r.tuneCommand[0] = 'T'; }
};

struct FullSystem {
    FullSystem() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "callhound-bench-XXXXXX");
        if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) std::abort();
        path = tmpl;
        setRenderer(std::make_unique<NullRenderer>());
        screen().setRows(43);
        sys = new TrunkSys(0x1234, &radio, "E");
        trunkSys = sys;
        for (int i = 0; i < kChannels; ++i) {
            char freq[16];
            std::snprintf(freq, sizeof freq, "851.%04d", 100 * (i + 1));
            sys->channels[i].initChannel(i, static_cast<std::uint16_t>(i + 1), -1, freq, '8');
        }
        sys->channelCount = kChannels;
        sys->detailLog->autosize(kChannels);
    }
    ~FullSystem() {
        sys->saveOnClose = 0;
        delete sys;
        trunkSys = nullptr;
        std::filesystem::remove_all(path);
    }
    SilentScanner radio;
    TrunkSys* sys = nullptr;
    std::string path;
};

}  // namespace bench
