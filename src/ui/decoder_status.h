// State of the decoder status line on row 1 (drawn by showDecoderStatus).
#pragma once

#include <cstdint>

#include "platform/clock.h"

extern Seconds statusStarted;      // now of the first refresh
extern Seconds lastQualityUpdate;  // now of the last quality word
extern std::uint32_t goodAtLastUpdate;
// The frame-sync mark of row 1 as drawn: 1 "@", 0 "_" (the keys redraw it).
extern int frameSyncShown;
// Row 1: the labels once, then the system type, scanner, quality word and accuracy.
void showDecoderStatus(const char* modelText);
// Forget the status line, so the next refresh draws the labels again.
void resetDecoderStatus();
// Audio input whose clock stands still (nothing comes on a pipe): its word
// ("noAudio") now, where the quality update would wait for the clock.
void showAudioStandstill();
// Row 2 from column 66, when an IQ source runs and the data-lost warning does
// not have the place: "+1.2k   -1.4ppm".
void showIqTuning();
