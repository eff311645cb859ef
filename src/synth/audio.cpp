#include "synth/audio.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "dsp/fir.h"
#include "dsp/fm.h"
#include "input/wav_writer.h"
#include "synth/gaussian.h"

namespace synth {

namespace {

constexpr double kPi = std::numbers::pi;

// The bits as the transmitter's filter shapes them: +1 and -1 symbols (the
// sign gives the audio polarity), smoothed by a Gaussian filter of the given
// BT, sampled at every audio sample. Without shaping each sample is the NRZ
// averaged over the sample's own interval, so edges between samples keep their
// exact timing.
class ShapedBits {
  public:
    ShapedBits(const std::vector<std::uint8_t>& bits, const AudioOptions& o)
        : samplesPerBit_(o.sampleRate / (o.bitRate * (1.0 + o.ppm * 1e-6))), bt_(o.bt) {
        const int flip = (o.bitRate == 4800 ? 1 : 0) ^ (o.invert ? 1 : 0);
        symbols_.reserve(bits.size());
        for (std::uint8_t b : bits) symbols_.push_back(((b & 1) ^ flip) ? 1.0 : -1.0);
        if (bt_ > 0) {
            // Standard deviation of the Gaussian impulse response, in bits.
            sigma_ = std::sqrt(std::log(2.0)) / (2 * kPi * bt_);
            reach_ = 4.5 * sigma_;
        }
    }

    std::size_t samples() const {
        return static_cast<std::size_t>(std::ceil(symbols_.size() * samplesPerBit_));
    }

    // Shaped value at sample n (may lie past the end: the last symbol holds).
    // Unshaped, sample n is the NRZ averaged over the sample period around it.
    double at(std::int64_t n) const {
        if (symbols_.empty()) return 0;
        const double u = static_cast<double>(n) / samplesPerBit_;  // in bits
        if (bt_ <= 0) {
            const double half = 0.5 / samplesPerBit_;
            const double a = u - half, b = u + half;
            const std::int64_t k = static_cast<std::int64_t>(std::floor(b));
            if (std::floor(a) == static_cast<double>(k)) return symbol(k);
            // One boundary inside the sample's interval.
            const double w = (b - static_cast<double>(k)) / (b - a);
            return w * symbol(k) + (1 - w) * symbol(k - 1);
        }
        // A sum of step responses, one per symbol change within reach.
        const std::int64_t first = static_cast<std::int64_t>(std::ceil(u - reach_));
        const std::int64_t last = static_cast<std::int64_t>(std::floor(u + reach_));
        double v = symbol(first - 1);
        for (std::int64_t k = first; k <= last; ++k) {
            const double step = symbol(k) - symbol(k - 1);
            if (step != 0)
                v += step * 0.5 *
                     std::erfc(-(u - static_cast<double>(k)) / (sigma_ * std::sqrt(2.0)));
        }
        return v;
    }

  private:
    double symbol(std::int64_t k) const {
        if (k < 0) return symbols_.front();
        if (k >= static_cast<std::int64_t>(symbols_.size())) return symbols_.back();
        return symbols_[static_cast<std::size_t>(k)];
    }

    std::vector<double> symbols_;
    double samplesPerBit_;
    double bt_;
    double sigma_ = 0;
    double reach_ = 0;
};

double fromDb(double db) {
    return std::pow(10.0, db / 10.0);
}

float clip(double v) {
    return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

std::vector<float> nrzAudio(const ShapedBits& shaped, const AudioOptions& o) {
    const std::size_t n = shaped.samples();
    std::vector<float> out(n);
    Gaussian gauss(o.seed);
    const double noise = std::isfinite(o.snrDb) ? o.level / std::sqrt(fromDb(o.snrDb)) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        double v = o.level * shaped.at(static_cast<std::int64_t>(i)) + o.dc;
        if (noise > 0) v += noise * gauss();
        out[i] = clip(v);
    }
    return out;
}

std::vector<float> fmAudio(const ShapedBits& shaped, const AudioOptions& o) {
    const double fs = o.sampleRate;
    const double deviation = fmDeviation(o);
    const double bandwidth = fmIfBandwidth(o);
    // A transition band of a fifth of the bandwidth: a receiver's IF filter is
    // sharp.
    dsp::ComplexFir ifFilter(
        dsp::lowPassTaps(0.5 * bandwidth / fs, dsp::tapsForTransition(fs, 0.2 * bandwidth)));
    const std::size_t delay = ifFilter.delay();

    const std::size_t n = shaped.samples();
    // Complex noise of total power fs / (B * C/N) leaves 1 / (C/N) in the IF
    // bandwidth B, against a carrier of power 1.
    const double noise =
        std::isfinite(o.cnDb) ? std::sqrt(fs / (bandwidth * fromDb(o.cnDb)) / 2) : 0;
    Gaussian gauss(o.seed);

    std::vector<std::complex<double>> air(n + delay);
    dsp::FmModulator modulator(fs);
    for (std::size_t i = 0; i < air.size(); ++i) {
        std::complex<double> z =
            modulator.step(deviation * shaped.at(static_cast<std::int64_t>(i)) + o.offsetHz);
        if (noise > 0) z += std::complex<double>(noise * gauss(), noise * gauss());
        air[i] = z;
    }
    ifFilter.process(air.size(), air.data(), air.data());

    std::vector<double> frequency(air.size());
    dsp::QuadratureDiscriminator discriminator;
    discriminator.process(air.size(), air.data(), frequency.data());

    std::vector<float> out(n);
    const double scale = o.level * fs / (2 * kPi * deviation);
    for (std::size_t i = 0; i < n; ++i) out[i] = clip(scale * frequency[i + delay] + o.dc);
    return out;
}

}  // namespace

double fmDeviation(const AudioOptions& o) {
    if (o.deviationHz > 0) return o.deviationHz;
    return o.bitRate == 4800 ? 1500.0 : 3000.0;
}

double fmIfBandwidth(const AudioOptions& o) {
    if (o.ifBandwidthHz > 0) return o.ifBandwidthHz;
    return o.bitRate == 4800 ? 8000.0 : 16000.0;
}

std::vector<float> bitsToAudio(const std::vector<std::uint8_t>& bits, const AudioOptions& options) {
    const ShapedBits shaped(bits, options);
    std::vector<float> audio = options.fm ? fmAudio(shaped, options) : nrzAudio(shaped, options);
    if (options.negativeAudio)
        for (float& x : audio) x = -x;
    return audio;
}

std::vector<std::uint8_t> toS16le(const std::vector<float>& samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (float s : samples) {
        const long v = std::lround(std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767.0);
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

bool writeWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
              std::string& error) {
    if (!WavWriter::available()) {
        error = path + ": built without libsndfile, WAV output is not available";
        return false;
    }
    WavWriter wav;
    std::string why;
    bool ok = wav.open(path, sampleRate, why) && wav.write(samples.data(), samples.size(), why);
    std::string closing;
    if (!wav.close(closing) && ok) {
        why = closing;
        ok = false;
    }
    if (!ok) error = path + ": " + why;
    return ok;
}

}  // namespace synth
