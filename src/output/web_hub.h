// What the web view shows, held between the main thread (which writes it) and
// the server's threads (which read it and stream it to pages). Every change is
// a numbered Server-Sent Event; a page that falls too far behind is sent the
// whole state again instead of the events it missed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "output/web_database.h"

class LiveMp3;

struct WebEvent {
    std::uint64_t seq = 0;
    std::string kind;  // the SSE event name: status, channels, call, log, reset
    std::string json;
};

class WebHub {
  public:
    static constexpr std::size_t kEventsKept = 512;
    static constexpr std::size_t kCallsKept = 500;
    static constexpr std::size_t kLogKept = 200;
    // A destination's own page (its calls, units, recordings) reaches further
    // back than the history: so many calls of each of so many destinations,
    // those heard least lately given up first.
    static constexpr std::size_t kCallsPerDestination = 50;
    static constexpr std::size_t kDestinationsKept = 200;
    // Recordings the pages may name: those of every call kept.
    static constexpr std::size_t kRecordingsKept =
        kCallsKept + kCallsPerDestination * kDestinationsKept;

    // Main thread. Status and channels replace what was there (nothing is sent
    // when the text is unchanged); calls and log lines are appended.
    void setStatus(const std::string& json);
    void setChannels(const std::string& json);
    // A call record, first when it starts and again when it ends (same key):
    // the later replaces the earlier. Filed also under `destination`
    // ("group:305") when given.
    void addCall(const std::string& key, const std::string& json,
                 const std::string& destination = {});
    void addLog(const std::string& json);
    // Wakes every waiting stream so the server can stop.
    void close();

    // Server threads.
    std::string status() const;
    std::string channels() const;
    // Calls changed after event `since` (0: all kept), oldest first, as a JSON
    // array; each object gains its "seq".
    std::string calls(std::uint64_t since) const;
    // The same for the calls kept of one destination ("[]" for one not heard).
    std::string destinationCalls(const std::string& destination, std::uint64_t since) const;
    std::string log() const;
    std::uint64_t lastSeq() const;
    // Events after `after`, waiting up to `wait` for one. A gap (the events were
    // dropped from the ring) gives one "reset" event; closed() ends the stream.
    std::vector<WebEvent> eventsAfter(std::uint64_t after, std::chrono::milliseconds wait) const;
    bool closed() const;

    // /metrics: the text `metrics` makes (any thread), set before the server starts.
    void setMetrics(std::string (*metrics)()) { metrics_ = metrics; }
    std::string metrics() const { return metrics_ ? metrics_() : std::string(); }

    // /live.mp3: the followed call's audio (output/live_mp3.h), set before the
    // server starts; null when the run has none.
    void setLive(LiveMp3* live) { live_ = live; }
    LiveMp3* live() const { return live_; }

    // The ID database's lists (either side, see WebDatabase).
    WebDatabase& database() { return database_; }

  private:
    void push(const char* kind, const std::string& json);  // with the lock held

    std::string (*metrics_)() = nullptr;
    LiveMp3* live_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string status_ = "{}";
    std::string channels_ = "[]";
    struct Call {
        std::string key;
        std::uint64_t seq;
        std::string json;
    };
    std::deque<Call> calls_;
    struct Filed {
        std::deque<Call> calls;
        std::uint64_t lastSeq = 0;
    };
    std::map<std::string, Filed> byDestination_;
    std::deque<std::string> log_;
    std::deque<WebEvent> events_;
    std::uint64_t seq_ = 0;
    bool closed_ = false;
    WebDatabase database_;
};
