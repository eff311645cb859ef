// The raw view of the control channel (TRACKMSGLOG): one line per message handed
// on by the decoder, the 28-bit value as seven hexadecimal digits, a space, and G
// or B for good or bad. edacs-decode writes the same lines.
#pragma once

#include <string>

#include "decode/control_message.h"

// Opens the log for appending and subscribes it to the events; false when it
// cannot be opened. With `waitWhenFull` (replays) no line is ever dropped.
bool openMessageLog(const std::string& fileName, bool waitWhenFull = true);
// Writes what is queued, closes the file and unsubscribes.
void closeMessageLog();
bool messageLogOpen();
// Lines dropped because the disk fell behind or failed.
unsigned long long messageLogDropped();
// The line written for a message, without its line feed.
std::string messageLogLine(const ControlMessage& m);
std::string messageLogLine(std::uint32_t value, bool bad);
