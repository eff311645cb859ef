// The program's notion of time: calendar seconds live, or a virtual clock that
// advances with the timer ticks of the samples a replay consumes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/timer_rate.h"

// Seconds since 1970 UTC. 64 bits so that stored times survive 2038.
using Seconds = std::int64_t;

// The program's current time, read once at the start of every main-loop pass.
extern Seconds now;

// The message clock: good control messages counted since start (the interpreters
// advance it). The model's ages, hangs and tone lengths are counted in it.
extern std::uint32_t messageClock;

// Interval-timer input clock of the PC, the unit of EdgeSample intervals.
constexpr double kTimerHz = kTimerTicksPerSecond;

// Live: the calendar. Replay: a virtual clock that starts at startText (TRACKCLOCK,
// epoch seconds) or at the time of start and advances with the timer ticks of the
// samples consumed, so a replay sees the times it would have seen live.
void clockInit(bool replay, const std::string& startText = {});
void clockAdvanceTicks(std::uint64_t ticks);
Seconds clockRead();
// The same clock with milliseconds, for the times other programs are given.
std::int64_t clockReadMs();
bool clockIsVirtual();
