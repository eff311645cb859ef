#include "output/mqtt_output.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "output/json_events.h"
#include "output/mqtt_discovery.h"
#include "platform/platform_messages.h"

#ifdef CALLHOUND_HAVE_MOSQUITTO
#include <mosquitto.h>

#include "output/mosquitto_api.h"
#endif

namespace {

constexpr const char* kOffline = "offline";
constexpr const char* kOnline = "online";
constexpr const char* kLost = "connection lost";
// Events handed to the library but not yet on the wire; beyond this the broker is
// not keeping up and new events are dropped rather than piled up in memory.
constexpr int kMaxUnsent = 1000;
constexpr int kKeepAliveSeconds = 30;
constexpr auto kCloseWait = std::chrono::milliseconds(1000);

std::string where(const MqttTarget& t) {
    return "TRACKMQTT " + t.host + ":" + std::to_string(t.port);
}

// prefix/<system>/<site>/availability beside its status topic: "online" while
// connected, "offline" when the program ends or (the last will) vanishes.
std::string availabilityOf(const std::string& statusTopic) {
    const std::size_t slash = statusTopic.rfind('/');
    return statusTopic.substr(0, slash + 1) + "availability";
}

#ifdef CALLHOUND_HAVE_MOSQUITTO

// Runs on the output's thread; libmosquitto's own thread does the network and
// calls the callbacks below.
class MqttWriter : public OutputWriter {
  public:
    MqttWriter(MqttOptions o, std::shared_ptr<std::atomic<std::uint64_t>> lost)
        : options_(std::move(o)), name_(where(options_.target)), lost_(std::move(lost)) {
        std::string missing;
        if (mosquittoApi(missing) == nullptr) return;  // start() says so
        static std::once_flag init;
        std::call_once(init, [] { mosquittoLib().mosquitto_lib_init(); });
    }
    ~MqttWriter() override { close(); }

    bool write(const OutputItem& item, std::string& error) override {
        if (item.state) return keepState(item, error);
        if (!mosq_) {
            error = "no system yet";
            return false;
        }
        if (!awaitFirstConnection()) {
            error = "not connected";
            return false;
        }
        if (unsent_.load() >= kMaxUnsent) {
            error = "broker not keeping up";
            return false;
        }
        return publish(item.topic, item.text, item.retain, error);
    }

    void close() override {
        if (!mosq_) return;
        if (connected_.load() && !stateTopic_.empty()) {
            std::string ignored;
            publish(availabilityOf(stateTopic_), kOffline, true, ignored);
        }
        stop();
    }

  private:
    bool publish(const std::string& topic, const std::string& text, bool retain,
                 std::string& error) {
        // Every publication at least once: the broker's acknowledgement is how
        // the program knows that an event arrived (one sent into a connection that
        // then broke is not lost unnoticed).
        (void)retain;
        const int qos = 1;
        int mid = 0;
        ++unsent_;
        const int rc = mosquittoLib().mosquitto_publish(
            mosq_, &mid, topic.c_str(), static_cast<int>(text.size()), text.data(), qos, retain);
        if (rc == MOSQ_ERR_SUCCESS) return true;
        --unsent_;
        error = rc == MOSQ_ERR_NO_CONN ? "not connected" : mosquittoLib().mosquitto_strerror(rc);
        return false;
    }

    // The state topic of the system now heard: a new one connects afresh, so that
    // the last will names it.
    bool keepState(const OutputItem& item, std::string& error) {
        if (item.topic != stateTopic_) {
            if (mosq_ && connected_.load() && !stateTopic_.empty()) {
                std::string ignored;
                publish(availabilityOf(stateTopic_), kOffline, true, ignored);
            }
            stop();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stateTopic_ = item.topic;
                stateText_ = item.text;
            }
            if (!start(error)) return false;
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            stateText_ = item.text;
        }
        // Kept either way: a connection made later sends it first.
        if (!awaitFirstConnection()) {
            error = "not connected";
            return false;
        }
        return publish(item.topic, item.text, true, error);
    }

    bool start(std::string& error) {
        if (mosquittoApi(error) == nullptr) return false;
        mosq_ = mosquittoLib().mosquitto_new(nullptr, true, this);
        if (!mosq_) {
            error = "cannot make a client";
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            firstAttemptOver_ = false;
            firstWaitDone_ = false;
            everConnected_ = false;
        }
        const MqttTarget& t = options_.target;
        if (!t.user.empty())
            mosquittoLib().mosquitto_username_pw_set(
                mosq_, t.user.c_str(),
                options_.password.empty() ? nullptr : options_.password.c_str());
        if (t.tls)
            mosquittoLib().mosquitto_tls_set(mosq_, nullptr, "/etc/ssl/certs", nullptr, nullptr,
                                             nullptr);
        const std::string availability = availabilityOf(stateTopic_);
        mosquittoLib().mosquitto_will_set(
            mosq_, availability.c_str(), static_cast<int>(std::char_traits<char>::length(kOffline)),
            kOffline, 1, true);
        mosquittoLib().mosquitto_reconnect_delay_set(mosq_, options_.reconnectMinSeconds,
                                                     options_.reconnectMaxSeconds, true);
        mosquittoLib().mosquitto_connect_callback_set(mosq_, onConnect);
        mosquittoLib().mosquitto_disconnect_callback_set(mosq_, onDisconnect);
        mosquittoLib().mosquitto_publish_callback_set(mosq_, onPublish);
        const int rc = mosquittoLib().mosquitto_connect_async(mosq_, t.host.c_str(), t.port,
                                                              kKeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS)
            noteAttemptFailed(rc == MOSQ_ERR_ERRNO ? "cannot connect"
                                                   : mosquittoLib().mosquitto_strerror(rc));
        // The library's thread connects (again, with a growing pause, when it fails).
        if (mosquittoLib().mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
            mosquittoLib().mosquitto_destroy(mosq_);
            mosq_ = nullptr;
            error = "cannot start the network thread";
            return false;
        }
        return true;
    }

    void stop() {
        if (!mosq_) return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kCloseWait,
                          [&] { return unsent_.load() <= 0 || !connected_.load(); });
        lock.unlock();
        const bool wasConnected = connected_.load();
        mosquittoLib().mosquitto_disconnect(mosq_);
        lock.lock();
        const bool ended = !wasConnected ||
                           changed_.wait_for(lock, kCloseWait, [&] { return !connected_.load(); });
        lock.unlock();
        // A broker that takes nothing more leaves the library's thread waiting on it.
        mosquittoLib().mosquitto_loop_stop(mosq_, !ended);
        mosquittoLib().mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        connected_ = false;
        // What the broker never acknowledged goes with the client.
        const int unacknowledged = unsent_.exchange(0);
        if (unacknowledged > 0) *lost_ += static_cast<std::uint64_t>(unacknowledged);
    }

    // Events wait for the first connection, for a while; after that they go when
    // connected and are dropped when not.
    bool awaitFirstConnection() {
        if (connected_.load()) return true;
        std::unique_lock<std::mutex> lock(mutex_);
        if (everConnected_ || firstWaitDone_) return connected_.load();
        changed_.wait_for(lock, options_.firstConnectWait,
                          [&] { return connected_.load() || firstAttemptOver_; });
        firstWaitDone_ = true;
        return connected_.load();
    }

    // A problem is said once; the attempts that fail the same way after it are
    // counted and told when the connection is made (a refused login is refused
    // at every attempt, and the disconnection after it is the same failure).
    void noteAttemptFailed(const std::string& why) {
        bool tell = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            firstAttemptOver_ = true;
            if (refused_ && why == kLost) {
                // the refusal, said already
            } else if (why == lastProblem_) {
                ++repeats_;
            } else {
                tell = true;
                lastProblem_ = why;
                repeats_ = 0;
            }
            refused_ = false;
        }
        changed_.notify_all();
        if (tell) platformWarning(name_ + ": " + why + "; trying again");
    }

    static void onConnect(mosquitto* m, void* self, int rc) {
        auto* w = static_cast<MqttWriter*>(self);
        if (rc != 0) {
            w->noteAttemptFailed(mosquittoLib().mosquitto_connack_string(rc));
            std::lock_guard<std::mutex> lock(w->mutex_);
            w->refused_ = true;  // the disconnection that follows is this failure
            return;
        }
        std::string topic;
        std::string text;
        bool again = false;
        {
            std::lock_guard<std::mutex> lock(w->mutex_);
            again = w->everConnected_;
            w->everConnected_ = true;
            w->firstAttemptOver_ = true;
            w->connected_ = true;
            topic = w->stateTopic_;
            text = w->stateText_;
            if (!w->lastProblem_.empty())
                platformWarning(w->repeats_ == 0
                                    ? w->name_ + ": connected"
                                    : w->name_ + ": connected, after " +
                                          std::to_string(w->repeats_ + 1) +
                                          " attempts that failed (" + w->lastProblem_ + ")");
            w->lastProblem_.clear();
            w->repeats_ = 0;
        }
        (void)again;
        w->changed_.notify_all();
        // The broker may have lost what it kept, or set the will: the state again.
        if (!topic.empty()) {
            const std::string availability = availabilityOf(topic);
            mosquittoLib().mosquitto_publish(
                m, nullptr, availability.c_str(),
                static_cast<int>(std::char_traits<char>::length(kOnline)), kOnline, 1, true);
        }
        if (!topic.empty() && !text.empty())
            mosquittoLib().mosquitto_publish(m, nullptr, topic.c_str(),
                                             static_cast<int>(text.size()), text.data(), 1, true);
    }

    static void onDisconnect(mosquitto*, void* self, int rc) {
        auto* w = static_cast<MqttWriter*>(self);
        {
            std::lock_guard<std::mutex> lock(w->mutex_);
            w->connected_ = false;
        }
        // What was sent and not acknowledged is sent again on the next connection.
        w->changed_.notify_all();
        if (rc != 0) w->noteAttemptFailed(kLost);
    }

    static void onPublish(mosquitto*, void* self, int) {
        auto* w = static_cast<MqttWriter*>(self);
        if (w->unsent_.load() > 0) --w->unsent_;
        w->changed_.notify_all();
    }

    MqttOptions options_;
    std::string name_;
    mosquitto* mosq_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> connected_{false};
    std::atomic<int> unsent_{0};
    std::shared_ptr<std::atomic<std::uint64_t>> lost_;  // taken, never acknowledged
    bool everConnected_ = false;
    bool firstAttemptOver_ = false;
    bool firstWaitDone_ = false;
    std::string lastProblem_;
    int repeats_ = 0;       // attempts since that failed the same way
    bool refused_ = false;  // the broker refused the last attempt
    std::string stateTopic_;
    std::string stateText_;
};

#endif

}  // namespace

bool mqttAvailable(std::string& why) {
#ifdef CALLHOUND_HAVE_MOSQUITTO
    why.clear();
    return mosquittoApi(why) != nullptr;
#else
    why = "TRACKMQTT: this build has no libmosquitto; nothing is published";
    return false;
#endif
}

MqttOutput::MqttOutput(MqttOptions options)
    : prefix_(options.target.prefix), discoveryPrefix_(options.discoveryPrefix) {
    const std::string name = where(options.target);
    std::shared_ptr<OutputWriter> writer;
#ifdef CALLHOUND_HAVE_MOSQUITTO
    writer = std::make_shared<MqttWriter>(std::move(options), lost_);
#else
    struct NoWriter : OutputWriter {
        bool write(const OutputItem&, std::string& error) override {
            error = "no libmosquitto";
            return false;
        }
    };
    writer = std::make_shared<NoWriter>();
#endif
    // Never waits for room, even in a replay: a network must not hold up the loop.
    worker_ =
        std::make_unique<OutputWorker>(OutputWorker::Options{name, 8192, false}, writer,
                                       [](const std::string& text) { platformWarning(text); });
}

std::uint64_t MqttOutput::dropped() const {
    return worker_->dropped() + lost_->load();
}

MqttOutput::~MqttOutput() {
    // The state stays JSON to the end: "offline", the calls all ended.
    if (!topicBase_.empty()) {
        state_ = "offline";
        publishStatus(last_);
    }
    worker_->finish(std::chrono::seconds(3));
}

void MqttOutput::callStart(const event::Header& h, const event::CallStart& e) {
    std::string json = toJson(h, e);
    if (h.identified) calls_[e.call.lcn] = json;
    publishEvent(h, kindName(e), std::move(json), true);
}

void MqttOutput::callUpdate(const event::Header& h, const event::CallUpdate& e) {
    std::string json = toJson(h, e);
    if (h.identified) calls_[e.call.lcn] = json;
    publishEvent(h, kindName(e), std::move(json), true);
}

void MqttOutput::callEnd(const event::Header& h, const event::CallEnd& e) {
    if (h.identified) calls_.erase(e.call.lcn);
    publishEvent(h, kindName(e), toJson(h, e), true);
}

void MqttOutput::site(const event::Header& h, const event::Site& e) {
    type_ = e.type;
    publishEvent(h, kindName(e), toJson(h, e), true);
}

void MqttOutput::quality(const event::Header& h, const event::Quality& e) {
    std::string json = toJson(h, e);
    if (h.identified) quality_ = json;
    publishEvent(h, kindName(e), std::move(json), true);
}

void MqttOutput::line(const event::Header& h, const char* kind, std::string json) {
    publishEvent(h, kind, std::move(json), false);
}

void MqttOutput::publishEvent(const event::Header& h, const char* kind, std::string json,
                              bool stateChanged) {
    // Until the system is known there is no topic to publish on (and every monitor
    // would share the placeholder's).
    if (!h.identified) return;
    last_ = h;
    const std::string base = prefix_ + "/" + systemText(h.system) + "/" + std::to_string(h.site);
    if (base != topicBase_) {
        // Another system (the old one's calls have ended): its own state topic,
        // which the connection is made for before the first event goes.
        topicBase_ = base;
        publishStatus(h);
        for (DiscoveryConfig& c : discoveryPrefix_.empty()
                                      ? std::vector<DiscoveryConfig>{}
                                      : discoveryConfigs(discoveryPrefix_, topicBase_, h)) {
            OutputItem config;
            config.topic = std::move(c.topic);
            config.text = std::move(c.json);
            config.retain = true;
            worker_->push(std::move(config));
        }
    }
    OutputItem item;
    item.topic = topicBase_ + "/" + kind;
    item.text = std::move(json);
    worker_->push(std::move(item));
    if (stateChanged) publishStatus(h);
}

void MqttOutput::publishStatus(const event::Header& h) {
    std::string calls = "[";
    for (const auto& [lcn, call] : calls_) {
        if (calls.size() > 1) calls += ',';
        calls += call;
    }
    calls += ']';
    JsonObject o("status", h);
    o.text("state", state_);
    o.text("type", type_);
    o.raw("quality", quality_);
    o.raw("calls", calls);
    o.integer("events_dropped", static_cast<std::int64_t>(dropped()));
    status_ = o.done();
    OutputItem item;
    item.topic = topicBase_ + "/status";
    item.text = status_;
    item.retain = true;
    item.state = true;
    worker_->push(std::move(item));
}
