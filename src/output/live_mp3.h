// The followed call's live audio as one MP3 stream that any number of web
// listeners read (/live.mp3). A thread of its own encodes it once, at a fixed
// rate, and hands whole frames to each listener's bounded buffer: a listener
// that falls that far behind is let go, and neither it nor the encoder ever
// holds up the audio's thread. With no listener nothing is encoded and the
// thread sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/live_stream.h"

class LiveMp3 : public LiveAudioTaker {
  public:
    static constexpr int kRate = 16000;  // the stream's, whatever the audio's
    struct Options {
        // MP3 bytes a listener may have waiting (32 kbit/s: 4 KB a second).
        std::size_t listenerBytes = 32 * 1024;
        std::size_t maxListeners = 16;
    };
    class Listener;

    LiveMp3();
    explicit LiveMp3(Options options);
    ~LiveMp3() override;  // every listener is let go
    LiveMp3(const LiveMp3&) = delete;
    LiveMp3& operator=(const LiveMp3&) = delete;

    // Any thread, never blocks.
    void put(const float* samples, std::size_t count, int rate) override;

    // A new listener, from the next frame on; null with `why` when the encoder
    // cannot be opened or as many listen as may.
    std::shared_ptr<Listener> listen(std::string& why);

    std::size_t listeners() const;
    // Listeners let go for falling behind, so far.
    std::uint64_t listenersDropped() const { return droppedListeners_.load(); }

    struct Core;

  private:
    void run();

    Options options_;
    std::shared_ptr<Core> core_;
    std::atomic<std::uint64_t> droppedListeners_{0};
    std::thread thread_;
};

class LiveMp3::Listener {
  public:
    explicit Listener(std::shared_ptr<Core> core);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Waits up to `wait` for frames and appends them to `out` (nothing on a
    // timeout). False once this listener was let go or the stream has ended.
    bool take(std::string& out, std::chrono::milliseconds wait);

  private:
    friend class LiveMp3;
    std::shared_ptr<Core> core_;
    std::string frames_;  // under the core's lock
    bool gone_ = false;   // under the core's lock
};
