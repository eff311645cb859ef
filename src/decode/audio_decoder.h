// The decoder for discriminator audio: soft bits from the matched filter and
// the symbol clock (dsp/bit_recovery.h), frame sync by correlation in both
// polarities at once, the three copies voted, the check code, and a guarded
// correction of up to two wrong bits. It hands the dispatcher the same
// ControlMessages as the FrameDecoder does from slicer edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/message_decoder.h"
#include "dsp/bit_recovery.h"

class AudioDecoder : public MessageDecoder {
  public:
    // What makes a message good, decided by measurement (audio_decoder_bench):
    // see decodeMessage().
    struct Rules {
        int mostUnsure = 12;  // unsure bits a good message may have
        // Doubt: the unsure bits plus the sync bits that differed in the
        // frame's two syncs; the most a corrected message may have, for one
        // bit and for two.
        int mostDoubtOne = 14;
        int mostDoubtTwo = 9;
        // A soft value this far out (a clean bit gives 1) is taken for an FM
        // click when it outvotes another copy.
        float clickLevel = 2.5f;
        // A correction past those limits, by at most softDoubt, is still made
        // when the soft values speak little against it: the flip cost (the
        // bits it flips, each its copies' sum in the voted direction, every
        // copy clipped at flipClip so that a click counts as a strong bit and
        // no more) at most mostFlipCost. Negative: never.
        float mostFlipCost = 2.0f;
        float flipClip = 1.5f;
        int softDoubt = 7;
        dsp::BitRecovery::Options recovery;
    };

    // `correct`: TRACKCORRECT, whether the check code may put wrong bits right.
    AudioDecoder(int bitRate, bool correct);
    AudioDecoder(int bitRate, bool correct, const Rules& rules);

    // Audio at `sampleRate`; a new rate starts the bit recovery afresh.
    void process(const float* samples, std::size_t count, int sampleRate);
    void process(const std::int16_t* samples, std::size_t count, int sampleRate);
    // Soft bits straight in (as dsp::BitRecovery gives them).
    void processBits(const float* soft, std::size_t count);

    bool correcting() const { return correct_; }
    // The polarity of the audio found by the last sync: 1 when a 1 bit is
    // below the midline (at 9600 bit/s; 4800 bit/s sends the other way).
    int audioInverted() const { return polarity_; }
    std::uint32_t corrections() const { return corrections_; }
    std::uint32_t refusedCorrections() const { return refused_; }
    std::uint32_t syncsMissed() const { return missed_; }
    // Frames given up because the sync after them came a bit early or late
    // or in the other polarity (the clock slipped within them).
    std::uint32_t framesSlipped() const { return slipped_; }
    const dsp::BitRecovery* bitRecovery() const { return recovery_.get(); }

    // Limits of the frame rules (see audio_decoder.cpp for why).
    static constexpr int kSearchLimit = 4;  // sync bits that may differ, anywhere
    static constexpr int kLockedLimit = 9;  // ... where the next sync is due
    static constexpr int kFlywheelFrames = 2;

  private:
    enum class State { Searching, Tentative, Locked };
    struct Candidate {
        int distance = 99;
        int polarity = 0;
    };

    template <typename T>
    void run(const T* samples, std::size_t count, int sampleRate);
    void bit(float v);
    void startFrame(int polarity, int carried, int distance);
    void endFrame(const float* data, int openDistance, bool synced);
    void decodeMessage(const float* data, int openDistance, bool synced);
    void setPolarity(int polarity);

    int bitRate_;
    bool correct_;
    Rules rules_;
    int levelFlip_;
    int sampleRate_ = 0;
    std::unique_ptr<dsp::BitRecovery> recovery_;
    std::vector<float> soft_;

    State state_ = State::Searching;
    std::uint64_t window_ = 0;  // hard bits, newest in bit 0
    static constexpr int kCaptureSize = 300;
    float capture_[kCaptureSize] = {};
    int since_ = 0;          // bits since the end of the last sync
    Candidate recent_[3];    // the sync match at the last three bits, newest last
    int polarity_ = 0;       // of the frame being received
    int openDistance_ = 0;   // sync bits that differed at the frame start
    int closeDistance_ = 0;  // ... and at its end
    int misses_ = 0;
    // Frames closed by the flywheel, waiting for a sync to show they were in
    // step: their message bits and the distance of their opening syncs.
    static constexpr int kDataBits = 6 * 40;
    float heldFrames_[kFlywheelFrames][kDataBits] = {};
    int heldOpen_[kFlywheelFrames] = {};
    int held_ = 0;

    std::uint32_t corrections_ = 0;
    std::uint32_t refused_ = 0;
    std::uint32_t missed_ = 0;
    std::uint32_t slipped_ = 0;
};

// The program's audio decoder while one is in use (TRACKAUDIO with the audio
// decoder); null otherwise.
extern AudioDecoder* audioDecoder;

// TRACKAUDIODECODER and TRACKCORRECT: whether audio goes to the audio decoder
// (else to the slicer and the edge decoder) and whether that may correct; false
// with `error` naming the setting for a value that is neither word.
bool audioDecoderSettings(const std::string& decoder, const std::string& correction,
                          bool& useAudioDecoder, bool& correct, std::string& error);
