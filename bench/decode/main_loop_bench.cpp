// Messages per second through the dispatcher with its facts dropped, and the CPU
// an idle live run of the main loop uses (as a fraction of one core).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/main_loop_parts.h"
#include "decode/dispatcher.h"
#include "loop_fakes.h"
#include "startup/settings.h"
#include "synth/messages.h"
#include "trunk/trunk_sys.h"

namespace {

// A control channel's mix: calls, updates, patches, affiliations, site and idle.
std::vector<ControlMessage> channelMix() {
    std::vector<std::uint32_t> values;
    for (unsigned i = 0; i < 64; ++i) {
        for (std::uint32_t m :
             synth::groupCallMessages(i % 20 + 1, 0x100 + i, 0x2000 + i, false, false))
            values.push_back(m);
        values.push_back(synth::groupUpdateMessage(i % 20 + 1, 0x100 + i, false, false));
        values.push_back(synth::patchMessage(0x700 + i % 4, 0x100 + i));
        values.push_back(synth::affiliationMessage(0x1000 + i, 0x100 + i));
        values.push_back(synth::siteMessage(0x15, 1));
        values.push_back(synth::kIdleMessage);
    }
    std::vector<ControlMessage> out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back(makeControlMessage(values[i], i % 50 == 49));
    return out;
}

// Facts dropped as they come: what is left is the interpreter's own cost.
class DroppingSink : public TrunkFactSink {
  public:
    void serviceDue() override {}
    void groupGrant(const GroupGrant&) override {}
    void groupUpdate(const GroupUpdate&) override {}
    void individualGrant(const IndividualGrant&) override {}
    void individualUpdate(const IndividualUpdate&) override {}
    void patchJoin(const PatchJoin&) override {}
    void affiliation(const Affiliation&) override {}
    void siteId(const SiteId&) override {}
    void controlChannel(const ControlChannel&) override {}
    void singleChannelSite() override {}
    void networkedSite() override {}
    void systemInfo(const SystemInfo&) override {}
    void eaSite(const EaSite&) override {}
    void adjacentSite(const AdjacentSite&) override {}
    void patchDelete(const PatchDelete&) override {}
    void unitStatus(const UnitStatus&) override {}
    void unitEnable(const UnitEnable&) override {}
};

void BM_DispatchWithoutSystem(benchmark::State& state) {
    trunkSys = nullptr;
    DroppingSink dropped;
    TrunkFactSink* saved = factSink;
    factSink = &dropped;
    std::vector<ControlMessage> mix = channelMix();
    for (auto _ : state) {
        for (ControlMessage& m : mix) dispatchMessage(m);
        benchmark::ClobberMemory();
    }
    factSink = saved;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mix.size()));
    state.counters["messages_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * mix.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchWithoutSystem);

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// A live run with nothing arriving: the loop should sleep, not spin. The
// placeholder system it makes lives in a scratch folder.
void BM_IdleLiveLoopCpu(benchmark::State& state) {
    std::string scratch = (std::filesystem::temp_directory_path() / "callhound-bench-XXXXXX");
    if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) std::abort();
    scanner = &silentScanner;
    screenRows = 43;
    mainLoopSetup(nullptr);
    for (auto _ : state) {
        double cpu0 = cpuSeconds();
        auto start = std::chrono::steady_clock::now();
        auto end = start + std::chrono::seconds(10);
        std::uint64_t passes = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (!mainLoopPass()) idleWait();
            ++passes;
        }
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_fraction"] = (cpuSeconds() - cpu0) / wall;
        state.counters["passes_per_s"] = static_cast<double>(passes) / wall;
    }
    trunkSys->saveOnClose = 0;
    delete trunkSys;
    trunkSys = nullptr;
    std::filesystem::remove_all(scratch);
}
BENCHMARK(BM_IdleLiveLoopCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
