#include "output/output_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct OutputWorker::State {
    Options options;
    std::shared_ptr<OutputWriter> writer;
    Report report;
    std::mutex mutex;
    std::condition_variable wake;     // the writer: work, or the end
    std::condition_variable settled;  // the main thread: room, or all written
    std::deque<OutputItem> queue;
    bool writing = false;
    bool stopping = false;
    bool done = false;
    std::uint64_t dropped = 0;
    std::uint64_t written = 0;
    std::uint64_t droppedReported = 0;  // dropped when the loss was last told
    bool lossReported = false;
    bool failing = false;
};

namespace {
void run(const std::shared_ptr<OutputWorker::State>& state);
}

OutputWorker::OutputWorker(Options options, std::shared_ptr<OutputWriter> writer, Report report)
    : state_(std::make_shared<State>()) {
    if (options.capacity == 0) options.capacity = 1;
    state_->options = std::move(options);
    state_->writer = std::move(writer);
    state_->report = std::move(report);
    thread_ = std::thread([s = state_] { run(s); });
}

OutputWorker::~OutputWorker() {
    if (!finished_) finish(std::chrono::milliseconds(500));
}

bool OutputWorker::push(OutputItem item) {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.stopping) return false;
    if (s.queue.size() >= s.options.capacity) {
        if (s.options.waitWhenFull) {
            s.settled.wait(lock, [&] { return s.queue.size() < s.options.capacity || s.stopping; });
            if (s.stopping) return false;
        } else {
            ++s.dropped;
            if (!s.lossReported) {
                s.lossReported = true;
                lock.unlock();
                if (s.report) s.report(s.options.name + ": falling behind, events dropped");
            }
            return false;
        }
    }
    const bool wasEmpty = s.queue.empty();
    s.queue.push_back(std::move(item));
    lock.unlock();
    // Only a writer with nothing to do sleeps.
    if (wasEmpty) s.wake.notify_one();
    return true;
}

namespace {

void run(const std::shared_ptr<OutputWorker::State>& state) {
    OutputWorker::State& s = *state;
    OutputWriter& w = *s.writer;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        if (s.queue.empty()) {
            if (s.stopping) break;
            lock.unlock();
            w.idle();
            lock.lock();
            s.settled.notify_all();
            if (s.queue.empty() && !s.stopping) {
                const bool woken = s.wake.wait_for(lock, w.tickInterval(),
                                                   [&] { return !s.queue.empty() || s.stopping; });
                if (!woken) {
                    lock.unlock();
                    w.tick();
                    lock.lock();
                }
            }
            continue;
        }
        OutputItem item = std::move(s.queue.front());
        s.queue.pop_front();
        s.writing = true;
        const bool roomMade = s.queue.size() + 1 == s.options.capacity;
        std::string recovered;
        if (s.lossReported && s.queue.empty()) {
            s.lossReported = false;
            recovered = s.options.name + ": keeping up again, " +
                        std::to_string(s.dropped - s.droppedReported) + " events dropped";
            s.droppedReported = s.dropped;
        }
        lock.unlock();
        if (roomMade) s.settled.notify_all();
        if (!recovered.empty() && s.report) s.report(recovered);

        std::string error;
        const bool ok = w.write(item, error);
        std::string told;
        lock.lock();
        s.writing = false;
        if (ok) {
            ++s.written;
            if (s.failing) told = s.options.name + ": writing again";
            s.failing = false;
        } else {
            ++s.dropped;
            if (!s.failing) told = s.options.name + ": events lost (" + error + ")";
            s.failing = true;
        }
        if (!told.empty() && s.report) {
            lock.unlock();
            s.report(told);
            lock.lock();
        }
    }
    lock.unlock();
    w.close();
    lock.lock();
    s.done = true;
    s.settled.notify_all();
}

}  // namespace

bool OutputWorker::waitIdle(std::chrono::milliseconds limit) {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.settled.wait_for(lock, limit,
                              [&] { return (s.queue.empty() && !s.writing) || s.done; });
}

void OutputWorker::finish(std::chrono::milliseconds limit) {
    if (finished_) return;
    finished_ = true;
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.settled.wait_for(lock, limit, [&] { return (s.queue.empty() && !s.writing) || s.done; });
    s.stopping = true;
    s.dropped += s.queue.size();
    s.queue.clear();
    s.wake.notify_all();
    s.settled.notify_all();
    const bool ended = s.settled.wait_for(lock, limit, [&] { return s.done; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

std::uint64_t OutputWorker::dropped() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->dropped;
}

std::uint64_t OutputWorker::written() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->written;
}

const std::string& OutputWorker::name() const {
    return state_->options.name;
}
