#include "platform/clock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/platform_messages.h"

Seconds now = 0;
std::uint32_t messageClock = 0;

namespace {

bool replayClock = false;
Seconds replayStart = 0;
std::uint64_t replayTicks = 0;

}  // namespace

void clockInit(bool replay, const std::string& startText) {
    replayClock = replay;
    replayTicks = 0;
    replayStart = static_cast<Seconds>(std::time(nullptr));
    if (!replay) return;
    if (startText.empty()) return;
    const char* v = startText.c_str();
    errno = 0;
    char* end = nullptr;
    long long s = std::strtoll(v, &end, 10);
    // Up to the last second of the year 9999: the calendar the logs write has
    // four-digit years, and later times overflow the millisecond clock.
    constexpr long long kLastTime = 253402300799;
    if (errno != 0 || end == v || *end != '\0' || s < 0 || s > kLastTime) {
        platformWarning(
            std::string("TRACKCLOCK=") + v +
            " is not a time in seconds since 1970; the replay starts at the present time");
        return;
    }
    replayStart = static_cast<Seconds>(s);
}

void clockAdvanceTicks(std::uint64_t ticks) {
    replayTicks += ticks;
}

Seconds clockRead() {
    if (!replayClock) return static_cast<Seconds>(std::time(nullptr));
    return replayStart + static_cast<Seconds>(replayTicks / kTimerTicksPerSecond);
}

std::int64_t clockReadMs() {
    if (!replayClock)
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    return replayStart * 1000 +
           static_cast<std::int64_t>(replayTicks * 1000 / kTimerTicksPerSecond);
}

bool clockIsVirtual() {
    return replayClock;
}
