#include "input/rate_watch.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/platform_messages.h"

namespace {
std::atomic<std::int64_t> windowMs{5000};
// Below this share of the expected rate a source delivers far too little.
constexpr double kSlowShare = 0.5;
}  // namespace

std::chrono::milliseconds rateWindow() {
    return std::chrono::milliseconds(windowMs.load());
}

void setRateWindow(std::chrono::milliseconds window) {
    windowMs.store(window.count() > 0 ? window.count() : 1);
}

std::string rateText(double perSecond, const std::string& unit) {
    const char* prefix = "";
    if (perSecond >= 1e9) {
        perSecond /= 1e9;
        prefix = "G";
    } else if (perSecond >= 1e6) {
        perSecond /= 1e6;
        prefix = "M";
    } else if (perSecond >= 1e3) {
        perSecond /= 1e3;
        prefix = "k";
    }
    char text[48];
    // Two figures below 10 (4.8), whole numbers above.
    if (perSecond < 10 && perSecond != static_cast<double>(static_cast<long long>(perSecond)))
        std::snprintf(text, sizeof text, "%.1f %s%s/s", perSecond, prefix, unit.c_str());
    else
        std::snprintf(text, sizeof text, "%.0f %s%s/s", perSecond, prefix, unit.c_str());
    return text;
}

RateWatch::RateWatch(std::string setting, std::string source, double expected, std::string unit,
                     Clock::time_point start)
    : setting_(std::move(setting)),
      source_(std::move(source)),
      expected_(expected),
      unit_(std::move(unit)),
      from_(start) {}

void RateWatch::restart(Clock::time_point t) {
    from_ = t;
    amount_ = 0;
    waited_ = {};
}

void RateWatch::took(double amount, Clock::duration waited, Clock::time_point t) {
    amount_ += amount;
    waited_ += waited;
    if (amount > 0) lastCame_ = t;
    const auto span = t - from_;
    if (span < rateWindow()) return;
    const double seconds = std::chrono::duration<double>(span).count();
    const double rate = amount_ / seconds;
    const bool starved = waited_ * 2 >= span;  // the reader mostly waited for the source
    const bool sending = amount_ > 0 && (t - lastCame_) * 4 <= span;  // still, not stopped
    if (!slow_ && sending && starved && rate < expected_ * kSlowShare) {
        slow_ = true;
        platformWarning(setting_ + ": " + source_ + " sends " + rateText(rate, unit_) +
                        ", expected " + rateText(expected_, unit_));
    } else if (slow_ && rate >= expected_ * kSlowShare) {
        slow_ = false;
        platformWarning(setting_ + ": " + source_ + " sends at its rate again (" +
                        rateText(rate, unit_) + ")");
    }
    restart(t);
}
