// TRACKMQTT read by the URL's standard grammar: the authority ends at the first
// slash, so a password with a / in it cannot become a host, a port and a topic;
// a password is taken from its settings only, and no error shows the URL.
#include "output/mqtt_url.h"

#include <gtest/gtest.h>

namespace {

struct Good {
    const char* url;
    bool tls;
    const char* user;
    const char* host;
    int port;
    const char* prefix;
};

TEST(MqttUrl, WellFormedUrls) {
    const Good cases[] = {
        {"mqtt://broker", false, "", "broker", 1883, "callhound"},
        {"mqtts://broker/", true, "", "broker", 8883, "callhound"},
        {"MQTT://me@broker:1884/home/radio", false, "me", "broker", 1884, "home/radio"},
        {"mqtt://a%2Fb%40c@broker/x", false, "a/b@c", "broker", 1883, "x"},
        {"mqtt://[::1]:1885/x//", false, "", "::1", 1885, "x"},
        {"mqtt://[fe80::1]/x", false, "", "fe80::1", 1883, "x"},
        {"mqtt://broker/scanner%20one", false, "", "broker", 1883, "scanner one"},
    };
    for (const Good& c : cases) {
        MqttTarget t;
        std::string error;
        ASSERT_TRUE(parseMqttUrl(c.url, t, error)) << c.url << ": " << error;
        EXPECT_EQ(t.tls, c.tls) << c.url;
        EXPECT_EQ(t.user, c.user) << c.url;
        EXPECT_EQ(t.host, c.host) << c.url;
        EXPECT_EQ(t.port, c.port) << c.url;
        EXPECT_EQ(t.prefix, c.prefix) << c.url;
    }
}

TEST(MqttUrl, RefusedWithAReasonThatNeverRepeatsASecret) {
    const std::pair<const char*, const char*> cases[] = {
        {"mqtt://me:s3cret@broker/x", "TRACKMQTTPASSWORD"},
        // The password's / ends the authority: host "me", port "12", and the
        // rest would have been the prefix.
        {"mqtt://me:12/s3cret@broker/x", "TRACKMQTTPASSWORD"},
        {"mqtt://me:s3/cret@broker/x", "port"},
        {"mqtt://broker/$SYS/x", "$"},
        {"mqtt://broker/$share/g", "$"},
        {"mqtt://broker/a/+/b", "+ or #"},
        {"mqtt://broker/a%23b", "+ or #"},
        {"mqtt://broker/a#s3cret", "fragment"},
        {"mqtt://broker?s3cret", "query"},
        {"mqtt://broker:0/x", "port"},
        {"mqtt://broker:/x", "port"},
        {"mqtt://broker:1883x/x", "port"},
        {"mqtt://::1/x", "brackets"},
        {"mqtt://[::1/x", "[address]"},
        {"mqtt:///x", "no broker host"},
        {"mqtt://@broker/x", "user name"},
        {"mqtt://br oker/x", "blank"},
        {"mqtt://broker/a%zz", "%"},
        {"http://broker/x", "mqtt://"},
    };
    for (const auto& [url, why] : cases) {
        MqttTarget t;
        std::string error;
        EXPECT_FALSE(parseMqttUrl(url, t, error))
            << url << " read as " << t.host << ":" << t.port << " " << t.prefix;
        EXPECT_NE(error.find(why), std::string::npos) << url << ": " << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << url << ": " << error;
        EXPECT_EQ(error.rfind("TRACKMQTT", 0), 0u) << error;
    }
}

}  // namespace
