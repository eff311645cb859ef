#include "output/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "output/live_mp3.h"
#include "output/web_actions.h"
#include "output/web_assets.h"
#include "output/web_connections.h"
#include "output/web_hub.h"

// The library's own handling of one connection (read each request, answer it,
// close). It is a private member of httplib::Server, so the guard that must run
// around it (GuardedHttpServer below) calls it by its symbol.
bool libraryConnection(httplib::Server* server,
                       int socket) __asm__("_ZN7httplib6Server24process_and_close_socketEi");

// The library's server with the connection guard around each connection.
class GuardedHttpServer : public httplib::Server {
  public:
    explicit GuardedHttpServer(WebConnections& guard) : guard_(guard) {}

  private:
    bool process_and_close_socket(int socket) override {
        if (!guard_.admit(socket)) {
            static const std::string kBody =
                "{\"error\":\"too many connections from this address\"}";
            static const std::string kBusy =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                "Content-Length: " +
                std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n" + kBody;
            (void)!send(socket, kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            shutdown(socket, SHUT_RDWR);
            close(socket);
            return false;
        }
        const bool ok = libraryConnection(this, socket);
        guard_.release();
        return ok;
    }

    WebConnections& guard_;
};

namespace {

using Json = nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr auto kActionWait = std::chrono::milliseconds(2000);
constexpr auto kStreamPing = std::chrono::milliseconds(15000);
constexpr std::size_t kMaxBody = 16 * 1024;
constexpr std::size_t kStreamBacklog = 256 * 1024;  // unread by a page: it stopped reading
// A listener this far behind (4 s of the stream) hears nothing live any more.
constexpr std::size_t kLiveBacklog = 16 * 1024;
constexpr auto kLiveWait = std::chrono::milliseconds(500);
constexpr std::size_t kFilePiece = 64 * 1024;
constexpr int kListenQueue = 256;

// Nothing but this program's own page, script and style, and no framing.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; media-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

void fail(httplib::Response& res, int status, const char* why) {
    res.status = status;
    res.set_content(Json{{"error", why}}.dump(), kJson);
}

// Refused for now: the client may try again in a second.
void busy(httplib::Response& res, const char* why) {
    fail(res, 503, why);
    res.set_header("Retry-After", "1");
}

// One of at most `most` at once, held while it lives; false when none was free.
class Slot {
  public:
    Slot(std::atomic<int>& taken, int most) : taken_(taken), held_(taken.fetch_add(1) < most) {
        if (!held_) taken_.fetch_sub(1);
    }
    ~Slot() {
        if (held_) taken_.fetch_sub(1);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    explicit operator bool() const { return held_; }

  private:
    std::atomic<int>& taken_;
    const bool held_;
};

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

bool hostAllowed(const std::string& hostHeader, const std::string& listenHost,
                 const std::vector<std::string>& names) {
    std::string h = hostHeader;
    if (!h.empty() && h.front() == '[') {
        const auto close = h.find(']');
        if (close == std::string::npos) return false;
        h = h.substr(1, close - 1);
    } else if (const auto colon = h.find(':'); colon != std::string::npos) {
        h = h.substr(0, colon);
    }
    if (h.empty()) return false;
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    if (h.back() == '.') h.pop_back();  // "localhost." is localhost
    if (h == "localhost" || isLoopbackHost(h)) return true;
    unsigned char address[16];
    const bool literal =
        inet_pton(AF_INET, h.c_str(), address) == 1 || inet_pton(AF_INET6, h.c_str(), address) == 1;
    // A rebinding needs a name; an address is what the user typed. On all of
    // the machine's addresses, any of them may be the one the page was opened on.
    if (literal && (h == listenHost || listenHost == "0.0.0.0" || listenHost == "::")) return true;
    for (std::string n : names) {
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (!n.empty() && n == h) return true;
    }
    return false;
}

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

// Exactly "Bearer TOKEN": the header as it came, a NUL in it included.
bool WebServer::authorised(const std::string* header) const {
    static constexpr std::string_view kBearer = "Bearer ";
    if (!header || header->compare(0, kBearer.size(), kBearer) != 0) return false;
    return sameSecret(header->substr(kBearer.size()), config_.token);
}

bool WebServer::start(std::string& error) {
    connections_ = std::make_unique<WebConnections>(config_.perAddress, config_.requestDeadline);
    server_ = std::make_unique<GuardedHttpServer>(*connections_);
    const int threads = config_.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The library's default shares the port (SO_REUSEPORT): a second program on
    // it would be given half of the connections instead of failing to start.
    int listening = -1;
    server_->set_socket_options([&listening](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = socket;  // the last one tried is the one that was bound
    });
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
        connections_.reset();
        return false;
    }
    // The library's queue of connections not yet taken is 5 long: a flood of
    // connections would keep a user's out for seconds (each refused SYN is
    // tried again a second later, then 3 s...). The kernel takes a new length.
    if (listening >= 0) listen(listening, kListenQueue);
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
    connections_.reset();
}

void WebServer::routes() {
    httplib::Server& s = *server_;
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        auto host = req.headers.find("Host");
        if (host != req.headers.end() && hostAllowed(host->second, config_.host, config_.hostNames))
            return httplib::Server::HandlerResponse::Unhandled;
        fail(res, 421,
             "this server does not answer for that host name (TRACKHTTPHOSTS adds names)");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Written: the connection's next request has a deadline of its own.
    s.set_logger(
        [](const httplib::Request&, const httplib::Response&) { WebConnections::answered(); });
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
    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(hub_.metrics(), "text/plain; version=0.0.4; charset=utf-8");
    });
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
        if (!req.has_param("destination")) return res.set_content(hub_.calls(since), kJson);
        // "group:305": that destination's own calls.
        const std::string d = req.get_param_value("destination");
        const auto colon = d.find(':');
        const std::string kind = d.substr(0, colon == std::string::npos ? 0 : colon);
        const std::string id = colon == std::string::npos ? "" : d.substr(colon + 1);
        if ((kind != "group" && kind != "radio" && kind != "patch") || id.empty() ||
            id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos ||
            std::stoull(id) > 0xFFFFFFFFull)
            return fail(res, 400, "destination is group:ID, radio:ID or patch:ID");
        res.set_content(hub_.destinationCalls(kind + ":" + std::to_string(std::stoull(id)), since),
                        kJson);
    });
    auto list = [this](char kind) {
        return [this, kind](const httplib::Request& req, httplib::Response& res) {
            std::optional<DesigId> after;
            std::size_t limit = WebDatabase::kPageMax;
            for (const char* name : {"after", "limit"}) {
                if (!req.has_param(name)) continue;
                const std::string v = req.get_param_value(name);
                if (v.empty() || v.size() > 10 ||
                    v.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoull(v) > 0xFFFFFFFFull)
                    return fail(res, 400, "after and limit are whole numbers");
                if (std::strcmp(name, "after") == 0)
                    after = static_cast<DesigId>(std::stoull(v));
                else
                    limit = static_cast<std::size_t>(std::stoull(v));
            }
            if (limit == 0 || limit > WebDatabase::kPageMax)
                return fail(res, 400, "limit is 1 to 1000");
            Slot slot(listPages_, config_.maxListPages);
            if (!slot) return busy(res, "busy: other lists are being written, try again");
            auto page = hub_.database().page(kind, after, limit, kActionWait);
            if (!page) return fail(res, 503, "busy: the lists are still being read, try again");
            res.set_content(*page, kJson);
        };
    };
    s.Get("/api/groups", list('G'));
    s.Get("/api/radios", list('I'));

    s.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        if (streams_.fetch_add(1) >= config_.maxStreams) {
            streams_.fetch_sub(1);
            return busy(res, "too many pages open");
        }
        // The stream opens with the whole state, so a page that reconnects (after
        // a restart of the program, say) starts again from what is true now.
        std::string hello = "{\"status\":" + hub_.status() + ",\"channels\":" + hub_.channels() +
                            ",\"calls\":" + hub_.calls(0) + ",\"log\":" + hub_.log() + "}";
        auto last = std::make_shared<std::uint64_t>(hub_.lastSeq());
        auto first =
            std::make_shared<std::string>("retry: 2000\nevent: hello\ndata: " + hello + "\n\n");
        res.set_header("X-Accel-Buffering", "no");
        WebConnections::busy();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, last, first](std::size_t, httplib::DataSink& sink) {
                if (!first->empty()) {
                    const bool ok = sink.write(first->data(), first->size());
                    first->clear();
                    return ok;
                }
                if (hub_.closed()) return false;
                // A page that stopped reading is let go rather than held.
                if (WebConnections::unsent() > kStreamBacklog) return false;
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

    // The followed call as it is heard: MP3 for as long as the page listens
    // (silence between calls). The listener's own buffer is bounded by the
    // stream (LiveMp3 lets it go) and the socket's by kLiveBacklog.
    s.Get("/live.mp3", [this](const httplib::Request&, httplib::Response& res) {
        LiveMp3* live = hub_.live();
        if (!live) return fail(res, 404, "no live audio in this run");
        if (streams_.fetch_add(1) >= config_.maxStreams) {
            streams_.fetch_sub(1);
            return busy(res, "too many pages open");
        }
        std::string why;
        std::shared_ptr<LiveMp3::Listener> listener = live->listen(why);
        if (!listener) {
            streams_.fetch_sub(1);
            return fail(res, 503, ("no live audio: " + why).c_str());
        }
        // A media element asks for a range; a live stream has none to give.
        res.status = 200;
        res.set_header("X-Accel-Buffering", "no");
        WebConnections::busy();
        res.set_chunked_content_provider(
            "audio/mpeg",
            [this, listener](std::size_t, httplib::DataSink& sink) {
                if (hub_.closed() || WebConnections::unsent() > kLiveBacklog) return false;
                std::string frames;
                if (!listener->take(frames, kLiveWait) || hub_.closed()) return false;
                return frames.empty() || sink.write(frames.data(), frames.size());
            },
            [this](bool) { streams_.fetch_sub(1); });
    });

    auto action = [this](WebAction::Kind kind) {
        return [this, kind](const httplib::Request& req, httplib::Response& res) {
            auto given = req.headers.find("Authorization");
            if (!authorised(given == req.headers.end() ? nullptr : &given->second))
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
                    // As the ID dialog takes them.
                    if (std::strcmp(field, "prio") == 0 && (v < 0 || v > 99))
                        return fail(res, 400, "prio is 0 to 99");
                    if (std::strcmp(field, "color") == 0 && (v < 0 || v > 63))
                        return fail(res, 400, "color is 0 to 63 (15 colours, +16 blink, +32 tone)");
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
              auto slot = std::make_shared<Slot>(downloads_, config_.maxDownloads);
              if (!*slot) return busy(res, "busy: too many recordings being sent, try again");
              const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
              struct stat st {};
              if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                  if (fd >= 0) close(fd);
                  return fail(res, 404, "the recording is gone");
              }
              // The slot is held until the last piece is sent (or the client goes).
              auto file = std::shared_ptr<int>(new int(fd), [slot](int* f) {
                  close(*f);
                  delete f;
              });
              const auto dot = path->rfind('.');
              const std::string ext = dot == std::string::npos ? "" : path->substr(dot + 1);
              const char* type = ext == "flac"                   ? "audio/flac"
                                 : ext == "ogg" || ext == "opus" ? "audio/ogg"
                                 : ext == "wav"                  ? "audio/wav"
                                                                 : "application/octet-stream";
              // In pieces: a download holds one piece, not the file.
              WebConnections::busy();
              res.set_content_provider(
                  static_cast<std::size_t>(st.st_size), type,
                  [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                      char piece[kFilePiece];
                      const ssize_t n = pread(*file, piece, std::min(length, sizeof piece),
                                              static_cast<off_t>(offset));
                      return n > 0 && sink.write(piece, static_cast<std::size_t>(n));
                  },
                  [file](bool) {});
          });
}
