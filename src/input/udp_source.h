// Raw signed 16-bit little-endian mono audio in UDP datagrams, as SDR programs
// stream it, fed into the ring from a thread of its own. A pipe of the same
// audio (a second rtl_fm) is read the same way, and ends when its writer does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "input/live_audio_source.h"

class UdpSource : public LiveAudioSource {
  public:
    // Binds host:port (the loopback address when host is empty; port 0 picks a
    // free one). Null with `error` naming `setting` if the socket cannot be bound.
    static std::unique_ptr<UdpSource> open(const std::string& host, int port, int sampleRate,
                                           int bitRate, const std::string& setting,
                                           std::string& error);
    // A pipe or other stream descriptor, read the same way; not closed here.
    static std::unique_ptr<UdpSource> stream(int fd, int sampleRate, const std::string& setting);
    ~UdpSource() override;

    int boundPort() const { return boundPort_; }
    // Datagrams of odd length, whose last byte was dropped.
    std::uint64_t oddDatagrams() const { return oddDatagrams_.load(); }

  private:
    UdpSource(const std::string& setting, int sampleRate, int bitRate)
        : LiveAudioSource(setting, bitRate), sampleRate_(sampleRate) {}
    bool beginCapture() override { return socket_ >= 0; }
    void capture() override;

    int sampleRate_;
    int socket_ = -1;
    int boundPort_ = 0;
    bool stream_ = false;  // a pipe: no datagrams, and an end
    std::atomic<std::uint64_t> oddDatagrams_{0};
};
