// The software receiver as the audio scanner (TRACKSCAN=IQ): a call is
// followed by demodulating its channel from the same IQ capture the control
// channel comes from, so one dongle watches the system and plays its calls.
// It is a row of the model table like the others, so holds, the threshold and
// priorities follow the same rules. A call outside the capture is followed
// all the same (marker, log) but cannot be heard: the response line says so.
#pragma once

#include <cstdint>

#include "scanner/scanner.h"

class IqScanner : public Scanner {
  public:
    // The capture: centre and rate; a rate of 0 (no IQ source) holds nothing.
    IqScanner(double centerHz, double sampleRate, double ppm);
    ~IqScanner() override;

    // The frequency's digits as text: a channel with a frequency has a command.
    void buildTuneCommand(ChannelRecord& r) override;
    // Hands the frequency to the IQ receiver, or says that it lies outside.
    void sendTune(const ChannelRecord& r) override;

    // Whether a carrier at `hz` can be demodulated from the capture.
    bool inCapture(double hz) const;

  private:
    double centerHz_;
    double sampleRate_;
    double ppm_;
};

// The model table's IQ row: the capture of TRACKIQ; the IQ source then opens
// the voice receiver's output (TRACKIQAUDIO).
Scanner* makeIqScanner(ComPort* port, double rate);
