// TRACKMQTT: every event published as its JSON line on prefix/<system>/<site>/<kind>,
// the monitor's state (site, quality, the calls now on the air) retained as JSON on
// prefix/<system>/<site>/status, and its availability retained on
// prefix/<system>/<site>/availability: "online", then "offline" when the program
// ends, set by the broker (the last will) should the program vanish. A broker that is down, slow or
// silent never holds up the main loop: publishing runs on the output's thread through libmosquitto,
// events that cannot go out are counted and dropped, and the connection is tried again with a
// growing pause; a new connection gets the retained state again.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "output/json_sink.h"
#include "output/mqtt_url.h"
#include "output/output_worker.h"

struct MqttOptions {
    MqttTarget target;
    std::string password;  // never shown or logged
    // TRACKMQTTDISCOVERY: Home Assistant's discovery prefix; empty for no discovery.
    std::string discoveryPrefix;
    // How long the first connection may take before events are dropped.
    std::chrono::milliseconds firstConnectWait{2000};
    // Pauses between attempts to reconnect: doubling from the first to the last.
    int reconnectMinSeconds = 1;
    int reconnectMaxSeconds = 30;
};

// False, with a reason, when this build cannot publish (no libmosquitto).
bool mqttAvailable(std::string& why);

class MqttOutput : public JsonEventSink {
  public:
    explicit MqttOutput(MqttOptions options);
    ~MqttOutput() override;
    OutputWorker& worker() { return *worker_; }
    // Events not delivered: dropped before they went (no connection, a full
    // queue), or taken by the library and never acknowledged by a broker.
    std::uint64_t dropped() const;
    // The status line kept retained, as last built (tests).
    const std::string& lastStatus() const { return status_; }

    // The kinds that change the retained state.
    void callStart(const event::Header& h, const event::CallStart& e) override;
    void callUpdate(const event::Header& h, const event::CallUpdate& e) override;
    void callEnd(const event::Header& h, const event::CallEnd& e) override;
    void site(const event::Header& h, const event::Site& e) override;
    void quality(const event::Header& h, const event::Quality& e) override;

  protected:
    void line(const event::Header& h, const char* kind, std::string json) override;

  private:
    void publishEvent(const event::Header& h, const char* kind, std::string json,
                      bool stateChanged);
    void publishStatus(const event::Header& h);

    std::string prefix_;
    std::string discoveryPrefix_;
    std::string topicBase_;                       // prefix/<system>/<site>
    std::map<std::uint32_t, std::string> calls_;  // lcn -> the call's latest line
    std::string quality_ = "null";
    std::string type_;
    std::string status_;
    std::string state_ = "online";
    event::Header last_;  // of the latest event published
    std::shared_ptr<std::atomic<std::uint64_t>> lost_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<OutputWorker> worker_;
};
