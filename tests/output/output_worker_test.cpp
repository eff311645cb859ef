// The output thread: bounded, never blocking the main thread, counting and telling
// what it drops and what fails.
#include "output/output_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps what it writes; can be held inside a write, or made to fail.
struct TestWriter : OutputWriter {
    bool write(const OutputItem& item, std::string& error) override {
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        holding = false;
        if (failing) {
            error = "disk full";
            return false;
        }
        lines.push_back(item.text);
        changed.notify_all();
        return true;
    }
    void idle() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++idles;
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    bool awaitHolding() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return holding; });
    }
    bool awaitWritten(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return lines.size() >= n; });
    }
    void setFailing(bool f) {
        std::lock_guard<std::mutex> lock(mutex);
        failing = f;
    }
    std::vector<std::string> written() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool holding = false;
    bool failing = false;
    int idles = 0;
    std::vector<std::string> lines;
};

struct Reports {
    OutputWorker::Report sink() {
        return [this](const std::string& t) {
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(t);
        };
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

OutputItem item(int n) {
    OutputItem i;
    i.text = "line " + std::to_string(n);
    return i;
}

TEST(OutputWorker, WritesEverythingInOrderAndFlushesWhenIdle) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    OutputWorker w({"test", 16, false}, writer, reports.sink());
    for (int n = 0; n < 100; ++n) {
        if (!w.push(item(n))) {
            ASSERT_TRUE(w.waitIdle(5s));
            ASSERT_TRUE(w.push(item(n))) << n;
        }
    }
    ASSERT_TRUE(w.waitIdle(5s));
    w.finish(5s);
    const auto lines = writer->written();
    ASSERT_EQ(lines.size(), 100u);
    for (int n = 0; n < 100; ++n) EXPECT_EQ(lines[n], "line " + std::to_string(n));
    EXPECT_EQ(w.written(), 100u);
    EXPECT_GE(writer->idles, 1);
}

TEST(OutputWorker, AWriterThatFallsBehindLosesNewItemsCountedAndToldOnce) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    OutputWorker w({"events.json", 4, false}, writer, reports.sink());
    writer->hold();
    ASSERT_TRUE(w.push(item(0)));
    ASSERT_TRUE(writer->awaitHolding());
    int accepted = 0;
    for (int n = 1; n <= 10; ++n) accepted += w.push(item(n)) ? 1 : 0;
    EXPECT_EQ(accepted, 4);  // the queue's room; the main thread never waited
    EXPECT_EQ(w.dropped(), 6u);
    EXPECT_EQ(reports.all(),
              (std::vector<std::string>{"events.json: falling behind, events dropped"}));
    writer->release();
    ASSERT_TRUE(w.waitIdle(5s));
    ASSERT_TRUE(w.push(item(11)));
    ASSERT_TRUE(w.waitIdle(5s));
    EXPECT_EQ(reports.all(),
              (std::vector<std::string>{"events.json: falling behind, events dropped",
                                        "events.json: keeping up again, 6 events dropped"}));
    EXPECT_EQ(writer->written().size(), 6u);
}

// A network output's state topic (MQTT's retained status) behind a writer that
// fell behind: its latest text still goes out, in place of its older one or of
// the oldest event, so what the broker keeps is never an old state.
TEST(OutputWorker, AFullQueueNeverLosesAStateTopicsLatestText) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    OutputWorker w({"mqtt", 4, false}, writer, reports.sink());
    writer->hold();
    ASSERT_TRUE(w.push(item(0)));
    ASSERT_TRUE(writer->awaitHolding());
    for (int n = 1; n <= 4; ++n) ASSERT_TRUE(w.push(item(n)));
    auto state = [](const std::string& topic, const std::string& text) {
        OutputItem i;
        i.topic = topic;
        i.text = text;
        i.retain = true;
        i.state = true;
        return i;
    };
    EXPECT_TRUE(w.push(state("site/status", "quality null")));  // event 1 makes way
    EXPECT_TRUE(w.push(state("site/status", "quality 99%")));   // in place of the older
    EXPECT_FALSE(w.push(item(5)));
    EXPECT_TRUE(w.push(state("other/status", "up")));  // event 2 makes way
    EXPECT_EQ(w.dropped(), 3u);
    writer->release();
    ASSERT_TRUE(w.waitIdle(5s));
    EXPECT_EQ(writer->written(),
              (std::vector<std::string>{"line 0", "line 3", "line 4", "quality 99%", "up"}));
    EXPECT_EQ(reports.all().size(), 2u) << "falling behind and keeping up again, each said once";
}

TEST(OutputWorker, InAReplayTheMainThreadWaitsAndNothingIsLost) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    OutputWorker w({"msg.log", 4, true}, writer, reports.sink());
    writer->hold();
    std::atomic<int> pushing{0};
    std::thread releaser([&] {
        writer->awaitHolding();
        // The item after the queue's room is the one that waits.
        while (pushing.load() < 6) std::this_thread::yield();
        writer->release();
    });
    for (int n = 0; n < 50; ++n) {
        pushing.store(n + 1);
        ASSERT_TRUE(w.push(item(n)));
    }
    releaser.join();
    ASSERT_TRUE(w.waitIdle(5s));
    EXPECT_EQ(w.dropped(), 0u);
    EXPECT_EQ(writer->written().size(), 50u);
    EXPECT_TRUE(reports.all().empty());
}

TEST(OutputWorker, AFailingWriteIsToldOnceAndAgainWhenWritingWorks) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    OutputWorker w({"calls.csv", 16, false}, writer, reports.sink());
    writer->setFailing(true);
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(w.push(item(n)));
    ASSERT_TRUE(w.waitIdle(5s));
    EXPECT_EQ(w.dropped(), 3u);
    EXPECT_EQ(reports.all(), (std::vector<std::string>{"calls.csv: events lost (disk full)"}));
    writer->setFailing(false);
    ASSERT_TRUE(w.push(item(3)));
    ASSERT_TRUE(w.waitIdle(5s));
    EXPECT_EQ(reports.all(), (std::vector<std::string>{"calls.csv: events lost (disk full)",
                                                       "calls.csv: writing again"}));
    EXPECT_EQ(writer->written(), (std::vector<std::string>{"line 3"}));
}

// In blocks (the message log): what is waiting goes out together, items of one
// topic joined whole, never past the block's size, in order.
OutputItem topicItem(int n, const char* topic) {
    OutputItem i = item(n);
    i.topic = topic;
    return i;
}

TEST(OutputWorker, InBlocksItemsAreJoinedWholeUpToTheBlockSize) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    // Gathered for an hour: only the wait below ends the block, so its content
    // does not depend on timing.
    OutputWorker w({"msg.log", 64, false, std::chrono::hours(1), 20}, writer, reports.sink());
    for (int n = 0; n < 8; ++n) ASSERT_TRUE(w.push(topicItem(n, "a")));
    ASSERT_TRUE(w.push(topicItem(8, "b")));
    ASSERT_TRUE(w.push(topicItem(9, "b")));
    ASSERT_TRUE(w.waitIdle(5s));
    EXPECT_EQ(writer->written(),
              (std::vector<std::string>{"line 0line 1line 2", "line 3line 4line 5", "line 6line 7",
                                        "line 8line 9"}));
    EXPECT_EQ(w.written(), 10u);
    // One item larger than a block is written alone, whole.
    OutputItem big;
    big.text = std::string(50, 'x');
    ASSERT_TRUE(w.push(big));
    ASSERT_TRUE(w.push(item(10)));
    w.finish(5s);  // the exit writes what is gathered
    EXPECT_EQ(writer->written().size(), 6u);
    EXPECT_EQ(writer->written()[4], big.text);
    EXPECT_EQ(writer->written()[5], "line 10");
    EXPECT_TRUE(reports.all().empty());
}

// Live, with no one waiting: a block is written once its time has passed. (A
// wait for the state, bounded generously; the time itself is not measured.)
TEST(OutputWorker, ABlockIsWrittenWhenItsTimeHasPassed) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    OutputWorker w({"msg.log", 64, false, 20ms, 4096}, writer, reports.sink());
    ASSERT_TRUE(w.push(item(0)));
    EXPECT_TRUE(writer->awaitWritten(1)) << "a block that waits for more forever";
    ASSERT_TRUE(w.push(item(1)));
    EXPECT_TRUE(writer->awaitWritten(2));
    EXPECT_EQ(writer->written(), (std::vector<std::string>{"line 0", "line 1"}));
}

// A replay fills the queue faster than a block's time: the full queue is
// written at once and the main thread's wait for room ends.
TEST(OutputWorker, InBlocksAFullQueueInAReplayIsWrittenAtOnce) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    OutputWorker w({"msg.log", 4, true, std::chrono::hours(1), 4096}, writer, reports.sink());
    for (int n = 0; n < 50; ++n) ASSERT_TRUE(w.push(item(n)));
    ASSERT_TRUE(w.waitIdle(5s));
    std::string all;
    for (const std::string& b : writer->written()) all += b;
    std::string want;
    for (int n = 0; n < 50; ++n) want += "line " + std::to_string(n);
    EXPECT_EQ(all, want);
    EXPECT_EQ(w.dropped(), 0u);
    EXPECT_EQ(w.written(), 50u);
}

TEST(OutputWorker, FinishLeavesAStuckWriterBehind) {
    auto writer = std::make_shared<TestWriter>();
    Reports reports;
    auto w = std::make_unique<OutputWorker>(OutputWorker::Options{"stuck", 4, false}, writer,
                                            reports.sink());
    writer->hold();
    ASSERT_TRUE(w->push(item(0)));
    ASSERT_TRUE(writer->awaitHolding());
    ASSERT_TRUE(w->push(item(1)));
    w->finish(20ms);  // returns although the write never ends
    EXPECT_FALSE(w->push(item(2)));
    w.reset();
    writer->release();  // the thread, left behind, ends on its own state
    ASSERT_TRUE(writer->awaitWritten(1));
    EXPECT_EQ(writer->written(), (std::vector<std::string>{"line 0"}));  // the rest was dropped
}

}  // namespace
