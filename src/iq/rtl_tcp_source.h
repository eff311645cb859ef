// An rtl_tcp server (TRACKIQ=rtltcp:HOST:PORT): its 12-byte header read, then
// the program's centre frequency, sample rate, frequency correction and gain
// sent as its 5-byte commands, then unsigned 8-bit IQ read as it streams. A
// server that goes away is connected to again, and told everything again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iq/iq_live_source.h"
#include "startup/iq_settings.h"

// The commands of the rtl_tcp protocol the program sends.
enum class RtlTcpCommand : std::uint8_t {
    Frequency = 0x01,
    SampleRate = 0x02,
    GainMode = 0x03,    // 0 automatic, 1 manual
    Gain = 0x04,        // tenths of a dB
    Correction = 0x05,  // ppm
    AgcMode = 0x08,
};

// One command as it goes on the wire: the command byte, then its value big-endian.
std::vector<std::uint8_t> rtlTcpCommand(RtlTcpCommand command, std::uint32_t value);
// Everything the program tells a server after its header, in order.
std::vector<std::uint8_t> rtlTcpSetup(const IqSettings& settings);

class RtlTcpSource : public IqLiveSource {
  public:
    // `where` is HOST:PORT (HOST may be [IPv6]). Null with `error` naming the
    // setting when it is malformed.
    static std::unique_ptr<RtlTcpSource> open(const std::string& where, const IqSettings& settings,
                                              int bitRate, std::unique_ptr<IqPipeline> pipeline,
                                              std::string& error);
    ~RtlTcpSource() override;

    // The tuner type the server's header gave (0 before one was read).
    std::uint32_t tunerType() const { return tunerType_.load(); }

  private:
    RtlTcpSource(std::string setting, int bitRate, std::unique_ptr<IqPipeline> pipeline)
        : IqLiveSource(std::move(setting), bitRate, std::move(pipeline)) {}
    bool openDevice(std::string& why) override;
    bool readDevice(std::vector<Iq>& out, std::string& why) override;
    void closeDevice() override;
    RateUnit rateUnit() const override { return {"the rtl_tcp server", 2, "B"}; }

    std::string host_;
    std::string port_;
    std::vector<std::uint8_t> setup_;
    int socket_ = -1;
    IqUnpacker unpacker_{IqFormat::Cu8};
    std::vector<std::uint8_t> bytes_;
    std::atomic<std::uint32_t> tunerType_{0};
    std::chrono::steady_clock::time_point lastData_;
};
