// Turns control messages into events of the tracked system.
#pragma once

#include <cstdint>

#include "decode/control_message.h"

extern ControlMessage pendingMessage;
extern int pendingValid;
extern std::uint32_t goodMessages;
extern std::uint32_t badMessages;
extern std::uint32_t messageClock;
extern std::uint16_t spinnerCount;
extern std::uint16_t spinnerIndex;
extern int singleChannelCount;
extern const char* systemTypeName;
extern int frameIndicator;
