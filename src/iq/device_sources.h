// SDR devices opened by the program itself: an RTL-SDR dongle through
// librtlsdr (TRACKIQ=rtl:INDEX) and any SoapySDR device (TRACKIQ=soapy:ARGS,
// for Airspy, HackRF, SDRplay and others). Each is tuned, set to the rate,
// correction and gain, and read on its own thread; a device that is absent
// or unplugged is said and opened again every few seconds.
#pragma once

#include <memory>
#include <string>

#include "iq/iq_live_source.h"
#include "startup/iq_settings.h"

// Null with `error` naming the setting when the text is malformed or the
// build lacks the library. The device itself is first opened when started.
std::unique_ptr<IqLiveSource> openRtlSdrSource(const std::string& index, const IqSettings& settings,
                                               int bitRate, std::unique_ptr<IqPipeline> pipeline,
                                               std::string& error);
std::unique_ptr<IqLiveSource> openSoapySource(const std::string& args, const IqSettings& settings,
                                              int bitRate, std::unique_ptr<IqPipeline> pipeline,
                                              std::string& error);
