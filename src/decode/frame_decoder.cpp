#include "decode/frame_decoder.h"

#include "decode/polarity.h"
#include "startup/settings.h"

FrameDecoder* frameDecoder = nullptr;

namespace {

// The timer tick as the decoder assumes it, in seconds.
constexpr double kTickSeconds = 8.388e-7;

constexpr std::uint64_t kSync = FrameDecoder::kSyncBits;
constexpr std::uint64_t kSyncMask = FrameDecoder::kSyncMask;
constexpr std::uint64_t kWindowMask = (1ull << 48) - 1;
constexpr std::uint64_t kInvertedSync = ~kSync & kSyncMask;

// Bits set in x, without a library call on targets lacking the instruction.
inline int bitCount(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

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
// estimate steady instead of pulling it to and fro.
//
// Per bit the loop does one subtraction and integer work only. The decoder
// state lives in locals meanwhile (the capture's byte stores would otherwise
// force it back to memory on every bit). Inside a frame a sync match changes
// nothing, so only the inverted pattern, a plain compare, is looked for; the
// count of differing bits is taken only where a frame may end.
void FrameDecoder::processSample(EdgeSample sample) {
    const int level = ((sample >> 15) & 1) ^ (slicerInvert & 1) ^ levelFlip_;
    double elapsed = elapsed_ + (sample & 0x7FFF);
    const double threshold = phase_ + halfBit_;
    const double period = bitPeriod_;
    if (elapsed >= threshold) {
        std::uint64_t window = window_;
        int length = captureLength_;
        int since = bitsSinceSync_;
        do {
            elapsed -= period;
            window = ((window << 1) | static_cast<std::uint64_t>(level)) & kWindowMask;
            if (length < kCaptureSize) capture_[length++] = static_cast<std::uint8_t>(level);
            if (since < kFrameBits) {
                if (((window ^ kInvertedSync) & kSyncMask) == 0 && ++invertedSyncs_ > 12)
                    flipPolarity();
                ++since;
                continue;
            }
            const int differences = bitCount((window ^ kSync) & kSyncMask);
            if (differences < 5) {
                window_ = window;
                captureLength_ = length;
                decodeFrame();
                length = 0;
                since = 0;
                invertedSyncs_ = 0;
                frameSync = 1;
            } else {
                frameSync = 0;
                if (differences == 45 && ++invertedSyncs_ > 12) flipPolarity();
            }
            if (since < 1000) ++since;
        } while (elapsed >= threshold);
        window_ = window;
        captureLength_ = length;
        bitsSinceSync_ = since;
    }
    elapsed_ = elapsed;
    if (level) phase_ += (elapsed - phase_) / 15.0;
}

void FrameDecoder::flipPolarity() {
    decoderSetsPolarity(!slicerInvert);
    ++polarityFlips_;
    invertedSyncs_ = 0;
}

// The capture holds the 240 data bits that followed the previous sync. Message
// 2 is held back until the next sync, so it reaches the sink just before
// message 1 of the next frame. At the first sync the capture holds whatever came
// before it, which is no message at all.
void FrameDecoder::decodeFrame() {
    ++framesDecoded_;
    if (!framed_) {
        framed_ = true;
        return;
    }
    if (holding_) handOn();
    check_.reset();
    assemble(0);
    handOn();
    check_.reset();
    assemble(3 * kCopyBits);
    holding_ = true;
}

void FrameDecoder::assemble(int start) {
    const std::uint8_t* c1 = capture_ + start;
    const std::uint8_t* c2 = c1 + kCopyBits;
    const std::uint8_t* c3 = c2 + kCopyBits;
    for (int i = 0; i < kCopyBits; ++i) check_.feed(kVote[c1[i] * 4 + c2[i] * 2 + c3[i]]);
}

void FrameDecoder::handOn() {
    message_ = makeControlMessage(check_.value(), check_.mismatches != 0);
    deliver(message_);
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
