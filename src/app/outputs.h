// Every output other programs read (the web view, the message log, the JSON
// events, the call log, MQTT, the Icecast stream, the uploads, the recorder),
// opened from the settings in one place and closed in the reverse order.
//
// Each output is one row of the table in outputs.cpp: its name, when it opens,
// its open and close, and optionally its work each main-loop pass and its drop
// count. A new output is a new row, placed where it must open: what opens later
// closes earlier (the recorder, opened last, ends its calls while every other
// output still hears them; the web view, opened first, goes last).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "startup/linux_settings.h"

// When a row opens. The web view opens before the screen is taken over, so that
// a port in use reads plainly and its address and token stay on the terminal;
// the others once the source is known.
enum class OutputStage { beforeScreen, withSource };

// What the source means for the outputs.
struct OutputRun {
    // A file source: the file outputs wait for room rather than drop, so a
    // replay's files are the same on every run.
    bool replay = false;
    // The control channel comes from a file read as fast as it goes.
    bool fileReplay = false;
    // Standard input carries the control channel (TRACKAUDIO or TRACKIQ is "-").
    bool stdinTaken = false;
};

// Opens every output of `stage` the settings ask for (closing those of the stage
// that were open). Returns what is wrong with a setting, empty when all is well;
// the caller reports it and stops.
std::string openOutputs(OutputStage stage, const Settings& settings, const OutputRun& run = {});
// Each main-loop pass: the web view's actions and pages, the recorder's work.
void outputsPass();
// Closes every open output, the last opened first (for a short while at most
// each writes what it has queued). Called by the exit clean-up once the last
// system has ended its calls.
void closeOutputs();
// Events dropped by all outputs so far.
std::uint64_t outputsDropped();
// The same for each output that is open and counts them, by name.
std::vector<std::pair<std::string, std::uint64_t>> outputDrops();
