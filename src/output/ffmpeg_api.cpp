#include "output/ffmpeg_api.h"

#ifdef CALLHOUND_HAVE_FFMPEG

#include "platform/shared_library.h"

namespace {

#define CALLHOUND_TEXT(x) #x
#define CALLHOUND_NUMBER(x) CALLHOUND_TEXT(x)

// libavformat brings libavcodec and libavutil, of its own release, and the
// functions of all three are found through it.
const LibrarySpec kSpec{"M4A audio (TRACKRECORDFORMAT=M4A, the OpenMHz and Broadcastify uploads)",
                        "libavformat" CALLHOUND_NUMBER(LIBAVFORMAT_VERSION_MAJOR),
                        {"libavformat.so." CALLHOUND_NUMBER(LIBAVFORMAT_VERSION_MAJOR)}};

}  // namespace

const FfmpegApi* ffmpegLib(std::string& error) {
    static const LoadedLibrary<FfmpegApi> library(kSpec, [](SharedLibrary& l, FfmpegApi& a) {
        if (!bindAll(l CALLHOUND_FFMPEG_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY))) return false;
        // Its messages would land on the screen: each failure is told by its
        // return code, in the program's own words.
        a.av_log_set_level(AV_LOG_QUIET);
        return true;
    });
    return library.get(error);
}

#endif
