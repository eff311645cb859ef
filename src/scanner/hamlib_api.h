// Hamlib's functions, from the library opened when a setting asks for
// them (platform/shared_library.h), so a run that does not use them does not
// load it.
#pragma once

#include <string>

#ifdef CALLHOUND_HAVE_HAMLIB
#include <hamlib/rig.h>

#include "platform/shared_library.h"

struct HamlibApi {
    decltype(&::rig_init) rig_init;
    decltype(&::rig_open) rig_open;
    decltype(&::rig_close) rig_close;
    decltype(&::rig_cleanup) rig_cleanup;
    decltype(&::rig_set_freq) rig_set_freq;
    decltype(&::rig_set_mode) rig_set_mode;
    decltype(&::rig_set_level) rig_set_level;
    decltype(&::rig_has_set_level) rig_has_set_level;
    decltype(&::rig_token_lookup) rig_token_lookup;
    decltype(&::rig_set_conf) rig_set_conf;
    decltype(&::rig_set_debug) rig_set_debug;
    decltype(&::rig_set_debug_callback) rig_set_debug_callback;
};

// The table, loaded on the first call; null with `error` naming the package
// to install when the library is missing.
const HamlibApi* hamlibApi(std::string& error);
// The table once hamlibApi() has given it.
const HamlibApi& hamlib();
#endif
