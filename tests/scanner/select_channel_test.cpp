// Switching channels: the "*" marker beside the frequency and the bytes sent.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "hw/com_port.h"
#include "scanner/port_sink.h"
#include "scanner/scanner.h"
#include "support/test_support.h"

namespace {

constexpr int kMarkerColumn = 12;  // screenColumn 1 + 11
// The blank left by an erased marker is expected in this colour too, not only the star.
constexpr int kMarkerColour = 10;

// Gives each test a cleared screen, an AR8000 writing into a sink, and two channels whose tune
// commands are already built. googletest makes a new fixture object per test, so no selection
// carries over from one to the next.
class SelectChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen();
        port = sink.open();
        scanner.reset(findScannerModel("AR8000")->create(port, 9600));
        a.initChannel(0, 1, -1, "851.0125", 'A');  // row 6
        b.initChannel(1, 2, -1, "852.5000", 'A');  // row 7
        // A channel needs its command before it is selected, because selecting sends what was
        // built here. "851.0125" becomes RF0851012500 and a carriage return: the frequency in Hz,
        // padded to ten digits. Building sends nothing by itself.
        scanner->buildTuneCommand(a);
        scanner->buildTuneCommand(b);
        // Only what the test itself causes from here on.
        startup = std::string("DD\rMD1\rAT0\rST012500\r");
    }
    // Bytes sent since start-up.
    std::string sent() {
        // The scanner was created on the sink's port, so it goes before the sink is closed. It is
        // null afterwards, which is why a test calls sent() last and checks scanner->current
        // before that.
        scanner.reset();
        std::string line = sink.close();
        // EXPECT and not ASSERT, since googletest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(line.substr(0, startup.size()), startup);
        return line.substr(startup.size());
    }
    std::string marker(int row) { return screenText(row, kMarkerColumn, 1); }

    // Declared ahead of scanner and so destroyed after it, even when a failed ASSERT ends a test
    // before sent() has run.
    PortSink sink;
    ComPort* port = nullptr;
    std::unique_ptr<Scanner> scanner;
    ChannelRecord a, b;
    std::string startup;
};

TEST_F(SelectChannel, SameChannelSendsNothingAndDrawsNothing) {
    scanner->selectChannel(&a);
    ASSERT_EQ(marker(6), "*");
    screen().put(6, kMarkerColumn, '#', 7);  // a redraw would overwrite this
    scanner->selectChannel(&a);
    EXPECT_EQ(marker(6), "#");
    EXPECT_EQ(sent(), "RF0851012500\r");
}

TEST_F(SelectChannel, MovingFromAToBMovesTheMarkerAndSendsBOnce) {
    scanner->selectChannel(&a);
    scanner->selectChannel(&b);
    EXPECT_EQ(marker(6), " ");
    EXPECT_EQ(screenColour(6, kMarkerColumn), kMarkerColour);
    EXPECT_EQ(marker(7), "*");
    EXPECT_EQ(screenColour(7, kMarkerColumn), kMarkerColour);
    // The scanner keeps the address of the caller's record, so a record has to stay in place while
    // it is selected.
    EXPECT_EQ(scanner->current, &b);
    EXPECT_EQ(sent(), "RF0851012500\rRF0852500000\r");
}

TEST_F(SelectChannel, NoneWithoutAParkFrequencyErasesTheMarkerAndSendsNothing) {
    scanner->selectChannel(&a);
    scanner->selectChannel(nullptr);
    EXPECT_EQ(marker(6), " ");
    EXPECT_EQ(scanner->current, nullptr);
    EXPECT_EQ(sent(), "RF0851012500\r");
}

TEST_F(SelectChannel, NoneWithAParkFrequencyParksTheRadio) {
    // Setting the frequency only stores it: in the bytes below, the park command comes after the
    // one for channel a, when the selection is dropped.
    scanner->setParkFrequency(854.0);
    scanner->selectChannel(&a);
    scanner->selectChannel(nullptr);
    EXPECT_EQ(marker(6), " ");
    EXPECT_EQ(scanner->current, nullptr);
    EXPECT_EQ(sent(), "RF0851012500\rRF0854000000\r");
}

TEST_F(SelectChannel, AChannelWithoutAPointBecomesCurrentWithNoMarkerAndNoBytes) {
    ChannelRecord x;
    // "0x003" is not a frequency, so the build leaves the record without a command. Selecting it
    // still clears the star of the channel before it.
    x.initChannel(2, 3, -1, "0x003", 'A');  // row 8
    scanner->buildTuneCommand(x);
    ASSERT_FALSE(x.hasTuneCommand());
    scanner->selectChannel(&a);
    scanner->selectChannel(&x);
    EXPECT_EQ(scanner->current, &x);
    EXPECT_EQ(marker(6), " ");
    EXPECT_EQ(marker(8), " ");
    scanner->selectChannel(&x);
    EXPECT_EQ(sent(), "RF0851012500\r");
}

TEST_F(SelectChannel, ParkLeavesTheOldMarkerAndSendsTheParkCommand) {
    scanner->setParkFrequency(854.0);
    EXPECT_STREQ(scanner->parkChannel.freqText, "cdv854.0000");
    scanner->selectChannel(&a);
    scanner->park();
    // Here park() differs from selectChannel(nullptr): both clear current, but the star stays on
    // the screen.
    EXPECT_EQ(marker(6), "*");
    EXPECT_EQ(scanner->current, nullptr);
    // Back to the same channel after a park is a new selection.
    scanner->selectChannel(&a);
    EXPECT_EQ(sent(), "RF0851012500\rRF0854000000\rRF0851012500\r");
}

TEST_F(SelectChannel, ParkWithoutAParkFrequencySendsNothing) {
    scanner->selectChannel(&a);
    scanner->park();
    EXPECT_EQ(scanner->current, nullptr);
    EXPECT_EQ(sent(), "RF0851012500\r");
}

TEST(ScannerPark, AFrequencyTooWideForTheTextIsCutNotOverrun) {
    resetScreen();
    std::unique_ptr<Scanner> s(findScannerModel("AR8000")->create(nullptr, 9600));
    s->setParkFrequency(123456.5);
    EXPECT_EQ(std::strlen(s->parkChannel.freqText), 12u);
    // In full the text would be "cdv123456.5000", 14 characters. Only 12 are kept, so the last two
    // decimals go, and parking is enabled all the same.
    EXPECT_STREQ(s->parkChannel.freqText, "cdv123456.50");
    EXPECT_EQ(s->parkEnabled, 1);
}

TEST(ScannerWithoutPort, BuildsCommandsMovesTheMarkerAndSendsNothing) {
    resetScreen();
    std::unique_ptr<Scanner> s(findScannerModel("R10")->create(nullptr, 9600));
    ChannelRecord a;
    a.initChannel(0, 1, -1, "851.0125", 'A');
    s->buildTuneCommand(a);
    EXPECT_EQ(a.tuneCommandLength, 11);
    s->selectChannel(&a);
    EXPECT_EQ(screenText(6, kMarkerColumn, 1), "*");
    s->shutdown();
}

TEST(NullScannerChannels, NoChannelEverGetsACommand) {
    resetScreen();
    std::unique_ptr<Scanner> s(findScannerModel("NONE")->create(nullptr, 0));
    ChannelRecord a;
    a.initChannel(0, 1, -1, "851.0125", 'A');
    // Copies four bytes, the terminating zero included, to leave a stale command. The build has to
    // clear it, or selecting the channel would draw a marker.
    std::memcpy(a.tuneCommand, "old", 4);
    s->buildTuneCommand(a);
    EXPECT_FALSE(a.hasTuneCommand());
    s->selectChannel(&a);
    EXPECT_EQ(screenText(6, kMarkerColumn, 1), " ");
    EXPECT_EQ(s->current, &a);
}

}  // namespace

namespace {

// TRACKSCANPORT naming no COM port: the marker still moves, the bytes go nowhere.
TEST(ScannerOnPortZero, MarkerMovesAndNothingReachesTheLine) {
    resetScreen();
    PortSink sink;
    ComPort* port = sink.open(0);
    ASSERT_EQ(port->portNumber, 0);
    std::unique_ptr<Scanner> s(findScannerModel("AR8000")->create(port, 9600));
    ChannelRecord a, b;
    a.initChannel(0, 1, -1, "851.0125", 'A');
    b.initChannel(1, 2, -1, "852.5000", 'A');
    s->buildTuneCommand(a);
    s->buildTuneCommand(b);
    s->selectChannel(&a);
    s->selectChannel(&b);
    EXPECT_EQ(screenText(6, kMarkerColumn, 1), " ");
    EXPECT_EQ(screenText(7, kMarkerColumn, 1), "*");
    s->shutdown();
    s.reset();
    // Unlike sent(), this compares the whole line, so the start-up sequence and anything sent by
    // shutdown() or the destructor would show up too.
    EXPECT_EQ(sink.close(), "");
}

}  // namespace
