// Hamlib's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_HAMLIB
#include <hamlib/rig.h>

#include "platform/shared_library.h"

// clang-format off
#define CALLHOUND_HAMLIB_FUNCTIONS(X) \
    X(rig_init) \
    X(rig_open) \
    X(rig_close) \
    X(rig_cleanup) \
    X(rig_set_freq) \
    X(rig_set_mode) \
    X(rig_set_level) \
    X(rig_has_set_level) \
    X(rig_token_lookup) \
    X(rig_set_conf) \
    X(rig_set_debug) \
    X(rig_set_debug_callback)
// clang-format on

struct HamlibApi {
    CALLHOUND_HAMLIB_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const HamlibApi* hamlibApi(std::string& error);
// The table once hamlibApi() has given it.
const HamlibApi& hamlib();
#endif
