#include "scanner/hamlib_api.h"

#ifdef CALLHOUND_HAVE_HAMLIB

namespace {

const LibrarySpec kSpec{"A Hamlib rig (TRACKSCAN=HAMLIB)", "libhamlib4", {"libhamlib.so.4"}};

const LoadedLibrary<HamlibApi>& loaded() {
    static const LoadedLibrary<HamlibApi> library(kSpec, [](SharedLibrary& l, HamlibApi& a) {
        return bindAll(l CALLHOUND_HAMLIB_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY));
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
