#include "input/audio_sources.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "input/alsa_source.h"
#include "input/audio_file_source.h"
#include "input/audio_slicer.h"
#include "input/audio_stdin_source.h"
#include "input/udp_source.h"
#include "startup/settings.h"

namespace {

bool parsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}

}  // namespace

bool audioRateSetting(const char* value, int& rate, std::string& error) {
    rate = kDefaultAudioRate;
    if (!value || !*value) return true;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || v < AudioSlicer::kMinSampleRate || v > 10000000) {
        error = std::string("TRACKAUDIORATE=") + value +
                ": the audio rate must be a whole number of " +
                std::to_string(AudioSlicer::kMinSampleRate) + " Hz or more";
        return false;
    }
    rate = static_cast<int>(v);
    return true;
}

bool udpAddress(const std::string& spec, const std::string& setting, std::string& host, int& port,
                std::string& error) {
    // udp:PORT, udp:HOST:PORT, udp:[IPv6]:PORT
    const std::string rest = spec.substr(4);
    const std::size_t colon = rest.rfind(':');
    host = colon == std::string::npos ? "" : rest.substr(0, colon);
    const std::string portText = colon == std::string::npos ? rest : rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!parsePort(portText, port) || (colon != std::string::npos && host.empty())) {
        error = setting + ": expected udp:PORT or udp:HOST:PORT with a port of 1 to 65535";
        return false;
    }
    return true;
}

std::unique_ptr<EdgeSource> makeAudioSource(const std::string& trackAudio,
                                            const std::string& audioRate, std::string& error) {
    const std::string setting = "TRACKAUDIO=" + trackAudio;
    if (trackAudio.empty()) {
        error = "TRACKAUDIO is empty: name a sound file, -, alsa:DEVICE or udp:PORT";
        return nullptr;
    }
    const bool raw =
        trackAudio == "-" || trackAudio.rfind("alsa:", 0) == 0 || trackAudio.rfind("udp:", 0) == 0;
    int rate = kDefaultAudioRate;
    if (raw && !audioRateSetting(audioRate.c_str(), rate, error)) return nullptr;

    if (trackAudio == "-") {
        // Keys come from the terminal, so a terminal on standard input is a mistake.
        if (isatty(STDIN_FILENO)) {
            error = setting + ": standard input is a terminal, not raw audio";
            return nullptr;
        }
        return std::make_unique<AudioStdinSource>(STDIN_FILENO, rate, bitRate);
    }
    if (trackAudio.rfind("alsa:", 0) == 0) {
        const std::string device = trackAudio.size() > 5 ? trackAudio.substr(5) : "default";
        return AlsaSource::open(device, rate, bitRate, error);
    }
    if (trackAudio.rfind("udp:", 0) == 0) {
        std::string host;
        int port = 0;
        if (!udpAddress(trackAudio, setting, host, port, error)) return nullptr;
        return UdpSource::open(host, port, rate, bitRate, setting, error);
    }
    return AudioFileSource::open(trackAudio, bitRate, error);
}
