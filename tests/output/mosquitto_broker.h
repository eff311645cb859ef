// A real mosquitto broker on a free port of 127.0.0.1, and a subscriber that keeps
// every message it gets, for the MQTT tests. The broker keeps nothing on disk, so
// a broker started again has lost what it retained.
#pragma once

#include <fcntl.h>
#include <mosquitto.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace mqtt_test {

// The broker program, or empty when it is not installed.
inline std::string findBroker() {
    for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

class Broker {
  public:
    // `config`: lines of mosquitto.conf beyond the listener (anonymous clients
    // allowed unless it says otherwise).
    Broker(std::string program, std::string dir, std::string config = "allow_anonymous true\n")
        : program_(std::move(program)), dir_(std::move(dir)), config_(std::move(config)) {}
    ~Broker() { stop(); }

    // On a fresh free port, or on the port it had before; false when it did not come up.
    bool start() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = loopback::freePort();
            if (startOnce()) return true;
        }
        return false;
    }
    // On the port it had, once the old listener has let it go.
    bool startAgain() {
        const int port = port_;
        for (int attempt = 0; attempt < 50; ++attempt) {
            port_ = port;
            if (startOnce()) return true;
            // The old listener's port may still be held for a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int port() const { return port_; }
    // SIGSTOP: it stops reading (its connections stay open); SIGCONT: it goes on.
    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    const std::string& folder() const { return dir_; }

  private:
    bool startOnce() {
        const std::string conf = dir_ + "/mosquitto.conf";
        // The tests' subscriber may read slower than a replay publishes: the
        // broker's queue for it (1000 messages by default, the newest dropped
        // beyond) is unbounded here, so what a test judges is what was sent.
        std::ofstream(conf) << "listener " << port_ << " 127.0.0.1\n"
                            << config_ << "persistence false\nmax_queued_messages 0\n";
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            int log = open((dir_ + "/mosquitto.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(null, 0);
            dup2(log, 1);
            dup2(log, 2);
            execl(program_.c_str(), "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return false;
        if (awaitListening()) return true;
        stop();
        return false;
    }
    bool awaitListening() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            int fd = loopback::connectTo(port_);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string program_;
    std::string dir_;
    std::string config_;
    int pid_ = -1;
    int port_ = -1;
};

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// Subscribes to `filter` and keeps every message; connects again by itself.
class Subscriber {
  public:
    Subscriber(int port, std::string filter) : filter_(std::move(filter)) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
            auto* s = static_cast<Subscriber*>(self);
            if (rc == 0) mosquitto_subscribe(m, nullptr, s->filter_.c_str(), 1);
            std::lock_guard<std::mutex> lock(s->mutex_);
            if (rc == 0) ++s->connections_;
            s->changed_.notify_all();
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard<std::mutex> lock(s->mutex_);
            ++s->subscriptions_;
            s->changed_.notify_all();
        });
        mosquitto_message_callback_set(
            mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto* s = static_cast<Subscriber*>(self);
                std::lock_guard<std::mutex> lock(s->mutex_);
                s->messages_.push_back(
                    {m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen),
                     m->retain});
                s->changed_.notify_all();
            });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
    }
    ~Subscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    // Waits until `pred(messages, subscriptions)` holds; false after `limit`.
    template <class Pred>
    bool await(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return pred(messages_, subscriptions_); });
    }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

  private:
    std::string filter_;
    mosquitto* mosq_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    int connections_ = 0;
    int subscriptions_ = 0;
};

}  // namespace mqtt_test
