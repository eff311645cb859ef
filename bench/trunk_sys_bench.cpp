// Building and tearing down a TrunkSys from its files, saving them, and logging
// event lines (screen and disk), in a scratch folder of the system temp folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "db/desig_lists.h"
#include "db/option_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "trunk/trunk_sys.h"

namespace {

class ScratchFolder {
  public:
    ScratchFolder() {
        old_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "callhound-bench-XXXXXX");
        char* made = mkdtemp(pattern.data());
        dir_ = made ? made : ".";
        std::filesystem::current_path(dir_);
        setRenderer(std::make_unique<NullRenderer>());
        setTextRows(43);
        options.resetOptions();
        now = 1000000000;
    }
    ~ScratchFolder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

  private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

// A full system: 28 channels, 2000 groups, 5000 radios.
void writeSystemFiles() {
    std::ofstream sys("1234Sys.txt");
    sys << "County\nMAP=22222222\nPLAN=8\n";
    char line[80];
    for (int lcn = 1; lcn <= 28; ++lcn) {
        std::snprintf(line, sizeof line, " dv851.%04d,%x,ffff,%x\n", lcn * 25, lcn, lcn * 7);
        sys << line;
    }
    std::ofstream groups("1234Grp.txt");
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(line, sizeof line, "%04x,7,5,\"Group %d\",3b9aca00,%x\n", i * 16, i, i);
        groups << line;
    }
    std::ofstream radios("1234Ids.txt");
    for (int i = 1; i <= 5000; ++i) {
        std::snprintf(line, sizeof line, "%04x,7,5,\"Radio %d\",3b9aca00,%x\n", i, i, i);
        radios << line;
    }
}

void BM_BuildAndDropSystem(benchmark::State& state) {
    ScratchFolder folder;
    writeSystemFiles();
    for (auto _ : state) {
        auto* t = new TrunkSys(0x1234, nullptr, "E");
        benchmark::DoNotOptimize(t->channelCount);
        t->disableSaving();
        delete t;
    }
    state.SetItemsProcessed(state.iterations() * 7028);  // ID lines and channel lines read
}
BENCHMARK(BM_BuildAndDropSystem)->Unit(benchmark::kMillisecond);

void BM_SaveDatabase(benchmark::State& state) {
    ScratchFolder folder;
    writeSystemFiles();
    TrunkSys t(0x1234, nullptr, "E");
    for (auto _ : state) t.saveDatabase();
    state.SetItemsProcessed(state.iterations() * 7028);
    t.disableSaving();
}
BENCHMARK(BM_SaveDatabase)->Unit(benchmark::kMillisecond);

// Lines of one second share the cached stamp; every line differs, so each one
// reaches the window.
void BM_LogEventSameSecond(benchmark::State& state) {
    ScratchFolder folder;
    TrunkSys t(0x1234, nullptr, "E");
    options.codes['p' - 'a'] = 'b';
    char text[64];
    unsigned n = 0;
    for (auto _ : state) {
        ++n;
        std::snprintf(text, sizeof text, "Patch %04x adds group %04x", n & 0x7ff, n & 0xffff);
        t.logEventFor(text, 'p');
    }
    state.SetItemsProcessed(state.iterations());
    t.disableSaving();
}
BENCHMARK(BM_LogEventSameSecond);

void BM_LogEventNewSecond(benchmark::State& state) {
    ScratchFolder folder;
    TrunkSys t(0x1234, nullptr, "E");
    char text[64];
    unsigned n = 0;
    for (auto _ : state) {
        ++now;
        ++n;
        std::snprintf(text, sizeof text, "Radio %04x joins group %04x", n & 0x3fff, n & 0xffff);
        t.logEvent(text, 's');
    }
    state.SetItemsProcessed(state.iterations());
    t.disableSaving();
}
BENCHMARK(BM_LogEventNewSecond);

}  // namespace
