// The edge source named by TRACKAUDIO: a sound file, "-" for raw 16-bit audio
// on standard input, "alsa:DEVICE" for a sound card, "udp:PORT" or
// "udp:HOST:PORT" for audio streamed by an SDR program. Raw and live audio run
// at TRACKAUDIORATE (default 48000 Hz); files at their own rate.
#pragma once

#include <memory>
#include <string>

#include "input/edge_source.h"

constexpr int kDefaultAudioRate = 48000;

// The source, opened but not started; null with `error` naming the setting
// when it cannot be used. Slices at the program's bitRate. `audioRate` is
// TRACKAUDIORATE as given (for raw and live audio; empty for the default).
std::unique_ptr<EdgeSource> makeAudioSource(const std::string& trackAudio,
                                            const std::string& audioRate, std::string& error);

// TRACKAUDIORATE as a number (the default when unset); false with `error` if it
// is not a whole number of at least 24000 Hz.
bool audioRateSetting(const char* value, int& rate, std::string& error);

// The address of a "udp:PORT", "udp:HOST:PORT" or "udp:[IPv6]:PORT" source
// (an empty host is the loopback address); false with `error` naming `setting`.
bool udpAddress(const std::string& spec, const std::string& setting, std::string& host, int& port,
                std::string& error);
