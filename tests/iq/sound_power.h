// Sound files in the IQ tests: read as floats, and the power of a tone in a
// stretch of them (Goertzel) against that of everything.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace iqtest {

struct Sound {
    int rate = 0;
    std::vector<float> samples;
    double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

inline Sound readSound(const std::string& path) {
    Sound s;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return s;
    s.rate = info.samplerate;
    s.samples.resize(static_cast<std::size_t>(info.frames));
    s.samples.resize(static_cast<std::size_t>(sf_read_float(f, s.samples.data(), info.frames)));
    sf_close(f);
    return s;
}

// Power of a tone in [from, to) seconds (Goertzel), and of everything.
inline double tonePower(const Sound& s, double hz, double from, double to) {
    const auto a = static_cast<std::size_t>(from * s.rate);
    const auto b = std::min(s.samples.size(), static_cast<std::size_t>(to * s.rate));
    const double w = 2 * M_PI * hz / s.rate;
    double s1 = 0, s2 = 0;
    for (std::size_t i = a; i < b; ++i) {
        const double s0 = s.samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(b - a);
    return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) * 2 / (n * n);
}

inline double meanPower(const Sound& s, double from, double to) {
    const auto a = static_cast<std::size_t>(from * s.rate);
    const auto b = std::min(s.samples.size(), static_cast<std::size_t>(to * s.rate));
    double p = 0;
    for (std::size_t i = a; i < b; ++i) p += s.samples[i] * s.samples[i];
    return b > a ? p / static_cast<double>(b - a) : 0;
}

}  // namespace iqtest
