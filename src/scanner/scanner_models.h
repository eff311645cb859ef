// The drivers of the supported receivers. Models that differ only in data (a
// CI-V address, start-up strings) share one class and a row of constants; only
// the PCR1000 has behaviour of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "scanner/scanner.h"

// Sends nothing: no channel ever gets a command.
class NullScanner : public Scanner {
  public:
    NullScanner();
    void buildTuneCommand(ChannelRecord& r) override;
};

// Icom PCR1000: its rate is negotiated at 9600 bit/s, and it takes volume and
// squelch levels.
class PCR1000Scanner : public Scanner {
  public:
    PCR1000Scanner(ComPort* port, double rate);
    void buildTuneCommand(ChannelRecord& r) override;
    void setVolume(int level) override;
    void setSquelch(int level) override;
    void shutdown() override;
    // The rate the radio can be switched to for a requested rate: 38400 for any
    // rate it has no command for.
    static double negotiatedRate(double requested);
};

// One receiver of the CI-V frame family: FE FE address E0 command data FD.
struct CivModel {
    std::uint8_t address;
    std::uint8_t tuneCommand;     // 05 sets the frequency; the OPTO units use 00
    std::string_view startup[2];  // frames sent at start, in order; empty ones skipped
    std::string_view closing;     // sent by shutdown; empty for none
};

class CivScanner : public Scanner {
  public:
    CivScanner(ComPort* port, double rate, const CivModel& model);
    void buildTuneCommand(ChannelRecord& r) override;
    void shutdown() override;

  private:
    const CivModel& model_;
};

class R10Scanner : public CivScanner {
  public:
    R10Scanner(ComPort* port, double rate);
};
class R8500Scanner : public CivScanner {
  public:
    R8500Scanner(ComPort* port, double rate);
};
class R7100Scanner : public CivScanner {
  public:
    R7100Scanner(ComPort* port, double rate);
};
class R7000Scanner : public CivScanner {
  public:
    R7000Scanner(ComPort* port, double rate);
};
class OPTOScanner : public CivScanner {
  public:
    OPTOScanner(ComPort* port, double rate);
};
class OPTOCOMScanner : public CivScanner {
  public:
    OPTOCOMScanner(ComPort* port, double rate);
};

// Yaesu FRG9600: a 5-byte BCD frame, nothing at start or exit.
class FRG9600Scanner : public Scanner {
  public:
    FRG9600Scanner(ComPort* port, double rate);
    void buildTuneCommand(ChannelRecord& r) override;
};

// AOR receivers with the "RF" text command; each model has its own start-up lines.
class ARScanner : public Scanner {
  public:
    void buildTuneCommand(ChannelRecord& r) override;
    void shutdown() override;

  protected:
    ARScanner(ComPort* port, double rate);
    void sendLines(std::span<const char* const> lines);
};

class AR8000Scanner : public ARScanner {
  public:
    AR8000Scanner(ComPort* port, double rate);
};
class AR8200Scanner : public ARScanner {
  public:
    AR8200Scanner(ComPort* port, double rate);
};
class AR5000Scanner : public ARScanner {
  public:
    AR5000Scanner(ComPort* port, double rate);
};
class AR2700Scanner : public ARScanner {
  public:
    AR2700Scanner(ComPort* port, double rate);
};

// AOR AR3000 family: the frequency text itself, point included, then a suffix.
class AR3000Scanner : public Scanner {
  public:
    AR3000Scanner(ComPort* port, double rate);
    void buildTuneCommand(ChannelRecord& r) override;

  protected:
    AR3000Scanner(ComPort* port, double rate, const char* suffix);

  private:
    const char* suffix_;
};

class AR3000AScanner : public AR3000Scanner {
  public:
    AR3000AScanner(ComPort* port, double rate);
};

class KENWOODScanner : public Scanner {
  public:
    KENWOODScanner(ComPort* port, double rate);
    void buildTuneCommand(ChannelRecord& r) override;
};

// Uniden BC895 and BC245.
class BCScanner : public Scanner {
  public:
    BCScanner(ComPort* port, double rate);
    void buildTuneCommand(ChannelRecord& r) override;
};
