// Edge samples per second through the ring: bare, from a recorded edge file a
// 10 ms pass at a time, and from a simulated slicer line through the capture
// thread, the device models and the handler.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "hw/com_port.h"
#include "hw/edge_capture.h"
#include "input/edge_file_source.h"
#include "input/edge_recorder.h"
#include "platform/interval_timer.h"
#include "platform/pc_devices.h"
#include "platform/simulated_line.h"
#include "startup/settings.h"

namespace {

constexpr std::uint64_t kPassTicks = 11932;  // 10 ms of recorded time

void resetRing() {
    ringWrite.store(0);
    ringRead = 0;
}

std::string makeEdgeFile(int samples) {
    char tmpl[] = "/tmp/callhound-bench-XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    EdgeRecorder r(tmpl);
    for (int i = 0; i < samples; ++i)  // bit lengths of 1 to 3 bits at 9600 bit/s
        r.record(static_cast<EdgeSample>(((i & 1) ? 0x8000 : 0) | (124 * (1 + i % 3))));
    return tmpl;
}

}  // namespace

static void BM_RingPushPop(benchmark::State& state) {
    resetRing();
    EdgeSample s = 0, sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) ringPush(s++);
        while (ringPop(sink)) benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_RingPushPop);

static void BM_EdgeFileReplay(benchmark::State& state) {
    const int samples = 1 << 20;
    std::string path = makeEdgeFile(samples);
    EdgeSample sink = 0;
    for (auto _ : state) {
        resetRing();
        EdgeFileSource src(path);
        while (!src.atEnd()) {
            src.pump(kPassTicks);
            while (ringPop(sink)) benchmark::DoNotOptimize(sink);
        }
    }
    state.SetItemsProcessed(state.iterations() * samples);
    std::remove(path.c_str());
}
BENCHMARK(BM_EdgeFileReplay)->Unit(benchmark::kMillisecond);

static void BM_CaptureThread(benchmark::State& state) {
    resetPcDevices();
    auto line = std::make_shared<SimulatedLine>();
    attachSerialLine(1, line);
    useManualTimerClock(true);
    auto port = std::make_unique<ComPort>(1);
    slicerPort = port.get();
    port->installHandler(slicerEdgeHandler);
    port->setInterruptEnable(8);
    port->setIrqGate(8);
    programEdgeTimer();
    const int batch = 4000;  // fits the ring unread
    std::uint64_t t = 0;
    EdgeSample sink = 0;
    for (auto _ : state) {
        resetRing();
        for (int i = 0; i < batch; ++i) {
            t += 124;
            line->scheduleInputs(t, (i & 1) ? msr::kCts : 0);
        }
        line->waitDelivered(60000);
        while (ringPop(sink)) benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    slicerPort = nullptr;
    port.reset();
    resetPcDevices();
    useManualTimerClock(false);
}
BENCHMARK(BM_CaptureThread)->Unit(benchmark::kMillisecond);
