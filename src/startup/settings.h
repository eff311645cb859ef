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
constexpr int kEmergencyProcessingAtStart = 1;
constexpr int kAllowDigitalAtStart = 0;
extern std::uint16_t screenRows;
extern ComPort* scannerPort;
extern Scanner* scanner;
extern char scanTypeEnv[64];
extern ComPort* slicerPort;
// Read by the capture thread on every modem-line change.
extern std::atomic<std::uint8_t> slicerPinMask;
extern const char* slicerPinHint;
constexpr std::uint8_t kSlicerPinMaskAtStart = 0x10;  // CTS
constexpr const char* kSlicerPinHintAtStart = "WantCTS";
extern int slicerInvert;
extern double parkFrequency;
extern bool parkFrequencySet;
