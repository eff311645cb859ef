// Many narrow channels out of one wide capture at the cost of few: liquid-dsp's
// polyphase filter bank channelizer (an FFT of the polyphase branches), 2M
// channels spaced inputRate / 2M apart, each coming out at inputRate / M (two
// samples a channel's spacing, so the bands of neighbours overlap by half and
// a carrier anywhere between two centres lies whole, with its deviation, in
// the nearer one's band). A call then takes its channel's output, shifts the
// little that is left of its offset and filters it: its own cost is that of
// a 48 kHz receiver, not of one at the capture's rate. Pure signal processing.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

using Iq = std::complex<float>;

class FilterBank {
  public:
    // `decimation` (M): each channel comes out at inputRate / M.
    FilterBank(double inputRate, int decimation);
    ~FilterBank();
    FilterBank(const FilterBank&) = delete;
    FilterBank& operator=(const FilterBank&) = delete;

    int channels() const { return 2 * decimation_; }
    double spacing() const { return inputRate_ / channels(); }
    double outputRate() const { return inputRate_ / decimation_; }
    // The channel nearest `offsetHz` from the capture's centre, and what is left
    // of the offset from that channel's centre.
    int channelFor(double offsetHz, double& residualHz) const;

    // The channels whose outputs are kept (others are computed and dropped).
    void keep(const std::vector<int>& channels);
    // Runs the bank over the samples; each kept channel's outputs are
    // appended to output(channel), which the caller clears.
    void process(const Iq* in, std::size_t count);
    std::vector<Iq>& output(int channel) { return outputs_[static_cast<std::size_t>(channel)]; }

  private:
    double inputRate_;
    int decimation_;
    void* bank_;  // firpfbchr_crcf
    std::vector<Iq> pending_;
    std::vector<Iq> frame_;
    std::vector<int> kept_;
    std::vector<std::vector<Iq>> outputs_;
};

}  // namespace dsp
