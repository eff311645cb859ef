// The recorder's decisions, taken on the main thread as the audio scanner is
// tuned and parked: which call a file belongs to, when it starts (after the
// tuning gap), when it pauses over a hang and resumes (the same call heard
// again, on any channel), when it ends, whether it was long enough to keep,
// and when a long call goes on in a new file. Each decision goes to the writer
// as a command stamped with program time; the paths are known here at once, so
// the end of a call can name its recording.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "output/record_settings.h"
#include "output/recorded_call.h"
#include "output/recording_writer.h"

class RecordingPlan {
  public:
    using Sink = std::function<void(WriterCommand)>;

    // How long a call parked over a hang may come back and stay one recording
    // when the end of the call is not told (longer than any hang).
    static constexpr std::int64_t kResumeWindowUs = 5000000;

    RecordingPlan(const RecordSettings& settings, Sink sink);

    // The scanner was tuned to a call / parked, at program time `t`.
    void tuned(const RecordedCall& call, std::int64_t t);
    void parked(std::int64_t t);
    // The call has ended on the channel table. Returns the path of its
    // recording (its first file), empty when it has none. A call that `moved`
    // (its ids were heard on another channel) lives on there: its recording
    // stays open for the scanner to come back to it.
    std::string callEnded(const RecordedCall& call, std::int64_t t, bool moved = false);
    // Every pass: a hang that has lasted the window ends its recording, and a
    // call that has filled a file goes on in the next.
    void tick(std::int64_t t);
    // The end of the run: the call being recorded ends here.
    void finish(std::int64_t t);

    // The file the audio goes to now; empty when none.
    std::string currentPath() const;
    bool suspended() const { return active_ && active_->suspended; }

  private:
    struct Active {
        RecordingInfo info;
        std::string firstPath;
        std::int64_t fileStartUs = 0;
        std::int64_t segmentStartUs = 0;
        std::int64_t recordedUs = 0;  // in this file, before the running segment
        bool suspended = false;
        std::int64_t suspendedAtUs = 0;
    };
    struct Ended {
        RecordedCall call;
        std::string path;
        std::int64_t endUs;
    };

    void begin(const RecordedCall& call, std::int64_t t);
    std::string end(std::int64_t t);
    std::string uniquePath(std::int64_t at, const RecordedCall& call);
    void send(WriterCommand::Kind kind, std::int64_t t, const RecordingInfo& info = {});

    RecordSettings settings_;
    Sink sink_;
    std::optional<Active> active_;
    std::deque<Ended> ended_;  // recent ends, for a call end told after the window
    std::string lastPath_;
    int lastPathUses_ = 0;
};
