#include "iq/iq_sources.h"

#include <strings.h>

#include <cmath>

#include "iq/device_sources.h"
#include "iq/iq_audio_out.h"
#include "iq/iq_file_source.h"
#include "iq/iq_pipeline.h"
#include "iq/rtl_tcp_source.h"

namespace {
bool voiceWanted = false;
}

void setIqVoiceWanted(bool wanted) {
    voiceWanted = wanted;
}

bool iqVoiceWanted() {
    return voiceWanted;
}

namespace {

// The voice receiver's output, when the IQ receiver is the scanner.
// TRACKIQAUDIO=none: the calls only for the recordings, no sound card.
bool voiceOutput(const IqSettings& s, std::unique_ptr<IqAudioOut>& out, std::string& error) {
    if (!voiceWanted || strcasecmp(s.audio.c_str(), "none") == 0) return true;
    const VoiceReceiver probe(s.sampleRate);
    out = openIqAudioOut(s.audio, static_cast<int>(std::lround(probe.audioRate())), error);
    return out != nullptr;
}

// librtlsdr and the rtl_tcp protocol take the centre frequency as 32 bits of
// hertz: a higher one would be sent wrapped round (5000 MHz as 705.03 MHz)
// and the capture would be of somewhere else.
bool centreFits(const IqSettings& s, std::string& error) {
    const bool rtl = s.source.rfind("rtltcp:", 0) == 0 || s.source.rfind("rtl:", 0) == 0;
    if (!rtl || (s.centerHz >= 1 && s.centerHz <= 4294967295.0)) return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  ": the centre frequency %.6f MHz is more than an RTL-SDR (and rtl_tcp) can "
                  "be tuned to, 4294.967295 MHz (TRACKIQCENTER, TRACKCCFREQ)",
                  s.centerHz / 1e6);
    error = iqSettingName(s) + "=" + s.source + text;
    return false;
}

}  // namespace

std::unique_ptr<EdgeSource> makeIqSource(const IqSettings& s, int bitRate, std::string& error) {
    if (!centreFits(s, error)) return nullptr;
    std::unique_ptr<IqAudioOut> audio;
    if (!voiceOutput(s, audio, error)) return nullptr;
    if (s.source.rfind("rtltcp:", 0) == 0) {
        // The server is told the whole ppm; the fraction is taken out here.
        auto pipeline = std::make_unique<IqPipeline>(s, bitRate, s.ppm - std::round(s.ppm),
                                                     std::move(audio), voiceWanted);
        return RtlTcpSource::open(s.source.substr(7), s, bitRate, std::move(pipeline), error);
    }
    if (s.source.rfind("rtl:", 0) == 0 || s.source.rfind("soapy:", 0) == 0) {
        // The device is told the whole error (librtlsdr takes only whole ppm;
        // the rest the frequency correction finds).
        const bool rtl = s.source.rfind("rtl:", 0) == 0;
        auto pipeline = std::make_unique<IqPipeline>(
            s, bitRate, rtl ? s.ppm - std::round(s.ppm) : 0.0, std::move(audio), voiceWanted);
        if (rtl)
            return openRtlSdrSource(s.source.substr(4), s, bitRate, std::move(pipeline), error);
        return openSoapySource(s.source.substr(6), s, bitRate, std::move(pipeline), error);
    }
    // A recording carries its receiver's error: taken out here.
    auto pipeline = std::make_unique<IqPipeline>(s, bitRate, s.ppm, std::move(audio), voiceWanted);
    return IqFileSource::open(s.source, s.format, std::move(pipeline), bitRate, error);
}

std::unique_ptr<EdgeSource> makeIqCaptureSource(const IqSettings& s, int bitRate,
                                                std::string& error) {
    if (!centreFits(s, error)) return nullptr;
    const bool rtl = s.source.rfind("rtl:", 0) == 0;
    const bool tcp = s.source.rfind("rtltcp:", 0) == 0;
    auto pipeline = std::make_unique<IqPipeline>(
        s, bitRate, rtl || tcp ? s.ppm - std::round(s.ppm) : 0.0, nullptr, false, false);
    if (tcp) return RtlTcpSource::open(s.source.substr(7), s, bitRate, std::move(pipeline), error);
    if (rtl) return openRtlSdrSource(s.source.substr(4), s, bitRate, std::move(pipeline), error);
    if (s.source.rfind("soapy:", 0) == 0)
        return openSoapySource(s.source.substr(6), s, bitRate, std::move(pipeline), error);
    error = iqSettingName(s) + "=" + s.source + ": not a device";
    return nullptr;
}
