// edacs-synth: writes an EDACS outbound control channel for a scenario.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "synth/audio.h"
#include "synth/edges.h"
#include "synth/frames.h"
#include "synth/iq.h"
#include "synth/scenario.h"

namespace {

struct Options {
    std::string scenario;
    std::string output = "-";
    bool outputGiven = false;
    bool esk = false;  // --esk
    synth::EdgeOptions edges;
    // Discriminator audio, written instead of the edges unless -o is given too.
    std::string wav;
    std::string raw;
    synth::AudioOptions audio;
    // An IQ capture, written instead of the edges unless -o is given too.
    std::string iq;
    synth::IqOptions iqOptions;
    bool centerGiven = false;
    // More captures of the same site and clock: file and centre.
    std::vector<std::pair<std::string, double>> moreIq;
};

bool parseMhz(const char* s, double& hz) {
    char* end = nullptr;
    const double mhz = std::strtod(s, &end);
    if (end == s || *end != '\0' || !(mhz > 0.1 && mhz < 100000)) return false;
    hz = std::round(mhz * 1e6);
    return true;
}

bool parseDouble(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end != s && *end == '\0';
}

// One row per option; an option with a value gets it as `value`.
struct OptionSpec {
    const char* name;
    const char* valueName;  // null: a switch
    const char* help;
    bool (*apply)(Options& o, const char* value);
};

const OptionSpec kOptions[] = {
    {"--esk", nullptr, "the system key (ESK) on every message, as a keyed site sends them",
     [](Options& o, const char*) {
         o.esk = true;
         return true;
     }},
    {"-o", "FILE", "edge file to write ('-', the default, is standard output)",
     [](Options& o, const char* v) {
         o.output = v;
         o.outputGiven = true;
         return true;
     }},
    {"--4800", nullptr, "4800 bit/s (default 9600)",
     [](Options& o, const char*) {
         o.edges.bitRate = 4800;
         return true;
     }},
    {"--invert", nullptr, "inverted polarity",
     [](Options& o, const char*) {
         o.edges.invert = true;
         return true;
     }},
    {"--jitter", "TICKS",
     "timing jitter of every edge: Gaussian, standard deviation in timer ticks",
     [](Options& o, const char* v) {
         return parseDouble(v, o.edges.jitterTicks) && o.edges.jitterTicks >= 0;
     }},
    {"--ppm", "PPM", "bit-rate error in parts per million (positive: faster)",
     [](Options& o, const char* v) {
         return parseDouble(v, o.edges.ppm) && o.edges.ppm > -1e5 && o.edges.ppm < 1e5;
     }},
    {"--seed", "N", "seed of the jitter and the noise (default 1)",
     [](Options& o, const char* v) {
         char* end = nullptr;
         o.edges.seed = std::strtoull(v, &end, 10);
         return end != v && *end == '\0';
     }},
    {"--wav", "FILE", "discriminator audio as a 16-bit mono WAV file",
     [](Options& o, const char* v) {
         o.wav = v;
         return *v != '\0';
     }},
    {"--raw", "FILE", "the audio as raw signed 16-bit little-endian mono ('-': stdout)",
     [](Options& o, const char* v) {
         o.raw = v;
         return *v != '\0';
     }},
    {"--audio-rate", "HZ", "audio sample rate, 24000 or more (default 48000)",
     [](Options& o, const char* v) {
         double d = 0;
         if (!parseDouble(v, d) || d < 24000 || d > 1e7 || d != static_cast<int>(d)) return false;
         o.audio.sampleRate = static_cast<int>(d);
         return true;
     }},
    {"--audio-sign", "SIGN",
     "positive (default) or negative: the sign of the receiver's discriminator",
     [](Options& o, const char* v) {
         if (std::strcmp(v, "positive") && std::strcmp(v, "negative")) return false;
         o.audio.negativeAudio = !std::strcmp(v, "negative");
         return true;
     }},
    {"--snr", "DB", "noise: signal over noise power in 0 to half the audio rate",
     [](Options& o, const char* v) {
         return parseDouble(v, o.audio.snrDb) && o.audio.snrDb > -60;
     }},
    {"--level", "X", "peak of the clean audio, full scale 1 (default 0.25)",
     [](Options& o, const char* v) {
         return parseDouble(v, o.audio.level) && o.audio.level > 0 && o.audio.level <= 1;
     }},
    {"--dc", "X", "DC offset added to the audio, full scale 1 (default 0)",
     [](Options& o, const char* v) {
         return parseDouble(v, o.audio.dc) && std::fabs(o.audio.dc) < 1;
     }},
    {"--bt", "X", "Gaussian shaping of the bits, BT (default 0.5; 0: plain NRZ)",
     [](Options& o, const char* v) { return parseDouble(v, o.audio.bt) && o.audio.bt >= 0; }},
    {"--fm", nullptr, "FM receiver: modulator, noise at --cn, IF filter, discriminator",
     [](Options& o, const char*) {
         o.audio.fm = true;
         return true;
     }},
    {"--cn", "DB", "FM: carrier-to-noise ratio in the IF bandwidth (default none)",
     [](Options& o, const char* v) { return parseDouble(v, o.audio.cnDb) && o.audio.cnDb > -60; }},
    {"--deviation", "HZ", "FM: peak deviation (default 3000, 1500 at 4800 bit/s)",
     [](Options& o, const char* v) {
         return parseDouble(v, o.audio.deviationHz) && o.audio.deviationHz > 0;
     }},
    {"--if", "HZ", "FM: IF filter bandwidth (default 16000, 8000 at 4800 bit/s)",
     [](Options& o, const char* v) {
         return parseDouble(v, o.audio.ifBandwidthHz) && o.audio.ifBandwidthHz > 0;
     }},
    {"--narrow", nullptr, "FM: narrowband IF filter, 8000 Hz",
     [](Options& o, const char*) {
         o.audio.ifBandwidthHz = 8000;
         return true;
     }},
    {"--offset", "HZ", "FM and IQ: receiver tuning offset (a DC at the discriminator)",
     [](Options& o, const char* v) { return parseDouble(v, o.audio.offsetHz); }},
    {"--iq", "FILE", "an IQ capture of the control channel and calls ('-': stdout)",
     [](Options& o, const char* v) {
         o.iq = v;
         return *v != '\0';
     }},
    {"--iq-format", "FMT", "IQ: cu8 (default), cs16 or cf32",
     [](Options& o, const char* v) { return parseIqFormat(v, o.iqOptions.format); }},
    {"--iq-rate", "HZ", "IQ: samples a second (default 2400000)",
     [](Options& o, const char* v) {
         double d = 0;
         if (!parseDouble(v, d) || d < 48000 || d > 1e8 || d != std::floor(d)) return false;
         o.iqOptions.sampleRate = d;
         return true;
     }},
    {"--cc", "MHZ", "IQ: the control channel's frequency (needed with --iq)",
     [](Options& o, const char* v) { return parseMhz(v, o.iqOptions.controlHz); }},
    {"--center", "MHZ", "IQ: where the capture is tuned (default: the control channel)",
     [](Options& o, const char* v) {
         o.centerGiven = true;
         return parseMhz(v, o.iqOptions.centerHz);
     }},
    {"--call", "S:E:MHZ:TONE[:CN]",
     "IQ: a voice carrier from S to E seconds, a tone in Hz or 'noise', C/N (30)",
     [](Options& o, const char* v) {
         synth::VoiceCarrier c;
         if (!synth::parseVoiceCarrier(v, c)) return false;
         o.iqOptions.calls.push_back(c);
         return true;
     }},
    {"--iq-more", "FILE@MHZ",
     "IQ: one more capture of the site, tuned to MHZ (repeat for more); a carrier\n"
     "                   outside a capture is left out of it",
     [](Options& o, const char* v) {
         const std::string text = v;
         const std::size_t at = text.rfind('@');
         double hz = 0;
         if (at == std::string::npos || at == 0 || !parseMhz(text.c_str() + at + 1, hz))
             return false;
         o.moreIq.emplace_back(text.substr(0, at), hz);
         return true;
     }},
    {"--tuning-ppm", "PPM", "IQ: the receiver's frequency error in parts per million",
     [](Options& o, const char* v) {
         return parseDouble(v, o.iqOptions.tuningPpm) && std::fabs(o.iqOptions.tuningPpm) < 1000;
     }},
};

void usage(std::FILE* out) {
    std::fprintf(out, "Usage: edacs-synth [options] SCENARIO   ('-' reads standard input)\n");
    std::fprintf(out,
                 "Writes the control channel of SCENARIO as an edge file: little-endian 16-bit\n"
                 "samples, bit 15 the slicer level, bits 14-0 timer ticks (1193182 Hz); or, with\n"
                 "--wav or --raw, as discriminator audio (positive where the edge level is 1);\n"
                 "or, with --iq, as an IQ capture with voice carriers.\n\n");
    for (const OptionSpec& o : kOptions) {
        std::string left =
            std::string(o.name) + (o.valueName ? std::string(" ") + o.valueName : "");
        std::fprintf(out, "  %-16s %s\n", left.c_str(), o.help);
    }
    std::fprintf(out, "  %-16s %s\n\n%s", "-h, --help", "this text", synth::kScenarioFormat);
}

// 0 when the options are complete; otherwise the exit status.
int parseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            usage(stdout);
            return -1;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : kOptions)
            if (!std::strcmp(arg, s.name)) spec = &s;
        if (!spec) {
            if (arg[0] == '-' && arg[1] != '\0') {
                std::fprintf(stderr, "edacs-synth: unknown option %s\n", arg);
                return 2;
            }
            if (!o.scenario.empty()) {
                std::fprintf(stderr, "edacs-synth: only one scenario\n");
                return 2;
            }
            o.scenario = arg;
            continue;
        }
        const char* value = nullptr;
        if (spec->valueName) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "edacs-synth: %s needs %s\n", arg, spec->valueName);
                return 2;
            }
            value = argv[++i];
        }
        if (!spec->apply(o, value)) {
            std::fprintf(stderr, "edacs-synth: bad value for %s: %s\n", arg, value ? value : "");
            return 2;
        }
    }
    if (o.scenario.empty()) {
        usage(stderr);
        return 2;
    }
    return 0;
}

// The IQ capture takes the FM options (deviation, C/N, IF bandwidth for the
// C/N, offset) for the control channel.
int writeIq(Options& o, const std::vector<std::uint8_t>& bits) {
    o.audio.bitRate = o.edges.bitRate;
    o.audio.invert = o.edges.invert;
    o.audio.ppm = o.edges.ppm;
    o.audio.seed = o.edges.seed;
    if (o.iqOptions.controlHz == 0) {
        std::fprintf(stderr, "edacs-synth: --iq needs --cc, the control channel in MHz\n");
        return 2;
    }
    if (!o.centerGiven) o.iqOptions.centerHz = o.iqOptions.controlHz;
    std::vector<std::pair<std::string, double>> captures{{o.iq, o.iqOptions.centerHz}};
    captures.insert(captures.end(), o.moreIq.begin(), o.moreIq.end());
    // Several captures of one site: each holds the carriers inside it.
    o.iqOptions.leaveOutside = captures.size() > 1;
    // Each capture on a thread of its own: they share nothing but the bits.
    std::vector<int> results(captures.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < captures.size(); ++i) {
        threads.emplace_back([&, i] {
            const std::string& name = captures[i].first;
            synth::IqOptions iq = o.iqOptions;
            iq.centerHz = captures[i].second;
            std::FILE* out = name == "-" ? stdout : std::fopen(name.c_str(), "wb");
            if (!out) {
                std::fprintf(stderr, "edacs-synth: %s: %s\n", name.c_str(), std::strerror(errno));
                results[i] = 1;
                return;
            }
            std::string error;
            bool ok = synth::writeIqCapture(out, bits, o.audio, iq, error);
            ok = std::fflush(out) == 0 && ok;
            if ((out != stdout && std::fclose(out) != 0) || !ok) {
                std::fprintf(stderr, "edacs-synth: %s: %s\n", name.c_str(),
                             error.empty() ? "cannot write" : error.c_str());
                results[i] = 1;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    return *std::max_element(results.begin(), results.end());
}

// The audio options share bit rate, polarity, rate error and seed with the edges.
int writeAudio(Options& o, const std::vector<std::uint8_t>& bits) {
    o.audio.bitRate = o.edges.bitRate;
    o.audio.invert = o.edges.invert;
    o.audio.ppm = o.edges.ppm;
    o.audio.seed = o.edges.seed;
    const std::vector<float> audio = synth::bitsToAudio(bits, o.audio);
    std::string error;
    if (!o.wav.empty() && !synth::writeWav(o.wav, audio, o.audio.sampleRate, error)) {
        std::fprintf(stderr, "edacs-synth: %s\n", error.c_str());
        return 1;
    }
    if (!o.raw.empty()) {
        std::FILE* out = o.raw == "-" ? stdout : std::fopen(o.raw.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "edacs-synth: %s: %s\n", o.raw.c_str(), std::strerror(errno));
            return 1;
        }
        const std::vector<std::uint8_t> bytes = synth::toS16le(audio);
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                        std::fflush(out) == 0;
        if ((out != stdout && std::fclose(out) != 0) || !ok) {
            std::fprintf(stderr, "edacs-synth: cannot write %s\n", o.raw.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = parseArguments(argc, argv, o)) return status < 0 ? 0 : status;

    synth::Scenario scenario;
    std::string error;
    if (!synth::loadScenario(o.scenario, scenario, error)) {
        std::fprintf(stderr, "edacs-synth: %s\n", error.c_str());
        return 1;
    }
    scenario.keyed = o.esk;
    const auto bits = synth::controlChannelBits(scenario, o.edges.bitRate);
    if (!o.iq.empty()) {
        if (int status = writeIq(o, bits)) return status;
        if (!o.outputGiven && o.wav.empty() && o.raw.empty()) return 0;
    }
    if (!o.wav.empty() || !o.raw.empty()) {
        if (int status = writeAudio(o, bits)) return status;
        if (!o.outputGiven) return 0;
    }
    const auto samples = synth::bitsToEdges(bits, o.edges);

    std::FILE* out = o.output == "-" ? stdout : std::fopen(o.output.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "edacs-synth: %s: %s\n", o.output.c_str(), std::strerror(errno));
        return 1;
    }
    const bool ok = synth::writeEdges(out, samples);
    if ((out != stdout && std::fclose(out) != 0) || !ok) {
        std::fprintf(stderr, "edacs-synth: cannot write %s\n", o.output.c_str());
        return 1;
    }
    return 0;
}
