// The message log (TRACKMSGLOG) written in blocks: live, a line reaches the file
// without more messages or the exit; at the exit, every line; whole lines only.
#include "output/message_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "output/event_bus.h"
#include "support/program_state.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class MessageLog : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgramState();
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        path = dir + "/msg.txt";
    }
    void TearDown() override {
        closeMessageLog();
        fs::remove_all(dir);
    }
    std::string dir, path;
};

// Live (the outputs never wait): the lines of a quiet moment reach the file
// within the block's time, with no message after them and no exit. A wait for
// the file's state, bounded generously; the time itself is not measured.
TEST_F(MessageLog, LiveALineReachesTheFileWithoutMoreMessages) {
    ASSERT_TRUE(openMessageLog(path, false));
    eventBus().publish(event::Message{0xFC00000, false});
    eventBus().publish(event::Message{0x1234567, true});
    const std::string want = "FC00000 G\n1234567 B\n";
    for (int i = 0; i < 1000 && fileText(path) != want; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(fileText(path), want) << "still in the block: no write by time";
    EXPECT_TRUE(messageLogOpen());
}

// A replay's burst fills many blocks: at the exit every line is there, in
// order, each whole, and nothing was dropped.
TEST_F(MessageLog, AtTheExitEveryLineIsWrittenInOrder) {
    for (bool replay : {true, false}) {
        SCOPED_TRACE(replay ? "replay" : "live");
        fs::remove(path);
        ASSERT_TRUE(openMessageLog(path, replay));
        std::string want;
        const int count = replay ? 20000 : 2000;  // live: within the queue's room
        for (int n = 0; n < count; ++n) {
            const std::uint32_t value = static_cast<std::uint32_t>(n) * 2654435761u & 0x0FFFFFFF;
            eventBus().publish(event::Message{value, n % 7 == 0});
            want += messageLogLine(value, n % 7 == 0) + "\n";
        }
        closeMessageLog();
        EXPECT_EQ(fileText(path), want);
        EXPECT_EQ(messageLogDropped(), 0u);
    }
}

}  // namespace
