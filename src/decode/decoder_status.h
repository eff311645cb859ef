// State of the decoder status line on row 1 (drawn by showDecoderStatus).
#pragma once

#include <cstdint>

#include "platform/clock.h"

extern Seconds statusStarted;      // now of the first refresh
extern Seconds lastQualityUpdate;  // now of the last quality word
extern std::uint32_t goodAtLastUpdate;
// Forget the status line, so the next refresh draws the labels again.
void resetDecoderStatus();
// Audio input whose clock stands still (nothing comes on a pipe): its word
// ("noAudio") now, where the quality update would wait for the clock.
void showAudioStandstill();
