// TRACKIQ2..8: the captures beside the first, for the recorder of every call.
// A device or an rtl_tcp server runs on a thread of its own, lost and tried
// again as the first is; a file is read by the main loop in step with the
// first capture (sample n of each is the same moment). Each hands its samples
// to the capture tap (iq/capture_tap.h) with its number, and demodulates
// nothing itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iq/iq_format.h"
#include "startup/iq_settings.h"

class EdgeSource;
class IqPipeline;

class MoreCaptures {
  public:
    // Opens (and starts) every source; null with `error` naming the setting.
    static std::unique_ptr<MoreCaptures> open(const std::vector<IqSettings>& sources,
                                              double firstRate, int bitRate, std::string& error);
    ~MoreCaptures();

    // Main loop, every pass: each file read up to the moment the first
    // capture has reached (`firstSamples` of it fed so far).
    void pass(std::uint64_t firstSamples);

  private:
    struct StepFile {
        std::string setting;
        int fd = -1;
        IqUnpacker unpacker{IqFormat::Cu8};
        std::unique_ptr<IqPipeline> pipeline;
        double ratio = 1;  // its rate over the first's
        std::uint64_t read = 0;
        bool ended = false;
    };

    MoreCaptures() = default;
    void readTo(StepFile& f, std::uint64_t due);

    double firstRate_ = 0;
    std::vector<std::unique_ptr<StepFile>> files_;
    std::vector<std::unique_ptr<EdgeSource>> live_;
    std::vector<std::uint8_t> bytes_;
    std::vector<Iq> samples_;
};
