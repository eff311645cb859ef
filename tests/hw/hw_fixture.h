// A fresh set of PC devices with a simulated line on every COM port, and an
// empty edge ring.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "hw/edge_capture.h"
#include "platform/interval_timer.h"
#include "platform/pc_devices.h"
#include "platform/platform_messages.h"
#include "platform/simulated_line.h"

class HwTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetPcDevices();
        clearPlatformWarnings();
        for (int c = 1; c <= 4; ++c) {
            line[c] = std::make_shared<SimulatedLine>("sim" + std::to_string(c));
            attachSerialLine(c, line[c]);
        }
        ringWrite.store(0);
        ringRead = 0;
        lastEdgeCount = 0;
        lastEdgeStatus = 0;
        statusSeenHigh.store(0);
        statusSeenLow.store(0);
        useManualTimerClock(true);
        setManualTimerTicks(0);
    }
    void TearDown() override {
        resetPcDevices();
        useManualTimerClock(false);
    }

    std::shared_ptr<SimulatedLine> line[5];
};
