// One call server as an output: it takes each recorded call from its end event
// (main thread, never waiting); a thread of its own puts the call on disk at
// once and into the queue once its recording is written, and another sends the
// queue oldest first and removes a call only when the server has answered for it. A server that
// cannot be reached is tried again after a growing pause; what it has not taken waits in the queue,
// through a restart, within the queue's limits.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output/events.h"
#include "upload/group_filter.h"
#include "upload/http_client.h"
#include "upload/upload_queue.h"

enum class UploadResult {
    accepted,  // the server has it (or said it need not have it): done
    refused,   // the server will never take it (a key, a field): done, counted as failed
    retry,     // not reached, or the server failed: tried again later
};

struct UploadOutcome {
    UploadResult result = UploadResult::retry;
    std::string detail;  // what the server or the network said
};

// A server's form of a call. Called on the uploader's thread.
class UploadService {
  public:
    virtual ~UploadService() = default;
    virtual const char* name() const = 0;  // begins every report; names the queue's folder
    // The audio it takes, by extension, in the order it prefers them (the first
    // that can be made is made); empty for any.
    virtual std::vector<std::string> formats() const { return {}; }
    virtual UploadOutcome send(const UploadJob& job, const HttpClient& http) = 0;
};

struct UploaderOptions {
    std::string queueFolder;
    GroupFilter groups;
    bool digital = false;            // digital calls cannot be listened to: skipped unless asked
    std::int64_t maxAgeSeconds = 0;  // 0: no limit
    std::uint64_t maxBytes = 0;      // 0: no limit
    HttpLimits limits;
    std::chrono::milliseconds firstPause{1000};  // after a failure; doubles up to maxPause
    std::chrono::milliseconds maxPause{300000};
    // How long a named recording may take to be written before it is given up.
    std::chrono::milliseconds recordingWait{std::chrono::minutes(15)};
    // How long a call ended by a move waits, its file written, for a later end
    // naming the same file (the call went on there).
    std::chrono::milliseconds movedSettle{1000};
};

class Uploader : public EventSink {
  public:
    using Report = std::function<void(const std::string&)>;

    // Opens the queue (what an earlier run left is sent first) and starts the
    // thread. Null with `error` when the queue's folder cannot be made.
    static std::unique_ptr<Uploader> start(std::unique_ptr<UploadService> service,
                                           UploaderOptions options, Report report,
                                           std::string& error);
    ~Uploader() override;

    void callEnd(const event::Header& h, const event::CallEnd& e) override;

    // Waits at most `limit` for every call handed over to be answered, then ends
    // the thread; what is left stays queued for the next start. Returns the
    // calls still owed.
    std::size_t finish(std::chrono::milliseconds limit);

    const char* name() const { return service_->name(); }
    // Any thread.
    std::uint64_t sent() const { return sent_.load(); }
    std::uint64_t failed() const { return failed_.load(); }
    std::uint64_t queued() const { return queued_.load(); }
    // Waits until nothing is owed (tests); false on the limit.
    bool waitIdle(std::chrono::milliseconds limit);

  private:
    struct Pending {
        UploadCall call;
        std::chrono::steady_clock::time_point since;
        // Ended by a move: the call may go on in the same file, whose later end
        // then joins this one.
        bool movedOn = false;
        std::chrono::steady_clock::time_point seen{};  // when its file was first seen
        std::string held;                              // its name on disk while it waits
    };

    Uploader(std::unique_ptr<UploadService> service, UploaderOptions options, Report report);
    void intake();
    void sender();
    void take(Pending p);
    // The recording in a form the server takes (made once, beside it).
    std::string audioFor(const std::string& recording, std::string& error) const;
    void takeRecordings();
    void sendOne();
    void keepWithinLimits();
    bool owedLocked() const;

    std::unique_ptr<UploadService> service_;
    UploaderOptions options_;
    Report report_;
    UploadQueue queue_;
    std::atomic<bool> stopNow_{false};  // ends a request under way
    HttpClient http_;

    std::mutex lock_;
    std::condition_variable wake_;      // the intake: calls, or the end
    std::condition_variable sendWake_;  // the sender: a call queued, or the end
    std::condition_variable settled_;
    std::deque<Pending> inbox_;  // from the main thread
    bool stopping_ = false;
    bool intakeBusy_ = false;
    bool sendBusy_ = false;
    std::mutex queueLock_;  // the queue on disk, between the two threads

    // The intake's.
    std::deque<Pending> waiting_;  // recordings not yet written
    std::set<std::string> taken_;  // recordings queued lately
    std::deque<std::string> takenOrder_;
    bool limitsTold_ = false;
    std::chrono::steady_clock::time_point lastTrim_{};

    // The sender's (nextTry_ read by it under lock_).
    std::chrono::steady_clock::time_point nextTry_{};
    std::chrono::milliseconds pause_{0};
    bool failing_ = false;
    std::string lastRefusal_;

    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> failed_{0};
    std::atomic<std::uint64_t> queued_{0};
    std::atomic<std::size_t> waitingCount_{0};
    std::thread intakeThread_;
    std::thread sendThread_;
};
