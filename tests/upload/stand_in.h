// Stand-ins for the call servers, on 127.0.0.1 in the test's own process: each
// keeps to its service's documented contract (it refuses a request without a
// field it needs, with a field of the wrong type, or with the wrong key) and
// keeps what it accepted. Faults on demand: failures, slow answers, a held
// request that is never answered.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace stand_in {

struct Upload {
    std::map<std::string, std::string> fields;
    std::string audio;      // the file's bytes
    std::string audioName;  // as the form named it
    std::string audioType;
    // A field's value, "" when it was not sent.
    std::string field(const char* name) const {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// A multipart form: its file part `audioPart`, and every other part as a field.
inline Upload formOf(const httplib::Request& req, const char* audioPart) {
    Upload u;
    for (const auto& [name, file] : req.files) {
        if (name == audioPart) {
            u.audio = file.content;
            u.audioName = file.filename;
            u.audioType = file.content_type;
        } else {
            u.fields[name] = file.content;
        }
    }
    return u;
}

class Server {
  public:
    // On `port`, or on a free one when 0.
    explicit Server(int port = 0) {
        if (port)
            bound_ = server_.bind_to_port("127.0.0.1", port);
        else
            port_ = server_.bind_to_any_port("127.0.0.1");
        if (port) port_ = bound_ ? port : -1;
    }
    virtual ~Server() { stop(); }
    void stop() {
        release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Upload> accepted() {
        std::lock_guard<std::mutex> g(lock_);
        return accepted_;
    }
    int requests() const { return requests_.load(); }
    // Calls sent again after the server had taken them (answered as taken).
    int duplicates() const { return duplicates_.load(); }

    // Faults, from the next request on.
    std::atomic<int> failNext{0};           // answered 500
    std::atomic<int> slowMs{0};             // the answer comes this late
    std::atomic<int> acceptBeforeHold{-1};  // after this many accepted, requests are held
    void release() {
        std::lock_guard<std::mutex> g(lock_);
        released_ = true;
        wake_.notify_all();
    }
    // Waits until `n` requests have come.
    bool waitRequests(int n, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (requests_.load() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return requests_.load() >= n;
    }

  protected:
    // Serves, once the routes are set (the socket is already listening).
    void start() {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the loop runs would be lost, and the loop never end.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The common faults; true when the request was answered by one.
    bool fault(httplib::Response& res) {
        ++requests_;
        {
            std::unique_lock<std::mutex> lock(lock_);
            if (acceptBeforeHold.load() >= 0 &&
                static_cast<int>(accepted_.size()) >= acceptBeforeHold.load()) {
                // Held until the test lets go: the program is killed meanwhile,
                // and the request counts as never answered.
                wake_.wait(lock, [&] { return released_; });
                res.status = 503;
                return true;
            }
        }
        if (failNext.load() > 0) {
            --failNext;
            res.status = 500;
            res.set_content("internal error\n", "text/plain");
            return true;
        }
        if (slowMs.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load()));
        return false;
    }
    // Keeps the upload unless `same` finds it already kept (a duplicate).
    template <typename Same>
    void keepUnless(Upload u, Same same) {
        std::lock_guard<std::mutex> g(lock_);
        for (const Upload& a : accepted_)
            if (same(a, u)) {
                ++duplicates_;
                return;
            }
        accepted_.push_back(std::move(u));
    }

    httplib::Server server_;
    std::mutex lock_;

  private:
    int port_ = -1;
    bool bound_ = true;
    std::thread thread_;
    std::atomic<int> requests_{0};
    std::atomic<int> duplicates_{0};
    std::condition_variable wake_;
    bool released_ = false;
    std::vector<Upload> accepted_;
};

// A whole decimal number (no sign, no fraction).
inline bool isCount(const std::string& s) {
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

inline bool isJsonArray(const std::string& s) {
    const auto j = nlohmann::json::parse(s, nullptr, false);
    return j.is_array();
}

// rdio-scanner's POST /api/call-upload: multipart; audio (more than a WAV
// header's 44 bytes), dateTime (RFC 3339) or timestamp (ms), system and
// talkgroup (1 or more) are needed; key must be the server's (401 otherwise);
// the lists are JSON arrays. It finds duplicates itself (same system,
// talkgroup and time) and answers them as taken.
class RdioScanner : public Server {
  public:
    // Stopped before its members go: a late request must not find them gone.
    ~RdioScanner() override { stop(); }
    explicit RdioScanner(std::string key, int port = 0) : Server(port), key_(std::move(key)) {
        server_.Post("/api/call-upload", [this](const httplib::Request& req,
                                                httplib::Response& res) { handle(req, res); });
        start();
    }

  private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        if (fault(res)) return;
        auto refuse = [&](int status, const std::string& text) {
            res.status = status;
            res.set_content(text + "\n", "text/plain");
        };
        if (!req.is_multipart_form_data()) return refuse(400, "Not a multipart content");
        Upload u = formOf(req, "audio");
        const auto field = [&](const char* n) { return u.field(n); };
        if (field("key") != key_)
            return refuse(401, "Invalid API key for system " + field("system") + " talkgroup " +
                                   field("talkgroup") + ".");
        if (u.audio.size() <= 44) return refuse(417, "Incomplete call data: no audio");
        const bool dated = isCount(field("timestamp")) ||
                           (field("dateTime").size() >= 20 && field("dateTime")[10] == 'T');
        if (!dated) return refuse(417, "Incomplete call data: no datetime");
        if (!isCount(field("system")) || std::stoul(field("system")) < 1)
            return refuse(417, "Incomplete call data: no system");
        if (!isCount(field("talkgroup")) || std::stoul(field("talkgroup")) < 1)
            return refuse(417, "Incomplete call data: no talkgroup");
        for (const char* list : {"frequencies", "patches", "sources", "units"})
            if (u.fields.count(list) && !isJsonArray(field(list)))
                return refuse(417, std::string("Invalid call data: ") + list);
        for (const char* number : {"frequency", "site", "source"})
            if (u.fields.count(number) && !isCount(field(number)))
                return refuse(417, std::string("Invalid call data: ") + number);
        keepUnless(std::move(u), [](const Upload& a, const Upload& b) {
            return a.fields.at("system") == b.fields.at("system") &&
                   a.fields.at("talkgroup") == b.fields.at("talkgroup") &&
                   a.fields.count("timestamp") && b.fields.count("timestamp") &&
                   a.fields.at("timestamp") == b.fields.at("timestamp");
        });
        res.set_content("Call imported successfully.\n", "text/plain");
    }
    std::string key_;
};

// OpenMHz's POST /<short name>/upload: the file `call` named .m4a or .mp3,
// api_key the system's, source_list a JSON list, talkgroup_num and start_time
// whole numbers. Every refusal is a 500 with its reason; success a bare 200.
class OpenMhz : public Server {
  public:
    ~OpenMhz() override { stop(); }
    OpenMhz(std::string shortName, std::string key) : key_(std::move(key)) {
        server_.Post(
            "/" + shortName + "/upload",
            [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
        start();
    }

  private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        if (fault(res)) return;
        auto refuse = [&](const std::string& text) {
            res.status = 500;
            res.set_content(text + "\n", "text/plain");
        };
        Upload u = formOf(req, "call");
        const auto field = [&](const char* n) { return u.field(n); };
        const std::string ext =
            u.audioName.size() > 4 ? u.audioName.substr(u.audioName.size() - 4) : "";
        if (u.audio.empty() || (ext != ".m4a" && ext != ".mp3"))
            return refuse("Error, invalid filename:");
        if (!isJsonArray(field("source_list"))) return refuse("Error parsing sourcelist");
        if (field("api_key") != key_) return refuse("API Keys do not match!");
        if (!isCount(field("talkgroup_num")) || !isCount(field("start_time")) ||
            !isCount(field("stop_time")) || !isCount(field("freq")) ||
            field("call_length").empty() || !isJsonArray(field("patch_list")))
            return refuse("Error, missing call data");
        keepUnless(std::move(u), [](const Upload&, const Upload&) { return false; });
        res.status = 200;
    }
    std::string key_;
};

// Broadcastify Calls: POST /call-upload with apiKey, systemId, callDuration and
// the call (metadata, a JSON file, or ts, tg, src and freq) answers
// "0 <address>" for the audio's PUT (M4A or MP3), or "1 <reason>". Calls of the groups in
// `skipped` are answered "1 SKIPPED", those in `rejected` "1 REJECTED".
class Broadcastify : public Server {
  public:
    ~Broadcastify() override { stop(); }
    Broadcastify(std::string key, std::string system)
        : key_(std::move(key)), system_(std::move(system)) {
        server_.Post("/call-upload", [this](const httplib::Request& req, httplib::Response& res) {
            form(req, res);
        });
        server_.Put(R"(/audio/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            audio(req, res);
        });
        start();
    }
    std::set<std::uint32_t> skipped, rejected;
    int skips() const { return skips_.load(); }

  private:
    void form(const httplib::Request& req, httplib::Response& res) {
        if (fault(res)) return;
        auto answer = [&](const std::string& text) { res.set_content(text + "\n", "text/plain"); };
        Upload u = formOf(req, "");
        const auto field = [&](const char* n) { return u.field(n); };
        if (field("apiKey") != key_) return answer("1 Invalid-API-Key");
        if (field("systemId") != system_) return answer("1 Invalid-System-ID");
        const std::string length = field("callDuration");
        char* end = nullptr;
        const double duration = std::strtod(length.c_str(), &end);
        if (length.empty() || *end != '\0' || duration <= 0)
            return answer("1 Missing callDuration");
        std::uint32_t tg = 0;
        const auto meta = nlohmann::json::parse(field("metadata"), nullptr, false);
        if (meta.is_object() && meta.contains("talkgroup") && meta["talkgroup"].is_number() &&
            meta.contains("start_time") && meta["start_time"].is_number() &&
            meta.contains("freq") && meta["freq"].is_number() && meta.contains("srcList") &&
            meta["srcList"].is_array())
            tg = meta["talkgroup"].get<std::uint32_t>();
        else if (isCount(field("tg")) && isCount(field("ts")))
            tg = static_cast<std::uint32_t>(std::stoul(field("tg")));
        else
            return answer("1 Missing call metadata");
        if (skipped.count(tg)) {
            ++skips_;
            return answer("1 SKIPPED duplicate call");
        }
        if (rejected.count(tg)) return answer("1 REJECTED talkgroup not allowed");
        std::lock_guard<std::mutex> g(lock_);
        const std::size_t slot = forms_.size();
        forms_.push_back(std::move(u));
        answer("0 http://127.0.0.1:" + std::to_string(port()) + "/audio/" + std::to_string(slot));
    }
    void audio(const httplib::Request& req, httplib::Response& res) {
        if (fault(res)) return;
        Upload u;
        {
            std::lock_guard<std::mutex> g(lock_);
            const std::size_t slot = std::stoul(req.matches[1]);
            if (slot >= forms_.size() || req.body.empty()) {
                res.status = 400;
                return;
            }
            u = forms_[slot];
        }
        u.audio = req.body;
        u.audioType = req.get_header_value("Content-Type");
        if (u.audioType != "audio/mp4" && u.audioType != "audio/mpeg") {
            res.status = 415;  // M4A or MP3 only
            return;
        }
        const auto meta = nlohmann::json::parse(u.fields["metadata"], nullptr, false);
        u.audioName = std::to_string(meta.value("talkgroup", 0)) + "-" +
                      std::to_string(meta.value("start_time", 0LL));
        keepUnless(std::move(u), [](const Upload&, const Upload&) { return false; });
        res.status = 200;
    }
    std::string key_, system_;
    std::vector<Upload> forms_;
    std::atomic<int> skips_{0};
};

}  // namespace stand_in
