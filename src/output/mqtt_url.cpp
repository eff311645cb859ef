#include "output/mqtt_url.h"

#include <cstdlib>

bool parseMqttUrl(const std::string& url, MqttTarget& t, std::string& error) {
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        t.tls = false;
        t.port = 1883;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        t.tls = true;
        t.port = 8883;
        rest = url.substr(8);
    } else {
        error = "TRACKMQTT must begin with mqtt:// or mqtts://";
        return false;
    }
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string prefix = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        t.user = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (t.user.find(':') != std::string::npos) {
            error =
                "TRACKMQTT: give the password in TRACKMQTTPASSWORD or TRACKMQTTPASSWORDFILE, "
                "not in the URL";
            return false;
        }
    }
    std::string host = authority;
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        host = authority.substr(0, colon);
        const std::string port = authority.substr(colon + 1);
        char* end = nullptr;
        const long p = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || p < 1 || p > 65535) {
            error = "TRACKMQTT: the port must be a number from 1 to 65535";
            return false;
        }
        t.port = static_cast<int>(p);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty()) {
        error = "TRACKMQTT: no broker host";
        return false;
    }
    if (prefix.find_first_of("+#") != std::string::npos) {
        error = "TRACKMQTT: the topic prefix may not hold + or #";
        return false;
    }
    t.host = host;
    t.prefix = prefix.empty() ? "callhound" : prefix;
    return true;
}
