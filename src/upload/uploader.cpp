#include "upload/uploader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "output/json_events.h"
#include "output/sound_file_out.h"
#include "upload/audio_convert.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t wallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool written(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr std::size_t kInboxLimit = 4096;
constexpr auto kRecordingPoll = std::chrono::milliseconds(200);
constexpr auto kTrimInterval = std::chrono::seconds(60);
constexpr std::size_t kTakenKept = 256;  // recordings queued lately, not taken twice

}  // namespace

Uploader::Uploader(std::unique_ptr<UploadService> service, UploaderOptions options, Report report)
    : service_(std::move(service)),
      options_(std::move(options)),
      report_(std::move(report)),
      http_(&stopNow_, options_.limits) {}

std::unique_ptr<Uploader> Uploader::start(std::unique_ptr<UploadService> service,
                                          UploaderOptions options, Report report,
                                          std::string& error) {
    std::unique_ptr<Uploader> u(
        new Uploader(std::move(service), std::move(options), std::move(report)));
    if (!u->queue_.open(u->options_.queueFolder, error)) {
        error = std::string(u->name()) + " queue " + error;
        return nullptr;
    }
    u->queued_ = u->queue_.size();
    // Calls a kill left waiting for their recordings: no later end will join them.
    // Those whose recording was never finished lost it with the kill: no
    // later run finishes another's file.
    for (auto& [name, call] : u->queue_.held()) {
        if (written(call.recording))
            u->waiting_.push_back({std::move(call), Clock::now(), false, {}, name});
        else
            u->queue_.release(name);
    }
    u->waitingCount_ = u->waiting_.size();
    u->intakeThread_ = std::thread([p = u.get()] { p->intake(); });
    u->sendThread_ = std::thread([p = u.get()] { p->sender(); });
    return u;
}

Uploader::~Uploader() {
    if (intakeThread_.joinable()) finish(std::chrono::milliseconds(0));
}

void Uploader::callEnd(const event::Header& h, const event::CallEnd& e) {
    if (e.recording.empty()) return;
    // The servers file calls by talkgroup: a radio's call to a radio has none.
    const char kind = e.call.destination.kind;
    if (kind != 'G' && kind != 'P') return;
    if (e.call.digital && !options_.digital) return;
    if (!options_.groups.allows(e.call.destination.id)) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (stopping_) return;
        if (inbox_.size() >= kInboxLimit) {
            ++failed_;
            return;
        }
        inbox_.push_back(
            {uploadCallOf(h, e), Clock::now(), e.reason == event::CallEndReason::moved, {}, {}});
    }
    wake_.notify_one();
}

bool Uploader::owedLocked() const {
    return !inbox_.empty() || intakeBusy_ || sendBusy_ || waitingCount_.load() > 0 ||
           queued_.load() > 0;
}

// Takes the calls the main thread hands over onto the disk at once, and their
// recordings into the queue once written: a slow server never keeps a call in
// memory only, where a kill would lose it.
void Uploader::intake() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        std::deque<Pending> arrived;
        arrived.swap(inbox_);
        intakeBusy_ = true;
        lock.unlock();
        for (Pending& p : arrived) take(std::move(p));
        const std::uint64_t before = queued_.load();
        takeRecordings();
        keepWithinLimits();
        lock.lock();
        intakeBusy_ = false;
        waitingCount_ = waiting_.size();
        if (queued_.load() > before) sendWake_.notify_one();
        settled_.notify_all();
        if (stopping_) break;
        const auto until =
            Clock::now() + (waiting_.empty() ? std::chrono::hours(1) : kRecordingPoll);
        wake_.wait_until(lock, until, [&] { return !inbox_.empty() || stopping_; });
    }
}

// Sends the queue, oldest first, one call at a time.
void Uploader::sender() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        if (stopping_) break;
        if (queued_.load() == 0 || Clock::now() < nextTry_) {
            const auto until =
                queued_.load() == 0 ? Clock::now() + std::chrono::hours(1) : nextTry_;
            sendWake_.wait_until(lock, until, [&] {
                return stopping_ || (queued_.load() > 0 && Clock::now() >= nextTry_);
            });
            continue;
        }
        sendBusy_ = true;
        lock.unlock();
        sendOne();
        lock.lock();
        sendBusy_ = false;
        settled_.notify_all();
    }
}

void Uploader::take(Pending p) {
    // Its file was queued already (the later end of a call that moved and went
    // on, come after the file was taken): the audio was whole then.
    if (taken_.count(p.call.recording)) return;
    // A call that moved and went on names the same recording again at its
    // last end: one upload, with the whole call.
    for (Pending& w : waiting_) {
        if (w.call.recording != p.call.recording) continue;
        const std::int64_t end = p.call.startMs + p.call.durationMs;
        p.call.startMs = std::min(p.call.startMs, w.call.startMs);
        p.call.durationMs = end - p.call.startMs;
        p.since = w.since;
        {
            std::lock_guard<std::mutex> g(queueLock_);
            p.held = queue_.hold(p.call, w.held);
        }
        w = std::move(p);
        return;
    }
    {
        std::lock_guard<std::mutex> g(queueLock_);
        p.held = queue_.hold(p.call);
    }
    waiting_.push_back(std::move(p));
}

std::string Uploader::audioFor(const std::string& recording, std::string& error) const {
    const std::vector<std::string> wanted = service_->formats();
    const std::size_t dot = recording.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : recording.substr(dot + 1);
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), ext) != wanted.end())
        return recording;
    // The first form that can be made (M4A needs FFmpeg, which may be missing).
    for (const std::string& form : wanted) {
        std::string why;
        const std::string made = audioAs(recording, form, why);
        if (!made.empty()) return made;
        if (error.empty()) error = why;
    }
    return {};
}

void Uploader::takeRecordings() {
    const Clock::time_point now = Clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const bool isWritten = written(it->call.recording);
        // The end of a moved call that goes on comes just after its file is
        // written: a moment for it before the file is taken alone.
        if (isWritten && it->movedOn &&
            (it->seen == Clock::time_point{} || now - it->seen < options_.movedSettle)) {
            if (it->seen == Clock::time_point{}) it->seen = now;
            ++it;
            continue;
        }
        if (isWritten) {
            it->call.audioMs = std::max<std::int64_t>(0, soundFileMs(it->call.recording));
            std::string error;
            const std::string audio = audioFor(it->call.recording, error);
            // Under the sender's lock: its recount of the queue must not fall
            // between the add and the count, or a call is counted twice.
            std::unique_lock<std::mutex> g(queueLock_);
            if (!audio.empty() && queue_.add(it->call, audio, wallSeconds(), error, it->held)) {
                ++queued_;
                g.unlock();
                taken_.insert(it->call.recording);
                takenOrder_.push_back(it->call.recording);
                if (takenOrder_.size() > kTakenKept) {
                    taken_.erase(takenOrder_.front());
                    takenOrder_.pop_front();
                }
            } else {
                ++failed_;
                queue_.release(it->held);
                g.unlock();
                if (report_) report_(std::string(name()) + ": " + error);
            }
            it = waiting_.erase(it);
        } else if (now - it->since > options_.recordingWait) {
            // Never written: the recorder has said why.
            std::lock_guard<std::mutex> g(queueLock_);
            queue_.release(it->held);
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

void Uploader::keepWithinLimits() {
    if (!options_.maxAgeSeconds && !options_.maxBytes) return;
    const Clock::time_point now = Clock::now();
    if (lastTrim_ != Clock::time_point{} && now - lastTrim_ < kTrimInterval &&
        !(options_.maxBytes && queued_.load() > 0))
        return;
    lastTrim_ = now;
    std::unique_lock<std::mutex> g(queueLock_);
    const std::size_t dropped =
        queue_.trim(wallSeconds(), options_.maxAgeSeconds, options_.maxBytes);
    if (!dropped) return;
    failed_ += dropped;
    queued_ = queue_.size();
    g.unlock();
    if (!limitsTold_ && report_) {
        limitsTold_ = true;
        report_(std::string(name()) + ": the queue is over its limits (TRACKUPLOADKEEP), " +
                std::to_string(dropped) + " of its oldest calls dropped");
    }
}

void Uploader::sendOne() {
    std::vector<UploadJob> jobs;
    {
        std::lock_guard<std::mutex> g(queueLock_);
        jobs = queue_.jobs();
        queued_ = jobs.size();
    }
    if (jobs.empty()) return;
    const UploadJob& job = jobs.front();
    const UploadOutcome o = service_->send(job, http_);
    if (stopNow_.load() && o.result == UploadResult::retry) return;  // cut short at the end
    const std::string call = std::string(job.call.kind == 'P' ? "patch " : "group ") +
                             systemText(job.call.destination) + " at " +
                             isoTimeMs(job.call.startMs);
    switch (o.result) {
        case UploadResult::accepted:
        case UploadResult::refused: {
            std::lock_guard<std::mutex> g(queueLock_);
            // Gone already when the queue's limits took it meanwhile.
            if (access((queue_.folder() + "/" + job.id + ".job").c_str(), F_OK) == 0) {
                queue_.remove(job);
                --queued_;
            }
        }
            pause_ = std::chrono::milliseconds(0);
            nextTry_ = Clock::now();
            if (failing_ && report_) report_(std::string(name()) + ": sending again");
            failing_ = false;
            if (o.result == UploadResult::accepted) {
                ++sent_;
            } else {
                ++failed_;
                // A wrong key refuses every call: said once for each kind of
                // answer (its status), the rest counted.
                const std::string kind = o.detail.substr(0, o.detail.find(':'));
                if (kind != lastRefusal_ && report_)
                    report_(std::string(name()) + ": refused the call of " + call + " (" +
                            o.detail + "); it is not sent again");
                lastRefusal_ = kind;
            }
            break;
        case UploadResult::retry:
            pause_ =
                pause_.count() == 0 ? options_.firstPause : std::min(pause_ * 2, options_.maxPause);
            nextTry_ = Clock::now() + pause_;
            if (!failing_ && report_)
                report_(std::string(name()) + ": cannot send (" + o.detail +
                        "); the calls wait in the queue and are tried again");
            failing_ = true;
            break;
    }
}

bool Uploader::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(lock_);
    return settled_.wait_for(lock, limit, [&] { return !owedLocked(); });
}

std::size_t Uploader::finish(std::chrono::milliseconds limit) {
    if (!intakeThread_.joinable()) return queued_.load();
    {
        std::unique_lock<std::mutex> lock(lock_);
        if (limit.count() > 0) settled_.wait_for(lock, limit, [&] { return !owedLocked(); });
        stopping_ = true;
    }
    stopNow_ = true;
    wake_.notify_all();
    sendWake_.notify_all();
    intakeThread_.join();
    sendThread_.join();
    // The recorder has finished its files by now: what it named goes on disk
    // for the next start, whatever the limit.
    for (Pending& p : inbox_) take(std::move(p));
    inbox_.clear();
    for (Pending& p : waiting_) p.movedOn = false;
    takeRecordings();
    // What is still not written stays held on disk for the next start.
    const std::size_t held = waiting_.size();
    waiting_.clear();
    waitingCount_ = 0;
    return queued_.load() + held;
}
