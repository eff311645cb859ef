#include "output/recorder.h"

#include <algorithm>
#include <chrono>

#include "output/live_stream.h"

namespace {
// Live audio is decided this long after it is heard: the control channel says
// what the scanner is on a little after the scanner's audio has come.
constexpr std::int64_t kLiveHoldbackUs = 500000;
// A live source silent this long counts as silence in the recording.
constexpr std::int64_t kLiveSilenceUs = 300000;
// At most this much audio waits for the thread; more is dropped and counted.
constexpr int kQueueSeconds = 10;
// A pass takes at most this much live audio, however much the source has.
constexpr int kCreditSeconds = 2;
constexpr std::size_t kFileChunk = 8192;
}  // namespace

Recorder::Recorder(const RecordSettings& settings, std::unique_ptr<VoiceSource> voice,
                   std::int64_t startUs, Warn warn)
    : settings_(settings),
      voice_(std::move(voice)),
      live_(voice_->isLive()),
      rate_(voice_->sampleRate()),
      startUs_(startUs),
      writer_(settings, rate_, live_ ? kLiveHoldbackUs : 0, warn),
      plan_(settings,
            [this](WriterCommand c) {
                Item item;
                item.command = std::move(c);
                push(std::move(item));
            }),
      credit_(static_cast<std::size_t>(kCreditSeconds) * static_cast<std::size_t>(rate_)),
      buffer_(kFileChunk),
      warn_(std::move(warn)) {}

std::unique_ptr<Recorder> Recorder::start(const RecordSettings& settings,
                                          std::unique_ptr<VoiceSource> voice, std::int64_t startUs,
                                          Warn warn, std::string& error) {
    if (!voice) {
        error = "TRACKVOICE: no voice source";
        return nullptr;
    }
    if (!formatAvailable(settings.format, voice->sampleRate())) {
        error = std::string("TRACKRECORDFORMAT=") + formatName(settings.format) +
                ": this build cannot write it at " + std::to_string(voice->sampleRate()) + " Hz" +
                (settings.format == RecordFormat::Opus
                     ? " (Opus takes 8000, 12000, 16000, 24000 or 48000 Hz)"
                     : "");
        return nullptr;
    }
    // A run killed mid-call left its recording without an end: it goes.
    removeLeftoverParts(settings.folder);
    std::unique_ptr<Recorder> r(new Recorder(settings, std::move(voice), startUs, std::move(warn)));
    r->thread_ = std::thread(&Recorder::run, r.get());
    if (r->live_) {
        Recorder* self = r.get();
        // Called by deliver() in pass(), on the main thread.
        auto take = [self](const std::int16_t* s, std::size_t n) {
            self->delivered_.insert(self->delivered_.end(), s, s + n);
        };
        if (!r->voice_->start(take)) {
            error = r->voice_->error();
            if (error.empty()) error = "TRACKVOICE=" + settings.voice + ": cannot start";
            r->finish(startUs);
            return nullptr;
        }
    }
    return r;
}

Recorder::~Recorder() {
    finish(lastPassUs_);
}

void Recorder::push(Item item) {
    bool first = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (item.isAudio) {
            if (queuedSamples_ + item.samples.size() >
                static_cast<std::size_t>(kQueueSeconds) * static_cast<std::size_t>(rate_)) {
                first = dropped_.fetch_add(item.samples.size()) == 0;
            } else {
                queuedSamples_ += item.samples.size();
                items_.push_back(std::move(item));
                ++handed_;
            }
        } else {
            items_.push_back(std::move(item));
            ++handed_;
        }
    }
    // Said once: a disk that far behind has a problem of its own to show.
    if (first && warn_)
        warn_("TRACKRECORDDIR: the recorder fell behind the disk; some audio was dropped");
    wake_.notify_one();
}

void Recorder::tuned(const RecordedCall& call, std::int64_t t) {
    plan_.tuned(call, t);
}

void Recorder::parked(std::int64_t t) {
    plan_.parked(t);
}

std::string Recorder::callEnded(const RecordedCall& call, std::int64_t t, bool moved) {
    std::string path = plan_.callEnded(call, t, moved);
    if (path.empty()) return path;
    // A replay is in step with its voice file, and its outputs are the same on
    // every run: the end names the file only once it is written (or, for a
    // call that moved and goes on, while it is being written). Live, the main
    // thread never waits; a file that fails later is said by the warning.
    if (!live_) {
        pass(t);
        waitIdle(std::chrono::seconds(10));
    }
    std::lock_guard<std::mutex> g(lock_);
    for (const std::string& lost : failedFiles_)
        if (lost == path) return {};
    return path;
}

void Recorder::pass(std::int64_t t) {
    const auto most = static_cast<std::int64_t>(kCreditSeconds) * rate_;
    if (t > lastPassUs_) {
        const std::int64_t elapsed =
            std::min<std::int64_t>(t - lastPassUs_, kCreditSeconds * 1000000LL);
        credit_ = static_cast<std::size_t>(std::min<std::int64_t>(
            most, static_cast<std::int64_t>(credit_) + elapsed * 2 * rate_ / 1000000));
    }
    lastPassUs_ = t;
    plan_.tick(t);
    if (live_) {
        // The blocks captured since the last pass end about now.
        delivered_.clear();
        voice_->deliver(credit_);
        credit_ -= std::min(credit_, delivered_.size());
        if (!delivered_.empty()) {
            Item item;
            item.isAudio = true;
            item.timeUs = t - static_cast<std::int64_t>(delivered_.size()) * 1000000 / rate_;
            liveTaken_ += delivered_.size();
            // The live streams hear the scanner as it is taken, not held back.
            if (!voice_->streamedWhereMade())
                liveStreamPut(delivered_.data(), delivered_.size(), rate_);
            item.samples.swap(delivered_);
            lastAudioUs_ = t;
            push(std::move(item));
            return;
        }
        // Silence: what is due is decided without audio.
        if (t - lastAudioUs_ < kLiveSilenceUs) return;
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        if (haveMark_ && markUs_ == t) return;
        if (!haveMark_) ++handed_;
        haveMark_ = true;
        markUs_ = t;
    }
    wake_.notify_one();
}

void Recorder::finish(std::int64_t t) {
    if (finished_) return;
    finished_ = true;
    if (live_) voice_->stop();
    if (t) plan_.finish(t);
    if (t) pass(t);
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    written_ = writer_.filesWritten();
}

bool Recorder::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(lock_);
    const std::uint64_t target = handed_;
    return idle_.wait_for(g, limit, [&] { return handled_ >= target && !busy_; });
}

void Recorder::readFileTo(std::int64_t t) {
    if (t <= startUs_) return;
    const std::uint64_t due =
        static_cast<std::uint64_t>((static_cast<__int128>(t - startUs_) * rate_) / 1000000);
    while (!fileEnded_ && fileRead_ < due) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(due - fileRead_, buffer_.size()));
        const std::size_t got = voice_->read(buffer_.data(), want);
        if (got > 0) {
            const std::int64_t at =
                startUs_ +
                static_cast<std::int64_t>(static_cast<__int128>(fileRead_) * 1000000 / rate_);
            writer_.audio(fileRead_, at, buffer_.data(), got);
            liveStreamPut(buffer_.data(), got, rate_);
            fileRead_ += got;
        }
        if (got < want) fileEnded_ = true;
    }
    if (fileRead_ == 0 && !fileEnded_) return;
    // Past the end of the voice file the recording is silent.
    if (fileEnded_) {
        if (fileRead_ == 0) writer_.audio(0, startUs_, buffer_.data(), 0);
        writer_.passTime(t);
    }
}

void Recorder::run() {
    // A folder left over its limits by earlier runs is brought within them first.
    writer_.sweep(startUs_);
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait_for(g, std::chrono::milliseconds(200),
                       [&] { return stopping_ || !items_.empty() || haveMark_; });
        std::deque<Item> items;
        items.swap(items_);
        queuedSamples_ = 0;
        const bool mark = haveMark_;
        const std::int64_t markUs = markUs_;
        haveMark_ = false;
        const bool stop = stopping_;
        busy_ = true;
        g.unlock();

        for (Item& item : items) {
            if (item.isAudio) {
                writer_.audio(0, item.timeUs, item.samples.data(), item.samples.size(), false);
            } else {
                writer_.command(std::move(item.command));
            }
        }
        if (mark && live_) writer_.passTime(markUs);
        if (mark && !live_) readFileTo(markUs);
        if (stop) writer_.finish();
        failing_ = writer_.failing();
        written_ = writer_.filesWritten();

        g.lock();
        failedFiles_ = writer_.failedFiles();
        busy_ = false;
        handled_ += items.size() + (mark ? 1 : 0);
        idle_.notify_all();
        if (stop && items_.empty()) return;
    }
}
