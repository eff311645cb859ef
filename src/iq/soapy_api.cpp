#include "iq/soapy_api.h"

#ifdef CALLHOUND_HAVE_SOAPYSDR

namespace {

const LibrarySpec kSpec{
    "A SoapySDR device (TRACKIQ=soapy:ARGS)", "libsoapysdr0.8", {"libSoapySDR.so.0.8"}};

const LoadedLibrary<SoapyApi>& loaded() {
    static const LoadedLibrary<SoapyApi> library(kSpec, [](SharedLibrary& l, SoapyApi& a) {
        return l.bind(a.SoapySDRDevice_makeStrArgs, "SoapySDRDevice_makeStrArgs") &&
               l.bind(a.SoapySDRDevice_unmake, "SoapySDRDevice_unmake") &&
               l.bind(a.SoapySDRDevice_lastError, "SoapySDRDevice_lastError") &&
               l.bind(a.SoapySDRDevice_setSampleRate, "SoapySDRDevice_setSampleRate") &&
               l.bind(a.SoapySDRDevice_setFrequency, "SoapySDRDevice_setFrequency") &&
               l.bind(a.SoapySDRDevice_hasFrequencyCorrection,
                      "SoapySDRDevice_hasFrequencyCorrection") &&
               l.bind(a.SoapySDRDevice_setFrequencyCorrection,
                      "SoapySDRDevice_setFrequencyCorrection") &&
               l.bind(a.SoapySDRDevice_setGainMode, "SoapySDRDevice_setGainMode") &&
               l.bind(a.SoapySDRDevice_setGain, "SoapySDRDevice_setGain") &&
               l.bind(a.SoapySDRDevice_setupStream, "SoapySDRDevice_setupStream") &&
               l.bind(a.SoapySDRDevice_activateStream, "SoapySDRDevice_activateStream") &&
               l.bind(a.SoapySDRDevice_readStream, "SoapySDRDevice_readStream") &&
               l.bind(a.SoapySDRDevice_deactivateStream, "SoapySDRDevice_deactivateStream") &&
               l.bind(a.SoapySDRDevice_closeStream, "SoapySDRDevice_closeStream");
    });
    return library;
}

}  // namespace

const SoapyApi* soapyApi(std::string& error) {
    return loaded().get(error);
}

const SoapyApi& soapy() {
    std::string unused;
    return *loaded().get(unused);
}

#endif
