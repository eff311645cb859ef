// The IQ receiver on one core: a 2.4 MS/s cu8 capture of the control channel
// and a voice call, through the unpacking, the channelizers, the
// discriminators and the voice audio, with and without the voice channel;
// our channelizer beside liquid-dsp's multi-stage resampler doing the same
// shift and division. "capture_s_per_s" is seconds of capture a second of
// one core: its inverse is the share of a core the receiver needs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture_maker.h"
#include "dsp/channelizer.h"
#include "dsp/resampler.h"
#include "iq/iq_audio_out.h"
#include "iq/iq_pipeline.h"
#include "startup/iq_settings.h"
#include "synth/iq.h"

namespace {

constexpr double kRate = 2400000;

// Two seconds of a busy control channel 150 kHz below the centre and a call
// 450 kHz above it, as cu8 bytes.
const std::vector<std::uint8_t>& capture() {
    static const std::vector<std::uint8_t> bytes = [] {
        synth::IqOptions o;
        o.sampleRate = kRate;
        o.centerHz = 851162500;
        o.controlHz = 851012500;
        o.calls.push_back({0, 3, 851612500, 1000, 25});
        return makeCapture("0 site 5 3 x3\n0.1 group 4 0x123 300 x3\n2 idle\n", 15, o);
    }();
    return bytes;
}

class NullOut : public IqAudioOut {
  public:
    void write(const float* samples, std::size_t count) override {
        benchmark::DoNotOptimize(samples);
        benchmark::DoNotOptimize(count);
    }
};

void report(benchmark::State& state, std::size_t samplesPerIteration) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samplesPerIteration));
    state.counters["capture_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(samplesPerIteration) / kRate,
        benchmark::Counter::kIsRate);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["max_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024;
}

// The whole receiver: bytes in, control audio and (with voice) call audio out.
void BM_IqReceiver(benchmark::State& state) {
    const bool voice = state.range(0) != 0;
    const auto& bytes = capture();
    IqSettings s;
    s.sampleRate = kRate;
    s.centerHz = 851162500;
    s.controlHz = 851012500;
    IqPipeline pipeline(s, 9600, 0, voice ? std::make_unique<NullOut>() : nullptr);
    iqVoiceHz = voice ? 851612500 : 0;
    IqUnpacker unpack(IqFormat::Cu8);
    std::vector<Iq> block;
    constexpr std::size_t kBlockBytes = 1 << 17;  // as an rtl_tcp read gives them
    for (auto _ : state) {
        for (std::size_t at = 0; at < bytes.size(); at += kBlockBytes) {
            block.clear();
            unpack.unpack(bytes.data() + at, std::min(kBlockBytes, bytes.size() - at), block);
            pipeline.feed(block.data(), block.size());
            benchmark::DoNotOptimize(pipeline.audio().data());
        }
    }
    iqVoiceHz = 0;
    report(state, bytes.size() / 2);
    state.SetLabel(voice ? "control channel and a call" : "control channel");
}
BENCHMARK(BM_IqReceiver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<Iq> samples() {
    const auto& bytes = capture();
    std::vector<Iq> x;
    IqUnpacker(IqFormat::Cu8).unpack(bytes.data(), bytes.size() / 4 * 2, x);
    return x;
}

// One channel out of the capture: our shift and two-stage filter...
void BM_Channelizer(benchmark::State& state) {
    const auto x = samples();
    dsp::Channelizer c(kRate, 8000);
    c.tune(-150000);
    std::vector<Iq> y;
    for (auto _ : state) {
        y.clear();
        c.process(x.data(), x.size(), y);
        benchmark::DoNotOptimize(y.data());
    }
    report(state, x.size());
    state.counters["taps_per_input"] = c.tapsPerInput();
}
BENCHMARK(BM_Channelizer)->Unit(benchmark::kMillisecond);

// ...and the same shift before liquid-dsp's multi-stage resampler to 48 kHz
// (half-band stages, then an arbitrary-rate one, 60 dB stop band). Its band
// is wider than the channel, so a channel filter would still follow it.
void BM_LiquidChannelizer(benchmark::State& state) {
    const auto x = samples();
    dsp::Oscillator shift;
    shift.set(-150000, kRate);
    dsp::ComplexResampler r(48000 / kRate);
    std::vector<Iq> mixed(x.size()), y;
    for (auto _ : state) {
        y.clear();
        shift.mix(x.data(), x.size(), mixed.data());
        r.process(mixed.size(), mixed.data(), y);
        benchmark::DoNotOptimize(y.data());
    }
    report(state, x.size());
}
BENCHMARK(BM_LiquidChannelizer)->Unit(benchmark::kMillisecond);

void BM_UnpackCu8(benchmark::State& state) {
    const auto& bytes = capture();
    std::vector<Iq> y;
    y.reserve(bytes.size() / 2);
    for (auto _ : state) {
        y.clear();
        IqUnpacker(IqFormat::Cu8).unpack(bytes.data(), bytes.size(), y);
        benchmark::DoNotOptimize(y.data());
    }
    report(state, bytes.size() / 2);
}
BENCHMARK(BM_UnpackCu8)->Unit(benchmark::kMillisecond);

}  // namespace
