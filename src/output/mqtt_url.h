// TRACKMQTT=mqtt://[user@]host[:port]/prefix (mqtts:// for TLS).
#pragma once

#include <string>

struct MqttTarget {
    bool tls = false;
    std::string user;
    std::string host;
    int port = 1883;
    std::string prefix;  // without slashes at either end
};

// False with `error` set for a value that is no such URL. A password in the URL
// is refused: it belongs in TRACKMQTTPASSWORD or TRACKMQTTPASSWORDFILE, and the
// error never repeats it.
bool parseMqttUrl(const std::string& url, MqttTarget& target, std::string& error);
