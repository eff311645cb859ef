#include "iq/soapy_api.h"

#ifdef CALLHOUND_HAVE_SOAPYSDR

namespace {

const LibrarySpec kSpec{
    "A SoapySDR device (TRACKIQ=soapy:ARGS)", "libsoapysdr0.8", {"libSoapySDR.so.0.8"}};

const LoadedLibrary<SoapyApi>& loaded() {
    static const LoadedLibrary<SoapyApi> library(kSpec, [](SharedLibrary& l, SoapyApi& a) {
        return bindAll(l CALLHOUND_SOAPY_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY));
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
