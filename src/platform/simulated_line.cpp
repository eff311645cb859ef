/*
 * Stands in for a serial line so that modem-input changes can be scripted and output examined.
 * scheduleInputs queues changes, the capture thread takes them one at a time through
 * waitModemChange, and waitDelivered lets the scheduling thread wait for the queue to run dry. One
 * mutex guards all changing state, and one condition variable serves both directions, so its waits
 * test their own predicate.
 */
#include "platform/simulated_line.h"

#include <chrono>

void SimulatedLine::setInputs(std::uint8_t inputs) {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_ = inputs;
}

void SimulatedLine::scheduleInputs(std::uint64_t atTicks, std::uint8_t inputs) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({atTicks, inputs});
    cv_.notify_all();
}

// An empty queue is not enough: the last change may still be in its handler. inFlight_ falls only
// when the capture thread enters waitModemChange again, so this relies on that thread looping
// back.
bool SimulatedLine::waitDelivered(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return pending_.empty() && inFlight_ == 0; });
}

void SimulatedLine::setAcceptsBytes(bool accepts) {
    std::lock_guard<std::mutex> lock(mutex_);
    accepts_ = accepts;
}

// Looked at only on entry to waitModemChange; a thread already blocked there is not woken by this
// call.
void SimulatedLine::setWaitSupported(bool supported) {
    std::lock_guard<std::mutex> lock(mutex_);
    waitSupported_ = supported;
}

std::vector<std::uint8_t> SimulatedLine::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

LineFormat SimulatedLine::format() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

int SimulatedLine::configureCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configureCount_;
}

bool SimulatedLine::dtr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dtr_;
}

bool SimulatedLine::rts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rts_;
}

void SimulatedLine::configure(const LineFormat& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = f;
    ++configureCount_;
}

void SimulatedLine::setModemControl(bool dtr, bool rts) {
    std::lock_guard<std::mutex> lock(mutex_);
    dtr_ = dtr;
    rts_ = rts;
}

std::uint8_t SimulatedLine::modemInputs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_;
}

bool SimulatedLine::canWrite() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepts_;
}

bool SimulatedLine::write(std::uint8_t byte) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!accepts_) {
        ++dropped;
        return false;
    }
    written_.push_back(byte);
    return true;
}

SerialLine::Wait SimulatedLine::waitModemChange(std::uint64_t& eventTicks) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The capture thread comes back here after its handler returned.
    if (inFlight_ > 0) {
        --inFlight_;
        cv_.notify_all();
    }
    if (!waitSupported_) return Wait::Unsupported;
    // interrupted_ is a latch, so an interrupt that arrives before the wait begins still ends it.
    // It also wins over queued changes, which stay in the queue for a later call.
    cv_.wait(lock, [&] { return interrupted_ || !pending_.empty(); });
    if (interrupted_) {
        interrupted_ = false;
        return Wait::Stopped;
    }
    Change c = pending_.front();
    pending_.pop_front();
    inputs_ = c.inputs;
    eventTicks = c.ticks;
    ++inFlight_;
    return Wait::Changed;
}

void SimulatedLine::interruptWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    cv_.notify_all();
}
