/*
 * Computes the timer's count on demand from elapsed ticks instead of running a counter. Control
 * writes set the byte access and mode or latch the count, data writes set the reload value and its
 * start time, and reads hand the count out byte by byte. The tick source is the monotonic clock or
 * a hand-set value, and LatchTimeScope can fix the moment that reads on its own thread use.
 */
#include "platform/interval_timer.h"

#include <atomic>
#include <ctime>

#include "platform/timer_rate.h"

namespace {

std::atomic<bool> manualClock{false};
std::atomic<std::uint64_t> manualTicks{0};
thread_local bool haveLatchTime = false;
thread_local std::uint64_t latchTicks = 0;

}  // namespace

std::uint64_t timerTicksNow() {
    if (manualClock.load(std::memory_order_acquire)) return manualTicks.load();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 128 bits because the product with the tick rate would overflow 64 bits after about 4.3 hours
    // of clock time.
    unsigned __int128 ns = static_cast<unsigned __int128>(ts.tv_sec) * 1000000000u + ts.tv_nsec;
    return static_cast<std::uint64_t>(ns * kTimerTicksPerSecond / 1000000000u);
}

void useManualTimerClock(bool manual) {
    manualClock.store(manual, std::memory_order_release);
}
void setManualTimerTicks(std::uint64_t ticks) {
    manualTicks.store(ticks);
}

// Keeps the previous state so that scopes can nest; the destructor puts it back. The variables are
// thread-local, so other threads go on reading the clock.
LatchTimeScope::LatchTimeScope(std::uint64_t ticks)
    : hadPrevious_(haveLatchTime), previous_(latchTicks) {
    haveLatchTime = true;
    latchTicks = ticks;
}

LatchTimeScope::~LatchTimeScope() {
    haveLatchTime = hadPrevious_;
    latchTicks = previous_;
}

std::uint64_t IntervalTimer::latchTime() const {
    return haveLatchTime ? latchTicks : timerTicksNow();
}

void IntervalTimer::writeControl(std::uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if ((value >> 6) != 0) return;  // channels 1, 2 and read-back are not modelled
    int access = (value >> 4) & 3;
    if (access == 0) {
        // Counter latch: the count of this moment is held until read out.
        if (!latched_) {
            latchedCount_ = countAt(latchTime());
            latched_ = true;
            readHigh_ = false;
        }
        return;
    }
    // Bits 4-5 are the access and bits 1-3 the mode: 0x34 gives access 3 and mode 2. Half-finished
    // byte pairs and a held latch are dropped below.
    access_ = access;
    mode_ = (value >> 1) & 7;
    if (mode_ > 5) mode_ -= 4;  // modes 6 and 7 are 2 and 3
    writeHigh_ = false;
    readHigh_ = false;
    latched_ = false;
}

void IntervalTimer::writeData(std::uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t count;
    // With access 3 the low byte waits for the high one: 0x00 then 0x10 loads 0x1000, 4096. The
    // old count runs on until then.
    if (access_ == 3 && !writeHigh_) {
        pendingLow_ = value;
        writeHigh_ = true;
        return;
    }
    if (access_ == 3)
        count = pendingLow_ | (static_cast<std::uint32_t>(value) << 8);
    else if (access_ == 1)
        count = value;
    else
        count = static_cast<std::uint32_t>(value) << 8;
    writeHigh_ = false;
    // A count of 0 stands for the full 65536, which also keeps countAt from dividing by zero.
    reload_ = count == 0 ? 65536 : count;
    loadTime_ = timerTicksNow();
}

std::uint8_t IntervalTimer::readData() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a latch each call computes the count afresh, so the two bytes can belong to
    // different moments; latch first to read a matching pair.
    std::uint16_t count = latched_ ? latchedCount_ : countAt(latchTime());
    std::uint8_t byte;
    if (access_ == 1) {
        byte = count & 0xFF;
        latched_ = false;
    } else if (access_ == 2) {
        byte = count >> 8;
        latched_ = false;
    } else if (!readHigh_) {
        byte = count & 0xFF;
        readHigh_ = true;
    } else {
        byte = count >> 8;
        readHigh_ = false;
        // With access 3 the latch is held until the high byte has gone out.
        latched_ = false;
    }
    return byte;
}

// Takes no lock: writeControl and readData call it with mutex_ held, and std::mutex cannot be
// locked twice by one thread.
std::uint16_t IntervalTimer::countAt(std::uint64_t ticks) const {
    // Mode 2 counts reload, reload-1, ..., 1, then reloads; the other modes are
    // shown the same way, which is all the program needs of them.
    std::uint64_t elapsed = ticks >= loadTime_ ? ticks - loadTime_ : 0;
    // With reload 4096, 0 ticks show 4096, 4095 show 1 and 4096 show 4096 again.
    std::uint32_t count = reload_ - static_cast<std::uint32_t>(elapsed % reload_);
    return static_cast<std::uint16_t>(count);  // 65536 shows as 0
}

void IntervalTimer::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    reload_ = 65536;
    loadTime_ = timerTicksNow();
    mode_ = 3;
    access_ = 3;
    writeHigh_ = readHigh_ = latched_ = false;
}
