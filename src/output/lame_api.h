// LAME, the MP3 encoder of the live streams (TRACKICECAST, the web view's
// /live.mp3), opened only when one is asked for.
#pragma once

#include <string>

#if __has_include(<lame/lame.h>)
#define CALLHOUND_HAVE_LAME 1
#include <lame/lame.h>

#include "platform/shared_library.h"

// clang-format off
#define CALLHOUND_LAME_FUNCTIONS(X) \
    X(lame_init) \
    X(lame_set_in_samplerate) \
    X(lame_set_num_channels) \
    X(lame_set_mode) \
    X(lame_set_brate) \
    X(lame_init_params) \
    X(lame_encode_buffer) \
    X(lame_encode_flush) \
    X(lame_close)
// clang-format on

struct LameApi {
    CALLHOUND_LAME_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

// The table, or null with `error` naming the package to install.
const LameApi* lameLib(std::string& error);
#endif
