// A live source that delivers far too little is named once, with what it sends
// and what was expected, and again when it is back at its rate; a reader too
// busy to wait for its source (a slow program) and a source that sends nothing
// at all (the audio watch's) are not named.
#include "input/rate_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/platform_messages.h"

namespace {

using namespace std::chrono_literals;
using Clock = RateWatch::Clock;

TEST(RateText, InTheUnitsAPersonReads) {
    const struct {
        double rate;
        const char* unit;
        const char* text;
    } cases[] = {
        {1, "B", "1 B/s"},         {0.2, "B", "0.2 B/s"},    {96000, "B", "96 kB/s"},
        {4.8e6, "B", "4.8 MB/s"},  {2.4e6, "S", "2.4 MS/s"}, {1234, "S", "1.2 kS/s"},
        {250000, "S", "250 kS/s"}, {3e9, "B", "3 GB/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(rateText(c.rate, c.unit), c.text) << c.rate;
}

TEST(RateWatch, FarTooLittleIsNamedOnceAndItsReturnOnce) {
    clearPlatformWarnings();
    const Clock::time_point t0{};
    const double expected = 4.8e6;  // bytes a second of 2.4 MS/s of 8-bit IQ
    RateWatch w("TRACKIQ=rtltcp:127.0.0.1:1234", "the rtl_tcp server", expected, "B", t0);
    const struct {
        std::chrono::milliseconds at;  // the end of a window of 5 s
        double share;    // of the expected bytes delivered in it; below 0: all in the first 2 reads
        double waiting;  // share of the window spent waiting
        const char* said;  // the newest warning afterwards, or null for none new
    } windows[] = {
        {5000ms, 1.0, 0.9, nullptr},
        {10000ms, 0.6, 0.9, nullptr},  // short, but not far too short
        // A byte a second.
        {15000ms, 5 / (5 * expected), 1.0,
         "TRACKIQ=rtltcp:127.0.0.1:1234: the rtl_tcp server sends 1 B/s, expected 4.8 MB/s"},
        {20000ms, 0.01, 1.0, nullptr},  // said once while it lasts
        {25000ms, 0.9, 0.8,
         "TRACKIQ=rtltcp:127.0.0.1:1234: the rtl_tcp server sends at its rate again (4.3 MB/s)"},
        // The program, not the server, was slow: it hardly waited for data.
        {30000ms, 0.2, 0.1, nullptr},
        // Nothing at all: the audio watch says that.
        {35000ms, 0.0, 1.0, nullptr},
        // A fifth of the rate, all in the window's first second: it stopped
        // rather than slowed (the audio watch's too).
        {40000ms, -0.2, 1.0, nullptr},
        {45000ms, 0.3, 0.6,
         "TRACKIQ=rtltcp:127.0.0.1:1234: the rtl_tcp server sends 1.4 MB/s, expected 4.8 MB/s"},
    };
    std::size_t given = 0;
    Clock::time_point last = t0;
    for (const auto& win : windows) {
        // The window's data in ten reads.
        const auto step = (t0 + win.at - last) / 10;
        for (int i = 1; i <= 10; ++i) {
            const auto t = last + step * i;
            const double amount = win.share >= 0 ? win.share * expected * 5 / 10
                                  : i <= 2       ? -win.share * expected * 5 / 2
                                                 : 0;
            w.took(amount, std::chrono::duration_cast<Clock::duration>(step * win.waiting), t);
            if (i < 10) {
                EXPECT_EQ(platformWarnings().size(), given) << "judged before its window";
            }
        }
        last = t0 + win.at;
        const auto& said = platformWarnings();
        if (win.said) {
            ASSERT_EQ(said.size(), given + 1) << win.at.count();
            EXPECT_EQ(said.back(), win.said);
            given = said.size();
        } else {
            EXPECT_EQ(said.size(), given)
                << win.at.count() << ": " << (said.empty() ? "" : said.back());
        }
    }
    clearPlatformWarnings();
}

TEST(RateWatch, ANewConnectionStartsItsWindowAgain) {
    clearPlatformWarnings();
    const Clock::time_point t0{};
    RateWatch w("TRACKAUDIO=udp:7355", "the UDP sender", 96000, "B", t0);
    // 4 s lost while connecting again, then a full window at the rate.
    w.restart(t0 + 4s);
    w.took(96000 * 4.5, 4s, t0 + 8500ms);
    w.took(96000 * 0.5, 500ms, t0 + 9s);
    EXPECT_EQ(platformWarnings(), std::vector<std::string>{});
    EXPECT_FALSE(w.reportedSlow());
}

}  // namespace
