// Model of channel 0 of the PC's 8254 interval timer: it counts down at
// 1193182 Hz from a monotonic clock, reloads in mode 2 and can be latched.
#pragma once

#include <cstdint>
#include <mutex>

// Timer ticks (1193182 Hz) of the monotonic clock, or of the hand-driven clock
// that tests select.
std::uint64_t timerTicksNow();
void useManualTimerClock(bool manual);
void setManualTimerTicks(std::uint64_t ticks);

// The capture thread stamps a modem-line change with the moment it saw it: a latch
// made by the handler it runs then reads the count at that moment.
class LatchTimeScope {
  public:
    explicit LatchTimeScope(std::uint64_t ticks);
    ~LatchTimeScope();
    LatchTimeScope(const LatchTimeScope&) = delete;
    LatchTimeScope& operator=(const LatchTimeScope&) = delete;

  private:
    bool hadPrevious_;
    std::uint64_t previous_;
};

class IntervalTimer {
  public:
    // Port 0x43 (control) and 0x40 (channel 0 data). Channels 1 and 2 are not modelled.
    void writeControl(std::uint8_t value);
    void writeData(std::uint8_t value);
    std::uint8_t readData();

    // The count channel 0 shows at the given tick time (1..reload, 65536 as 0).
    std::uint16_t countAt(std::uint64_t ticks) const;
    std::uint32_t reload() const { return reload_; }
    int mode() const { return mode_; }
    void reset();

  private:
    std::uint64_t latchTime() const;

    mutable std::mutex mutex_;
    std::uint32_t reload_ = 65536;
    std::uint64_t loadTime_ = 0;
    int mode_ = 3;
    int access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool writeHigh_ = false;
    std::uint8_t pendingLow_ = 0;
    bool latched_ = false;
    std::uint16_t latchedCount_ = 0;
    bool readHigh_ = false;
};
