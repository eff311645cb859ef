// What a channel switch costs the main loop with the Hamlib driver: the wish is
// handed to the rig worker, whatever the rig takes to answer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/platform_messages.h"
#include "scanner/hamlib_scanner.h"

namespace {

// A rig that takes `delay` for every command (0: answers at once).
class TimedLink : public RigLink {
  public:
    explicit TimedLink(std::chrono::microseconds delay) : delay_(delay) {}
    bool open(std::string&) override { return true; }
    void close() override {}
    RigResult setFrequency(std::uint64_t, std::string&) override { return answer(); }
    RigResult setFmMode(std::string&) override { return answer(); }
    RigResult setLevel(RigLevel, float, std::string&) override { return answer(); }
    std::string description() const override { return "bench rig"; }

  private:
    RigResult answer() {
        if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
        return RigResult::Done;
    }
    std::chrono::microseconds delay_;
};

void BM_HamlibSelectChannel(benchmark::State& state) {
    clearPlatformWarnings();
    HamlibScanner s(nullptr, std::make_unique<TimedLink>(std::chrono::microseconds(state.range(0))),
                    [](const std::string&) {});
    ChannelRecord a, b;
    a.initChannel(0, 1, -1, "851.0125", 'A');
    b.initChannel(1, 2, -1, "852.5000", 'A');
    s.buildTuneCommand(a);
    s.buildTuneCommand(b);
    bool flip = false;
    for (auto _ : state) {
        s.selectChannel(flip ? &a : &b);
        flip = !flip;
    }
    s.shutdown();
}
// A rig that answers at once, and one as slow as rigctld's dummy rig (40 ms).
BENCHMARK(BM_HamlibSelectChannel)->Arg(0)->Arg(40000);

void BM_HamlibBuildTuneCommand(benchmark::State& state) {
    HamlibScanner s(nullptr, std::make_unique<TimedLink>(std::chrono::microseconds(0)),
                    [](const std::string&) {});
    ChannelRecord r;
    r.initChannel(0, 1, -1, "851.0125", 'A');
    for (auto _ : state) {
        s.buildTuneCommand(r);
        benchmark::DoNotOptimize(r.tuneCommand);
    }
}
BENCHMARK(BM_HamlibBuildTuneCommand);

}  // namespace
