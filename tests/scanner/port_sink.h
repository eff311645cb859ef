// Where the scanner tests read back what went down the serial line. One test
// binary records every byte inside a stand-in ComPort (with the rate it went out
// at); the other runs the real ComPort on a COM device that is a plain file.
#pragma once

#include <string>
#include <vector>

class ComPort;

// One thing that happened on the line: a byte, or a change of rate.
struct LineEvent {
    bool isRate;
    int byte;     // when !isRate
    double rate;  // the new rate, or the rate the byte went out at
};

class PortSink {
  public:
    PortSink();
    ~PortSink();
    // A fresh scanner port (COM1 on a new, empty line).
    ComPort* open();
    // Closes the port (if open) and returns everything written to it.
    std::string close();
    // Whether the line can tell at which rate each byte went out.
    static bool recordsRates();
    // Bytes and rate changes in order, where recordsRates().
    const std::vector<LineEvent>& events() const;

  private:
    ComPort* port_ = nullptr;
    std::string path_;
    std::string dir_;
};
