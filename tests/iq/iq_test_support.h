// Shared by the IQ tests: captures of the control channel from the
// synthesizer, and their decoding through an IQ pipeline.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/audio_test_support.h"
#include "iq/iq_format.h"
#include "startup/iq_settings.h"
#include "synth/iq.h"

namespace iqtest {

constexpr double kControlHz = 851012500;
constexpr double kCenterHz = 851162500;  // the control channel 150 kHz below
constexpr double kRate = 2400000;
constexpr std::uint64_t kPassTicks = 11932;  // 10 ms, as the main loop takes it

struct Capture {
    IqFormat format = IqFormat::Cu8;
    double rate = kRate;
    double centerHz = kCenterHz;
    double cnDb = 20;
    double offsetHz = 0;
    double tuningPpm = 0;
    std::uint64_t seed = 1;
    std::vector<synth::VoiceCarrier> calls;
};

inline synth::AudioOptions audioOptions(const Capture& c) {
    synth::AudioOptions a;
    a.fm = true;
    a.cnDb = c.cnDb;
    a.offsetHz = c.offsetHz;
    a.seed = c.seed;
    return a;
}

// Writes the capture of the channel's bits to `path`.
inline void writeCapture(const std::string& path, const std::vector<std::uint8_t>& bits,
                         const Capture& c) {
    synth::IqOptions o;
    o.sampleRate = c.rate;
    o.centerHz = c.centerHz;
    o.controlHz = kControlHz;
    o.tuningPpm = c.tuningPpm;
    o.format = c.format;
    o.calls = c.calls;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::string error;
    EXPECT_TRUE(synth::writeIqCapture(f, bits, audioOptions(c), o, error)) << error;
    std::fclose(f);
}

inline IqSettings settingsFor(const std::string& source, const Capture& c) {
    IqSettings s;
    s.source = source;
    s.format = c.format;
    s.sampleRate = c.rate;
    s.centerHz = c.centerHz;
    s.controlHz = kControlHz;
    return s;
}

}  // namespace iqtest
