#include "iq/fm_receiver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
// The control channel's filter. 3 kHz of deviation at 9600 bit/s keeps nearly
// all its power within 10 kHz: that filter needs 1 dB less C/N than the
// 16 kHz of a receiver parked on a control channel (the sensitivity
// benchmark). But a carrier kilohertz off is then cut: the filter is 16 kHz
// wide until the correction has found the carrier, and again whenever it is
// lost.
constexpr double kControlHalfWidthHz = 5000;
constexpr double kAcquireHalfWidthHz = 8000;
// Found: the residual within this for a tenth of a second; lost: beyond that.
constexpr double kFoundHz = 400;
constexpr double kLostHz = 2000;
constexpr double kFoundSeconds = 0.1;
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

ControlReceiver::ControlReceiver(double sampleRate, double offsetHz, int bitRate, bool afc,
                                 FmDetector detector)
    : channel_(sampleRate, kAcquireHalfWidthHz, 48000, kControlHalfWidthHz),
      nominalHz_(offsetHz),
      afc_(afc),
      detector_(detector) {
    channel_.tune(offsetHz);
    hzPerRadian_ = channel_.outputRate() / (2 * kPi);
    const int perBit = std::max(1, static_cast<int>(std::lround(channel_.outputRate() / bitRate)));
    box_.assign(static_cast<std::size_t>(perBit), 0.0f);
    lastBit_.assign(static_cast<std::size_t>(perBit), Iq(0, 0));
    deviationHz_ = bitRate == 4800 ? 1500 : 3000;
    for (int k = 0; k < 2; ++k) {
        turned_[k].assign(static_cast<std::size_t>(perBit), {0, 0});
        toneStep_[k] =
            std::polar(1.0, (k ? -1 : 1) * 2 * kPi * deviationHz_ / channel_.outputRate());
        tonePhase_[k] = {1, 0};
    }
    track_ = 1.0 / (kTrackSeconds * channel_.outputRate());
    settle_ = static_cast<std::size_t>(kSettleSeconds * channel_.outputRate());
    margin_ = kLevelMargin * (bitRate == 4800 ? 1500 : 3000);
    warmUp_ = static_cast<std::size_t>(std::ceil(channel_.delay())) + 1;
    foundAfter_ = static_cast<int>(kFoundSeconds * channel_.outputRate() / kCorrectEvery);
}

void ControlReceiver::process(const Iq* in, std::size_t count, std::vector<float>& audio) {
    // A correction retunes the channel for the samples after it: the block is
    // taken a correction's worth at a time, so each step reaches what the
    // levels learn next and never runs ahead of the signal.
    const std::size_t chunk = kCorrectEvery * static_cast<std::size_t>(channel_.decimation());
    for (std::size_t at = 0; at < count; at += chunk) {
        narrow_.clear();
        channel_.process(in + at, std::min(chunk, count - at), narrow_);
        for (const Iq& z : narrow_) take(z, audio);
    }
}

void ControlReceiver::take(Iq z, std::vector<float>& audio) {
    const double hz = phaseStep(z) * hzPerRadian_;
    // The filters fill from nothing at the start: what comes out before they
    // are full is no signal, and would teach the slicer wrong levels.
    if (warmUp_ > 0) {
        --warmUp_;
        return;
    }
    audio.push_back(static_cast<float>(hz / kAudioHzFullScale));
    boxSum_ += hz - box_[boxHead_];
    box_[boxHead_] = static_cast<float>(hz);
    boxHead_ = boxHead_ + 1 == box_.size() ? 0 : boxHead_ + 1;
    const double y =
        std::clamp(boxSum_ / static_cast<double>(box_.size()), -kTrackLimitHz, kTrackLimitHz);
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
        if (afc_ && settled_ >= settle_) {
            correct();
            narrowWhenFound();
        }
    }
}

double ControlReceiver::phaseStep(Iq z) {
    const double step = discriminator_.step(std::complex<double>(z));
    if (detector_ == FmDetector::Discriminator) return step;
    if (detector_ == FmDetector::Noncoherent) {
        // Each tone taken down to zero (about the carrier as found), summed
        // over the last bit.
        const double carrier = centre() / hzPerRadian_;
        derotate_ *= std::polar(1.0, -carrier);
        const std::complex<double> x = std::complex<double>(z) * derotate_;
        double energy[2];
        for (int k = 0; k < 2; ++k) {
            tonePhase_[k] *= toneStep_[k];
            const std::complex<double> t = x * tonePhase_[k];
            toneSum_[k] += t - turned_[k][bitHead_];
            turned_[k][bitHead_] = t;
            energy[k] = std::norm(toneSum_[k]);
        }
        bitHead_ = bitHead_ + 1 == turned_[0].size() ? 0 : bitHead_ + 1;
        if (bitHead_ == 0) {
            for (int k = 0; k < 2; ++k) {
                tonePhase_[k] /= std::abs(tonePhase_[k]);
                derotate_ /= std::abs(derotate_);
                toneSum_[k] = 0;
                for (const auto& v : turned_[k]) toneSum_[k] += v;
            }
        }
        // -1 to 1, as a frequency of up to the deviation.
        const double total = energy[0] + energy[1];
        const double d = total > 0 ? (energy[1] - energy[0]) / total : 0;
        return carrier + d * deviationHz_ / hzPerRadian_;
    }
    // Measured about the carrier's own turn over a bit (where the correction
    // has not yet taken the offset out), so a bit's turn either way stays
    // within half a turn of it.
    const double bit = static_cast<double>(lastBit_.size());
    const double carrier = centre() / hzPerRadian_ * bit;
    const std::complex<double> before(lastBit_[bitHead_]);
    lastBit_[bitHead_] = z;
    bitHead_ = bitHead_ + 1 == lastBit_.size() ? 0 : bitHead_ + 1;
    const double across =
        carrier + std::arg(std::complex<double>(z) * std::conj(before) * std::polar(1.0, -carrier));
    return across / bit;
}

void ControlReceiver::narrowWhenFound() {
    const double c = std::fabs(centre());
    const bool narrow = channel_.width() == kControlHalfWidthHz;
    if (!narrow) {
        found_ = c < kFoundHz ? found_ + 1 : 0;
        if (found_ >= foundAfter_) channel_.setWidth(kControlHalfWidthHz);
    } else if (c > kLostHz) {
        found_ = 0;
        channel_.setWidth(kAcquireHalfWidthHz);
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
    demodulate(narrow_.data(), narrow_.size(), audio);
}

void VoiceReceiver::demodulate(const Iq* channel, std::size_t count, std::vector<float>& audio) {
    demod_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const Iq z = channel[i];
        // In double, the square root of the norm (std::abs would take hypot's
        // slow care of overflow, which a receiver's levels never need).
        const double norm = std::norm(std::complex<double>(z));
        sumAbs_ += std::sqrt(norm);
        sumNorm_ += norm;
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
