#include "synth/edges.h"

#include <cmath>
#include <random>

#include "synth/gaussian.h"

namespace synth {

// Edge-level convention: the decoder takes a sample's level as the value of
// the bits its interval covers, that is the bits before the change the sample
// marks. So the sample that ends a run carries that run's own level: the data
// bit, inverted at 4800 bit/s (where the decoder inverts it back) and by the
// polarity option.
int edgeLevel(int bit, int bitRate, bool invert) {
    return (bit & 1) ^ (bitRate == 4800 ? 1 : 0) ^ (invert ? 1 : 0);
}

std::vector<EdgeSample> bitsToEdges(const std::vector<std::uint8_t>& bits,
                                    const EdgeOptions& options) {
    std::vector<EdgeSample> samples;
    const double bitTicks = kTimerHz / (options.bitRate * (1.0 + options.ppm * 1e-6));
    Gaussian gauss(options.seed);
    // Edge times are absolute, timer readings whole ticks: jitter and rounding
    // move single edges and never add up along the stream.
    std::int64_t lastCount = 0;
    std::size_t i = 0;
    while (i < bits.size()) {
        const std::uint8_t b = bits[i];
        while (i < bits.size() && bits[i] == b) ++i;
        double t = static_cast<double>(i) * bitTicks;
        if (options.jitterTicks > 0) t += options.jitterTicks * gauss();
        std::int64_t count = static_cast<std::int64_t>(std::floor(t));
        if (count <= lastCount) count = lastCount + 1;  // edges keep their order
        const std::int64_t interval = count - lastCount;
        lastCount = count;
        samples.push_back(static_cast<EdgeSample>(
            (edgeLevel(b, options.bitRate, options.invert) << 15) | (interval & 0x7FFF)));
    }
    return samples;
}

bool writeEdges(std::FILE* out, const std::vector<EdgeSample>& samples) {
    std::vector<unsigned char> bytes;
    bytes.reserve(samples.size() * 2);
    for (EdgeSample s : samples) {
        bytes.push_back(static_cast<unsigned char>(s & 0xFF));
        bytes.push_back(static_cast<unsigned char>(s >> 8));
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
}

}  // namespace synth
