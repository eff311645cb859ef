// SoapySDR's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_SOAPYSDR
#include <SoapySDR/Device.h>

#include "platform/shared_library.h"

struct SoapyApi {
    decltype(&::SoapySDRDevice_makeStrArgs) SoapySDRDevice_makeStrArgs;
    decltype(&::SoapySDRDevice_unmake) SoapySDRDevice_unmake;
    decltype(&::SoapySDRDevice_lastError) SoapySDRDevice_lastError;
    decltype(&::SoapySDRDevice_setSampleRate) SoapySDRDevice_setSampleRate;
    decltype(&::SoapySDRDevice_setFrequency) SoapySDRDevice_setFrequency;
    decltype(&::SoapySDRDevice_hasFrequencyCorrection) SoapySDRDevice_hasFrequencyCorrection;
    decltype(&::SoapySDRDevice_setFrequencyCorrection) SoapySDRDevice_setFrequencyCorrection;
    decltype(&::SoapySDRDevice_setGainMode) SoapySDRDevice_setGainMode;
    decltype(&::SoapySDRDevice_setGain) SoapySDRDevice_setGain;
    decltype(&::SoapySDRDevice_setupStream) SoapySDRDevice_setupStream;
    decltype(&::SoapySDRDevice_activateStream) SoapySDRDevice_activateStream;
    decltype(&::SoapySDRDevice_readStream) SoapySDRDevice_readStream;
    decltype(&::SoapySDRDevice_deactivateStream) SoapySDRDevice_deactivateStream;
    decltype(&::SoapySDRDevice_closeStream) SoapySDRDevice_closeStream;
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const SoapyApi* soapyApi(std::string& error);
// The table once soapyApi() has given it.
const SoapyApi& soapy();
#endif
