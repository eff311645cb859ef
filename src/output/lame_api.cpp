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
        return bindAll(l CALLHOUND_LAME_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY));
    });
    return library.get(error);
}

#endif
