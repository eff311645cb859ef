#include "output/json_events.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/text_safety.h"

std::string isoTimeMs(std::int64_t ms) {
    std::int64_t seconds = ms / 1000;
    std::int64_t milli = ms % 1000;
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    // Events come many to a second: the calendar part is made once a second.
    thread_local std::int64_t cachedSecond = -1;
    thread_local char cached[64];
    if (seconds != cachedSecond) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm utc{};
        gmtime_r(&t, &utc);
        std::snprintf(cached, sizeof cached, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        cachedSecond = seconds;
    }
    std::string out = cached;
    out += '.';
    out += static_cast<char>('0' + milli / 100);
    out += static_cast<char>('0' + milli / 10 % 10);
    out += static_cast<char>('0' + milli % 10);
    out += 'Z';
    return out;
}

std::string systemText(std::uint32_t system) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(system));
    return text;
}

JsonObject::JsonObject() : out_("{") {}

JsonObject::JsonObject(const char* kind, const event::Header& h) : out_("{") {
    out_.reserve(256);
    integer("v", kEventSchemaVersion);
    text("kind", kind);
    text("time", isoTimeMs(h.timeMs));
    text("system", systemText(h.system));
    integer("site", h.site);
    flag("identified", h.identified);
    text("flavour", h.flavour ? h.flavour : "");
    text("system_name", h.systemName);
}

void JsonObject::key(const char* name) {
    if (out_.size() > 1) out_ += ',';
    out_ += '"';
    out_ += name;
    out_ += "\":";
}

JsonObject& JsonObject::integer(const char* name, std::int64_t value) {
    key(name);
    out_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::text(const char* name, std::string_view value) {
    key(name);
    out_ += '"';
    // Most texts are plain ASCII that needs nothing done.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    });
    if (plain)
        out_ += value;
    else
        out_ += jsonEscape(utf8Text(value));
    out_ += '"';
    return *this;
}

JsonObject& JsonObject::flag(const char* name, bool value) {
    key(name);
    out_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::decimal(const char* name, double value, int decimals, bool present) {
    if (!present) return null(name);
    key(name);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    out_ += text;
    return *this;
}

JsonObject& JsonObject::null(const char* name) {
    key(name);
    out_ += "null";
    return *this;
}

JsonObject& JsonObject::raw(const char* name, const std::string& json) {
    key(name);
    out_ += json;
    return *this;
}

namespace {

void frequency(JsonObject& o, const char* name, std::uint64_t hz) {
    o.decimal(name, static_cast<double>(hz) / 1e6, 4, hz != 0);
}

}  // namespace

JsonObject& JsonObject::id(const char* name, const event::Id& value) {
    if (!value.present()) return null(name);
    integer(name, value.id);
    char field[64];
    std::snprintf(field, sizeof field, "%s_kind", name);
    text(field, event::idKindName(value.kind));
    std::snprintf(field, sizeof field, "%s_title", name);
    text(field, value.title);
    return *this;
}

std::string JsonObject::done() {
    out_ += '}';
    return std::move(out_);
}

void callFields(JsonObject& o, const event::Call& c) {
    o.text("call_id", c.callId);
    o.integer("lcn", c.lcn);
    frequency(o, "frequency", c.frequencyHz);
    if (c.frequencyHz != 0)
        o.integer("frequency_hz", static_cast<std::int64_t>(c.frequencyHz));
    else
        o.null("frequency_hz");
    o.text("call_type", event::name(c.kind));
    o.id("destination", c.destination);
    o.id("caller", c.caller);
    o.flag("emergency", c.emergency);
    o.flag("digital", c.digital);
    o.integer("priority", c.priority);
    o.integer("rank", c.rank);
    o.integer("code", c.callType);
    o.flag("followed", c.followed);
    o.raw("units", unitsJson(c.units));
}

std::string unitsJson(const std::vector<event::Unit>& units) {
    std::string out = "[";
    for (const event::Unit& u : units) {
        if (out.size() > 1) out += ',';
        JsonObject one;
        one.integer("id", u.radio.id);
        one.text("title", u.radio.title);
        one.text("first_heard", isoTimeMs(u.firstMs));
        out += one.done();
    }
    return out + "]";
}

const char* kindName(const event::CallStart&) {
    return "call_start";
}
const char* kindName(const event::CallUpdate&) {
    return "call_update";
}
const char* kindName(const event::CallEnd&) {
    return "call_end";
}
const char* kindName(const event::Affiliation&) {
    return "affiliation";
}
const char* kindName(const event::Patch&) {
    return "patch";
}
const char* kindName(const event::Site&) {
    return "site";
}
const char* kindName(const event::ControlChannel&) {
    return "control_channel";
}
const char* kindName(const event::ChannelAdded&) {
    return "channel_added";
}
const char* kindName(const event::Follow&) {
    return "follow";
}
const char* kindName(const event::Quality&) {
    return "quality";
}
const char* kindName(const event::Warning&) {
    return "warning";
}
const char* kindName(const event::UnitCommand&) {
    return "unit";
}
const char* kindName(const event::AdjacentSite&) {
    return "adjacent_site";
}

std::string toJson(const event::Header& h, const event::CallStart& e) {
    JsonObject o(kindName(e), h);
    callFields(o, e.call);
    return o.done();
}

std::string toJson(const event::Header& h, const event::CallUpdate& e) {
    JsonObject o(kindName(e), h);
    callFields(o, e.call);
    return o.done();
}

std::string toJson(const event::Header& h, const event::CallEnd& e) {
    JsonObject o(kindName(e), h);
    callFields(o, e.call);
    o.text("start", isoTimeMs(e.call.startMs));
    o.decimal("duration", static_cast<double>(e.durationMs) / 1000.0, 3);
    o.text("end_reason", event::name(e.reason));
    if (e.recording.empty())
        o.null("recording");
    else
        o.text("recording", e.recording);
    if (e.recordingUrl.empty())
        o.null("recording_url");
    else
        o.text("recording_url", e.recordingUrl);
    return o.done();
}

std::string toJson(const event::Header& h, const event::Affiliation& e) {
    JsonObject o(kindName(e), h);
    o.id("radio", e.radio);
    o.id("group", e.group);
    return o.done();
}

std::string toJson(const event::Header& h, const event::Patch& e) {
    JsonObject o(kindName(e), h);
    o.text("action", event::name(e.action));
    o.integer("patch", e.patch);
    o.flag("msel", e.msel);
    o.id("group", e.group);
    if (e.sequence >= 0) o.integer("sequence", e.sequence);
    if (e.option >= 0) o.integer("option", e.option);
    return o.done();
}

std::string toJson(const event::Header& h, const event::Site& e) {
    JsonObject o(kindName(e), h);
    if (e.hadPrevious)
        o.text("previous_system", systemText(e.previous));
    else
        o.null("previous_system");
    o.text("type", e.type);
    if (e.flags >= 0) o.integer("site_flags", e.flags);
    return o.done();
}

std::string toJson(const event::Header& h, const event::UnitCommand& e) {
    JsonObject o(kindName(e), h);
    o.id("radio", e.radio);
    o.text("command", event::name(e.command));
    if (e.status >= 0) o.integer("status", e.status);
    return o.done();
}

std::string toJson(const event::Header& h, const event::AdjacentSite& e) {
    JsonObject o(kindName(e), h);
    o.integer("adjacent_site", e.site);
    o.integer("lcn", e.lcn);
    o.integer("index", e.index);
    return o.done();
}

std::string toJson(const event::Header& h, const event::ControlChannel& e) {
    JsonObject o(kindName(e), h);
    o.integer("lcn", e.lcn);
    frequency(o, "frequency", e.frequencyHz);
    if (e.previousLcn != 0)
        o.integer("previous_lcn", e.previousLcn);
    else
        o.null("previous_lcn");
    return o.done();
}

std::string toJson(const event::Header& h, const event::ChannelAdded& e) {
    JsonObject o(kindName(e), h);
    o.integer("lcn", e.lcn);
    frequency(o, "frequency", e.frequencyHz);
    o.integer("channels", e.channels);
    return o.done();
}

std::string toJson(const event::Header& h, const event::Follow& e) {
    JsonObject o(kindName(e), h);
    o.text("action", event::name(e.action));
    if (e.action == event::FollowAction::tuned) {
        o.integer("lcn", e.lcn);
        frequency(o, "frequency", e.frequencyHz);
    }
    if (e.action == event::FollowAction::holdSet) o.text("hold", e.hold);
    if (e.action == event::FollowAction::tuned || e.action == event::FollowAction::holdSet) {
        o.id("destination", e.target);
        o.id("caller", e.partner);
    }
    if (e.action == event::FollowAction::tuned) {
        if (e.callId.empty())
            o.null("call_id");
        else
            o.text("call_id", e.callId);
    }
    return o.done();
}

std::string toJson(const event::Header& h, const event::Quality& e) {
    JsonObject o(kindName(e), h);
    o.decimal("accuracy", e.accuracy, 1);
    o.integer("good", e.good);
    o.integer("bad", e.bad);
    o.integer("data_lost", e.dataLost);
    o.flag("frame_sync", e.frameSync);
    o.integer("events_dropped", static_cast<std::int64_t>(e.eventsDropped));
    if (e.iq) {
        o.decimal("carrier_offset_hz", e.carrierOffsetHz, 0);
        o.decimal("ppm", e.ppm, 2);
    }
    return o.done();
}

std::string toJson(const event::Header& h, const event::Warning& e) {
    JsonObject o(kindName(e), h);
    o.text("text", e.text);
    return o.done();
}
