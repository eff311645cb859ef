// One 8250/16450/16550 UART at a standard COM address, programmed through its
// registers (portIn/portOut reach the UART models of the platform layer).
#pragma once

#include <cstdint>

class ComPort {
  public:
    ComPort(int number, double rate = 9600.0, int wordLength = 3, int parity = 0, int stopBits = 4,
            int dtr = 1, int rts = 2);
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    void setRate(double rate);
    void setDtr(int value);
    void setRts(int value);
    void setInterruptEnable(int value);
    void setIrqGate(int value);
    void installHandler(void (*handler)());
    // Waits (bounded) for the transmitter, then writes the byte; a line that stops
    // taking bytes has the byte dropped and counted.
    void sendByte(std::uint8_t byte);

    std::uint8_t portNumber = 0;
    std::int32_t baseAddress = -1;
    std::int32_t irq = -1;
    double rate = 0.0;
    std::uint32_t savedIer = 0;
    std::uint32_t savedLcr = 0;
    std::uint32_t savedMcr = 0;
    void (*savedHandler)() = nullptr;
    std::uint32_t droppedBytes = 0;
    // Set when the line kept refusing bytes; later bytes are dropped at once
    // until it takes one again.
    bool lineGivenUp = false;

  private:
    void programRate();
    int refusedInARow_ = 0;
    bool givenUpReported_ = false;
};
