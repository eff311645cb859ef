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

// How the control channel's frequency is detected. The discriminator gives
// the phase step from sample to sample; below the FM threshold noise makes the
// phase slip by whole turns ("clicks") that an average over the bit carries.
// The differential detector gives the phase turned over the last bit,
// measured across it at once (about the carrier's own turn), divided by the
// bit's samples: the non-coherent detection of the bit, in which whole turns
// do not exist, already averaged over the bit. The non-coherent detector
// correlates the last bit with the two tones of the deviation and gives the
// difference of their energies over their sum: the decision of a
// non-coherent FSK receiver, whatever the carrier's phase.
enum class FmDetector { Discriminator, Differential, Noncoherent };

class ControlReceiver {
  public:
    // A control channel `offsetHz` from the capture's centre, at `bitRate`.
    ControlReceiver(double sampleRate, double offsetHz, int bitRate, bool afc = true,
                    FmDetector detector = FmDetector::Discriminator);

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
    // The channel filter's half width now: wide while the carrier is looked for.
    double filterHalfWidthHz() const { return channel_.width(); }

  private:
    double centre() const { return 0.5 * (high_ + low_); }
    void correct();
    void narrowWhenFound();
    // The phase step of this sample, in radians, as the detector takes it.
    double phaseStep(Iq z);
    // One channel sample: its audio, the levels, a correction when due.
    void take(Iq z, std::vector<float>& audio);

    dsp::Channelizer channel_;
    dsp::QuadratureDiscriminator discriminator_;
    double nominalHz_;
    bool afc_;
    FmDetector detector_;
    // The differential detector: the last bit's samples.
    std::vector<Iq> lastBit_;
    std::size_t bitHead_ = 0;
    // The non-coherent one: each tone's correlation over the last bit, kept
    // as a running sum of the samples turned by the tone.
    std::complex<double> toneSum_[2];
    std::vector<std::complex<double>> turned_[2];
    std::complex<double> toneStep_[2];
    std::complex<double> tonePhase_[2];
    double deviationHz_;
    std::complex<double> derotate_{1, 0};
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
    int found_ = 0;
    int foundAfter_;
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
    // The same from the channel's samples already cut out (at channelRate(),
    // centred and filtered to the channel), as a filter bank gives them.
    void demodulate(const Iq* channel, std::size_t count, std::vector<float>& audio);
    double audioRate() const { return channel_.outputRate() / kAudioDecimation; }
    double channelRate() const { return channel_.outputRate(); }
    int decimation() const { return channel_.decimation(); }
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
