#include "iq/iq_status.h"

#include <cstdio>

#include "hw/edge_capture.h"
#include "startup/iq_settings.h"
#include "ui/screen_layout.h"

std::atomic<double> iqCarrierOffsetHz{0};
std::atomic<bool> iqRunning{false};

namespace {
// After the system's title, where the data-lost warning goes when there is one.
constexpr int kTuningColumn = 66;
}  // namespace

namespace {
std::atomic<bool (*)(std::uint64_t)> hearsHook{nullptr};
}  // namespace

bool scannerHears(std::uint64_t hz) {
    const auto hears = hearsHook.load();
    return hears == nullptr || hears(hz);
}

void setScannerHears(bool (*hears)(std::uint64_t hz)) {
    hearsHook = hears;
}

double iqPpmEstimate(double offsetHz, double controlHz, double knownPpm) {
    return controlHz > 0 ? knownPpm - offsetHz / controlHz * 1e6 : knownPpm;
}

void showIqTuning() {
    if (!iqRunning.load() || dataLost > 1) return;
    const double offset = iqCarrierOffsetHz.load();
    const double ppm = iqPpmEstimate(offset, iqSettings.controlHz, iqSettings.ppm);
    char text[32];
    std::snprintf(text, sizeof text, "%+4.1fk%+6.1fppm", offset / 1000, ppm);
    writeAt(kHeaderRow, kTuningColumn, kNormalColour, text);
}
