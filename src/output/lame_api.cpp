#include "output/lame_api.h"

#ifdef CALLHOUND_HAVE_LAME

#include "platform/shared_library.h"

namespace {
const LibrarySpec kSpec{"The MP3 live stream (TRACKICECAST, the web view's /live.mp3)",
                        "libmp3lame0",
                        {"libmp3lame.so.0"}};
}  // namespace

const LameApi* lameLib(std::string& error) {
    static const LoadedLibrary<LameApi> library(kSpec, [](SharedLibrary& l, LameApi& a) {
        return l.bind(a.lame_init, "lame_init") &&
               l.bind(a.lame_set_in_samplerate, "lame_set_in_samplerate") &&
               l.bind(a.lame_set_num_channels, "lame_set_num_channels") &&
               l.bind(a.lame_set_mode, "lame_set_mode") &&
               l.bind(a.lame_set_brate, "lame_set_brate") &&
               l.bind(a.lame_init_params, "lame_init_params") &&
               l.bind(a.lame_encode_buffer, "lame_encode_buffer") &&
               l.bind(a.lame_encode_flush, "lame_encode_flush") &&
               l.bind(a.lame_close, "lame_close");
    });
    return library.get(error);
}

#endif
