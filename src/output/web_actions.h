// Requests from web pages that the main thread must carry out (holds, edits of
// the ID database): the model is only ever
// touched by the main thread, so the server's threads queue a request here and
// wait a bounded time for its reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct WebAction {
    enum class Kind { HoldGroup, HoldRadio, HoldPatch, Resume, Edit };
    Kind kind = Kind::Resume;
    std::uint32_t id = 0;
    char idKind = 'G';  // Edit: 'G' group, 'I' radio, 'P' patch
    std::optional<std::string> title;
    std::optional<int> prio;
    std::optional<int> color;
};

struct WebReply {
    int status = 200;
    std::string json = "{}";
};

class WebActionQueue {
  public:
    static constexpr std::size_t kMaxPending = 64;

    // Server threads. Empty when the queue is full or the main thread did not
    // answer within `wait`.
    std::optional<WebReply> submit(const WebAction& action, std::chrono::milliseconds wait);

    // Main thread: carries out every waiting request. Never blocks on a server thread.
    void runPending(const std::function<WebReply(const WebAction&)>& run);

  private:
    struct Pending {
        WebAction action;
        std::promise<WebReply> reply;
    };
    std::mutex mutex_;
    std::deque<std::shared_ptr<Pending>> pending_;
};

// Carries out one action on the live model and says how it went (main thread).
// Defined above the outputs, by the program (app/web_commands.cpp), which is
// what may touch the model.
WebReply runWebAction(const WebAction& action);

class WebDatabase;
// The next step of the copy of the ID database's lists that the pages read
// (main thread, each pass; defined beside runWebAction).
void copyWebDatabaseStep(WebDatabase& database);
