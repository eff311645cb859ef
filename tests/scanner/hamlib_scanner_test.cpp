// The Hamlib driver on a fake rig: the command stored per channel, what the rig
// is asked for, the marker, and the main thread never waiting for the rig.
#include "scanner/hamlib_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_rig_link.h"
#include "hw/com_port.h"
#include "platform/platform_messages.h"
#include "scanner/hamlib_rig.h"
#include "startup/linux_settings.h"
#include "support/test_support.h"

using Calls = std::vector<std::string>;

namespace {

// Runs a HamlibScanner against a FakeRig that records each call it gets, so a test compares a
// whole call list with the expected one. A test sets up the rig, makes the scanner, gives it
// channels or levels and waits for its worker to fall idle before reading the calls, because they
// are made on another thread. Marker and response line are checked on the screen, which the
// scanner writes during the main thread's own calls. Channel records must go through
// buildTuneCommand before they are selected, since that step fills in the frequency.
constexpr int kMarkerColumn = 12;  // screenColumn 1 + 11

// One frequency text and what it must become. The point is dropped and two zeros are added, so
// "851.0125" gives 851012500; a leading blank counts as zero, so " 99.5000" gives "099500000".
struct CommandCase {
    const char* name;
    const char* freqText;
    const char* command;  // text stored, empty for none
    std::uint64_t hz;
};

class HamlibCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(HamlibCommands, TheCommandIsTheFrequencyInHertz) {
    const CommandCase& c = GetParam();
    auto rig = std::make_shared<FakeRig>();
    ReportLog reports;
    HamlibScanner s(nullptr, std::make_unique<FakeRigLink>(rig), reports.sink());
    ChannelRecord r;
    r.initChannel(0, 1, -1, c.freqText, 'A');
    // An old command is planted first, NUL included, so the rejected texts prove that
    // buildTuneCommand clears it instead of leaving it in place.
    std::memcpy(r.tuneCommand, "old", 4);
    s.buildTuneCommand(r);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.tuneCommand), c.command);
    // Length zero marks a command stored as NUL-ended text, so this holds for accepted and
    // rejected texts alike.
    EXPECT_EQ(r.tuneCommandLength, 0);
    EXPECT_EQ(r.frequencyHz, c.hz);
}

INSTANTIATE_TEST_SUITE_P(Cases, HamlibCommands,
                         ::testing::Values(CommandCase{"Uhf", "851.0125", "851012500", 851012500},
                                           CommandCase{"BelowHundredMhz", " 99.5000", "099500000",
                                                       99500000},
                                           CommandCase{"NoPoint", "8510125", "", 0},
                                           CommandCase{"NotADigit", "85x.0125", "", 0},
                                           CommandCase{"LcnPlaceholder", "0x003", "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HamlibCommandHz, TheRigIsGivenTheRecordsFrequencyNotTheCommandText) {
    auto rig = std::make_shared<FakeRig>();
    ReportLog reports;
    HamlibScanner s(nullptr, std::make_unique<FakeRigLink>(rig), reports.sink());
    ChannelRecord r;
    r.initChannel(0, 1, -1, "851.0125", 'A');
    s.buildTuneCommand(r);
    std::memcpy(r.tuneCommand, "123456789", 10);  // not what the rig is tuned to
    s.sendTune(r);
    // The tune is carried out by the worker, so counter and call list mean nothing until it is
    // idle.
    ASSERT_TRUE(s.worker().waitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(s.worker().tunesDone(), 1u);
    const auto calls = rig->callList();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "freq 851012500"), calls.end());
    ChannelRecord none;
    none.initChannel(1, 2, -1, "0x002", 'A');
    s.buildTuneCommand(none);
    EXPECT_FALSE(none.hasTuneCommand());
    s.sendTune(none);
    ASSERT_TRUE(s.worker().waitIdle(std::chrono::seconds(5)));
    // Still one: a record without a command is dropped before it counts as a tune.
    EXPECT_EQ(s.worker().tunesDone(), 1u);
}

class HamlibScannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen();
        clearPlatformWarnings();
        a.initChannel(0, 1, -1, "851.0125", 'A');  // row 6
        b.initChannel(1, 2, -1, "852.5000", 'A');  // row 7
    }
    void TearDown() override { clearPlatformWarnings(); }
    // Separate from SetUp so that a test can first make the rig fail to open, and can choose where
    // reports go.
    void make(RigWorker::Report report) {
        RigWorker::Options o;
        // Short, so that a test which lets the rig come back does not wait long for the next
        // attempt.
        o.reopenInterval = std::chrono::milliseconds(5);
        scanner = std::make_unique<HamlibScanner>(nullptr, std::make_unique<FakeRigLink>(rig),
                                                  std::move(report), o);
        scanner->buildTuneCommand(a);
        scanner->buildTuneCommand(b);
    }
    // Row 43 without its trailing blanks.
    static std::string responseLine() {
        std::string t = screenText(43, 1, 80);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
        // empty string.
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    // The limit turns a stuck worker into a failed test instead of a hang.
    bool idle() { return scanner->worker().waitIdle(std::chrono::seconds(5)); }

    // Declared before the scanner and so destroyed after it, because the scanner's worker may
    // report into it until the end.
    ReportLog reports;
    std::shared_ptr<FakeRig> rig = std::make_shared<FakeRig>();
    std::unique_ptr<HamlibScanner> scanner;
    ChannelRecord a, b;
};

TEST_F(HamlibScannerTest, SelectingChannelsTunesTheRigAndMovesTheMarker) {
    make(reports.sink());
    scanner->setParkFrequency(854.0);
    scanner->selectChannel(&a);
    // Waiting between selections matters: a frequency still unsent when the next one arrives would
    // be replaced and be absent from the list below.
    ASSERT_TRUE(idle());
    scanner->selectChannel(&b);
    ASSERT_TRUE(idle());
    EXPECT_EQ(screenText(6, kMarkerColumn, 1), " ");
    EXPECT_EQ(screenText(7, kMarkerColumn, 1), "*");
    scanner->selectChannel(&b);  // already there: nothing new
    // No channel means the park frequency: 854.0 MHz reaches the rig as 854000000 and neither row
    // keeps the marker.
    scanner->selectChannel(nullptr);
    ASSERT_TRUE(idle());
    EXPECT_EQ(screenText(6, kMarkerColumn, 1), " ");
    EXPECT_EQ(screenText(7, kMarkerColumn, 1), " ");
    EXPECT_EQ(rig->callList(),
              (Calls{"open", "freq 851012500", "mode FM", "freq 852500000", "freq 854000000"}));
}

TEST_F(HamlibScannerTest, VolumeAndSquelchBecomeLevelsOfTheRig) {
    make(reports.sink());
    scanner->setVolume(255);
    ASSERT_TRUE(idle());
    // 0x133 has the low byte 0x33, which is 51, and 51 / 255 is 0.200. The full value would be
    // above 1.
    scanner->setSquelch(0x133);  // only the low byte counts, as on the PCR1000
    ASSERT_TRUE(idle());
    EXPECT_EQ(rig->callList(), (Calls{"open", "volume 1.000", "squelch 0.200"}));
}

TEST_F(HamlibScannerTest, TheMainThreadNeverWaitsForARigThatDoesNotAnswer) {
    make(reports.sink());
    // With the open finished, the call held next is the tune and "open" is entry 0 of the list.
    ASSERT_TRUE(idle());
    rig->hold();
    scanner->selectChannel(&a);
    // The worker must have taken the first frequency by now, otherwise the later requests would
    // simply replace it.
    ASSERT_TRUE(rig->await([](FakeRig& r) { return r.inCall; }));
    // Every one of these returns while the rig is still busy with the first.
    scanner->selectChannel(&b);
    scanner->setParkFrequency(854.0);
    scanner->park();
    scanner->setVolume(10);
    scanner->setSquelch(20);
    scanner->selectChannel(&a);
    EXPECT_TRUE(rig->isInCall());
    // The marker follows the selection at once, without an answer from the rig.
    EXPECT_EQ(screenText(6, kMarkerColumn, 1), "*");
    rig->release();
    ASSERT_TRUE(idle());
    // Entry 1 is the held tune to channel a. Entry 2 is a again, so 852.5 and 854 MHz were
    // replaced unsent, and the mode had to wait behind the newer frequency.
    EXPECT_EQ(rig->callList().at(2), "freq 851012500");  // only the latest wish
}

TEST_F(HamlibScannerTest, ShutdownLetsTheParkFrequencyReachTheRigThenClosesIt) {
    make(reports.sink());
    scanner->setParkFrequency(854.0);
    rig->hold();
    scanner->selectChannel(&a);
    ASSERT_TRUE(rig->await([](FakeRig& r) { return r.inCall; }));
    scanner->selectChannel(nullptr);  // the tracked system goes away at exit
    // Released before shutdown, which waits for the pending park frequency. That frequency goes
    // out before "mode FM", as the mode is set only when no newer frequency is waiting.
    rig->release();
    scanner->shutdown();
    EXPECT_EQ(rig->callList(),
              (Calls{"open", "freq 851012500", "freq 854000000", "mode FM", "close"}));
}

TEST_F(HamlibScannerTest, ARigThatCannotBeOpenedIsShownOnTheResponseLine) {
    // Set before make, because the first open is tried while the scanner is being constructed.
    rig->setOpenFails(true);
    make(HamlibScanner::defaultReport());
    // The first attempt ends before the constructor returns.
    ASSERT_EQ(platformWarnings().size(), 1u);
    scanner->selectChannel(&a);  // the main thread's turn to show it
    EXPECT_EQ(responseLine(), "Fake rig: cannot open (Connection refused), retrying");
    EXPECT_EQ(screenColour(43, 1), 12);
    EXPECT_EQ(screenText(6, kMarkerColumn, 1), "*");  // the monitor goes on

    // Shown once: the line is free for other texts afterwards.
    resetScreen();
    // Selecting again would rewrite the message if it were still pending; the empty row shows that
    // it was used up.
    scanner->selectChannel(&b);
    EXPECT_EQ(responseLine(), "");

    rig->setOpenFails(false);
    ASSERT_TRUE(idle());
    // Being idle only says that the tune is done, so the second report is awaited separately.
    ASSERT_TRUE(rig->await([](FakeRig&) { return platformWarnings().size() == 2; }));
    // Failed attempts leave no "open" in the list, and channel a, selected while the rig was away,
    // has been replaced by b.
    EXPECT_EQ(rig->callList(), (Calls{"open", "freq 852500000", "mode FM"}));
    scanner->selectChannel(&a);
    EXPECT_EQ(responseLine(), "Fake rig: answers again");
}

TEST(HamlibConfig, ModelDeviceAndRateFromTheEnvironment) {
    // The settings are shared by the whole test program, so they are emptied here and again at the
    // end.
    settings.hamlibModel.clear();
    settings.hamlibDevice.clear();
    HamlibConfig c = hamlibConfigFrom(settings.hamlibModel, settings.hamlibDevice, 0);
    EXPECT_EQ(c.model, 2);
    EXPECT_EQ(c.device, "localhost:4532");
    EXPECT_EQ(c.baud, 0);

    // The default address is not filled in for this model: its empty device stays empty.
    settings.hamlibModel = "1035";
    c = hamlibConfigFrom(settings.hamlibModel, settings.hamlibDevice, 38400);
    EXPECT_EQ(c.model, 1035);
    EXPECT_EQ(c.device, "");  // the rig's own default device
    EXPECT_EQ(c.baud, 38400);

    // A negative model number falls back to 2, while the device given with it is kept.
    settings.hamlibModel = "-3";
    settings.hamlibDevice = "/dev/ttyUSB1";
    c = hamlibConfigFrom(settings.hamlibModel, settings.hamlibDevice, 9600);
    EXPECT_EQ(c.model, 2);
    EXPECT_EQ(c.device, "/dev/ttyUSB1");
    settings.hamlibModel.clear();
    settings.hamlibDevice.clear();
}

}  // namespace
