// The benchmarks' IQ captures, made in memory by edacs-synth's generator: a
// scenario's control channel (FM, noise at `cnDb`) and the calls of `options`,
// as cu8 bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "synth/frames.h"
#include "synth/iq.h"
#include "synth/scenario.h"

inline std::vector<std::uint8_t> makeCapture(const char* scenario, double cnDb,
                                             const synth::IqOptions& options) {
    synth::Scenario s;
    std::string e;
    synth::parseScenario(scenario, s, e);
    const auto bits = synth::controlChannelBits(s, 9600);
    synth::AudioOptions a;
    a.fm = true;
    a.cnDb = cnDb;
    std::FILE* f = std::tmpfile();
    synth::writeIqCapture(f, bits, a, options, e);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return out;
}
