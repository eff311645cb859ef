#include "output/recorded_call.h"

#include <cstdio>
#include <ctime>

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

std::string hexId(std::uint32_t id) {
    char b[16];
    std::snprintf(b, sizeof b, "%04x", id);
    return b;
}

void appendJsonText(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\u%04x", c);
                    out += b;
                } else if (c >= 0x80) {
                    // Titles are 8-bit text of the ID files: kept as Latin-1 in UTF-8.
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

}  // namespace

std::string isoTime(std::int64_t us) {
    const std::tm t = utcOf(us);
    const std::int64_t ms = ((us % 1000000) + 1000000) % 1000000 / 1000;
    char b[80];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms));
    return b;
}

std::string recordingPath(const std::string& folder, std::int64_t startUs, const RecordedCall& c,
                          const char* extension) {
    const std::tm t = utcOf(startUs);
    char day[48], time[48];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    std::string p = folder;
    if (!p.empty() && p.back() != '/') p += '/';
    p += day;
    p += '/';
    p += time;
    p += '_' + hexId(c.system) + '_' + std::to_string(c.lcn) + '_' + hexId(c.destination) + '.';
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
    std::string o = "{\"v\":1,\"kind\":\"recording\",\"file\":";
    const std::size_t slash = r.path.rfind('/');
    appendJsonText(o, slash == std::string::npos ? r.path : r.path.substr(slash + 1));
    o += ",\"system\":";
    appendJsonText(o, hexId(c.system));
    o += ",\"start\":";
    appendJsonText(o, isoTime(r.startUs));
    o += ",\"end\":";
    appendJsonText(o, isoTime(r.endUs));
    char b[64];
    std::snprintf(b, sizeof b, ",\"duration\":%.3f,\"part\":%d,\"lcn\":%d", seconds, r.part, c.lcn);
    o += b;
    o += ",\"lcns\":[";
    for (std::size_t i = 0; i < r.lcns.size(); ++i) {
        if (i) o += ',';
        o += std::to_string(r.lcns[i]);
    }
    o += ']';
    if (c.frequencyMHz > 0) {
        std::snprintf(b, sizeof b, ",\"frequency\":%.4f", c.frequencyMHz);
        o += b;
    }
    o += ",\"type\":";
    appendJsonText(o, c.type);
    const char* kind = c.kind == 'I' ? "radio" : c.kind == 'P' ? "patch" : "group";
    o += ",\"";
    o += kind;
    o += "\":" + std::to_string(c.destination) + ",\"" + kind + "_title\":";
    appendJsonText(o, c.destinationTitle);
    if (c.caller) {
        o += ",\"caller\":" + std::to_string(c.caller) + ",\"caller_title\":";
        appendJsonText(o, c.callerTitle);
    }
    o += std::string(",\"emergency\":") + (c.emergency ? "true" : "false");
    o += std::string(",\"digital\":") + (c.digital ? "true" : "false");
    o += ",\"priority\":" + std::to_string(c.priority) + "}\n";
    return o;
}
