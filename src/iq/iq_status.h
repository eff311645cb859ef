// What the IQ receiver tells the screen: how far the control channel's
// carrier lies from where it was expected, as an offset and as the
// receiver's frequency error. Written by the thread that runs the receiver,
// shown by the main loop (ui/decoder_status.h showIqTuning).
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<double> iqCarrierOffsetHz;
extern std::atomic<bool> iqRunning;

// The receiver's frequency error in ppm that a carrier offset means: a
// receiver tuned high sees the carrier low. `knownPpm` was already taken out.
double iqPpmEstimate(double offsetHz, double controlHz, double knownPpm);

// Whether the audio scanner can hear a channel: false only for a channel
// outside the capture when the IQ receiver is the scanner (the recorder then
// records nothing rather than a silent file). Set by the IQ scanner.
bool scannerHears(std::uint64_t hz);
void setScannerHears(bool (*hears)(std::uint64_t hz));
