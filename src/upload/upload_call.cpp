#include "upload/upload_call.h"

#include <nlohmann/json.hpp>

UploadCall uploadCallOf(const event::Header& h, const event::CallEnd& e) {
    UploadCall c;
    c.system = h.system;
    c.site = h.site;
    c.lcn = e.call.lcn;
    c.frequencyHz = e.call.frequencyHz;
    c.kind = e.call.destination.kind ? e.call.destination.kind : 'G';
    c.destination = e.call.destination.id;
    c.destinationTitle = e.call.destination.title;
    if (e.call.caller.present()) {
        c.caller = e.call.caller.id;
        c.callerTitle = e.call.caller.title;
    }
    c.emergency = e.call.emergency;
    c.digital = e.call.digital;
    c.priority = e.call.priority;
    c.startMs = e.call.startMs;
    c.durationMs = e.durationMs;
    c.recording = e.recording;
    return c;
}

std::string toJson(const UploadCall& c) {
    nlohmann::json j = {
        {"system", c.system},
        {"site", c.site},
        {"lcn", c.lcn},
        {"frequency", c.frequencyHz},
        {"kind", std::string(1, c.kind)},
        {"destination", c.destination},
        {"destination_title", c.destinationTitle},
        {"caller", c.caller},
        {"caller_title", c.callerTitle},
        {"emergency", c.emergency},
        {"digital", c.digital},
        {"priority", c.priority},
        {"start_ms", c.startMs},
        {"duration_ms", c.durationMs},
        {"audio_ms", c.audioMs},
        {"recording", c.recording},
    };
    // Titles come from the air and from files: never let a bad byte stop the dump.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool fromJson(const std::string& text, UploadCall& c) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    try {
        c.system = j.at("system").get<std::uint32_t>();
        c.site = j.at("site").get<std::uint32_t>();
        c.lcn = j.at("lcn").get<std::uint32_t>();
        c.frequencyHz = j.at("frequency").get<std::uint64_t>();
        const std::string kind = j.at("kind").get<std::string>();
        c.kind = kind.empty() ? 'G' : kind[0];
        c.destination = j.at("destination").get<std::uint32_t>();
        c.destinationTitle = j.at("destination_title").get<std::string>();
        c.caller = j.at("caller").get<std::uint32_t>();
        c.callerTitle = j.at("caller_title").get<std::string>();
        c.emergency = j.at("emergency").get<bool>();
        c.digital = j.at("digital").get<bool>();
        c.priority = j.at("priority").get<int>();
        c.startMs = j.at("start_ms").get<std::int64_t>();
        c.durationMs = j.at("duration_ms").get<std::int64_t>();
        c.audioMs = j.value("audio_ms", std::int64_t{0});
        c.recording = j.at("recording").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}
