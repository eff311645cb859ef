// Loading a settings file of many variables: the time grows with the count, not
// with its square (items/s stays flat from 1,000 to 200,000 variables).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "startup/settings_rules.h"

extern char** environ;

namespace {

void BM_LoadSettingsFile(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    char name[] = "/tmp/callhound-bench-env-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    std::FILE* f = fdopen(fd, "w");
    for (int i = 0; i < count; ++i) std::fprintf(f, "BENCHVAR%d=%d\n", i, i);
    std::fclose(f);
    for (auto _ : state) {
        char** before = environ;
        loadSettingsFile(name);
        benchmark::DoNotOptimize(std::getenv("BENCHVAR0"));
        // The environment as it was for the next round.
        state.PauseTiming();
        std::set<char*> old(
            before, before + [&] {
                int n = 0;
                while (before[n]) ++n;
                return n;
            }());
        char** made = environ;
        environ = before;
        for (char** e = made; *e; ++e)
            if (!old.count(*e)) std::free(*e);
        if (made != before) delete[] made;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    std::remove(name);
}
BENCHMARK(BM_LoadSettingsFile)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
