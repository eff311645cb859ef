#include "input/live_audio_source.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/platform_messages.h"

LiveAudioSource::LiveAudioSource(std::string setting, int bitRate)
    : setting_(std::move(setting)),
      bitRate_(bitRate),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LiveAudioSource::~LiveAudioSource() {
    // Derived sources stop their thread first; this is for one that did not.
    stop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool LiveAudioSource::start() {
    if (thread_.joinable()) return true;
    if (!beginCapture()) return false;
    // Cleared before the thread exists, or capture() could see the stop of an earlier run and
    // return at once.
    stopping_ = false;
    thread_ = std::thread([this] { capture(); });
    return true;
}

void LiveAudioSource::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string LiveAudioSource::error() const {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
}

void LiveAudioSource::fail(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        error_ = text;
    }
    // Set after the text, so whoever sees atEnd() true finds error() filled in.
    failed_ = true;
}

void LiveAudioSource::queue(const std::int16_t* samples, std::size_t count, int sampleRate) {
    // An empty block would never leave the queue: deliver() would find nothing left in it and take
    // that for a full path.
    if (count == 0) return;
    samplesReceived_ += count;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A block is dropped whole. At 48000 Hz the limit is 192000 samples, so with 190000 queued
        // a block of 4096 is refused.
        if (queued_ + count > static_cast<std::size_t>(kQueueSeconds) * sampleRate) {
            dropped = true;
        } else {
            blocks_.push_back({sampleRate, 0, std::vector<std::int16_t>(samples, samples + count)});
            queued_ += count;
        }
    }
    if (dropped) {
        // Said once: a loop that far behind has a problem of its own to show.
        if (samplesDropped_.fetch_add(count) == 0)
            platformWarning(setting_ + ": the program fell behind the audio; some was dropped");
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

bool LiveAudioSource::deliver() {
    const std::uint64_t before = handedOn_;
    std::uint64_t ignored = 0;
    [[maybe_unused]] const ssize_t r = read(wakeFd_, &ignored, sizeof ignored);
    // What was queued when the pass came: a source faster than the path keeps
    // its blocks for the next pass instead of holding this one for ever.
    std::size_t due = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        due = queued_ - (blocks_.empty() ? 0 : blocks_.front().taken);
    }
    while (handedOn_ - before < due) {
        Block* block = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (blocks_.empty()) break;
            block = &blocks_.front();  // only this thread removes blocks
        }
        if (!path_ || path_->sampleRate() != block->sampleRate)
            path_ = pathMaker_ ? pathMaker_(block->sampleRate)
                               : makeAudioPath(block->sampleRate, bitRate_);
        const std::size_t left = block->samples.size() - block->taken;
        const std::size_t n =
            std::min({left, path_->room(), due - static_cast<std::size_t>(handedOn_ - before)});
        if (n == 0) break;  // the path is full: the rest waits
        path_->take(block->samples.data() + block->taken, n);
        block->taken += n;
        handedOn_ += n;
        if (block->taken < block->samples.size()) continue;
        std::lock_guard<std::mutex> hold(lock_);
        queued_ -= block->samples.size();
        blocks_.pop_front();
    }
    {
        // Blocks left for the next pass (the path was full, or they came
        // during this one): the descriptor says so.
        std::lock_guard<std::mutex> hold(lock_);
        if (!blocks_.empty()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t w = write(wakeFd_, &one, sizeof one);
        }
    }
    return handedOn_ != before;
}
