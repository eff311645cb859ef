// The settings of an SDR taken straight in: where the IQ samples come from,
// how they are tuned, and where the followed call's audio goes.
#pragma once

#include <string>
#include <vector>

#include "iq/iq_format.h"
#include "startup/linux_settings.h"

struct IqSettings {
    std::string source;  // TRACKIQ: a file, "-", rtltcp:HOST:PORT, rtl:INDEX, soapy:ARGS
    IqFormat format = IqFormat::Cu8;  // TRACKIQFORMAT (files and standard input)
    double sampleRate = 2400000;      // TRACKIQRATE, samples a second
    double centerHz = 0;              // TRACKIQCENTER: where the capture is tuned
    double controlHz = 0;             // TRACKCCFREQ: the control channel
    double ppm = 0;                   // TRACKPPM: the receiver's frequency error
    bool autoGain = true;             // TRACKGAIN=auto, or a gain in dB
    double gainDb = 0;
    std::string audio;  // TRACKIQAUDIO: alsa:DEVICE or a sound file for the followed call
    int index = 1;      // 1 for TRACKIQ, n for TRACKIQn

    bool enabled() const { return !source.empty(); }
    // A device the program tunes itself (rtl_tcp, librtlsdr, SoapySDR); files
    // and pipes come tuned as they were recorded.
    bool isDevice() const;
};

// The settings of the IQ source that runs (for the status line).
extern IqSettings iqSettings;

// The IQ settings of `from` checked into `out`; false with `error` naming the
// setting when one cannot be used. Nothing is required unless TRACKIQ is set.
bool readIqSettings(const Settings& from, IqSettings& out, std::string& error);
// The most IQ sources (TRACKIQ, then TRACKIQ2 to TRACKIQ8).
constexpr int kMostIqSources = 8;

// TRACKIQ2..8 checked into `out`, in their order, each with the first
// source's value for a part it does not set (its centre it must set); false
// with `error` naming the setting.
bool readMoreIqSettings(const Settings& from, const IqSettings& first, std::vector<IqSettings>& out,
                        std::string& error);

// "TRACKIQ" for the first source, "TRACKIQn" for the others.
std::string iqSettingName(const IqSettings& s);

// Whether a channel at `hz` lies inside the capture with room for its width.
bool iqCovers(const IqSettings& s, double hz);

// The frequency a capture is tuned to by default: the control channel for a
// recording; for a device, an eighth of the rate above it, away from the
// spike a direct-conversion tuner leaves at its centre.
double defaultIqCenter(const IqSettings& s);
