#include "upload/audio_convert.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace {

std::mutex converting;  // the uploaders' threads make each file once

#ifdef CALLHOUND_HAVE_SNDFILE
bool toMp3(const std::string& from, const std::string& to, std::string& error) {
    SF_INFO in{};
    SNDFILE* src = sf_open(from.c_str(), SFM_READ, &in);
    if (!src) {
        error = "cannot read " + from + " (" + sf_strerror(nullptr) + ")";
        return false;
    }
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* dst = sf_open(to.c_str(), SFM_WRITE, &out);
    if (!dst) {
        error = "cannot write MP3 at " + std::to_string(in.samplerate) + " Hz (" +
                sf_strerror(nullptr) + ")";
        sf_close(src);
        return false;
    }
    std::vector<short> block(4096 * static_cast<std::size_t>(in.channels));
    bool ok = true;
    for (sf_count_t n; (n = sf_readf_short(src, block.data(), 4096)) > 0;)
        ok = ok && sf_writef_short(dst, block.data(), n) == n;
    sf_close(src);
    ok = sf_close(dst) == 0 && ok;
    if (!ok) error = "writing " + to + " failed";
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
    if (extension == "mp3") {
        const std::string part = target + ".part";
        if (!toMp3(recording, part, error) || std::rename(part.c_str(), target.c_str()) != 0) {
            unlink(part.c_str());
            if (error.empty()) error = "cannot name " + target;
            return {};
        }
        return target;
    }
#endif
    error = "cannot make " + extension + " audio in this build";
    return {};
}
