#include <benchmark/benchmark.h>

#include <random>

#include "decode/frame_decoder.h"
#include "startup/settings.h"
#include "synth/edges.h"
#include "synth/frames.h"

namespace {

std::vector<EdgeSample> channel(int bitRate) {
    std::mt19937 rng(1);
    std::vector<synth::FramePair> frames;
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t a = rng() & 0xFFFFFFF, b = rng() & 0xFFFFFFF;
        frames.push_back({a, b});
    }
    synth::EdgeOptions o;
    o.bitRate = bitRate;
    o.jitterTicks = 5;
    return synth::bitsToEdges(synth::frameBits(frames), o);
}

void countMessage(ControlMessage& m, void* context) {
    ++static_cast<std::uint64_t*>(context)[m.bad ? 1 : 0];
}

// Edge samples per second through processSample, a minute of control channel
// at a time, every message counted.
void BM_ProcessSample(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const auto samples = channel(rate);
    slicerInvert = 0;
    FrameDecoder decoder(rate);
    std::uint64_t counts[2] = {0, 0};
    decoder.setSink(countMessage, counts);
    for (auto _ : state) {
        for (EdgeSample s : samples) decoder.processSample(s);
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
    state.counters["bad"] = static_cast<double>(counts[1]);
    state.counters["good"] = static_cast<double>(counts[0]);
}
BENCHMARK(BM_ProcessSample)->Arg(9600)->Arg(4800);

// Noise: edges at random, never a frame, so every bit is compared in full.
void BM_ProcessSampleNoise(benchmark::State& state) {
    std::mt19937 rng(2);
    std::vector<EdgeSample> samples(1 << 18);
    int level = 0;
    for (auto& s : samples) {
        level ^= 1;
        s = static_cast<EdgeSample>((level << 15) | (20 + rng() % 400));
    }
    slicerInvert = 0;
    FrameDecoder decoder(9600);
    std::uint64_t counts[2] = {0, 0};
    decoder.setSink(countMessage, counts);
    for (auto _ : state) {
        for (EdgeSample s : samples) decoder.processSample(s);
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_ProcessSampleNoise);

}  // namespace
