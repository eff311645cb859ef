// The ID database as the web view's pages read it: a copy of the group and
// radio lists that the main thread makes in small steps while pages ask for it,
// and that the server's threads answer from in bounded pages. No request waits
// for the main thread, and a page costs the main thread nothing beyond one copy
// of the lists every few seconds, however many pages ask.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/desig_lists.h"

struct WebDesignation {
    DesigId id = 0;
    std::uint8_t prio = 0;
    std::uint8_t color = 0;
    char kind = 'G';
    char text[24] = {};
    char title[26] = {};
};

class WebDatabase {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kPageMax = 1000;
    static constexpr std::uint32_t kCopyStep = 1024;  // entries a main-loop pass copies
    static constexpr auto kRefresh = std::chrono::seconds(2);
    static constexpr auto kInterest = std::chrono::seconds(30);

    // Server threads: at most `limit` entries of the groups ('G') or radios ('I')
    // with an id above `after`, as {"total":N,"items":[...],"next":ID or null};
    // empty when no copy was made within `wait`.
    std::optional<std::string> page(char kind, std::optional<DesigId> after, std::size_t limit,
                                    std::chrono::milliseconds wait);

    // Main thread, each pass: copies the next step of the lists while a page
    // asked in the last kInterest, starting a new copy kRefresh after the last.
    void step(const DesigList* groups, const DesigList* radios);

  private:
    using Rows = std::vector<WebDesignation>;
    struct Copy {
        char kind;
        std::uint32_t range = 0;
        Rows rows;
    };

    std::mutex mutex_;
    std::condition_variable published_;
    std::shared_ptr<const Rows> groups_;
    std::shared_ptr<const Rows> radios_;
    std::atomic<Clock::rep> askedAt_{0};
    std::atomic<bool> asked_{false};
    // Main thread only.
    std::optional<Copy> copy_;
    std::optional<Clock::time_point> copiedAt_;
};
