// SoapySDR's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_SOAPYSDR
#include <SoapySDR/Device.h>

#include "platform/shared_library.h"

// clang-format off
#define CALLHOUND_SOAPY_FUNCTIONS(X) \
    X(SoapySDRDevice_makeStrArgs) \
    X(SoapySDRDevice_unmake) \
    X(SoapySDRDevice_lastError) \
    X(SoapySDRDevice_setSampleRate) \
    X(SoapySDRDevice_setFrequency) \
    X(SoapySDRDevice_hasFrequencyCorrection) \
    X(SoapySDRDevice_setFrequencyCorrection) \
    X(SoapySDRDevice_setGainMode) \
    X(SoapySDRDevice_setGain) \
    X(SoapySDRDevice_setupStream) \
    X(SoapySDRDevice_activateStream) \
    X(SoapySDRDevice_readStream) \
    X(SoapySDRDevice_deactivateStream) \
    X(SoapySDRDevice_closeStream)
// clang-format on

struct SoapyApi {
    CALLHOUND_SOAPY_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const SoapyApi* soapyApi(std::string& error);
// The table once soapyApi() has given it.
const SoapyApi& soapy();
#endif
