#include "startup/settings.h"

int bitRate = 9600;
int emergencyProcessing = kEmergencyProcessingAtStart;
int allowDigital = kAllowDigitalAtStart;
std::uint16_t screenRows = 0;
ComPort* scannerPort = nullptr;
Scanner* scanner = nullptr;
char scanTypeEnv[64] = "";
ComPort* slicerPort = nullptr;
std::atomic<std::uint8_t> slicerPinMask{kSlicerPinMaskAtStart};
const char* slicerPinHint = kSlicerPinHintAtStart;
int slicerInvert = 0;
double parkFrequency = 0.0;
bool parkFrequencySet = false;
