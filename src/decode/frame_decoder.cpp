#include "decode/frame_decoder.h"

#include <bit>

#include "platform/console.h"
#include "startup/settings.h"

FrameDecoder* frameDecoder = nullptr;

namespace {

// The timer tick as the decoder assumes it, in seconds.
constexpr double kTickSeconds = 8.388e-7;

// The 45 compared sync bits, oldest first, split as the window holds them.
constexpr std::uint32_t kSyncW1 = 0x1555;  // 13 bits
constexpr std::uint32_t kSyncW2 = 0x5712;
constexpr std::uint32_t kSyncW3 = 0x5555;

constexpr int kFrameBits = 288;
constexpr int kCopyBits = 40;

// Majority of c1, NOT c2 and c3, indexed by c1 * 4 + c2 * 2 + c3.
constexpr std::uint8_t kVote[8] = {0, 1, 0, 0, 1, 1, 0, 1};

}  // namespace

FrameDecoder::FrameDecoder(int bitRate)
    : bitPeriod_(1.0 / (bitRate * kTickSeconds)),
      halfBit_(0.5 / (bitRate * kTickSeconds)),
      levelFlip_(bitRate == 4800 ? 1 : 0) {}

// Clock recovery. Every sample is a run of equal bits whose length in ticks
// is rounded to whole bits against a threshold half a bit past the estimated
// edge phase; the remainder carries over, so timing errors never accumulate.
// The phase follows the remainders slowly (1/15 per sample) to ride out jitter,
// and only at the ends of runs of 1: a DC offset or an unbalanced slicer puts
// the two kinds of edge at different places, and tracking one kind keeps the
// estimate steady instead of pulling it to and fro. The bit count is worked
// out once per sample; the bits themselves cost integer work only.
void FrameDecoder::processSample(EdgeSample sample) {
    const int level = ((sample >> 15) & 1) ^ (slicerInvert & 1) ^ levelFlip_;
    elapsed_ += sample & 0x7FFF;
    const double threshold = phase_ + halfBit_;
    if (elapsed_ >= threshold) {
        // As many bits as subtracting whole periods takes to fall below the
        // threshold; the corrections keep that exact whatever the rounding.
        int n = static_cast<int>((elapsed_ - threshold) / bitPeriod_) + 1;
        while (elapsed_ - n * bitPeriod_ >= threshold) ++n;
        while (n > 1 && elapsed_ - (n - 1) * bitPeriod_ < threshold) --n;
        elapsed_ -= n * bitPeriod_;
        for (int i = 0; i < n; ++i) takeBit(level);
    }
    if (level) phase_ += (elapsed_ - phase_) / 15.0;
}

inline void FrameDecoder::takeBit(int b) {
    w1_ = ((w1_ << 1) | (w2_ >> 15)) & 0xFFFF;
    w2_ = ((w2_ << 1) | (w3_ >> 15)) & 0xFFFF;
    w3_ = ((w3_ << 1) | static_cast<std::uint32_t>(b)) & 0xFFFF;
    if (captureLength_ < kCaptureSize) capture_[captureLength_++] = static_cast<std::uint8_t>(b);

    const int differences = std::popcount((w1_ ^ kSyncW1) & 0x1FFF) + std::popcount(w2_ ^ kSyncW2) +
                            std::popcount(w3_ ^ kSyncW3);
    if (differences < 5) {
        // A sync inside a frame (data that happens to look like one) is ignored.
        if (bitsSinceSync_ >= kFrameBits) {
            decodeFrame();
            captureLength_ = 0;
            bitsSinceSync_ = 0;
            invertedSyncs_ = 0;
            frameSync = 1;
        }
    } else {
        if (bitsSinceSync_ >= kFrameBits) frameSync = 0;
        if (differences == 45) {
            if (++invertedSyncs_ > 12) flipPolarity();
        }
    }
    if (bitsSinceSync_ < 1000) ++bitsSinceSync_;
}

void FrameDecoder::flipPolarity() {
    slicerInvert ^= 1;
    ++polarityFlips_;
    setTextPosition(1, 65);
    consolePrint("%s", slicerInvert ? "INVERT" : "NORMAL");
    invertedSyncs_ = 0;
}

// The capture holds the 240 data bits that followed the previous sync. Message
// 2 is held back until the next sync, so it reaches the sink just before
// message 1 of the next frame.
void FrameDecoder::decodeFrame() {
    ++framesDecoded_;
    handOn();
    check_.reset();
    assemble(0);
    handOn();
    check_.reset();
    assemble(3 * kCopyBits);
}

void FrameDecoder::assemble(int start) {
    const std::uint8_t* c1 = capture_ + start;
    const std::uint8_t* c2 = c1 + kCopyBits;
    const std::uint8_t* c3 = c2 + kCopyBits;
    for (int i = 0; i < kCopyBits; ++i) check_.feed(kVote[c1[i] * 4 + c2[i] * 2 + c3[i]]);
}

void FrameDecoder::handOn() {
    message_ = makeControlMessage(check_.value(), check_.mismatches != 0);
    if (sink_) sink_(message_, sinkContext_);
}

void FrameDecoder::MessageCheck::reset() {
    checkRegister = 0x7D7;
    checkValue = 0;
    bitCount = 0;
    mismatches = 0;
}

// The first 28 bits are the message: each 1 adds the generator state to the
// check value. The next 12 are the received check bits, compared with the
// computed ones most significant first.
void FrameDecoder::MessageCheck::feed(int v) {
    if (bitCount < 28) {
        messageBits[bitCount] = static_cast<std::uint8_t>(v);
        if (v) checkValue ^= checkRegister;
        checkRegister = (checkRegister & 1) ? (checkRegister >> 1) ^ 0xA9C : checkRegister >> 1;
    } else if (bitCount < 40) {
        const int expected = (checkValue >> 11) & 1;
        checkValue = (checkValue << 1) & 0xFFF;
        if (v != expected) ++mismatches;
    }
    ++bitCount;
}

std::uint32_t FrameDecoder::MessageCheck::value() const {
    std::uint32_t v = 0;
    for (int i = 0; i < 28; ++i) v = (v << 1) | messageBits[i];
    return v;
}

std::uint16_t FrameDecoder::checkBits(std::uint32_t value) {
    MessageCheck check;
    for (int i = 27; i >= 0; --i) check.feed((value >> i) & 1);
    return check.checkValue & 0xFFF;
}

int FrameDecoder::vote(int c1, int c2, int c3) {
    return kVote[(c1 & 1) * 4 + (c2 & 1) * 2 + (c3 & 1)];
}
