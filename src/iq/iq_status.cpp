#include "iq/iq_status.h"

#include <cstdio>

#include "decode/main_loop.h"
#include "platform/console.h"
#include "startup/iq_settings.h"

std::atomic<double> iqCarrierOffsetHz{0};
std::atomic<bool> iqRunning{false};

double iqPpmEstimate(double offsetHz, double controlHz, double knownPpm) {
    return controlHz > 0 ? knownPpm - offsetHz / controlHz * 1e6 : knownPpm;
}

void showIqTuning() {
    if (!iqRunning.load() || dataLost > 1) return;
    const double offset = iqCarrierOffsetHz.load();
    const double ppm = iqPpmEstimate(offset, iqSettings.controlHz, iqSettings.ppm);
    char text[32];
    std::snprintf(text, sizeof text, "%+4.1fk%+6.1fppm", offset / 1000, ppm);
    setTextPosition(2, 66);
    setTextColor(7);
    outText(text);
}
