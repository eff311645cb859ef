#include "platform/serial_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/interval_timer.h"
#include "platform/platform_messages.h"

namespace {

// The capture thread sits in TIOCMIWAIT; a signal without SA_RESTART is the one
// way to get it out again when the interrupt is switched off.
void wakeSignalHandler(int) {}

void installWakeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = wakeSignalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGURG, &sa, nullptr);
    });
}

bool pollWritable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLNVAL));
}

}  // namespace

namespace {
const struct {
    int baud;
    speed_t speed;
} kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
               {150, B150},       {200, B200},       {300, B300},       {600, B600},
               {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
               {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
               {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
}  // namespace

speed_t nearestSpeed(int baud) {
    speed_t best = B9600;
    long bestDiff = -1;
    for (const auto& e : kSpeeds) {
        long diff = std::labs(static_cast<long>(e.baud) - baud);
        if (bestDiff < 0 || diff < bestDiff) {
            bestDiff = diff;
            best = e.speed;
        }
    }
    return best;
}

int speedBaud(speed_t speed) {
    for (const auto& e : kSpeeds)
        if (e.speed == speed) return e.baud;
    return 9600;
}

std::chrono::microseconds drainLimit(int queued, int baud, int bitsPerChar) {
    constexpr int kUartFifo = 16;
    constexpr std::int64_t kDriverSlack = 20000;
    constexpr std::int64_t kMost = 2000000;
    if (queued < 0) queued = 0;
    if (baud <= 0) baud = 9600;
    std::int64_t us = static_cast<std::int64_t>(queued + kUartFifo) * bitsPerChar * 1000000 / baud;
    return std::chrono::microseconds(std::min(2 * us + kDriverSlack, kMost));
}

namespace {
std::atomic<std::int64_t> reopenIntervalMs{5000};
}  // namespace

std::chrono::milliseconds serialReopenInterval() {
    return std::chrono::milliseconds(reopenIntervalMs.load());
}

void setSerialReopenInterval(std::chrono::milliseconds interval) {
    reopenIntervalMs.store(interval.count() > 0 ? interval.count() : 1);
}

bool deviceGoneError(int err) {
    // EIO: hung up (adapter unplugged, pseudo-terminal master closed); ENXIO and
    // ENODEV: the device behind the node is gone; EBADF: the descriptor is.
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF;
}

TtyLine::TtyLine(int fd, std::string path, int comNumber)
    : fd_(fd), path_(std::move(path)), com_(comNumber) {
    installWakeSignal();
    if (tcgetattr(fd_, &saved_) == 0) haveSaved_ = true;
    applySettings(fd_);
}

TtyLine::~TtyLine() {
    if (haveSaved_ && !lost()) tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
}

void TtyLine::applySettings(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    // CLOCAL: writes must not wait for a carrier that a scanner never raises.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~HUPCL;
    if (haveFormat_) applyLineFormat(t, format_);
    tcsetattr(fd, TCSANOW, &t);
    if (haveModemControl_) {
        int on = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0);
        int off = (dtr_ ? 0 : TIOCM_DTR) | (rts_ ? 0 : TIOCM_RTS);
        if (on) ioctl(fd, TIOCMBIS, &on);
        if (off) ioctl(fd, TIOCMBIC, &off);
    }
}

std::string TtyLine::prefix() const {
    return com_ > 0 ? "COM" + std::to_string(com_) + ": " : std::string();
}

void TtyLine::failed(int err) {
    if (deviceGoneError(err)) markLost(err);
}

void TtyLine::markLost(int err) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (lost_.load()) return;
    // Let the device go: a replugged USB adapter gets its old name back only
    // once nobody holds the old one open. The descriptor's number stays valid.
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup3(null, fd_, O_CLOEXEC);
        ::close(null);
    }
    lost_.store(true, std::memory_order_release);
    nextTry_ = std::chrono::steady_clock::now() + serialReopenInterval();
    auto ms = serialReopenInterval().count();
    std::string every =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    std::string text = prefix() + "lost " + path_ + " (" + std::strerror(err) +
                       "); trying it again every " + every;
    platformWarning(text);
    if (com_ > 0) {
        problemBefore_ = serialLineProblem(com_);
        setSerialLineProblem(com_, text);
    }
}

bool TtyLine::reopenIfDue() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!lost_.load()) return true;
    auto t = std::chrono::steady_clock::now();
    if (t < nextTry_) return false;
    nextTry_ = t + serialReopenInterval();
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios probe;
    if (!isatty(fd) || tcgetattr(fd, &probe) != 0) {
        ::close(fd);
        return false;
    }
    applySettings(fd);
    ::dup3(fd, fd_, O_CLOEXEC);
    ::close(fd);
    lost_.store(false, std::memory_order_release);
    platformWarning(prefix() + path_ + " is back");
    if (com_ > 0) setSerialLineProblem(com_, problemBefore_);
    return true;
}

SerialLine::Wait TtyLine::waitForReopen() {
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        wake_.wait_until(lock, nextTry_, [&] { return wakeAsked_; });
        wakeAsked_ = false;
    }
    // Either way the capture loop comes round again: to wait on the device that
    // is back, to wait for the next try, or to see that it is asked to stop.
    reopenIfDue();
    return Wait::Stopped;
}

void applyLineFormat(termios& t, const LineFormat& f) {
    speed_t s = nearestSpeed(f.baud);
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    t.c_cflag |= f.dataBits == 5 ? CS5 : f.dataBits == 6 ? CS6 : f.dataBits == 7 ? CS7 : CS8;
    if (f.parity != 'N') t.c_cflag |= PARENB;
    if (f.parity == 'O' || f.parity == 'M') t.c_cflag |= PARODD;
    if (f.parity == 'M' || f.parity == 'S') t.c_cflag |= CMSPAR;
    if (f.stopBits == 2) t.c_cflag |= CSTOPB;
}

void TtyLine::drainOutput(const termios& current) {
    // tcdrain and TCSADRAIN wait without a time limit, and a line that stopped
    // must not stop the program: watch the queue empty instead, for as long as
    // its bytes can take at the old rate.
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
    int bits = 1 + 8 + 2;  // start, data and stop bits, at most
    if (current.c_cflag & PARENB) ++bits;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + drainLimit(queued, speedBaud(cfgetospeed(&current)), bits);
    while (queued > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
    }
    // The kernel's count leaves out the UART's own FIFO: wait for the transmitter
    // to be empty where the driver can tell, else for a full FIFO's time.
    for (;;) {
        unsigned lsr = 0;
        if (ioctl(fd_, TIOCSERGETLSR, &lsr) != 0) {
            auto fifo = drainLimit(0, speedBaud(cfgetospeed(&current)), bits) / 2;
            auto until = std::min(deadline, std::chrono::steady_clock::now() + fifo);
            std::this_thread::sleep_until(until);
            break;
        }
        if ((lsr & TIOCSER_TEMT) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void TtyLine::configure(const LineFormat& f) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        format_ = f;
        haveFormat_ = true;
    }
    if (lost()) return;  // put on the device when it is back
    termios t;
    if (tcgetattr(fd_, &t) != 0) return failed(errno);
    // Bytes still on their way were meant for the old rate (the PCR1000's rate
    // command goes out just before its switch).
    if (writtenSinceDrain_) drainOutput(t);
    writtenSinceDrain_ = false;
    applyLineFormat(t, f);
    tcsetattr(fd_, TCSANOW, &t);
}

void TtyLine::setModemControl(bool dtr, bool rts) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        dtr_ = dtr;
        rts_ = rts;
        haveModemControl_ = true;
    }
    if (lost()) return;
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on) ioctl(fd_, TIOCMBIS, &on);
    if (off) ioctl(fd_, TIOCMBIC, &off);
}

std::uint8_t TtyLine::modemInputs() {
    if (lost()) return 0;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) {
        failed(errno);
        return 0;
    }
    std::uint8_t m = 0;
    if (bits & TIOCM_CTS) m |= msr::kCts;
    if (bits & TIOCM_DSR) m |= msr::kDsr;
    if (bits & TIOCM_RNG) m |= msr::kRi;
    if (bits & TIOCM_CD) m |= msr::kDcd;
    return m;
}

bool TtyLine::canWrite() {
    // A lost line takes bytes at once and drops them, as an absent one does: a
    // sender must not wait on a device that is not there.
    if (lost() && !reopenIfDue()) return true;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    if (p.revents & (POLLERR | POLLHUP)) {
        // A hung-up terminal polls as in error: ask it whether it is still there.
        termios t;
        if (tcgetattr(fd_, &t) != 0 && deviceGoneError(errno)) {
            markLost(errno);
            return true;
        }
    }
    return (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLNVAL));
}

bool TtyLine::write(std::uint8_t byte) {
    if (lost() && !reopenIfDue()) {
        ++dropped;
        return false;
    }
    writtenSinceDrain_ = true;
    if (::write(fd_, &byte, 1) == 1) return true;
    failed(errno);
    ++dropped;
    return false;
}

SerialLine::Wait TtyLine::waitModemChange(std::uint64_t& eventTicks) {
    if (lost()) return waitForReopen();
    waiter_ = pthread_self();
    waiting_.store(true, std::memory_order_release);
    int r = ioctl(fd_, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG);
    int err = errno;
    // Stamp the change first: the handler's latch must see the moment it happened.
    eventTicks = timerTicksNow();
    waiting_.store(false, std::memory_order_release);
    if (r == 0) return Wait::Changed;
    if (err == EINTR) return Wait::Stopped;
    if (err == EINVAL || err == ENOTTY || err == ENOSYS || err == EOPNOTSUPP)
        return Wait::Unsupported;
    if (deviceGoneError(err)) {
        markLost(err);
        return Wait::Stopped;  // the capture goes on, waiting for the device
    }
    return Wait::Failed;
}

void TtyLine::interruptWait() {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        wakeAsked_ = true;
    }
    wake_.notify_all();
    if (waiting_.load(std::memory_order_acquire)) pthread_kill(waiter_, SIGURG);
}

PlainFileLine::~PlainFileLine() {
    ::close(fd_);
}

bool PlainFileLine::canWrite() {
    return pollWritable(fd_);
}

bool PlainFileLine::write(std::uint8_t byte) {
    const std::string prefix = com_ > 0 ? "COM" + std::to_string(com_) + ": " : std::string();
    if (::write(fd_, &byte, 1) == 1) {
        if (failing_) {
            failing_ = false;
            platformWarning(prefix + path_ + " takes the scanner's bytes again");
            if (com_ > 0) setSerialLineProblem(com_, "");
        }
        return true;
    }
    const int err = errno;
    ++dropped;
    if (!failing_) {
        failing_ = true;
        const std::string text = prefix + "writing " + path_ + " failed (" + std::strerror(err) +
                                 "); the scanner's bytes are dropped";
        platformWarning(text);
        if (com_ > 0) setSerialLineProblem(com_, text);
    }
    return false;
}

namespace {

std::mutex namedDevicesMutex;
std::string namedDevices[5];

// The device named for the port, else empty.
std::string namedSerialDevice(int comNumber) {
    if (comNumber < 1 || comNumber > 4) return {};
    std::lock_guard<std::mutex> lock(namedDevicesMutex);
    return namedDevices[comNumber];
}

}  // namespace

void nameSerialDevice(int comNumber, const std::string& path) {
    if (comNumber < 1 || comNumber > 4) return;
    std::lock_guard<std::mutex> lock(namedDevicesMutex);
    namedDevices[comNumber] = path;
}

std::string serialDevicePath(int comNumber) {
    std::string named = namedSerialDevice(comNumber);
    if (!named.empty()) return named;
    char dev[32];
    std::snprintf(dev, sizeof dev, "/dev/ttyS%d", comNumber - 1);
    return dev;
}

std::shared_ptr<SerialLine> openSerialLine(int comNumber) {
    std::string path = serialDevicePath(comNumber);
    bool fromSetting = !namedSerialDevice(comNumber).empty();

    auto unusable = [&](const std::string& why) -> std::shared_ptr<SerialLine> {
        char text[512];
        std::snprintf(text, sizeof text, "COM%d: cannot use %s (%s); bytes sent to it are dropped",
                      comNumber, path.c_str(), why.c_str());
        platformWarning(text);
        setSerialLineProblem(comNumber, text);
        return std::make_shared<NullLine>(path);
    };

    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    int fd;
    if (exists && S_ISFIFO(st.st_mode)) {
        // Read-write: the open does not wait for a reader, and a reader that goes
        // away cannot raise SIGPIPE; the pipe buffer bounds what is kept.
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    } else if (exists && S_ISREG(st.st_mode)) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    } else if (!exists && fromSetting && path.rfind("/dev/", 0) != 0) {
        // A named output file that does not exist yet: made, so that scanner
        // commands can be captured.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    } else {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return unusable(std::strerror(errno));
    if (isatty(fd)) {
        termios t;
        if (tcgetattr(fd, &t) != 0) {
            int err = errno;
            ::close(fd);
            return unusable(std::strerror(err));
        }
        return std::make_shared<TtyLine>(fd, path, comNumber);
    }
    return std::make_shared<PlainFileLine>(fd, path, comNumber);
}
