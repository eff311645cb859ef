// Events through the outputs: how fast lines of JSON are made and written, and
// what an event costs the main loop with outputs subscribed (the formatting and
// the hand-over to the output's thread; the writing is not on the main loop).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "output/event_bus.h"
#include "output/event_file.h"
#include "output/json_events.h"
#include "output/mqtt_output.h"

namespace {

event::Header header() {
    event::Header h;
    h.timeMs = 1700000001250;
    h.system = 0x0007;
    h.site = 7;
    h.identified = true;
    return h;
}

event::CallStart callStart() {
    event::CallStart e;
    e.call.lcn = 3;
    e.call.frequencyHz = 852012500;
    e.call.destination = {0x110, 'G', "FIRE DISPATCH NORTH"};
    e.call.caller = {0x202, 'I', "LADDER 2"};
    e.call.priority = 10;
    e.call.startMs = 1700000000000;
    return e;
}

// Formatting alone: one call_start line.
void BM_JsonCallStartLine(benchmark::State& state) {
    const event::Header h = header();
    const event::CallStart e = callStart();
    for (auto _ : state) benchmark::DoNotOptimize(toJson(h, e));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonCallStartLine);

std::string scratchFile() {
    return (std::filesystem::temp_directory_path() /
            ("callhound-bench-" + std::to_string(getpid()) + ".json"))
        .string();
}

// Through the bus into the JSON file and onto the disk, as in a replay (the bus
// waits for room): events per second written.
void BM_JsonFileEventsWritten(benchmark::State& state) {
    const std::string path = scratchFile();
    EventFileOutput out(path, true);
    eventBus().subscribe(&out);
    const event::CallStart e = callStart();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) eventBus().publish(e);
        out.worker().waitIdle(std::chrono::seconds(30));
    }
    eventBus().unsubscribe(&out);
    state.SetItemsProcessed(state.iterations() * 1000);
    std::filesystem::remove(path);
}
BENCHMARK(BM_JsonFileEventsWritten)->Unit(benchmark::kMicrosecond);

// What one event costs the main loop with the JSON file subscribed, live (never
// waiting: a full queue drops).
void BM_MainLoopCostJsonFile(benchmark::State& state) {
    const std::string path = scratchFile();
    EventFileOutput out(path, false);
    eventBus().subscribe(&out);
    const event::CallStart e = callStart();
    for (auto _ : state) eventBus().publish(e);
    eventBus().unsubscribe(&out);
    state.SetItemsProcessed(state.iterations());
    state.counters["dropped"] = static_cast<double>(out.worker().dropped());
    out.worker().finish(std::chrono::seconds(5));
    std::filesystem::remove(path);
}
BENCHMARK(BM_MainLoopCostJsonFile);

// The same with MQTT to a broker that is not there: the main loop's part only.
void BM_MainLoopCostMqtt(benchmark::State& state) {
    MqttOptions o;
    o.target.host = "127.0.0.1";
    o.target.port = 1;
    o.target.prefix = "bench";
    MqttOutput out(o);
    eventBus().subscribe(&out);
    const event::CallStart e = callStart();
    eventBus().setSystem(7, 7, true);
    for (auto _ : state) eventBus().publish(e);
    eventBus().unsubscribe(&out);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainLoopCostMqtt);

// A call that starts and ends with no output at all: the test that builds nothing.
void BM_MainLoopCostNoOutput(benchmark::State& state) {
    const event::CallStart e = callStart();
    for (auto _ : state) {
        if (eventBus().wanted()) eventBus().publish(e);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainLoopCostNoOutput);

}  // namespace
