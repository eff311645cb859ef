// A whole tracked system for the fuzz targets that drive the model: a fresh
// TrunkSys per input, with the program-wide state the main loop would hold.
#pragma once

#include <cstdint>

// Once per process, after fuzzSetUp: scanner, frequency plan, screen.
void modelSetUp();
// Drops the current system without saving, empties the working folder and starts
// again from the state of a program that has just started its main loop.
void modelReset();
// One control message, good, to the dispatcher.
void dispatchValue(std::uint32_t value);
// `seconds` more of calendar time, with the five-second work of the main loop.
void advanceClock(unsigned seconds);
// What a screen redraw and a service pass touch, so stale pointers are met.
void serviceAndCheck();
