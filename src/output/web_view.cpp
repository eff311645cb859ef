#include "output/web_view.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "db/id_text.h"
#include "decode/dispatcher.h"
#include "output/call_recording.h"
#include "output/every_call.h"
#include "output/json_events.h"
#include "output/metrics.h"
#include "output/web_json.h"
#include "platform/screen.h"

std::string dumpJson(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json idJson(const SnapshotId& d) {
    if (!d.present()) return nullptr;
    return nlohmann::json{{"id", d.id},     {"text", d.text},    {"title", d.title},
                          {"prio", d.prio}, {"color", d.colour}, {"kind", std::string(1, d.kind)}};
}

WebReply doneReply(const std::string& what) {
    return WebReply{200, dumpJson(nlohmann::json{{"done", what}})};
}

WebReply refusedReply(int status, const std::string& why) {
    return WebReply{status, dumpJson(nlohmann::json{{"error", why}})};
}

namespace {

using Json = nlohmann::json;

constexpr auto kPublishInterval = std::chrono::milliseconds(100);
constexpr int kHeaderRows = 4;
constexpr int kFirstChannelRow = 6;

std::string dump(const Json& j) {
    return dumpJson(j);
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

const char* stateName(ChannelSnapshot::State state) {
    switch (state) {
        case ChannelSnapshot::State::control:
            return "control";
        case ChannelSnapshot::State::active:
            return "active";
        case ChannelSnapshot::State::hang:
            return "hang";
        default:
            return "idle";
    }
}

Json channelsJson(const Screen& s, const ModelSnapshot& model) {
    Json list = Json::array();
    int row = kFirstChannelRow;
    for (const ChannelSnapshot& c : model.channels) {
        const SnapshotId& d = c.destination;
        const bool individual = d.kind == 'I';
        list.push_back(Json{{"lcn", c.lcn},
                            {"frequency", c.frequency},
                            {"state", stateName(c.state)},
                            {"followed", c.followed},
                            {"priority", c.inCall() ? Json(c.priority) : Json(nullptr)},
                            {"callType", c.callType},
                            {"group", individual ? Json(nullptr) : idJson(d)},
                            {"patch", d.kind == 'P'},
                            {"radio", individual ? idJson(d) : idJson(c.caller)},
                            {"row", s.rowText(row)},
                            {"colours", rowColours(s, row)}});
        ++row;
    }
    return list;
}

Json statusJson(const Screen& s, const event::Header& last, const std::string& siteType,
                const ModelSnapshot& model) {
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
    if (!model.tracking) return j;
    char id[8];
    std::snprintf(id, sizeof id, "%04x", model.systemId);
    j["system"] = model.identified ? Json(id) : Json(nullptr);
    j["name"] = model.systemName;
    // The last control line, as the table can hold only one.
    for (const ChannelSnapshot& c : model.channels)
        if (c.state == ChannelSnapshot::State::control)
            j["control"] = Json{{"lcn", c.lcn}, {"frequency", c.frequency}};
    return j;
}

Json idJson(std::uint32_t id, char kind, const std::string& title) {
    return Json{{"id", id}, {"kind", event::idKindName(kind)}, {"title", title}};
}

// TRACKRECORDCALLS=all: every source with the count of calls being recorded
// from it, and those calls (their files are played from the calls' list once
// they end). Null without the recorder of every call.
Json recordingJson() {
    const EveryCallRecorder* r = everyCallRecorder();
    if (!r) return nullptr;
    Json sources = Json::array();
    for (const EveryCallRecorder::SourceNow& s : r->sourcesNow())
        sources.push_back(
            Json{{"setting", s.setting}, {"source", s.source}, {"calls", s.recording}});
    const std::vector<EveryCallRecorder::SourceNow> names = r->sourcesNow();
    Json calls = Json::array();
    for (const EveryCallRecorder::RecordingNow& n : r->recordingsNow()) {
        const RecordedCall& c = n.call;
        char mhz[24];
        std::snprintf(mhz, sizeof mhz, "%.4f", static_cast<double>(c.frequencyHz) / 1e6);
        calls.push_back(
            Json{{"key", c.callId},
                 {"lcn", c.lcn},
                 {"frequency", mhz},
                 {"source", names[static_cast<std::size_t>(n.source - 1)].setting},
                 {"destination", idJson(c.destination, c.kind, c.destinationTitle)},
                 {"caller", c.caller ? idJson(c.caller, 'I', c.callerTitle) : Json(nullptr)},
                 {"start", c.startUs ? Json(isoTimeMs(c.startUs / 1000)) : Json(nullptr)}});
    }
    return Json{{"sources", sources}, {"calls", calls}};
}

// The page's key for a call: its id, the same in every event of the call.
const std::string& callKey(const event::Call& c) {
    return c.callId;
}

// What the pages file a call's destination under: "group:305".
std::string destinationKey(const event::Call& c) {
    if (!c.destination.present()) return {};
    return std::string(event::idKindName(c.destination.kind)) + ":" +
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
    hub_.addCall(callKey(e.call), keyed(callKey(e.call), toJson(h, e)), destinationKey(e.call));
}

void WebView::callUpdate(const event::Header& h, const event::CallUpdate& e) {
    last_ = h;
    hub_.addCall(callKey(e.call), keyed(callKey(e.call), toJson(h, e)), destinationKey(e.call));
}

void WebView::callEnd(const event::Header& h, const event::CallEnd& e) {
    last_ = h;
    event::CallEnd shown = e;
    if (!e.recording.empty()) {
        shown.recording = recordingId(e.recording);
        std::lock_guard lock(recordingsMutex_);
        recordings_[shown.recording] = e.recording;
        recordingOrder_.push_back(shown.recording);
        // As many as the pages' history and destination pages can show.
        if (recordingOrder_.size() > WebHub::kRecordingsKept) {
            recordings_.erase(recordingOrder_.front());
            recordingOrder_.pop_front();
        }
    }
    hub_.addCall(callKey(e.call), keyed(callKey(e.call), toJson(h, shown)), destinationKey(e.call));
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

WebView::WebView(const WebServerConfig& config, const WebModule& module)
    : server_(module.make(hub_, actions_, config)), host_(config.host), token_(config.token) {
    hub_.setMetrics(metricsText);
    hub_.setLive(&live_);
    addLiveTaker(&live_);
    startMetrics();
}

WebView::~WebView() {
    removeLiveTaker(&live_);
    eventBus().unsubscribe(this);
    eventBus().setRecordingLinker(nullptr);
    server_->stop();
    stopMetrics();
}

std::unique_ptr<WebView> WebView::open(const std::string& listen, const std::string& token,
                                       std::string& error, const std::string& hostNames) {
    const WebModule* module = webModule(error);
    if (!module) return nullptr;
    WebServerConfig c;
    std::string why;
    std::size_t from = 0;
    while (from <= hostNames.size()) {
        const auto comma = std::min(hostNames.find(',', from), hostNames.size());
        std::string name = trimmed(hostNames.substr(from, comma - from));
        if (!name.empty()) c.hostNames.push_back(name);
        from = comma + 1;
    }
    if (!module->parseListenAddress(listen, c.host, c.port, why)) {
        error = "TRACKHTTP=" + listen + ": " + why + " (give PORT or HOST:PORT)";
        return nullptr;
    }
    c.token = token;
    if (c.token.empty()) {
        if (!module->isLoopbackHost(c.host)) {
            error = "TRACKHTTP=" + listen + ": a web view on " + c.host +
                    " needs TRACKHTTPTOKEN, or anyone who reaches it could change holds and titles";
            return nullptr;
        }
        c.token = module->randomToken();
        if (c.token.empty()) {
            error = "TRACKHTTP: no random source for a token; set TRACKHTTPTOKEN";
            return nullptr;
        }
    }
    std::unique_ptr<WebView> v(new WebView(c, *module));
    WebView* view = v.get();
    v->server_->setRecordingLookup(
        [view](const std::string& id) { return view->recordingPath(id); });
    eventBus().subscribe(v.get());
    if (!v->server_->start(why)) {
        error = "TRACKHTTP=" + listen + ": " + why;
        return nullptr;
    }
    eventBus().setRecordingLinker([view](const std::string& path) {
        return view->url() + "recordings/" + recordingId(path);
    });
    return v;
}

std::string WebView::url() const {
    const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return "http://" + host + ":" + std::to_string(server_->port()) + "/";
}

void WebView::service() {
    actions_.runPending(runWebAction);
    copyWebDatabaseStep(hub_.database());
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
    takeModelSnapshot(model_);
    Json status = statusJson(s, last_, siteText_, model_);
    if (Json recording = recordingJson(); !recording.is_null()) status["recording"] = recording;
    hub_.setStatus(dump(status));
    hub_.setChannels(dump(channelsJson(s, model_)));
}
