#include "iq/iq_file_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "input/input_open.h"

namespace {
constexpr std::size_t kChunkSamples = 65536;
constexpr int kStallMs = 200;  // how long a pass waits for a writer that stopped
}  // namespace

IqFileSource::IqFileSource(int fd, std::string setting, IqFormat format,
                           std::unique_ptr<IqPipeline> pipeline, int bitRate)
    : fd_(fd),
      setting_(std::move(setting)),
      unpacker_(format),
      pipeline_(std::move(pipeline)),
      // The slicer times edges by whole hertz: a fraction of a hertz in 48000
      // is a rate error of ten ppm, which the clock recovery takes in its stride.
      path_(makeAudioPath(static_cast<int>(std::lround(pipeline_->audioRate())), bitRate)),
      ticks_(static_cast<int>(pipeline_->sampleRate())),
      bytes_(kChunkSamples * iqSampleBytes(format)),
      watch_(setting_) {
    struct stat st {};
    regular_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    samples_.reserve(kChunkSamples + 1);
}

IqFileSource::~IqFileSource() {
    if (fd_ > STDERR_FILENO) close(fd_);
}

std::unique_ptr<IqFileSource> IqFileSource::open(const std::string& path, IqFormat format,
                                                 std::unique_ptr<IqPipeline> pipeline, int bitRate,
                                                 std::string& error) {
    const std::string setting = "TRACKIQ=" + path;
    if (path == "-") {
        if (isatty(STDIN_FILENO)) {
            error = setting + ": standard input is a terminal, not IQ samples";
            return nullptr;
        }
        return std::make_unique<IqFileSource>(STDIN_FILENO, setting, format, std::move(pipeline),
                                              bitRate);
    }
    std::string why;
    const int fd = openInput(path, "TRACKIQ", why);
    if (fd < 0) {
        error = setting + ": cannot open the IQ file (" + why + ")";
        return nullptr;
    }
    return std::make_unique<IqFileSource>(fd, setting, format, std::move(pipeline), bitRate);
}

std::string IqFileSource::endNotice() const {
    return ended_ && error_.empty() && !regular_ ? setting_ + ": the IQ stream closed" : "";
}

std::uint64_t IqFileSource::pump(std::uint64_t maxTicks) {
    if (ended_) return ticks_.report(maxTicks, false);
    // The path takes a limited number of audio samples (the slicer's edges must
    // fit the ring); the filters' phase may give one more than the division says.
    const std::size_t room = path_->room();
    const std::size_t captureRoom =
        room > 2 ? (room - 2) * static_cast<std::size_t>(pipeline_->decimation()) : 0;
    bool cut = false;
    const std::size_t want = ticks_.samplesFor(maxTicks, captureRoom, cut);
    const std::size_t size = iqSampleBytes(unpacker_.format());
    std::size_t got = 0;
    while (got < want && !ended_) {
        if (!regular_) {
            pollfd p{fd_, POLLIN, 0};
            const int r = poll(&p, 1, kStallMs);
            if (r == 0) {
                if (got == 0) watch_.quiet();
                break;
            }
            if (r < 0 && errno != EINTR) {
                error_ = setting_ + ": " + std::strerror(errno);
                ended_ = true;
                break;
            }
            if (r < 0) continue;
        }
        const std::size_t n = std::min(want - got, kChunkSamples) * size;
        const ssize_t r = read(fd_, bytes_.data(), n);
        if (r > 0) {
            samples_.clear();
            unpacker_.unpack(bytes_.data(), static_cast<std::size_t>(r), samples_);
            pipeline_->feed(samples_.data(), samples_.size());
            path_->take(pipeline_->audio().data(), pipeline_->audio().size());
            ticks_.read(samples_.size());
            got += samples_.size();
            watch_.heard();
        } else if (r == 0) {
            ended_ = true;
        } else if (errno != EINTR && errno != EAGAIN) {
            error_ = setting_ + ": read error (" + std::strerror(errno) + ")";
            ended_ = true;
        }
    }
    return ticks_.report(maxTicks, !ended_ && !cut && got >= want);
}
