#include "output/metrics.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "output/call_recording.h"
#include "output/event_bus.h"
#include "output/recorder.h"
#include "upload/uploads.h"

namespace {

struct Counts {
    std::atomic<std::uint64_t> good{0}, bad{0}, dataLost{0};
    std::atomic<std::uint64_t> calls{0}, recorded{0};
};
Counts counts;
std::unique_ptr<MetricsSink> sink;
std::atomic<OutputDropCounts> dropCounts{nullptr};

// A label's value: backslash, quote and line end escaped, as the format says.
std::string labelValue(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

void family(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void sample(std::string& out, const char* name, const std::string& labels, double value) {
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", value);
    out += name;
    if (!labels.empty()) out += "{" + labels + "}";
    out += std::string(" ") + number + "\n";
}

}  // namespace

void MetricsSink::callEnd(const event::Header&, const event::CallEnd& e) {
    ++counts.calls;
    if (!e.recording.empty()) ++counts.recorded;
}

void MetricsSink::quality(const event::Header&, const event::Quality& q) {
    counts.dataLost = q.dataLost;
}

void MetricsSink::message(const event::Header&, const event::Message& m) {
    ++(m.bad ? counts.bad : counts.good);
}

void startMetrics() {
    if (sink) return;
    sink = std::make_unique<MetricsSink>();
    eventBus().subscribe(sink.get());
}

void stopMetrics() {
    if (!sink) return;
    eventBus().unsubscribe(sink.get());
    sink.reset();
}

void setOutputDrops(OutputDropCounts counts) {
    dropCounts.store(counts);
}

std::string metricsText() {
    std::string out;
    family(out, "callhound_messages_total", "counter", "Control channel messages decoded.");
    sample(out, "callhound_messages_total", "result=\"good\"", counts.good.load());
    sample(out, "callhound_messages_total", "result=\"bad\"", counts.bad.load());
    family(out, "callhound_accuracy_percent", "gauge", "Good messages in percent of all.");
    const double good = static_cast<double>(counts.good.load());
    const double all = good + static_cast<double>(counts.bad.load());
    sample(out, "callhound_accuracy_percent", "", all > 0 ? 100.0 * good / all : 0);
    family(out, "callhound_calls_total", "counter", "Calls ended.");
    sample(out, "callhound_calls_total", "", counts.calls.load());
    family(out, "callhound_calls_recorded_total", "counter", "Calls ended with a recording.");
    sample(out, "callhound_calls_recorded_total", "", counts.recorded.load());
    family(out, "callhound_source_data_lost_total", "counter",
           "Samples the control channel's source lost.");
    sample(out, "callhound_source_data_lost_total", "", counts.dataLost.load());
    family(out, "callhound_voice_samples_dropped_total", "counter",
           "Voice samples the recorder lost.");
    const Recorder* r = callRecorder();
    sample(out, "callhound_voice_samples_dropped_total", "",
           r ? static_cast<double>(r->droppedSamples()) : 0);
    family(out, "callhound_events_dropped_total", "counter", "Events an output dropped.");
    const OutputDropCounts drops = dropCounts.load();
    for (const auto& [name, n] : drops ? drops() : decltype(drops()){})
        sample(out, "callhound_events_dropped_total", "output=\"" + labelValue(name) + "\"",
               static_cast<double>(n));
    const auto uploads = uploadStats();
    family(out, "callhound_uploads_sent_total", "counter", "Calls a server took.");
    for (const auto& u : uploads)
        sample(out, "callhound_uploads_sent_total", "server=\"" + labelValue(u.server) + "\"",
               static_cast<double>(u.sent));
    family(out, "callhound_uploads_failed_total", "counter",
           "Calls a server refused, or dropped from its queue.");
    for (const auto& u : uploads)
        sample(out, "callhound_uploads_failed_total", "server=\"" + labelValue(u.server) + "\"",
               static_cast<double>(u.failed));
    family(out, "callhound_uploads_queued", "gauge", "Calls waiting for a server.");
    for (const auto& u : uploads)
        sample(out, "callhound_uploads_queued", "server=\"" + labelValue(u.server) + "\"",
               static_cast<double>(u.queued));
    return out;
}
