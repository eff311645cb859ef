#include "iq/iq_status.h"

std::atomic<double> iqCarrierOffsetHz{0};
std::atomic<bool> iqRunning{false};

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
