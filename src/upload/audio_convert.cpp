#include "upload/audio_convert.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "output/sound_file_out.h"

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace {

std::mutex converting;  // the uploaders' threads make each file once

#ifdef CALLHOUND_HAVE_SNDFILE
// Read by the sound-file library (every form the recorder writes but M4A),
// written as the recorder writes: under a temporary name, renamed when whole.
bool convert(const std::string& from, const std::string& to, RecordFormat format,
             std::string& error) {
    SF_INFO in{};
    SNDFILE* src = sf_open(from.c_str(), SFM_READ, &in);
    if (!src) {
        error = "cannot read " + from + " (" + sf_strerror(nullptr) + ")";
        return false;
    }
    SoundFileOut out;
    bool ok = in.channels == 1 && out.open(to, format, in.samplerate);
    if (!ok) error = in.channels == 1 ? out.error() : from + " is not mono";
    std::vector<std::int16_t> block(4096);
    for (sf_count_t n; ok && (n = sf_readf_short(src, block.data(), 4096)) > 0;)
        ok = out.write(block.data(), static_cast<std::size_t>(n));
    sf_close(src);
    ok = ok && out.commit();
    if (!ok && error.empty()) error = out.error();
    return ok;
}
#endif

}  // namespace

std::string audioAs(const std::string& recording, const std::string& extension,
                    std::string& error) {
    const std::size_t dot = recording.rfind('.');
    if (dot != std::string::npos && recording.substr(dot + 1) == extension) return recording;
    const std::string target = recording.substr(0, dot) + "." + extension;
    std::lock_guard<std::mutex> g(converting);
    if (access(target.c_str(), R_OK) == 0) return target;
#ifdef CALLHOUND_HAVE_SNDFILE
    for (RecordFormat f : {RecordFormat::Mp3, RecordFormat::M4a}) {
        if (extension != formatExtension(f)) continue;
        if (!convert(recording, target, f, error)) return {};
        return target;
    }
#endif
    error = "cannot make " + extension + " audio in this build";
    return {};
}
