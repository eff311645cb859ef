// The input clock of the PC interval timer: the unit of every EdgeSample interval,
// of recorded edge files and of the replay clock.
#pragma once

#include <cstdint>

constexpr std::uint32_t kTimerTicksPerSecond = 1193182;
