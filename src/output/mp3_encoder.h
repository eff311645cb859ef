// MP3 for the live streams (the Icecast source and the web view's /live.mp3):
// mono at a fixed bit rate through LAME (output/lame_api.h), the cutting of
// the encoder's bytes into whole frames, so that a listener can join between
// two of them, and the pacing that fills the time between calls with silence.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "output/lame_api.h"

#ifdef CALLHOUND_HAVE_LAME
class Mp3Encoder {
  public:
    static constexpr int kBitrateKbps = 32;

    Mp3Encoder(const LameApi& api, int rate);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;
    bool ok() const { return lame_ != nullptr; }
    // The MP3 bytes for `samples` (some may come with later ones).
    const std::vector<unsigned char>& encode(const std::vector<std::int16_t>& samples);
    // The frames still inside the encoder.
    const std::vector<unsigned char>& flush();

  private:
    const LameApi& api_;
    lame_t lame_;
    std::vector<unsigned char> out_;
};
#endif

// Whole MPEG audio frames out of a byte stream cut anywhere.
class Mp3FrameCutter {
  public:
    // Appends `size` bytes; whole frames go to `frames` (appended), the rest
    // waits for the next bytes. Bytes before a frame's sync are skipped.
    void add(const unsigned char* data, std::size_t size, std::string& frames);

    // The length of the frame whose header starts at `h` (4 bytes), 0 when it
    // is no MPEG audio layer III header.
    static std::size_t frameLength(const unsigned char* h);

  private:
    std::string pending_;
};

// The time between calls as silence, so that a stream goes on in real time:
// when no audio has come for a while, the silence due since the stream's
// clock started is added. Audio ahead of the clock moves the clock on.
class SilencePacer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSilenceAfter{400};

    SilencePacer(int rate, Clock::time_point now);
    // `block`: the audio taken now, or empty; filled with the silence due when
    // there is none. Returns false when there is nothing to send.
    bool pace(std::vector<std::int16_t>& block, Clock::time_point now);

  private:
    int rate_;
    Clock::time_point lastAudio_;
    Clock::time_point clockStart_;
    std::uint64_t sent_ = 0;  // samples since clockStart_
};
