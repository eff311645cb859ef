// A sound file (any format the sound-file library reads, any sample rate; the
// first channel of a multi-channel file) as an edge source, read by the main
// loop a pass at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/audio_path.h"
#include "input/edge_source.h"

// Why a sound file given as `setting` (TRACKAUDIO, TRACKVOICE) cannot be read,
// libsndfile's reason first. A file with no header libsndfile knows is most
// often raw samples: the message says how raw audio is fed (standard input, its
// rate in `rateSetting`).
std::string soundFileProblem(const std::string& setting, const std::string& path,
                             const std::string& rateSetting);

class AudioFileSource : public EdgeSource {
  public:
    // Null with `error` naming TRACKAUDIO if the file cannot be used.
    static std::unique_ptr<AudioFileSource> open(const std::string& path, int bitRate,
                                                 std::string& error);
    ~AudioFileSource() override;

    bool isLive() const override { return false; }
    std::uint64_t pump(std::uint64_t maxTicks) override;
    bool atEnd() const override { return ended_; }
    std::string error() const override { return error_; }

    int sampleRate() const { return audio_->sampleRate(); }
    int channels() const { return channels_; }

  private:
    AudioFileSource() = default;

    std::string path_;
    void* file_ = nullptr;  // SNDFILE
    int channels_ = 1;
    std::unique_ptr<AudioPath> audio_;
    std::unique_ptr<ReplayTicks> ticks_;
    std::vector<float> frames_;
    std::vector<float> mono_;
    bool ended_ = false;
    std::string error_;
};
