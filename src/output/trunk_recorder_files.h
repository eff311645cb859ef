// TRACKRECORDNAMES=trunk-recorder: the recordings under trunk-recorder's file
// names, with its call JSON beside each, so that the tools written for it
// (rdio-scanner's folder watch of type trunk-recorder, trunk-player, upload
// scripts) take the calls as they are.
#pragma once

#include <string>

#include "output/recorded_call.h"

// <talkgroup>-<start, epoch seconds>_<frequency in Hz>-call_<n>.<ext>: the
// destination's id in decimal, the file's start, and n the number of the call
// in this run (from its call_id).
std::string trunkRecorderName(std::int64_t startUs, const RecordedCall& c, const char* extension);
// trunk-recorder's call JSON for the file.
std::string trunkRecorderJson(const RecordingInfo& r, double seconds);
