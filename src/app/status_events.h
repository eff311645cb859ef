// The decoder's quality and the platform's warnings as events for other programs.
#pragma once

#include "platform/clock.h"

// Seconds of the program's clock between two quality events.
constexpr Seconds kQualityEventInterval = 10;

// At most once per interval of `now`: the run's accuracy, counts, data lost and
// frame sync.
void publishQualityIfDue(Seconds now);
// Every platform warning given since the last call, in order. Main thread.
void publishNewWarnings();
// Start again (a new run in tests).
void resetStatusEvents();
