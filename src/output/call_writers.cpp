#include "output/call_writers.h"

namespace {
// Live audio is decided this long after it comes: the control channel says
// that a call ended a little after its last audio was captured.
constexpr std::int64_t kHoldbackUs = 500000;
}  // namespace

CallWriters::CallWriters(const RecordSettings& settings, Warn warn)
    : settings_(settings),
      warn_(std::move(warn)),
      retention_(settings.folder, settings.keepDays, settings.keepBytes) {
    settings_.keepDays = 0;  // the writers sweep nothing: sweep() does, for all
    settings_.keepBytes = 0;
    // At the highest rate a capture gives its calls (16 kHz at 2.4 MS/s; a
    // faster capture's calls are heard at most three times that).
    mostSamples_ = static_cast<std::size_t>(kQueueSeconds) * 48000;
    thread_ = std::thread(&CallWriters::run, this);
}

CallWriters::~CallWriters() {
    stop();
}

void CallWriters::push(Op op) {
    {
        std::lock_guard<std::mutex> g(lock_);
        queuedSamples_ += op.samples.size();
        ops_.push_back(std::move(op));
        ++handed_;
    }
    wake_.notify_one();
}

void CallWriters::open(std::uint64_t id, int sampleRate) {
    Op op;
    op.kind = Op::Open;
    op.id = id;
    op.rate = sampleRate;
    push(std::move(op));
}

bool CallWriters::audio(std::uint64_t id, std::int64_t timeUs, std::vector<std::int16_t> samples) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (queuedSamples_ + samples.size() > mostSamples_) return false;
    }
    Op op;
    op.kind = Op::Audio;
    op.id = id;
    op.timeUs = timeUs;
    op.samples = std::move(samples);
    push(std::move(op));
    return true;
}

void CallWriters::command(std::uint64_t id, WriterCommand c) {
    Op op;
    op.kind = Op::Command;
    op.id = id;
    op.command = std::move(c);
    push(std::move(op));
}

void CallWriters::abandon(std::uint64_t id) {
    Op op;
    op.kind = Op::Abandon;
    op.id = id;
    push(std::move(op));
}

void CallWriters::finish(std::uint64_t id) {
    Op op;
    op.kind = Op::Finish;
    op.id = id;
    push(std::move(op));
}

void CallWriters::sweep(std::int64_t t) {
    if (!retention_.active()) return;
    Op op;
    op.kind = Op::Sweep;
    op.timeUs = t;
    push(std::move(op));
}

bool CallWriters::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(lock_);
    const std::uint64_t target = handed_;
    return idle_.wait_for(g, limit, [&] { return handled_ >= target && !busy_; });
}

void CallWriters::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void CallWriters::handle(Op& op) {
    if (op.kind == Op::Sweep) {
        std::vector<std::string> busy;
        for (auto& [id, w] : writers_) busy.push_back(w->openPath());
        retention_.sweep(op.timeUs, busy);
        return;
    }
    if (op.kind == Op::Open) {
        writers_[op.id] = std::make_unique<RecordingWriter>(settings_, op.rate, kHoldbackUs, warn_);
        return;
    }
    const auto found = writers_.find(op.id);
    if (found == writers_.end()) return;
    RecordingWriter& w = *found->second;
    switch (op.kind) {
        case Op::Audio:
            w.audio(0, op.timeUs, op.samples.data(), op.samples.size(), false);
            break;
        case Op::Command:
            w.command(std::move(op.command));
            break;
        case Op::Abandon:
            w.abandon();
            break;
        case Op::Finish:
            w.finish();
            filesWritten_ += w.filesWritten();
            writers_.erase(found);
            break;
        default:
            break;
    }
}

void CallWriters::run() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait(g, [&] { return stopping_ || !ops_.empty(); });
        std::deque<Op> ops;
        ops.swap(ops_);
        const bool stop = stopping_;
        busy_ = true;
        g.unlock();
        std::size_t samples = 0;
        for (Op& op : ops) {
            samples += op.samples.size();
            handle(op);
        }
        if (stop) {
            for (auto& [id, w] : writers_) {
                w->finish();
                filesWritten_ += w->filesWritten();
            }
            writers_.clear();
        }
        g.lock();
        queuedSamples_ -= samples;
        busy_ = false;
        handled_ += ops.size();
        idle_.notify_all();
        if (stop && ops_.empty()) return;
    }
}
