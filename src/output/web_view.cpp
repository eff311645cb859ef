#include "output/web_view.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "db/desig_lists.h"
#include "db/designation.h"
#include "db/id_text.h"
#include "decode/dispatcher.h"
#include "output/json_events.h"
#include "platform/screen.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/id_dialog.h"

WebView* webView = nullptr;

namespace {

using Json = nlohmann::json;

constexpr auto kPublishInterval = std::chrono::milliseconds(100);
constexpr int kHeaderRows = 4;
constexpr int kFirstChannelRow = 6;
constexpr std::size_t kTitleLength = 25;

// Titles are bytes from files and the air, not always UTF-8: anything that is
// not valid UTF-8 becomes U+FFFD rather than breaking the JSON.
std::string dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// One letter a cell: 'a' + the text colour, upper case when it blinks.
std::string rowColours(const Screen& s, int row) {
    std::string out(Screen::kColumns, 'h');
    for (int c = 1; c <= Screen::kColumns; ++c) {
        const std::uint8_t colour = s.at(row, c).color;
        out[c - 1] = static_cast<char>(((colour & 16) ? 'A' : 'a') + (colour & 15));
    }
    return out;
}

Json designation(const Designation* d) {
    if (!d) return nullptr;
    return Json{{"id", d->id},     {"text", d->idText()}, {"title", d->title},
                {"prio", d->prio}, {"color", d->color},   {"kind", std::string(1, d->kind)}};
}

const char* stateName(int state) {
    switch (state) {
        case 1:
            return "control";
        case 3:
            return "active";
        case 4:
            return "hang";
        default:
            return "idle";
    }
}

std::string frequencyText(const ChannelRecord& r) {
    return trimmed(std::string(r.freqText + 3, strnlen(r.freqText + 3, 8)));
}

Json channelsJson(const Screen& s) {
    Json list = Json::array();
    if (!trunkSys || !trunkSys->channels) return list;
    for (int i = 0; i < trunkSys->channelCount; ++i) {
        const ChannelRecord& r = trunkSys->channels[i];
        const int row = kFirstChannelRow + i;
        const Designation* d = r.state >= stateActive ? r.destination : nullptr;
        const Designation* caller = r.state >= stateActive ? r.caller : nullptr;
        const bool individual = d && d->kind == 'I';
        list.push_back(Json{{"lcn", r.lcn},
                            {"frequency", frequencyText(r)},
                            {"state", stateName(r.state)},
                            {"followed", r.monitored != 0},
                            {"priority", r.state >= stateActive ? Json(r.priority) : Json(nullptr)},
                            {"callType", r.callType},
                            {"group", individual ? Json(nullptr) : designation(d)},
                            {"patch", d && d->kind == 'P'},
                            {"radio", individual ? designation(d) : designation(caller)},
                            {"row", s.rowText(row)},
                            {"colours", rowColours(s, row)}});
    }
    return list;
}

Json statusJson(const Screen& s, const event::Header& last, const std::string& siteType) {
    Json j = Json::object();
    Json header = Json::array();
    for (int row = 1; row <= kHeaderRows; ++row)
        header.push_back(Json{{"row", s.rowText(row)}, {"colours", rowColours(s, row)}});
    j["header"] = header;
    const std::string status = s.rowText(1);
    j["flavour"] = trimmed(status.substr(8, 24));
    j["quality"] = Json{{"word", trimmed(status.substr(60, 7))},
                        {"accuracy", trimmed(status.substr(73, 5)) + "%"}};
    j["hex"] = idsInHex();
    j["good"] = goodMessages;
    j["bad"] = badMessages;
    // The hold text fills columns 17 to 62; the program's title follows it.
    const std::string follow = trimmed(s.rowText(3).substr(16, 46));
    j["follow"] = follow.empty() ? "Searching" : follow;
    if (last.identified) j["site"] = last.site;
    if (!siteType.empty()) j["type"] = siteType;
    if (!trunkSys) return j;
    char id[8];
    std::snprintf(id, sizeof id, "%04x", trunkSys->systemId);
    j["system"] = trunkSys->identified ? Json(id) : Json(nullptr);
    j["name"] = trunkSys->systemName ? trunkSys->systemName : "";
    for (int i = 0; i < trunkSys->channelCount; ++i) {
        const ChannelRecord& r = trunkSys->channels[i];
        if (r.state == stateControl)
            j["control"] = Json{{"lcn", r.lcn}, {"frequency", frequencyText(r)}};
    }
    return j;
}

// The same rule as the ID dialog: commas and quotes would break the ID files.
bool titleAllowed(const std::string& t) {
    if (t.size() > kTitleLength) return false;
    for (unsigned char c : t)
        if (c < 0x20 || c == 0x7F || c == ',' || c == '"') return false;
    return true;
}

WebReply done(const std::string& what) {
    return WebReply{200, dump(Json{{"done", what}})};
}

WebReply refused(int status, const std::string& why) {
    return WebReply{status, dump(Json{{"error", why}})};
}

std::string callKey(const event::Call& c) {
    return std::to_string(c.lcn) + "-" + std::to_string(c.startMs) + "-" +
           std::to_string(c.destination.id);
}

// An event line with the page's key for the call in front: {"key":"...",...}.
std::string keyed(const std::string& key, const std::string& json) {
    return "{\"key\":\"" + key + "\"," + json.substr(1);
}

// What a page names a recording by: its file name, which the recorder makes
// unique (date, time, system, LCN and id); the folder stays on the server.
std::string recordingId(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void WebView::callStart(const event::Header& h, const event::CallStart& e) {
    last_ = h;
    hub_.addCall(callKey(e.call), keyed(callKey(e.call), toJson(h, e)));
}

void WebView::callEnd(const event::Header& h, const event::CallEnd& e) {
    last_ = h;
    event::CallEnd shown = e;
    if (!e.recording.empty()) {
        shown.recording = recordingId(e.recording);
        std::lock_guard lock(recordingsMutex_);
        recordings_[shown.recording] = e.recording;
        recordingOrder_.push_back(shown.recording);
        // As many as the pages' history can show.
        if (recordingOrder_.size() > WebHub::kCallsKept) {
            recordings_.erase(recordingOrder_.front());
            recordingOrder_.pop_front();
        }
    }
    hub_.addCall(callKey(e.call), keyed(callKey(e.call), toJson(h, shown)));
}

void WebView::affiliation(const event::Header& h, const event::Affiliation& e) {
    last_ = h;
    hub_.addLog(toJson(h, e));
}

void WebView::patch(const event::Header& h, const event::Patch& e) {
    last_ = h;
    hub_.addLog(toJson(h, e));
}

std::optional<std::string> WebView::recordingPath(const std::string& id) const {
    std::lock_guard lock(recordingsMutex_);
    auto it = recordings_.find(id);
    if (it == recordings_.end()) return std::nullopt;
    return it->second;
}

void WebView::site(const event::Header& h, const event::Site& e) {
    last_ = h;
    siteText_ = e.type;
}

WebView::WebView(const WebServerConfig& config)
    : server_(std::make_unique<WebServer>(hub_, actions_, config)),
      host_(config.host),
      token_(config.token) {}

WebView::~WebView() {
    eventBus().unsubscribe(this);
    server_->stop();
}

std::unique_ptr<WebView> WebView::open(const std::string& listen, const std::string& token,
                                       std::string& error, const std::string& hostNames) {
    WebServerConfig c;
    std::string why;
    std::size_t from = 0;
    while (from <= hostNames.size()) {
        const auto comma = std::min(hostNames.find(',', from), hostNames.size());
        std::string name = trimmed(hostNames.substr(from, comma - from));
        if (!name.empty()) c.hostNames.push_back(name);
        from = comma + 1;
    }
    if (!parseListenAddress(listen, c.host, c.port, why)) {
        error = "TRACKHTTP=" + listen + ": " + why + " (give PORT or HOST:PORT)";
        return nullptr;
    }
    c.token = token;
    if (c.token.empty()) {
        if (!isLoopbackHost(c.host)) {
            error = "TRACKHTTP=" + listen + ": a web view on " + c.host +
                    " needs TRACKHTTPTOKEN, or anyone who reaches it could change holds and titles";
            return nullptr;
        }
        c.token = randomToken();
        if (c.token.empty()) {
            error = "TRACKHTTP: no random source for a token; set TRACKHTTPTOKEN";
            return nullptr;
        }
    }
    std::unique_ptr<WebView> v(new WebView(c));
    WebView* view = v.get();
    v->server_->setRecordingLookup(
        [view](const std::string& id) { return view->recordingPath(id); });
    eventBus().subscribe(v.get());
    if (!v->server_->start(why)) {
        error = "TRACKHTTP=" + listen + ": " + why;
        return nullptr;
    }
    return v;
}

std::string WebView::url() const {
    const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return "http://" + host + ":" + std::to_string(server_->port()) + "/";
}

void WebView::service() {
    actions_.runPending([this](const WebAction& a) { return run(a); });
    if (trunkSys) hub_.database().step(trunkSys->groups, trunkSys->radios);
    const Screen& s = screen();
    if (s.generation == shownGeneration_) return;
    const auto t = std::chrono::steady_clock::now();
    if (t - lastPublish_ < kPublishInterval) return;
    lastPublish_ = t;
    shownGeneration_ = s.generation;
    publish();
}

void WebView::publish() {
    const Screen& s = screen();
    hub_.setStatus(dump(statusJson(s, last_, siteText_)));
    hub_.setChannels(dump(channelsJson(s)));
}

WebReply WebView::run(const WebAction& a) {
    using Kind = WebAction::Kind;
    if (!trunkSys) return refused(409, "no system is being tracked");
    TrunkSys& t = *trunkSys;
    switch (a.kind) {
        case Kind::Resume:
            t.resumeSearch();
            return done("searching");
        case Kind::HoldGroup:
        case Kind::HoldPatch:
            t.holdId(a.id, a.kind == Kind::HoldPatch);
            return done(a.kind == Kind::HoldPatch ? "holding the patch" : "holding the group");
        case Kind::HoldRadio:
            t.holdRadioId(a.id);
            return done("holding the radio");
        case Kind::Edit: {
            const DesigId id = a.id;
            if (a.title && !titleAllowed(*a.title))
                return refused(400,
                               "a title is at most 25 characters, without commas, quotes or "
                               "control characters");
            Designation* d = a.idKind == 'G'   ? t.lookupGroup(id)
                             : a.idKind == 'I' ? t.lookupRadio(id)
                                               : t.patches->findOrCreate(id, 0);
            if (!d) return refused(404, "no such id");
            if (a.title) std::snprintf(d->title, sizeof d->title, "%.25s", a.title->c_str());
            if (a.prio) d->prio = static_cast<std::uint8_t>(*a.prio & 0xFF);
            if (a.color) d->color = static_cast<std::uint8_t>(*a.color & 63);
            markLinesShowing(d);
            return WebReply{200, dump(Json{{"done", "saved"}, {"designation", designation(d)}})};
        }
    }
    return refused(400, "unknown action");
}
