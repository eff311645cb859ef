// The Hamlib driver against a real rig server: rigctld with Hamlib's dummy rig on
// 127.0.0.1, reached through Hamlib's network rigctl (model 2), as an SDR program's
// rigctl server would be. Skipped where rigctld is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fake_rig_link.h"
#include "platform/platform_messages.h"
#include "rigctld.h"
#include "scanner/hamlib_rig.h"
#include "scanner/hamlib_scanner.h"
#include "startup/linux_settings.h"
#include "support/test_support.h"

using Lines = std::vector<std::string>;

namespace {

// Upper limit for the worker to finish its queued work. The rig is driven asynchronously, so a
// test must wait before it asks the server what arrived.
constexpr auto kWait = std::chrono::seconds(10);

class HamlibRigctld : public ::testing::Test {
  protected:
    // A skip or a failed assertion here leaves SetUp and the test body is not run, but TearDown
    // still is, so it has to cope with no scanner and a server that was not started.
    void SetUp() override {
#ifndef CALLHOUND_HAVE_HAMLIB
        GTEST_SKIP() << "built without Hamlib";
#endif
        std::string program = rigctld::find();
        if (program.empty())
            GTEST_SKIP() << "rigctld not installed (Debian package libhamlib-utils)";
        ASSERT_TRUE(server.start(program)) << "rigctld did not start";
        resetScreen();
        clearPlatformWarnings();
    }
    // The scanner goes first, while its server is still there to talk to. The settings are global,
    // so they are cleared to keep one test's address out of the next.
    void TearDown() override {
        scanner.reset();
        server.stop();
        settings.hamlibModel.clear();
        settings.hamlibDevice.clear();
        clearPlatformWarnings();
    }
    // A channel of the system file with its frequency text and command.
    ChannelRecord& channel(const char* text) {
        // Held by pointer so that the references handed out stay valid when the vector grows. The
        // scanner must exist before the first call, since it builds the tune command.
        records.push_back(std::make_unique<ChannelRecord>());
        ChannelRecord& r = *records.back();
        // The first record gets index 0 and number 1, the second 1 and 2.
        r.initChannel(static_cast<int>(records.size()) - 1,
                      static_cast<std::uint16_t>(records.size()), -1, text, 'A');
        scanner->buildTuneCommand(r);
        return r;
    }
    // The cast is unchecked: call this only while scanner holds a HamlibScanner.
    HamlibScanner& hamlib() {
        return *static_cast<HamlibScanner*>(scanner.get());
    }

    rigctld::Server server;
    std::unique_ptr<Scanner> scanner;
    std::vector<std::unique_ptr<ChannelRecord>> records;
};

TEST_F(HamlibRigctld, FollowedCallsTuneTheRigInOrderThenItParks) {
    settings.hamlibModel = "2";
    settings.hamlibDevice = server.address().c_str();
    const ScannerModel* model = findScannerModel("HAMLIB");
    ASSERT_NE(model, nullptr);
    scanner.reset(model->create(nullptr, model->defaultBaud));
    ASSERT_NE(dynamic_cast<HamlibScanner*>(scanner.get()), nullptr);
    scanner->setParkFrequency(854.0);
    scanner->park();

    // The calls a scenario follows, one after another, as the audio follow
    // selects their channels.
    ChannelRecord& a = channel("851.0125");
    ChannelRecord& b = channel("852.5000");
    ChannelRecord& c = channel("853.7375");
    // Channel a comes twice, to show that going back to an earlier channel tunes again. The null
    // at the end means no call is followed, which sends the rig to the park frequency.
    ChannelRecord* followed[] = {&a, &b, &a, &c, nullptr};
    Lines seen;
    for (ChannelRecord* r : followed) {
        scanner->selectChannel(r);
        // Waiting after every selection is essential: a newer call can replace one not yet sent,
        // and that frequency would then be missing from the list.
        ASSERT_TRUE(hamlib().worker().waitIdle(kWait));
        seen.push_back(server.frequency());
    }
    EXPECT_EQ(seen, (Lines{"851012500", "852500000", "851012500", "853737500", "854000000"}));
    // The reply to "m" has two lines, the mode and the passband in hertz.
    EXPECT_EQ(server.ask("m\n", 2), (Lines{"FM", "15000"}));
    EXPECT_TRUE(platformWarnings().empty());
}

// Levels run from 0 to 255 here and from 0 to 1 at the rig: 255 becomes 1.0, and 51 / 255 gives
// 0.2. The comparison allows a small difference because the values are floats passed as text.
TEST_F(HamlibRigctld, VolumeAndSquelchReachTheRigsLevels) {
    settings.hamlibDevice = server.address().c_str();
    scanner.reset(findScannerModel("HAMLIB")->create(nullptr, 0));
    scanner->setVolume(255);
    scanner->setSquelch(51);
    ASSERT_TRUE(hamlib().worker().waitIdle(kWait));
    Lines af = server.ask("l AF\n");
    Lines sql = server.ask("l SQL\n");
    ASSERT_EQ(af.size(), 1u);
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_TRUE(platformWarnings().empty());
    EXPECT_NEAR(std::atof(af[0].c_str()), 1.0, 1e-3);
    EXPECT_NEAR(std::atof(sql[0].c_str()), 0.2, 1e-3);
}

#ifdef CALLHOUND_HAVE_HAMLIB

TEST_F(HamlibRigctld, AServerThatStopsAnsweringIsReportedAndCaughtUpWith) {
    ReportLog reports;
    HamlibConfig config;
    config.device = server.address();
    RigWorker::Options fast;
    // A short interval lets the worker find the resumed server well within the five seconds that
    // the report log waits.
    fast.reopenInterval = std::chrono::milliseconds(100);
    scanner = std::make_unique<HamlibScanner>(nullptr, makeHamlibRig(config), reports.sink(), fast);
    ChannelRecord& a = channel("851.0125");
    ChannelRecord& b = channel("852.5000");
    ChannelRecord& c = channel("853.7375");
    scanner->selectChannel(&a);
    ASSERT_TRUE(hamlib().worker().waitIdle(kWait));
    ASSERT_EQ(server.frequency(), "851012500");

    // Marks where the reports caused by the pause begin, so that the first of them can be checked
    // below whatever was reported earlier.
    std::size_t before = reports.all().size();
    server.pause();
    scanner->selectChannel(&b);
    ASSERT_TRUE(reports.await("no answer"));
    // Still stopped: the monitor goes on, and only the latest call is kept.
    scanner->selectChannel(&c);
    EXPECT_FALSE(hamlib().worker().isOpen());
    server.resume();
    ASSERT_TRUE(reports.await("answers again"));
    ASSERT_TRUE(hamlib().worker().waitIdle(kWait));
    // The rig ends on channel c; b, whose call went unanswered, must not be what it is left on.
    EXPECT_EQ(server.frequency(), "853737500");
    Lines all = reports.all();
    ASSERT_GT(all.size(), before);
    // Finding the text at position 0 makes this a prefix test; the reason in the brackets is left
    // open.
    EXPECT_EQ(all[before].rfind("Hamlib rig 2 at " + server.address() + ": no answer (", 0), 0u)
        << all[before];
    // The sink points into the local report log, which is destroyed before TearDown resets the
    // scanner, so the worker has to be shut down while the log still exists.
    scanner->shutdown();
}

// Stands outside the fixture because it needs no rigctld, only a port where nobody listens.
TEST(HamlibNoServer, ARefusedConnectionIsReportedOnTheResponseLine) {
    resetScreen();
    clearPlatformWarnings();
    int port = rigctld::freePort();
    ASSERT_GT(port, 0);
    std::string address = "127.0.0.1:" + std::to_string(port);
    settings.hamlibDevice = address.c_str();
    std::unique_ptr<Scanner> s(findScannerModel("HAMLIB")->create(nullptr, 0));
    settings.hamlibDevice.clear();
    ChannelRecord a;
    a.initChannel(0, 1, -1, "851.0125", 'A');
    s->buildTuneCommand(a);
    s->selectChannel(&a);
    std::string expected =
        "Hamlib rig 2 at " + address + ": cannot open (Connection refused), retrying";
    // There is no wait before this check: the report must be on the screen by the time
    // selectChannel returns.
    EXPECT_EQ(screenText(43, 1, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(screenText(6, 12, 1), "*");
    s->shutdown();
    clearPlatformWarnings();
}

#endif

}  // namespace
