// Whether a live audio source is still delivering. A monitor runs unattended:
// audio that stops (a silent stream, a sound-card error, a closed pipe) is said
// once on the platform warning path, naming the setting, and said again when
// audio returns. Used by the source's own thread (or the main loop) only.
#pragma once

#include <chrono>
#include <string>

// Audio missing for this long is reported (10 s; shorter in tests).
std::chrono::milliseconds audioSilenceLimit();
void setAudioSilenceLimit(std::chrono::milliseconds limit);
// A duration as the messages give it: "10 s", or "250 ms" below whole seconds.
std::string durationText(std::chrono::milliseconds d);

class AudioWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // `setting` as the messages begin, e.g. "TRACKAUDIO=udp:7355".
    explicit AudioWatch(std::string setting, Clock::time_point start = Clock::now());

    // Audio came: "audio is back" when its absence had been reported.
    void heard(Clock::time_point t = Clock::now());
    // No audio yet: "no audio for N s" once the silence has lasted the limit.
    void quiet(Clock::time_point t = Clock::now());
    // A read problem, reported now (and counted as an absence, so that the
    // return of audio is reported too).
    void problem(const std::string& text);

    bool reportedMissing() const { return missing_; }

  private:
    std::string setting_;
    Clock::time_point lastHeard_;
    bool missing_ = false;
};
