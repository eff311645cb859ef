// The PC's I/O ports and interrupt services, reached through small device
// models: a UART at each COM base, the master 8259 interrupt controller and
// channel 0 of the 8254 interval timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class SerialLine;

using InterruptHandler = void (*)();

std::uint8_t portIn(std::uint16_t port);
void portOut(std::uint16_t port, std::uint8_t value);

// Protected-mode hardware interrupt vectors; a serial port's vector is its IRQ + 8.
InterruptHandler getVector(int n);
void setVector(int n, InterruptHandler handler);

// Memory is never paged out from under a handler here: always succeeds (0).
int lockRegion(const void* address, std::size_t size);

// The line behind COM1..COM4 is opened on the first access to its registers;
// attaching one first (tests) puts a fresh UART on that line instead.
void attachSerialLine(int comNumber, std::shared_ptr<SerialLine> line);
// Stops every capture thread and closes every line (also run at exit); ports
// reached afterwards drop their bytes.
void shutdownPcDevices();
// Back to power-on state: no lines, controller mask 0xB8, vectors empty.
void resetPcDevices();

// Inspection for tests.
std::uint64_t portAccessCount();
unsigned endOfInterruptCount();
bool captureThreadRunning(int comNumber);
