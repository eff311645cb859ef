// What an IQ source does with its samples: the control channel's
// discriminator audio through the software slicer into the EdgeRing, the
// followed call (when the IQ receiver is the scanner) to its audio output,
// and the time accounting of sources the main loop pumps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "input/slicer_feed.h"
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
    // a device is told its error instead). `audio` may be null: no voice.
    IqPipeline(const IqSettings& settings, int bitRate, double correctPpm,
               std::unique_ptr<IqAudioOut> audio);
    ~IqPipeline();

    void feed(const Iq* samples, std::size_t count);

    // Pumped sources: capture samples to read so the recorded time reaches
    // `maxTicks` past what has been reported, never more than the ring can
    // take the edges of; `cut` tells whether the ring was the limit.
    std::size_t samplesFor(std::uint64_t maxTicks, bool& cut) const;
    // Ticks to report for the pass: the whole budget when all of it was read,
    // else the recorded time of the samples read.
    std::uint64_t report(std::uint64_t maxTicks, bool whole);

    const ControlReceiver& control() const { return control_; }
    std::uint64_t samplesIn() const { return samplesIn_; }
    double sampleRate() const { return rate_; }

  private:
    void followVoice();

    double rate_;
    double centerHz_;
    double ppm_;
    ControlReceiver control_;
    SlicerFeed slicer_;
    std::vector<float> audio_;
    std::unique_ptr<VoiceReceiver> voice_;
    std::unique_ptr<IqAudioOut> voiceOut_;
    std::vector<float> voiceAudio_;
    std::int64_t voiceHz_ = 0;
    std::uint64_t samplesIn_ = 0;
    std::uint64_t ticksReported_ = 0;
};
