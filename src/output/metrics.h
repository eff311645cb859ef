// The program's counters in the Prometheus text format, for the web server's
// /metrics: messages good and bad, accuracy, calls and calls recorded, the
// uploads of each server, events dropped by each output, samples lost.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/events.h"

// Counts what the events tell (main thread); read from any thread.
class MetricsSink : public EventSink {
  public:
    void callEnd(const event::Header&, const event::CallEnd& e) override;
    void quality(const event::Header&, const event::Quality& q) override;
    void message(const event::Header&, const event::Message& m) override;
};

// Subscribes the counting to the bus (with the web view: a run without it
// pays nothing), or ends it.
void startMetrics();
void stopMetrics();
// Where the events each open output dropped are counted (app/outputs.h's
// outputDrops); until it is given, none are listed.
using OutputDropCounts = std::vector<std::pair<std::string, std::uint64_t>> (*)();
void setOutputDrops(OutputDropCounts counts);
// The exposition text (version 0.0.4).
std::string metricsText();
