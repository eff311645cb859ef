#include "input/edge_file_source.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/input_open.h"
#include "platform/timer_rate.h"

namespace {

constexpr std::size_t kBufferBytes = 16384;

}  // namespace

EdgeFileSource::EdgeFileSource(const std::string& path) : path_(path), buffer_(kBufferBytes) {
    std::string why;
    const int fd = openInput(path, "TRACKEDGES", why);
    file_ = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (!file_) {
        if (fd >= 0) {
            why = std::strerror(errno);
            close(fd);
        }
        error_ = "TRACKEDGES: cannot open " + path + " (" + why + ")";
        eof_ = true;
    }
}

EdgeFileSource::~EdgeFileSource() {
    if (file_) std::fclose(file_);
}

bool EdgeFileSource::peek(EdgeSample& s) {
    if (len_ - pos_ < 2 && !eof_) {
        // Keep a half-read word and refill behind it.
        std::size_t keep = len_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, keep);
        std::size_t n = std::fread(buffer_.data() + keep, 1, buffer_.size() - keep, file_);
        if (n == 0) {
            if (std::ferror(file_))
                error_ = "TRACKEDGES: reading " + path_ + " failed (" + std::strerror(errno) + ")";
            eof_ = true;
        }
        pos_ = 0;
        len_ = keep + n;
    }
    if (len_ - pos_ < 2) return false;  // a trailing odd byte is no sample
    s = static_cast<EdgeSample>(buffer_[pos_] | (buffer_[pos_ + 1] << 8));
    return true;
}

std::uint64_t EdgeFileSource::pump(std::uint64_t maxTicks) {
    std::uint64_t consumed = 0;
    EdgeSample s;
    // Samples of no recorded time at the end of a pass still belong to it.
    for (;;) {
        // A full ring ends the pass early, so the result can be below maxTicks, even 0, before the
        // file ends; atEnd() tells the cases apart.
        if (ringUnread() >= kRingSize - 1) break;
        if (!peek(s)) break;
        // The low 15 bits are the interval. With an interval of 1000 and passes of 400, credit_
        // becomes 400, then 800, and the third pass spends the last 200 and pushes the sample.
        // credit_ stays below the interval, so this cannot wrap.
        std::uint64_t need = (s & 0x7FFFu) - credit_;
        if (consumed + need > maxTicks) {
            credit_ += maxTicks - consumed;
            consumed = maxTicks;
            break;
        }
        consumed += need;
        credit_ = 0;
        ringPush(s);
        pos_ += 2;
        ++pushed_;
    }
    return consumed;
}

bool EdgeFileSource::atEnd() const {
    return eof_ && len_ - pos_ < 2;
}

bool realtimeReplayWanted(const char* trackReplay) {
    return trackReplay && strcasecmp(trackReplay, "realtime") == 0;
}

ReplayPacer::ReplayPacer(bool realtime, Clock clock)
    : realtime_(realtime), clock_(clock), start_(clock()) {}

void ReplayPacer::consumed(std::uint64_t ticks) {
    ticks_ += ticks;
}

std::chrono::microseconds ReplayPacer::delay() const {
    if (!realtime_) return std::chrono::microseconds(0);
    // Whole seconds and the remainder are converted apart, because ticks_ * 1000000 would overflow
    // 64 bits beyond about 1.8e13 ticks.
    auto recorded = std::chrono::microseconds(
        static_cast<std::int64_t>(ticks_ / kTimerTicksPerSecond * 1000000 +
                                  ticks_ % kTimerTicksPerSecond * 1000000 / kTimerTicksPerSecond));
    // Measured from the start, not per pass, so a late pass shortens later waits: 5 s recorded at
    // 3 s elapsed gives 2 s.
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock_() - start_);
    return recorded > elapsed ? recorded - elapsed : std::chrono::microseconds(0);
}
