// What the audio input is doing, for the status line: whether samples come,
// how strong they are, and (when nothing decodes) whether the control channel
// would be found at another sample rate or bit rate than the one set. Fed by
// the audio path in the main loop; read by the status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/audio_path.h"

class AudioMeter {
  public:
    struct Window {
        std::uint64_t samples = 0;
        double rms = 0;  // full scale 1
    };

    void take(const float* samples, std::size_t count, int sampleRate);
    void take(const std::int16_t* samples, std::size_t count, int sampleRate);
    // What came since the last call.
    Window takeWindow();
    // The last few seconds of audio and their rate, for probeRates.
    const std::vector<float>& recent() const { return recent_; }
    int sampleRate() const { return sampleRate_; }
    std::uint64_t totalSamples() const { return total_; }

    // Audio kept for the probe.
    static constexpr double kRecentSeconds = 2.0;

  private:
    void keep(const float* samples, std::size_t count);

    int sampleRate_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t windowSamples_ = 0;
    double windowSquares_ = 0;
    std::vector<float> recent_;
    std::size_t recentHead_ = 0;
};

// The meter of the audio input, or null when the input is not audio.
AudioMeter* audioMeter();
// The audio path hands every sample to the meter on its way (main thread).
std::unique_ptr<AudioPath> meteredPath(std::unique_ptr<AudioPath> inner);

// Frame syncs found in `audio` taken as sampled at `sampleRate`, for a channel
// of `bitRate` bit/s, in either polarity.
int syncsAt(const std::vector<float>& audio, int sampleRate, int bitRate);

// Where audio that gives no sync at `sampleRate` and `bitRate` does give one: a
// sample rate the audio is more likely sent at, and the bit rate. False when no
// other reading finds the control channel either.
struct RateGuess {
    int sampleRate = 0;
    int bitRate = 0;
    // The audio decodes at the rates set (the stream stopped or faltered since):
    // there is nothing to advise, and the probe says false.
    bool setRatesDecode = false;
};
bool guessRates(const std::vector<float>& audio, int sampleRate, int bitRate, RateGuess& guess);
