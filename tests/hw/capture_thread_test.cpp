// The whole live path: a simulated slicer line, the capture thread, the UART and
// interrupt controller models, the handler, the ring.
#include <gtest/gtest.h>

#include <vector>

#include "hw/com_port.h"
#include "hw/edge_capture.h"
#include "hw_fixture.h"
#include "startup/settings.h"

class CaptureThreadTest : public HwTest {
  protected:
    void TearDown() override {
        slicerPort = nullptr;
        slicerPinMask.store(0x10);
        HwTest::TearDown();
    }
    // The start-up's slicer set-up on COM number n.
    std::unique_ptr<ComPort> armSlicer(int n) {
        auto p = std::make_unique<ComPort>(n);
        slicerPort = p.get();
        p->installHandler(slicerEdgeHandler);
        p->setDtr(0);
        p->setRts(2);
        p->setInterruptEnable(8);
        p->setIrqGate(8);
        programEdgeTimer();
        return p;
    }
    std::vector<EdgeSample> drain() {
        std::vector<EdgeSample> out;
        EdgeSample s;
        while (ringPop(s)) out.push_back(s);
        return out;
    }
};

TEST_F(CaptureThreadTest, ChangesAtKnownTimesBecomeTheRightSamples) {
    auto port = armSlicer(1);
    EXPECT_TRUE(captureThreadRunning(1));
    EXPECT_FALSE(line[1]->dtr());
    EXPECT_TRUE(line[1]->rts());
    line[1]->scheduleInputs(1000, msr::kCts);
    line[1]->scheduleInputs(1500, 0);
    line[1]->scheduleInputs(41500, msr::kCts);              // 40000 ticks later
    line[1]->scheduleInputs(50000, msr::kCts | msr::kDsr);  // not the slicer pin
    line[1]->scheduleInputs(70000, msr::kDsr);              // across the counter's wrap
    ASSERT_TRUE(line[1]->waitDelivered(5000));
    EXPECT_EQ(drain(), (std::vector<EdgeSample>{0x8000 | 1000, 500, 0x8000 | 7232, 28500}));
    EXPECT_EQ(statusSeenHigh.load() & 0x20, 0x20);
}

TEST_F(CaptureThreadTest, NoDeliveryWhileMaskedOrDisabledAndTheThreadStopsWithThePort) {
    auto port = armSlicer(2);
    port->setIrqGate(0);
    EXPECT_FALSE(captureThreadRunning(2));
    line[2]->scheduleInputs(100, msr::kCts);
    port->setIrqGate(8);
    port->setInterruptEnable(0);
    EXPECT_FALSE(captureThreadRunning(2));
    port->setInterruptEnable(8);
    EXPECT_TRUE(captureThreadRunning(2));
    line[2]->scheduleInputs(300, 0);
    ASSERT_TRUE(line[2]->waitDelivered(5000));
    // The change at 100 reached the running thread only after it was armed again.
    EXPECT_EQ(drain(), (std::vector<EdgeSample>{0x8000 | 100, 200}));
    slicerPort = nullptr;
    port.reset();
    EXPECT_FALSE(captureThreadRunning(2));
}

TEST_F(CaptureThreadTest, AHandlerWithoutEndOfInterruptBlocksFurtherInterrupts) {
    static int calls;
    calls = 0;
    auto p = std::make_unique<ComPort>(3);
    p->installHandler([] { ++calls; });
    p->setInterruptEnable(8);
    p->setIrqGate(8);
    line[3]->scheduleInputs(10, msr::kCts);
    line[3]->scheduleInputs(20, 0);
    ASSERT_TRUE(line[3]->waitDelivered(5000));
    EXPECT_EQ(calls, 1);
}

TEST_F(CaptureThreadTest, ADriverThatCannotWaitForModemChangesIsReported) {
    line[4]->setWaitSupported(false);
    auto port = armSlicer(4);
    for (int i = 0; i < 500 && serialLineProblem(4).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(serialLineProblem(4).find("cannot report modem-line changes"), std::string::npos);
    EXPECT_NE(serialLineProblem(4).find("sim4"), std::string::npos);
    auto w = platformWarnings();
    ASSERT_EQ(w.size(), 1u);
    // Arming it again does not repeat the message.
    port->setInterruptEnable(0);
    port->setInterruptEnable(8);
    EXPECT_EQ(platformWarnings().size(), 1u);
}
