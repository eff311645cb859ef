// The audio scanner: the second receiver the program tunes to the call it follows.
// A tune command is built once per channel and stored in its record, so switching
// channels is a plain byte copy to the port.
#pragma once

#include <cstdint>

#include "trunk/channel_record.h"

class ComPort;

class Scanner {
  public:
    Scanner();
    virtual void buildTuneCommand(ChannelRecord& r) = 0;
    virtual void setVolume(int level);
    virtual void setSquelch(int level);
    virtual void shutdown();
    virtual ~Scanner();

    void setParkFrequency(double mhz);
    void park();
    void selectChannel(ChannelRecord* next);

    // Sends a channel's prebuilt command: its bytes to the port. A driver that
    // reaches its radio another way (a rig library) takes this over.
    virtual void sendTune(const ChannelRecord& r);
    // A turn on the main thread for a driver that works in the background, to
    // show what it has to report; given at every selectChannel.
    virtual void poll();

    ChannelRecord* current = nullptr;
    ChannelRecord parkChannel;
    ComPort* port = nullptr;
    std::int32_t parkEnabled = 0;
    std::int32_t volume = 130;
    std::int32_t squelch = 80;

  protected:
    void sendCommand(const ChannelRecord& r);
    void sendText(const char* text);
    void sendBytes(const std::uint8_t* bytes, int n);
};

// Lets the program-wide scanner report what its worker learned (main thread only).
void pollScanner();

// One row of the model table: the TRACKSCAN name (upper case), the default rate and
// how to make the driver.
struct ScannerModel {
    const char* name;
    int defaultBaud;  // 0 for NONE
    Scanner* (*create)(ComPort* port, double rate);
};
// The row for an upper-cased TRACKSCAN value, or null for an unknown name.
const ScannerModel* findScannerModel(const char* upperName);
// All rows, in usage-text order, ending with a row whose name is null.
const ScannerModel* scannerModels();
