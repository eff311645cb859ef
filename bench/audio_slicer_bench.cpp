// Throughput of the software slicer: audio samples a second on one core, and
// that as a multiple of real time at the audio rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "decode/audio_decoder.h"
#include "input/audio_slicer.h"
#include "synth/audio.h"
#include "synth/frames.h"
#include "synth/messages.h"

namespace {

// One second of a noisy control channel.
std::vector<float> channelAudio(int sampleRate, int bitRate) {
    // The multiplier spreads the first message over many bit patterns and the mask keeps it to 28
    // bits; the second is just the frame number.
    std::vector<synth::FramePair> frames;
    for (std::uint32_t i = 0; i < 40; ++i) frames.push_back({0x1234567u * i & 0xFFFFFFF, i});
    auto bits = synth::frameBits(frames);
    // Forty frames carry 9600 message bits even without their syncs, so at either bit rate this
    // cuts the stream to one second and never pads it.
    bits.resize(static_cast<std::size_t>(bitRate));
    synth::AudioOptions o;
    o.bitRate = bitRate;
    o.sampleRate = sampleRate;
    o.snrDb = 10;
    return synth::bitsToAudio(bits, o);
}

// Shared by the float and the 16-bit benchmark. The conversion to PCM happens before the timed
// loop, so only slicing is measured.
void slice(benchmark::State& state, bool pcm) {
    const int rate = static_cast<int>(state.range(0));
    const int bitRate = static_cast<int>(state.range(1));
    const std::vector<float> audio = channelAudio(rate, bitRate);
    std::vector<std::int16_t> samples(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(audio[i] * 32767));
    // One slicer serves all iterations, so its state carries on and the same second of audio is
    // heard over and over as one stream.
    AudioSlicer slicer(rate, bitRate);
    std::vector<EdgeSample> edges;
    // Room for one edge per sample is set aside up front, and clear() keeps it, so growing the
    // vector up to that size costs nothing in the loop.
    edges.reserve(audio.size());
    for (auto _ : state) {
        edges.clear();
        if (pcm)
            slicer.process(samples.data(), samples.size(), edges);
        else
            slicer.process(audio.data(), audio.size(), edges);
        benchmark::DoNotOptimize(edges.data());
    }
    // Samples over all iterations. Divided by the rate it is seconds of audio: 1000 passes of
    // 48000 samples at 48000 Hz are 1000 s, and done in half a second they show as 2000.
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(audio.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    // Seconds of audio per second of work.
    state.counters["x_realtime"] = benchmark::Counter(n / rate, benchmark::Counter::kIsRate);
}

void BM_SliceFloat(benchmark::State& state) {
    slice(state, false);
}
void BM_SliceInt16(benchmark::State& state) {
    slice(state, true);
}

// The audio decoder on the same audio: bit recovery, sync, vote and check.
void BM_AudioDecoder(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int bitRate = static_cast<int>(state.range(1));
    const std::vector<float> audio = channelAudio(rate, bitRate);
    // Correction is on, so its cost is included. The decoder is built once and keeps its state
    // between iterations.
    AudioDecoder decoder(bitRate, true);
    for (auto _ : state) {
        decoder.process(audio.data(), audio.size(), rate);
        benchmark::DoNotOptimize(decoder.framesDecoded());
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(audio.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    state.counters["x_realtime"] = benchmark::Counter(n / rate, benchmark::Counter::kIsRate);
}

}  // namespace

// Each pair is the audio rate, then the bit rate, in the order that range(0) and range(1) read
// them.
BENCHMARK(BM_AudioDecoder)->Args({48000, 9600})->Args({48000, 4800})->Args({24000, 9600});
BENCHMARK(BM_SliceFloat)
    ->Args({48000, 9600})
    ->Args({48000, 4800})
    ->Args({24000, 9600})
    ->Args({192000, 9600});
BENCHMARK(BM_SliceInt16)->Args({48000, 9600})->Args({48000, 4800});
