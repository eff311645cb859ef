// The followed call's live audio, from where it is heard (the IQ receiver's
// voice, the audio scanner's TRACKVOICE) to each stream that carries it (the
// Icecast source, the web view's /live.mp3). A taker's put() is called on the
// audio's thread and must never block.
#pragma once

#include <cstddef>
#include <cstdint>

class LiveAudioTaker {
  public:
    virtual ~LiveAudioTaker() = default;
    // Audio at `rate` Hz, in -1..1.
    virtual void put(const float* samples, std::size_t count, int rate) = 0;
};

// A taker is added once it can take audio and removed before it goes; when
// removeLiveTaker returns, no put() to it is running.
void addLiveTaker(LiveAudioTaker* taker);
void removeLiveTaker(LiveAudioTaker* taker);

// Any thread; next to nothing when no stream is open.
void liveStreamPut(const float* samples, std::size_t count, int rate);
void liveStreamPut(const std::int16_t* samples, std::size_t count, int rate);
