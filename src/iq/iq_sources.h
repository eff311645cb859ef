// The IQ source named by TRACKIQ: a file or "-" (raw samples in
// TRACKIQFORMAT), rtltcp:HOST:PORT (an rtl_tcp server), rtl:INDEX (a dongle
// through librtlsdr) or soapy:ARGS (any SoapySDR device).
#pragma once

#include <memory>
#include <string>

#include "input/edge_source.h"
#include "startup/iq_settings.h"

// The source, opened but not started, slicing at `bitRate`; null with `error`
// naming the setting when it cannot be used.
std::unique_ptr<EdgeSource> makeIqSource(const IqSettings& settings, int bitRate,
                                         std::string& error);

// A capture only for the recorder of every call (TRACKIQ2..8): a device or
// an rtl_tcp server, opened but not started, whose samples go to the capture
// tap alone. Null with `error` naming the setting.
std::unique_ptr<EdgeSource> makeIqCaptureSource(const IqSettings& settings, int bitRate,
                                                std::string& error);

// Whether the followed call is demodulated from the capture (TRACKSCAN=IQ).
void setIqVoiceWanted(bool wanted);
bool iqVoiceWanted();
