#include <benchmark/benchmark.h>

#include "platform/console.h"

// Cost of writing one full channel line to the screen model.
static void BM_OutTextLine(benchmark::State& state) {
    std::string line(79, 'x');
    for (auto _ : state) {
        setTextPosition(6, 1);
        outText(line.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutTextLine);
