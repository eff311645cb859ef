// The main loop: clock, ring drain through the decoder, status line, keys.
#pragma once

#include <cstdint>

#include "hw/edge_capture.h"  // dataLost
#include "platform/clock.h"
#include "ui/decoder_status.h"  // showDecoderStatus, frameSyncShown

[[noreturn]] void mainLoop();

extern std::uint32_t passCount;
extern Seconds lastStatusRefresh;
extern bool cursorSaved;
extern std::uint16_t savedRow;
extern std::uint16_t savedColumn;
