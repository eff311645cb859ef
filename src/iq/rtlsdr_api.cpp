#include "iq/rtlsdr_api.h"

#ifdef CALLHOUND_HAVE_RTLSDR

namespace {

const LibrarySpec kSpec{"An RTL-SDR dongle (TRACKIQ=rtl:N)", "librtlsdr0", {"librtlsdr.so.0"}};

const LoadedLibrary<RtlSdrApi>& loaded() {
    static const LoadedLibrary<RtlSdrApi> library(kSpec, [](SharedLibrary& l, RtlSdrApi& a) {
        return bindAll(l CALLHOUND_RTLSDR_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY));
    });
    return library;
}

}  // namespace

const RtlSdrApi* rtlsdrApi(std::string& error) {
    return loaded().get(error);
}

const RtlSdrApi& rtlsdr() {
    std::string unused;
    return *loaded().get(unused);
}

#endif
