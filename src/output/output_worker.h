// The base of every output that can be slow (a disk, a network): the main thread
// hands it ready-made items and never waits; a thread of its own writes them.
// The queue is bounded: when the writer falls behind, new items are dropped and
// counted, and the loss is reported once, and again when the writer keeps up. A
// failing write is reported once and again when writing works, as the rig worker
// does for a rig.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

struct OutputItem {
    std::string text;
    std::string topic;  // where it goes: a file's name, a topic
    bool retain = false;
    // A network output's state topic: the broker keeps the latest text and is
    // given "offline" for it should this program vanish.
    bool state = false;
};

// What an output does on its thread. The worker holds it by a shared pointer, so a
// writer stuck in a write at exit can be left behind without harm.
class OutputWriter {
  public:
    virtual ~OutputWriter() = default;
    // False when the item could not be written; `error` then says why.
    virtual bool write(const OutputItem& item, std::string& error) = 0;
    // The queue has run empty (flush what is buffered).
    virtual void idle() {}
    // How long the thread may sleep before tick() (a network output keeps its
    // connection alive there).
    virtual std::chrono::milliseconds tickInterval() const { return std::chrono::hours(1); }
    virtual void tick() {}
    // Last, on the thread, when the worker finishes.
    virtual void close() {}
};

class OutputWorker {
  public:
    using Report = std::function<void(const std::string&)>;
    struct Options {
        std::string name;  // begins every report
        std::size_t capacity = 8192;
        // A replay is read as fast as it can be, and its outputs must be the same
        // on every run: the main thread then waits for room instead of dropping.
        bool waitWhenFull = false;
        // Zero: each item is written as it comes. Else the items that come within
        // this long of the first one waiting are written together, those of one
        // topic joined into one write of at most blockBytes (whole items only),
        // so a stream of small lines costs a write and a wake-up per block
        // instead of per line. finish() and waitIdle() do not wait for it.
        std::chrono::milliseconds gather{0};
        std::size_t blockBytes = 32768;
    };

    // Starts the thread. Reports are made on the worker's thread, except the first
    // report of a loss, made by push().
    OutputWorker(Options options, std::shared_ptr<OutputWriter> writer, Report report);
    // finish() with a short limit if it has not run.
    ~OutputWorker();
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;

    // Main thread; never blocks unless waitWhenFull. False when the item was dropped.
    bool push(OutputItem item);
    // Lets the queue drain for at most `limit`, then ends the thread. A writer still
    // stuck after that is left behind.
    void finish(std::chrono::milliseconds limit);
    // Waits until everything pushed so far has been written or dropped.
    bool waitIdle(std::chrono::milliseconds limit);

    // Items dropped: the queue was full, or the write failed.
    std::uint64_t dropped() const;
    std::uint64_t written() const;
    const std::string& name() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool finished_ = false;
};
