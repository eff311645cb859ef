// The pieces of the main loop, so that a run can be driven a pass at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "input/edge_source.h"

// Recorded time one replay pass covers: 10 ms of timer ticks.
constexpr std::uint64_t kReplayPassTicks = 11932;
// Samples one pass takes from the ring.
constexpr int kPassBudget = 8192;
// Longest idle wait, and the shortest time between two screen updates.
constexpr int kIdleWaitMs = 5;
// Longest wait once a file source has ended and the last screen stays.
constexpr int kEndedWaitMs = 50;
constexpr int kPresentIntervalMs = 20;

// Everything before the first pass; `source` is null for the serial slicer pin.
void mainLoopSetup(std::unique_ptr<EdgeSource> source);
// One pass; true when it took samples, recorded time or a key.
bool mainLoopPass();
// Waits (poll on the source and the keyboard) up to kIdleWaitMs.
void idleWait();
// The source has ended and everything it gave has been handled.
bool sourceFinished();
// What a finished source means: a headless run quits as the Q answer does (or
// stops with the source's error); on a terminal the last screen stays.
void sourceEnded();
// Closes the message log and the recording, so that everything is in the files.
void closeLoopFiles();
// The source the loop is reading, or null.
EdgeSource* loopSource();
// Seconds of the run so far: recorded time in a replay, else time since the start.
double runSeconds();
// Samples of recorded time consumed by the replay so far.
std::uint64_t replayTicks();
