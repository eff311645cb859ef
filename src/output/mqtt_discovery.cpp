#include "output/mqtt_discovery.h"

#include "output/json_events.h"

namespace {

struct Sensor {
    const char* object;  // the config topic's object id, and the unique id's end
    const char* name;
    const char* stateTopic;  // under the topic base
    const char* valueTemplate;
    const char* unit;  // null for none
    const char* icon;
    bool attributes;  // the state topic's JSON as the entity's attributes
};

constexpr Sensor kSensors[] = {
    {"state", "State", "status", "{{ value_json.state }}", nullptr, "mdi:radio-tower", false},
    {"accuracy", "Accuracy", "status", "{{ value_json.quality.accuracy }}", "%",
     "mdi:signal-cellular-2", false},
    {"calls", "Calls on the air", "status", "{{ value_json.calls | count }}", "calls",
     "mdi:account-voice", false},
    {"last_call", "Last call", "call_end", "{{ value_json.destination_title }}", nullptr,
     "mdi:phone-log", true},
};

}  // namespace

std::vector<DiscoveryConfig> discoveryConfigs(const std::string& discoveryPrefix,
                                              const std::string& topicBase,
                                              const event::Header& h) {
    const std::string site = systemText(h.system) + "_" + std::to_string(h.site);
    const std::string node = "callhound_" + site;
    JsonObject device;
    std::string ids = "[\"" + node + "\"]";
    device.raw("identifiers", ids);
    device.text("name", (h.systemName.empty() ? std::string("EDACS") : h.systemName) + " " +
                            systemText(h.system) + "/" + std::to_string(h.site));
    device.text("manufacturer", "Callhound");
    device.text("model", "EDACS site monitor");
    device.text("sw_version", CALLHOUND_VERSION);
    const std::string deviceJson = device.done();
    std::vector<DiscoveryConfig> out;
    for (const Sensor& s : kSensors) {
        JsonObject o;
        o.text("name", s.name);
        o.text("unique_id", node + "_" + s.object);
        o.text("object_id", node + "_" + s.object);
        o.text("state_topic", topicBase + "/" + s.stateTopic);
        o.text("value_template", s.valueTemplate);
        if (s.unit) {
            o.text("unit_of_measurement", s.unit);
            o.text("state_class", "measurement");
        }
        if (s.attributes) o.text("json_attributes_topic", topicBase + "/" + s.stateTopic);
        o.text("icon", s.icon);
        o.text("availability_topic", topicBase + "/availability");
        o.text("payload_available", "online");
        o.text("payload_not_available", "offline");
        o.raw("device", deviceJson);
        out.push_back({discoveryPrefix + "/sensor/" + node + "/" + s.object + "/config", o.done()});
    }
    return out;
}
