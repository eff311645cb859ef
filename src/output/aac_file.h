// An M4A file (AAC in an MP4 container) written through FFmpeg's encoder and
// muxer, onto a descriptor the caller opened and keeps (the recording's
// temporary file). Mono 16-bit samples in, whole AAC frames out; the MP4's
// index is written when finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AacFile {
  public:
    AacFile() = default;
    ~AacFile();
    AacFile(const AacFile&) = delete;
    AacFile& operator=(const AacFile&) = delete;

    // False with `error` when FFmpeg is missing or will not code the rate.
    bool open(int fd, int sampleRate, std::string& error);
    bool write(const std::int16_t* samples, std::size_t count, std::string& error);
    // The last samples, the encoder's delay and the container's index.
    bool finish(std::string& error);

  private:
    bool encode(bool last, std::string& error);
    bool drain(std::string& error);
    void release();

    int fd_ = -1;
    void* codec_ = nullptr;   // AVCodecContext
    void* format_ = nullptr;  // AVFormatContext
    void* io_ = nullptr;      // AVIOContext
    void* frame_ = nullptr;   // AVFrame
    void* packet_ = nullptr;  // AVPacket
    std::vector<float> pending_;
    std::int64_t next_ = 0;  // the next frame's first sample
    bool writeFailed_ = false;
    int writeErrno_ = 0;

    friend int aacWrite(void*, std::uint8_t*, int);
    friend std::int64_t aacSeek(void*, std::int64_t, int);
};

// Whether M4A can be written at this rate: FFmpeg's libraries installed and
// its AAC encoder taking the rate. `why` says what is missing.
bool aacAvailable(int sampleRate, std::string* why = nullptr);
