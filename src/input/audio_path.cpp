/*
 * Carries audio from a source to the decoder and paces how fast a recording is read. makeAudioPath
 * picks the destination, and samples then go through take, either as edges into the ring or
 * straight to the audio decoder. For recordings, samplesFor sizes a pass from the running totals
 * and report turns what was read back into timer ticks.
 */
#include "input/audio_path.h"

#include "decode/audio_decoder.h"
#include "hw/edge_capture.h"
#include "input/audio_meter.h"

void EdgePath::push() {
    for (EdgeSample e : edges_) ringPush(e);
    // The slicer appends, so edges left here would be pushed again on the next take.
    edges_.clear();
}

void EdgePath::take(const float* samples, std::size_t count) {
    slicer_.process(samples, count, edges_);
    push();
}

void EdgePath::take(const std::int16_t* samples, std::size_t count) {
    slicer_.process(samples, count, edges_);
    push();
}

std::size_t EdgePath::room() const {
    return static_cast<std::size_t>(kRingSize - 1 - ringUnread());
}

namespace {

// Keeps the base class's unlimited room. The decoder is only referenced and must outlive the path.
class DecoderPath : public AudioPath {
  public:
    DecoderPath(int sampleRate, AudioDecoder& decoder) : AudioPath(sampleRate), decoder_(decoder) {}
    void take(const float* samples, std::size_t count) override {
        decoder_.process(samples, count, sampleRate());
    }
    void take(const std::int16_t* samples, std::size_t count) override {
        decoder_.process(samples, count, sampleRate());
    }

  private:
    AudioDecoder& decoder_;
};

}  // namespace

std::unique_ptr<AudioPath> makeAudioPath(int sampleRate, int bitRate) {
    // Measured on the way, for the status line's audio words.
    if (audioDecoder) return meteredPath(std::make_unique<DecoderPath>(sampleRate, *audioDecoder));
    return meteredPath(std::make_unique<EdgePath>(sampleRate, bitRate));
}

std::size_t ReplayTicks::samplesFor(std::uint64_t maxTicks, std::size_t room, bool& cut) const {
    // 128-bit products: a long recording at a high rate overflows 64 bits.
    using Wide = unsigned __int128;
    // Working from totals keeps rounding from building up over passes: at 48000 Hz a first pass of
    // 11932 ticks gives 480 samples.
    const Wide target = static_cast<Wide>(ticksReported_) + maxTicks;
    const Wide due =
        target * static_cast<unsigned>(sampleRate_) / static_cast<Wide>(AudioSlicer::kTimerHz);
    const Wide done = samplesIn_;
    const std::size_t want = due > done ? static_cast<std::size_t>(due - done) : 0;
    cut = want > room;
    return cut ? room : want;
}

std::uint64_t ReplayTicks::report(std::uint64_t maxTicks, bool whole) {
    if (whole) {
        ticksReported_ += maxTicks;
        return maxTicks;
    }
    const std::uint64_t all = samplesIn_ * static_cast<std::uint64_t>(AudioSlicer::kTimerHz) /
                              static_cast<std::uint64_t>(sampleRate_);
    // Whole passes can report slightly ahead of the samples: 480 samples at 48000 Hz last 11931
    // ticks, yet 11932 were reported, so the rest is 0.
    const std::uint64_t rest = all > ticksReported_ ? all - ticksReported_ : 0;
    ticksReported_ += rest;
    return rest;
}

std::size_t s16leToSamples(const unsigned char* bytes, std::size_t count, int& carry,
                           std::int16_t* out) {
    std::size_t n = 0, i = 0;
    // A negative carry means no byte is waiting. Bytes 34 12 78 give 0x1234 and carry 0x78; a
    // following 56 completes 0x5678.
    if (carry >= 0 && count > 0) {
        out[n++] = static_cast<std::int16_t>(static_cast<std::uint16_t>(carry | (bytes[0] << 8)));
        carry = -1;
        i = 1;
    }
    for (; i + 1 < count; i += 2)
        out[n++] =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (i < count) carry = bytes[i];
    return n;
}
