// Cost of the call events on a full channel table and of redrawing its lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "decode/dispatcher.h"
#include "decode/flavour.h"
#include "full_system.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "synth/messages.h"
#include "trunk/channel_record.h"
#include "trunk/fact_applier.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"
#include "ui/scrlog.h"

// Weak stand-ins while the key commands are not in the library; the real ones win.
__attribute__((weak)) void handleKey() {}
__attribute__((weak)) void showMainMenu(int) {}

namespace {

using bench::FullSystem;
using bench::kChannels;

// Groups and talkers hopping between channels: every event moves IDs.
void BM_GroupCallsMovingIds(benchmark::State& state) {
    FullSystem f;
    unsigned n = 0;
    for (auto _ : state) {
        std::uint16_t lcn = static_cast<std::uint16_t>(1 + n % kChannels);
        std::uint16_t group = static_cast<std::uint16_t>(0x0100 + 16 * (n % 40));
        std::uint16_t caller = static_cast<std::uint16_t>(0x2000 + n % 300);
        f.sys->groupCall(lcn, group, caller, 0);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroupCallsMovingIds);

// The same call repeated on its channel, as the updates of a long call are.
void BM_RepeatedGroupUpdate(benchmark::State& state) {
    FullSystem f;
    f.sys->groupCall(5, 0x0100, 0x2000, 0);
    for (auto _ : state) f.sys->groupCallUpdate(5, 0x0100, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatedGroupUpdate);

// Redrawing all 28 lines with calls on them.
void BM_DrawFullTable(benchmark::State& state) {
    FullSystem f;
    for (int i = 0; i < kChannels; ++i)
        f.sys->groupCall(static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(16 * i),
                         static_cast<std::uint16_t>(0x3000 + i), 0);
    for (auto _ : state)
        for (int i = 0; i < kChannels; ++i) f.sys->channels[i].drawChannel();
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_DrawFullTable);

// A control channel's mix dispatched into a tracked system with a full table: the
// whole path from a checked message to the live model.
void BM_DispatchIntoSystem(benchmark::State& state) {
    FullSystem f;
    factSink = &trunkApplier;
    // A standard site, as TRACKFLAVOR=standard says: the mix has no site words,
    // and an undecided flavour would hold every message back.
    flavourDetector.configure(FlavourChoice::Standard, KeyChoice::Off);
    currentSystemIdSet = true;
    currentSystemId = f.sys->systemId;
    std::vector<ControlMessage> mix;
    auto add = [&mix](std::uint32_t v) {
        mix.push_back(makeControlMessage(v, mix.size() % 50 == 49));
    };
    for (unsigned i = 0; i < 64; ++i) {
        for (std::uint32_t m :
             synth::groupCallMessages(i % 20 + 1, 0x100 + 16 * (i % 40), 0x2000 + i, false, false))
            add(m);
        add(synth::groupUpdateMessage(i % 20 + 1, 0x100 + 16 * (i % 40), false, false));
        for (std::uint32_t m : synth::individualCallMessages(i % 7 + 21, 0x1000 + i, 0x1100 + i))
            add(m);
        add(synth::patchMessage(0x700 + i % 4, 0x100 + 16 * (i % 40)));
        add(synth::affiliationMessage(0x1000 + i, 0x100 + 16 * (i % 40)));
        add(synth::kIdleMessage);
    }
    for (auto _ : state) {
        for (ControlMessage& m : mix) dispatchMessage(m);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mix.size()));
}
BENCHMARK(BM_DispatchIntoSystem);

}  // namespace
