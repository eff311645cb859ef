// Receivers working on a wide IQ capture: the control channel's FM
// discriminator with automatic frequency correction, giving the audio a
// receiver's discriminator tap would; and a narrow-band FM voice receiver
// (de-emphasis, audio filter) for the followed call. Pure signal processing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/channelizer.h"
#include "dsp/fm.h"
#include "iq/iq_format.h"

// Frequency correction follows a carrier up to this far off, and no further:
// beyond it lies the next channel.
constexpr double kAfcRangeHz = 7000;

class ControlReceiver {
  public:
    // A control channel `offsetHz` from the capture's centre, at `bitRate`.
    ControlReceiver(double sampleRate, double offsetHz, int bitRate, bool afc = true);

    // Discriminator audio for the samples: 0.25 at 3 kHz of deviation, positive
    // above the carrier, as a receiver's discriminator tap gives it.
    void process(const Iq* in, std::size_t count, std::vector<float>& audio);

    double audioRate() const { return channel_.outputRate(); }
    int decimation() const { return channel_.decimation(); }
    const dsp::Channelizer& channelizer() const { return channel_; }
    // Where the carrier is found, against where it was expected: the
    // correction applied plus what is still measured.
    double carrierOffsetHz() const { return correction_ + centre(); }
    double correctionHz() const { return correction_; }

  private:
    double centre() const { return 0.5 * (high_ + low_); }
    void correct();

    dsp::Channelizer channel_;
    dsp::QuadratureDiscriminator discriminator_;
    double nominalHz_;
    bool afc_;
    std::vector<Iq> narrow_;
    double hzPerRadian_;
    // A one-bit average of the frequency, and the levels it reaches above
    // and below its middle: the middle is the carrier, whatever the data.
    std::vector<float> box_;
    std::size_t boxHead_ = 0;
    double boxSum_ = 0;
    double high_ = 0;
    double low_ = 0;
    double track_;
    double margin_;
    double correction_ = 0;
    std::size_t sinceCorrection_ = 0;
    std::size_t settled_ = 0;
    std::size_t settle_;
    std::size_t warmUp_;
};

class VoiceReceiver {
  public:
    explicit VoiceReceiver(double sampleRate);

    // The voice carrier's offset from the capture's centre; `heard` false
    // mutes the output (no call followed).
    void tune(double offsetHz, bool heard);
    bool heard() const { return heard_; }
    double tunedOffset() const { return channel_.offset(); }

    // Audio at audioRate(), about 0.6 for a tone of 3 kHz deviation at 1 kHz;
    // silence while not heard or while no carrier is there (the squelch), so
    // the stream keeps time with the capture.
    void process(const Iq* in, std::size_t count, std::vector<float>& audio);
    double audioRate() const { return channel_.outputRate() / kAudioDecimation; }
    bool squelchOpen() const { return open_; }

  private:
    static constexpr int kAudioDecimation = 3;

    dsp::Channelizer channel_;
    dsp::QuadratureDiscriminator discriminator_;
    bool heard_ = false;
    std::vector<Iq> narrow_;
    std::vector<float> demod_;
    // De-emphasis (6 dB an octave above 300 Hz), a high-pass below 300 Hz for
    // subaudible tones and offsets, and the 3 kHz audio low-pass that also
    // decimates.
    double deemphasis_ = 0;
    double deemphasisA_;
    double highPassIn_ = 0, highPassOut_ = 0;
    double highPassA_;
    dsp::FirDecimator<float> audioFilter_;
    // Squelch: an FM carrier has a steady envelope, noise alone a Rayleigh one,
    // whose mean squared over its mean square is pi / 4. That ratio over a
    // block opens and closes it, whatever the gain of the receiver.
    double sumAbs_ = 0, sumNorm_ = 0;
    std::size_t inBlock_ = 0;
    std::size_t squelchBlock_;
    bool open_ = false;
    double scale_;
};
