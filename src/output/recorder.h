// Recordings of the calls the audio scanner follows (TRACKRECORDDIR): the main
// thread says when the scanner is tuned and parked and when calls end; a thread
// of the recorder's own takes the voice audio and writes the files, so a slow
// or failing disk never holds up decoding.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/voice_source.h"
#include "output/record_settings.h"
#include "output/recorded_call.h"
#include "output/recording_plan.h"
#include "output/recording_writer.h"

class Recorder {
  public:
    using Warn = RecordingWriter::Warn;

    // Starts recording from `voice` (started here when live). `startUs` is the
    // program time of a voice file's first sample. Null with `error` when a
    // live source cannot start or the format cannot be written.
    static std::unique_ptr<Recorder> start(const RecordSettings& settings,
                                           std::unique_ptr<VoiceSource> voice, std::int64_t startUs,
                                           Warn warn, std::string& error);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Main thread.
    void tuned(const RecordedCall& call, std::int64_t t);
    void parked(std::int64_t t);
    std::string callEnded(const RecordedCall& call, std::int64_t t, bool moved = false);
    // Every pass, with the program's time: the voice file is read up to it, or
    // the live audio captured since the last pass is handed on.
    void pass(std::int64_t t);
    // Ends the call being recorded at `t`, writes everything and ends the thread.
    void finish(std::int64_t t);
    std::string currentPath() const { return plan_.currentPath(); }
    // Live sources: readable while captured audio waits for pass(); the
    // samples pass() has taken so far.
    int waitFd() const { return voice_->waitFd(); }
    std::uint64_t liveSamplesTaken() const { return liveTaken_; }

    // Any thread.
    bool failing() const { return failing_.load(); }
    std::uint64_t droppedSamples() const { return dropped_.load(); }
    std::uint64_t filesWritten() const { return written_.load(); }
    int sampleRate() const { return rate_; }
    // Waits until the thread has handled everything handed to it so far.
    bool waitIdle(std::chrono::milliseconds limit);

  private:
    struct Item {
        bool isAudio = false;
        WriterCommand command;
        std::int64_t timeUs = 0;
        std::vector<std::int16_t> samples;
    };

    Recorder(const RecordSettings& settings, std::unique_ptr<VoiceSource> voice,
             std::int64_t startUs, Warn warn);
    void push(Item item);
    void run();
    void readFileTo(std::int64_t t);

    RecordSettings settings_;
    std::unique_ptr<VoiceSource> voice_;
    bool live_;
    int rate_;
    std::int64_t startUs_;
    RecordingWriter writer_;  // the thread's
    RecordingPlan plan_;      // the main thread's

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> items_;
    std::size_t queuedSamples_ = 0;
    bool haveMark_ = false;
    std::int64_t markUs_ = 0;
    bool stopping_ = false;
    bool busy_ = false;
    std::uint64_t handed_ = 0;   // items and marks given to the thread
    std::uint64_t handled_ = 0;  // and done

    // Main thread: live audio handed on in this pass, and when audio last came.
    // A pass takes at most `credit_` samples: it grows at twice the source's
    // rate up to kCreditSeconds, so a source faster than real time is held to
    // that in its own bounded queue and delivered_ stays small.
    std::vector<std::int16_t> delivered_;
    std::size_t credit_ = 0;
    std::int64_t lastAudioUs_ = 0;
    std::int64_t lastPassUs_ = 0;
    std::uint64_t liveTaken_ = 0;

    // The voice file's samples read so far (thread).
    std::uint64_t fileRead_ = 0;
    bool fileEnded_ = false;
    std::vector<std::int16_t> buffer_;

    std::atomic<bool> failing_{false};
    std::deque<std::string> failedFiles_;  // the writer's, copied under lock_
    std::atomic<std::uint64_t> dropped_{0};
    Warn warn_;
    std::atomic<std::uint64_t> written_{0};
    std::thread thread_;
    bool finished_ = false;
};
