// The decoder's quality every ten seconds and the platform's warnings, as events.
#include "app/status_events.h"

#include <gtest/gtest.h>

#include "decode/dispatcher.h"
#include "platform/platform_messages.h"
#include "support/event_recorder.h"

namespace {

class StatusEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        clearPlatformWarnings();
        resetStatusEvents();
        goodMessages = 90;
        badMessages = 10;
    }
    void TearDown() override {
        goodMessages = 0;
        badMessages = 0;
        clearPlatformWarnings();
    }
    EventRecorder events;
};

TEST_F(StatusEvents, QualityComesAtOnceThenEveryTenSecondsOfTheClock) {
    publishQualityIfDue(1000);
    ASSERT_EQ(events.qualities.size(), 1u);
    EXPECT_DOUBLE_EQ(events.qualities[0].accuracy, 90.0);
    EXPECT_EQ(events.qualities[0].good, 90u);
    EXPECT_EQ(events.qualities[0].bad, 10u);
    publishQualityIfDue(1005);
    publishQualityIfDue(1009);
    EXPECT_EQ(events.qualities.size(), 1u);
    goodMessages = 190;
    publishQualityIfDue(1010);
    ASSERT_EQ(events.qualities.size(), 2u);
    EXPECT_DOUBLE_EQ(events.qualities[1].accuracy, 95.0);
    publishQualityIfDue(900);  // a clock set back reports at once
    EXPECT_EQ(events.qualities.size(), 3u);
}

TEST_F(StatusEvents, EveryWarningIsToldOnceInOrder) {
    platformWarning("COM2: /dev/ttyUSB0: gone");
    platformWarning("COM2: /dev/ttyUSB0: back");
    publishNewWarnings();
    publishNewWarnings();
    ASSERT_EQ(events.warnings.size(), 2u);
    EXPECT_EQ(events.warnings[0].text, "COM2: /dev/ttyUSB0: gone");
    EXPECT_EQ(events.warnings[1].text, "COM2: /dev/ttyUSB0: back");
    clearPlatformWarnings();
    platformWarning("again");
    publishNewWarnings();
    ASSERT_EQ(events.warnings.size(), 3u);
    EXPECT_EQ(events.warnings[2].text, "again");
}

}  // namespace
