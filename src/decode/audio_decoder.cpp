#include "decode/audio_decoder.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "decode/check_code.h"
#include "decode/polarity.h"

AudioDecoder* audioDecoder = nullptr;

namespace {

// The 45 compared sync bits (the three oldest of the 48 are not compared).
constexpr std::uint64_t kSync = 0x555557125555ull;
constexpr std::uint64_t kSyncMask = (1ull << 45) - 1;
constexpr std::uint64_t kWindowMask = (1ull << 48) - 1;
constexpr int kSyncBits = 45;
constexpr int kFrameBits = 288;
constexpr int kCopyBits = 40;

inline int bitCount(std::uint64_t x) {
    return __builtin_popcountll(x);
}

}  // namespace

AudioDecoder::AudioDecoder(int bitRate, bool correct) : AudioDecoder(bitRate, correct, Rules{}) {}

AudioDecoder::AudioDecoder(int bitRate, bool correct, const Rules& rules)
    : bitRate_(bitRate), correct_(correct), rules_(rules), levelFlip_(bitRate == 4800 ? 1 : 0) {}

void AudioDecoder::process(const float* samples, std::size_t count, int sampleRate) {
    run(samples, count, sampleRate);
}

void AudioDecoder::process(const std::int16_t* samples, std::size_t count, int sampleRate) {
    run(samples, count, sampleRate);
}

template <typename T>
void AudioDecoder::run(const T* samples, std::size_t count, int sampleRate) {
    if (!recovery_ || sampleRate != sampleRate_) {
        recovery_ = std::make_unique<dsp::BitRecovery>(sampleRate, bitRate_, rules_.recovery);
        sampleRate_ = sampleRate;
    }
    soft_.clear();
    recovery_->process(count, samples, soft_);
    processBits(soft_.data(), soft_.size());
}

void AudioDecoder::processBits(const float* soft, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bit(soft[i]);
}

void AudioDecoder::setPolarity(int polarity) {
    if (polarity != polarity_) ++polarityFlips_;
    polarity_ = polarity;
    // The slicer mode says how the edge path would have to take this audio.
    decoderSetsPolarity(polarity ^ levelFlip_);
}

// Sync: both polarities are looked for at once, so the first good sync sets
// the polarity and no frame is lost to a wrong sign. Anywhere, at most 4 of 45
// bits may differ (random bits match so well once in 10^8 tries). A frame found
// so is only a candidate until the next sync comes 288 bits later (give or take
// a bit): only then are its messages handed on, so noise never gives a frame.
// Where a sync is due a weaker match is taken (kLockedLimit), in either
// polarity, so a change of sign on air is followed at the next frame.
//
// A frame's messages are handed on only when its closing sync comes where it
// was due, in the frame's polarity. One a bit early or late means the symbol
// clock slipped somewhere in the frame (long runs of equal bits give it
// nothing to hold on to): every bit after the slip is shifted, and a code word
// read one place off passes the check about half the time. A sync shifted by
// one bit also matches the other polarity's within 6 or 7 bits, so a closing
// sync in the other polarity is as likely a slip as a change of sign. Such a
// frame gives nothing; the next one starts at the sync found.
//
// A sync that does not come is stood in for (the flywheel) for two frames,
// since the clock still knows where the frame is; the frames so closed are
// held, and handed on (uncorrected) only when the sync after them comes where
// it is due in the same polarity, which shows that no bit was gained or lost.
void AudioDecoder::bit(float v) {
    window_ = ((window_ << 1) | (v > 0 ? 1u : 0u)) & kWindowMask;
    const int normal = bitCount((window_ ^ kSync) & kSyncMask);
    Candidate here{std::min(normal, kSyncBits - normal), normal <= kSyncBits - normal ? 0 : 1};
    recent_[0] = recent_[1];
    recent_[1] = recent_[2];
    recent_[2] = here;

    if (state_ == State::Searching) {
        if (here.distance <= kSearchLimit) {
            startFrame(here.polarity, 0, here.distance);
            state_ = State::Tentative;
        }
        return;
    }
    if (since_ < kCaptureSize) capture_[since_] = v;
    ++since_;
    // Before the frame is confirmed, or once a sync has failed to come (the
    // signal broke off, or a recording jumps), a good sync elsewhere is taken
    // as the new start, if it matches better than the one the frame began
    // with: message bits can look like a sync (alternating ones and zeros come
    // within a few bits of it), and a real sync must not lose its frame to them.
    const bool open = state_ == State::Tentative || misses_ > 0;
    if (open && since_ < kFrameBits - 1 && here.distance <= kSearchLimit &&
        here.distance < openDistance_) {
        held_ = 0;
        startFrame(here.polarity, 0, here.distance);
        state_ = State::Tentative;
        misses_ = 0;
        return;
    }
    if (since_ < kFrameBits + 1) return;

    // The next sync is due at 288 bits; a bit either side allows for a slip.
    int best = 1;  // on time, unless a slipped one matches better
    for (int k = 0; k < 3; ++k)
        if (recent_[k].distance < recent_[best].distance) best = k;
    const Candidate c = recent_[best];
    const int carried = 2 - best;  // bits after the sync's end already in
    if (c.distance <= kLockedLimit) {
        closeDistance_ = c.distance;
        if (carried == 1 && c.polarity == polarity_) {
            for (int k = 0; k < held_; ++k) endFrame(heldFrames_[k], heldOpen_[k], false);
            endFrame(capture_, openDistance_, true);
        } else {
            slipped_ += 1 + static_cast<std::uint32_t>(held_);
        }
        held_ = 0;
        frameSync = 1;
        misses_ = 0;
        state_ = State::Locked;
        startFrame(c.polarity, carried, c.distance);
        return;
    }
    frameSync = 0;
    ++missed_;
    if (state_ == State::Locked && misses_ < kFlywheelFrames) {
        ++misses_;
        std::copy(capture_, capture_ + kDataBits, heldFrames_[held_]);
        heldOpen_[held_++] = openDistance_;
        startFrame(polarity_, 1, kSyncBits);
        return;
    }
    held_ = 0;
    state_ = State::Searching;
}

void AudioDecoder::startFrame(int polarity, int carried, int distance) {
    openDistance_ = distance;
    // The last `carried` bits already belong to the new frame.
    for (int k = 0; k < carried; ++k) capture_[k] = capture_[since_ - carried + k];
    since_ = carried;
    setPolarity(polarity);
}

void AudioDecoder::endFrame(const float* data, int openDistance, bool synced) {
    ++framesDecoded_;
    decodeMessage(data, openDistance, synced);
    decodeMessage(data + 3 * kCopyBits, openDistance, synced);
}

// The copies are voted bit by bit (summing their soft values does worse: FM
// clicks swamp the sum), a click that tips the vote left out (a little better
// than a plain vote). A bit whose copies do not all agree is unsure: noise
// makes three in four bits unsure, a weak but real signal a few, and nearly
// every wrong voted bit is an unsure one. The check code then decides. A wrong
// message is far worse than a lost one, so the rules below were set by
// measurement (bench/audio_decoder_bench: sweeps of C/N at both rates and
// signs, and noise alone) to give no wrong message anywhere, with margin:
// - never good with more than mostUnsure unsure bits (a message that passes
//   the check that way is as likely chance as real);
// - a correction only in a frame whose closing sync came where it was due,
//   only of unsure bits, and only while the doubt (the unsure bits plus the
//   differing bits of the frame's two syncs, a measure of how bad the frame
//   is) stays within mostDoubtOne for one bit or mostDoubtTwo for two: a wrong
//   correction needs three or more wrong bits, which a frame with little doubt
//   seldom has. The first wrong ones seen came at doubts of 17 for one bit (a
//   receiver 3 kHz off, at 3.5 dB C/N) and of 14 for two; the limits keep a
//   margin below both;
// - past those limits, by up to softDoubt, only when the soft values of the
//   bits to flip speak little against it (Rules::mostFlipCost: the copies
//   clipped, summed in the voted direction; at most about two clean copies'
//   worth for all the flipped bits). A right correction flips bits whose two
//   wrong copies were weak; a wrong one mostly flips bits that were voted
//   right with conviction. This takes the 99% point about 0.3-0.4 dB lower
//   (audio_decoder_bench, iq_sensitivity_bench) with no wrong message at any
//   point, a receiver 3 kHz off and noise alone included.
// The word is corrected as received, before anything reads it, so a keyed
// (ESK) word is put right before its key is taken off.
void AudioDecoder::decodeMessage(const float* data, int openDistance, bool synced) {
    const float sign = polarity_ ? -1.0f : 1.0f;
    std::uint64_t word = 0, unsure = 0;
    int unsureCount = 0;
    float flipCost[kCopyBits];  // of each bit, by its place in the word
    for (int i = 0; i < kCopyBits; ++i) {
        const float x1 = sign * data[i];
        const float x2 = -sign * data[i + kCopyBits];
        const float x3 = sign * data[i + 2 * kCopyBits];
        const int ones = (x1 > 0) + (x2 > 0) + (x3 > 0);
        int vote = ones >= 2 ? 1 : 0;
        if (ones == 1 || ones == 2) {
            // Two copies against one, and one of the two a click (far beyond
            // any bit's level): the click is dropped and the other two decide
            // by their strength.
            const float x[3] = {x1, x2, x3};
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(x[k]) < rules_.clickLevel || (x[k] > 0) != (vote == 1)) continue;
                vote = x[(k + 1) % 3] + x[(k + 2) % 3] > 0 ? 1 : 0;
                break;
            }
        }
        const float clip = rules_.flipClip;
        const float sum =
            std::clamp(x1, -clip, clip) + std::clamp(x2, -clip, clip) + std::clamp(x3, -clip, clip);
        flipCost[kCopyBits - 1 - i] = vote ? sum : -sum;
        word = (word << 1) | static_cast<unsigned>(vote);
        const bool doubt = ones == 1 || ones == 2;
        unsure = (unsure << 1) | (doubt ? 1u : 0u);
        unsureCount += doubt;
    }
    const std::uint16_t s = checkcode::syndrome(word);
    bool good = s == 0;
    if (!good && correct_) {
        const std::uint64_t pattern = checkcode::errorPattern(s);
        const int d = openDistance + closeDistance_;
        const bool two = (pattern & (pattern - 1)) != 0;
        const int doubt = unsureCount + d;
        const int limit = two ? rules_.mostDoubtTwo : rules_.mostDoubtOne;
        float cost = 0;
        for (int b = 0; b < kCopyBits; ++b)
            if (pattern >> b & 1) cost += flipCost[b];
        const bool softlyLikely = rules_.mostFlipCost >= 0 && cost <= rules_.mostFlipCost &&
                                  doubt <= limit + rules_.softDoubt;
        if (pattern != 0 && synced && (pattern & ~unsure) == 0 &&
            (doubt <= limit || softlyLikely)) {
            word ^= pattern;
            good = true;
            ++corrections_;
        } else if (pattern != 0) {
            ++refused_;
        }
    }
    if (unsureCount > rules_.mostUnsure) good = false;
    ControlMessage m = makeControlMessage(static_cast<std::uint32_t>(word >> 12), !good);
    deliver(m);
}

bool audioDecoderSettings(const std::string& decoder, const std::string& correction,
                          bool& useAudioDecoder, bool& correct, std::string& error) {
    auto is = [](const std::string& v, const char* word) {
        return strcasecmp(v.c_str(), word) == 0;
    };
    useAudioDecoder = decoder.empty() || is(decoder, "audio");
    if (!useAudioDecoder && !is(decoder, "edges")) {
        error = "TRACKAUDIODECODER=" + decoder + ": audio or edges";
        return false;
    }
    correct = correction.empty() || is(correction, "on");
    if (!correct && !is(correction, "off")) {
        error = "TRACKCORRECT=" + correction + ": on or off";
        return false;
    }
    return true;
}
