// What measuring the audio input costs on its way to the slicer: samples a
// second through the meter alone, and the probe that runs once when audio
// gives no sync (one probe of two seconds of 48000 Hz audio, every reading).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "input/audio_meter.h"

namespace {

std::vector<float> noise(std::size_t n) {
    std::vector<float> out(n);
    std::uint32_t x = 1;
    for (float& s : out) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    return out;
}

void meterPcm(benchmark::State& state) {
    const std::vector<float> audio = noise(48000);
    std::vector<std::int16_t> pcm(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(audio[i] * 32767);
    AudioMeter meter;
    for (auto _ : state) {
        meter.take(pcm.data(), pcm.size(), 48000);
        benchmark::DoNotOptimize(meter.totalSamples());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pcm.size()));
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(meterPcm);

void probe(benchmark::State& state) {
    const std::vector<float> audio = noise(96000);
    for (auto _ : state) {
        RateGuess g;
        benchmark::DoNotOptimize(guessRates(audio, 48000, 9600, g));
    }
}
BENCHMARK(probe)->Unit(benchmark::kMillisecond);

}  // namespace
