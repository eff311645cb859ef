#include "iq/fm_receiver.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// A 25 kHz channel's signal: 3 kHz of deviation at 9600 bit/s needs about
// 16 kHz, the IF bandwidth of a receiver parked on a control channel.
constexpr double kControlHalfWidthHz = 8000;
constexpr double kVoiceHalfWidthHz = 8000;
// Audio full scale: 0.25 at 3 kHz of deviation, as the synthesizer's
// discriminator gives it.
constexpr double kAudioHzFullScale = 12000;
// The frequency levels settle over a tenth of a second: a correction within
// a second of a start, and steady through any run of equal bits.
constexpr double kTrackSeconds = 0.1;
// Levels are learnt from samples clearly on their side of the middle (a third
// of the deviation away): the runs of equal bits, whose levels do not depend
// on the data's mix of ones and zeros. A margin of the channel's own
// deviation, not of the swing learnt, so that a level once thrown far out
// (by a click) is still pulled back.
constexpr double kLevelMargin = 1.0 / 3;
// Corrections are made in small steps a block apart, a ramp that the
// slicer's level tracking follows without losing a bit.
constexpr std::size_t kCorrectEvery = 256;
constexpr double kCorrectBeyondHz = 20;
constexpr double kCorrectStepHz = 100;
// No correction before the levels have been learnt for a while, and clicks
// (noise, the filters' start) count only up to a deviation a carrier can have.
constexpr double kSettleSeconds = 0.05;
constexpr double kTrackLimitHz = 12000;
// The squelch decides every 10 ms; noise alone gives pi / 4 (0.785), a carrier
// 4 dB over the noise in the channel about 0.9, a strong one 1.
constexpr double kSquelchSeconds = 0.01;
constexpr double kSquelchOpen = 0.9;
constexpr double kSquelchClose = 0.86;
}  // namespace

ControlReceiver::ControlReceiver(double sampleRate, double offsetHz, int bitRate, bool afc)
    : channel_(sampleRate, kControlHalfWidthHz), nominalHz_(offsetHz), afc_(afc) {
    channel_.tune(offsetHz);
    hzPerRadian_ = channel_.outputRate() / (2 * kPi);
    const int perBit = std::max(1, static_cast<int>(std::lround(channel_.outputRate() / bitRate)));
    box_.assign(static_cast<std::size_t>(perBit), 0.0f);
    track_ = 1.0 / (kTrackSeconds * channel_.outputRate());
    settle_ = static_cast<std::size_t>(kSettleSeconds * channel_.outputRate());
    margin_ = kLevelMargin * (bitRate == 4800 ? 1500 : 3000);
    warmUp_ = static_cast<std::size_t>(std::ceil(channel_.delay())) + 1;
}

void ControlReceiver::process(const Iq* in, std::size_t count, std::vector<float>& audio) {
    narrow_.clear();
    channel_.process(in, count, narrow_);
    const double n = static_cast<double>(box_.size());
    for (const Iq& z : narrow_) {
        const double hz = discriminator_.step(std::complex<double>(z)) * hzPerRadian_;
        // The filters fill from nothing at the start: what comes out before
        // they are full is no signal, and would teach the slicer wrong levels.
        if (warmUp_ > 0) {
            --warmUp_;
            continue;
        }
        audio.push_back(static_cast<float>(hz / kAudioHzFullScale));
        boxSum_ += hz - box_[boxHead_];
        box_[boxHead_] = static_cast<float>(hz);
        boxHead_ = boxHead_ + 1 == box_.size() ? 0 : boxHead_ + 1;
        const double y = std::clamp(boxSum_ / n, -kTrackLimitHz, kTrackLimitHz);
        if (y > centre() + margin_)
            high_ += track_ * (y - high_);
        else if (y < centre() - margin_)
            low_ += track_ * (y - low_);
        if (settled_ < settle_) ++settled_;
        if (++sinceCorrection_ == kCorrectEvery) {
            sinceCorrection_ = 0;
            // The running sum drifts by float rounding: rebuilt now and then.
            boxSum_ = 0;
            for (float v : box_) boxSum_ += v;
            if (afc_ && settled_ >= settle_) correct();
        }
    }
}

void ControlReceiver::correct() {
    const double c = centre();
    if (std::fabs(c) < kCorrectBeyondHz) return;
    const double wanted = std::clamp(correction_ + std::clamp(c, -kCorrectStepHz, kCorrectStepHz),
                                     -kAfcRangeHz, kAfcRangeHz);
    const double step = wanted - correction_;
    if (step == 0) return;
    correction_ = wanted;
    channel_.tune(nominalHz_ + correction_);
    // What is measured from now on is the residual after this step.
    high_ -= step;
    low_ -= step;
    boxSum_ -= step * static_cast<double>(box_.size());
    for (float& v : box_) v = static_cast<float>(v - step);
}

namespace {
dsp::FirDecimator<float> audioLowPass(double rate, int factor) {
    const double stop = 0.5 * rate / factor;
    return dsp::FirDecimator<float>(
        dsp::lowPassTapsFloat(0.5 * (3000 + stop) / rate, rate, stop - 3000), factor);
}
}  // namespace

VoiceReceiver::VoiceReceiver(double sampleRate)
    : channel_(sampleRate, kVoiceHalfWidthHz),
      audioFilter_(audioLowPass(channel_.outputRate(), kAudioDecimation)) {
    const double rate = channel_.outputRate();
    deemphasisA_ = 1 - std::exp(-2 * kPi * 300 / rate);
    highPassA_ = std::exp(-2 * kPi * 300 / rate);
    squelchBlock_ = static_cast<std::size_t>(kSquelchSeconds * rate);
    // Gain so that a 1 kHz tone comes through the de-emphasis at the level sent.
    const double at1k = 1 / std::sqrt(1 + std::pow(1000.0 / 300.0, 2));
    scale_ = rate / (2 * kPi) / 5000.0 / at1k;
}

void VoiceReceiver::tune(double offsetHz, bool heard) {
    if (offsetHz != channel_.offset()) channel_.tune(offsetHz);
    heard_ = heard;
}

void VoiceReceiver::process(const Iq* in, std::size_t count, std::vector<float>& audio) {
    narrow_.clear();
    channel_.process(in, count, narrow_);
    demod_.clear();
    for (const Iq& z : narrow_) {
        const double a = std::abs(z);
        sumAbs_ += a;
        sumNorm_ += a * a;
        if (++inBlock_ == squelchBlock_) {
            const double ratio = sumNorm_ > 0 ? sumAbs_ * sumAbs_ / (sumNorm_ * inBlock_) : 0;
            open_ = open_ ? ratio > kSquelchClose : ratio > kSquelchOpen;
            sumAbs_ = sumNorm_ = 0;
            inBlock_ = 0;
        }
        const double x = discriminator_.step(std::complex<double>(z)) * scale_;
        deemphasis_ += deemphasisA_ * (x - deemphasis_);
        // First-order high-pass: y[n] = a (y[n-1] + x[n] - x[n-1]).
        highPassOut_ = highPassA_ * (highPassOut_ + deemphasis_ - highPassIn_);
        highPassIn_ = deemphasis_;
        demod_.push_back(static_cast<float>(heard_ && open_ ? highPassOut_ : 0.0));
    }
    audioFilter_.process(demod_.data(), demod_.size(), audio);
}
