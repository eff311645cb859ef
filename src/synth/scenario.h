// Scenario files for the control-channel generator: one event a line, each
// with the time in seconds at which it is due.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct ScenarioEvent {
    double time = 0;  // seconds from the start of the channel
    int line = 0;     // line of the scenario file
    unsigned repeat = 1;
    // The messages of one sending, in order (empty for idle fill).
    std::vector<std::uint32_t> messages;
};

struct Scenario {
    std::vector<ScenarioEvent> events;  // ordered by time, file order kept among equals
    double idleUntil = 0;               // the channel runs at least this long
    // What a frame with nothing to say carries: idle words, or on an Extended
    // Addressing site (easystem) its system information.
    std::uint32_t idleFirst = 0xFC00000;
    std::uint32_t idleSecond = 0xFC00000;
    // The system key (ESK) on every message.
    bool keyed = false;
};

// False with a message naming the line when a line cannot be read.
bool parseScenario(const std::string& text, Scenario& out, std::string& error);
// Path "-" reads standard input.
bool loadScenario(const std::string& path, Scenario& out, std::string& error);

// The format, as the tools print it in their help.
extern const char* const kScenarioFormat;

}  // namespace synth
