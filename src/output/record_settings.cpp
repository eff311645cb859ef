#include "output/record_settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "output/aac_file.h"
#include "startup/linux_settings.h"

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace {

// Seconds with an optional fraction, at most `limit`.
bool secondsFrom(const char* text, double limit, std::int64_t& us) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < 0 || v > limit)
        return false;
    us = static_cast<std::int64_t>(std::llround(v * 1e6));
    return true;
}

bool upperIs(const char* text, const char* word) {
    for (; *text && *word; ++text, ++word)
        if (std::toupper(static_cast<unsigned char>(*text)) != *word) return false;
    return *text == *word;
}

bool keepFrom(const char* text, RecordSettings& s) {
    return keepLimitFrom(text, s.keepDays, s.keepBytes);
}

}  // namespace

bool keepLimitFrom(const char* text, int& days, std::uint64_t& bytes) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || v == 0 || *text == '-') return false;
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(*end)));
    if (*end != '\0' && end[1] != '\0') return false;
    std::uint64_t scale = 0;
    switch (unit) {
        case 'D':
            if (v > 100000) return false;
            days = static_cast<int>(v);
            bytes = 0;
            return true;
        case 'K':
            scale = 1ull << 10;
            break;
        case 'M':
            scale = 1ull << 20;
            break;
        case 'G':
            scale = 1ull << 30;
            break;
        case 'T':
            scale = 1ull << 40;
            break;
        default:
            return false;
    }
    if (v > UINT64_MAX / scale) return false;
    bytes = v * scale;
    days = 0;
    return true;
}

bool recordSettingFrom(const char* variable, const char* value, RecordSettings& s,
                       std::string& error) {
    if (!value || !*value) return true;
    const std::string name = variable;
    const std::string setting = name + "=" + value;
    if (name == "TRACKVOICE") {
        s.voice = value;
        return true;
    }
    if (name == "TRACKRECORDDIR") {
        s.folder = value;
        return true;
    }
    if (name == "TRACKRECORDCALLS") {
        if (upperIs(value, "ALL") || upperIs(value, "FOLLOWED")) {
            s.everyCall = upperIs(value, "ALL");
            return true;
        }
        error = setting + ": followed (the followed call) or all (every call)";
        return false;
    }
    if (name == "TRACKVOICERATE") {
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(value, &end, 10);
        if (errno != 0 || *end != '\0' || v < 8000 || v > 384000) {
            error = setting + ": the voice audio rate must be a whole number of 8000 to 384000 Hz";
            return false;
        }
        s.voiceRate = static_cast<int>(v);
        return true;
    }
    if (name == "TRACKRECORDFORMAT") {
        if (upperIs(value, "FLAC")) {
            s.format = RecordFormat::Flac;
        } else if (upperIs(value, "OPUS")) {
            s.format = RecordFormat::Opus;
        } else if (upperIs(value, "WAV")) {
            s.format = RecordFormat::Wav;
        } else if (upperIs(value, "MP3")) {
            s.format = RecordFormat::Mp3;
        } else if (upperIs(value, "M4A")) {
            s.format = RecordFormat::M4a;
        } else {
            error = setting + ": the recording format is FLAC, OPUS, WAV, MP3 or M4A";
            return false;
        }
        return true;
    }
    if (name == "TRACKRECORDNAMES") {
        if (upperIs(value, "CALLHOUND")) {
            s.names = RecordNames::Callhound;
        } else if (upperIs(value, "TRUNK-RECORDER")) {
            s.names = RecordNames::TrunkRecorder;
        } else {
            error = setting + ": callhound (the program's names) or trunk-recorder";
            return false;
        }
        return true;
    }
    if (name == "TRACKRECORDGAP") {
        if (!secondsFrom(value, 10, s.gapUs)) {
            error = setting + ": the tuning gap is a number of seconds from 0 to 10";
            return false;
        }
        return true;
    }
    if (name == "TRACKRECORDMIN") {
        if (!secondsFrom(value, 3600, s.minUs)) {
            error = setting + ": the shortest call kept is a number of seconds from 0 to 3600";
            return false;
        }
        return true;
    }
    if (name == "TRACKRECORDMAX") {
        if (!secondsFrom(value, 86400, s.maxUs) || s.maxUs < 1000000) {
            error = setting + ": the longest file is a number of seconds from 1 to 86400";
            return false;
        }
        return true;
    }
    if (name == "TRACKRECORDKEEP") {
        if (!keepFrom(value, s)) {
            error =
                setting + ": keep a number of days (30d) or a total size (500M, 20G; K, M, G or T)";
            return false;
        }
        return true;
    }
    error = name + ": not a recording setting";
    return false;
}

bool readRecordSettings(const Settings& from, RecordSettings& s, std::string& error) {
    const std::pair<const char*, const std::string*> values[] = {
        {"TRACKVOICE", &from.voiceSpec},         {"TRACKVOICERATE", &from.voiceRate},
        {"TRACKRECORDDIR", &from.recordDir},     {"TRACKRECORDFORMAT", &from.recordFormat},
        {"TRACKRECORDGAP", &from.recordGap},     {"TRACKRECORDMIN", &from.recordMin},
        {"TRACKRECORDMAX", &from.recordMax},     {"TRACKRECORDKEEP", &from.recordKeep},
        {"TRACKRECORDCALLS", &from.recordCalls}, {"TRACKRECORDNAMES", &from.recordNames},
    };
    for (const auto& [name, value] : values)
        if (!recordSettingFrom(name, value->c_str(), s, error)) return false;
    if (s.everyCall) {
        if (!s.recording()) {
            error = "TRACKRECORDCALLS=all: name a folder for the recordings with TRACKRECORDDIR";
            return false;
        }
        if (from.iqSource.empty()) {
            error = "TRACKRECORDCALLS=all: every call is cut from IQ captures; set TRACKIQ";
            return false;
        }
        if (!s.voice.empty()) {
            error = "TRACKVOICE=" + s.voice +
                    ": not used with TRACKRECORDCALLS=all (the calls come from the IQ captures)";
            return false;
        }
        return true;
    }
    for (int n = 2; n < 9; ++n)
        if (!from.iqMore[n].source.empty()) {
            error = "TRACKIQ" + std::to_string(n) + "=" + from.iqMore[n].source +
                    ": more IQ sources are for TRACKRECORDCALLS=all";
            return false;
        }
    if (s.recording() && s.voice.empty()) {
        error = "TRACKRECORDDIR=" + s.folder +
                ": recordings need TRACKVOICE, the audio scanner's audio";
        return false;
    }
    if (!s.recording() && !s.voice.empty()) {
        error = "TRACKVOICE=" + s.voice + ": name a folder for the recordings with TRACKRECORDDIR";
        return false;
    }
    return true;
}

const char* formatExtension(RecordFormat f) {
    switch (f) {
        case RecordFormat::Opus:
            return "opus";
        case RecordFormat::Wav:
            return "wav";
        case RecordFormat::Mp3:
            return "mp3";
        case RecordFormat::M4a:
            return "m4a";
        case RecordFormat::Flac:
            break;
    }
    return "flac";
}

const char* formatName(RecordFormat f) {
    switch (f) {
        case RecordFormat::Opus:
            return "OPUS";
        case RecordFormat::Wav:
            return "WAV";
        case RecordFormat::Mp3:
            return "MP3";
        case RecordFormat::M4a:
            return "M4A";
        case RecordFormat::Flac:
            break;
    }
    return "FLAC";
}

int soundFileFormat(RecordFormat f) {
#ifdef CALLHOUND_HAVE_SNDFILE
    switch (f) {
        case RecordFormat::Wav:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case RecordFormat::Opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case RecordFormat::Mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case RecordFormat::M4a:  // FFmpeg's, not the sound-file library's
        case RecordFormat::Flac:
            break;
    }
    return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
#else
    (void)f;
    return 0;
#endif
}

bool formatAvailable(RecordFormat f, int sampleRate) {
    if (f == RecordFormat::M4a) return aacAvailable(sampleRate);
#ifdef CALLHOUND_HAVE_SNDFILE
    // Opus codes these rates only; FLAC goes to 655350 Hz.
    if (f == RecordFormat::Opus && sampleRate != 8000 && sampleRate != 12000 &&
        sampleRate != 16000 && sampleRate != 24000 && sampleRate != 48000)
        return false;
    if (f == RecordFormat::Flac && sampleRate > 655350) return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = soundFileFormat(f);
    return sf_format_check(&info) != 0;
#else
    (void)f;
    (void)sampleRate;
    return false;
#endif
}
