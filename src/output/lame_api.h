// LAME, the MP3 encoder of the live streams (TRACKICECAST, the web view's
// /live.mp3), opened only when one is asked for.
#pragma once

#include <string>

#if __has_include(<lame/lame.h>)
#define CALLHOUND_HAVE_LAME 1
#include <lame/lame.h>

struct LameApi {
    decltype(&::lame_init) lame_init;
    decltype(&::lame_set_in_samplerate) lame_set_in_samplerate;
    decltype(&::lame_set_num_channels) lame_set_num_channels;
    decltype(&::lame_set_mode) lame_set_mode;
    decltype(&::lame_set_brate) lame_set_brate;
    decltype(&::lame_init_params) lame_init_params;
    decltype(&::lame_encode_buffer) lame_encode_buffer;
    decltype(&::lame_encode_flush) lame_encode_flush;
    decltype(&::lame_close) lame_close;
};

// The table, or null with `error` naming the package to install.
const LameApi* lameLib(std::string& error);
#endif
