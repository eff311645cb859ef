#include "iq/rtlsdr_api.h"

#ifdef CALLHOUND_HAVE_RTLSDR

namespace {

const LibrarySpec kSpec{"An RTL-SDR dongle (TRACKIQ=rtl:N)", "librtlsdr0", {"librtlsdr.so.0"}};

const LoadedLibrary<RtlSdrApi>& loaded() {
    static const LoadedLibrary<RtlSdrApi> library(kSpec, [](SharedLibrary& l, RtlSdrApi& a) {
        return l.bind(a.rtlsdr_get_device_count, "rtlsdr_get_device_count") &&
               l.bind(a.rtlsdr_get_device_name, "rtlsdr_get_device_name") &&
               l.bind(a.rtlsdr_open, "rtlsdr_open") && l.bind(a.rtlsdr_close, "rtlsdr_close") &&
               l.bind(a.rtlsdr_set_sample_rate, "rtlsdr_set_sample_rate") &&
               l.bind(a.rtlsdr_set_freq_correction, "rtlsdr_set_freq_correction") &&
               l.bind(a.rtlsdr_set_center_freq, "rtlsdr_set_center_freq") &&
               l.bind(a.rtlsdr_set_tuner_gain_mode, "rtlsdr_set_tuner_gain_mode") &&
               l.bind(a.rtlsdr_get_tuner_gains, "rtlsdr_get_tuner_gains") &&
               l.bind(a.rtlsdr_set_tuner_gain, "rtlsdr_set_tuner_gain") &&
               l.bind(a.rtlsdr_reset_buffer, "rtlsdr_reset_buffer") &&
               l.bind(a.rtlsdr_read_sync, "rtlsdr_read_sync");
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
