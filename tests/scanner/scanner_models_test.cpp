// Every model name of the table, end to end: what it sends at start, the command it
// stores and sends for 851.0125 MHz and for the park text " 99.5000", nothing for a
// text without a point, its closing bytes and the rate it leaves on the port.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "hw/com_port.h"
#include "scanner/port_sink.h"
#include "scanner/scanner.h"
#include "support/test_support.h"

using namespace std::string_literals;

namespace {

struct ModelCase {
    const char* name;
    int defaultBaud;
    double portRate;  // the rate the driver leaves on its port
    std::string startup;
    std::string tune;  // for 851.0125
    bool binary;       // stored with its length rather than as text
    std::string park;  // for the park text " 99.5000" (TRACKSCANPARK 99.5)
    std::string closing;
    std::string levels;     // for volume 0x1AB, then squelch 5
    std::string handshake;  // bytes sent before the port takes its last rate
};

const std::string kCivStart = "\x06\x05\x02\xFD"s;
const std::string kCivTune = "\x05\x00\x25\x01\x51\x08\xFD"s;
const std::string kCivPark = "\x05\x00\x00\x50\x99\x00\xFD"s;
const std::string kOptoTune = "\xFE\xFE\x80\xE0\x00\x00\x25\x01\x51\x08\xFD"s;
const std::string kOptoPark = "\xFE\xFE\x80\xE0\x00\x00\x00\x50\x99\x00\xFD"s;
const std::string kOptoOn = "\xFE\xFE\x80\xE0\x01\x05\xFD"s;

// clang-format off
const ModelCase kCases[] = {
    {"PCR1000", 38400, 38400, "H101\nG105\nG300\nJ4501\nJ4600\nJ4700\nJ5100\nJ4082\nJ4150\n"s,
     "K00851012500050200\n"s, false, "K00 99500000050200\n"s, "H100\n"s, "J40ab\nJ4105\n"s,
     "H101\nG105\n"s},
    {"R10", 9600, 9600, "\xFE\xFE\x52\xE0"s + kCivStart,
     "\xFE\xFE\x52\xE0\x05\x00\x25\x01\x51\x08\xFD"s, true, "\xFE\xFE\x52\xE0"s + kCivPark,
     ""s, ""s, ""s},
    {"R7000", 9600, 9600, "\xFE\xFE\x08\xE0"s + kCivStart,
     "\xFE\xFE\x08\xE0\x05\x00\x25\x01\x51\x08\xFD"s, true, "\xFE\xFE\x08\xE0"s + kCivPark,
     ""s, ""s, ""s},
    {"R7100", 9600, 9600, "\xFE\xFE\x34\xE0"s + kCivStart, "\xFE\xFE\x34\xE0"s + kCivTune, true,
     "\xFE\xFE\x34\xE0"s + kCivPark, ""s, ""s, ""s},
    {"R8500", 9600, 9600, "\xFE\xFE\x4A\xE0"s + kCivStart, "\xFE\xFE\x4A\xE0"s + kCivTune, true,
     "\xFE\xFE\x4A\xE0"s + kCivPark, ""s, ""s, ""s},
    {"AR8200", 19200, 19200, "AU1\rAT0\rST012500\r"s, "RF0851012500\r"s, false,
     "RF0 99500000\r"s, "EX\r"s, ""s, ""s},
    {"AR8000", 9600, 9600, "DD\rMD1\rAT0\rST012500\r"s, "RF0851012500\r"s, false,
     "RF0 99500000\r"s, "EX\r"s, ""s, ""s},
    {"AR5000", 9600, 9600, "AU1\rAT0\r"s, "RF0851012500\r"s, false, "RF0 99500000\r"s, "EX\r"s,
     ""s, ""s},
    {"AR2700", 4800, 4800, "AU0\rMD1\rAT0\r"s, "RF0851012500\r"s, false, "RF0 99500000\r"s,
     "EX\r"s, ""s, ""s},
    {"AR3000", 4800, 4800, "12.5S"s, "851.0125N"s, false, " 99.5000N"s, ""s, ""s, ""s},
    {"AR3000A", 9600, 9600, "12.5S"s, "851.0125N\r"s, false, " 99.5000N\r"s, ""s, ""s, ""s},
    {"KENWOOD", 4800, 4800, "MD4;"s, "FA00851012500;"s, false, "FA00 99500000;"s, ""s, ""s, ""s},
    {"KENWOOD9600", 9600, 9600, "MD4;"s, "FA00851012500;"s, false, "FA00 99500000;"s, ""s, ""s,
     ""s},
    {"FRG9600", 4800, 4800, ""s, "\x0A\x85\x10\x12\x50"s, true, "\x0A\x09\x95\x00\x00"s, ""s,
     ""s, ""s},
    {"BC895", 9600, 9600, "KEY01\r"s, "RF08510125\r"s, false, "RF0 995000\r"s, ""s, ""s, ""s},
    {"BC245", 9600, 9600, "KEY01\r"s, "RF08510125\r"s, false, "RF0 995000\r"s, ""s, ""s, ""s},
    {"OPTOCOM", 9600, 9600, "\xFE\xFE\x80\xE0\x7F\x18\x00\xFD"s + kOptoOn, kOptoTune, true,
     kOptoPark, "\xFE\xFE\x80\xE0\x7F\x18\x01\xFD"s, ""s, ""s},
    {"OPTO", 9600, 9600, "\xFE\xFE\x80\xE0\x7F\x02\xFD"s + kOptoOn, kOptoTune, true, kOptoPark,
     "\xFE\xFE\x80\xE0\x7F\x01\xFD"s, ""s, ""s},
    // Sends nothing and never touches its port, which keeps the rate it was made with.
    {"NONE", 0, 9600, ""s, ""s, false, ""s, ""s, ""s, ""s},
};
// clang-format on

// Names the cases in test lists by their model.
void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// What the record stores, as bytes: by its length, or up to its NUL.
std::string stored(const ChannelRecord& r) {
    const char* p = reinterpret_cast<const char*>(r.tuneCommand);
    if (r.tuneCommandLength != 0) return std::string(p, r.tuneCommandLength);
    return std::string(p, strnlen(p, sizeof r.tuneCommand));
}

const char* kindName(LineKind k) {
    return k == LineKind::PlainFile ? "File" : "Line";
}

class ModelTable : public ::testing::TestWithParam<std::tuple<ModelCase, LineKind>> {
  protected:
    void SetUp() override { resetScreen(); }
    void TearDown() override { sink.close(); }
    const ModelCase& c = std::get<0>(GetParam());
    PortSink sink{std::get<1>(GetParam())};
};

TEST_P(ModelTable, BytesAtTheSerialLine) {
    const ScannerModel* model = findScannerModel(c.name);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->defaultBaud, c.defaultBaud);

    ComPort* port = sink.open();
    std::unique_ptr<Scanner> s(model->create(port, model->defaultBaud));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(port->rate, c.portRate);

    ChannelRecord channel;
    channel.initChannel(0, 1, -1, "851.0125", 'A');
    s->buildTuneCommand(channel);
    EXPECT_EQ(hex(stored(channel)), hex(c.tune));
    EXPECT_EQ(channel.tuneCommandLength, c.binary ? static_cast<int>(c.tune.size()) : 0);

    // A text without a point gets no command, even over an old one.
    ChannelRecord noPoint;
    noPoint.initChannel(1, 2, -1, "8510125", 'A');
    std::memcpy(noPoint.tuneCommand, "old", 4);
    noPoint.tuneCommandLength = 3;
    s->buildTuneCommand(noPoint);
    EXPECT_EQ(noPoint.tuneCommandLength, 0);
    EXPECT_EQ(noPoint.tuneCommand[0], 0);

    s->setParkFrequency(99.5);
    EXPECT_STREQ(s->parkChannel.freqText, "cdv 99.5000");
    EXPECT_EQ(hex(stored(s->parkChannel)), hex(c.park));
    EXPECT_EQ(s->parkEnabled, 1);

    s->selectChannel(&channel);
    s->selectChannel(&noPoint);  // current, but nothing to send
    s->park();
    s->setVolume(0x1AB);
    s->setSquelch(5);
    s->shutdown();
    s.reset();
    std::string line = sink.close();
    EXPECT_EQ(hex(line), hex(c.startup + c.tune + c.park + c.levels + c.closing));

    if (sink.kind() == LineKind::Recorded) {
        // Every byte goes out at the driver's rate but the PCR1000's handshake,
        // which goes out at 9600 bit/s before it.
        std::string before;
        bool atRate = false;
        for (const SentByte& b : sink.line().sent) {
            if (b.baud == static_cast<int>(c.portRate)) {
                atRate = true;
            } else {
                EXPECT_FALSE(atRate) << "a byte at " << b.baud << " bit/s after the switch";
                EXPECT_EQ(b.baud, 9600);
                before += static_cast<char>(b.byte);
            }
        }
        EXPECT_EQ(hex(before), hex(c.handshake));
        EXPECT_EQ(sink.line().baud, static_cast<int>(c.portRate));
    }
}

INSTANTIATE_TEST_SUITE_P(AllModels, ModelTable,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(LineKind::PlainFile,
                                                              LineKind::Recorded)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    kindName(std::get<1>(info.param));
                         });

TEST(ScannerModels, RowsFollowTheUsageTextAndEndWithANullRow) {
    const ScannerModel* m = scannerModels();
    for (const ModelCase& c : kCases) {
        if (std::strcmp(c.name, "NONE") == 0) {
            // The Hamlib and IQ rows, tested with their receivers elsewhere,
            // stand just before.
            for (const char* other : {"HAMLIB", "IQ"}) {
                ASSERT_NE(m->name, nullptr);
                EXPECT_STREQ(m->name, other);
                EXPECT_EQ(m->defaultBaud, 0);
                ++m;
            }
        }
        ASSERT_NE(m->name, nullptr);
        EXPECT_STREQ(m->name, c.name);
        EXPECT_NE(m->create, nullptr);
        ++m;
    }
    EXPECT_EQ(m->name, nullptr);
}

TEST(ScannerModels, UnknownAndLowerCaseNamesAreNotFound) {
    EXPECT_EQ(findScannerModel("AR9000"), nullptr);
    EXPECT_EQ(findScannerModel("ar8000"), nullptr);
    EXPECT_EQ(findScannerModel(""), nullptr);
    EXPECT_EQ(findScannerModel(nullptr), nullptr);
    EXPECT_EQ(findScannerModel("AR3000A"), scannerModels() + 10);
}

TEST(ScannerModels, NoneMakesAScannerWithoutAPort) {
    PortSink sink;
    ComPort* port = sink.open();
    std::unique_ptr<Scanner> s(findScannerModel("NONE")->create(port, 9600));
    EXPECT_EQ(s->port, nullptr);
}

struct RateCase {
    int asked;
    const char* command;
    double left;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.asked;
}

class PcrRates : public ::testing::TestWithParam<RateCase> {};

// The radio is told its new rate at 9600 bit/s; the port follows right after the
// last byte of that command. A rate the radio has no command for becomes 38400.
TEST_P(PcrRates, HandshakeAt9600ThenTheNewRate) {
    const RateCase& c = GetParam();
    PortSink sink(LineKind::Recorded);
    ComPort* port = sink.open();
    std::unique_ptr<Scanner> s(findScannerModel("PCR1000")->create(port, c.asked));
    EXPECT_EQ(port->rate, c.left);
    s.reset();
    sink.close();
    const std::string head = "H101\n"s + c.command;
    const std::string tail = "G300\nJ4501\nJ4600\nJ4700\nJ5100\nJ4082\nJ4150\n"s;
    std::vector<SentByte> expected;
    for (unsigned char b : head) expected.push_back({b, 9600});
    for (unsigned char b : tail) expected.push_back({b, static_cast<int>(c.left)});
    const std::vector<SentByte>& got = sink.line().sent;
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].byte, expected[i].byte) << "byte " << i;
        EXPECT_EQ(got[i].baud, expected[i].baud) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requested, PcrRates,
    ::testing::Values(RateCase{300, "G100\n", 300}, RateCase{1200, "G101\n", 1200},
                      RateCase{2400, "G105\n", 38400}, RateCase{4800, "G102\n", 4800},
                      RateCase{9600, "G103\n", 9600}, RateCase{19200, "G104\n", 19200},
                      RateCase{38400, "G105\n", 38400}, RateCase{57600, "G105\n", 38400},
                      RateCase{115200, "G105\n", 38400}),
    [](const auto& info) { return "Baud" + std::to_string(info.param.asked); });

// TRACKSCANBAUD 2400 on a plain-file COM device: the rate command for 38400.
TEST(Pcr1000, Rate2400AtThePlainFileBecomes38400) {
    PortSink sink;
    ComPort* port = sink.open();
    std::unique_ptr<Scanner> s(findScannerModel("PCR1000")->create(port, 2400));
    EXPECT_EQ(port->rate, 38400);
    s.reset();
    EXPECT_EQ(sink.close(), "H101\nG105\nG300\nJ4501\nJ4600\nJ4700\nJ5100\nJ4082\nJ4150\n");
}

TEST(Pcr1000, LevelsAreTwoLowerCaseHexDigitsOfTheLowByte) {
    PortSink sink;
    ComPort* port = sink.open();
    std::unique_ptr<Scanner> s(findScannerModel("PCR1000")->create(port, 38400));
    port = sink.open();  // a fresh line: only the levels from here on
    s->port = port;
    s->setVolume(0x1AB);
    s->setSquelch(5);
    s->setVolume(255);
    s->setSquelch(0);
    EXPECT_EQ(sink.close(), "J40ab\nJ4105\nJ40ff\nJ4100\n");
}

}  // namespace
