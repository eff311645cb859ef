#include "hw/com_port.h"

#include <gtest/gtest.h>

#include "hw_fixture.h"

namespace {

unsigned readDivisor(int base) {
    std::uint8_t lcr = portIn(base + 3);
    portOut(base + 3, lcr | 0x80);
    unsigned d = portIn(base) | (portIn(base + 1) << 8);
    portOut(base + 3, lcr);
    return d;
}

void dummyHandler() {}

}  // namespace

using ComPortTest = HwTest;

TEST_F(ComPortTest, RatesGiveTheDivisorsOfTheUartClock) {
    const struct {
        double rate;
        unsigned divisor;
    } cases[] = {{300, 384}, {1200, 96}, {2400, 48}, {4800, 24}, {9600, 12},
                 {19200, 6}, {38400, 3}, {57600, 2}, {115200, 1}};
    ComPort port(2);
    for (const auto& c : cases) {
        port.setRate(c.rate);
        EXPECT_EQ(readDivisor(0x2F8), c.divisor) << c.rate;
        EXPECT_EQ(line[2]->format().baud, static_cast<int>(115200 / c.divisor)) << c.rate;
        EXPECT_EQ(port.rate, c.rate);
    }
}

TEST_F(ComPortTest, ConstructionProgramsTheDefaultsAndStartsMasked) {
    ComPort port(1);
    EXPECT_EQ(port.baseAddress, 0x3F8);
    EXPECT_EQ(port.irq, 4);
    EXPECT_EQ(readDivisor(0x3F8), 12u);
    EXPECT_EQ(portIn(0x3F8 + 3), 0x07);  // 8 data bits, no parity, two stop bits
    EXPECT_EQ(portIn(0x3F8 + 4), 0x03);  // DTR and RTS on, OUT2 off
    EXPECT_EQ(portIn(0x3F8 + 1), 0x00);
    EXPECT_TRUE(portIn(0x21) & 0x10);
    LineFormat f = line[1]->format();
    EXPECT_EQ(f.baud, 9600);
    EXPECT_EQ(f.dataBits, 8);
    EXPECT_EQ(f.parity, 'N');
    EXPECT_EQ(f.stopBits, 2);
    EXPECT_TRUE(line[1]->dtr());
    EXPECT_TRUE(line[1]->rts());
}

TEST_F(ComPortTest, ExplicitFormatReachesTheLine) {
    // 7 data bits, even parity, one stop bit, DTR off.
    ComPort port(3, 4800.0, 2, 0x18, 0, 0, 2);
    EXPECT_EQ(port.baseAddress, 0x3E8);
    LineFormat f = line[3]->format();
    EXPECT_EQ(f.baud, 4800);
    EXPECT_EQ(f.dataBits, 7);
    EXPECT_EQ(f.parity, 'E');
    EXPECT_EQ(f.stopBits, 1);
    EXPECT_FALSE(line[3]->dtr());
    EXPECT_TRUE(line[3]->rts());
}

TEST_F(ComPortTest, SavedRegistersAndHandlerAreThoseFoundAtConstruction) {
    setVector(11, dummyHandler);
    portOut(0x2F8 + 4, 0x0B);
    portOut(0x2F8 + 3, 0x03);
    ComPort port(4);  // same IRQ and vector as COM2, its own UART
    EXPECT_EQ(port.savedHandler, &dummyHandler);
    EXPECT_EQ(port.savedMcr, 0u);
    ComPort second(2);
    EXPECT_EQ(second.savedMcr, 0x0Bu);
    EXPECT_EQ(second.savedLcr, 0x03u);
}

TEST_F(ComPortTest, IrqGateSetsAndClearsTheControllerMaskBit) {
    const struct {
        int com;
        int gate;
        std::uint8_t bit;
        bool masked;
    } cases[] = {{2, 8, 0x08, false}, {2, 0, 0x08, true}, {1, 8, 0x10, false}, {1, 0, 0x10, true}};
    for (const auto& c : cases) {
        ComPort port(c.com);
        portOut(0x21, c.masked ? 0x00 : 0xFF);  // start from the opposite state
        port.setIrqGate(c.gate);
        EXPECT_EQ((portIn(0x21) & c.bit) != 0, c.masked) << c.com << " " << c.gate;
        // Only the port's own bit moves.
        EXPECT_EQ(portIn(0x21) & ~c.bit, c.masked ? 0x00 : (0xFF & ~c.bit));
        EXPECT_EQ((portIn(port.baseAddress + 4) & 0x08) != 0, c.gate == 8);
    }
}

TEST_F(ComPortTest, PortsNumberedZeroOrFiveTouchNothing) {
    for (int n : {0, 5}) {
        std::uint64_t before = portAccessCount();
        ComPort port(n);
        port.setRate(1200);
        port.setDtr(1);
        port.setRts(2);
        port.setInterruptEnable(8);
        port.setIrqGate(8);
        port.installHandler(dummyHandler);
        port.sendByte('x');
        EXPECT_EQ(port.portNumber, 0);
        EXPECT_EQ(port.baseAddress, -1);
        EXPECT_EQ(port.irq, -1);
        EXPECT_EQ(portAccessCount(), before) << n;
    }
    for (int c = 1; c <= 4; ++c) EXPECT_TRUE(line[c]->written().empty());
    EXPECT_EQ(getVector(11), nullptr);
    EXPECT_EQ(getVector(12), nullptr);
}

TEST_F(ComPortTest, DeletingDisablesAndMasksButKeepsHandlerRateAndFormat) {
    {
        ComPort port(2, 4800.0);
        port.installHandler(dummyHandler);
        port.setInterruptEnable(8);
        port.setIrqGate(8);
        EXPECT_EQ(portIn(0x21) & 0x08, 0);
    }
    EXPECT_EQ(portIn(0x2F8 + 1), 0x00);
    EXPECT_EQ(portIn(0x2F8 + 4) & 0x08, 0);
    EXPECT_NE(portIn(0x21) & 0x08, 0);
    EXPECT_EQ(getVector(11), &dummyHandler);
    EXPECT_EQ(readDivisor(0x2F8), 24u);
    EXPECT_EQ(portIn(0x2F8 + 3), 0x07);
}

TEST_F(ComPortTest, SendByteWritesToTheLine) {
    ComPort port(1);
    for (std::uint8_t b : {0x00, 0x41, 0xFE, 0x0D}) port.sendByte(b);
    EXPECT_EQ(line[1]->written(), (std::vector<std::uint8_t>{0x00, 0x41, 0xFE, 0x0D}));
    EXPECT_EQ(port.droppedBytes, 0u);
}

TEST_F(ComPortTest, ALineThatStopsTakingBytesIsGivenUpOnOnceThenResumed) {
    ComPort port(2);
    line[2]->setAcceptsBytes(false);
    for (int i = 0; i < 10; ++i) port.sendByte('a');
    EXPECT_EQ(port.droppedBytes, 10u);
    EXPECT_TRUE(port.lineGivenUp);
    auto warnings = platformWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("COM2"), std::string::npos);
    EXPECT_EQ(serialLineProblem(2), warnings[0]);

    line[2]->setAcceptsBytes(true);
    port.sendByte('b');
    EXPECT_FALSE(port.lineGivenUp);
    EXPECT_EQ(line[2]->written(), std::vector<std::uint8_t>{'b'});
    EXPECT_EQ(port.droppedBytes, 10u);
}

TEST_F(ComPortTest, RatesWithoutADivisorAreClampedToTheUartsRange) {
    ComPort port(1);
    port.setRate(0.0);
    EXPECT_EQ(readDivisor(0x3F8), 65535u);
    port.setRate(1e9);
    EXPECT_EQ(readDivisor(0x3F8), 1u);
}
