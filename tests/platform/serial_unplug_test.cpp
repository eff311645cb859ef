// A terminal line that goes away while in use, as a USB adapter does when it is
// unplugged: a pseudo-terminal whose master closes is hung up the same way.
// TRACKCOM names a symbolic link, so "plugging in again" is pointing it at a
// fresh pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hw/com_port.h"
#include "hw/edge_capture.h"
#include "platform/pc_devices.h"
#include "platform/platform_messages.h"
#include "platform/serial_device.h"
#include "platform/serial_line.h"
#include "startup/settings.h"
#include "support/test_support.h"

namespace {

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        int s;
        char name[128];
        if (openpty(&master, &s, name, nullptr, nullptr) != 0) return;
        fcntl(master, F_SETFL, O_NONBLOCK);
        slave = name;
        ::close(s);  // the line under test opens its own
    }
    ~Pty() { closeMaster(); }
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    std::string read() {
        std::string out;
        char buf[256];
        for (int tries = 0; tries < 200; ++tries) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, n);
                continue;
            }
            if (!out.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return out;
    }
};

int countContaining(const std::vector<std::string>& all, const std::string& part) {
    int n = 0;
    for (const auto& w : all)
        if (w.find(part) != std::string::npos) ++n;
    return n;
}

// Waits (bounded) until a warning containing `part` has been given.
bool waitForWarning(const std::string& part) {
    for (int i = 0; i < 2000; ++i) {
        if (countContaining(platformWarnings(), part) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Counts the capture thread's waits on the line it stands in front of.
class CountingLine : public SerialLine {
  public:
    explicit CountingLine(std::shared_ptr<SerialLine> inner) : inner_(std::move(inner)) {}
    void configure(const LineFormat& f) override { inner_->configure(f); }
    void setModemControl(bool d, bool r) override { inner_->setModemControl(d, r); }
    std::uint8_t modemInputs() override { return inner_->modemInputs(); }
    bool canWrite() override { return inner_->canWrite(); }
    bool write(std::uint8_t b) override { return inner_->write(b); }
    Wait waitModemChange(std::uint64_t& t) override {
        waiter = currentThreadId();
        ++waits;
        return inner_->waitModemChange(t);
    }
    void interruptWait() override { inner_->interruptWait(); }
    std::string name() const override { return inner_->name(); }
    std::atomic<long> waits{0};
    std::atomic<pid_t> waiter{0};

  private:
    std::shared_ptr<SerialLine> inner_;
};

}  // namespace

class SerialUnplugTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        resetPcDevices();
        clearPlatformWarnings();
        link = dir + "/scanner";
    }
    void TearDown() override {
        slicerPort = nullptr;
        resetPcDevices();
        setSerialReopenInterval(std::chrono::milliseconds(5000));
        nameSerialDevice(1, "");
        if (chdir("/") != 0) ADD_FAILURE();
        std::system(("rm -rf " + dir).c_str());
    }
    // The number of a closed pseudo-terminal is soon taken by a new one (of
    // another test, say), so the link goes with the device, as a USB node does.
    void unplug() { ::unlink(link.c_str()); }
    void pointAt(const Pty& p) {
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(p.slave.c_str(), link.c_str()), 0);
    }
    std::string dir, link;
};

TEST_F(SerialUnplugTest, WritesToALostLineAreDroppedWithOneMessageUntilItIsBack) {
    setSerialReopenInterval(std::chrono::milliseconds(20));
    auto first = std::make_unique<Pty>();
    ASSERT_GE(first->master, 0);
    pointAt(*first);
    nameSerialDevice(1, link.c_str());
    ComPort port(1, 4800.0);
    port.sendByte('A');
    EXPECT_EQ(first->read(), "A");

    first->closeMaster();
    unplug();
    for (int i = 0; i < 200; ++i) port.sendByte('x');
    auto w = platformWarnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "COM1: lost " + link + " (Input/output error); trying it again every 20 ms");
    EXPECT_EQ(serialLineProblem(1), w[0]);
    // Dropped by the line at once, not waited on as a stalled one would be.
    EXPECT_FALSE(port.lineGivenUp);

    Pty second;
    ASSERT_GE(second.master, 0);
    pointAt(second);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    port.sendByte('B');
    w = platformWarnings();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1], "COM1: " + link + " is back");
    EXPECT_TRUE(serialLineProblem(1).empty());
    EXPECT_EQ(second.read(), "B");
    // The new device has the settings the old one had been given.
    int probe = ::open(second.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    termios t;
    ASSERT_EQ(tcgetattr(probe, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B4800);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_lflag & ICANON);
    ::close(probe);
}

TEST_F(SerialUnplugTest, AGoneDeviceThatStaysGoneIsTriedAgainQuietly) {
    setSerialReopenInterval(std::chrono::milliseconds(1));
    Pty p;
    ASSERT_GE(p.master, 0);
    pointAt(p);
    nameSerialDevice(1, link.c_str());
    ComPort port(1);
    p.closeMaster();
    unplug();
    for (int i = 0; i < 50; ++i) {
        port.sendByte('x');
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(platformWarnings().size(), 1u);
    EXPECT_NE(serialLineProblem(1).find("COM1: lost"), std::string::npos);
}

// The capture thread in front of a line that is gone sleeps until the next try:
// its first wait sleeps when the loss was seen before, its second when the wait
// itself found it. A thread spinning on the error would not be found asleep, and
// would have made thousands of waits by then.
TEST_F(SerialUnplugTest, TheCaptureThreadSleepsUntilTheNextTryOfALostLine) {
    setSerialReopenInterval(std::chrono::hours(1));
    auto first = std::make_unique<Pty>();
    ASSERT_GE(first->master, 0);
    pointAt(*first);
    int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    auto counting = std::make_shared<CountingLine>(std::make_shared<TtyLine>(fd, link, 1));
    attachSerialLine(1, counting);
    first->closeMaster();  // every wait on it now fails with EIO
    unplug();

    auto port = std::make_unique<ComPort>(1);
    slicerPort = port.get();
    port->installHandler(slicerEdgeHandler);
    port->setInterruptEnable(8);
    port->setIrqGate(8);
    ASSERT_TRUE(waitForWarning("COM1: lost " + link + " (Input/output error)"));
    bool asleep = false;
    for (int i = 0; i < 2000 && !asleep; ++i) {
        const pid_t tid = counting->waiter.load();
        asleep = tid != 0 && threadSyscall(tid) == SYS_futex;
        if (!asleep) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(asleep);
    EXPECT_LE(counting->waits.load(), 2);
    EXPECT_EQ(threadSyscall(counting->waiter.load()), SYS_futex);
    EXPECT_LE(counting->waits.load(), 2);
    EXPECT_TRUE(captureThreadRunning(1));
    slicerPort = nullptr;
    port.reset();
    EXPECT_FALSE(captureThreadRunning(1));
}

// Plugged in again: the thread takes the device back and waits on it; a
// pseudo-terminal has no modem lines, which ends the capture as usual.
TEST_F(SerialUnplugTest, TheCaptureThreadTakesALostLineBackWhenItReturns) {
    setSerialReopenInterval(std::chrono::milliseconds(20));
    auto first = std::make_unique<Pty>();
    ASSERT_GE(first->master, 0);
    pointAt(*first);
    nameSerialDevice(1, link.c_str());
    auto port = std::make_unique<ComPort>(1);
    first->closeMaster();
    unplug();
    slicerPort = port.get();
    port->installHandler(slicerEdgeHandler);
    port->setInterruptEnable(8);
    port->setIrqGate(8);
    ASSERT_TRUE(waitForWarning("COM1: lost " + link + " (Input/output error)"));
    EXPECT_TRUE(captureThreadRunning(1));

    Pty second;
    ASSERT_GE(second.master, 0);
    pointAt(second);
    ASSERT_TRUE(waitForWarning("cannot report modem-line changes"));
    auto w = platformWarnings();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1], "COM1: " + link + " is back");
    EXPECT_EQ(countContaining(w, "lost"), 1);
    slicerPort = nullptr;
    port.reset();
    EXPECT_FALSE(captureThreadRunning(1));
}

TEST_F(SerialUnplugTest, APortStopsAtOnceWhileItsCaptureWaitsForALostLine) {
    setSerialReopenInterval(std::chrono::hours(1));
    Pty p;
    ASSERT_GE(p.master, 0);
    pointAt(p);
    nameSerialDevice(1, link.c_str());
    auto port = std::make_unique<ComPort>(1);
    p.closeMaster();
    unplug();
    slicerPort = port.get();
    port->installHandler(slicerEdgeHandler);
    port->setInterruptEnable(8);
    port->setIrqGate(8);
    ASSERT_TRUE(waitForWarning("COM1: lost"));
    EXPECT_TRUE(captureThreadRunning(1));
    // Stopping must not wait out the hour until the next try.
    port->setInterruptEnable(0);
    EXPECT_FALSE(captureThreadRunning(1));
    slicerPort = nullptr;
    port.reset();
    EXPECT_EQ(platformWarnings().size(), 1u);
}

TEST_F(SerialUnplugTest, AModemWaitFailingWithIoErrorMarksTheLineLost) {
    setSerialReopenInterval(std::chrono::milliseconds(20));
    Pty p;
    ASSERT_GE(p.master, 0);
    pointAt(p);
    int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    TtyLine line(fd, link, 2);
    p.closeMaster();
    unplug();
    std::uint64_t ticks = 0;
    EXPECT_EQ(line.waitModemChange(ticks), SerialLine::Wait::Stopped);
    EXPECT_TRUE(line.lost());
    // Later waits sleep until the next try instead of failing again at once.
    EXPECT_EQ(line.waitModemChange(ticks), SerialLine::Wait::Stopped);
    EXPECT_TRUE(line.lost());
    EXPECT_EQ(line.modemInputs(), 0);
    auto w = platformWarnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].rfind("COM2: lost " + link + " (Input/output error)", 0), 0u);
}

TEST(DeviceGoneError, OnlyErrorsOfAVanishedDevice) {
    for (int e : {EIO, ENXIO, ENODEV, EBADF}) EXPECT_TRUE(deviceGoneError(e)) << e;
    for (int e : {EAGAIN, EINTR, EINVAL, ENOTTY, ENOSPC}) EXPECT_FALSE(deviceGoneError(e)) << e;
}
