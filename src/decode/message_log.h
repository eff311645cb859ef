// The raw view of the control channel (TRACKMSGLOG): one line per message handed
// on by the decoder, the 28-bit value as seven hexadecimal digits, a space, and G
// or B for good or bad.
#pragma once

#include <cstdio>
#include <string>

#include "decode/control_message.h"

// Opens the log for appending; false when it cannot be opened.
bool openMessageLog(const std::string& fileName);
void closeMessageLog();
bool messageLogOpen();
void logMessage(const ControlMessage& m);
// The line written for a message, without its line feed.
std::string messageLogLine(const ControlMessage& m);
