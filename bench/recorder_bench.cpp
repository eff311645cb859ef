// What recording costs: the writer's CPU per recorded hour of voice (FLAC,
// Opus, MP3 and M4A), and what the recorder costs the main loop per pass and per follow
// change. cpu_per_hour is CPU seconds for one hour of audio.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "input/voice_source.h"
#include "output/recorder.h"
#include "output/recording_plan.h"
#include "output/recording_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kT0 = 1700000000000000LL;

// Speech-like audio: a few wandering tones and noise, at `rate`.
std::vector<std::int16_t> voice(int rate, double seconds) {
    std::mt19937 g(7);
    std::normal_distribution<double> noise(0, 600);
    std::vector<std::int16_t> s(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pitch = 180 + 40 * std::sin(2 * M_PI * 0.7 * t);
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += 3000.0 / h * std::sin(2 * M_PI * pitch * h * t);
        v *= 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
        s[i] = static_cast<std::int16_t>(std::lround(std::clamp(v + noise(g), -32000.0, 32000.0)));
    }
    return s;
}

RecordedCall aCall() {
    RecordedCall c;
    c.system = 0x2a;
    c.lcn = 2;
    c.destination = 0x100;
    c.caller = 0x201;
    return c;
}

// One minute of audio recorded into one file per iteration.
void recordMinute(benchmark::State& state, RecordFormat format) {
    const int rate = static_cast<int>(state.range(0));
    if (!formatAvailable(format, rate)) {
        state.SkipWithError("this build cannot write this (M4A: FFmpeg missing?)");
        return;
    }
    const std::string dir = fs::temp_directory_path() / "callhound-recorder-bench";
    RecordSettings s;
    s.folder = dir;
    s.format = format;
    s.gapUs = 0;
    const std::vector<std::int16_t> audio = voice(rate, 60);
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    std::int64_t t = kT0;
    std::uint64_t first = 0;
    for (auto _ : state) {
        RecordingWriter w(s, rate, 0, [](const std::string&) {});
        RecordingPlan plan(s, [&w](WriterCommand c) { w.command(std::move(c)); });
        plan.tuned(aCall(), t);
        for (std::size_t i = 0; i < audio.size(); i += block) {
            const std::size_t n = std::min(block, audio.size() - i);
            w.audio(first, t, audio.data() + i, n);
            first += n;
            t += static_cast<std::int64_t>(n) * 1000000 / rate;
        }
        plan.finish(t);
        w.finish();
    }
    // Seconds of CPU for an hour of audio: the inverse of hours recorded a second.
    state.counters["cpu_per_hour"] = benchmark::Counter(
        60.0 / 3600.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    fs::remove_all(dir);
}

void BM_RecordFlac(benchmark::State& state) {
    recordMinute(state, RecordFormat::Flac);
}
void BM_RecordOpus(benchmark::State& state) {
    recordMinute(state, RecordFormat::Opus);
}
void BM_RecordMp3(benchmark::State& state) {
    recordMinute(state, RecordFormat::Mp3);
}
void BM_RecordM4a(benchmark::State& state) {
    recordMinute(state, RecordFormat::M4a);
}
BENCHMARK(BM_RecordFlac)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordOpus)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordMp3)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordM4a)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond);

// A voice file of silence to replay.
std::string silentVoiceFile(int rate, double seconds) {
    const std::string path = fs::temp_directory_path() / "callhound-bench-voice.wav";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<std::int16_t> zeros(static_cast<std::size_t>(rate * seconds));
    sf_writef_short(f, zeros.data(), static_cast<sf_count_t>(zeros.size()));
    sf_close(f);
    return path;
}

// The main thread's part of a replay pass (10 ms of recorded time): the
// voice file is read on the recorder's thread, the pass only hands it the time.
void BM_MainLoopPassWhileRecording(benchmark::State& state) {
    RecordSettings s;
    s.folder = fs::temp_directory_path() / "callhound-recorder-bench-pass";
    s.voice = silentVoiceFile(16000, 4000);
    std::string error;
    auto voice = makeVoiceSource(s.voice, 16000, false, error);
    auto r = Recorder::start(
        s, std::move(voice), kT0, [](const std::string&) {}, error);
    r->tuned(aCall(), kT0);
    std::int64_t t = kT0;
    for (auto _ : state) {
        t += 10000;
        r->pass(t);
    }
    state.SetItemsProcessed(state.iterations());
    r->finish(t);
    fs::remove_all(s.folder);
    fs::remove(s.voice);
}
BENCHMARK(BM_MainLoopPassWhileRecording)->Iterations(200000);

// A follow change on the main thread: the scanner tuned to a call and parked.
// (In a replay a call's end also waits for the writer, so that the end names
// only a file that was written; live it never waits.)
void BM_MainLoopTunedAndParked(benchmark::State& state) {
    RecordSettings s;
    s.folder = fs::temp_directory_path() / "callhound-recorder-bench-follow";
    s.voice = silentVoiceFile(16000, 1);
    std::string error;
    auto voice = makeVoiceSource(s.voice, 16000, false, error);
    auto r = Recorder::start(
        s, std::move(voice), kT0, [](const std::string&) {}, error);
    std::int64_t t = kT0;
    RecordedCall c = aCall();
    for (auto _ : state) {
        ++c.destination;
        r->tuned(c, t);
        t += 2000000;
        r->parked(t);
    }
    state.SetItemsProcessed(state.iterations());
    r->finish(t);
    fs::remove_all(s.folder);
    fs::remove(s.voice);
}
BENCHMARK(BM_MainLoopTunedAndParked)->Iterations(20000);

}  // namespace
