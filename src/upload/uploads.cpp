#include "upload/uploads.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "output/aac_file.h"
#include "output/event_bus.h"
#include "output/record_settings.h"
#include "output/secret_file.h"
#include "platform/platform_messages.h"
#include "startup/linux_settings.h"
#include "upload/broadcastify.h"
#include "upload/openmhz.h"
#include "upload/rdio_scanner.h"
#include "upload/uploader.h"

namespace {

std::vector<std::unique_ptr<Uploader>> uploaders;
std::mutex uploadersLock;  // the metrics read them from the web server's threads
bool waitAtEnd = false;
std::chrono::milliseconds endWait{30000};

// The key from its setting, else from its file; never shown.
bool keyOf(const std::string& value, const std::string& file, const std::string& fileSetting,
           std::string& key, std::string& error) {
    key = value;
    if (key.empty() && !file.empty() && !readSecretFile(fileSetting, file, key, error))
        return false;
    return true;
}

bool numberFrom(const std::string& text, unsigned long max, unsigned long& v) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    v = std::strtoul(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && v <= max;
}

// "7d", "2G" or both, comma-separated.
bool keepFrom(const std::string& text, UploaderOptions& o) {
    std::size_t at = 0;
    bool any = false;
    while (at < text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        int days = 0;
        std::uint64_t bytes = 0;
        if (!keepLimitFrom(text.substr(at, comma - at).c_str(), days, bytes)) return false;
        if (days) o.maxAgeSeconds = static_cast<std::int64_t>(days) * 86400;
        if (bytes) o.maxBytes = bytes;
        any = true;
        at = comma + 1;
    }
    return any;
}

// What every server shares: the queue's place, its limits, the groups it takes.
bool commonOptions(const Settings& s, const char* server, const char* groupsSetting,
                   const std::string& groups, UploaderOptions& o, std::string& error) {
    if (s.recordDir.empty()) {
        error =
            std::string(server) + " uploads need TRACKRECORDDIR: the recordings are what is sent";
        return false;
    }
    std::string why;
    if (!o.groups.parse(groups, why)) {
        error = std::string(groupsSetting) + ": " + why;
        return false;
    }
    o.maxAgeSeconds = 7 * 86400;
    o.maxBytes = 2ull << 30;
    if (!s.uploadKeep.empty()) {
        o.maxAgeSeconds = 0;
        o.maxBytes = 0;
        if (!keepFrom(s.uploadKeep, o)) {
            error = "TRACKUPLOADKEEP: days (7d), a total size (2G; K, M, G or T) or both (7d,2G)";
            return false;
        }
    }
    o.digital = s.uploadDigital;
    if (!s.uploadTimeout.empty()) {
        unsigned long seconds = 0;
        if (!numberFrom(s.uploadTimeout, 3600, seconds) || seconds == 0) {
            error = "TRACKUPLOADTIMEOUT: the seconds a server may take to answer (1 or more)";
            return false;
        }
        o.limits.totalSeconds = static_cast<long>(seconds);
        o.limits.connectSeconds = std::min(o.limits.connectSeconds, o.limits.totalSeconds);
    }
    std::string folder = s.recordDir;
    if (folder.back() != '/') folder += '/';
    o.queueFolder = folder + ".uploads/" + server;
    return true;
}

bool startOne(std::unique_ptr<UploadService> service, UploaderOptions o, std::string& error) {
    std::unique_ptr<Uploader> u =
        Uploader::start(std::move(service), std::move(o), platformWarning, error);
    if (!u) return false;
    eventBus().subscribe(u.get());
    std::lock_guard<std::mutex> g(uploadersLock);
    uploaders.push_back(std::move(u));
    return true;
}

// OpenMHz and Broadcastify are sent M4A, as they ask; without FFmpeg, MP3,
// which both also take.
void sayIfNoM4a(const char* server) {
    std::string why;
    if (!aacAvailable(16000, &why))
        platformWarning(std::string(server) + ": its calls go as MP3, not M4A (" + why + ")");
}

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

std::string openRdio(const Settings& s) {
    RdioTarget t;
    t.server = s.rdioServer;
    if (!isWebAddress(t.server))
        return "TRACKRDIO: the server's address, http://host:port or https://host";
    std::string error;
    if (!keyOf(s.rdioKey, s.rdioKeyFile, "TRACKRDIOKEYFILE", t.key, error)) return error;
    if (t.key.empty())
        return "TRACKRDIO needs TRACKRDIOKEY or TRACKRDIOKEYFILE: the server's API key";
    unsigned long system = 0;
    if (!numberFrom(s.rdioSystem, 0xffffffffUL, system) || system == 0)
        return "TRACKRDIOSYSTEM: the system's number on the rdio-scanner server (1 or more)";
    t.system = static_cast<unsigned>(system);
    UploaderOptions o;
    if (!commonOptions(s, "rdio-scanner", "TRACKRDIOGROUPS", s.rdioGroups, o, error)) return error;
    if (!startOne(rdioScannerService(std::move(t)), std::move(o), error)) return error;
    return {};
}

std::string openOpenMhz(const Settings& s) {
    OpenMhzTarget t;
    t.system = s.openmhzSystem;
    const std::size_t path = t.system.find('/', t.system.find("//") + 2);
    if (!isWebAddress(t.system) || path == std::string::npos || path + 1 >= t.system.size())
        return "TRACKOPENMHZ: the server and the system's short name, "
               "https://api.openmhz.com/NAME";
    std::string error;
    if (!keyOf(s.openmhzKey, s.openmhzKeyFile, "TRACKOPENMHZKEYFILE", t.key, error)) return error;
    if (t.key.empty())
        return "TRACKOPENMHZ needs TRACKOPENMHZKEY or TRACKOPENMHZKEYFILE: the system's API key";
    UploaderOptions o;
    if (!commonOptions(s, "openmhz", "TRACKOPENMHZGROUPS", s.openmhzGroups, o, error)) return error;
    if (!startOne(openMhzService(std::move(t)), std::move(o), error)) return error;
    sayIfNoM4a("openmhz");
    return {};
}

std::string openBroadcastify(const Settings& s) {
    BroadcastifyTarget t;
    unsigned long system = 0;
    if (!numberFrom(s.bcfySystem, 0xffffffffUL, system) || system == 0)
        return "TRACKBCFY: the system id Broadcastify gave (a number)";
    t.system = static_cast<unsigned>(system);
    if (!s.bcfyUrl.empty()) t.url = s.bcfyUrl;
    if (!isWebAddress(t.url)) return "TRACKBCFYURL: the service's address, https://host/path";
    std::string error;
    if (!keyOf(s.bcfyKey, s.bcfyKeyFile, "TRACKBCFYKEYFILE", t.key, error)) return error;
    if (t.key.empty()) return "TRACKBCFY needs TRACKBCFYKEY or TRACKBCFYKEYFILE: the API key";
    UploaderOptions o;
    if (!commonOptions(s, "broadcastify", "TRACKBCFYGROUPS", s.bcfyGroups, o, error)) return error;
    if (!startOne(broadcastifyService(std::move(t)), std::move(o), error)) return error;
    sayIfNoM4a("broadcastify");
    return {};
}

}  // namespace

std::string openUploads(const Settings& s, bool replay) {
    closeUploads();
    waitAtEnd = replay;
    endWait = std::chrono::milliseconds(30000);
    if (!s.uploadWait.empty()) {
        unsigned long seconds = 0;
        if (!numberFrom(s.uploadWait, 86400, seconds))
            return "TRACKUPLOADWAIT: the seconds a replay's end waits for the uploads (0 or more)";
        endWait = std::chrono::milliseconds(seconds * 1000);
    }
    const bool any = !s.rdioServer.empty() || !s.openmhzSystem.empty() || !s.bcfySystem.empty();
    if (!any) return {};
    std::string why;
    if (!HttpClient::available(why)) {
        // The recordings go on; only the uploads are missing.
        platformWarning("uploads off: " + why);
        return {};
    }
    struct Server {
        const std::string* setting;
        std::string (*open)(const Settings&);
    };
    const Server servers[] = {{&s.rdioServer, openRdio},
                              {&s.openmhzSystem, openOpenMhz},
                              {&s.bcfySystem, openBroadcastify}};
    for (const Server& server : servers) {
        if (server.setting->empty()) continue;
        const std::string problem = server.open(s);
        if (!problem.empty()) {
            closeUploads();
            return problem;
        }
    }
    return {};
}

void closeUploads() {
    for (auto& u : uploaders) eventBus().unsubscribe(u.get());
    for (auto& u : uploaders) {
        std::chrono::milliseconds limit(0);
        if (waitAtEnd && endWait.count() > 0 && (u->queued() > 0 || !u->waitIdle({}))) {
            platformWarning(std::string(u->name()) + ": waiting up to " +
                            std::to_string(endWait.count() / 1000) +
                            " s for the server to take the calls");
            limit = endWait;
        }
        const std::size_t left = u->finish(limit);
        if (left)
            platformWarning(std::string(u->name()) + ": " + std::to_string(left) +
                            " calls not yet taken; they wait in the queue for the next start");
    }
    std::lock_guard<std::mutex> g(uploadersLock);
    uploaders.clear();
}

std::vector<UploadStats> uploadStats() {
    std::vector<UploadStats> out;
    std::lock_guard<std::mutex> g(uploadersLock);
    for (const auto& u : uploaders) out.push_back({u->name(), u->sent(), u->failed(), u->queued()});
    return out;
}
