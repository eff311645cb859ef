// Software data slicer: discriminator audio in, EdgeSamples out, timed in ticks of
// the PC interval timer (1193182 Hz) as a hardware slicer on a serial pin would
// give them. Pure signal processing: no globals, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hw/edge_capture.h"
#include "platform/timer_rate.h"

class AudioSlicer {
  public:
    static constexpr std::int64_t kTimerHz = kTimerTicksPerSecond;
    static constexpr int kMinSampleRate = 24000;

    struct Options {
        // Length of the averaging filter in bits: 1 is the filter matched to a
        // rectangular bit.
        double filterBits = 1.0;
        // Half the width of the hysteresis band, as a fraction of the half-swing
        // between the tracked high and low levels.
        double hysteresis = 0.1;
        // Time constant of the high and low level trackers, in bits.
        double trackBits = 48.0;
        // Samples update the level on their side only when this fraction of the
        // half-swing away from the threshold.
        double levelMargin = 0.5;
        // A level not seen for this many bits is learnt afresh. Longer than any
        // run of equal bits on a control channel (two all-zero messages give 81).
        double staleBits = 120.0;
    };

    // sampleRate at least kMinSampleRate; bitRate 9600 or 4800 (any positive rate works).
    AudioSlicer(int sampleRate, int bitRate);
    AudioSlicer(int sampleRate, int bitRate, const Options& options);

    // Appends to `out` one EdgeSample per change of the sliced level. The sample
    // that closes a run of audio above the threshold has level (bit 15) 1; bits
    // 14-0 are the timer ticks since the previous change, modulo 32768.
    void process(const float* samples, std::size_t count, std::vector<EdgeSample>& out);
    void process(const std::int16_t* samples, std::size_t count, std::vector<EdgeSample>& out);

    int sampleRate() const { return sampleRate_; }
    int bitRate() const { return bitRate_; }
    std::uint64_t samplesIn() const { return samplesIn_; }
    // Timer ticks covered by the samples taken so far.
    std::uint64_t ticksIn() const;
    // Tracked levels of the filtered signal: their midpoint is the threshold.
    double highLevel() const { return high_; }
    double lowLevel() const { return low_; }
    double threshold() const { return 0.5 * (high_ + low_); }

  private:
    // The levels are updated once a block of this many samples, from sums taken
    // over the block: the per-sample work then has no chain through the
    // levels, and the threshold moves far slower than a block anyway.
    static constexpr int kBlock = 32;

    template <typename T>
    void run(const T* samples, std::size_t count, std::vector<EdgeSample>& out);
    void prime(float x);
    void step(float x, std::vector<EdgeSample>& out);
    void endBlock();
    void setBlockLimits();
    void emitEdge(double crossing, int level, std::vector<EdgeSample>& out);
    void resum();

    int sampleRate_;
    int bitRate_;
    Options options_;

    // Averaging filter: `whole_` full taps and one fractional tap of weight
    // `fraction_` on the oldest sample.
    std::vector<float> history_;
    std::size_t head_ = 0;
    int whole_;
    double fraction_;
    double gain_;
    double delay_;  // in samples
    double sum_ = 0;
    std::uint32_t sinceResum_ = 0;

    // Level trackers: a plain mean while learning, then exponential.
    double high_ = 0;
    double low_ = 0;
    double highCount_ = 0;
    double lowCount_ = 0;
    double trackSamples_;
    double decay_[kBlock + 1];  // weight of k new samples once learnt
    std::uint32_t staleSamples_;
    std::uint32_t sinceHigh_ = 0;  // samples since one was clearly high
    std::uint32_t sinceLow_ = 0;

    // The current block: limits fixed at its start, sums of what fell beyond them.
    int blockFill_ = 0;
    double threshold_ = 0;
    double upper_ = 0;  // threshold plus the margin for learning
    double lower_ = 0;
    double band_ = 0;  // hysteresis
    double sumHigh_ = 0;
    double sumLow_ = 0;
    int countHigh_ = 0;
    int countLow_ = 0;

    // Slicer state.
    int state_ = 0;        // 1 while above the threshold (after hysteresis)
    bool primed_ = false;  // the first sample sets the state
    double previous_ = 0;  // previous filtered sample minus threshold
    bool above_ = false;   // ... above 0 (at the start: the state guessed)
    double lastUp_ = 0;    // time (in samples) of the latest upward midline crossing
    double lastDown_ = 0;  // ... and downward
    std::int64_t lastTick_ = 0;
    std::uint64_t samplesIn_ = 0;
};
