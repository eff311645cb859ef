// Raw interleaved IQ samples as rtl_sdr, rtl_tcp and SDR programs write them:
// unsigned 8-bit (offset 127.5), signed 16-bit little-endian, or 32-bit float,
// I first. Turned into complex floats of full scale about 1.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Iq = std::complex<float>;

enum class IqFormat { Cu8, Cs16, Cf32 };

// "cu8", "cs16" or "cf32", any case; false for anything else.
bool parseIqFormat(const std::string& text, IqFormat& format);
const char* iqFormatName(IqFormat format);
// Bytes of one complex sample.
std::size_t iqSampleBytes(IqFormat format);

// Bytes to samples. A partial sample at the end of a block is kept and
// completed by the next block, so reads of any size give the same samples.
class IqUnpacker {
  public:
    explicit IqUnpacker(IqFormat format) : format_(format), size_(iqSampleBytes(format)) {}
    // Appends the whole samples of `bytes` (and of what was kept) to `out`.
    void unpack(const std::uint8_t* bytes, std::size_t count, std::vector<Iq>& out);
    IqFormat format() const { return format_; }

  private:
    IqFormat format_;
    std::size_t size_;
    std::uint8_t partial_[8] = {};
    std::size_t partialBytes_ = 0;
};

// Samples to bytes in a format (the synthesizer's writer): values clipped to
// full scale, cu8 rounded as rtl_sdr does.
void packIq(const Iq* samples, std::size_t count, IqFormat format, std::vector<std::uint8_t>& out);
