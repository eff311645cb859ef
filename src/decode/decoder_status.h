// State of the decoder status line on row 1 (drawn by showDecoderStatus).
#pragma once

#include <cstdint>

#include "platform/clock.h"

extern Seconds statusStarted;      // now of the first refresh
extern Seconds lastQualityUpdate;  // now of the last quality word
extern std::uint32_t goodAtLastUpdate;
// Forget the status line, so the next refresh draws the labels again.
void resetDecoderStatus();
