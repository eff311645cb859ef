#include "iq/iq_pipeline.h"

#include <algorithm>
#include <cmath>

#include "iq/capture_tap.h"
#include "iq/iq_audio_out.h"
#include "iq/iq_voice_tap.h"
#include "iq/tuning.h"
#include "output/live_stream.h"
#include "startup/iq_settings.h"

std::atomic<std::int64_t> iqVoiceHz{0};
std::atomic<double> iqControlCorrectionHz{0};

IqPipeline::IqPipeline(const IqSettings& s, int bitRate, double correctPpm,
                       std::unique_ptr<IqAudioOut> audio, bool voiceWanted, bool controlChannel)
    : rate_(s.sampleRate),
      centerHz_(s.centerHz),
      ppm_(correctPpm),
      control_(s.sampleRate, captureOffset(s.controlHz, s.centerHz, correctPpm), bitRate),
      voiceOut_(std::move(audio)),
      source_(s.index),
      controlChannel_(controlChannel) {
    if (!controlChannel_) return;
    if (voiceOut_ || voiceWanted) voice_ = std::make_unique<VoiceReceiver>(s.sampleRate);
    iqRunning = true;
}

IqPipeline::~IqPipeline() {
    if (controlChannel_) iqRunning = false;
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
    fed_ += count;
    captureTapPut(source_, samples, count);
    if (!controlChannel_) return;
    control_.process(samples, count, audio_);
    if (voice_) {
        followVoice();
        voiceAudio_.clear();
        voice_->process(samples, count, voiceAudio_);
        if (voiceOut_) voiceOut_->write(voiceAudio_.data(), voiceAudio_.size());
        iqVoiceTapPut(voiceAudio_.data(), voiceAudio_.size());
        liveStreamPut(voiceAudio_.data(), voiceAudio_.size(),
                      static_cast<int>(std::lround(voice_->audioRate())));
    }
    iqCarrierOffsetHz.store(control_.carrierOffsetHz(), std::memory_order_relaxed);
    iqControlCorrectionHz.store(control_.correctionHz(), std::memory_order_relaxed);
}
