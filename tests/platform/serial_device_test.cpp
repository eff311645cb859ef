// Real operating-system lines behind the UART model: a pseudo-terminal, a FIFO,
// a plain file and a device that cannot be opened.
#include "platform/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "hw/com_port.h"
#include "hw/edge_capture.h"
#include "platform/pc_devices.h"
#include "platform/platform_messages.h"
#include "platform/serial_line.h"
#include "startup/settings.h"
#include "support/test_support.h"

namespace {

// The descriptor must be non-blocking, or read would hang when nothing is there. Returns at the
// first empty read after some bytes have come, or with nothing after 200 tries, about 400 ms.
// Errors and end of file count as empty reads.
std::string readAll(int fd) {
    std::string out;
    char buf[256];
    for (int tries = 0; tries < 200; ++tries) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        if (!out.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return out;
}

std::string fileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

// Makes a fresh directory the working directory, so relative names such as bytes.out land there,
// and starts with reset devices and no warnings. TearDown leaves the directory before deleting it,
// so the process does not stay in a removed one.
class SerialDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        resetPcDevices();
        clearPlatformWarnings();
    }
    void TearDown() override {
        resetPcDevices();
        for (int c = 1; c <= 4; ++c) nameSerialDevice(c, "");
        if (chdir("/") != 0) ADD_FAILURE();
        std::system(("rm -rf " + dir).c_str());
    }
    void name(int com, const std::string& path) { nameSerialDevice(com, path); }
    std::string dir;
};

TEST_F(SerialDeviceTest, DefaultDevicesAreTtyS0To3UnlessNamed) {
    for (int c = 1; c <= 4; ++c) nameSerialDevice(c, "");
    EXPECT_EQ(serialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(serialDevicePath(4), "/dev/ttyS3");
    name(2, "/dev/ttyUSB0");
    EXPECT_EQ(serialDevicePath(2), "/dev/ttyUSB0");
}

TEST(LineFormat, UartFormatsBecomeTermiosFlags) {
    // CMSPAR makes the parity bit a fixed one: mark with PARODD, space without it. A rate with no
    // speed_t of its own takes the nearest: 16457 is 2743 away from 19200 but 6857 from 9600.
    const struct {
        LineFormat f;
        speed_t speed;
        tcflag_t flags;
    } cases[] = {
        {{9600, 8, 'N', 2}, B9600, CS8 | CSTOPB},
        {{4800, 7, 'E', 1}, B4800, CS7 | PARENB},
        {{1200, 7, 'O', 1}, B1200, CS7 | PARENB | PARODD},
        {{300, 5, 'M', 1}, B300, CS5 | PARENB | PARODD | CMSPAR},
        {{19200, 6, 'S', 2}, B19200, CS6 | PARENB | CMSPAR | CSTOPB},
        {{16457, 8, 'N', 1}, B19200, CS8},  // divisor 7: the nearest speed
    };
    const tcflag_t relevant = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    for (const auto& c : cases) {
        termios t{};
        // The size, parity and stop bits start out set, so a format that needs them clear shows
        // whether applyLineFormat clears them. CLOCAL is not part of the format and must survive.
        t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CLOCAL;
        applyLineFormat(t, c.f);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.f.baud;
        EXPECT_EQ(t.c_cflag & relevant, c.flags) << c.f.baud;
        EXPECT_TRUE(t.c_cflag & CLOCAL);
    }
}

TEST_F(SerialDeviceTest, APseudoTerminalGetsTheBytesAndTheLineSettings) {
    int master, slave;
    char slaveName[128];
    ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    name(1, slaveName);
    {
        ComPort port(1, 4800.0, 2, 0x08, 0);  // 7 data bits, odd parity, one stop bit
        const std::string msg = "\xFE\xFE\x08\xE0\x05\x00\x00\x50\x85\x01\xFD";
        for (char c : msg) port.sendByte(static_cast<std::uint8_t>(c));
        EXPECT_EQ(readAll(master), msg);
        termios t;
        // The port opened the slave by name, but its descriptor and this one refer to the same
        // terminal, so settings made by the port can be read here.
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), B4800);
        // (A pseudo-terminal always keeps 8 bits without parity; see the table below.)
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        port.setRate(38400);
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), B38400);
        EXPECT_EQ(port.droppedBytes, 0u);
    }
    EXPECT_TRUE(serialLineProblem(1).empty());
    close(master);
    close(slave);
}

TEST_F(SerialDeviceTest, APseudoTerminalThatNobodyReadsDoesNotHangTheSender) {
    int master, slave;
    char slaveName[128];
    ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    name(2, slaveName);
    ComPort port(2);
    auto start = std::chrono::steady_clock::now();
    // With no reader the terminal's buffer fills up. sendByte then has to count bytes as dropped
    // and mark the line as given up instead of waiting for room.
    for (int i = 0; i < 20000; ++i) port.sendByte('x');
    auto took = std::chrono::steady_clock::now() - start;
    // Only to prove termination: a hang would never get here.
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_GT(port.droppedBytes, 0u);
    EXPECT_TRUE(port.lineGivenUp);
    EXPECT_NE(serialLineProblem(2).find("stopped taking bytes"), std::string::npos);
    close(master);
    close(slave);
}

TEST_F(SerialDeviceTest, AFifoGetsTheBytesAsWritten) {
    ASSERT_EQ(mkfifo("scanner.fifo", 0600), 0);
    name(3, dir + "/scanner.fifo");
    ComPort port(3);  // no reader yet: the open must not wait for one
    int reader = open("scanner.fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (char c : std::string("PCR\r\n\x01")) port.sendByte(static_cast<std::uint8_t>(c));
    EXPECT_EQ(readAll(reader), std::string("PCR\r\n\x01"));
    close(reader);
    // Writing to a FIFO without a reader raises SIGPIPE, which by default ends the process, so
    // reaching the next line is part of the check. A departed reader is not reported as a line
    // problem.
    port.sendByte('z');  // the reader went away: no SIGPIPE, no hang
    EXPECT_TRUE(serialLineProblem(3).empty());
}

TEST_F(SerialDeviceTest, APlainFileIsMadeOrAppendedToAndIgnoresLineSettings) {
    name(4, "bytes.out");
    {
        ComPort port(4, 1200.0);
        port.sendByte(0);
        port.sendByte('A');
    }
    // The reset makes the second port open the file afresh; the first two bytes must still be
    // there afterwards.
    resetPcDevices();
    {
        ComPort port(4);
        port.setRate(57600);
        port.sendByte(0xFF);
    }
    resetPcDevices();
    // The length 3 is needed because the first byte is zero, where a plain C string would end.
    EXPECT_EQ(fileText("bytes.out"), std::string("\0A\xFF", 3));
}

TEST_F(SerialDeviceTest, AnUnusableDeviceDropsItsBytesWithOneMessage) {
    name(1, dir + "/no/such/dir/tty");
    name(2, "/dev/ttyCallhoundNone");
    ComPort a(1);
    ComPort b(2);
    a.sendByte('x');
    b.sendByte('y');
    // Enabling interrupts on an unusable port must start no capture thread and add no warning: the
    // count below stays at two, one for each port.
    a.setInterruptEnable(8);
    a.setIrqGate(8);
    EXPECT_FALSE(captureThreadRunning(1));
    EXPECT_NE(serialLineProblem(1).find("COM1: cannot use"), std::string::npos);
    EXPECT_NE(serialLineProblem(2).find("/dev/ttyCallhoundNone"), std::string::npos);
    EXPECT_EQ(platformWarnings().size(), 2u);
    struct stat st;
    EXPECT_NE(stat("/dev/ttyCallhoundNone", &st), 0);  // never made under /dev
}

TEST_F(SerialDeviceTest, ATerminalWithoutModemLineWaitsIsReportedForTheSlicer) {
    int master, slave;
    char slaveName[128];
    ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    name(1, slaveName);
    {
        ComPort port(1);
        slicerPort = &port;
        port.installHandler(slicerEdgeHandler);
        port.setInterruptEnable(8);
        port.setIrqGate(8);
        // The capture runs on its own thread, so its message is awaited for up to 500 times 2 ms,
        // about one second; the loop ends as soon as it appears.
        for (int i = 0; i < 500 && serialLineProblem(1).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // slicerPort is global and must not point at the port once the block destroys it.
        slicerPort = nullptr;
    }
    EXPECT_NE(serialLineProblem(1).find("cannot report modem-line changes"), std::string::npos);
    EXPECT_NE(serialLineProblem(1).find(slaveName), std::string::npos);
    close(master);
    close(slave);
}

TEST_F(SerialDeviceTest, PortsReachedAfterShutdownDoNotOpenTheirDeviceAgain) {
    name(1, "late.out");
    // Opening a missing plain file would create it, so its absence afterwards shows that the port
    // did not open its device. The byte is dropped without a warning.
    shutdownPcDevices();
    {
        ComPort port(1);
        port.sendByte('x');
    }
    struct stat st;
    EXPECT_NE(stat("late.out", &st), 0);
    EXPECT_TRUE(platformWarnings().empty());
}
