#include "scanner/iq_scanner.h"

#include <cmath>
#include <new>
#include <string>

#include "iq/iq_pipeline.h"
#include "iq/iq_sources.h"
#include "iq/iq_status.h"
#include "iq/tuning.h"
#include "platform/platform_messages.h"
#include "scanner/scanner_view.h"
#include "scanner/tune_command.h"
#include "startup/iq_settings.h"

namespace {
// A voice channel's half width: it must lie this far inside the capture's edge.
constexpr double kChannelMarginHz = 12500;
}  // namespace

namespace {
const IqScanner* theScanner = nullptr;
bool hears(std::uint64_t hz) {
    return theScanner == nullptr || theScanner->inCapture(static_cast<double>(hz));
}
}  // namespace

IqScanner::~IqScanner() {
    if (theScanner == this) {
        theScanner = nullptr;
        setScannerHears(nullptr);
    }
}

IqScanner::IqScanner(double centerHz, double sampleRate, double ppm)
    : centerHz_(centerHz), sampleRate_(sampleRate), ppm_(ppm) {
    theScanner = this;
    setScannerHears(hears);
    // Parking is muting: selectChannel(none) and park() send the park channel,
    // whose empty command stops the voice receiver.
    parkEnabled = 1;
    iqVoiceHz = 0;
}

bool IqScanner::inCapture(double hz) const {
    return sampleRate_ > 0 && hz > 0 &&
           std::fabs(captureOffset(hz, centerHz_, ppm_)) <= sampleRate_ / 2 - kChannelMarginHz;
}

void IqScanner::buildTuneCommand(ChannelRecord& r) {
    if (!tune::startCommand(r)) return;
    const std::uint64_t hz = frequencyTextHz(r.freqText);
    if (hz == 0) return;
    tune::storeText(r, std::to_string(hz));
}

void IqScanner::sendTune(const ChannelRecord& r) {
    const std::uint64_t hz = r.hasTuneCommand() ? frequencyTextHz(r.freqText) : 0;
    if (hz == 0) {
        iqVoiceHz = 0;
        return;
    }
    if (inCapture(static_cast<double>(hz))) {
        iqVoiceHz = static_cast<std::int64_t>(hz);
        return;
    }
    iqVoiceHz = 0;
    scannerView().callNotHeard(hz);
}

Scanner* makeIqScanner(ComPort*, double) {
    IqSettings s;
    std::string error;
    if (settings.iqSource.empty()) {
        platformWarning("TRACKSCAN=IQ needs TRACKIQ, an IQ source: no call is heard");
        return new (std::nothrow) IqScanner(0, 0, 0);
    }
    // A bad IQ setting stops the program where the source opens; here it only
    // leaves nothing to hear.
    if (!readIqSettings(settings, s, error)) return new (std::nothrow) IqScanner(0, 0, 0);
    setIqVoiceWanted(true);
    // A recording carries its error; a device is told it, and tunes true.
    return new (std::nothrow) IqScanner(s.centerHz, s.sampleRate, s.isDevice() ? 0 : s.ppm);
}
