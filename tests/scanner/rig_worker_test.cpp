// The rig worker on a fake rig: latest wishes win, the main thread never waits
// for the rig, and problems with the rig are reported once and recovered from.
#include "scanner/rig_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_rig_link.h"

using Calls = std::vector<std::string>;

namespace {

// Runs a RigWorker on its own thread against a FakeRig that the test scripts and then questions.
// Most of the order is forced by holding the rig: wait for the first open, hold, ask for one tune,
// wait until the rig is in that call, queue further wishes, release. After waitIdle or finish the
// recorded calls show which wishes were sent and in what order. The rig and the report log are
// shared between the test and the worker's thread, so results that may come late are awaited, not
// read at once.
class RigWorkerTest : public ::testing::Test {
  protected:
    // Called by each test rather than from SetUp, so the rig can be made to fail before the
    // worker's first open. The caller owns the worker and may destroy it early.
    std::unique_ptr<RigWorker> start() {
        RigWorker::Options o;
        o.reopenInterval = std::chrono::milliseconds(5);
        return std::make_unique<RigWorker>(std::make_unique<FakeRigLink>(rig), reports.sink(), o);
    }
    // Makes a condition for FakeRig's await. The text is captured by value, so the condition does
    // not depend on the argument's lifetime.
    static auto hasCall(const std::string& c) {
        return [c](FakeRig& r) {
            for (const std::string& x : r.calls)
                if (x == c) return true;
            return false;
        };
    }

    ReportLog reports;  // outlives the worker, which reports into it
    std::shared_ptr<FakeRig> rig = std::make_shared<FakeRig>();
};

TEST_F(RigWorkerTest, ANewerFrequencyReplacesOneNotYetSentAndFmFollowsOnce) {
    auto w = start();
    ASSERT_TRUE(w->waitFirstOpen(std::chrono::seconds(5)));
    // Held only after the open has ended, otherwise the open itself could be the call that gets
    // stuck.
    rig->hold();
    w->tune(851012500);
    ASSERT_TRUE(rig->await([](FakeRig& r) { return r.inCall; }));
    // The rig is busy with the first; of these only the last is still wanted.
    w->tune(852500000);
    // Replaces 852500000, which therefore never reaches the rig. The volume below is treated the
    // same way: 0.25 gives way to 0.5.
    w->tune(853737500);
    w->setLevel(RigLevel::Volume, 0.25f);
    w->setLevel(RigLevel::Volume, 0.5f);
    w->setLevel(RigLevel::Squelch, 2.0f);  // held to the top of the range
    rig->release();
    ASSERT_TRUE(w->waitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(rig->callList(), (Calls{"open", "freq 851012500", "freq 853737500", "mode FM",
                                      "volume 0.500", "squelch 1.000"}));
    // Three tunes were asked for and two were sent; a replaced one is not counted.
    EXPECT_EQ(w->tunesDone(), 2u);

    w->tune(854000000);
    ASSERT_TRUE(w->waitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(rig->callList().back(), "freq 854000000");  // no second "mode FM"
    w->finish(std::chrono::seconds(5));
    EXPECT_EQ(rig->callList().back(), "close");
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(RigWorkerTest, ARigThatCannotBeOpenedIsReportedOnceAndTunedWhenItComes) {
    rig->setOpenFails(true);
    auto w = start();
    // True although the open failed: this waits for the first attempt to end, not for it to
    // succeed.
    ASSERT_TRUE(w->waitFirstOpen(std::chrono::seconds(5)));
    w->tune(851012500);
    w->tune(852500000);
    // Several failed attempts must have passed, or a single report would prove nothing about
    // repeats.
    ASSERT_TRUE(rig->await([](FakeRig& r) { return r.openAttempts >= 4; }));
    EXPECT_FALSE(w->isOpen());
    EXPECT_EQ(reports.all(), (Calls{"Fake rig: cannot open (Connection refused), retrying"}));

    rig->setOpenFails(false);
    ASSERT_TRUE(w->waitIdle(std::chrono::seconds(5)));
    // Of the two wishes made while the rig was away only the later one was kept, and it is sent as
    // soon as the open succeeds.
    EXPECT_EQ(rig->callList(), (Calls{"open", "freq 852500000", "mode FM"}));
    ASSERT_TRUE(reports.await("answers again"));
    EXPECT_EQ(reports.all().back(), "Fake rig: answers again");
}

TEST_F(RigWorkerTest, ALostRigIsClosedReopenedAndBroughtBackToWhatWasAsked) {
    auto w = start();
    w->tune(851012500);
    w->setLevel(RigLevel::Squelch, 0.25f);
    ASSERT_TRUE(w->waitIdle(std::chrono::seconds(5)));
    // Set while the worker is idle, so the failure falls on the next tune and not on an earlier
    // command.
    rig->failNext(RigResult::Lost, "timed out");
    w->tune(852500000);
    ASSERT_TRUE(reports.await("no answer"));
    ASSERT_TRUE(w->waitIdle(std::chrono::seconds(5)));
    // After the reopen the worker repeats the failed frequency and also the mode and squelch,
    // which nobody asked for again, since a reopened rig may have lost them. Volume was not set
    // before, so it is not sent.
    EXPECT_EQ(rig->callList(),
              (Calls{"open", "freq 851012500", "mode FM", "squelch 0.250", "freq 852500000 failed",
                     "close", "open", "freq 852500000", "mode FM", "squelch 0.250"}));
    ASSERT_TRUE(reports.await("answers again"));
    EXPECT_EQ(reports.all(),
              (Calls{"Fake rig: no answer (timed out), retrying", "Fake rig: answers again"}));
}

struct RefusalCase {
    const char* name;
    RigResult result;
    // Chooses which request is refused, as the report names either the frequency or the control.
    bool volume;  // else a frequency
    const char* report;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the fixture's.
class RigRefusals : public RigWorkerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RigRefusals, AreReportedOnceAndTheLinkIsKept) {
    const RefusalCase& c = GetParam();
    // A lasting property of the rig, unlike failNext, which is for one call. It is written before
    // the worker's thread exists.
    rig->volumeUnsupported = c.volume && c.result == RigResult::Unsupported;
    auto w = start();
    ASSERT_TRUE(w->waitFirstOpen(std::chrono::seconds(5)));
    if (!rig->volumeUnsupported) rig->failNext(c.result, "rejected by the rig");
    if (c.volume)
        w->setLevel(RigLevel::Volume, 0.5f);
    else
        w->tune(851012500);
    ASSERT_TRUE(w->waitIdle(std::chrono::seconds(5)));
    // A frequency after the refusal shows that the link still works. With the single "open" below
    // it rules out a silent reconnect.
    w->tune(852500000);
    ASSERT_TRUE(w->waitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(reports.all(), Calls{c.report});
    Calls calls = rig->callList();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "freq 852500000"), calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "open"), 1);
    // One in every case: a refused frequency does not count, and in the volume cases this second
    // request is the only tune.
    EXPECT_EQ(w->tunesDone(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RigRefusals,
    ::testing::Values(RefusalCase{"RejectedFrequency", RigResult::Rejected, false,
                                  "Fake rig: refused 851.0125 MHz (rejected by the rig)"},
                      RefusalCase{"UnsupportedVolume", RigResult::Unsupported, true,
                                  "Fake rig: has no volume control"},
                      RefusalCase{"RejectedVolume", RigResult::Rejected, true,
                                  "Fake rig: refused the volume level (rejected by the rig)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigWorkerTest, FinishSendsWhatIsPendingThenCloses) {
    auto w = start();
    ASSERT_TRUE(w->waitFirstOpen(std::chrono::seconds(5)));
    rig->hold();
    w->tune(851012500);
    ASSERT_TRUE(rig->await([](FakeRig& r) { return r.inCall; }));
    w->tune(854000000);  // the park frequency, asked for just before exit
    // Released first, so finish has a rig that answers and can send the waiting 854000000 and the
    // mode before it closes.
    rig->release();
    w->finish(std::chrono::seconds(5));
    EXPECT_EQ(rig->callList(),
              (Calls{"open", "freq 851012500", "freq 854000000", "mode FM", "close"}));
}

TEST_F(RigWorkerTest, FinishDoesNotWaitForeverForARigThatNeverAnswers) {
    auto w = start();
    ASSERT_TRUE(w->waitFirstOpen(std::chrono::seconds(5)));
    rig->hold();
    w->tune(851012500);
    ASSERT_TRUE(rig->await([](FakeRig& r) { return r.inCall; }));
    // Returns although the worker is still inside the rig: it is left behind.
    w->finish(std::chrono::milliseconds(20));
    EXPECT_TRUE(rig->isInCall());
    // Destroyed while the rig is still held, which shows that the destructor does not wait for the
    // stuck call either.
    w.reset();
    rig->release();
    // The worker that was left behind still ends cleanly once the rig answers.
    EXPECT_TRUE(rig->await(hasCall("close")));
}

TEST_F(RigWorkerTest, FinishWithARigThatCannotBeOpenedDoesNotWaitForIt) {
    rig->setOpenFails(true);
    RigWorker::Options o;
    // So long that no second attempt can happen during the test; the tune below stays pending with
    // no rig to take it.
    o.reopenInterval = std::chrono::hours(1);
    RigWorker w(std::make_unique<FakeRigLink>(rig), reports.sink(), o);
    ASSERT_TRUE(w.waitFirstOpen(std::chrono::seconds(5)));
    w.tune(854000000);
    w.finish(std::chrono::hours(1));  // would hang here if it waited for a reopen
    EXPECT_EQ(rig->openAttempts, 1);
    // Not even a "close" is recorded, because the link was never opened.
    EXPECT_TRUE(rig->callList().empty());
}

}  // namespace
