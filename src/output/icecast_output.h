// The followed call's live audio to an Icecast server (TRACKICECAST), as a
// source client sends it: one HTTP PUT to the mount, MP3 (LAME, opened at run
// time) for as long as the program runs. Between calls the stream carries
// silence, so listeners stay connected and a feed directory sees it alive.
// A thread of its own connects, encodes and sends; the audio's thread only
// appends to a bounded queue, so a slow or gone server never holds it up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/live_stream.h"

struct IcecastTarget {
    std::string host;
    int port = 8000;
    std::string mount;  // "/callhound.mp3"
    std::string user = "source";
    std::string password;  // never shown
};

// "http://[user@]host[:port]/mount". False with `error` naming TRACKICECAST.
bool parseIcecastUrl(const std::string& url, IcecastTarget& target, std::string& error);

class IcecastOutput : public LiveAudioTaker {
  public:
    using Warn = std::function<void(const std::string&)>;
    // Null with `error` when LAME cannot be opened.
    static std::unique_ptr<IcecastOutput> start(IcecastTarget target, Warn warn,
                                                std::string& error);
    ~IcecastOutput() override;
    IcecastOutput(const IcecastOutput&) = delete;
    IcecastOutput& operator=(const IcecastOutput&) = delete;

    // Any thread, never blocks: audio at `rate` Hz, in -1..1. Beyond a few
    // seconds waiting, audio is dropped and that is said once per episode.
    void put(const float* samples, std::size_t count, int rate) override;

    // Any thread.
    bool connected() const { return connected_.load(); }
    std::uint64_t connections() const { return connections_.load(); }
    std::uint64_t droppedSamples() const { return dropped_.load(); }

  private:
    IcecastOutput(IcecastTarget target, Warn warn);
    void run();
    int connectOnce(std::string& why);
    bool stream(int fd);
    bool waitFor(std::chrono::milliseconds d);

    IcecastTarget target_;
    Warn warn_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::int16_t> queue_;  // under lock_
    bool stopping_ = false;            // under lock_
    bool dropping_ = false;            // under lock_
    std::atomic<int> rate_{0};
    std::atomic<bool> connected_{false};
    std::atomic<std::uint64_t> connections_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};

// The program's stream, when TRACKICECAST is set (main thread): it takes the
// live audio (output/live_stream.h) until replaced or set to null.
void setLiveStream(std::unique_ptr<IcecastOutput> stream);
