// A rate switch on a terminal line lets the bytes already written go out first,
// and never waits without limit for a line that stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "hw/com_port.h"
#include "platform/pc_devices.h"
#include "platform/platform_messages.h"
#include "platform/serial_device.h"

namespace {

using std::chrono::microseconds;

struct LimitCase {
    int queued, baud, bits;
    microseconds limit;
};

TEST(DrainLimit, CoversTheQueueAndAFullFifoTwiceWithinTwoSeconds) {
    const LimitCase cases[] = {
        {0, 9600, 11, microseconds(2 * 18333 + 20000)},   // FIFO only
        {10, 38400, 12, microseconds(2 * 8125 + 20000)},  // the PCR1000's "G105\n" and more
        {5000, 300, 11, microseconds(2000000)},           // held to two seconds
        {-4, 0, 11, microseconds(2 * 18333 + 20000)},     // nonsense counts as nothing, 9600
        {1000000, 115200, 11, microseconds(2000000)},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(drainLimit(c.queued, c.baud, c.bits), c.limit)
            << c.queued << " bytes at " << c.baud;
}

TEST(SpeedBaud, IsTheInverseOfNearestSpeed) {
    for (int baud : {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        EXPECT_EQ(speedBaud(nearestSpeed(baud)), baud);
    EXPECT_EQ(speedBaud(static_cast<speed_t>(0xFFFFFF)), 9600);
}

class SerialDrain : public ::testing::Test {
  protected:
    void SetUp() override {
        resetPcDevices();
        clearPlatformWarnings();
        ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
        nameSerialDevice(1, slaveName);
    }
    void TearDown() override {
        resetPcDevices();
        nameSerialDevice(1, "");
        clearPlatformWarnings();
        close(master);
        close(slave);
    }
    std::string readAll() {
        std::string out;
        char buf[512];
        for (int idle = 0; idle < 50;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<std::size_t>(n));
                idle = 0;
                continue;
            }
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return out;
    }
    speed_t speed() {
        termios t;
        EXPECT_EQ(tcgetattr(slave, &t), 0);
        return cfgetospeed(&t);
    }

    int master = -1, slave = -1;
    char slaveName[128] = {};
};

TEST_F(SerialDrain, BytesBeforeARateSwitchArriveAndTheNewRateIsTaken) {
    {
        ComPort port(1);
        for (char c : std::string("H101\nG105\n")) port.sendByte(static_cast<std::uint8_t>(c));
        port.setRate(38400);
        for (char c : std::string("G300\n")) port.sendByte(static_cast<std::uint8_t>(c));
        EXPECT_EQ(speed(), B38400);
        EXPECT_EQ(port.droppedBytes, 0u);
    }
    EXPECT_EQ(readAll(), "H101\nG105\nG300\n");
}

TEST_F(SerialDrain, ARateSwitchOnALineThatNobodyReadsStillHappens) {
    ComPort port(1);
    // Fill the line until it is given up on: its queue will never empty.
    for (int i = 0; i < 20000 && !port.lineGivenUp; ++i) port.sendByte('x');
    ASSERT_TRUE(port.lineGivenUp);
    auto start = std::chrono::steady_clock::now();
    port.setRate(38400);
    // Only to prove that the wait ends: without a limit it would not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(speed(), B38400);
}

}  // namespace
