#include "app/outputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/web_output.h"
#include "output/call_log.h"
#include "output/call_recording.h"
#include "output/event_bus.h"
#include "output/event_file.h"
#include "output/icecast_output.h"
#include "output/message_log.h"
#include "output/metrics.h"
#include "output/mqtt_output.h"
#include "output/secret_file.h"
#include "platform/platform_messages.h"
#include "upload/uploads.h"

namespace {

std::unique_ptr<EventFileOutput> eventFile;
std::unique_ptr<CallLogOutput> callLog;
std::unique_ptr<MqttOutput> mqtt;

bool makeFolder(const std::string& path, std::string& error) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                error = partial + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + ": not a folder";
        return false;
    }
    return true;
}

// The outputs on the bus with a worker of their own.
template <class Output>
void closeSink(std::unique_ptr<Output>& output) {
    if (!output) return;
    eventBus().unsubscribe(output.get());
    output.reset();
}

template <class Output>
bool sinkDropped(const std::unique_ptr<Output>& output, std::uint64_t& n) {
    if (!output) return false;
    n = output->worker().dropped();
    return true;
}

std::string openWeb(const Settings& s, const OutputRun&) {
    return openWebOutput(s);
}

std::string openMessages(const Settings& s, const OutputRun& run) {
    if (!s.msgLogFileName.empty() && !openMessageLog(s.msgLogFileName, run.replay))
        return "TRACKMSGLOG: cannot open " + s.msgLogFileName + " (" + std::strerror(errno) + ")";
    return {};
}

bool messagesDropped(std::uint64_t& n) {
    n = messageLogDropped();
    return true;
}

std::string openEventFile(const Settings& s, const OutputRun& run) {
    if (s.eventsFileName.empty()) return {};
    if (s.eventsFileName == "-" && !s.headless)
        return "TRACKEVENTS=- needs TRACKSCREEN=none: the screen uses standard output";
    if (s.eventsFileName != "-" && s.eventsFileName.find('%') == std::string::npos) {
        // Tried now, so that a bad name is said at start and not at the first event.
        std::FILE* f = std::fopen(s.eventsFileName.c_str(), "a");
        if (!f) return "TRACKEVENTS: cannot open " + s.eventsFileName + ": " + std::strerror(errno);
        std::fclose(f);
    }
    eventFile = std::make_unique<EventFileOutput>(s.eventsFileName, run.replay);
    eventBus().subscribe(eventFile.get());
    return {};
}

std::string openCallLog(const Settings& s, const OutputRun& run) {
    if (s.callLogFolder.empty()) return {};
    std::string error;
    if (!makeFolder(s.callLogFolder, error)) return "TRACKCALLLOG: " + error;
    callLog = std::make_unique<CallLogOutput>(s.callLogFolder, run.replay);
    eventBus().subscribe(callLog.get());
    return {};
}

std::string openMqtt(const Settings& s, const OutputRun&) {
    if (s.mqttUrl.empty()) return {};
    MqttOptions o;
    std::string error;
    if (!parseMqttUrl(s.mqttUrl, o.target, error)) return error;
    o.password = s.mqttPassword;
    o.discoveryPrefix = s.mqttDiscovery;
    if (o.discoveryPrefix.find_first_of("+#") != std::string::npos ||
        (!o.discoveryPrefix.empty() &&
         (o.discoveryPrefix.front() == '/' || o.discoveryPrefix.back() == '/')))
        return "TRACKMQTTDISCOVERY=" + o.discoveryPrefix +
               ": give the discovery prefix (homeassistant), without + or # or slashes at its "
               "ends";
    if (o.password.empty() && !s.mqttPasswordFile.empty() &&
        !readSecretFile("TRACKMQTTPASSWORDFILE", s.mqttPasswordFile, o.password, error))
        return error;
    std::string why;
    if (!mqttAvailable(why)) {
        platformWarning(why);
        return {};
    }
    mqtt = std::make_unique<MqttOutput>(std::move(o));
    eventBus().subscribe(mqtt.get());
    return {};
}

std::string openIcecast(const Settings& s, const OutputRun&) {
    if (s.icecastUrl.empty()) return {};
    IcecastTarget target;
    std::string error;
    if (!parseIcecastUrl(s.icecastUrl, target, error)) return error;
    target.password = s.icecastPassword;
    if (target.password.empty() && !s.icecastPasswordFile.empty() &&
        !readSecretFile("TRACKICECASTPASSWORDFILE", s.icecastPasswordFile, target.password, error))
        return error;
    if (target.password.empty())
        return "TRACKICECAST: give the source password in TRACKICECASTPASSWORD or "
               "TRACKICECASTPASSWORDFILE";
    auto stream = IcecastOutput::start(std::move(target), platformWarning, error);
    if (!stream) return error;
    setLiveStream(std::move(stream));
    return {};
}

void closeIcecast() {
    setLiveStream(nullptr);
}

std::string openUploaders(const Settings& s, const OutputRun& run) {
    return openUploads(s, run.replay);
}

std::string openRecorder(const Settings& s, const OutputRun& run) {
    std::string error;
    if (!startCallRecording(s, run.fileReplay, run.stdinTaken, error)) return error;
    return {};
}

struct OutputRow {
    const char* name;
    OutputStage stage;
    // Empty, or what is wrong with a setting (nothing is left open then).
    std::string (*open)(const Settings&, const OutputRun&);
    // Safe to call when the output opened nothing.
    void (*close)();
    void (*pass)();                     // each main-loop pass, or null
    bool (*dropped)(std::uint64_t& n);  // false while it is not running; or null
};

// In the order they open; they close from the bottom up.
const OutputRow kOutputs[] = {
    {"web view", OutputStage::beforeScreen, openWeb, closeWebOutput, webOutputPass, nullptr},
    {"message log", OutputStage::withSource, openMessages, closeMessageLog, nullptr,
     messagesDropped},
    {"events", OutputStage::withSource, openEventFile, [] { closeSink(eventFile); }, nullptr,
     [](std::uint64_t& n) { return sinkDropped(eventFile, n); }},
    {"call log", OutputStage::withSource, openCallLog, [] { closeSink(callLog); }, nullptr,
     [](std::uint64_t& n) { return sinkDropped(callLog, n); }},
    {"mqtt", OutputStage::withSource, openMqtt, [] { closeSink(mqtt); }, nullptr,
     [](std::uint64_t& n) {
         // Its own count: what the broker never acknowledged too.
         if (mqtt) n = mqtt->dropped();
         return mqtt != nullptr;
     }},
    {"icecast", OutputStage::withSource, openIcecast, closeIcecast, nullptr, nullptr},
    // The uploads take each recording the recorder names, so they end after it.
    {"uploads", OutputStage::withSource, openUploaders, closeUploads, nullptr, nullptr},
    {"recorder", OutputStage::withSource, openRecorder, stopCallRecording, callRecordingPass,
     nullptr},
};
constexpr std::size_t kRows = sizeof kOutputs / sizeof kOutputs[0];

// Which rows are open. Changed on the main thread alone, under the lock, which
// the drop counts (the web server's /metrics, from its threads) read under:
// a row is marked closed before it goes. Not held while a row closes, since the
// web view's close waits for those threads.
bool opened[kRows] = {};
std::mutex openedLock;

void markOpen(std::size_t i, bool open) {
    std::lock_guard<std::mutex> g(openedLock);
    opened[i] = open;
}

void closeRow(std::size_t i) {
    if (!opened[i]) return;
    markOpen(i, false);
    kOutputs[i].close();
}

}  // namespace

std::string openOutputs(OutputStage stage, const Settings& s, const OutputRun& run) {
    setOutputDrops(outputDrops);
    for (std::size_t i = kRows; i-- > 0;)
        if (kOutputs[i].stage == stage) closeRow(i);
    for (std::size_t i = 0; i < kRows; ++i) {
        if (kOutputs[i].stage != stage) continue;
        std::string problem = kOutputs[i].open(s, run);
        if (!problem.empty()) {
            kOutputs[i].close();
            return problem;
        }
        markOpen(i, true);
    }
    return {};
}

void outputsPass() {
    for (std::size_t i = 0; i < kRows; ++i)
        if (kOutputs[i].pass && opened[i]) kOutputs[i].pass();
}

void closeOutputs() {
    for (std::size_t i = kRows; i-- > 0;) closeRow(i);
}

std::vector<std::pair<std::string, std::uint64_t>> outputDrops() {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    std::lock_guard<std::mutex> g(openedLock);
    for (std::size_t i = 0; i < kRows; ++i) {
        std::uint64_t n = 0;
        if (kOutputs[i].dropped && opened[i] && kOutputs[i].dropped(n))
            out.emplace_back(kOutputs[i].name, n);
    }
    return out;
}

std::uint64_t outputsDropped() {
    std::uint64_t total = 0;
    for (const auto& [name, n] : outputDrops()) total += n;
    return total;
}
