// libmosquitto's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_MOSQUITTO
#include <mosquitto.h>

#include "platform/shared_library.h"

// clang-format off
#define CALLHOUND_MOSQUITTO_FUNCTIONS(X) \
    X(mosquitto_lib_init) \
    X(mosquitto_new) \
    X(mosquitto_destroy) \
    X(mosquitto_strerror) \
    X(mosquitto_connack_string) \
    X(mosquitto_connect_async) \
    X(mosquitto_disconnect) \
    X(mosquitto_loop_start) \
    X(mosquitto_loop_stop) \
    X(mosquitto_publish) \
    X(mosquitto_will_set) \
    X(mosquitto_username_pw_set) \
    X(mosquitto_tls_set) \
    X(mosquitto_reconnect_delay_set) \
    X(mosquitto_connect_callback_set) \
    X(mosquitto_disconnect_callback_set) \
    X(mosquitto_publish_callback_set)
// clang-format on

struct MosquittoApi {
    CALLHOUND_MOSQUITTO_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const MosquittoApi* mosquittoApi(std::string& error);
// The table once mosquittoApi() has given it.
const MosquittoApi& mosquittoLib();
#endif
