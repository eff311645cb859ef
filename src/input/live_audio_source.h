// What every live audio source shares (a sound card, a UDP stream): a capture
// thread of its own that queues blocks of samples, its stop, its failure, and
// the hand-over of the queued blocks to the audio path in the main loop. A
// source supplies only capture(), the loop that reads its device.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/audio_path.h"
#include "input/edge_source.h"

class LiveAudioSource : public EdgeSource {
  public:
    ~LiveAudioSource() override;

    bool isLive() const override { return true; }
    bool start() override;
    void stop() override;
    bool atEnd() const override { return failed_.load(); }
    std::string error() const override;
    // Readable while blocks wait for the main loop.
    int waitFd() const override { return wakeFd_; }
    // Main loop: hands the queued blocks to the audio path, as far as the path
    // has room; the rest waits for the next pass.
    bool deliver() override;

    // Samples the thread has taken from the device.
    std::uint64_t samplesReceived() const { return samplesReceived_.load(); }
    // Samples dropped because the main loop fell more than kQueueSeconds behind.
    std::uint64_t samplesDropped() const { return samplesDropped_.load(); }
    // Samples the main loop has handed on.
    std::uint64_t samplesHandedOn() const { return handedOn_; }

    // Queued audio beyond this is dropped.
    static constexpr int kQueueSeconds = 4;

    // Where the audio goes (before start): the edge path unless told otherwise,
    // as for the audio scanner's voice, which goes to the recorder.
    using PathMaker = std::function<std::unique_ptr<AudioPath>(int sampleRate)>;
    void setPathMaker(PathMaker maker) { pathMaker_ = std::move(maker); }

  protected:
    LiveAudioSource(std::string setting, int bitRate);

    // Before the thread starts: false (after fail()) if the device cannot run.
    virtual bool beginCapture() { return true; }
    // The thread: reads the device and queue()s what it gives until stopping().
    virtual void capture() = 0;

    bool stopping() const { return stopping_.load(); }
    void fail(const std::string& text);
    // Thread side: one block of samples at `sampleRate` (a card may come back
    // at another rate).
    void queue(const std::int16_t* samples, std::size_t count, int sampleRate);

    const std::string setting_;

  private:
    struct Block {
        int sampleRate;
        std::size_t taken;  // samples of it already handed on
        std::vector<std::int16_t> samples;
    };

    int bitRate_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> samplesReceived_{0};
    std::atomic<std::uint64_t> samplesDropped_{0};
    mutable std::mutex lock_;  // the queue and the error
    std::deque<Block> blocks_;
    std::size_t queued_ = 0;
    std::string error_;
    std::unique_ptr<AudioPath> path_;  // main loop only
    PathMaker pathMaker_;
    std::uint64_t handedOn_ = 0;
};
