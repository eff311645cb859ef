#include "output/recorded_call.h"

#include <cstdio>
#include <ctime>

#include "output/json_events.h"
#include "output/trunk_recorder_files.h"
#include "platform/text_safety.h"

bool sameCall(const RecordedCall& a, const RecordedCall& b) {
    if (a.system != b.system || a.kind != b.kind || a.destination != b.destination) return false;
    return a.caller == b.caller || a.caller == 0 || b.caller == 0;
}

namespace {

std::tm utcOf(std::int64_t us) {
    const std::time_t s =
        static_cast<std::time_t>(us >= 0 ? us / 1000000 : (us - 999999) / 1000000);
    std::tm t{};
    gmtime_r(&s, &t);
    return t;
}

}  // namespace

std::string recordingPath(const std::string& folder, std::int64_t startUs, const RecordedCall& c,
                          const char* extension, bool trunkRecorderNames) {
    const std::tm t = utcOf(startUs);
    char day[48], time[48];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    std::string p = folder;
    if (!p.empty() && p.back() != '/') p += '/';
    if (trunkRecorderNames) {
        // trunk-recorder's tree: SHORTNAME/YYYY/M/D, month and day unpadded.
        char date[48];
        std::snprintf(date, sizeof date, "%d/%d/%d/", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        return p + systemText(c.system) + "/" + date + trunkRecorderName(startUs, c, extension);
    }
    p += day;
    p += '/';
    p += time;
    p += '_' + systemText(c.system) + '_' + std::to_string(c.lcn) + '_' +
         systemText(c.destination) + '.';
    p += extension;
    return p;
}

std::string sidecarPath(const std::string& soundPath) {
    const std::size_t dot = soundPath.rfind('.');
    const std::size_t slash = soundPath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return soundPath + ".json";
    return soundPath.substr(0, dot) + ".json";
}

std::string sidecarJson(const RecordingInfo& r, double seconds) {
    const RecordedCall& c = r.call;
    event::Header h = c.header;
    h.system = c.system;
    h.timeMs = r.endUs / 1000;
    event::Call e;
    e.lcn = static_cast<std::uint32_t>(c.lcn);
    e.frequencyHz = c.frequencyHz;
    e.destination = {c.destination, c.kind, c.destinationTitle};
    if (c.caller) e.caller = {c.caller, 'I', c.callerTitle};
    e.kind = c.callKind;
    e.callType = c.code;
    e.emergency = c.emergency;
    e.digital = c.digital;
    e.priority = c.priority;
    e.rank = c.rank;
    e.callId = c.callId;
    e.units = c.units;
    e.followed = true;
    e.startMs = c.startUs / 1000;
    JsonObject o("recording", h);
    callFields(o, e);
    const std::size_t slash = r.path.rfind('/');
    o.text("file", slash == std::string::npos ? r.path : r.path.substr(slash + 1));
    o.text("start", isoTimeMs(r.startUs / 1000));
    o.text("end", isoTimeMs(r.endUs / 1000));
    o.decimal("duration", seconds, 3);
    o.integer("part", r.part);
    std::string lcns = "[";
    for (std::size_t i = 0; i < r.lcns.size(); ++i) {
        if (i) lcns += ',';
        lcns += std::to_string(r.lcns[i]);
    }
    o.raw("lcns", lcns + "]");
    std::string ids = "[";
    for (const std::string& id : r.callIds) {
        if (ids.size() > 1) ids += ',';
        ids += '"' + jsonEscape(utf8Text(id)) + '"';
    }
    o.raw("call_ids", ids + "]");
    return o.done() + "\n";
}
