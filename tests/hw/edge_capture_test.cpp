#include "hw/edge_capture.h"

#include <gtest/gtest.h>

#include "hw/com_port.h"
#include "hw_fixture.h"
#include "startup/settings.h"

namespace {

// The tick time at which channel 0, programmed at tick 0 with reload 65536,
// shows the given count.
std::uint64_t ticksForCount(std::uint16_t count) {
    return (65536u - count) % 65536u;
}

}  // namespace

class EdgeCaptureTest : public HwTest {
  protected:
    void SetUp() override {
        HwTest::SetUp();
        port = std::make_unique<ComPort>(1);
        slicerPort = port.get();
        slicerPinMask.store(0x10);
        programEdgeTimer();
    }
    void TearDown() override {
        slicerPort = nullptr;
        slicerPinMask.store(0x10);
        port.reset();
        HwTest::TearDown();
    }
    // One interrupt with the timer at `count` and the modem inputs at `inputs`.
    void interrupt(std::uint16_t count, std::uint8_t inputs) {
        line[1]->setInputs(inputs);
        LatchTimeScope at(ticksForCount(count));
        slicerEdgeHandler();
    }
    std::unique_ptr<ComPort> port;
};

TEST_F(EdgeCaptureTest, ProgrammingTheTimerSetsMode2WithFullReload) {
    EXPECT_EQ(portIn(0x43), 0xFF);  // control port reads nothing
    portOut(0x43, 0x00);
    EXPECT_EQ(portIn(0x40), 0x00);  // count 65536 at tick 0 reads as 0
    EXPECT_EQ(portIn(0x40), 0x00);
    setManualTimerTicks(1);
    portOut(0x43, 0x00);
    EXPECT_EQ(portIn(0x40), 0xFF);
    EXPECT_EQ(portIn(0x40), 0xFF);
}

TEST_F(EdgeCaptureTest, IntervalsAreElapsedTicksModulo32768WithTheLevelInBit15) {
    const struct {
        std::uint16_t previous, count;
        std::uint8_t statusBefore, inputs;
        EdgeSample expected;
    } cases[] = {
        {1000, 600, 0x00, 0x10, 0x8000 | 400},   // pin went high
        {100, 65000, 0x00, 0x10, 0x8000 | 636},  // the counter wrapped
        {50000, 10000, 0x10, 0x00, 7232},        // 40000 ticks, pin went low
        {50000, 10000, 0x00, 0x10, 0x8000 | 7232}, {0, 65535, 0x10, 0x00, 1},
    };
    for (const auto& c : cases) {
        lastEdgeCount = c.previous;
        lastEdgeStatus = c.statusBefore;
        int w = ringWrite.load();
        interrupt(c.count, c.inputs);
        ASSERT_EQ(ringWrite.load(), w + 1);
        EXPECT_EQ(edgeRing[w], c.expected) << c.previous << " -> " << c.count;
        EXPECT_EQ(lastEdgeCount, c.count);
        EXPECT_EQ(lastEdgeStatus & 0xF0, c.inputs);
    }
}

TEST_F(EdgeCaptureTest, AnotherModemLineStoresNothingButIsSeen) {
    lastEdgeStatus = 0x10;  // CTS high: the slicer pin
    lastEdgeCount = 1234;
    interrupt(500, 0x10 | 0x20);  // DSR rose
    EXPECT_EQ(ringWrite.load(), 0);
    EXPECT_EQ(lastEdgeCount, 1234);
    EXPECT_EQ(statusSeenHigh.load() & 0x30, 0x30);
    EXPECT_EQ(statusSeenLow.load() & 0x30, 0);
    EXPECT_EQ(statusSeenLow.load() & 0xFF00, 0xFF00);  // the complement is 16 bits wide
    interrupt(400, 0x10);                              // DSR fell again
    EXPECT_EQ(ringWrite.load(), 0);
    EXPECT_EQ(statusSeenLow.load() & 0x20, 0x20);
}

TEST_F(EdgeCaptureTest, ThePinMaskIsReadOnEveryInterrupt) {
    slicerPinMask.store(0x20);  // DSR
    interrupt(1000, 0x20);
    interrupt(900, 0x30);       // CTS: not the pin now
    slicerPinMask.store(0x80);  // DCD
    interrupt(700, 0xB0);
    ASSERT_EQ(ringWrite.load(), 2);
    EXPECT_EQ(edgeRing[0], 0x8000 | static_cast<EdgeSample>(65536 - 1000));
    EXPECT_EQ(edgeRing[1], 0x8000 | 300);
}

TEST_F(EdgeCaptureTest, EveryInterruptEndsWithAnEndOfInterrupt) {
    unsigned before = endOfInterruptCount();
    interrupt(10, 0x10);
    interrupt(20, 0x10);  // no change of the pin
    EXPECT_EQ(endOfInterruptCount(), before + 2);
}

TEST_F(EdgeCaptureTest, TheRingWrapsAfterIndex8192) {
    ringWrite.store(8191);
    ringRead = 8191;
    ringPush(1);
    ringPush(2);
    ringPush(3);
    EXPECT_EQ(ringWrite.load(), 1);
    EXPECT_EQ(edgeRing[8191], 1);
    EXPECT_EQ(edgeRing[8192], 2);
    EXPECT_EQ(edgeRing[0], 3);
    EXPECT_EQ(ringUnread(), 3);
    EdgeSample s;
    for (EdgeSample expected : {1, 2, 3}) {
        ASSERT_TRUE(ringPop(s));
        EXPECT_EQ(s, expected);
    }
    EXPECT_EQ(ringRead, 1);
    EXPECT_FALSE(ringPop(s));
}
