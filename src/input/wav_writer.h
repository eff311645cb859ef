// The WAV files the program writes from float samples (the IQ receiver's call
// audio, the synthesizer's channel): signed 16-bit PCM, mono, samples beyond
// full scale clipped rather than wrapped.
#pragma once

#include <cstddef>
#include <string>

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False when this build has no libsndfile.
    static bool available();

    // Creates (or empties) `path`. False with the reason in `why`.
    bool open(const std::string& path, int sampleRate, std::string& why);
    // False with the reason in `why` when not all were written.
    bool write(const float* samples, std::size_t count, std::string& why);
    // Finishes the header; false with the reason when that failed.
    bool close(std::string& why);

  private:
    void* file_ = nullptr;  // SNDFILE
};
