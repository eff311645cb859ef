// librtlsdr's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_RTLSDR
#include <rtl-sdr.h>

#include "platform/shared_library.h"

struct RtlSdrApi {
    decltype(&::rtlsdr_get_device_count) rtlsdr_get_device_count;
    decltype(&::rtlsdr_get_device_name) rtlsdr_get_device_name;
    decltype(&::rtlsdr_open) rtlsdr_open;
    decltype(&::rtlsdr_close) rtlsdr_close;
    decltype(&::rtlsdr_set_sample_rate) rtlsdr_set_sample_rate;
    decltype(&::rtlsdr_set_freq_correction) rtlsdr_set_freq_correction;
    decltype(&::rtlsdr_set_center_freq) rtlsdr_set_center_freq;
    decltype(&::rtlsdr_set_tuner_gain_mode) rtlsdr_set_tuner_gain_mode;
    decltype(&::rtlsdr_get_tuner_gains) rtlsdr_get_tuner_gains;
    decltype(&::rtlsdr_set_tuner_gain) rtlsdr_set_tuner_gain;
    decltype(&::rtlsdr_reset_buffer) rtlsdr_reset_buffer;
    decltype(&::rtlsdr_read_sync) rtlsdr_read_sync;
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const RtlSdrApi* rtlsdrApi(std::string& error);
// The table once rtlsdrApi() has given it.
const RtlSdrApi& rtlsdr();
#endif
