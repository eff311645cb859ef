#include "startup/optional_parts.h"

#include <strings.h>

#include "iq/rtlsdr_api.h"
#include "iq/soapy_api.h"
#include "output/ffmpeg_api.h"
#include "output/mosquitto_api.h"
#include "scanner/hamlib_api.h"
#include "startup/linux_settings.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool openAskedForLibraries(const Settings& s, std::string& error) {
    bool rtl = startsWith(s.iqSource, "rtl:");
    bool soapy = startsWith(s.iqSource, "soapy:");
    for (const Settings::IqMore& m : s.iqMore) {
        rtl |= startsWith(m.source, "rtl:");
        soapy |= startsWith(m.source, "soapy:");
    }
#ifdef CALLHOUND_HAVE_HAMLIB
    if (strcasecmp(s.trackScan.c_str(), "HAMLIB") == 0 && !hamlibApi(error)) return false;
#endif
#ifdef CALLHOUND_HAVE_RTLSDR
    if (rtl && !rtlsdrApi(error)) return false;
#endif
#ifdef CALLHOUND_HAVE_SOAPYSDR
    if (soapy && !soapyApi(error)) return false;
#endif
#ifdef CALLHOUND_HAVE_MOSQUITTO
    if (!s.mqttUrl.empty() && !mosquittoApi(error)) return false;
#endif
#ifdef CALLHOUND_HAVE_FFMPEG
    if (!s.recordDir.empty() && strcasecmp(s.recordFormat.c_str(), "M4A") == 0 && !ffmpegLib(error))
        return false;
#endif
    (void)rtl;
    (void)soapy;
    return true;
}
