// Where a carrier lies in a capture.
#pragma once

// The offset from the capture's centre at which a carrier at `hz` appears when
// the receiver was asked for `centerHz` but its oscillator runs `ppm` high.
inline double captureOffset(double hz, double centerHz, double ppm) {
    return hz - centerHz * (1 + ppm * 1e-6);
}
