#include <cmath>
#include <vector>

#include "iq/device_sources.h"

#ifdef CALLHOUND_HAVE_SOAPYSDR
#include <SoapySDR/Device.h>
#include <SoapySDR/Formats.h>

#include "iq/soapy_api.h"

namespace {

constexpr std::size_t kReadSamples = 65536;
constexpr long kReadTimeoutUs = 100000;  // a stop is seen within this

class SoapySource : public IqLiveSource {
  public:
    SoapySource(const std::string& args, const IqSettings& s, int bitRate,
                std::unique_ptr<IqPipeline> pipeline)
        : IqLiveSource(iqSettingName(s) + "=soapy:" + args, bitRate, std::move(pipeline)),
          args_(args),
          settings_(s),
          buffer_(kReadSamples) {}
    ~SoapySource() override {
        stop();
        closeDevice();
    }

  private:
    RateUnit rateUnit() const override { return {"the SoapySDR device", 1, "S"}; }
    bool openDevice(std::string& why) override {
        if (soapyApi(why) == nullptr) return false;
        device_ = soapy().SoapySDRDevice_makeStrArgs(args_.c_str());
        if (!device_) {
            const char* e = soapy().SoapySDRDevice_lastError();
            why = "no SoapySDR device for \"" + args_ + "\"" +
                  (e && *e ? std::string(" (") + e + ")" : std::string());
            return false;
        }
        const auto& s = settings_;
        bool ok =
            soapy().SoapySDRDevice_setSampleRate(device_, SOAPY_SDR_RX, 0, s.sampleRate) == 0 &&
            soapy().SoapySDRDevice_setFrequency(device_, SOAPY_SDR_RX, 0, s.centerHz, nullptr) == 0;
        if (ok && s.ppm != 0 &&
            soapy().SoapySDRDevice_hasFrequencyCorrection(device_, SOAPY_SDR_RX, 0))
            ok =
                soapy().SoapySDRDevice_setFrequencyCorrection(device_, SOAPY_SDR_RX, 0, s.ppm) == 0;
        if (ok) {
            soapy().SoapySDRDevice_setGainMode(device_, SOAPY_SDR_RX, 0, s.autoGain);
            if (!s.autoGain)
                ok = soapy().SoapySDRDevice_setGain(device_, SOAPY_SDR_RX, 0, s.gainDb) == 0;
        }
        if (ok) {
            stream_ = soapy().SoapySDRDevice_setupStream(device_, SOAPY_SDR_RX, SOAPY_SDR_CF32,
                                                         nullptr, 0, nullptr);
            ok = stream_ && soapy().SoapySDRDevice_activateStream(device_, stream_, 0, 0, 0) == 0;
        }
        if (!ok) {
            const char* e = soapy().SoapySDRDevice_lastError();
            why = "the SoapySDR device does not take the rate, frequency or gain asked for" +
                  (e && *e ? std::string(" (") + e + ")" : std::string());
            closeDevice();
            return false;
        }
        return true;
    }

    bool readDevice(std::vector<Iq>& out, std::string& why) override {
        void* buffs[] = {buffer_.data()};
        int flags = 0;
        long long timeNs = 0;
        const int n = soapy().SoapySDRDevice_readStream(device_, stream_, buffs, buffer_.size(),
                                                        &flags, &timeNs, kReadTimeoutUs);
        // A late read loses samples, which costs a frame, not the run.
        if (n == SOAPY_SDR_TIMEOUT || n == SOAPY_SDR_OVERFLOW) return true;
        if (n < 0) {
            why = "the SoapySDR device stopped (error " + std::to_string(n) + ")";
            return false;
        }
        out.insert(out.end(), buffer_.begin(), buffer_.begin() + n);
        // As from a file (iq_format.cpp): a non-finite sample is no signal.
        for (auto z = out.end() - n; z != out.end(); ++z)
            if (!std::isfinite(z->real()) || !std::isfinite(z->imag())) *z = {};
        return true;
    }

    void closeDevice() override {
        if (device_ && stream_) {
            soapy().SoapySDRDevice_deactivateStream(device_, stream_, 0, 0);
            soapy().SoapySDRDevice_closeStream(device_, stream_);
        }
        stream_ = nullptr;
        if (device_) soapy().SoapySDRDevice_unmake(device_);
        device_ = nullptr;
    }

    std::string args_;
    IqSettings settings_;
    SoapySDRDevice* device_ = nullptr;
    SoapySDRStream* stream_ = nullptr;
    std::vector<Iq> buffer_;
};

}  // namespace

std::unique_ptr<IqLiveSource> openSoapySource(const std::string& args, const IqSettings& s,
                                              int bitRate, std::unique_ptr<IqPipeline> pipeline,
                                              std::string&) {
    return std::make_unique<SoapySource>(args, s, bitRate, std::move(pipeline));
}

#else

std::unique_ptr<IqLiveSource> openSoapySource(const std::string& args, const IqSettings& s, int,
                                              std::unique_ptr<IqPipeline>, std::string& error) {
    error = iqSettingName(s) + "=soapy:" + args + ": this build has no SoapySDR";
    return nullptr;
}

#endif
