// The call servers the settings name (TRACKRDIO...), each an Uploader on the
// event bus with its queue under TRACKRECORDDIR/.uploads/<server>/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Settings;

// Opens every uploader the settings ask for. Returns what is wrong with a
// setting, empty when all is well. `replay`: the end of the run waits
// (TRACKUPLOADWAIT) for the servers to answer.
std::string openUploads(const Settings& settings, bool replay);
// After the recorder has ended its calls: in a replay waits for the queues (a
// bounded time, said on standard error), then ends the uploaders; what is not
// answered stays queued for the next start.
void closeUploads();

struct UploadStats {
    std::string server;
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;
    std::uint64_t queued = 0;
};
std::vector<UploadStats> uploadStats();
