// The upload queue on disk: what it keeps, what a kill leaves and the next
// start sweeps, and its limits; and which groups go to a server.
#include "upload/upload_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "output/sound_check.h"
#include "support/test_support.h"
#include "upload/group_filter.h"

namespace fs = std::filesystem;

namespace {

UploadCall callAt(std::int64_t startMs, std::uint32_t group, const std::string& recording) {
    UploadCall c;
    c.system = 0x15;
    c.destination = group;
    c.destinationTitle = "ROADS \"north\"";
    c.startMs = startMs;
    c.durationMs = 2500;
    c.recording = recording;
    return c;
}

class Queue : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        for (int i = 0; i < 3; ++i) {
            const std::string f = dir + "/rec" + std::to_string(i) + ".flac";
            std::ofstream(f) << std::string(1000 * (i + 1), 'x');
            recordings.push_back(f);
        }
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string folder() const { return dir + "/.uploads/rdio-scanner"; }
    std::string dir;
    std::vector<std::string> recordings;
};

TEST_F(Queue, KeepsEachCallWithItsAudioOldestCallFirstUntilRemoved) {
    UploadQueue q;
    std::string error;
    ASSERT_TRUE(q.open(folder(), error)) << error;
    // Queued in another order than the calls were made.
    ASSERT_TRUE(q.add(callAt(3000, 0x110, recordings[2]), recordings[2], 100, error)) << error;
    ASSERT_TRUE(q.add(callAt(1000, 0x100, recordings[0]), recordings[0], 101, error)) << error;
    ASSERT_TRUE(q.add(callAt(2000, 0x120, recordings[1]), recordings[1], 102, error)) << error;
    // The recording's retention may take the recording: the queue keeps its own link.
    fs::remove(recordings[0]);
    UploadQueue again;
    ASSERT_TRUE(again.open(folder(), error));
    auto jobs = again.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].call.destination, 0x100u);
    EXPECT_EQ(jobs[0].call.destinationTitle, "ROADS \"north\"");
    EXPECT_EQ(jobs[0].queuedAt, 101);
    EXPECT_EQ(soundcheck::slurp(jobs[0].audio), std::string(1000, 'x'));
    EXPECT_EQ(jobs[1].call.destination, 0x120u);
    EXPECT_EQ(jobs[2].call.destination, 0x110u);
    again.remove(jobs[0]);
    EXPECT_EQ(again.size(), 2u);
    EXPECT_FALSE(fs::exists(jobs[0].audio));
}

TEST_F(Queue, WhatAKillLeftHalfDoneIsSweptAndAHeldCallKept) {
    UploadQueue q;
    std::string error;
    ASSERT_TRUE(q.open(folder(), error));
    ASSERT_TRUE(q.add(callAt(1000, 0x100, recordings[0]), recordings[0], 100, error));
    const std::string held = q.hold(callAt(2000, 0x110, recordings[1]));
    ASSERT_FALSE(held.empty());
    // A kill between the audio's link and the job's name, and one while the
    // job file was being written.
    std::ofstream(folder() + "/00000000009999-0001.flac") << "orphan";
    std::ofstream(folder() + "/00000000009999-0002.job.part") << "{\"aud";
    // ...and one between the held call's audio link and its job: the link
    // goes, and the recording it pointed at stays whole.
    ASSERT_EQ(link(recordings[1].c_str(), (folder() + "/" + held + ".flac").c_str()), 0);
    // ...and one between a held call's job and the removal of its held form:
    // the job stands, the held form goes (else the call would be queued twice).
    const UploadCall both = callAt(3000, 0x120, recordings[0]);
    const std::string bothName = q.hold(both);
    ASSERT_TRUE(q.add(both, recordings[0], 100, error, bothName)) << error;
    ASSERT_EQ(q.hold(both, bothName), bothName);
    UploadQueue next;
    ASSERT_TRUE(next.open(folder(), error));
    EXPECT_EQ(next.jobs().size(), 2u);
    const auto h = next.held();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].first, held);
    EXPECT_EQ(h[0].second.destination, 0x110u);
    EXPECT_FALSE(fs::exists(folder() + "/00000000009999-0001.flac"));
    EXPECT_FALSE(fs::exists(folder() + "/00000000009999-0002.job.part"));
    EXPECT_FALSE(fs::exists(folder() + "/" + held + ".flac"));
    // Its recording written at last: the held call becomes a job of the same name.
    ASSERT_TRUE(next.add(h[0].second, recordings[1], 200, error, h[0].first)) << error;
    EXPECT_TRUE(next.held().empty());
    EXPECT_EQ(next.jobs().size(), 3u);
    EXPECT_EQ(soundcheck::slurp(recordings[1]), std::string(2000, 'x'));
}

TEST_F(Queue, ItsLimitsTakeTheOldestCallsFirst) {
    UploadQueue q;
    std::string error;
    ASSERT_TRUE(q.open(folder(), error));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            q.add(callAt(1000 * (i + 1), 0x100, recordings[i]), recordings[i], 1000 + i, error));
    // A day's limit, a day and a half after the first was queued: only that one goes.
    EXPECT_EQ(q.trim(1000 + 86400 + 1, 86400, 0), 1u);
    ASSERT_EQ(q.jobs().size(), 2u);
    EXPECT_EQ(q.jobs()[0].call.startMs, 2000);
    // 4 KB: the 2 KB and 3 KB files and their jobs are over it; the older goes.
    EXPECT_EQ(q.trim(0, 0, 4000), 1u);
    ASSERT_EQ(q.jobs().size(), 1u);
    EXPECT_EQ(q.jobs()[0].call.startMs, 3000);
    EXPECT_LE(q.bytes(), 4000u);
    EXPECT_EQ(q.trim(0, 0, 0), 0u);
}

struct FilterCase {
    const char* name;
    const char* text;
    std::vector<std::uint32_t> allowed, denied;
};

const FilterCase kFilters[] = {
    {"EmptyAllowsAll", "", {0x1, 0x100, 0xffff}, {}},
    {"RangeAndOne", "100-1ff, 250", {0x100, 0x1ff, 0x250}, {0xff, 0x200, 0x251}},
    {"DenyOnly", "!120", {0x100, 0x121}, {0x120}},
    {"DenyInsideAnAllowedRange", "100-1ff,!120-12f", {0x100, 0x130}, {0x120, 0x12f, 0x200}},
    {"UpperCaseHex", "1A0-1AF", {0x1a5}, {0x1b0}},
};

class Groups : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Groups, AllowAndDenyAsWritten) {
    GroupFilter f;
    std::string error;
    ASSERT_TRUE(f.parse(GetParam().text, error)) << error;
    for (std::uint32_t g : GetParam().allowed) EXPECT_TRUE(f.allows(g)) << std::hex << g;
    for (std::uint32_t g : GetParam().denied) EXPECT_FALSE(f.allows(g)) << std::hex << g;
}

INSTANTIATE_TEST_SUITE_P(Lists, Groups, ::testing::ValuesIn(kFilters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GroupsBad, AreRefusedNamingTheEntry) {
    for (const char* bad : {"100-", "1ff-100", "zz", "!", "12345678", "-5"}) {
        GroupFilter f;
        std::string error;
        EXPECT_FALSE(f.parse(bad, error)) << bad;
        EXPECT_NE(error.find("not a group id"), std::string::npos) << bad << ": " << error;
    }
}

}  // namespace
