// What the sensitivity sweeps share: a recording of distinct random messages
// between idle frames, the score of a decoder on it (messages out good and
// right, and every message marked good that was not sent), and the bounds of
// perfect timing on the same audio (a one-bit average at the true bit
// centres: the copies voted, and voted then corrected without any guard).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "decode/check_code.h"
#include "decode/control_message.h"
#include "dsp/boxcar.h"
#include "synth/frames.h"
#include "synth/messages.h"

namespace bench {

struct Recording {
    std::vector<std::uint8_t> bits;
    std::vector<std::uint32_t> sent;
    std::unordered_set<std::uint32_t> sentSet;
};

// `lead` idle frames first, then the messages two a frame, with a run of
// `idleRun` idle frames after every `between` frames of messages (0: none),
// and two idle frames at the end; a random start within the first
// `skipUpTo` bits (0: none).
inline Recording makeRecording(int messages, std::uint64_t seed, int lead, int between, int idleRun,
                               std::size_t skipUpTo) {
    Recording r;
    std::mt19937_64 random(seed);
    while (static_cast<int>(r.sent.size()) < messages) {
        const std::uint32_t v = static_cast<std::uint32_t>(random()) & 0xFFFFFFF;
        if (v != synth::kIdleMessage && r.sentSet.insert(v).second) r.sent.push_back(v);
    }
    const synth::FramePair idle{synth::kIdleMessage, synth::kIdleMessage};
    std::vector<synth::FramePair> frames(static_cast<std::size_t>(lead), idle);
    for (std::size_t i = 0; i + 1 < r.sent.size(); i += 2) {
        frames.push_back({r.sent[i], r.sent[i + 1]});
        if (between > 0 && (i / 2 + 1) % static_cast<std::size_t>(between) == 0)
            frames.insert(frames.end(), static_cast<std::size_t>(idleRun), idle);
    }
    frames.insert(frames.end(), 2, idle);
    const auto all = synth::frameBits(frames);
    const std::size_t skip = skipUpTo ? static_cast<std::size_t>(random() % skipUpTo) : 0;
    r.bits.assign(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end());
    return r;
}

struct Score {
    long sent = 0, got = 0, wrong = 0, corrections = 0;
    double share() const { return sent ? static_cast<double>(got) / sent : 0; }
};

struct Collector {
    const Recording* r;
    std::unordered_set<std::uint32_t> good;
    long wrong = 0;
};

// The idle word is sent; any other good message not sent is wrong.
inline void collect(ControlMessage& m, void* context) {
    auto* c = static_cast<Collector*>(context);
    if (m.bad || m.value == synth::kIdleMessage) return;
    if (c->r->sentSet.count(m.value))
        c->good.insert(m.value);
    else
        ++c->wrong;
}

inline void add(Score& s, const Collector& c, const Recording& r) {
    s.sent += static_cast<long>(r.sent.size());
    for (std::uint32_t v : r.sent) s.got += c.good.count(v) ? 1 : 0;
    s.wrong += c.wrong;
}

// The one-bit average of `audio` at bit k's centre for every bit: bit k's end
// at (k + 1) x samplesPerBit + delay samples.
inline std::vector<float> bitCentres(const std::vector<float>& audio, double samplesPerBit,
                                     double delay) {
    dsp::Boxcar box(samplesPerBit);
    std::vector<float> y(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) y[i] = box.step(audio[i]);
    double dc = 0;
    for (float x : audio) dc += x;
    dc /= static_cast<double>(audio.size());
    std::vector<float> soft;
    for (std::size_t k = 0;; ++k) {
        const double t = (static_cast<double>(k) + 1) * samplesPerBit - 0.5 + delay;
        if (t < 0) {
            soft.push_back(0);
            continue;
        }
        const auto i = static_cast<std::size_t>(std::floor(t));
        if (i + 1 >= y.size()) break;
        const double f = t - std::floor(t);
        soft.push_back(static_cast<float>(y[i] + f * (y[i + 1] - y[i]) - dc));
    }
    return soft;
}

// The delay (in samples, to a tenth) at which the bit centres agree best with
// the bits sent, for audio through a receiver of unknown delay; `flip` when a
// 1 is negative.
inline double bestDelay(const std::vector<float>& audio, double samplesPerBit,
                        const std::vector<std::uint8_t>& bits, bool flip, double most) {
    auto agreement = [&](double delay) {
        const std::vector<float> s = bitCentres(audio, samplesPerBit, delay);
        double sum = 0;
        for (std::size_t k = 0; k < s.size() && k < bits.size() && k < 20000; ++k)
            sum += ((bits[k] != 0) != flip ? 1 : -1) * s[k];
        return sum;
    };
    double best = 0, bestSum = -1e300;
    for (double d = 0; d <= most; d += 1) {
        const double a = agreement(d);
        if (a > bestSum) bestSum = a, best = d;
    }
    const double coarse = best;
    for (double d = coarse - 0.9; d <= coarse + 0.9; d += 0.1) {
        const double a = agreement(d);
        if (a > bestSum) bestSum = a, best = d;
    }
    return best;
}

// The bounds of perfect timing: `soft` one value a bit of r.bits, positive
// for a 1 unless `flip`.
inline void timingBounds(const std::vector<float>& soft, bool flip, const Recording& r,
                         Score& voted, Score& corrected) {
    Collector cv{&r, {}, 0}, cc{&r, {}, 0};
    // The frames start where the recording's sync is: look for it.
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < soft.size() && k < r.bits.size(); ++k) {
        w = ((w << 1) | r.bits[k]) & ((1ull << 48) - 1);
        if (w != 0x555557125555ull || k + 241 > soft.size()) continue;
        for (int m = 0; m < 2; ++m) {
            std::uint64_t word = 0;
            for (int i = 0; i < 40; ++i) {
                const std::size_t b = k + 1 + static_cast<std::size_t>(m * 120 + i);
                int ones = 0;
                for (int c = 0; c < 3; ++c) {
                    const float x = soft[b + static_cast<std::size_t>(40 * c)];
                    ones += ((x > 0) != flip) != (c == 1) ? 1 : 0;
                }
                word = (word << 1) | (ones >= 2 ? 1u : 0u);
            }
            const std::uint16_t s = checkcode::syndrome(word);
            ControlMessage a = makeControlMessage(static_cast<std::uint32_t>(word >> 12), s != 0);
            collect(a, &cv);
            const std::uint64_t fixed = word ^ checkcode::errorPattern(s);
            ControlMessage b = makeControlMessage(static_cast<std::uint32_t>(fixed >> 12),
                                                  checkcode::syndrome(fixed) != 0);
            collect(b, &cc);
        }
    }
    add(voted, cv, r);
    add(corrected, cc, r);
}

// Where the share first reaches `level` going up, by linear interpolation
// (and stays there); NaN if never.
inline double crossing(const std::vector<double>& db, const std::vector<double>& share,
                       double level) {
    for (std::size_t i = 0; i < db.size(); ++i) {
        bool holds = true;
        for (std::size_t j = i; j < db.size(); ++j) holds = holds && share[j] >= level;
        if (!holds) continue;
        if (i == 0) return db[0];
        const double t = (level - share[i - 1]) / (share[i] - share[i - 1]);
        return db[i - 1] + t * (db[i] - db[i - 1]);
    }
    return NAN;
}

}  // namespace bench
