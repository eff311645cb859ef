// The JSON events file (one a day when its name asks) and the call log's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "output/call_log.h"
#include "output/event_file.h"
#include "platform/platform_messages.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t kNov14 = 1700000000000;  // 2023-11-14T22:13:20Z

class FileOutputs : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        clearPlatformWarnings();
    }
    void TearDown() override {
        fs::remove_all(dir);
        clearPlatformWarnings();
    }
    event::Header at(std::int64_t ms, std::uint32_t system = 7) {
        event::Header h;
        h.timeMs = ms;
        h.system = system;
        h.site = system;
        h.identified = true;
        return h;
    }
    event::CallEnd callAt(std::int64_t ms) {
        event::CallEnd e;
        e.call.lcn = 2;
        e.call.startMs = ms;
        e.call.destination.id = 0x100;
        e.call.destination.kind = 'G';
        e.call.destination.title = "STATION";
        e.durationMs = 1500;
        return e;
    }
    static int lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    static bool warned(const std::string& part) {
        for (const std::string& w : platformWarnings())
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
    std::string dir;
};

TEST_F(FileOutputs, ADatedNameOpensANewFileEachDay) {
    EventFileOutput out(dir + "/events-%Y-%m-%d.json", true);
    event::Quality q;
    out.quality(at(kNov14), q);
    out.warning(at(kNov14 + 1000), event::Warning{"first day"});
    out.quality(at(kNov14 + kDay), q);
    ASSERT_TRUE(out.worker().waitIdle(5s));
    const std::string first = fileText(dir + "/events-2023-11-14.json");
    const std::string second = fileText(dir + "/events-2023-11-15.json");
    EXPECT_EQ(lines(first), 2);
    EXPECT_NE(first.find("first day"), std::string::npos);
    EXPECT_EQ(lines(second), 1);
    EXPECT_EQ(second.find("first day"), std::string::npos);
}

TEST_F(FileOutputs, APlainNameIsAppendedTo) {
    const std::string name = dir + "/events.json";
    { std::ofstream(name) << "{\"kept\":true}\n"; }
    {
        EventFileOutput out(name, true);
        out.warning(at(kNov14), event::Warning{"new"});
    }  // closing writes what is queued
    const std::string text = fileText(name);
    EXPECT_EQ(lines(text), 2);
    EXPECT_EQ(text.rfind("{\"kept\":true}\n", 0), 0u);
}

TEST_F(FileOutputs, TheCallLogHasAFilePerSystemAndDayWithOneHeader) {
    CallLogOutput log(dir, true);
    log.callEnd(at(kNov14), callAt(kNov14));
    log.callEnd(at(kNov14 + 5000), callAt(kNov14 + 4000));
    log.callEnd(at(kNov14 + 6000, 0x2a), callAt(kNov14 + 5000));
    log.callEnd(at(kNov14 + kDay), callAt(kNov14 + 3600000));  // ended the next day
    ASSERT_TRUE(log.worker().waitIdle(5s));
    const std::string seven = fileText(dir + "/0007-2023-11-14.csv");
    EXPECT_EQ(lines(seven), 4);  // the header, then three calls
    EXPECT_EQ(seven.rfind(callLogHeader(), 0), 0u);
    EXPECT_EQ(lines(fileText(dir + "/002a-2023-11-14.csv")), 2);
    EXPECT_FALSE(fs::exists(dir + "/0007-2023-11-15.csv"));
}

TEST_F(FileOutputs, AFolderRemovedMidRunIsToldOnceAndWrittenAgainWhenItIsBack) {
    const std::string folder = dir + "/calls";
    fs::create_directory(folder);
    CallLogOutput log(folder, true);
    log.callEnd(at(kNov14), callAt(kNov14));
    ASSERT_TRUE(log.worker().waitIdle(5s));
    fs::remove_all(folder);
    log.callEnd(at(kNov14 + 1000), callAt(kNov14 + 1000));
    log.callEnd(at(kNov14 + 2000), callAt(kNov14 + 2000));
    ASSERT_TRUE(log.worker().waitIdle(5s));
    EXPECT_EQ(log.worker().dropped(), 2u);
    EXPECT_TRUE(warned("TRACKCALLLOG " + folder + ": events lost"));
    EXPECT_EQ(platformWarnings().size(), 1u);

    fs::create_directory(folder);
    log.callEnd(at(kNov14 + 3000), callAt(kNov14 + 3000));
    ASSERT_TRUE(log.worker().waitIdle(5s));
    EXPECT_TRUE(warned("TRACKCALLLOG " + folder + ": writing again"));
    const std::string text = fileText(folder + "/0007-2023-11-14.csv");
    EXPECT_EQ(lines(text), 2);  // a new file: its header and the call
    EXPECT_NE(text.find("22:13:23.000Z"), std::string::npos);
}

}  // namespace
