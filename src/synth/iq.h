// A wide IQ capture as an SDR would record it: the control channel and voice
// carriers at their frequencies, each at its own carrier-to-noise ratio over
// one noise floor, seen through a receiver tuned to a centre frequency with a
// frequency error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "iq/iq_format.h"
#include "synth/audio.h"

namespace synth {

// One voice call's carrier: on from `start` to `end` seconds, frequency
// modulated by a tone (toneHz above 0) or by noise (toneHz 0).
struct VoiceCarrier {
    double start = 0;
    double end = 0;
    double hz = 0;
    double toneHz = 1000;
    double cnDb = 30;
};

struct IqOptions {
    double sampleRate = 2400000;
    double centerHz = 0;
    double controlHz = 0;
    // The receiver's oscillator error: every carrier moves by centre x ppm.
    double tuningPpm = 0;
    IqFormat format = IqFormat::Cu8;
    double voiceDeviationHz = 3000;  // peak, for tones
    std::vector<VoiceCarrier> calls;
    // Carriers outside the capture are left out of it (one of several
    // captures of a site) instead of being an error.
    bool leaveOutside = false;
};

// Carrier-to-noise ratios are measured in fmIfBandwidth(audio) (16 kHz at
// 9600 bit/s), as the FM receiver model measures them: the control channel's
// is audio.cnDb (infinite: no noise at all unless a call has a finite one).
// audio.offsetHz moves every carrier, as a tuning offset. The whole capture
// is scaled to fit the format with room for the peaks.
bool writeIqCapture(std::FILE* out, const std::vector<std::uint8_t>& bits,
                    const AudioOptions& audio, const IqOptions& iq, std::string& error);

// "START:END:MHZ:TONE[:CN]" with TONE in Hz or "noise"; false if malformed.
bool parseVoiceCarrier(const std::string& text, VoiceCarrier& out);

}  // namespace synth
