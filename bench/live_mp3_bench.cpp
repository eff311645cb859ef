// The web view's live stream (/live.mp3): seconds of a call encoded per second
// of the wall clock, through LiveMp3 as the audio's thread and a listener use
// it (the audio's rate converted to the stream's, MP3, whole frames). Each
// iteration is one second of call audio handed on and heard.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "output/live_mp3.h"

namespace {

void BM_LiveMp3SecondOfCall(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    LiveMp3 live;
    std::string why;
    auto listener = live.listen(why);
    if (!listener) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<float> block(static_cast<std::size_t>(rate / 50));
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / rate));
    std::uint64_t seconds = 0;
    std::uint64_t heard = 0;
    std::string got;
    for (auto _ : state) {
        for (int b = 0; b < 50; ++b) live.put(block.data(), block.size(), rate);
        ++seconds;
        // 32 kbit/s; the encoder keeps a frame or two back.
        while (heard + got.size() + 1000 < seconds * 4000) {
            if (!listener->take(got, std::chrono::seconds(5))) break;
            heard += got.size();
            got.clear();
        }
    }
    state.counters["call_s_per_s"] =
        benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveMp3SecondOfCall)->Arg(8000)->Arg(16000)->Arg(48000)->UseRealTime();

}  // namespace
