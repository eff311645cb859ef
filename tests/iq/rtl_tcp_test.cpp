// An rtl_tcp server stood in by the test on the loopback address: the
// program's commands to it, the capture it streams decoded as the same
// capture read from a file, and a server that goes away and comes back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "iq/iq_sources.h"
#include "iq/iq_test_support.h"
#include "iq/rtl_tcp_source.h"
#include "iq/rtl_tcp_stand_in.h"
#include "platform/platform_messages.h"
#include "support/test_support.h"

using audiotest::Messages;
using iqtest::StandIn;

namespace {

using Clock = std::chrono::steady_clock;

bool warned(const std::string& part) {
    for (const auto& w : platformWarnings())
        if (w.find(part) != std::string::npos) return true;
    return false;
}

// The main loop's share: queued audio to the slicer, the edges out of the
// ring, until `done` holds (or a minute has passed).
template <typename Done>
std::vector<EdgeSample> run(EdgeSource& source, Done done) {
    std::vector<EdgeSample> edges;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        pollfd p{source.waitFd(), POLLIN, 0};
        poll(&p, 1, 20);
        bool more = true;
        while (more) {
            more = source.deliver();
            auto got = audiotest::drainRing();
            edges.insert(edges.end(), got.begin(), got.end());
        }
        if (done()) break;
    }
    return edges;
}

}  // namespace

class RtlTcpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        audiotest::resetRing();
        clearPlatformWarnings();
        setIqReopenInterval(std::chrono::milliseconds(50));
        setIqVoiceWanted(false);
        bitRate = 9600;
    }
    void TearDown() override {
        setIqReopenInterval(std::chrono::milliseconds(5000));
        audiotest::resetRing();
        clearPlatformWarnings();
    }
    IqSettings settings(int port) const {
        IqSettings s = iqtest::settingsFor("rtltcp:127.0.0.1:" + std::to_string(port), {});
        s.autoGain = false;
        s.gainDb = 29.7;
        s.ppm = 2.4;  // the server gets 2, the rest is taken out here
        return s;
    }
    std::string dir_;
};

// The commands, byte for byte: rate, correction, centre, manual gain at 29.7 dB.
TEST(RtlTcpCommands, AsTheServerReadsThem) {
    IqSettings s;
    s.sampleRate = 2400000;
    s.centerHz = 851162500;
    s.ppm = -3.4;
    s.autoGain = false;
    s.gainDb = 29.7;
    const std::vector<std::uint8_t> manual = {
        0x02, 0x00, 0x24, 0x9F, 0x00,  // 2400000 samples a second
        0x05, 0xFF, 0xFF, 0xFF, 0xFD,  // -3 ppm
        0x01, 0x32, 0xBB, 0xB5, 0x84,  // 851162500 Hz
        0x03, 0x00, 0x00, 0x00, 0x01,  // manual gain
        0x04, 0x00, 0x00, 0x01, 0x29,  // 297 tenths of a dB
    };
    EXPECT_EQ(rtlTcpSetup(s), manual);
    s.autoGain = true;
    const std::vector<std::uint8_t> automatic(manual.begin(), manual.begin() + 15);
    std::vector<std::uint8_t> expected = automatic;
    for (std::uint8_t b : {0x03, 0x00, 0x00, 0x00, 0x00}) expected.push_back(b);
    EXPECT_EQ(rtlTcpSetup(s), expected);
}

TEST_F(RtlTcpTest, MalformedAddressesNameTheSetting) {
    std::string error;
    for (const char* where : {"rtltcp:1234", "rtltcp:host:", "rtltcp::1234", "rtltcp:h:99999"}) {
        IqSettings s = iqtest::settingsFor(where, {});
        EXPECT_FALSE(makeIqSource(s, 9600, error)) << where;
        EXPECT_NE(error.find(std::string("TRACKIQ=") + where + ": expected rtltcp:HOST:PORT"),
                  std::string::npos)
            << error;
    }
}

// 32 bits of hertz are all the protocol (and librtlsdr) has: a centre above
// them is refused, not sent wrapped round (5000 MHz as 705.03 MHz).
TEST_F(RtlTcpTest, ACentreTheDeviceCannotBeTunedToIsRefused) {
    for (const char* where : {"rtltcp:127.0.0.1:1234", "rtl:0"}) {
        IqSettings s = iqtest::settingsFor(where, {});
        s.centerHz = 5000e6;
        s.controlHz = 5000.0125e6;
        std::string error;
        EXPECT_FALSE(makeIqSource(s, 9600, error)) << where;
        EXPECT_NE(error.find("the centre frequency 5000.000000 MHz is more than an RTL-SDR"),
                  std::string::npos)
            << error;
    }
    // The highest there is goes out as it is.
    IqSettings s = iqtest::settingsFor("rtltcp:127.0.0.1:1234", {});
    s.centerHz = 4294.9e6;
    s.controlHz = 4294.9e6;
    std::string error;
    EXPECT_TRUE(makeIqSource(s, 9600, error)) << error;
    EXPECT_EQ(rtlTcpSetup(s)[10], 0x01);
    EXPECT_EQ(rtlTcpSetup(s)[11], 0xFF);  // 4294900000 = 0xFFFBE720
}

// The same capture as a file and from the server decodes the same; the
// server was told where to tune, at what rate, gain and correction.
TEST_F(RtlTcpTest, ServedCaptureDecodesAsTheFile) {
    const auto bits = audiotest::channelBits(9600);
    iqtest::Capture c;
    c.tuningPpm = 2.4;
    iqtest::writeCapture("capture.cu8", bits, c);
    const auto bytes = fileBytes("capture.cu8");

    StandIn server;
    ASSERT_TRUE(server.ok());
    server.serve({bytes});
    std::string error;
    auto source = makeIqSource(settings(server.port()), 9600, error);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(source->isLive());
    ASSERT_TRUE(source->start());
    auto& live = dynamic_cast<IqLiveSource&>(*source);
    const auto edges = run(*source, [&] {
        return server.served() == 1 && warned("the rtl_tcp server closed the connection") &&
               live.samplesHandedOn() == live.samplesReceived();
    });
    source->stop();
    EXPECT_EQ(dynamic_cast<RtlTcpSource&>(*source).tunerType(), 5u);

    const std::vector<std::uint8_t> told = {0x02, 0x00, 0x24, 0x9F, 0x00,  // rate
                                            0x05, 0x00, 0x00, 0x00, 0x02,  // 2 ppm
                                            0x01, 0x32, 0xBB, 0xB5, 0x84,  // 851.1625 MHz
                                            0x03, 0x00, 0x00, 0x00, 0x01,
                                            0x04, 0x00, 0x00, 0x01, 0x29};
    ASSERT_EQ(server.commands().size(), 1u);
    EXPECT_EQ(server.commands()[0], told);

    const Messages got = audiotest::decode(edges, 9600);
    EXPECT_TRUE(audiotest::sameAfterStartUp(got, audiotest::edgeTwin(bits, 9600)));

    // The file, read with the whole error to take out, decodes alike.
    IqSettings file = iqtest::settingsFor("capture.cu8", c);
    file.ppm = 2.4;
    auto fromFile = makeIqSource(file, 9600, error);
    ASSERT_TRUE(fromFile) << error;
    std::vector<EdgeSample> fileEdges;
    while (!fromFile->atEnd()) {
        fromFile->pump(iqtest::kPassTicks);
        auto e = audiotest::drainRing();
        fileEdges.insert(fileEdges.end(), e.begin(), e.end());
    }
    EXPECT_TRUE(audiotest::sameAfterStartUp(got, audiotest::decode(fileEdges, 9600)));
}

// A server that is not there yet is said once and tried again; one that
// goes away mid-stream is said, connected to again and told everything
// again, and its return is said too.
TEST_F(RtlTcpTest, AbsentAndLostServersAreTriedAgain) {
    int port = 0;
    {
        StandIn probe;  // a port that was free a moment ago
        port = probe.port();
    }
    std::string error;
    auto source = makeIqSource(settings(port), 9600, error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(source->start());
    const std::string setting = "TRACKIQ=rtltcp:127.0.0.1:" + std::to_string(port);
    run(*source, [&] { return warned(setting + ": no rtl_tcp server at 127.0.0.1:"); });
    EXPECT_TRUE(warned("; trying again every 50 ms"));
    EXPECT_FALSE(source->atEnd());

    iqtest::Capture c;
    const std::vector<std::uint8_t> second(480000, 128);  // a carrierless 0.2 s
    const std::vector<std::uint8_t> first(240000, 128);
    StandIn server(port);
    ASSERT_TRUE(server.ok());
    server.serve({first, second});
    auto& live = dynamic_cast<IqLiveSource&>(*source);
    run(*source, [&] {
        return server.served() == 2 && live.opens() == 2 &&
               live.samplesHandedOn() == live.samplesReceived();
    });
    EXPECT_EQ(live.opens(), 2);
    EXPECT_TRUE(warned(setting + ": audio is back"));
    ASSERT_EQ(server.commands().size(), 2u);
    EXPECT_EQ(server.commands()[0], server.commands()[1]);
    EXPECT_EQ(server.commands()[0].size(), 25u);
    EXPECT_GT(live.samplesReceived(), 0u);
    source->stop();
}
