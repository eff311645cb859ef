// Raw IQ samples from a file or standard input (TRACKIQ=FILE or -), read by
// the main loop a pass at a time so that a replay is deterministic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/audio_path.h"
#include "input/audio_watch.h"
#include "input/edge_source.h"
#include "iq/iq_pipeline.h"

class IqFileSource : public EdgeSource {
  public:
    // `fd` is read and, unless it is standard input, closed at the end.
    IqFileSource(int fd, std::string setting, IqFormat format, std::unique_ptr<IqPipeline> pipeline,
                 int bitRate);
    ~IqFileSource() override;

    // Null with `error` naming TRACKIQ when the file cannot be opened.
    static std::unique_ptr<IqFileSource> open(const std::string& path, IqFormat format,
                                              std::unique_ptr<IqPipeline> pipeline, int bitRate,
                                              std::string& error);

    bool isLive() const override { return false; }
    // A pipe that pauses mid-pass is waited for a little, then the pass ends
    // with what came; a file never pauses.
    std::uint64_t pump(std::uint64_t maxTicks) override;
    bool atEnd() const override { return ended_; }
    int waitFd() const override { return ended_ || regular_ ? -1 : fd_; }
    std::string error() const override { return error_; }
    std::string endNotice() const override;

    const IqPipeline& pipeline() const { return *pipeline_; }

  private:
    int fd_;
    bool regular_ = false;
    std::string setting_;
    IqUnpacker unpacker_;
    std::unique_ptr<IqPipeline> pipeline_;
    std::unique_ptr<AudioPath> path_;
    ReplayTicks ticks_;
    std::vector<std::uint8_t> bytes_;
    std::vector<Iq> samples_;
    bool ended_ = false;
    std::string error_;
    AudioWatch watch_;
};
