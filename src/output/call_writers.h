// The writing side of the recorder of every call: a thread of its own that
// owns each call's RecordingWriter and does their disk work (writes, the
// fsync and rename of each finished file, its sidecar, the retention sweeps),
// so a slow disk never holds up the demodulation. What waits for it is
// bounded: audio beyond kQueueSeconds is refused, and the caller drops that
// call whole.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/record_retention.h"
#include "output/recording_writer.h"

class CallWriters {
  public:
    using Warn = RecordingWriter::Warn;
    static constexpr int kQueueSeconds = 30;  // of one call's audio, for all calls together

    // Retention (TRACKRECORDKEEP) for the whole folder; the writers themselves keep none.
    CallWriters(const RecordSettings& settings, Warn warn);
    ~CallWriters();
    CallWriters(const CallWriters&) = delete;
    CallWriters& operator=(const CallWriters&) = delete;

    // Any one thread (the demodulation's), in order.
    void open(std::uint64_t id, int sampleRate);
    // False when too much waits: the audio is not taken.
    bool audio(std::uint64_t id, std::int64_t timeUs, std::vector<std::int16_t> samples);
    void command(std::uint64_t id, WriterCommand c);
    // Audio was lost: the call's open file is dropped.
    void abandon(std::uint64_t id);
    // Everything for the call takes effect and its writer goes.
    void finish(std::uint64_t id);
    // The retention limits at program time `t`, leaving every file being written.
    void sweep(std::int64_t t);
    // Waits until everything handed so far is done.
    bool waitIdle(std::chrono::milliseconds limit);
    // Finishes every call and ends the thread.
    void stop();

    std::uint64_t filesWritten() const { return filesWritten_.load(); }

  private:
    struct Op {
        enum Kind { Open, Audio, Command, Abandon, Finish, Sweep } kind = Open;
        std::uint64_t id = 0;
        int rate = 0;
        std::int64_t timeUs = 0;
        std::vector<std::int16_t> samples;
        WriterCommand command;
    };
    void push(Op op);
    void run();
    void handle(Op& op);

    RecordSettings settings_;
    Warn warn_;
    RecordRetention retention_;
    std::map<std::uint64_t, std::unique_ptr<RecordingWriter>> writers_;  // the thread's

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Op> ops_;
    std::size_t queuedSamples_ = 0;
    std::size_t mostSamples_ = 0;
    bool stopping_ = false;
    bool busy_ = false;
    std::uint64_t handed_ = 0;
    std::uint64_t handled_ = 0;
    std::atomic<std::uint64_t> filesWritten_{0};
    std::thread thread_;
};
