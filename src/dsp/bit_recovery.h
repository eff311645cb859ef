// Discriminator audio to one soft value per bit: the matched filter, symbol
// timing, and DC and level tracking. A soft value has the DC taken off and is
// scaled so that a clean bit gives about +1 or -1 (positive where the audio is
// above its midline); noise spreads it, and an FM click shows as a value far
// beyond 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/boxcar.h"

namespace dsp {

class BitRecovery {
  public:
    struct Options {
        // Share of the measured timing error corrected at each bit: large at
        // the start so the clock is in step within the first sync, then small
        // so noise moves it little.
        double startGain = 0.5;
        double loopGain = 0.02;
        double gearBits = 48;  // how fast the one goes over into the other
        // The bit rate follows the timing errors this much more slowly (a
        // second-order loop), so a rate error leaves no lasting offset.
        double rateGain = 0.002;
        // Time constant of the level trackers, in bits.
        double levelBits = 48;
        // A level not seen for this many bits is learnt afresh (the DC jumped).
        double staleBits = 120;
        // Soft values are clipped here: a click must not throw the clock or the
        // levels about.
        double clip = 3.0;
    };

    BitRecovery(double sampleRate, double bitRate);
    BitRecovery(double sampleRate, double bitRate, const Options& options);

    // Appends one soft value per bit decided within the samples.
    void process(std::size_t count, const float* in, std::vector<float>& out);
    void process(std::size_t count, const std::int16_t* in, std::vector<float>& out);

    double samplesPerBit() const { return nominal_; }
    // The tracked bit period (in samples) and the levels, in input units.
    double bitPeriod() const { return nominal_ * (1 + rate_); }
    double dc() const { return 0.5 * (high_ + low_); }
    double level() const { return 0.5 * (high_ - low_); }
    std::uint64_t bits() const { return bits_; }

  private:
    void step(float x, std::vector<float>& out);
    void decide(std::vector<float>& out);
    float at(double t) const;
    void track(double s);

    Options options_;
    double nominal_;
    Boxcar filter_;
    std::vector<float> history_;  // filtered samples, a power of two of them
    std::size_t mask_;
    std::uint64_t count_ = 0;  // samples in
    double next_;              // sample time of the next bit decision
    double rate_ = 0;          // relative bit-rate error
    double gain_;
    double previous_ = 0;  // the last soft value
    std::uint64_t bits_ = 0;

    double high_ = 0, low_ = 0;
    double highCount_ = 0, lowCount_ = 0;
    std::uint32_t sinceHigh_ = 0, sinceLow_ = 0;
    bool started_ = false;
};

}  // namespace dsp
