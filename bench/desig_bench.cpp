// Lookup rate of the ID container and the cost of loading and saving an ID file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/desig_lists.h"

namespace {

constexpr int kEntries = 10000;

// The ids of a busy system: spread over the whole range, not one dense block.
std::vector<std::uint16_t> spreadIds() {
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < kEntries; ++i) ids.push_back(static_cast<std::uint16_t>(i * 6553 % 65536));
    return ids;
}

// Runs the benchmarks in a scratch folder so that files land nowhere else.
struct ScratchFolder {
    ScratchFolder() {
        char tmpl[] = "/tmp/callhound-bench-XXXXXX";
        if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
        path = tmpl;
    }
    ~ScratchFolder() {
        for (const char* f : {"bench.txt", "bench.bak", "copy.txt", "copy.bak"}) std::remove(f);
        if (chdir("/") == 0) rmdir(path.c_str());
    }
    std::string path;
};

void fill(DesigList& list) {
    int n = 0;
    for (std::uint16_t id : spreadIds()) {
        ++n;
        list.findOrCreate(id, 0)->setAll(id, 7, static_cast<std::uint8_t>(n % 100),
                                         "Benchmark Designation", 895413780 + n,
                                         static_cast<std::uint32_t>(n));
    }
}

void BM_Find(benchmark::State& state) {
    DesigList list("none.txt");
    fill(list);
    std::vector<std::uint16_t> ids = spreadIds();
    for (auto _ : state) {
        for (std::uint16_t id : ids) benchmark::DoNotOptimize(list.find(id));
        // Misses cost the same two indexings.
        benchmark::DoNotOptimize(list.find(static_cast<std::uint16_t>(state.iterations())));
    }
    state.SetItemsProcessed(state.iterations() * (kEntries + 1));
    state.SetLabel("find lookups/s over 10,000 ids");
}
BENCHMARK(BM_Find);

void BM_LoadIdFile(benchmark::State& state) {
    ScratchFolder folder;
    {
        DesigList list("none.txt");
        fill(list);
        list.save("bench.txt");
    }
    for (auto _ : state) {
        DesigList list("bench.txt");
        if (list.count != kEntries) state.SkipWithError("not all entries loaded");
        benchmark::DoNotOptimize(list.count);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetLabel("load of a 10,000-entry ID file");
}
BENCHMARK(BM_LoadIdFile)->Unit(benchmark::kMillisecond);

void BM_SaveIdFile(benchmark::State& state) {
    ScratchFolder folder;
    DesigList list("none.txt");
    fill(list);
    for (auto _ : state) list.save("copy.txt");
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetLabel("save (with fsync) of a 10,000-entry ID file");
}
BENCHMARK(BM_SaveIdFile)->Unit(benchmark::kMillisecond);

}  // namespace
