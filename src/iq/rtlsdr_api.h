// librtlsdr's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_RTLSDR
#include <rtl-sdr.h>

#include "platform/shared_library.h"

// clang-format off
#define CALLHOUND_RTLSDR_FUNCTIONS(X) \
    X(rtlsdr_get_device_count) \
    X(rtlsdr_get_device_name) \
    X(rtlsdr_open) \
    X(rtlsdr_close) \
    X(rtlsdr_set_sample_rate) \
    X(rtlsdr_set_freq_correction) \
    X(rtlsdr_set_center_freq) \
    X(rtlsdr_set_tuner_gain_mode) \
    X(rtlsdr_get_tuner_gains) \
    X(rtlsdr_set_tuner_gain) \
    X(rtlsdr_reset_buffer) \
    X(rtlsdr_read_sync)
// clang-format on

struct RtlSdrApi {
    CALLHOUND_RTLSDR_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const RtlSdrApi* rtlsdrApi(std::string& error);
// The table once rtlsdrApi() has given it.
const RtlSdrApi& rtlsdr();
#endif
