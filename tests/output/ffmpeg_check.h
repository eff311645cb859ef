// What Debian's ffprobe says of a sound file (codec, container, length), and
// the file decoded back by ffmpeg: how the tests know an M4A plays. The
// package ffmpeg comes with scripts/setup.sh.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "output/sound_check.h"

namespace ffcheck {

inline bool present() {
    return std::system("ffprobe -version >/dev/null 2>&1") == 0 &&
           std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

struct Probe {
    bool ok = false;
    std::string codec;      // of the first stream: "aac"
    std::string container;  // ffprobe's format names: "mov,mp4,m4a,3gp,3g2,mj2"
    int rate = 0;
    int channels = 0;
    double seconds = 0;
};

inline Probe probe(const std::string& path) {
    Probe p;
    const std::string command =
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=format_name,"
        "duration -of json '" +
        path + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return p;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    if (pclose(out) != 0) return p;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("streams") || j["streams"].empty()) return p;
    const auto& s = j["streams"][0];
    p.codec = s.value("codec_name", "");
    p.rate = std::atoi(s.value("sample_rate", "0").c_str());
    p.channels = s.value("channels", 0);
    p.container = j["format"].value("format_name", "");
    p.seconds = std::atof(j["format"].value("duration", "0").c_str());
    p.ok = true;
    return p;
}

// The file decoded by ffmpeg to 16-bit mono WAV, read back.
inline soundcheck::Sound decoded(const std::string& path) {
    const std::string wav = path + ".decoded.wav";
    const std::string command =
        "ffmpeg -v error -y -i '" + path + "' -ac 1 -c:a pcm_s16le '" + wav + "' 2>/dev/null";
    soundcheck::Sound s;
    if (std::system(command.c_str()) == 0) s = soundcheck::read(wav);
    std::filesystem::remove(wav);
    return s;
}

}  // namespace ffcheck
