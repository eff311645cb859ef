// What an IQ source does with its samples: the control channel's
// discriminator audio, for the audio path as any receiver's audio; and the
// followed call (when the IQ receiver is the scanner) to its audio output.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "iq/fm_receiver.h"
#include "iq/iq_format.h"
#include "iq/iq_status.h"

struct IqSettings;
class IqAudioOut;

// Where the followed call is: set by the IQ scanner on the main thread, read
// by whichever thread runs the pipeline. 0 when no call is followed.
extern std::atomic<std::int64_t> iqVoiceHz;

class IqPipeline {
  public:
    // `correctPpm`: the frequency error to take out here (a recording's;
    // a device is told its error instead). The followed call is demodulated
    // when `voiceWanted` (TRACKSCAN=IQ), to `audio` unless it is null, and
    // to the recorder when it listens.
    // `controlChannel` false: a capture only for the recorder of every call
    // (TRACKIQ2..8), which hands its samples on and demodulates nothing.
    IqPipeline(const IqSettings& settings, int bitRate, double correctPpm,
               std::unique_ptr<IqAudioOut> audio, bool voiceWanted = false,
               bool controlChannel = true);
    ~IqPipeline();

    // Runs the receivers over the samples; the control channel's audio for
    // them is left in audio().
    void feed(const Iq* samples, std::size_t count);
    const std::vector<float>& audio() const { return audio_; }
    double audioRate() const { return control_.audioRate(); }
    // Capture samples a sample of audio.
    int decimation() const { return control_.decimation(); }

    const ControlReceiver& control() const { return control_; }
    double sampleRate() const { return rate_; }
    // The capture's samples fed so far.
    std::uint64_t samplesFed() const { return fed_; }

  private:
    void followVoice();

    double rate_;
    double centerHz_;
    double ppm_;
    ControlReceiver control_;
    std::vector<float> audio_;
    std::unique_ptr<VoiceReceiver> voice_;
    std::unique_ptr<IqAudioOut> voiceOut_;
    std::vector<float> voiceAudio_;
    std::int64_t voiceHz_ = 0;
    int source_;
    bool controlChannel_;
    std::uint64_t fed_ = 0;
};

// The control channel's frequency correction now (the receiver's error as
// the first capture shows it), for receivers of other channels of it.
extern std::atomic<double> iqControlCorrectionHz;
