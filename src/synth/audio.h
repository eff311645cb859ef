// Bits to discriminator audio, as a receiver parked on the control channel
// would give it, with the impairments of real receivers; and a WAV writer.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace synth {

struct AudioOptions {
    int bitRate = 9600;
    int sampleRate = 48000;
    bool invert = false;  // inverted polarity
    double ppm = 0;       // bit-rate error: positive sends faster
    // Peak of the clean signal (full scale 1): the NRZ level, or in FM mode the
    // discriminator output at the peak deviation.
    double level = 0.25;
    double dc = 0;  // DC added to the audio, full scale 1
    // Gaussian shaping of the bits, bandwidth times bit time; 0 sends plain NRZ.
    double bt = 0.5;
    std::uint64_t seed = 1;  // of the noise

    // NRZ discriminator mode: white Gaussian noise at this signal-to-noise ratio
    // in dB, the signal power (level squared) over the noise power in the whole
    // audio band, 0 to half the sample rate. Infinite: no noise.
    double snrDb = std::numeric_limits<double>::infinity();

    // FM receiver mode: the shaped bits frequency-modulate a carrier at complex
    // baseband; complex white noise at the carrier-to-noise ratio cnDb, measured
    // in the IF bandwidth; the IF filter; a quadrature discriminator.
    bool fm = false;
    double cnDb = std::numeric_limits<double>::infinity();
    double deviationHz = 0;    // peak deviation; 0: 3000 at 9600 bit/s, 1500 at 4800
    double ifBandwidthHz = 0;  // IF filter, full width; 0: 16000 (8000 at 4800 bit/s)
    double offsetHz = 0;       // receiver tuning offset: a DC at the discriminator

    // A receiver whose discriminator gives the other sign: everything it puts
    // out, the offset's DC too, is negated (receivers differ in this, and a
    // decoder cannot know which it has).
    bool negativeAudio = false;
};

// The peak deviation and IF bandwidth the options stand for.
double fmDeviation(const AudioOptions& options);
double fmIfBandwidth(const AudioOptions& options);

// Audio for a bit stream (0 or 1 each) at options.sampleRate. Audio is positive
// where the edge synthesizer gives a level of 1: the data bit, inverted at
// 4800 bit/s and by `invert`.
std::vector<float> bitsToAudio(const std::vector<std::uint8_t>& bits, const AudioOptions& options);

// Signed 16-bit PCM WAV, mono (samples clipped to full scale). False with a
// reason in `error` if the file cannot be written.
bool writeWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
              std::string& error);
// Raw signed 16-bit little-endian mono, as rtl_fm writes it.
std::vector<std::uint8_t> toS16le(const std::vector<float>& samples);

}  // namespace synth
