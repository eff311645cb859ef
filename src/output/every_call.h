// TRACKRECORDCALLS=all: every voice call the control channel assigns to a
// channel inside one of the IQ captures, demodulated from its assignment to
// its end and written as its own recording, with the names, formats, gaps and
// limits of the followed call's. The main thread says when calls start and
// end (each channel has a RecordingPlan, as the followed call has); the
// captures' samples come through the capture tap from whichever thread runs
// each source; one thread of the recorder's own cuts the calls' channels out
// (an FFT channelizer per capture, dsp/fft_channelizer.h), demodulates them
// and writes the files, so decoding never waits for it.
//
// Each source's samples wait in a bounded queue. A live source that finds it
// full loses the block, and every call then being recorded from that source is
// dropped whole (never a file with a hole), counted, and said once on falling
// behind and once on catching up. A file source waits for room instead, so a
// replay's recordings are the same on every run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "iq/capture_tap.h"
#include "output/record_settings.h"
#include "output/recorded_call.h"
#include "output/recording_plan.h"
#include "startup/iq_settings.h"

namespace dsp {
class FftChannelizer;
}
class CallWriters;

class EveryCallRecorder : public CaptureListener {
  public:
    using Warn = std::function<void(const std::string&)>;

    // A call being recorded now, and the source it is cut from (1 for TRACKIQ).
    struct RecordingNow {
        int source = 0;
        RecordedCall call;
    };
    // A source, and the calls being recorded from it now.
    struct SourceNow {
        std::string setting;  // TRACKIQ, TRACKIQ2...
        std::string source;   // what it is set to
        int recording = 0;
    };

    struct Source {
        IqSettings settings;
        // The receiver's error its pipeline takes out (what a device is not told).
        double correctPpm = 0;
        // Samples come as they are captured (a device, a server), not read in
        // step with the program's clock (a file).
        bool live = false;
    };

    // Null with `error` when the format cannot be written at a source's
    // audio rate. `digital`: ProVoice calls are recorded too (silence to a
    // listener, but their timing). Listens on the capture tap until finish().
    static std::unique_ptr<EveryCallRecorder> start(const RecordSettings& settings,
                                                    std::vector<Source> sources, bool digital,
                                                    Warn warn, std::string& error);
    ~EveryCallRecorder() override;
    EveryCallRecorder(const EveryCallRecorder&) = delete;
    EveryCallRecorder& operator=(const EveryCallRecorder&) = delete;

    // Main thread, at program time `t`.
    void callStarted(const RecordedCall& call, std::int64_t t);
    // The path of the call's recording (its first file); empty when it has
    // none (too short, outside every capture, or dropped).
    std::string callEnded(const RecordedCall& call, std::int64_t t);
    void pass(std::int64_t t);
    // A channel of the site, at `hz` (0: not known), heard of at `t`: a source
    // that covers none of them a while after the first is said once.
    void channelKnown(std::uint64_t hz, std::int64_t t);
    // Ends the calls being recorded, writes everything and ends the thread.
    void finish(std::int64_t t);

    // Any thread.
    void captured(int source, const Iq* samples, std::size_t count) override;
    // Samples of a source (1 for TRACKIQ) taken so far.
    std::uint64_t samplesOf(int source) const;
    // Calls being recorded now from a source; calls recorded and dropped so far.
    int recordingNow(int source) const;
    // Main thread: the calls being recorded now, by channel, and every source
    // with its count of them. A call whose audio was lost is not among them (it
    // gets no file).
    std::vector<RecordingNow> recordingsNow() const;
    std::vector<SourceNow> sourcesNow() const;
    std::uint64_t callsDropped() const { return callsDropped_.load(); }
    std::uint64_t filesWritten() const;
    // Waits until the thread has done everything handed to it so far.
    bool waitIdle(std::chrono::milliseconds limit);

  private:
    struct Item {
        enum Kind { Block, Start, Command, Retire, Broken } kind = Block;
        int source = 0;
        std::uint64_t id = 0;
        std::int64_t timeUs = 0;
        double offsetHz = 0;
        std::vector<Iq> samples;
        WriterCommand command;
    };
    // A source's queue and clock (under lock_).
    struct Feed {
        Source source;
        std::size_t queued = 0;  // samples waiting for the thread
        std::size_t limit = 0;
        std::uint64_t fed = 0;
        std::int64_t firstUs = 0;
        bool behind = false;
        bool brokenWaiting = false;
        std::atomic<std::uint64_t> drops{0};
        std::atomic<int> recording{0};
        // A live source's last samples (steady clock, µs), and whether the
        // main thread has taken it for lost since.
        std::atomic<std::int64_t> lastHeardUs{0};
        std::atomic<std::int64_t> heardUntilUs{0};  // program time of its last sample
        bool lost = false;                          // main thread
    };
    // A channel as the main thread sees it.
    struct Channel {
        std::unique_ptr<RecordingPlan> plan;
        std::uint64_t id = 0;  // the call being recorded, 0 for none
        int source = 0;
        std::uint64_t dropsAtStart = 0;
        RecordedCall call;  // as it started
    };
    struct Call;  // the thread's: the receiver of one call

    EveryCallRecorder(const RecordSettings& settings, std::vector<Source> sources, bool digital,
                      Warn warn);
    void push(Item item);
    // The channel's call has ended (at `t`): its thread side finishes and goes.
    void retire(Channel& ch, std::int64_t t);
    void run();
    void handle(Item& item);
    void retireDone();
    int sourceFor(std::uint64_t hz) const;

    RecordSettings settings_;
    bool digital_;
    Warn warn_;
    std::vector<std::unique_ptr<Feed>> feeds_;  // [0] for source 1
    std::unique_ptr<CallWriters> writers_;      // the files, on a thread of their own

    // Main thread.
    std::map<int, Channel> channels_;
    std::set<int> saidOutside_;
    std::vector<bool> covers_;         // by source: some channel of the site lies in it
    std::int64_t firstChannelUs_ = 0;  // when the first channel was known
    bool coverSaid_ = false;
    std::uint64_t nextId_ = 0;
    bool finished_ = false;

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::condition_variable idle_;
    std::deque<Item> items_;
    bool stopping_ = false;
    bool busy_ = false;
    std::uint64_t handed_ = 0;
    std::uint64_t handled_ = 0;

    // The thread's: each capture's channelizer, and the calls cut from them.
    std::vector<std::unique_ptr<dsp::FftChannelizer>> banks_;
    std::map<std::uint64_t, std::unique_ptr<Call>> calls_;
    std::int64_t lastSweepUs_ = 0;
    std::int64_t latestUs_ = 0;

    std::atomic<std::uint64_t> callsDropped_{0};
    std::thread thread_;
};
