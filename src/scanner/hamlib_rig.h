// A rig reached through the Hamlib library: a receiver on a serial line, or
// rigctld and the SDR programs that offer a rigctl-compatible server (model 2).
#pragma once

#include <memory>
#include <string>

#include "scanner/rig_link.h"

struct HamlibConfig {
    int model = 2;       // Hamlib's network rigctl
    std::string device;  // serial device or host:port; empty for the rig's own default
    int baud = 0;        // serial rate; 0 for the rig's own default
};

// From TRACKHAMLIBMODEL (a positive number, else 2), TRACKHAMLIBDEV (else
// localhost:4532 for model 2 and the rig's own default for the others) and the
// scanner's bit rate.
HamlibConfig hamlibConfigFrom(const std::string& model, const std::string& device, double rate);

#ifdef CALLHOUND_HAVE_HAMLIB
std::unique_ptr<RigLink> makeHamlibRig(const HamlibConfig& config);
#endif
