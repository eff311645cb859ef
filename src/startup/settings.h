// Program-wide settings, written once during start-up (two of them also change
// at run time: slicerInvert and slicerPinMask).
#pragma once

#include <atomic>
#include <cstdint>

class ComPort;
class Scanner;

extern int bitRate;              // 9600, or 4800 when argument 0 contains "48"
extern int emergencyProcessing;  // cleared by NOEMERGENCY
extern int allowDigital;         // set by TRACKDIGITAL
extern std::uint16_t screenRows;
extern ComPort* scannerPort;
extern Scanner* scanner;
extern char scanTypeEnv[64];
extern ComPort* slicerPort;
// Read by the capture thread on every modem-line change.
extern std::atomic<std::uint8_t> slicerPinMask;
extern const char* slicerPinHint;
extern int slicerInvert;
extern double parkFrequency;
extern bool parkFrequencySet;

// Stop on an unrecoverable condition: the text and "!" on row 10, "hit return...",
// a wait for Return, exit status 1 (the exit clean-up runs if registered).
[[noreturn]] void fatalStop(const char* text);
// Fuzz targets and tests only: a handler that fatalStop calls first, so that one
// that throws keeps the process alive for the next input. The program sets none.
void setFatalStopHandler(void (*handler)(const char* text));
// Reads standard input until a carriage return or line feed (or its end).
int waitForReturn();
// The exit clean-up marks the program as exiting, so that a fatal stop during it
// gives the terminal back and ends at once instead of running the clean-up again.
void noteProgramExiting();
bool programExiting();
