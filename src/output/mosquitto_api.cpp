#include "output/mosquitto_api.h"

#ifdef CALLHOUND_HAVE_MOSQUITTO

namespace {

const LibrarySpec kSpec{"MQTT (TRACKMQTT)", "libmosquitto1", {"libmosquitto.so.1"}};

const LoadedLibrary<MosquittoApi>& loaded() {
    static const LoadedLibrary<MosquittoApi> library(kSpec, [](SharedLibrary& l, MosquittoApi& a) {
        return l.bind(a.mosquitto_lib_init, "mosquitto_lib_init") &&
               l.bind(a.mosquitto_new, "mosquitto_new") &&
               l.bind(a.mosquitto_destroy, "mosquitto_destroy") &&
               l.bind(a.mosquitto_strerror, "mosquitto_strerror") &&
               l.bind(a.mosquitto_connack_string, "mosquitto_connack_string") &&
               l.bind(a.mosquitto_connect_async, "mosquitto_connect_async") &&
               l.bind(a.mosquitto_disconnect, "mosquitto_disconnect") &&
               l.bind(a.mosquitto_loop_start, "mosquitto_loop_start") &&
               l.bind(a.mosquitto_loop_stop, "mosquitto_loop_stop") &&
               l.bind(a.mosquitto_publish, "mosquitto_publish") &&
               l.bind(a.mosquitto_will_set, "mosquitto_will_set") &&
               l.bind(a.mosquitto_username_pw_set, "mosquitto_username_pw_set") &&
               l.bind(a.mosquitto_tls_set, "mosquitto_tls_set") &&
               l.bind(a.mosquitto_reconnect_delay_set, "mosquitto_reconnect_delay_set") &&
               l.bind(a.mosquitto_connect_callback_set, "mosquitto_connect_callback_set") &&
               l.bind(a.mosquitto_disconnect_callback_set, "mosquitto_disconnect_callback_set") &&
               l.bind(a.mosquitto_publish_callback_set, "mosquitto_publish_callback_set");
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
