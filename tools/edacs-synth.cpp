// edacs-synth: writes an EDACS outbound control channel for a scenario.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "synth/edges.h"
#include "synth/frames.h"
#include "synth/scenario.h"

namespace {

struct Options {
    std::string scenario;
    std::string output = "-";
    synth::EdgeOptions edges;
};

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
    {"-o", "FILE", "edge file to write ('-', the default, is standard output)",
     [](Options& o, const char* v) {
         o.output = v;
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
    {"--seed", "N", "seed of the jitter (default 1)",
     [](Options& o, const char* v) {
         char* end = nullptr;
         o.edges.seed = std::strtoull(v, &end, 10);
         return end != v && *end == '\0';
     }},
};

void usage(std::FILE* out) {
    std::fprintf(out, "Usage: edacs-synth [options] SCENARIO   ('-' reads standard input)\n");
    std::fprintf(out,
                 "Writes the control channel of SCENARIO as an edge file: little-endian 16-bit\n"
                 "samples, bit 15 the slicer level, bits 14-0 timer ticks (1193182 Hz).\n\n");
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
    const auto bits = synth::controlChannelBits(scenario, o.edges.bitRate);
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
