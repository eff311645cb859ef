#include "output/mosquitto_api.h"

#ifdef CALLHOUND_HAVE_MOSQUITTO

namespace {

const LibrarySpec kSpec{"MQTT (TRACKMQTT)", "libmosquitto1", {"libmosquitto.so.1"}};

const LoadedLibrary<MosquittoApi>& loaded() {
    static const LoadedLibrary<MosquittoApi> library(kSpec, [](SharedLibrary& l, MosquittoApi& a) {
        return bindAll(l CALLHOUND_MOSQUITTO_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY));
    });
    return library;
}

}  // namespace

const MosquittoApi* mosquittoApi(std::string& error) {
    return loaded().get(error);
}

const MosquittoApi& mosquittoLib() {
    std::string unused;
    return *loaded().get(unused);
}

#endif
