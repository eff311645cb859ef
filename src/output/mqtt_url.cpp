#include "output/mqtt_url.h"

#include <cctype>
#include <cstdlib>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded; false for a % not followed by two hex digits.
bool percentDecoded(const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size() || hexValue(in[i + 1]) < 0 || hexValue(in[i + 2]) < 0) return false;
        out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
        i += 2;
    }
    return true;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

}  // namespace

// The URL's standard grammar (RFC 3986): scheme "://" authority path, the
// authority ending at the first "/", "?" or "#", its user before the last "@",
// a host in brackets for IPv6. No message repeats the URL: it may hold a secret.
bool parseMqttUrl(const std::string& url, MqttTarget& t, std::string& error) {
    std::string rest;
    if (startsWithNoCase(url, "mqtt://")) {
        t.tls = false;
        t.port = 1883;
        rest = url.substr(7);
    } else if (startsWithNoCase(url, "mqtts://")) {
        t.tls = true;
        t.port = 8883;
        rest = url.substr(8);
    } else {
        error = "TRACKMQTT must begin with mqtt:// or mqtts://";
        return false;
    }
    const std::size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    const std::string path = end == std::string::npos ? std::string() : rest.substr(end);
    if (path.find_first_of("?#") != std::string::npos) {
        error = "TRACKMQTT: a URL query or fragment (? or #) has no meaning here";
        return false;
    }
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string user = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (user.find(':') != std::string::npos) {
            error =
                "TRACKMQTT: give the password in TRACKMQTTPASSWORD or TRACKMQTTPASSWORDFILE, "
                "not in the URL";
            return false;
        }
        if (!percentDecoded(user, t.user) || t.user.empty()) {
            error = "TRACKMQTT: the user name is empty or has a % not followed by two hex digits";
            return false;
        }
    }
    std::string host = authority;
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos ||
            (close + 1 < authority.size() && authority[close + 1] != ':')) {
            error = "TRACKMQTT: an IPv6 host is written [address] or [address]:port";
            return false;
        }
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) port = authority.substr(close + 2);
        if (close + 1 < authority.size() && port.empty()) port = "-";
    } else if (const std::size_t colon = authority.find(':'); colon != std::string::npos) {
        if (authority.find(':', colon + 1) != std::string::npos) {
            error = "TRACKMQTT: an IPv6 host is written in brackets, [address]:port";
            return false;
        }
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) port = "-";
    }
    if (!port.empty()) {
        char* stop = nullptr;
        const long p = std::strtol(port.c_str(), &stop, 10);
        if (!std::isdigit(static_cast<unsigned char>(port[0])) || *stop != '\0' || p < 1 ||
            p > 65535) {
            error = "TRACKMQTT: the port must be a number from 1 to 65535";
            return false;
        }
        t.port = static_cast<int>(p);
    }
    if (host.empty()) {
        error = "TRACKMQTT: no broker host";
        return false;
    }
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7F || c == '%') {
            error = "TRACKMQTT: the host name holds a blank, a control character or a %";
            return false;
        }
    std::string prefix;
    if (!percentDecoded(path.empty() ? path : path.substr(1), prefix)) {
        error = "TRACKMQTT: the topic prefix has a % not followed by two hex digits";
        return false;
    }
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    // A user name or password with a / in it ends the authority early: what
    // follows, with its @, would be taken for the prefix.
    if (prefix.find('@') != std::string::npos) {
        error =
            "TRACKMQTT: an @ after the host: a password goes in TRACKMQTTPASSWORD or "
            "TRACKMQTTPASSWORDFILE, and a / in a user name is written %2F";
        return false;
    }
    if (prefix.find_first_of("+#") != std::string::npos) {
        error = "TRACKMQTT: the topic prefix may not hold + or #";
        return false;
    }
    if (!prefix.empty() && prefix[0] == '$') {
        error =
            "TRACKMQTT: a topic prefix beginning with $ is the broker's own ($SYS): what is "
            "published there reaches no subscriber";
        return false;
    }
    for (unsigned char c : prefix)
        if (c < 0x20 || c == 0x7F) {
            error = "TRACKMQTT: the topic prefix holds a control character";
            return false;
        }
    t.host = host;
    t.prefix = prefix.empty() ? "callhound" : prefix;
    return true;
}
