/*
 * Runs one thread that carries requests to a RigLink, with a mutex-guarded State shared between it
 * and the callers. tune() and setLevel() store a value, raise a generation number and signal
 * `changed`; run() wakes, opens the rig if needed, and performs one step at a time until nothing
 * is pending. The lock is dropped around the link calls and reports, so callers can add requests
 * meanwhile. The same condition variable tells waiting callers about progress, and finish() uses
 * it to drain, stop and then join or detach the thread.
 */
#include "scanner/rig_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// One thing the main thread asked for, by generation: a newer wish of the same
// kind replaces it, and it is done once `applied` has caught up with `wanted`.
struct Wish {
    // Each request raises `wanted`; `applied` takes the generation that was actually sent. If
    // request 5 arrives while 4 is being sent, the pair ends as 5 and 4, and the wish stays
    // pending.
    std::uint64_t wanted = 0;
    std::uint64_t applied = 0;
    bool pending() const { return wanted != applied; }
};

enum class StepKind { None, Frequency, Mode, Level };

struct Step {
    StepKind kind = StepKind::None;
    std::uint64_t generation = 0;
    std::uint64_t hz = 0;
    int level = 0;
    float value = 0.0f;
};

const char* levelName(int level) {
    return level == static_cast<int>(RigLevel::Volume) ? "volume" : "squelch";
}

}  // namespace

struct RigWorker::State {
    std::unique_ptr<RigLink> link;
    Report report;
    Options options;
    std::string description;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool exited = false;
    bool open = false;
    bool firstOpenDone = false;
    bool busy = false;  // inside a call to the link
    // Starts at the clock's epoch, so the first attempt to open is due at once.
    Clock::time_point nextOpen{};
    std::string lastProblem;  // not repeated while it stays the same

    std::uint64_t hz = 0;
    Wish frequency;
    bool modeNeeded = true;
    float levelValue[2] = {0.0f, 0.0f};
    Wish level[2];
    bool levelUnsupported[2] = {false, false};
    std::uint64_t tunes = 0;

    // Must agree with nextStep(): if this said true where nextStep() finds nothing, run() would
    // loop without ever sleeping.
    bool pending() const {
        if (frequency.pending()) return true;
        // FM is held back until a frequency has been asked for, so a rig nobody has tuned keeps
        // its mode.
        if (modeNeeded && frequency.wanted != 0) return true;
        for (int i = 0; i < 2; ++i)
            if (!levelUnsupported[i] && level[i].pending()) return true;
        return false;
    }

    // Frequency goes first, then mode, then levels, so a new call is tuned before lesser work. The
    // values are copied into the step because the shared ones may change once the lock is dropped.
    Step nextStep() const {
        Step s;
        if (frequency.pending()) {
            s.kind = StepKind::Frequency;
            s.generation = frequency.wanted;
            s.hz = hz;
        } else if (modeNeeded && frequency.wanted != 0) {
            s.kind = StepKind::Mode;
        } else {
            for (int i = 0; i < 2; ++i) {
                if (levelUnsupported[i] || !level[i].pending()) continue;
                s.kind = StepKind::Level;
                s.generation = level[i].wanted;
                s.level = i;
                s.value = levelValue[i];
                break;
            }
        }
        return s;
    }

    // Reports go out without the lock held: the callback may take locks of its own.
    void say(std::unique_lock<std::mutex>& lock, const std::string& text) {
        lock.unlock();
        if (report) report(text);
        lock.lock();
    }
    void problem(std::unique_lock<std::mutex>& lock, const std::string& text) {
        if (text == lastProblem) return;
        lastProblem = text;
        say(lock, text);
    }
};

namespace {

// Called and left with the lock held. `busy` marks the stretch where it is released, so that
// waiting callers do not take a rig in mid-call for an idle one.
void openRig(RigWorker::State& s, std::unique_lock<std::mutex>& lock) {
    s.busy = true;
    lock.unlock();
    std::string error;
    bool ok = s.link->open(error);
    lock.lock();
    s.busy = false;
    if (!ok) {
        s.nextOpen = Clock::now() + s.options.reopenInterval;
        s.problem(lock, s.description + ": cannot open (" + error + "), retrying");
        // Only now: whoever waits for the first attempt finds its report made.
        s.firstOpenDone = true;
        return;
    }
    s.firstOpenDone = true;
    s.open = true;
    // A reopened rig may have been retuned or reset meanwhile: bring it back to
    // everything that was asked for.
    s.frequency.applied = 0;
    s.modeNeeded = true;
    // Generations start at 1, so resetting `applied` to 0 makes pending again whatever was ever
    // requested, while a level never requested stays at 0 and 0 and is not sent. Unsupported
    // controls get another try too.
    for (int i = 0; i < 2; ++i) {
        s.level[i].applied = 0;
        s.levelUnsupported[i] = false;
    }
    if (!s.lastProblem.empty()) {
        s.lastProblem.clear();
        s.say(lock, s.description + ": answers again");
    }
}

void closeRig(RigWorker::State& s, std::unique_lock<std::mutex>& lock) {
    s.busy = true;
    lock.unlock();
    s.link->close();
    lock.lock();
    s.busy = false;
    s.open = false;
}

void perform(RigWorker::State& s, std::unique_lock<std::mutex>& lock, const Step& step) {
    s.busy = true;
    lock.unlock();
    std::string error;
    RigResult r = RigResult::Done;
    switch (step.kind) {
        case StepKind::Frequency:
            r = s.link->setFrequency(step.hz, error);
            break;
        case StepKind::Mode:
            r = s.link->setFmMode(error);
            break;
        case StepKind::Level:
            r = s.link->setLevel(static_cast<RigLevel>(step.level), step.value, error);
            break;
        case StepKind::None:
            break;
    }
    lock.lock();
    s.busy = false;

    // The wish is not marked as applied here; openRig() will queue it again along with the others.
    // The interval is counted from the end of closing, which may itself be slow.
    if (r == RigResult::Lost) {
        closeRig(s, lock);
        s.nextOpen = Clock::now() + s.options.reopenInterval;
        s.problem(lock, s.description + ": no answer (" + error + "), retrying");
        return;
    }
    char text[160];
    switch (step.kind) {
        case StepKind::Frequency:
            // Takes the step's own generation, not the current `wanted`, which a newer tune() may
            // have raised during the call. A refused frequency is marked as well, otherwise the
            // loop would send it again without end.
            s.frequency.applied = step.generation;
            if (r == RigResult::Done) {
                ++s.tunes;
            } else {
                std::snprintf(text, sizeof text, ": refused %.4f MHz (",
                              static_cast<double>(step.hz) / 1e6);
                s.problem(lock, s.description + text + error + ")");
            }
            break;
        case StepKind::Mode:
            // A rig without FM is still tuned; one that refuses it is told once.
            s.modeNeeded = false;
            if (r == RigResult::Rejected)
                s.problem(lock, s.description + ": refused FM (" + error + ")");
            break;
        case StepKind::Level:
            s.level[step.level].applied = step.generation;
            if (r == RigResult::Unsupported) {
                // Keeps pending() and nextStep() from considering this level until the rig is
                // reopened, even when new values are set.
                s.levelUnsupported[step.level] = true;
                s.problem(lock, s.description + ": has no " + levelName(step.level) + " control");
            } else if (r == RigResult::Rejected) {
                s.problem(lock, s.description + ": refused the " + levelName(step.level) +
                                    " level (" + error + ")");
            }
            break;
        case StepKind::None:
            break;
    }
}

// The shared pointer is taken by value so that the state outlives the RigWorker if finish() has to
// detach this thread.
void run(std::shared_ptr<RigWorker::State> state) {
    RigWorker::State& s = *state;
    std::unique_lock<std::mutex> lock(s.mutex);
    // `stop` is only looked at between steps: a call already inside the link runs to its end, and
    // wishes still pending then are dropped.
    while (!s.stop) {
        if (!s.open) {
            if (Clock::now() < s.nextOpen) {
                // Only a stop ends this wait early; new wishes do not bring the next attempt
                // forward.
                s.changed.wait_until(lock, s.nextOpen, [&] { return s.stop; });
                continue;
            }
            openRig(s, lock);
        } else {
            Step step = s.nextStep();
            if (step.kind == StepKind::None) {
                s.changed.notify_all();  // idle: finish() and waitIdle() may be waiting
                // Testing the condition under the lock means a wish made just before the wait is
                // not missed.
                s.changed.wait(lock, [&] { return s.stop || s.pending(); });
                continue;
            }
            perform(s, lock, step);
        }
        s.changed.notify_all();
    }
    // The rig is closed before `exited` is set, so a successful join in finish() means the link is
    // already shut.
    if (s.open) closeRig(s, lock);
    s.exited = true;
    s.changed.notify_all();
}

}  // namespace

RigWorker::RigWorker(std::unique_ptr<RigLink> link, Report report)
    : RigWorker(std::move(link), std::move(report), Options{}) {}

RigWorker::RigWorker(std::unique_ptr<RigLink> link, Report report, Options options)
    : state_(std::make_shared<State>()) {
    // Read before the link is moved from, and before the thread starts, so that it cannot overlap
    // a call made by the worker.
    state_->description = link->description();
    state_->link = std::move(link);
    state_->report = std::move(report);
    state_->options = options;
    // Started last, since the thread uses all the fields filled above.
    thread_ = std::thread(run, state_);
}

RigWorker::~RigWorker() {
    finish(std::chrono::milliseconds(500));
}

void RigWorker::tune(std::uint64_t hz) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The value and its generation change under one lock, so the worker cannot pair a new number
    // with an old frequency.
    state_->hz = hz;
    ++state_->frequency.wanted;
    state_->changed.notify_all();
}

void RigWorker::setLevel(RigLevel level, float value) {
    // The enum value is the array index: Volume is 0 and Squelch 1.
    int i = static_cast<int>(level);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->levelValue[i] = std::clamp(value, 0.0f, 1.0f);
    ++state_->level[i].wanted;
    state_->changed.notify_all();
}

// True means the attempt has ended, not that it succeeded; isOpen() tells which.
bool RigWorker::waitFirstOpen(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->firstOpenDone; });
}

bool RigWorker::waitIdle(std::chrono::milliseconds limit) {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // A rig that is not open never counts as idle, so with an unreachable rig this runs to the
    // limit and returns false.
    return s.changed.wait_for(lock, limit, [&] { return s.open && !s.busy && !s.pending(); });
}

void RigWorker::finish(std::chrono::milliseconds limit) {
    // The thread can be joined or detached only once, so the destructor's call does nothing after
    // an explicit finish(). The flag is not covered by the mutex, so calls must come from one
    // thread.
    if (finished_) return;
    finished_ = true;
    State& s = *state_;
    auto deadline = Clock::now() + limit;
    bool exited;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        // A rig that is not open is not waited for: the wishes would only reach
        // it after the next attempt to open it.
        s.changed.wait_until(lock, deadline, [&] { return !s.busy && (!s.open || !s.pending()); });
        s.stop = true;
        s.changed.notify_all();
        // Closing takes a call to the rig too; give it a moment even when the
        // limit is used up.
        auto closeBy = std::max(deadline, Clock::now() + std::chrono::milliseconds(100));
        // With a limit of 2000 ms of which 300 went on draining, up to 1700 ms remain for closing;
        // with all of it spent, 100 ms do.
        exited = s.changed.wait_until(lock, closeBy, [&] { return s.exited; });
    }
    // One of the two must happen, because destroying a std::thread that is still joinable
    // terminates the program.
    if (exited)
        thread_.join();
    else
        thread_.detach();
}

bool RigWorker::isOpen() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->open;
}

std::uint64_t RigWorker::tunesDone() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->tunes;
}
