// Whether a live source delivers at the rate it should. A server that trickles
// (a byte a second where 4.8 MB/s are due) never looks silent, so the audio
// watch does not see it: this names it once, with the rate it sends and the
// rate expected, and says so again when the source is back at its rate. A
// window is judged slow only when the reader spent most of it waiting for the
// source: a program too slow to read (a loaded machine) is not the source's
// fault. A source that sends nothing at all, or stopped sending within the
// window, is the audio watch's to report.
// Used by the source's own thread only.
#pragma once

#include <chrono>
#include <string>

// The span each judgement covers (5 s; shorter in tests).
std::chrono::milliseconds rateWindow();
void setRateWindow(std::chrono::milliseconds window);
// A rate as the messages give it: "1 B/s", "96 kB/s", "4.8 MB/s".
std::string rateText(double perSecond, const std::string& unit);

class RateWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // `setting` as the messages begin (TRACKIQ=rtltcp:HOST:PORT), `source` what
    // sends ("the rtl_tcp server"), `expected` units of `unit` a second.
    RateWatch(std::string setting, std::string source, double expected, std::string unit,
              Clock::time_point start = Clock::now());

    // A new connection or opening: the window starts again.
    void restart(Clock::time_point t = Clock::now());
    // `amount` units came; `waited` of the time since the last call went on
    // waiting for the source.
    void took(double amount, Clock::duration waited, Clock::time_point t = Clock::now());

    bool reportedSlow() const { return slow_; }

  private:
    std::string setting_;
    std::string source_;
    double expected_;
    std::string unit_;
    Clock::time_point from_;
    double amount_ = 0;
    Clock::duration waited_{};
    Clock::time_point lastCame_{};  // when the source last sent something
    bool slow_ = false;
};
