// Raw signed 16-bit little-endian mono audio on standard input (as rtl_fm
// writes it) at TRACKAUDIORATE, read by the main loop a pass at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/audio_path.h"
#include "input/audio_watch.h"
#include "input/edge_source.h"

class AudioStdinSource : public EdgeSource {
  public:
    // fd is standard input in the program; tests hand in a pipe.
    AudioStdinSource(int fd, int sampleRate, int bitRate);

    bool isLive() const override { return false; }
    // Reads until the pass's share of audio is in, so a piped recording replays
    // as a file does. A writer that falls silent mid-pass is waited for a
    // little, then the pass ends with what came (with nothing, it ends empty
    // and a silence that lasts is reported). Reports the recorded time read.
    std::uint64_t pump(std::uint64_t maxTicks) override;
    bool atEnd() const override { return ended_; }
    int waitFd() const override { return ended_ ? -1 : fd_; }
    std::string error() const override { return error_; }
    std::string endNotice() const override;

  private:
    int fd_;
    std::unique_ptr<AudioPath> path_;
    ReplayTicks ticks_;
    std::vector<unsigned char> bytes_;
    std::vector<std::int16_t> samples_;
    int carry_ = -1;
    bool ended_ = false;
    std::string error_;
    AudioWatch watch_;
};
