// Channel switching is meant to be a plain byte copy: the tune command is built
// once per channel. These measure both halves.
#include <benchmark/benchmark.h>

#include <memory>

#include "hw/com_port.h"
#include "scanner/scanner.h"

namespace {

void BM_BuildTuneCommand(benchmark::State& state, const char* model) {
    std::unique_ptr<Scanner> s(findScannerModel(model)->create(nullptr, 9600));
    ChannelRecord r;
    r.initChannel(0, 1, -1, "851.0125", 'A');
    for (auto _ : state) {
        s->buildTuneCommand(r);
        benchmark::DoNotOptimize(r.tuneCommand);
    }
}
BENCHMARK_CAPTURE(BM_BuildTuneCommand, PCR1000, "PCR1000");
BENCHMARK_CAPTURE(BM_BuildTuneCommand, R10, "R10");
BENCHMARK_CAPTURE(BM_BuildTuneCommand, AR8000, "AR8000");
BENCHMARK_CAPTURE(BM_BuildTuneCommand, FRG9600, "FRG9600");

// Two channels in turn on a port that takes the bytes and drops them: the
// marker moves and the stored bytes go through sendByte.
void BM_SelectChannel(benchmark::State& state, const char* model) {
    ComPort port(0);
    std::unique_ptr<Scanner> s(findScannerModel(model)->create(&port, 9600));
    ChannelRecord a, b;
    a.initChannel(0, 1, -1, "851.0125", 'A');
    b.initChannel(1, 2, -1, "852.5000", 'A');
    s->buildTuneCommand(a);
    s->buildTuneCommand(b);
    bool flip = false;
    for (auto _ : state) {
        s->selectChannel(flip ? &a : &b);
        flip = !flip;
    }
}
BENCHMARK_CAPTURE(BM_SelectChannel, PCR1000, "PCR1000");
BENCHMARK_CAPTURE(BM_SelectChannel, R10, "R10");

}  // namespace
