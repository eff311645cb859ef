// Many narrow channels out of one wide capture at the cost of one FFT: fast
// convolution by overlap-save. Each block of the capture is transformed once;
// a channel takes the bins around its centre, weighted by an anti-alias
// filter's response, and turns them back with a small inverse FFT at its own
// rate (the capture's over `decimation`). Channels lie one bin apart, so a
// call's carrier is never more than half a bin from its channel's centre: the
// rest of its offset is shifted out after, at the channel's rate. A channel's
// band is flat to a quarter of its rate either side and closed by 0.45 of it.
// Pure signal processing; the FFTs are FFTW's.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace dsp {

using Iq = std::complex<float>;

class FftChannelizer {
  public:
    FftChannelizer(double inputRate, int decimation);
    ~FftChannelizer();
    FftChannelizer(const FftChannelizer&) = delete;
    FftChannelizer& operator=(const FftChannelizer&) = delete;

    double spacing() const { return inputRate_ / static_cast<double>(size_); }
    double outputRate() const { return inputRate_ / decimation_; }
    // The channel nearest `offsetHz` from the capture's centre, and what is left
    // of the offset from that channel's centre.
    int channelFor(double offsetHz, double& residualHz) const;

    // The channels whose outputs are made; with none, samples only pass.
    void keep(const std::vector<int>& channels);
    // Runs over the samples; each kept channel's outputs (one for each
    // `decimation` samples, a block at a time) are appended to
    // output(channel), which the caller clears.
    void process(const Iq* in, std::size_t count);
    std::vector<Iq>& output(int channel) { return outputs_[channel]; }
    // The anti-alias filter's delay, in output samples.
    double delay() const;

  private:
    void block();

    double inputRate_;
    int decimation_;
    std::size_t size_;  // the capture's FFT: N = outputs a block x decimation
    std::size_t hop_;   // new samples a block
    std::size_t taps_;
    std::vector<Iq> weights_;   // the filter's response at the bins a channel takes, over N
    std::vector<Iq> history_;   // the capture from the current block's start
    std::uint64_t blocks_ = 0;  // blocks transformed (their start phase)
    Iq* wide_ = nullptr;        // the FFT's input and output
    Iq* wideOut_ = nullptr;
    Iq* narrow_ = nullptr;  // a channel's inverse FFT
    Iq* narrowOut_ = nullptr;
    void* widePlan_ = nullptr;
    void* narrowPlan_ = nullptr;
    std::vector<int> kept_;
    std::map<int, std::vector<Iq>> outputs_;
};

}  // namespace dsp
