// Dongles and SoapySDR devices, as far as a machine without any can test
// them: a device that is not there is said clearly, naming the setting, and
// tried again while the program runs on; malformed settings are refused.
#include "iq/device_sources.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>

#include "iq/iq_sources.h"
#include "iq/iq_test_support.h"
#include "platform/platform_messages.h"

namespace {

int warningsWith(const std::string& part) {
    int n = 0;
    for (const auto& w : platformWarnings()) n += w.find(part) != std::string::npos;
    return n;
}

// Waits (on the source's descriptor, a while at a time) until the warning
// has come `times` times or a minute has passed.
void waitForWarning(EdgeSource& source, const std::string& part, int times) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (warningsWith(part) < times && std::chrono::steady_clock::now() < deadline) {
        pollfd p{source.waitFd(), POLLIN, 0};
        poll(&p, 1, 20);
        source.deliver();
    }
}

class DeviceSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clearPlatformWarnings();
        setIqReopenInterval(std::chrono::milliseconds(20));
        setIqVoiceWanted(false);
    }
    void TearDown() override {
        setIqReopenInterval(std::chrono::milliseconds(5000));
        clearPlatformWarnings();
    }
};

struct AbsentCase {
    const char* name;
    const char* source;
    const char* said;  // what the response line says first
};

class AbsentDevices : public DeviceSourceTest, public ::testing::WithParamInterface<AbsentCase> {};

// Said once, however often it is tried; the source never ends by itself.
TEST_P(AbsentDevices, AreSaidOnceAndTriedAgain) {
    const AbsentCase c = GetParam();
    std::string error;
    auto source = makeIqSource(iqtest::settingsFor(c.source, {}), 9600, error);
#if !defined(CALLHOUND_HAVE_RTLSDR) || !defined(CALLHOUND_HAVE_SOAPYSDR)
    if (!source) GTEST_SKIP() << "built without the device library: " << error;
#endif
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(source->isLive());
    ASSERT_TRUE(source->start());
    const std::string said = std::string("TRACKIQ=") + c.source + ": " + c.said;
    waitForWarning(*source, said, 1);
    EXPECT_EQ(warningsWith(said), 1) << said;
    EXPECT_EQ(warningsWith("; trying again every 20 ms"), 1);
    auto& live = dynamic_cast<IqLiveSource&>(*source);
    // Several more tries (a tenth of a second at 20 ms), still said only once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{source->waitFd(), POLLIN, 0};
        poll(&p, 1, 10);
    }
    EXPECT_EQ(warningsWith(said), 1);
    EXPECT_FALSE(source->atEnd());
    EXPECT_EQ(live.opens(), 0);
    source->stop();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AbsentDevices,
    ::testing::Values(AbsentCase{"rtlIndex0", "rtl:0", "no RTL-SDR dongle at index 0 ("},
                      AbsentCase{"rtlIndex3", "rtl:3", "no RTL-SDR dongle at index 3 ("},
                      AbsentCase{"soapyNoSuchDriver", "soapy:driver=nosuchdriver",
                                 "no SoapySDR device for \"driver=nosuchdriver\""}),
    [](const ::testing::TestParamInfo<AbsentCase>& i) { return std::string(i.param.name); });

TEST_F(DeviceSourceTest, MalformedIndexIsRefused) {
    std::string error;
    for (const char* s : {"rtl:", "rtl:x", "rtl:-1", "rtl:300"}) {
        EXPECT_FALSE(makeIqSource(iqtest::settingsFor(s, {}), 9600, error)) << s;
        EXPECT_NE(error.find(std::string("TRACKIQ=") + s + ": expected rtl:INDEX"),
                  std::string::npos)
            << error;
    }
}

}  // namespace
