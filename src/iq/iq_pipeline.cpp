#include "iq/iq_pipeline.h"

#include <algorithm>
#include <cmath>

#include "hw/edge_capture.h"
#include "input/audio_slicer.h"
#include "iq/iq_audio_out.h"
#include "iq/tuning.h"
#include "startup/iq_settings.h"

std::atomic<std::int64_t> iqVoiceHz{0};

IqPipeline::IqPipeline(const IqSettings& s, int bitRate, double correctPpm,
                       std::unique_ptr<IqAudioOut> audio)
    : rate_(s.sampleRate),
      centerHz_(s.centerHz),
      ppm_(correctPpm),
      control_(s.sampleRate, captureOffset(s.controlHz, s.centerHz, correctPpm), bitRate),
      // The slicer times edges by whole hertz: a fraction of a hertz in 24000
      // or more is a rate error of tens of ppm, which the clock recovery takes.
      slicer_(static_cast<int>(std::lround(control_.audioRate())), bitRate),
      voiceOut_(std::move(audio)) {
    if (voiceOut_) voice_ = std::make_unique<VoiceReceiver>(s.sampleRate);
    iqRunning = true;
}

IqPipeline::~IqPipeline() {
    iqRunning = false;
}

void IqPipeline::followVoice() {
    const std::int64_t hz = iqVoiceHz.load(std::memory_order_relaxed);
    // The control channel's correction is the receiver's error, the same on
    // every channel of the capture.
    const double offset =
        hz ? captureOffset(static_cast<double>(hz), centerHz_, ppm_) + control_.correctionHz()
           : voice_->tunedOffset();
    if (hz != voiceHz_ || std::fabs(offset - voice_->tunedOffset()) > 50) {
        voice_->tune(offset, hz != 0);
        voiceHz_ = hz;
    }
}

void IqPipeline::feed(const Iq* samples, std::size_t count) {
    audio_.clear();
    control_.process(samples, count, audio_);
    slicer_.feed(audio_.data(), audio_.size());
    if (voice_) {
        followVoice();
        voiceAudio_.clear();
        voice_->process(samples, count, voiceAudio_);
        voiceOut_->write(voiceAudio_.data(), voiceAudio_.size());
    }
    samplesIn_ += count;
    iqCarrierOffsetHz.store(control_.carrierOffsetHz(), std::memory_order_relaxed);
}

std::size_t IqPipeline::samplesFor(std::uint64_t maxTicks, bool& cut) const {
    using Wide = unsigned __int128;
    const auto rate = static_cast<std::uint64_t>(rate_);
    const Wide due = (static_cast<Wide>(ticksReported_) + maxTicks) * rate /
                     static_cast<Wide>(AudioSlicer::kTimerHz);
    const std::size_t want = due > samplesIn_ ? static_cast<std::size_t>(due - samplesIn_) : 0;
    // The slicer gives at most one edge per audio sample, and the filters'
    // phase may give one output more than the division says.
    const std::size_t free = static_cast<std::size_t>(kRingSize - 1 - ringUnread());
    const std::size_t room =
        free > 2 ? (free - 2) * static_cast<std::size_t>(control_.decimation()) : 0;
    cut = want > room;
    return cut ? room : want;
}

std::uint64_t IqPipeline::report(std::uint64_t maxTicks, bool whole) {
    if (whole) {
        ticksReported_ += maxTicks;
        return maxTicks;
    }
    using Wide = unsigned __int128;
    const auto all = static_cast<std::uint64_t>(
        static_cast<Wide>(samplesIn_) * AudioSlicer::kTimerHz / static_cast<std::uint64_t>(rate_));
    const std::uint64_t rest = all > ticksReported_ ? all - ticksReported_ : 0;
    ticksReported_ += rest;
    return rest;
}
