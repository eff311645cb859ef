#include "startup/iq_settings.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

IqSettings iqSettings;

namespace {

// Half a channel: the control channel must lie this far inside the capture's edge.
constexpr double kChannelMarginHz = 12500;

bool number(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(out);
}

bool megahertz(const char* name, const std::string& text, double& hz, std::string& error) {
    double mhz = 0;
    if (!number(text, mhz) || mhz <= 0.1 || mhz >= 100000) {
        error = std::string(name) + "=" + text + ": a frequency in MHz, e.g. 851.0125";
        return false;
    }
    hz = std::round(mhz * 1e6);
    return true;
}

}  // namespace

bool IqSettings::isDevice() const {
    return source.rfind("rtltcp:", 0) == 0 || source.rfind("rtl:", 0) == 0 ||
           source.rfind("soapy:", 0) == 0;
}

double defaultIqCenter(const IqSettings& s) {
    return s.isDevice() ? s.controlHz + std::round(s.sampleRate / 8) : s.controlHz;
}

namespace {

// The raw values of one source's settings and the names they go by.
struct IqSourceText {
    std::string prefix;  // TRACKIQ, TRACKIQ2...
    std::string source, format, rate, center, ppm, gain;
    std::string ppmName, gainName;
};

// The parts every source has; the centre is left for the caller.
bool readSourceParts(const IqSourceText& t, IqSettings& out, std::string& error) {
    if (!t.format.empty() && !parseIqFormat(t.format, out.format)) {
        error = t.prefix + "FORMAT=" + t.format + ": cu8, cs16 or cf32";
        return false;
    }
    if (!t.rate.empty() &&
        (!number(t.rate, out.sampleRate) || out.sampleRate < 48000 || out.sampleRate > 100e6 ||
         out.sampleRate != std::floor(out.sampleRate))) {
        error = t.prefix + "RATE=" + t.rate + ": samples a second, a whole number from 48000 up";
        return false;
    }
    if (!t.ppm.empty() && (!number(t.ppm, out.ppm) || std::fabs(out.ppm) > 1000)) {
        error =
            t.ppmName + "=" + t.ppm + ": the frequency error in parts per million, -1000 to 1000";
        return false;
    }
    if (!t.gain.empty() && strcasecmp(t.gain.c_str(), "auto") != 0) {
        if (!number(t.gain, out.gainDb) || out.gainDb < -10 || out.gainDb > 100) {
            error = t.gainName + "=" + t.gain + ": auto, or the tuner gain in dB";
            return false;
        }
        out.autoGain = false;
    } else if (!t.gain.empty()) {
        out.autoGain = true;
    }
    return true;
}

}  // namespace

bool readIqSettings(const Settings& from, IqSettings& out, std::string& error) {
    out = IqSettings{};
    out.source = from.iqSource;
    out.audio = from.iqAudio;
    if (!out.enabled()) return true;

    const IqSourceText text{"TRACKIQ", from.iqSource, from.iqFormat, from.iqRate, from.iqCenter,
                            from.ppm,  from.gain,     "TRACKPPM",    "TRACKGAIN"};
    if (!readSourceParts(text, out, error)) return false;
    if (from.ccFreq.empty()) {
        error = "TRACKIQ=" + out.source + " needs TRACKCCFREQ, the control channel in MHz";
        return false;
    }
    if (!megahertz("TRACKCCFREQ", from.ccFreq, out.controlHz, error)) return false;
    if (from.iqCenter.empty())
        out.centerHz = defaultIqCenter(out);
    else if (!megahertz("TRACKIQCENTER", from.iqCenter, out.centerHz, error))
        return false;
    if (!iqCovers(out, out.controlHz)) {
        char where[96];
        std::snprintf(where, sizeof where, " (TRACKIQCENTER %.4f MHz, TRACKIQRATE %.0f)",
                      out.centerHz / 1e6, out.sampleRate);
        error =
            "TRACKCCFREQ=" + from.ccFreq + ": the control channel lies outside the capture" + where;
        return false;
    }
    return true;
}

std::string iqSettingName(const IqSettings& s) {
    return s.index > 1 ? "TRACKIQ" + std::to_string(s.index) : "TRACKIQ";
}

bool iqCovers(const IqSettings& s, double hz) {
    return std::fabs(hz - s.centerHz) <= s.sampleRate / 2 - kChannelMarginHz;
}

bool readMoreIqSettings(const Settings& from, const IqSettings& first, std::vector<IqSettings>& out,
                        std::string& error) {
    out.clear();
    for (int n = 2; n <= kMostIqSources; ++n) {
        const Settings::IqMore& m = from.iqMore[n];
        const std::string prefix = "TRACKIQ" + std::to_string(n);
        if (m.source.empty()) {
            // Parts of a source that is not there are a mistake worth saying.
            const std::pair<const char*, const std::string*> parts[] = {{"CENTER", &m.center},
                                                                        {"RATE", &m.rate},
                                                                        {"FORMAT", &m.format},
                                                                        {"GAIN", &m.gain},
                                                                        {"PPM", &m.ppm}};
            for (const auto& [part, value] : parts)
                if (!value->empty()) {
                    error = prefix + part + "=" + *value + ": there is no " + prefix;
                    return false;
                }
            continue;
        }
        if (!first.enabled()) {
            error = prefix + "=" + m.source + ": more IQ sources need TRACKIQ, the first";
            return false;
        }
        IqSettings s = first;
        s.index = n;
        s.source = m.source;
        s.audio.clear();
        const IqSourceText text{prefix, m.source, m.format,       m.rate,         m.center,
                                m.ppm,  m.gain,   prefix + "PPM", prefix + "GAIN"};
        if (!readSourceParts(text, s, error)) return false;
        if (m.center.empty()) {
            error = prefix + "=" + m.source + " needs " + prefix +
                    "CENTER, where the capture is tuned in MHz";
            return false;
        }
        if (!megahertz((prefix + "CENTER").c_str(), m.center, s.centerHz, error)) return false;
        for (const IqSettings& other : out)
            if (other.source == s.source && s.source != "-") {
                error = prefix + "=" + m.source + ": the same source as TRACKIQ" +
                        std::to_string(other.index);
                return false;
            }
        if (s.source == first.source || (s.source == "-" && first.source == "-")) {
            error = prefix + "=" + m.source + ": the same source as TRACKIQ";
            return false;
        }
        out.push_back(s);
    }
    return true;
}
