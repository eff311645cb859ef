#include "input/wav_writer.h"

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

WavWriter::~WavWriter() {
    std::string ignored;
    close(ignored);
}

bool WavWriter::available() {
#ifdef CALLHOUND_HAVE_SNDFILE
    return true;
#else
    return false;
#endif
}

#ifdef CALLHOUND_HAVE_SNDFILE

bool WavWriter::open(const std::string& path, int sampleRate, std::string& why) {
    std::string ignored;
    close(ignored);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        why = sf_strerror(nullptr);
        return false;
    }
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    file_ = f;
    return true;
}

bool WavWriter::write(const float* samples, std::size_t count, std::string& why) {
    auto* f = static_cast<SNDFILE*>(file_);
    if (!f) {
        why = "not open";
        return false;
    }
    const auto n = static_cast<sf_count_t>(count);
    if (sf_write_float(f, samples, n) == n) return true;
    why = sf_strerror(f);
    return false;
}

bool WavWriter::close(std::string& why) {
    auto* f = static_cast<SNDFILE*>(file_);
    file_ = nullptr;
    if (!f || sf_close(f) == 0) return true;
    why = "cannot close";
    return false;
}

#else

bool WavWriter::open(const std::string&, int, std::string& why) {
    why = "built without libsndfile";
    return false;
}

bool WavWriter::write(const float*, std::size_t, std::string& why) {
    why = "built without libsndfile";
    return false;
}

bool WavWriter::close(std::string&) {
    return true;
}

#endif
