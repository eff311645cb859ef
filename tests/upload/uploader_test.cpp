// The uploader on its own: a call that waits for a later end of the same call
// is on disk while it waits, so a kill -9 then loses nothing and the next
// start sends it once.
#include "upload/uploader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Takes every call it is handed and keeps what it was given.
class KeepingService : public UploadService {
  public:
    const char* name() const override { return "test"; }
    UploadOutcome send(const UploadJob& job, const HttpClient&) override {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(job.call);
        return {UploadResult::accepted, ""};
    }
    std::mutex lock;
    std::vector<UploadCall> calls;
};

std::vector<std::string> filesEnding(const std::string& folder, const std::string& end) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& f : fs::directory_iterator(folder)) {
        const std::string n = f.path().filename().string();
        if (n.size() > end.size() && n.compare(n.size() - end.size(), end.size(), end) == 0)
            out.push_back(n);
    }
    return out;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(UploaderKill, ACallWaitingForItsLaterEndIsOnDiskThroughAKillAndSentOnceAfter) {
    const std::string dir = makeTempDir();
    const std::string recording = dir + "/221321_0015_2_0100.flac";
    std::ofstream(recording) << std::string(2000, 'x');  // written: only its later end is awaited
    const std::string folder = dir + "/.uploads/test";

    event::Header h;
    h.system = 0x15;
    h.site = 21;
    event::CallEnd e;
    e.call.destination = {0x100, 'G', "ROADS"};
    e.call.startMs = 1700000001000;
    e.call.lcn = 2;
    e.durationMs = 2500;
    e.reason = event::CallEndReason::moved;  // it may go on in the same file
    e.recording = recording;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UploaderOptions o;
        o.queueFolder = folder;
        o.movedSettle = std::chrono::hours(1);  // the kill comes inside the wait
        std::string error;
        auto u = Uploader::start(std::make_unique<KeepingService>(), o, nullptr, error);
        if (!u) _exit(2);
        u->callEnd(h, e);
        for (;;) pause();
    }
    // Killed while the call waits for an end that never comes.
    const bool held =
        waitFor([&] { return !filesEnding(folder, ".wait").empty(); }, std::chrono::seconds(30));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(held) << "the waiting call is not on disk";
    EXPECT_TRUE(filesEnding(folder, ".job").empty());

    UploaderOptions o;
    o.queueFolder = folder;
    auto* service = new KeepingService;
    std::string error;
    auto u = Uploader::start(std::unique_ptr<UploadService>(service), o, nullptr, error);
    ASSERT_TRUE(u) << error;
    ASSERT_TRUE(u->waitIdle(std::chrono::seconds(30)));
    {
        std::lock_guard<std::mutex> g(service->lock);
        ASSERT_EQ(service->calls.size(), 1u);
        EXPECT_EQ(service->calls[0].destination, 0x100u);
        EXPECT_EQ(service->calls[0].startMs, 1700000001000);
        EXPECT_EQ(service->calls[0].recording, recording);
    }
    EXPECT_EQ(u->sent(), 1u);
    u->finish(std::chrono::milliseconds(0));
    EXPECT_TRUE(filesEnding(folder, ".wait").empty());
    EXPECT_TRUE(filesEnding(folder, ".job").empty());
    fs::remove_all(dir);
}

}  // namespace
