#include <cmath>
#include <cstdlib>
#include <vector>

#include "iq/device_sources.h"

#ifdef CALLHOUND_HAVE_RTLSDR
#include <rtl-sdr.h>

#include "iq/rtlsdr_api.h"

namespace {

// A quarter of a second of samples at 2.4 MS/s, in the multiples of 512
// bytes the driver reads in; a stop is seen within one read.
constexpr int kReadBytes = 16 * 16384;

class RtlSdrSource : public IqLiveSource {
  public:
    RtlSdrSource(std::uint32_t index, const IqSettings& s, int bitRate,
                 std::unique_ptr<IqPipeline> pipeline)
        : IqLiveSource(iqSettingName(s) + "=rtl:" + std::to_string(index), bitRate,
                       std::move(pipeline)),
          index_(index),
          settings_(s),
          bytes_(kReadBytes) {}
    ~RtlSdrSource() override {
        stop();
        closeDevice();
    }

  private:
    RateUnit rateUnit() const override { return {"the RTL-SDR dongle", 1, "S"}; }
    bool openDevice(std::string& why) override {
        if (rtlsdrApi(why) == nullptr) return false;
        const std::uint32_t count = rtlsdr().rtlsdr_get_device_count();
        if (index_ >= count) {
            why = "no RTL-SDR dongle at index " + std::to_string(index_) + " (" +
                  (count == 0 ? std::string("none found") : std::to_string(count) + " found") + ")";
            return false;
        }
        if (rtlsdr().rtlsdr_open(&device_, index_) != 0) {
            device_ = nullptr;
            why = std::string("cannot open the RTL-SDR dongle ") +
                  rtlsdr().rtlsdr_get_device_name(index_) +
                  " (in use, or no permission for its USB device)";
            return false;
        }
        const auto& s = settings_;
        bool ok =
            rtlsdr().rtlsdr_set_sample_rate(device_, static_cast<std::uint32_t>(s.sampleRate)) == 0;
        // Whole ppm here; the rest the frequency correction finds.
        if (std::lround(s.ppm) != 0)
            ok = ok && rtlsdr().rtlsdr_set_freq_correction(
                           device_, static_cast<int>(std::lround(s.ppm))) == 0;
        ok = ok &&
             rtlsdr().rtlsdr_set_center_freq(device_, static_cast<std::uint32_t>(s.centerHz)) == 0;
        if (s.autoGain) {
            ok = ok && rtlsdr().rtlsdr_set_tuner_gain_mode(device_, 0) == 0;
        } else {
            // The nearest gain the tuner has.
            std::vector<int> gains(static_cast<std::size_t>(
                std::max(0, rtlsdr().rtlsdr_get_tuner_gains(device_, nullptr))));
            if (!gains.empty()) rtlsdr().rtlsdr_get_tuner_gains(device_, gains.data());
            int best = static_cast<int>(std::lround(s.gainDb * 10));
            int nearest = gains.empty() ? best : gains.front();
            for (int g : gains)
                if (std::abs(g - best) < std::abs(nearest - best)) nearest = g;
            ok = ok && rtlsdr().rtlsdr_set_tuner_gain_mode(device_, 1) == 0 &&
                 rtlsdr().rtlsdr_set_tuner_gain(device_, nearest) == 0;
        }
        ok = ok && rtlsdr().rtlsdr_reset_buffer(device_) == 0;
        if (!ok) {
            why = "the RTL-SDR dongle does not take the rate, frequency or gain asked for";
            closeDevice();
            return false;
        }
        return true;
    }

    bool readDevice(std::vector<Iq>& out, std::string& why) override {
        int n = 0;
        if (rtlsdr().rtlsdr_read_sync(device_, bytes_.data(), kReadBytes, &n) < 0) {
            why = "the RTL-SDR dongle stopped (unplugged?)";
            return false;
        }
        unpacker_.unpack(bytes_.data(), static_cast<std::size_t>(std::max(n, 0)), out);
        return true;
    }

    void closeDevice() override {
        if (device_) rtlsdr().rtlsdr_close(device_);
        device_ = nullptr;
        unpacker_ = IqUnpacker(IqFormat::Cu8);
    }

    std::uint32_t index_;
    IqSettings settings_;
    rtlsdr_dev_t* device_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    IqUnpacker unpacker_{IqFormat::Cu8};
};

}  // namespace

std::unique_ptr<IqLiveSource> openRtlSdrSource(const std::string& index, const IqSettings& s,
                                               int bitRate, std::unique_ptr<IqPipeline> pipeline,
                                               std::string& error) {
    char* end = nullptr;
    const unsigned long i = std::strtoul(index.c_str(), &end, 10);
    if (index.empty() || *end != '\0' || i > 255) {
        error =
            iqSettingName(s) + "=rtl:" + index + ": expected rtl:INDEX, the dongle's number from 0";
        return nullptr;
    }
    return std::make_unique<RtlSdrSource>(static_cast<std::uint32_t>(i), s, bitRate,
                                          std::move(pipeline));
}

#else

std::unique_ptr<IqLiveSource> openRtlSdrSource(const std::string& index, const IqSettings& s, int,
                                               std::unique_ptr<IqPipeline>, std::string& error) {
    error = iqSettingName(s) + "=rtl:" + index + ": this build has no librtlsdr";
    return nullptr;
}

#endif
