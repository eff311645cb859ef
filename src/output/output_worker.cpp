#include "output/output_worker.h"

#include <algorithm>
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
    int hurry = 0;  // finish() or waitIdle() waits: a block is not gathered
    std::deque<OutputItem> block;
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
            s.wake.notify_one();  // a writer gathering a block takes it now
            s.settled.wait(lock, [&] { return s.queue.size() < s.options.capacity || s.stopping; });
            if (s.stopping) return false;
        } else {
            // A state topic's latest text is never what is lost (the broker
            // keeps it for whoever asks later): it takes the place of its own
            // older text still waiting, else of the oldest event.
            if (item.state) {
                auto older = std::find_if(
                    s.queue.rbegin(), s.queue.rend(),
                    [&](const OutputItem& q) { return q.state && q.topic == item.topic; });
                if (older != s.queue.rend()) {
                    *older = std::move(item);
                    return true;
                }
            }
            auto event = item.state ? std::find_if(s.queue.begin(), s.queue.end(),
                                                   [](const OutputItem& q) { return !q.state; })
                                    : s.queue.end();
            const bool kept = event != s.queue.end();
            if (kept) {
                s.queue.erase(event);
                s.queue.push_back(std::move(item));
            }
            ++s.dropped;
            const bool tell = !s.lossReported;
            s.lossReported = true;
            lock.unlock();
            if (tell && s.report) s.report(s.options.name + ": falling behind, events dropped");
            return kept;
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

// After a write of `items` items: the counts, and a failure or recovery told.
void counted(OutputWorker::State& s, std::unique_lock<std::mutex>& lock, bool ok,
             std::uint64_t items, const std::string& error) {
    std::string told;
    if (ok) {
        s.written += items;
        if (s.failing) told = s.options.name + ": writing again";
        s.failing = false;
    } else {
        s.dropped += items;
        if (!s.failing) told = s.options.name + ": events lost (" + error + ")";
        s.failing = true;
    }
    if (!told.empty() && s.report) {
        lock.unlock();
        s.report(told);
        lock.lock();
    }
}

// Gathers what comes within the gather time of the first item waiting (less
// when someone waits for the writes or the queue is full), then writes it all:
// consecutive items of one topic joined, up to blockBytes a write.
void writeBlock(OutputWorker::State& s, std::unique_lock<std::mutex>& lock) {
    s.wake.wait_for(lock, s.options.gather, [&] {
        return s.stopping || s.hurry > 0 || s.queue.size() >= s.options.capacity;
    });
    s.block.swap(s.queue);
    s.writing = true;
    const bool hadLoss = s.lossReported;
    s.lossReported = false;
    const std::uint64_t lost = s.dropped - s.droppedReported;
    s.droppedReported = s.dropped;
    lock.unlock();
    s.settled.notify_all();  // room for a main thread waiting for it
    if (hadLoss && s.report)
        s.report(s.options.name + ": keeping up again, " + std::to_string(lost) +
                 " events dropped");

    OutputWriter& w = *s.writer;
    OutputItem joined;
    std::uint64_t items = 0;
    auto flush = [&] {
        if (items == 0) return;
        std::string error;
        const bool ok = w.write(joined, error);
        lock.lock();
        counted(s, lock, ok, items, error);
        lock.unlock();
        joined.text.clear();
        items = 0;
    };
    for (OutputItem& item : s.block) {
        if (items > 0 && (item.topic != joined.topic || item.retain != joined.retain ||
                          item.state != joined.state ||
                          joined.text.size() + item.text.size() > s.options.blockBytes))
            flush();
        if (items == 0) {
            joined.topic = item.topic;
            joined.retain = item.retain;
            joined.state = item.state;
        }
        joined.text += item.text;
        ++items;
    }
    flush();
    s.block.clear();
    lock.lock();
    s.writing = false;
}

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
        if (s.options.gather.count() > 0) {
            writeBlock(s, lock);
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
        lock.lock();
        s.writing = false;
        counted(s, lock, ok, 1, error);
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
    ++s.hurry;
    s.wake.notify_all();
    const bool idle =
        s.settled.wait_for(lock, limit, [&] { return (s.queue.empty() && !s.writing) || s.done; });
    --s.hurry;
    return idle;
}

void OutputWorker::finish(std::chrono::milliseconds limit) {
    if (finished_) return;
    finished_ = true;
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    ++s.hurry;
    s.wake.notify_all();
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
