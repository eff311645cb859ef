#include "scanner/hamlib_api.h"

#ifdef CALLHOUND_HAVE_HAMLIB

namespace {

const LibrarySpec kSpec{"A Hamlib rig (TRACKSCAN=HAMLIB)", "libhamlib4", {"libhamlib.so.4"}};

const LoadedLibrary<HamlibApi>& loaded() {
    static const LoadedLibrary<HamlibApi> library(kSpec, [](SharedLibrary& l, HamlibApi& a) {
        return l.bind(a.rig_init, "rig_init") && l.bind(a.rig_open, "rig_open") &&
               l.bind(a.rig_close, "rig_close") && l.bind(a.rig_cleanup, "rig_cleanup") &&
               l.bind(a.rig_set_freq, "rig_set_freq") && l.bind(a.rig_set_mode, "rig_set_mode") &&
               l.bind(a.rig_set_level, "rig_set_level") &&
               l.bind(a.rig_has_set_level, "rig_has_set_level") &&
               l.bind(a.rig_token_lookup, "rig_token_lookup") &&
               l.bind(a.rig_set_conf, "rig_set_conf") && l.bind(a.rig_set_debug, "rig_set_debug") &&
               l.bind(a.rig_set_debug_callback, "rig_set_debug_callback");
    });
    return library;
}

}  // namespace

const HamlibApi* hamlibApi(std::string& error) {
    return loaded().get(error);
}

const HamlibApi& hamlib() {
    std::string unused;
    return *loaded().get(unused);
}

#endif
