#include "output/outputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "output/call_log.h"
#include "output/call_recording.h"
#include "output/event_bus.h"
#include "output/event_file.h"
#include "output/icecast_output.h"
#include "output/message_log.h"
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

}  // namespace

std::string openOutputs(const Settings& s, bool replay) {
    closeOutputs();
    if (!s.msgLogFileName.empty() && !openMessageLog(s.msgLogFileName, replay))
        return "TRACKMSGLOG: cannot open " + s.msgLogFileName + " (" + std::strerror(errno) + ")";
    if (!s.eventsFileName.empty()) {
        if (s.eventsFileName == "-" && !s.headless)
            return "TRACKEVENTS=- needs TRACKSCREEN=none: the screen uses standard output";
        if (s.eventsFileName != "-" && s.eventsFileName.find('%') == std::string::npos) {
            // Tried now, so that a bad name is said at start and not at the first event.
            std::FILE* f = std::fopen(s.eventsFileName.c_str(), "a");
            if (!f)
                return "TRACKEVENTS: cannot open " + s.eventsFileName + ": " + std::strerror(errno);
            std::fclose(f);
        }
        eventFile = std::make_unique<EventFileOutput>(s.eventsFileName, replay);
        eventBus().subscribe(eventFile.get());
    }
    if (!s.callLogFolder.empty()) {
        std::string error;
        if (!makeFolder(s.callLogFolder, error)) return "TRACKCALLLOG: " + error;
        callLog = std::make_unique<CallLogOutput>(s.callLogFolder, replay);
        eventBus().subscribe(callLog.get());
    }
    if (!s.mqttUrl.empty()) {
        MqttOptions o;
        std::string error;
        if (!parseMqttUrl(s.mqttUrl, o.target, error)) return error;
        o.password = s.mqttPassword;
        o.discoveryPrefix = s.mqttDiscovery;
        if (o.discoveryPrefix.find_first_of("+#") != std::string::npos ||
            (!o.discoveryPrefix.empty() &&
             (o.discoveryPrefix.front() == '/' || o.discoveryPrefix.back() == '/')))
            return "TRACKMQTTDISCOVERY=" + o.discoveryPrefix +
                   ": give the discovery prefix (homeassistant), without + or # or slashes at "
                   "its ends";
        if (o.password.empty() && !s.mqttPasswordFile.empty() &&
            !readSecretFile("TRACKMQTTPASSWORDFILE", s.mqttPasswordFile, o.password, error))
            return error;
        std::string why;
        if (!mqttAvailable(why)) {
            platformWarning(why);
        } else {
            mqtt = std::make_unique<MqttOutput>(std::move(o));
            eventBus().subscribe(mqtt.get());
        }
    }
    if (!s.icecastUrl.empty()) {
        IcecastTarget target;
        std::string error;
        if (!parseIcecastUrl(s.icecastUrl, target, error)) return error;
        target.password = s.icecastPassword;
        if (target.password.empty() && !s.icecastPasswordFile.empty() &&
            !readSecretFile("TRACKICECASTPASSWORDFILE", s.icecastPasswordFile, target.password,
                            error))
            return error;
        if (target.password.empty())
            return "TRACKICECAST: give the source password in TRACKICECASTPASSWORD or "
                   "TRACKICECASTPASSWORDFILE";
        auto stream = IcecastOutput::start(std::move(target), platformWarning, error);
        if (!stream) return error;
        setLiveStream(std::move(stream));
    }
    return openUploads(s, replay);
}

void closeOutputs() {
    // Recordings first: the calls they end are still told to the others.
    stopCallRecording();
    // Then the uploads, which wait for the last recordings in a replay.
    closeUploads();
    setLiveStream(nullptr);
    // MQTT first: its last state goes out while the files are written.
    if (mqtt) {
        eventBus().unsubscribe(mqtt.get());
        mqtt.reset();
    }
    if (eventFile) {
        eventBus().unsubscribe(eventFile.get());
        eventFile.reset();
    }
    if (callLog) {
        eventBus().unsubscribe(callLog.get());
        callLog.reset();
    }
    closeMessageLog();
}

std::vector<std::pair<std::string, std::uint64_t>> outputDrops() {
    std::vector<std::pair<std::string, std::uint64_t>> out{{"message log", messageLogDropped()}};
    if (eventFile) out.emplace_back("events", eventFile->worker().dropped());
    if (callLog) out.emplace_back("call log", callLog->worker().dropped());
    if (mqtt) out.emplace_back("mqtt", mqtt->worker().dropped());
    return out;
}

std::uint64_t outputsDropped() {
    std::uint64_t n = messageLogDropped();
    if (eventFile) n += eventFile->worker().dropped();
    if (callLog) n += callLog->worker().dropped();
    if (mqtt) n += mqtt->worker().dropped();
    return n;
}
