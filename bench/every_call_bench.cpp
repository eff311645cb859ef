// Every call recorded at once (TRACKRECORDCALLS=all): two 2.4 MS/s cu8
// captures of one site, the control channel in the first, with 1 or 16 calls
// at a time (8 in each capture), side by side in one run:
//   - BM_EveryCallRecorder: what the program does, the first capture's control
//     channel receiver and the recorder of every call (its tap, its queue, its
//     thread with an FFT channelizer per capture and a light receiver per
//     call, and the FLAC files), CPU of the whole process;
//   - BM_ReceiverPerCall: the followed call's receiver (VoiceReceiver: its own
//     shift and decimating filters from the full rate) once per call, alone;
//   - BM_ChannelizerPerCall<dsp::FftChannelizer>: the program's channelizer
//     (dsp/fft_channelizer.h: overlap-save, one 6400-point FFT per 4800
//     samples, channels 375 Hz apart at 48 kHz) alone, then per call a fine
//     shift, a channel filter and the discriminator;
//   - BM_ChannelizerPerCall<dsp::FilterBank>: the same with liquid-dsp's
//     polyphase filter bank (dsp/filter_bank.h: 100 channels 24 kHz apart).
// "core_share" is the share of one core the work takes for real time (CPU
// seconds per second of capture, both captures together).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_maker.h"
#include "dsp/channelizer.h"
#include "dsp/fft_channelizer.h"
#include "dsp/filter_bank.h"
#include "dsp/fm.h"
#include "iq/capture_tap.h"
#include "iq/fm_receiver.h"
#include "iq/iq_audio_out.h"
#include "iq/iq_pipeline.h"
#include "output/every_call.h"
#include "startup/iq_settings.h"
#include "synth/iq.h"

namespace {

constexpr double kRate = 2400000;
constexpr double kControlHz = 851012500;
constexpr double kCenter[2] = {851512500, 854012500};
constexpr double kSeconds = 2;

// The calls' channels: 8 in each capture (even calls in the first), clear
// of the control channel (500 kHz below the first's centre) and of the centres.
double callHz(int k) {
    static const double kOffsets[8] = {-987500, -787500, -637500, -287500,
                                       162500,  362500,  562500,  762500};
    return kCenter[k % 2] + kOffsets[k / 2];
}

std::vector<std::uint8_t> make(int which);

// Two seconds of both captures with 16 calls on the air, as cu8 bytes.
const std::vector<std::uint8_t>& capture(int which) {
    static const std::vector<std::uint8_t> bytes[2] = {[] { return make(0); }(),
                                                       [] { return make(1); }()};
    return bytes[which];
}

std::vector<std::uint8_t> make(int which) {
    synth::IqOptions o;
    o.sampleRate = kRate;
    o.centerHz = kCenter[which];
    o.controlHz = kControlHz;
    o.leaveOutside = true;
    for (int k = 0; k < 16; ++k) o.calls.push_back({0, 3, callHz(k), 400.0 + 100 * k, 25});
    return makeCapture("0 site 5 1 x3\n0.1 group 4 0x123 300 x3\n2 idle\n", 20, o);
}

std::vector<Iq> samples(int which) {
    std::vector<Iq> x;
    IqUnpacker(IqFormat::Cu8).unpack(capture(which).data(), capture(which).size(), x);
    return x;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void report(benchmark::State& state, double cpuSeconds, int calls) {
    const double captureSeconds = static_cast<double>(state.iterations()) * kSeconds;
    state.counters["core_share"] = cpuSeconds / captureSeconds;
    state.counters["calls"] = calls;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["max_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024;
}

IqSettings source(int which) {
    IqSettings s;
    s.index = which + 1;
    s.sampleRate = kRate;
    s.centerHz = kCenter[which];
    s.controlHz = kControlHz;
    return s;
}

// The program's way: the control channel receiver of the first capture, and
// the recorder of every call fed by the tap of both captures.
void BM_EveryCallRecorder(benchmark::State& state) {
    const int calls = static_cast<int>(state.range(0));
    capture(0);  // made before the clock runs
    capture(1);
    const std::string folder = std::filesystem::temp_directory_path() / "every_call_bench";
    std::filesystem::remove_all(folder);
    RecordSettings settings;
    settings.folder = folder;
    settings.gapUs = 0;
    std::vector<EveryCallRecorder::Source> sources;
    for (int w = 0; w < 2; ++w) sources.push_back({source(w), 0, false});
    std::string error;
    auto recorder = EveryCallRecorder::start(settings, sources, false, nullptr, error);
    IqPipeline control(source(0), 9600, 0, nullptr);
    IqPipeline second(source(1), 9600, 0, nullptr, false, false);
    IqUnpacker unpack[2] = {IqUnpacker(IqFormat::Cu8), IqUnpacker(IqFormat::Cu8)};
    for (int k = 0; k < calls; ++k) {
        RecordedCall c;
        c.system = 5;
        c.lcn = k + 2;
        c.frequencyHz = static_cast<std::uint64_t>(callHz(k));
        c.destination = 0x100 + static_cast<std::uint32_t>(k);
        recorder->callStarted(c, 1000000);
    }
    std::vector<Iq> block;
    constexpr std::size_t kBlockBytes = 1 << 17;  // as an rtl_tcp read gives them
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (std::size_t at = 0; at < capture(0).size(); at += kBlockBytes) {
            for (int w = 0; w < 2; ++w) {
                block.clear();
                unpack[w].unpack(capture(w).data() + at,
                                 std::min(kBlockBytes, capture(w).size() - at), block);
                (w == 0 ? control : second).feed(block.data(), block.size());
            }
        }
        recorder->waitIdle(std::chrono::seconds(60));
        cpu += processCpuSeconds() - before;
    }
    recorder->finish(2000000);
    report(state, cpu, calls);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EveryCallRecorder)
    ->Arg(0)
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr std::size_t kBlock = 65536;  // samples, as the program feeds them

// The followed call's receiver once per call, without the rest.
void BM_ReceiverPerCall(benchmark::State& state) {
    const int calls = static_cast<int>(state.range(0));
    const std::vector<Iq> x[2] = {samples(0), samples(1)};
    std::vector<VoiceReceiver> rx;
    for (int k = 0; k < calls; ++k) {
        rx.emplace_back(kRate);
        rx.back().tune(callHz(k) - kCenter[k % 2], true);
    }
    std::vector<float> audio;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (int k = 0; k < calls; ++k) {
            const std::vector<Iq>& in = x[k % 2];
            for (std::size_t at = 0; at < in.size(); at += kBlock) {
                audio.clear();
                rx[k].process(in.data() + at, std::min(kBlock, in.size() - at), audio);
                benchmark::DoNotOptimize(audio.data());
            }
        }
        cpu += processCpuSeconds() - before;
    }
    report(state, cpu, calls);
}
BENCHMARK(BM_ReceiverPerCall)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// A channelizer for each capture (the program's FFT one, or liquid-dsp's
// polyphase filter bank), then a light receiver per call.
constexpr int kBankDecimation = 50;  // as the program has it at 2.4 MS/s
template <typename Bank>
struct BankCall {
    int channel;
    dsp::Oscillator fine;
    dsp::FirDecimator<Iq> filter;
    dsp::QuadratureDiscriminator disc;
    std::vector<Iq> mixed, narrow;
    std::vector<float> audio;
    BankCall(Bank& bank, double offsetHz)
        : filter(dsp::lowPassTapsFloat(8000 / bank.outputRate(), bank.outputRate(), 4000), 1) {
        double residual = 0;
        channel = bank.channelFor(offsetHz, residual);
        fine.set(residual, bank.outputRate());
    }
};

template <typename Bank>
void BM_ChannelizerPerCall(benchmark::State& state) {
    const int calls = static_cast<int>(state.range(0));
    const std::vector<Iq> x[2] = {samples(0), samples(1)};
    Bank bank0(kRate, kBankDecimation), bank1(kRate, kBankDecimation);
    Bank* bank[2] = {&bank0, &bank1};
    std::vector<BankCall<Bank>> rx;
    std::vector<int> kept[2];
    for (int k = 0; k < calls; ++k) {
        rx.emplace_back(*bank[k % 2], callHz(k) - kCenter[k % 2]);
        kept[k % 2].push_back(rx.back().channel);
    }
    for (int w = 0; w < 2; ++w) bank[w]->keep(kept[w]);
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (int w = 0; w < 2; ++w) {
            if (kept[w].empty()) continue;
            for (std::size_t at = 0; at < x[w].size(); at += kBlock) {
                for (int c : kept[w]) bank[w]->output(c).clear();
                bank[w]->process(x[w].data() + at, std::min(kBlock, x[w].size() - at));
                for (int k = w; k < calls; k += 2) {
                    BankCall<Bank>& c = rx[static_cast<std::size_t>(k)];
                    const std::vector<Iq>& y = bank[w]->output(c.channel);
                    c.mixed.resize(y.size());
                    c.fine.mix(y.data(), y.size(), c.mixed.data());
                    c.narrow.clear();
                    c.filter.process(c.mixed.data(), c.mixed.size(), c.narrow);
                    c.audio.resize(c.narrow.size());
                    c.disc.process(c.narrow.size(), c.narrow.data(), c.audio.data());
                    benchmark::DoNotOptimize(c.audio.data());
                }
            }
        }
        cpu += processCpuSeconds() - before;
    }
    report(state, cpu, calls);
}
BENCHMARK_TEMPLATE(BM_ChannelizerPerCall, dsp::FftChannelizer)
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ChannelizerPerCall, dsp::FilterBank)
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);

}  // namespace
