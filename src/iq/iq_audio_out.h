// Where the followed call's audio goes: a sound card (ALSA playback) or a
// sound file (for recordings of a session and for tests).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class IqAudioOut {
  public:
    virtual ~IqAudioOut() = default;
    // Never blocks the receiver for long: a card that cannot keep up loses audio.
    virtual void write(const float* samples, std::size_t count) = 0;
};

// TRACKIQAUDIO: "alsa:DEVICE" (or empty: the default card) or a sound file
// path (WAV, 16-bit). Null with `error` naming the setting when it cannot be
// opened.
std::unique_ptr<IqAudioOut> openIqAudioOut(const std::string& spec, int sampleRate,
                                           std::string& error);
