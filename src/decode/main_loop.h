// The main loop: clock, ring drain through the decoder, status line, keys.
#pragma once

#include <cstdint>

#include "platform/clock.h"

[[noreturn]] void mainLoop();
void showDecoderStatus(const char* modelText);

extern std::uint32_t passCount;
extern Seconds lastStatusRefresh;
extern std::uint32_t dataLost;
extern int frameSyncShown;
extern bool cursorSaved;
extern std::uint16_t savedRow;
extern std::uint16_t savedColumn;
