// The outputs other programs read, opened from the settings at start and closed
// at exit: the message log, the JSON events, the call log, MQTT.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "startup/linux_settings.h"

// Opens every output the settings ask for and subscribes it to the events. In a
// replay the file outputs wait for room rather than drop, so a replay's files are
// the same on every run. Returns what is wrong with a setting, empty when all is well.
std::string openOutputs(const Settings& settings, bool replay);
// Writes what every output has queued (for a short while at most) and closes it.
// Called by the exit clean-up once the last system has ended its calls.
void closeOutputs();
// Events dropped by all outputs so far.
std::uint64_t outputsDropped();
// The same for each output that is open, by name.
std::vector<std::pair<std::string, std::uint64_t>> outputDrops();
