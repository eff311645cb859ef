// What the audio scanner has to show, told to whoever shows it: its marker on
// the followed channel's line, what its rig's worker reported, a call it cannot
// hear. The scanner decides; the view only draws. The screen (ui/screen_view.cpp)
// is the view the program has.
#pragma once

#include <cstdint>

class ChannelRecord;

class ScannerView {
  public:
    virtual ~ScannerView() = default;

    // The marker on a channel's line: set when the scanner is tuned to it,
    // cleared when it leaves.
    virtual void scannerMarker(const ChannelRecord& r, bool on) = 0;
    // The rig's worker may have left new platform warnings: the newest is shown.
    virtual void scannerReported() = 0;
    // The followed call's frequency lies outside the IQ capture: it is not heard.
    virtual void callNotHeard(std::uint64_t hz) = 0;
};

// The scanner's view: the screen (defined with it, ui/screen_view.cpp).
extern ScannerView* const currentScannerView;
inline ScannerView& scannerView() {
    return *currentScannerView;
}
