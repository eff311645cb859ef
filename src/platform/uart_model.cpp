/*
 * Turns register accesses into calls on a SerialLine, and modem-input changes on that line into
 * IRQs. mutex_ guards the register state, captureMutex_ serialises starting and stopping the
 * capture thread, and atomics carry that thread's progress. The thread loops on waitModemChange,
 * asks wantsModemInterrupt, and calls raiseIrq without holding either mutex, so a handler may use
 * the registers or ask for capture to stop.
 */
#include "platform/uart_model.h"

#include <chrono>
#include <cstdio>

#include "platform/interval_timer.h"
#include "platform/platform_messages.h"

namespace {

constexpr std::uint8_t kLcrDlab = 0x80;
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                       kMcrLoop = 0x10;

}  // namespace

UartModel::UartModel(int comNumber, int irq, std::shared_ptr<SerialLine> line)
    : com_(comNumber), irq_(irq), line_(std::move(line)) {
    // Starting from the present levels keeps the first modem-status read from reporting inputs
    // that were already on as changes.
    lastInputs_ = line_->modemInputs();
}

// The thread uses this object's members, and destroying a std::thread that is still joinable ends
// the program.
UartModel::~UartModel() {
    stopCapture();
}

LineFormat UartModel::format() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return applied_;
}

// Called with mutex_ held. The divisor counts down from 115200: the initial 12 gives 9600. An LCR
// of 0x1B gives 8 data bits, 1 stop bit and, from index 1 of the parity letters, E.
void UartModel::applyFormat() {
    LineFormat f;
    unsigned divisor = dll_ | (static_cast<unsigned>(dlm_) << 8);
    if (divisor == 0) return;  // baud 0 would hang up the line
    f.baud = static_cast<int>(115200 / divisor);
    f.dataBits = 5 + (lcr_ & 3);
    f.stopBits = (lcr_ & 4) ? 2 : 1;
    if (!(lcr_ & 0x08))
        f.parity = 'N';
    else
        f.parity = "OEMS"[(lcr_ >> 4) & 3];
    // Programs often rewrite LCR with the same value; only a real change reaches the line.
    // formatApplied_ lets the first format through even if it equals the default.
    if (formatApplied_ && f == applied_) return;
    applied_ = f;
    formatApplied_ = true;
    line_->configure(f);
}

// Called with mutex_ held. Reading consumes the change bits: when CTS rises, the first read gives
// 0x10 | 0x01 = 0x11 and the next gives 0x10. In loopback the inputs come from MCR instead of the
// line.
std::uint8_t UartModel::modemStatusLocked() {
    std::uint8_t in;
    if (mcr_ & kMcrLoop) {
        in = ((mcr_ & kMcrRts) ? msr::kCts : 0) | ((mcr_ & kMcrDtr) ? msr::kDsr : 0) |
             ((mcr_ & kMcrOut1) ? msr::kRi : 0) | ((mcr_ & kMcrOut2) ? msr::kDcd : 0);
    } else {
        in = line_->modemInputs() & 0xF0;
    }
    std::uint8_t changed = in ^ lastInputs_;
    std::uint8_t delta = 0;
    if (changed & msr::kCts) delta |= 0x01;
    if (changed & msr::kDsr) delta |= 0x02;
    if ((lastInputs_ & msr::kRi) && !(in & msr::kRi)) delta |= 0x04;  // trailing edge only
    if (changed & msr::kDcd) delta |= 0x08;
    lastInputs_ = in;
    return in | delta;
}

std::uint8_t UartModel::read(int offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (offset) {
        case 0:
            return (lcr_ & kLcrDlab) ? dll_ : 0;  // nothing is ever received
        case 1:
            return (lcr_ & kLcrDlab) ? dlm_ : ier_;
        case 2: {
            // A modem-status change pending while its interrupt is enabled shows as
            // interrupt 0; otherwise "no interrupt".
            bool pending = (ier_ & 0x08) && !(mcr_ & kMcrLoop) &&
                           ((line_->modemInputs() & 0xF0) != lastInputs_);
            // lastInputs_ is not updated here, so asking does not use up the change; a read of
            // offset 6 does.
            return pending ? 0x00 : 0x01;
        }
        case 3:
            return lcr_;
        case 4:
            return mcr_;
        case 5:
            return line_->canWrite() ? 0x60 : 0x00;
        case 6:
            return modemStatusLocked();
        case 7:
            return scratch_;
        default:
            return 0xFF;
    }
}

void UartModel::write(int offset, std::uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (offset) {
        case 0:
            if (lcr_ & kLcrDlab)
                dll_ = value;
            else
                line_->write(value);
            break;
        case 1:
            if (lcr_ & kLcrDlab)
                dlm_ = value;
            else
                ier_ = value & 0x0F;
            break;
        case 3:
            lcr_ = value;
            // The divisor is taken when the latch is closed, so a half-written
            // divisor never reaches the line.
            if (!(lcr_ & kLcrDlab)) applyFormat();
            break;
        case 4: {
            mcr_ = value & 0x1F;
            bool dtr = mcr_ & kMcrDtr, rts = mcr_ & kMcrRts;
            // The first MCR write is always passed on, since the line's actual state is not known
            // before it. Later writes that alter only OUT1, OUT2 or loopback do not touch the
            // line.
            if (!modemControlApplied_ || dtr != lastDtr_ || rts != lastRts_) {
                line_->setModemControl(dtr, rts);
                lastDtr_ = dtr;
                lastRts_ = rts;
                modemControlApplied_ = true;
            }
            break;
        }
        case 7:
            scratch_ = value;
            break;
        default:
            break;  // FIFO control, LSR and MSR writes are not modelled
    }
}

bool UartModel::wantsModemInterrupt() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return (ier_ & 0x08) && (mcr_ & kMcrOut2);
}

void UartModel::setCaptureRunning(bool run) {
    if (std::this_thread::get_id() == threadId_.load()) {
        // From the handler on the capture thread itself: it cannot wait for itself.
        if (!run) captureStop_.store(true);
        return;
    }
    if (run)
        startCapture();
    else
        stopCapture();
}

bool UartModel::captureRunning() const {
    // False as soon as a stop has been asked for, even if the thread has yet to finish.
    return !captureDone_.load() && !captureStop_.load();
}

void UartModel::startCapture() {
    std::lock_guard<std::mutex> lock(captureMutex_);
    if (captureGivenUp_.load() || !line_->present()) return;
    // A thread that ended by itself, or was told to stop by its own handler, is still joinable. It
    // must be joined here, because assigning over a joinable std::thread ends the program.
    if (thread_.joinable()) {
        if (!captureDone_.load() && !captureStop_.load()) return;  // already running
        captureStop_.store(true);
        while (!captureDone_.load()) {
            line_->interruptWait();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }
    captureStop_.store(false);
    // Must be false before the thread exists. Set later, it could overwrite the true of a thread
    // that finished quickly, and stopCapture would then loop for ever.
    captureDone_.store(false);
    thread_ = std::thread(&UartModel::captureLoop, this);
}

void UartModel::stopCapture() {
    std::lock_guard<std::mutex> lock(captureMutex_);
    if (!thread_.joinable()) return;
    captureStop_.store(true);
    // The wake-up is repeated: one that arrives just before the thread enters
    // its wait would otherwise be lost.
    while (!captureDone_.load()) {
        line_->interruptWait();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
    // Thread ids can be reused, so a stale one could make setCaptureRunning mistake another thread
    // for the capture thread.
    threadId_.store(std::thread::id());
}

void UartModel::captureLoop() {
    threadId_.store(std::this_thread::get_id());
    for (;;) {
        std::uint64_t ticks = 0;
        SerialLine::Wait r = line_->waitModemChange(ticks);
        // Tested before the result, so a change that arrives together with a stop raises no IRQ.
        if (captureStop_.load()) break;
        if (r == SerialLine::Wait::Changed) {
            if (wantsModemInterrupt()) {
                LatchTimeScope at(ticks);
                raiseIrq(irq_);
            }
            continue;
        }
        // A repeated wake-up from an earlier stop can still be latched in the line; without a stop
        // request the thread simply waits again.
        if (r == SerialLine::Wait::Stopped) continue;
        char text[512];
        if (r == SerialLine::Wait::Unsupported)
            std::snprintf(text, sizeof text,
                          "COM%d: %s cannot report modem-line changes (TIOCMIWAIT), so no slicer "
                          "edges are captured from it; many USB adapters lack this: use a built-in "
                          "serial port, or the audio input",
                          com_, line_->name().c_str());
        else
            std::snprintf(text, sizeof text,
                          "COM%d: waiting for modem-line changes on %s failed; slicer capture "
                          "stopped",
                          com_, line_->name().c_str());
        platformWarning(text);
        setSerialLineProblem(com_, text);
        // Nothing clears this flag, so startCapture refuses from here on and the warning is not
        // repeated at each interrupt enable.
        captureGivenUp_.store(true);
        break;
    }
    captureDone_.store(true);
}
