#include "synth/iq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

#include "iq/tuning.h"
#include "synth/gaussian.h"

namespace synth {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The shaped bits are made at this rate and interpolated to the capture's:
// ten samples a bit follow a Gaussian-shaped 9600 bit/s signal closely.
constexpr int kShapeRate = 96000;
constexpr std::size_t kBlock = 65536;
// Each of I and Q at this RMS: peaks of four times it still fit full scale.
constexpr double kComponentRms = 0.18;
// Noise audio of a noise call: this RMS deviation, low-passed at 3 kHz.
constexpr double kNoiseDeviationHz = 1000;

double fromDb(double db) {
    return std::pow(10.0, db / 10.0);
}

struct Carrier {
    double offsetHz;
    double amplitude;
    double phase = 0;
    // Voice only.
    double start = 0, end = 0, toneHz = 0;
    double noiseState = 0;
};

}  // namespace

bool parseVoiceCarrier(const std::string& text, VoiceCarrier& out) {
    std::vector<std::string> f;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        f.push_back(text.substr(from, colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (f.size() < 4 || f.size() > 5) return false;
    auto num = [](const std::string& s, double& v) {
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        return !s.empty() && *end == '\0' && std::isfinite(v);
    };
    double mhz = 0;
    if (!num(f[0], out.start) || !num(f[1], out.end) || !num(f[2], mhz)) return false;
    if (out.start < 0 || out.end <= out.start || mhz <= 0) return false;
    out.hz = std::round(mhz * 1e6);
    if (f[3] == "noise")
        out.toneHz = 0;
    else if (!num(f[3], out.toneHz) || out.toneHz <= 0 || out.toneHz > 10000)
        return false;
    if (f.size() == 5 && !num(f[4], out.cnDb)) return false;
    return true;
}

bool writeIqCapture(std::FILE* out, const std::vector<std::uint8_t>& bits, const AudioOptions& a,
                    const IqOptions& iq, std::string& error) {
    const double fs = iq.sampleRate;
    // The control channel's frequency, shaped bits at kShapeRate.
    AudioOptions shape = a;
    shape.fm = false;
    shape.snrDb = std::numeric_limits<double>::infinity();
    shape.level = 1;
    shape.dc = 0;
    shape.sampleRate = kShapeRate;
    const std::vector<float> shaped = bitsToAudio(bits, shape);
    const double deviation = fmDeviation(a);
    const double bandwidth = fmIfBandwidth(a);

    // Powers against a noise floor of 1 in the IF bandwidth: a carrier at
    // C/N x dB has power 10^(x/10).
    std::vector<Carrier> carriers;
    const bool controlNoisy = std::isfinite(a.cnDb);
    auto power = [](double cn, bool noisy) { return noisy ? fromDb(cn) : 1.0; };
    bool noisy = controlNoisy;
    for (const VoiceCarrier& v : iq.calls) noisy = noisy || std::isfinite(v.cnDb);
    // Without noise a C/N has nothing to be measured against: every carrier
    // then has the same power.
    carriers.push_back({captureOffset(iq.controlHz, iq.centerHz, iq.tuningPpm) + a.offsetHz,
                        std::sqrt(power(controlNoisy ? a.cnDb : 0, noisy))});
    for (const VoiceCarrier& v : iq.calls) {
        Carrier c{captureOffset(v.hz, iq.centerHz, iq.tuningPpm) + a.offsetHz,
                  std::sqrt(power(std::isfinite(v.cnDb) ? v.cnDb : 0, noisy))};
        c.start = v.start;
        c.end = v.end;
        c.toneHz = v.toneHz;
        carriers.push_back(c);
    }
    for (Carrier& c : carriers)
        if (std::fabs(c.offsetHz) > fs / 2) {
            if (iq.leaveOutside) {
                c.amplitude = 0;  // not in this capture
                continue;
            }
            error = "a carrier lies outside the capture (" + std::to_string(c.offsetHz) +
                    " Hz from its centre, the rate is " + std::to_string(fs) + ")";
            return false;
        }
    const double noisePower = noisy ? fs / bandwidth : 0;
    double total = noisePower;
    for (const Carrier& c : carriers) total += c.amplitude * c.amplitude;
    const double gain = kComponentRms / std::sqrt(total / 2);
    const double noiseSigma = noisy ? std::sqrt(noisePower / 2) : 0;

    const double seconds = static_cast<double>(shaped.size()) / kShapeRate;
    const auto samples = static_cast<std::size_t>(std::floor(seconds * fs));
    Gaussian gauss(a.seed);
    Gaussian voiceNoise(a.seed ^ 0x5eedull);
    const double noiseA = 1 - std::exp(-2 * kPi * 3000 / fs);
    // A one-pole low-pass keeps this fraction of white noise's variance.
    const double noiseScale = kNoiseDeviationHz * std::sqrt((2 - noiseA) / noiseA);
    std::vector<Iq> block;
    std::vector<std::uint8_t> bytes;
    block.reserve(kBlock);
    for (std::size_t n0 = 0; n0 < samples; n0 += kBlock) {
        const std::size_t count = std::min(kBlock, samples - n0);
        block.assign(count, Iq(0, 0));
        for (std::size_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(n0 + k) / fs;
            std::complex<double> z(0, 0);
            for (std::size_t ci = 0; ci < carriers.size(); ++ci) {
                Carrier& c = carriers[ci];
                if (c.amplitude == 0) continue;
                double f = c.offsetHz;
                if (ci == 0) {
                    const double u = t * kShapeRate;
                    const auto i = static_cast<std::size_t>(u);
                    const double w = u - static_cast<double>(i);
                    const double v0 = shaped[std::min(i, shaped.size() - 1)];
                    const double v1 = shaped[std::min(i + 1, shaped.size() - 1)];
                    f += deviation * (v0 + w * (v1 - v0));
                } else {
                    if (t < c.start || t >= c.end) continue;
                    if (c.toneHz > 0) {
                        f += iq.voiceDeviationHz * std::sin(2 * kPi * c.toneHz * (t - c.start));
                    } else {
                        c.noiseState += noiseA * (voiceNoise() - c.noiseState);
                        f += noiseScale * c.noiseState;
                    }
                }
                c.phase += 2 * kPi * f / fs;
                if (c.phase > kPi) c.phase -= 2 * kPi;
                if (c.phase < -kPi) c.phase += 2 * kPi;
                z += std::polar(c.amplitude, c.phase);
            }
            if (noiseSigma > 0)
                z += std::complex<double>(noiseSigma * gauss(), noiseSigma * gauss());
            block[k] = Iq(static_cast<float>(gain * z.real()), static_cast<float>(gain * z.imag()));
        }
        bytes.clear();
        packIq(block.data(), block.size(), iq.format, bytes);
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            error = "cannot write the IQ capture";
            return false;
        }
    }
    return true;
}

}  // namespace synth
