// libmosquitto's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_MOSQUITTO
#include <mosquitto.h>

#include "platform/shared_library.h"

struct MosquittoApi {
    decltype(&::mosquitto_lib_init) mosquitto_lib_init;
    decltype(&::mosquitto_new) mosquitto_new;
    decltype(&::mosquitto_destroy) mosquitto_destroy;
    decltype(&::mosquitto_strerror) mosquitto_strerror;
    decltype(&::mosquitto_connack_string) mosquitto_connack_string;
    decltype(&::mosquitto_connect_async) mosquitto_connect_async;
    decltype(&::mosquitto_disconnect) mosquitto_disconnect;
    decltype(&::mosquitto_loop_start) mosquitto_loop_start;
    decltype(&::mosquitto_loop_stop) mosquitto_loop_stop;
    decltype(&::mosquitto_publish) mosquitto_publish;
    decltype(&::mosquitto_will_set) mosquitto_will_set;
    decltype(&::mosquitto_username_pw_set) mosquitto_username_pw_set;
    decltype(&::mosquitto_tls_set) mosquitto_tls_set;
    decltype(&::mosquitto_reconnect_delay_set) mosquitto_reconnect_delay_set;
    decltype(&::mosquitto_connect_callback_set) mosquitto_connect_callback_set;
    decltype(&::mosquitto_disconnect_callback_set) mosquitto_disconnect_callback_set;
    decltype(&::mosquitto_publish_callback_set) mosquitto_publish_callback_set;
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const MosquittoApi* mosquittoApi(std::string& error);
// The table once mosquittoApi() has given it.
const MosquittoApi& mosquittoLib();
#endif
