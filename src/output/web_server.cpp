#include "output/web_server.h"

#include <httplib.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "output/web_actions.h"
#include "output/web_assets.h"
#include "output/web_hub.h"

namespace {

using Json = nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr auto kActionWait = std::chrono::milliseconds(2000);
constexpr auto kStreamPing = std::chrono::milliseconds(15000);
constexpr std::size_t kMaxBody = 16 * 1024;

// Nothing but this program's own page, script and style, and no framing.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; media-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

void fail(httplib::Response& res, int status, const char* why) {
    res.status = status;
    res.set_content(Json{{"error", why}}.dump(), kJson);
}

void reply(httplib::Response& res, const std::optional<WebReply>& r) {
    if (!r) return fail(res, 503, "busy: the monitor did not answer in time");
    res.status = r->status;
    res.set_content(r->json, kJson);
}

std::optional<std::uint32_t> idField(const Json& j) {
    if (!j.contains("id") || !j["id"].is_number_unsigned()) return std::nullopt;
    auto v = j["id"].get<std::uint64_t>();
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::optional<char> kindField(const Json& j) {
    if (!j.contains("kind") || !j["kind"].is_string()) return std::nullopt;
    const std::string k = j["kind"].get<std::string>();
    if (k == "group") return 'G';
    if (k == "radio") return 'I';
    if (k == "patch") return 'P';
    return std::nullopt;
}

bool sameSecret(const std::string& a, const std::string& b) {
    // Time independent of where the texts first differ.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i % (b.empty() ? 1 : b.size())];
    return diff == 0 && !b.empty();
}

WebAction actionOf(WebAction::Kind kind) {
    WebAction a;
    a.kind = kind;
    return a;
}

void sendAsset(httplib::Response& res, const WebAsset& a) {
    res.set_content(a.data, a.size, a.type);
}

}  // namespace

bool parseListenAddress(const std::string& text, std::string& host, int& port, std::string& error) {
    std::string h = "127.0.0.1";
    std::string p = text;
    const auto colon = text.rfind(':');
    if (colon != std::string::npos) {
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
        if (h.empty()) {
            error = "no host before ':'";
            return false;
        }
    }
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) {
        error = "the port is not a number";
        return false;
    }
    const int n = std::stoi(p);
    if (n < 1 || n > 65535) {
        error = "the port is not between 1 and 65535";
        return false;
    }
    host = h;
    port = n;
    return true;
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string randomToken() {
    unsigned char bytes[16] = {};
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    const bool got = f && std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    if (f) std::fclose(f);
    if (!got) return {};
    std::string out;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

WebServer::WebServer(WebHub& hub, WebActionQueue& actions, WebServerConfig config)
    : hub_(hub), actions_(actions), config_(std::move(config)) {}

WebServer::~WebServer() {
    stop();
}

void WebServer::setRecordingLookup(RecordingLookup lookup) {
    recordings_ = std::move(lookup);
}

bool WebServer::authorised(const std::string& header) const {
    static constexpr const char* kBearer = "Bearer ";
    std::string given = header;
    if (given.rfind(kBearer, 0) == 0) given = given.substr(std::strlen(kBearer));
    return sameSecret(given, config_.token);
}

bool WebServer::start(std::string& error) {
    server_ = std::make_unique<httplib::Server>();
    const int threads = config_.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_payload_max_length(kMaxBody);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->set_keep_alive_timeout(5);
    routes();
    if (config_.port == 0) {
        port_ = server_->bind_to_any_port(config_.host);
        if (port_ <= 0) port_ = 0;
    } else {
        port_ = server_->bind_to_port(config_.host, config_.port) ? config_.port : 0;
    }
    if (port_ == 0) {
        error = "cannot listen on " + config_.host + ":" + std::to_string(config_.port) + ": " +
                std::strerror(errno);
        server_.reset();
        return false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The library marks itself running only once its thread is in the accept
    // loop, and a stop() before that is lost (the join would then wait forever):
    // return only when a stop will be seen.
    for (int i = 0; i < 2000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void WebServer::stop() {
    if (!server_) return;
    hub_.close();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void WebServer::routes() {
    httplib::Server& s = *server_;
    s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy", kPolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
    });

    for (const WebAsset& a : webAssets()) {
        const WebAsset* asset = &a;
        s.Get(a.path,
              [asset](const httplib::Request&, httplib::Response& res) { sendAsset(res, *asset); });
    }

    // Browsers ask for it on their own; there is none.
    s.Get("/favicon.ico",
          [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(hub_.status(), kJson);
    });
    s.Get("/api/channels", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(hub_.channels(), kJson);
    });
    s.Get("/api/log", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(hub_.log(), kJson);
    });
    s.Get("/api/calls", [this](const httplib::Request& req, httplib::Response& res) {
        std::uint64_t since = 0;
        if (req.has_param("since")) {
            const std::string v = req.get_param_value("since");
            if (v.empty() || v.size() > 19 ||
                v.find_first_not_of("0123456789") != std::string::npos)
                return fail(res, 400, "since must be a whole number");
            since = std::stoull(v);
        }
        res.set_content(hub_.calls(since), kJson);
    });
    s.Get("/api/groups", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, actions_.submit(actionOf(WebAction::Kind::ListGroups), kActionWait));
    });
    s.Get("/api/radios", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, actions_.submit(actionOf(WebAction::Kind::ListRadios), kActionWait));
    });

    s.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        if (streams_.fetch_add(1) >= config_.maxStreams) {
            streams_.fetch_sub(1);
            return fail(res, 503, "too many pages open");
        }
        // The stream opens with the whole state, so a page that reconnects (after
        // a restart of the program, say) starts again from what is true now.
        std::string hello = "{\"status\":" + hub_.status() + ",\"channels\":" + hub_.channels() +
                            ",\"calls\":" + hub_.calls(0) + ",\"log\":" + hub_.log() + "}";
        auto last = std::make_shared<std::uint64_t>(hub_.lastSeq());
        auto first =
            std::make_shared<std::string>("retry: 2000\nevent: hello\ndata: " + hello + "\n\n");
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, last, first](std::size_t, httplib::DataSink& sink) {
                if (!first->empty()) {
                    const bool ok = sink.write(first->data(), first->size());
                    first->clear();
                    return ok;
                }
                if (hub_.closed()) return false;
                std::string out;
                for (const WebEvent& e : hub_.eventsAfter(*last, kStreamPing)) {
                    out += "id: " + std::to_string(e.seq) + "\nevent: " + e.kind +
                           "\ndata: " + e.json + "\n\n";
                    *last = e.seq;
                }
                if (hub_.closed()) return false;
                if (out.empty()) out = ": ping\n\n";
                return sink.write(out.data(), out.size());
            },
            [this](bool) { streams_.fetch_sub(1); });
    });

    auto action = [this](WebAction::Kind kind) {
        return [this, kind](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req.get_header_value("Authorization")))
                return fail(res, 401, "this action needs the token");
            WebAction a = actionOf(kind);
            const Json body =
                Json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object())
                return fail(res, 400, "the body is not a JSON object");
            if (kind != WebAction::Kind::Resume) {
                auto id = idField(body);
                auto k = kindField(body);
                if (!id || !k)
                    return fail(res, 400, "needs kind (group, radio or patch) and a numeric id");
                a.id = *id;
                a.idKind = *k;
            }
            if (kind == WebAction::Kind::HoldGroup) {
                a.kind = a.idKind == 'G'   ? WebAction::Kind::HoldGroup
                         : a.idKind == 'I' ? WebAction::Kind::HoldRadio
                                           : WebAction::Kind::HoldPatch;
            }
            if (kind == WebAction::Kind::Edit) {
                if (body.contains("title")) {
                    if (!body["title"].is_string()) return fail(res, 400, "title must be text");
                    a.title = body["title"].get<std::string>();
                }
                for (const char* field : {"prio", "color"}) {
                    if (!body.contains(field)) continue;
                    if (!body[field].is_number_integer())
                        return fail(res, 400, "prio and color are numbers");
                    const auto v = body[field].get<long long>();
                    if (v < 0 || v > 255) return fail(res, 400, "prio and color are 0 to 255");
                    (std::strcmp(field, "prio") == 0 ? a.prio : a.color) = static_cast<int>(v);
                }
            }
            reply(res, actions_.submit(a, kActionWait));
        };
    };
    s.Post("/api/hold", action(WebAction::Kind::HoldGroup));
    s.Post("/api/resume", action(WebAction::Kind::Resume));
    s.Post("/api/designation", action(WebAction::Kind::Edit));

    s.Get(R"(/recordings/([A-Za-z0-9_.-]{1,128}))",
          [this](const httplib::Request& req, httplib::Response& res) {
              const std::string id = req.matches[1];
              std::optional<std::string> path = recordings_ ? recordings_(id) : std::nullopt;
              if (!path) return fail(res, 404, "no such recording");
              std::FILE* f = std::fopen(path->c_str(), "rb");
              if (!f) return fail(res, 404, "the recording is gone");
              std::string body;
              char buf[65536];
              std::size_t n;
              while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) body.append(buf, n);
              std::fclose(f);
              const auto dot = path->rfind('.');
              const std::string ext = dot == std::string::npos ? "" : path->substr(dot + 1);
              const char* type = ext == "flac"                   ? "audio/flac"
                                 : ext == "ogg" || ext == "opus" ? "audio/ogg"
                                 : ext == "wav"                  ? "audio/wav"
                                                                 : "application/octet-stream";
              res.set_content(body, type);
          });
}
