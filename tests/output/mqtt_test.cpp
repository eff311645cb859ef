// MQTT through a real mosquitto broker that the test starts on a free port of
// 127.0.0.1: the events arrive on their topics as the JSON file has them, the state
// is retained and "offline" once the program has gone; a broker stopped and started
// mid-run costs no decoding and publishing resumes with the state sent again; a
// broker that never answers holds nothing up. Skipped where mosquitto is absent.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "mosquitto_broker.h"
#include "replay_case.h"

namespace {

using namespace replay_case;
using namespace std::chrono_literals;
using mqtt_test::Message;
using Messages = std::vector<Message>;

class Mqtt : public ReplayTest {
  protected:
    void SetUp() override {
#ifndef CALLHOUND_HAVE_MOSQUITTO
        GTEST_SKIP() << "built without libmosquitto (Debian package libmosquitto-dev)";
#endif
        program = mqtt_test::findBroker();
        if (program.empty()) GTEST_SKIP() << "mosquitto not installed (Debian package mosquitto)";
        ReplayTest::SetUp();
        broker = std::make_unique<mqtt_test::Broker>(program, dir);
        ASSERT_TRUE(broker->start()) << fileText(dir + "/mosquitto.log");
    }
    void TearDown() override {
        broker.reset();
        if (!dir.empty()) ReplayTest::TearDown();
    }
    std::string url() const {
        return "TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(broker->port()) + "/test";
    }
    static bool has(const Messages& m, const std::string& topic, const std::string& part) {
        return std::any_of(m.begin(), m.end(), [&](const Message& x) {
            return x.topic == topic && x.payload.find(part) != std::string::npos;
        });
    }
    static bool subscribed(const Messages&, int subscriptions) {
        return subscriptions > 0;
    }

    std::string program;
    std::unique_ptr<mqtt_test::Broker> broker;
};

TEST_F(Mqtt, EveryEventOnItsTopicAndTheStateRetained) {
    mqtt_test::Subscriber sub(broker->port(), "test/#");
    ASSERT_TRUE(sub.await(subscribed));
    ASSERT_EQ(runIn("run", {url(), "TRACKEVENTS=events.json"}), 0)
        << fileText(dir + "/run/callhound.out");
    // "offline" on the availability topic is the last thing the program publishes.
    ASSERT_TRUE(sub.await([](const Messages& m, int) {
        return !m.empty() && m.back().topic == "test/0015/21/availability" &&
               m.back().payload == "offline";
    })) << fileText(dir + "/run/callhound.out");

    // Every event of the identified system, in order, as the JSON file has it.
    std::vector<std::string> published;
    std::vector<json> states;
    std::vector<std::string> availability;
    for (const Message& m : sub.messages()) {
        if (m.topic == "test/0015/21/status") {
            states.push_back(json::parse(m.payload));  // JSON, to the end
            continue;
        }
        if (m.topic == "test/0015/21/availability") {
            availability.push_back(m.payload);
            continue;
        }
        const json e = json::parse(m.payload);
        EXPECT_EQ(m.topic, "test/0015/21/" + e["kind"].get<std::string>());
        published.push_back(m.payload);
    }
    std::vector<std::string> expected;
    std::ifstream in(dir + "/run/events.json");
    std::string line;
    while (std::getline(in, line))
        if (json::parse(line)["identified"] == true) expected.push_back(line);
    EXPECT_EQ(published, expected);

    // The state: the calls on the air at that moment.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(availability.front(), "online");
    EXPECT_EQ(availability.back(), "offline");
    EXPECT_EQ(states.back()["state"], "offline");
    states.pop_back();
    bool sawCall = false;
    for (const json& s : states) {
        EXPECT_EQ(s["kind"], "status");
        EXPECT_EQ(s["state"], "online");
        for (const json& c : s["calls"]) {
            EXPECT_EQ(c["kind"], "call_start");
            sawCall = true;
        }
    }
    EXPECT_TRUE(sawCall);
    EXPECT_TRUE(states.back()["calls"].empty());  // all ended with the program

    // A newcomer is given the retained state at once: JSON a template can read.
    mqtt_test::Subscriber late(broker->port(), "test/0015/21/+");
    ASSERT_TRUE(late.await([](const Messages& m, int) { return m.size() >= 2; }));
    for (const Message& m : late.messages()) {
        EXPECT_TRUE(m.retained) << m.topic;
        if (m.topic == "test/0015/21/status") {
            EXPECT_EQ(json::parse(m.payload)["state"], "offline");
        } else {
            EXPECT_EQ(m.payload, "offline") << m.topic;
        }
    }
    EXPECT_EQ(fileText(dir + "/run/callhound.out").find("TRACKMQTT"), std::string::npos)
        << fileText(dir + "/run/callhound.out");
}

TEST_F(Mqtt, ABrokerStoppedAndStartedLosesNoDecodingAndPublishingResumes) {
    ASSERT_EQ(runIn("plain", {"TRACKEVENTS=events.json"}, "long.edges"), 0);
    mqtt_test::Subscriber sub(broker->port(), "test/#");
    ASSERT_TRUE(sub.await(subscribed));
    const pid_t pid =
        startIn("run", {url(), "TRACKEVENTS=events.json", "TRACKREPLAY=realtime"}, "long.edges");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(sub.await([](const Messages& m, int) {
        return has(m, "test/0015/21/call_start", "\"lcn\":2,");
    })) << fileText(dir + "/run/callhound.out");

    broker->stop();
    // Decoding goes on: the second call reaches the file while the broker is away.
    const std::string events = dir + "/run/events.json";
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (fileText(events).find("\"kind\":\"call_start\",\"time\":\"2023-11-14T22:13:25") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(fileText(events).find("\"lcn\":3,"), std::string::npos) << fileText(events);
    const std::size_t before = sub.messages().size();
    ASSERT_TRUE(broker->startAgain());

    // The state comes again (the new broker had none), then the third call.
    ASSERT_TRUE(sub.await([&](const Messages& m, int) {
        return m.size() > before && has(Messages(m.begin() + static_cast<long>(before), m.end()),
                                        "test/0015/21/status", "\"state\":\"online\"");
    })) << fileText(dir + "/run/callhound.out");
    ASSERT_TRUE(sub.await([](const Messages& m, int) {
        return has(m, "test/0015/21/call_start", "\"lcn\":4,");
    })) << fileText(dir + "/run/callhound.out");
    EXPECT_EQ(waitProgram(pid), 0);

    EXPECT_FALSE(has(sub.messages(), "test/0015/21/call_start", "\"lcn\":3,"));  // it was away
    EXPECT_NE(fileText(dir + "/run/callhound.out").find("events lost"), std::string::npos);
    // What was decoded is what a run without MQTT decodes.
    std::vector<std::string> plain;
    std::vector<std::string> run;
    for (const json& e : eventsIn(dir + "/plain/events.json"))
        if (e["kind"] == "call_start" || e["kind"] == "call_end")
            plain.push_back(e["kind"].get<std::string>() + std::to_string(e["lcn"].get<int>()));
    for (const json& e : eventsIn(events))
        if (e["kind"] == "call_start" || e["kind"] == "call_end")
            run.push_back(e["kind"].get<std::string>() + std::to_string(e["lcn"].get<int>()));
    EXPECT_EQ(run, plain);
    EXPECT_EQ(fileText(dir + "/run/screen.txt"), fileText(dir + "/plain/screen.txt"));
}

// A broker that stops reading (its connection open, what is sent piling up
// unread) and is then gone for good, started afresh: every event the program
// decoded either reached a broker or is in the count the program gives. The
// broker's own log tells what reached it.
TEST_F(Mqtt, EveryEventNotDeliveredIsCounted) {
    const std::string logged = dir + "/logged";
    fs::create_directory(logged);
    mqtt_test::Broker b(program, logged, "allow_anonymous true\nlog_type all\n");
    ASSERT_TRUE(b.start()) << fileText(logged + "/mosquitto.log");
    const std::string at = "TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(b.port()) + "/test";
    const pid_t pid =
        startIn("run", {at, "TRACKEVENTS=events.json", "TRACKREPLAY=realtime"}, "long.edges");
    ASSERT_GT(pid, 0);
    auto receivedPublish = [&](const std::string& topic) {
        return fileText(logged + "/mosquitto.log").find("'test/0015/21/" + topic + "'") !=
               std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!receivedPublish("call_start") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(receivedPublish("call_start")) << fileText(dir + "/run/callhound.out");
    b.signal(SIGSTOP);
    // The second call is decoded and sent to the broker that does not read.
    const std::string events = dir + "/run/events.json";
    while (fileText(events).find("\"lcn\":3,") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(fileText(events).find("\"lcn\":3,"), std::string::npos) << fileText(events);
    std::this_thread::sleep_for(300ms);
    b.stop();  // what it had not read is gone with it
    ASSERT_TRUE(b.startAgain()) << fileText(logged + "/mosquitto.log");
    EXPECT_EQ(waitProgram(pid), 0) << fileText(dir + "/run/callhound.out");

    // The count, in the state the program left retained.
    mqtt_test::Subscriber late(b.port(), "test/0015/21/status");
    ASSERT_TRUE(late.await([](const Messages& m, int) { return !m.empty(); }))
        << fileText(dir + "/run/callhound.out");
    const json state = json::parse(late.messages().back().payload);
    ASSERT_EQ(state["state"], "offline");
    const auto dropped = state["events_dropped"].get<std::int64_t>();

    // What the brokers were given: each publication once (one sent again after
    // a new connection has its client's name and message id).
    std::set<std::string> given;
    std::istringstream log(fileText(logged + "/mosquitto.log"));
    std::string line;
    while (std::getline(log, line)) {
        const auto from = line.find("Received PUBLISH from ");
        const auto topic = line.find("'test/0015/21/");
        if (from == std::string::npos || topic == std::string::npos) continue;
        const std::string name = line.substr(topic + 14, line.find('\'', topic + 1) - topic - 14);
        if (name == "status" || name == "availability") continue;
        const auto client = from + 22;
        const auto mid = line.find(", m", from);
        const std::string id = line.substr(mid, line.find(',', mid + 2) - mid);
        // A publication at most once has no id (m0): each is one of its own.
        given.insert(line.substr(client, line.find(' ', client) - client) + " " +
                     (id == ", m0" ? std::to_string(given.size()) + " once" : id));
    }
    std::int64_t decoded = 0;
    for (const json& e : eventsIn(events)) decoded += e["identified"] == true;
    const auto undelivered = decoded - static_cast<std::int64_t>(given.size());
    EXPECT_GT(undelivered, 0) << "nothing was lost: the case tested nothing";
    EXPECT_GE(dropped, undelivered) << decoded << " events decoded, " << given.size()
                                    << " reached a broker, the count says " << dropped;
}

// A subscriber that joins mid-run is given the state and the availability the
// broker kept; when the program vanishes the broker makes it offline, and the
// state stays JSON.
TEST_F(Mqtt, AJoinerMidRunGetsTheRetainedStateAndAVanishedProgramIsMadeOffline) {
    const pid_t pid = startIn("run", {url(), "TRACKREPLAY=realtime"}, "long.edges");
    ASSERT_GT(pid, 0);
    {
        mqtt_test::Subscriber first(broker->port(), "test/0015/21/call_start");
        ASSERT_TRUE(first.await([](const Messages& m, int) { return !m.empty(); }))
            << fileText(dir + "/run/callhound.out");
    }
    mqtt_test::Subscriber sub(broker->port(), "test/0015/21/+");
    ASSERT_TRUE(sub.await([](const Messages& m, int) {
        int retained = 0;
        for (const Message& x : m)
            retained += x.retained && (x.topic == "test/0015/21/status" ||
                                       x.topic == "test/0015/21/availability");
        return retained == 2;
    })) << fileText(dir + "/run/callhound.out");
    for (const Message& m : sub.messages()) {
        if (!m.retained) continue;
        if (m.topic == "test/0015/21/status") {
            EXPECT_EQ(json::parse(m.payload)["state"], "online");
        }
        if (m.topic == "test/0015/21/availability") {
            EXPECT_EQ(m.payload, "online");
        }
    }
    kill(pid, SIGKILL);
    waitProgram(pid);
    ASSERT_TRUE(sub.await([](const Messages& m, int) {
        return !m.empty() && m.back().topic == "test/0015/21/availability" &&
               m.back().payload == "offline";
    })) << fileText(dir + "/run/callhound.out");
    for (const Message& m : sub.messages()) {
        if (m.topic == "test/0015/21/status") {
            EXPECT_TRUE(json::accept(m.payload)) << m.payload;
        }
    }
}

TEST_F(Mqtt, ABrokerThatNeverAnswersHoldsNothingUp) {
    int fd = -1;
    const int port = loopback::silentListener(fd);
    ASSERT_GT(port, 0);
    ASSERT_EQ(runIn("plain", {"TRACKMSGLOG=msg.log"}), 0);
    ASSERT_EQ(runIn("run", {"TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) + "/test",
                            "TRACKMSGLOG=msg.log"}),
              0)
        << fileText(dir + "/run/callhound.out");
    close(fd);
    EXPECT_EQ(fileText(dir + "/run/screen.txt"), fileText(dir + "/plain/screen.txt"));
    EXPECT_EQ(fileText(dir + "/run/msg.log"), fileText(dir + "/plain/msg.log"));
    EXPECT_NE(
        fileText(dir + "/run/callhound.out")
            .find("TRACKMQTT 127.0.0.1:" + std::to_string(port) + ": events lost (not connected)"),
        std::string::npos)
        << fileText(dir + "/run/callhound.out");
}

TEST_F(Mqtt, NoBrokerAtStartIsAWarningNotAStop) {
    const int port = loopback::freePort();
    ASSERT_EQ(runIn("run", {"TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) + "/test"}), 0)
        << fileText(dir + "/run/callhound.out");
    EXPECT_NE(
        fileText(dir + "/run/callhound.out").find("TRACKMQTT 127.0.0.1:" + std::to_string(port)),
        std::string::npos)
        << fileText(dir + "/run/callhound.out");
}

// The keys Home Assistant documents for an MQTT sensor's discovery config, and
// for its device (home-assistant.io/integrations/sensor.mqtt).
const std::set<std::string> kSensorKeys = {"availability",
                                           "availability_mode",
                                           "availability_template",
                                           "availability_topic",
                                           "default_entity_id",
                                           "device",
                                           "device_class",
                                           "enabled_by_default",
                                           "encoding",
                                           "entity_category",
                                           "entity_picture",
                                           "expire_after",
                                           "force_update",
                                           "icon",
                                           "json_attributes_template",
                                           "json_attributes_topic",
                                           "last_reset_value_template",
                                           "name",
                                           "object_id",
                                           "options",
                                           "payload_available",
                                           "payload_not_available",
                                           "platform",
                                           "qos",
                                           "state_class",
                                           "state_topic",
                                           "suggested_display_precision",
                                           "unique_id",
                                           "unit_of_measurement",
                                           "value_template"};
const std::set<std::string> kDeviceKeys = {"configuration_url", "connections",  "hw_version",
                                           "identifiers",       "manufacturer", "model",
                                           "model_id",          "name",         "serial_number",
                                           "suggested_area",    "sw_version",   "via_device"};

// What a template "{{ value_json.a.b | filter }}" reads from the payload.
const json* templateValue(const std::string& tpl, const json& payload) {
    const std::string head = "{{ value_json.";
    if (tpl.rfind(head, 0) != 0) return nullptr;
    std::string path = tpl.substr(head.size(), tpl.find_first_of(" |}", head.size()) - head.size());
    const json* at = &payload;
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t dot = std::min(path.find('.', from), path.size());
        const std::string key = path.substr(from, dot - from);
        if (!at->is_object() || !at->contains(key)) return nullptr;
        at = &(*at)[key];
        from = dot + 1;
    }
    return at;
}

// Discovery on request: a device per site with its sensors, each config retained,
// in the form Home Assistant documents, reading topics the program publishes and
// fields their payloads have.
TEST_F(Mqtt, HomeAssistantDiscoveryDescribesTheSitesSensors) {
    mqtt_test::Subscriber sub(broker->port(), "#");
    ASSERT_TRUE(sub.await(subscribed));
    ASSERT_EQ(runIn("run", {url(), "TRACKMQTTDISCOVERY=homeassistant"}), 0)
        << fileText(dir + "/run/callhound.out");
    ASSERT_TRUE(sub.await([](const Messages& m, int) {
        return !m.empty() && m.back().topic == "test/0015/21/availability" &&
               m.back().payload == "offline";
    })) << fileText(dir + "/run/callhound.out");
    std::map<std::string, json> last;  // topic -> the last JSON payload before the end
    for (const Message& m : sub.messages()) {
        if (m.topic.rfind("test/", 0) != 0 || !json::accept(m.payload)) continue;
        const json j = json::parse(m.payload);
        if (!(m.topic == "test/0015/21/status" && j["state"] == "offline")) last[m.topic] = j;
    }
    std::set<std::string> uniqueIds;
    std::set<std::string> objects;
    for (const Message& m : sub.messages()) {
        if (m.topic.rfind("homeassistant/", 0) != 0) continue;
        // <prefix>/<component>/<node_id>/<object_id>/config, ids of [a-zA-Z0-9_-].
        std::vector<std::string> parts(1);
        for (char c : m.topic) {
            if (c == '/')
                parts.emplace_back();
            else
                parts.back().push_back(c);
        }
        ASSERT_EQ(parts.size(), 5u) << m.topic;
        EXPECT_EQ(parts[1], "sensor");
        EXPECT_EQ(parts[2], "callhound_0015_21");
        EXPECT_EQ(parts[4], "config");
        for (const std::string& id : {parts[2], parts[3]})
            EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789_-"),
                      std::string::npos)
                << m.topic;
        objects.insert(parts[3]);
        const json c = json::parse(m.payload);
        for (const auto& [key, value] : c.items()) EXPECT_TRUE(kSensorKeys.count(key)) << key;
        for (const auto& [key, value] : c["device"].items())
            EXPECT_TRUE(kDeviceKeys.count(key)) << key;
        ASSERT_TRUE(c["device"]["identifiers"].is_array());
        EXPECT_EQ(c["device"]["identifiers"][0], "callhound_0015_21");
        EXPECT_EQ(c["device"]["name"], "Events Test 0015/21") << c.dump();
        EXPECT_TRUE(uniqueIds.insert(c["unique_id"].get<std::string>()).second);
        EXPECT_EQ(c["availability_topic"], "test/0015/21/availability");
        EXPECT_EQ(c["payload_available"], "online");
        EXPECT_EQ(c["payload_not_available"], "offline");
        if (c.contains("state_class")) {
            EXPECT_EQ(c["state_class"], "measurement");
        }
        // Its state topic has payloads, and the template finds its value in them.
        const std::string topic = c["state_topic"];
        ASSERT_TRUE(last.count(topic)) << topic << " never published";
        const json* value = templateValue(c["value_template"], last[topic]);
        ASSERT_NE(value, nullptr) << c["value_template"] << " in " << last[topic].dump();
        if (c.contains("unit_of_measurement")) {
            EXPECT_TRUE(value->is_number() || value->is_array()) << value->dump();
        }
        if (c.contains("json_attributes_topic")) {
            EXPECT_TRUE(last.count(c["json_attributes_topic"]));
        }
    }
    EXPECT_EQ(objects, (std::set<std::string>{"state", "accuracy", "calls", "last_call"}));
    // Retained: Home Assistant started later finds them.
    mqtt_test::Subscriber late(broker->port(), "homeassistant/#");
    ASSERT_TRUE(late.await([](const Messages& m, int) { return m.size() >= 4; }));
    for (const Message& m : late.messages()) EXPECT_TRUE(m.retained) << m.topic;
}

// A broker that refuses the login refuses it at every attempt: the warning is
// said once, not once an attempt (nor its disconnection each time).
TEST_F(Mqtt, ARefusedLoginIsSaidOnce) {
    const std::string passwords = dir + "/passwords";
    const std::string make = "mosquitto_passwd -c -b " + passwords + " me right >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no mosquitto_passwd (package mosquitto)";
    mqtt_test::Broker guarded(
        program, dir,
        // (started by root, it would read the file as user mosquitto)
        "user root\nallow_anonymous false\npassword_file " + passwords + "\n");
    ASSERT_TRUE(guarded.start()) << fileText(dir + "/mosquitto.log");
    const std::string where = "TRACKMQTT 127.0.0.1:" + std::to_string(guarded.port());
    ASSERT_EQ(runIn("run",
                    {"TRACKMQTT=mqtt://me@127.0.0.1:" + std::to_string(guarded.port()) + "/test",
                     "TRACKMQTTPASSWORD=wrong", "TRACKREPLAY=realtime"},
                    "long.edges"),
              0);
    const std::string out = fileText(dir + "/run/callhound.out");
    // Eleven seconds: attempts at 0, 1, 3 and 7 s at least, each refused.
    const std::string log = fileText(dir + "/mosquitto.log");
    std::size_t refusals = 0;
    for (std::size_t at = log.find("not authorised"); at != std::string::npos;
         at = log.find("not authorised", at + 1))
        ++refusals;
    ASSERT_GE(refusals, 3u) << log;
    std::size_t said = 0;
    for (std::size_t at = out.find(where + ": "); at != std::string::npos;
         at = out.find(where + ": ", at + 1))
        if (out.compare(at + where.size() + 2, 13, "events lost (") != 0) ++said;
    EXPECT_EQ(said, 1u) << out;
    EXPECT_NE(out.find("not authorised"), std::string::npos) << out;
    EXPECT_EQ(out.find("wrong"), std::string::npos) << out;
}

TEST_F(Mqtt, BadUrlsStopAtStartWithoutShowingAPassword) {
    for (const char* bad :
         {"http://host/x", "mqtt://user:secret@host/x", "mqtt://host:99999/x", "mqtt:///x",
          "mqtt://me:12/secret@127.0.0.1/x", "mqtt://127.0.0.1/$SYS/x"}) {
        const int status = runIn("bad", {std::string("TRACKMQTT=") + bad});
        EXPECT_EQ(status, 1) << bad;
        const std::string out = fileText(dir + "/bad/callhound.out");
        EXPECT_NE(out.find("TRACKMQTT"), std::string::npos) << out;
        EXPECT_EQ(out.find("secret"), std::string::npos) << out;
        fs::remove_all(dir + "/bad");
    }
}

}  // namespace
