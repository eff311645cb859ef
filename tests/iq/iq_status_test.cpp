// The IQ receiver's tuning on row 2: the offset found and the receiver's
// error it means, out of the way of the data-lost warning.
#include "iq/iq_status.h"

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "startup/iq_settings.h"
#include "support/test_support.h"

TEST(IqStatus, PpmIsTheReceiversErrorTheOffsetMeans) {
    // A receiver tuned 1 ppm high sees an 851 MHz carrier 851 Hz low.
    EXPECT_NEAR(iqPpmEstimate(-851.0, 851e6, 0), 1.0, 1e-9);
    // What TRACKPPM already took out is part of the receiver's error.
    EXPECT_NEAR(iqPpmEstimate(851.0, 851e6, 3), 2.0, 1e-9);
    EXPECT_EQ(iqPpmEstimate(100, 0, 1.5), 1.5);
}

TEST(IqStatus, ShownOnRowTwoWhileAnIqSourceRuns) {
    resetScreen();
    iqSettings.controlHz = 851012500;
    iqSettings.ppm = 0;
    iqCarrierOffsetHz = -1234;
    dataLost = 0;
    iqRunning = false;
    showIqTuning();
    EXPECT_EQ(screenText(2, 66, 14), std::string(14, ' '));
    iqRunning = true;
    showIqTuning();
    EXPECT_EQ(screenText(2, 66, 14), "-1.2k  +1.5ppm");
    // The data-lost warning has the place when there is one.
    resetScreen();
    dataLost = 2;
    showIqTuning();
    EXPECT_EQ(screenText(2, 66, 14), std::string(14, ' '));
    dataLost = 0;
    iqRunning = false;
}
