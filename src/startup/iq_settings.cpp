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

bool readIqSettings(const Settings& from, IqSettings& out, std::string& error) {
    out = IqSettings{};
    out.source = from.iqSource;
    out.audio = from.iqAudio;
    if (!out.enabled()) return true;

    const std::string& format = from.iqFormat;
    if (!format.empty() && !parseIqFormat(format, out.format)) {
        error = "TRACKIQFORMAT=" + format + ": cu8, cs16 or cf32";
        return false;
    }
    const std::string& rate = from.iqRate;
    if (!rate.empty() && (!number(rate, out.sampleRate) || out.sampleRate < 48000 ||
                          out.sampleRate > 100e6 || out.sampleRate != std::floor(out.sampleRate))) {
        error = "TRACKIQRATE=" + rate + ": samples a second, a whole number from 48000 up";
        return false;
    }
    if (from.ccFreq.empty()) {
        error = "TRACKIQ=" + out.source + " needs TRACKCCFREQ, the control channel in MHz";
        return false;
    }
    if (!megahertz("TRACKCCFREQ", from.ccFreq, out.controlHz, error)) return false;
    if (from.iqCenter.empty())
        out.centerHz = defaultIqCenter(out);
    else if (!megahertz("TRACKIQCENTER", from.iqCenter, out.centerHz, error))
        return false;
    if (std::fabs(out.controlHz - out.centerHz) > out.sampleRate / 2 - kChannelMarginHz) {
        char where[96];
        std::snprintf(where, sizeof where, " (TRACKIQCENTER %.4f MHz, TRACKIQRATE %.0f)",
                      out.centerHz / 1e6, out.sampleRate);
        error =
            "TRACKCCFREQ=" + from.ccFreq + ": the control channel lies outside the capture" + where;
        return false;
    }
    const std::string& ppm = from.ppm;
    if (!ppm.empty() && (!number(ppm, out.ppm) || std::fabs(out.ppm) > 1000)) {
        error = "TRACKPPM=" + ppm + ": the frequency error in parts per million, -1000 to 1000";
        return false;
    }
    const std::string& gain = from.gain;
    if (!gain.empty() && strcasecmp(gain.c_str(), "auto") != 0) {
        if (!number(gain, out.gainDb) || out.gainDb < -10 || out.gainDb > 100) {
            error = "TRACKGAIN=" + gain + ": auto, or the tuner gain in dB";
            return false;
        }
        out.autoGain = false;
    }
    return true;
}
