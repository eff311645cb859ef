#include "input/audio_stdin_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t kChunkSamples = 4096;
// How long a pass waits for a writer that has stopped mid-pass.
constexpr int kStallMs = 200;
}  // namespace

AudioStdinSource::AudioStdinSource(int fd, int sampleRate, int bitRate)
    : fd_(fd),
      path_(makeAudioPath(sampleRate, bitRate)),
      ticks_(sampleRate),
      bytes_(kChunkSamples * 2),
      samples_(kChunkSamples + 1),
      watch_("TRACKAUDIO=-") {}

std::string AudioStdinSource::endNotice() const {
    return ended_ && error_.empty() ? "audio input closed: standard input ended (TRACKAUDIO=-)"
                                    : "";
}

std::uint64_t AudioStdinSource::pump(std::uint64_t maxTicks) {
    if (ended_) return ticks_.report(maxTicks, false);
    bool cut = false;
    const std::size_t want = ticks_.samplesFor(maxTicks, path_->room(), cut);
    std::size_t got = 0;
    while (got < want && !ended_) {
        // Wait for data first rather than make the descriptor non-blocking: it
        // is shared with whoever started us.
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, kStallMs);
        if (r == 0) {
            // A live writer paused: go on with what came. With nothing at all,
            // the pass is given back too, so that keys and the screen go on
            // while the writer is silent; the main loop waits on the descriptor.
            if (got == 0) watch_.quiet();
            break;
        }
        ssize_t n = -1;
        if (r > 0) {
            // Whole samples only: a byte left over from the last read counts.
            const std::size_t room =
                std::min(want - got, kChunkSamples) * 2 - (carry_ >= 0 ? 1 : 0);
            n = read(fd_, bytes_.data(), room);
        }
        if (n > 0) {
            const std::size_t s =
                s16leToSamples(bytes_.data(), static_cast<std::size_t>(n), carry_, samples_.data());
            path_->take(samples_.data(), s);
            ticks_.read(s);
            got += s;
            watch_.heard();
        } else if (n == 0) {
            ended_ = true;
        } else if (errno != EINTR && errno != EAGAIN) {
            error_ = std::string("TRACKAUDIO=-: cannot read standard input (") +
                     std::strerror(errno) + ")";
            ended_ = true;
        }
    }
    return ticks_.report(maxTicks, !ended_ && !cut && got == want);
}
