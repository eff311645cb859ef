#include "startup/settings.h"

int bitRate = 9600;
int emergencyProcessing = 1;
int allowDigital = 0;
std::uint16_t screenRows = 0;
ComPort* scannerPort = nullptr;
Scanner* scanner = nullptr;
char scanTypeEnv[64] = "";
ComPort* slicerPort = nullptr;
std::atomic<std::uint8_t> slicerPinMask{0x10};
const char* slicerPinHint = "WantCTS";
int slicerInvert = 0;
double parkFrequency = 0.0;
bool parkFrequencySet = false;
