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
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace stand_in {

struct Upload {
    std::map<std::string, std::string> fields;
    std::string audio;      // the file's bytes
    std::string audioName;  // as the form named it
    std::string audioType;
};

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
        Upload u;
        for (const auto& [name, file] : req.files) {
            if (name == "audio") {
                u.audio = file.content;
                u.audioName = file.filename;
                u.audioType = file.content_type;
            } else {
                u.fields[name] = file.content;
            }
        }
        const auto field = [&](const char* n) {
            const auto it = u.fields.find(n);
            return it == u.fields.end() ? std::string() : it->second;
        };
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

}  // namespace stand_in
