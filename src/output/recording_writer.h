// The writing side of call recording: the voice audio as a stream of samples,
// and the decisions of the main thread (open a file, pause it over a hang,
// resume, close or drop it) as commands stamped with program time. Each
// command takes effect at the sample of its time, so a recording holds exactly
// the audio between its commands whatever the delays between the threads.
//
// Live audio comes a little before the control channel says what it was, so
// the writer holds back `holdbackUs` of audio before deciding it; a replay is in
// step and holds back nothing. Synchronous: the recorder's thread drives it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "output/record_retention.h"
#include "output/record_settings.h"
#include "output/recorded_call.h"
#include "output/sound_file_out.h"

struct WriterCommand {
    enum Kind { Open, Pause, Resume, Close, Drop };
    Kind kind = Open;
    std::int64_t timeUs = 0;
    RecordingInfo info;  // Open: the file; Close: the sidecar's fields
};

class RecordingWriter {
  public:
    using Warn = std::function<void(const std::string&)>;

    RecordingWriter(const RecordSettings& settings, int sampleRate, std::int64_t holdbackUs,
                    Warn warn);
    ~RecordingWriter();

    void command(WriterCommand c);
    // `count` samples, the first being sample number `first` of the stream,
    // heard at program time `timeUs`. Live audio (`exact` false) is placed by
    // its time: the blocks of a live source follow on unless their times say
    // that audio was lost or that a silence was filled too soon.
    void audio(std::uint64_t first, std::int64_t timeUs, const std::int16_t* samples,
               std::size_t count, bool exact = true);
    // No audio came up to this program time (a silent source): what is due is
    // decided without it.
    void passTime(std::int64_t timeUs);
    // Applies the retention limits now (program time `t`), as at the start;
    // `keep` (the file just finished) stays whatever they say.
    void sweep(std::int64_t t, const std::string& keep = {});
    // Everything queued takes effect; the open file is closed where the audio ends.
    void finish();

    // Nothing left to do: no command waits and no file is open.
    bool idle() const { return commands_.empty() && !file_.isOpen(); }
    // The file being written, if any.
    std::string openPath() const { return file_.isOpen() ? file_.finalPath() : std::string(); }
    // Audio was lost: the open file is dropped, whole, with what waits for it.
    void abandon();

    bool failing() const { return failing_; }
    // The files that could not be written, the latest last (a few).
    const std::deque<std::string>& failedFiles() const { return failedFiles_; }
    std::uint64_t filesWritten() const { return filesWritten_; }
    std::uint64_t filesFailed() const { return filesFailed_; }
    std::uint64_t samplesWritten() const { return samplesWritten_; }
    std::uint64_t streamPosition() const { return streamPos_; }

    // Free space below this stops recording (the data files still need room).
    static void setReserveBytes(std::uint64_t bytes);

  private:
    std::int64_t positionOf(std::int64_t timeUs) const;
    void process(bool all);
    void advance(std::uint64_t to);
    void apply(const WriterCommand& c);
    void openFile(const RecordingInfo& info);
    void closeFile(const RecordingInfo& info, bool keep);
    void failed(const std::string& what);
    void fileLost(const std::string& path);
    bool roomToWrite();

    RecordSettings settings_;
    int rate_;
    std::int64_t holdbackSamples_;
    Warn warn_;
    RecordRetention retention_;

    std::deque<WriterCommand> commands_;
    // Samples from cursor_ (the first not yet decided) to streamPos_.
    std::vector<std::int16_t> pending_;
    std::size_t pendingHead_ = 0;
    std::uint64_t cursor_ = 0;
    std::uint64_t streamPos_ = 0;
    bool anchored_ = false;
    std::uint64_t anchorPos_ = 0;
    std::int64_t anchorUs_ = 0;

    SoundFileOut file_;
    bool recording_ = false;  // the open file takes the samples
    bool skipping_ = false;   // this call is not being recorded (no room)
    bool failing_ = false;
    std::uint64_t filesWritten_ = 0;
    std::uint64_t filesFailed_ = 0;
    std::uint64_t samplesWritten_ = 0;
    std::deque<std::string> failedFiles_;
    bool swept_ = false;
    std::int64_t lastSweepUs_ = 0;
};
