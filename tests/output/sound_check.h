// Sound files in the recording tests: tones to record, and what a recording
// holds (its length and the frequency of its tone).
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace soundcheck {

struct Sound {
    bool ok = false;
    int rate = 0;
    int format = 0;
    std::vector<std::int16_t> samples;
    double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

inline Sound read(const std::string& path) {
    Sound s;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return s;
    s.rate = info.samplerate;
    s.format = info.format;
    std::vector<std::int16_t> frames(4096 * static_cast<std::size_t>(info.channels));
    for (;;) {
        const sf_count_t n = sf_readf_short(f, frames.data(), 4096);
        for (sf_count_t i = 0; i < n; ++i) s.samples.push_back(frames[i * info.channels]);
        if (n < 4096) break;
    }
    sf_close(f);
    s.ok = true;
    return s;
}

// A sine of `hz` at sample `from` onwards (phase from the sample number, so
// blocks of one tone join without a click).
inline void tone(std::vector<std::int16_t>& out, double hz, int rate, std::uint64_t from,
                 std::size_t count, double amplitude = 12000) {
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(from + i) / rate;
        out.push_back(
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * t))));
    }
}

// The frequency of the strongest tone in samples [from, to), by the zero
// crossings of the part away from the ends (a lossy coder blurs its first
// milliseconds). 0 for silence.
inline double frequency(const std::vector<std::int16_t>& s, int rate, std::size_t from = 0,
                        std::size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    const std::size_t margin = static_cast<std::size_t>(rate / 50);
    if (to <= from + 3 * margin) return 0;
    from += margin;
    to -= margin;
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((s[i - 1] < 0) == (s[i] < 0) || std::abs(s[i] - s[i - 1]) < 200) continue;
        const double at =
            static_cast<double>(i - 1) + static_cast<double>(s[i - 1]) / (s[i - 1] - s[i]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
    }
    if (crossings < 3) return 0;
    return (crossings - 1) / 2.0 / ((last - first) / rate);
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

// Every file under `folder`, relative to it, sorted.
inline std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            names.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace soundcheck

namespace soundcheck {

// The power of one frequency in samples [from, to) (Goertzel).
inline double power(const std::vector<std::int16_t>& s, int rate, double hz, std::size_t from,
                    std::size_t to) {
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double a = 0, b = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        const double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    return a * a + b * b - k * a * b;
}

// Which of `tones` is strongest in the samples, and its share of their power.
inline std::pair<double, double> strongest(const std::vector<std::int16_t>& s, int rate,
                                           const std::vector<double>& tones) {
    double best = 0, bestPower = -1, total = 0;
    for (double hz : tones) {
        const double p = power(s, rate, hz, 0, s.size());
        total += p;
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return {best, total > 0 ? bestPower / total : 0};
}

}  // namespace soundcheck
