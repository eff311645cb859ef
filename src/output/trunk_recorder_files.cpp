#include "output/trunk_recorder_files.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "output/json_events.h"

namespace {

// The run's number of the call: the part of its call_id after the dash.
unsigned long callNumber(const std::string& callId) {
    const std::size_t dash = callId.rfind('-');
    if (dash == std::string::npos) return 0;
    return std::strtoul(callId.c_str() + dash + 1, nullptr, 10);
}

std::int64_t epochSeconds(std::int64_t us) {
    return us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
}

double twoPlaces(double v) {
    return std::round(v * 100.0) / 100.0;
}

}  // namespace

std::string trunkRecorderName(std::int64_t startUs, const RecordedCall& c, const char* extension) {
    return std::to_string(c.destination) + "-" + std::to_string(epochSeconds(startUs)) + "_" +
           std::to_string(c.frequencyHz) + "-call_" + std::to_string(callNumber(c.callId)) + "." +
           extension;
}

std::string trunkRecorderJson(const RecordingInfo& r, double seconds) {
    using nlohmann::ordered_json;
    const RecordedCall& c = r.call;
    const std::int64_t start = epochSeconds(r.startUs);
    const std::int64_t stop = epochSeconds(r.endUs);
    ordered_json j = {
        {"freq", c.frequencyHz},
        {"start_time", start},
        {"stop_time", stop},
        {"emergency", c.emergency ? 1 : 0},
        {"priority", c.priority},
        {"encrypted", 0},
        {"call_length", static_cast<long long>(std::llround(seconds))},
        {"talkgroup", c.destination},
        {"talkgroup_tag", c.destinationTitle},
        {"talkgroup_description", c.destinationTitle},
        {"talkgroup_group_tag", ""},
        {"talkgroup_group", ""},
        // EDACS digital voice (ProVoice) is not listened to; the rest is FM.
        {"audio_type", c.digital ? "digital" : "analog"},
        {"short_name", systemText(c.system)},
    };
    if (c.kind == 'P') j["patched_talkgroups"] = ordered_json::array({c.destination});
    ordered_json freqList = ordered_json::array();
    freqList.push_back({{"freq", c.frequencyHz},
                        {"time", start},
                        {"pos", 0.0},
                        {"len", twoPlaces(seconds)},
                        {"error_count", 0},
                        {"spike_count", 0}});
    j["freqList"] = freqList;
    ordered_json srcList = ordered_json::array();
    auto source = [&](std::uint32_t id, const std::string& tag, std::int64_t firstMs) {
        const double pos = std::max(0.0, static_cast<double>(firstMs * 1000 - r.startUs) / 1e6);
        srcList.push_back({{"src", id},
                           {"time", start + static_cast<std::int64_t>(pos)},
                           {"pos", twoPlaces(std::min(pos, seconds))},
                           {"emergency", c.emergency ? 1 : 0},
                           {"signal_system", ""},
                           {"tag", tag}});
    };
    if (!c.units.empty()) {
        for (const event::Unit& u : c.units) source(u.radio.id, u.radio.title, u.firstMs);
    } else if (c.caller) {
        source(c.caller, c.callerTitle, r.startUs / 1000);
    }
    j["srcList"] = srcList;
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
