// Home Assistant's MQTT discovery (TRACKMQTTDISCOVERY): a device per site with
// four sensors (the monitor's state, the decode accuracy, the calls on the air,
// the last call), each a retained config on
// <discovery prefix>/sensor/callhound_<system>_<site>/<sensor>/config that
// reads the topics the output publishes anyway, and goes unavailable with the
// availability topic.
#pragma once

#include <string>
#include <vector>

#include "output/events.h"

struct DiscoveryConfig {
    std::string topic;
    std::string json;
};

// The configs of the site whose topics begin with `topicBase`
// (prefix/<system>/<site>), named after the system file's name in `h`.
std::vector<DiscoveryConfig> discoveryConfigs(const std::string& discoveryPrefix,
                                              const std::string& topicBase, const event::Header& h);
