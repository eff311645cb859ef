#include "scanner/hamlib_scanner.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform_messages.h"
#include "scanner/hamlib_rig.h"
#include "scanner/scanner_models.h"
#include "scanner/scanner_view.h"
#include "scanner/tune_command.h"
#include "startup/linux_settings.h"

namespace {
// Long enough for a local rigctld or a refused connection, short enough not to
// be noticed at start when the rig takes longer.
constexpr auto kFirstOpenWait = std::chrono::milliseconds(200);
// At exit the park frequency still has to reach the rig.
constexpr auto kShutdownWait = std::chrono::milliseconds(2000);
}  // namespace

HamlibScanner::HamlibScanner(ComPort* port_, std::unique_ptr<RigLink> link,
                             RigWorker::Report report, RigWorker::Options options) {
    port = port_;
    worker_ = std::make_unique<RigWorker>(std::move(link), std::move(report), options);
    worker_->waitFirstOpen(kFirstOpenWait);
}

HamlibScanner::~HamlibScanner() = default;

RigWorker::Report HamlibScanner::defaultReport() {
    return [](const std::string& text) { platformWarning(text); };
}

void HamlibScanner::buildTuneCommand(ChannelRecord& r) {
    if (!tune::startCommand(r) || r.frequencyHz == 0) return;
    // The command only marks the channel as one the rig can be tuned to; the rig
    // is given the record's frequency itself.
    char text[24];
    std::snprintf(text, sizeof text, "%09llu", static_cast<unsigned long long>(r.frequencyHz));
    tune::storeText(r, text);
}

void HamlibScanner::sendTune(const ChannelRecord& r) {
    if (r.hasTuneCommand() && r.frequencyHz != 0) worker_->tune(r.frequencyHz);
}

void HamlibScanner::setVolume(int level) {
    poll();
    worker_->setLevel(RigLevel::Volume, static_cast<float>(level & 0xFF) / 255.0f);
}

void HamlibScanner::setSquelch(int level) {
    poll();
    worker_->setLevel(RigLevel::Squelch, static_cast<float>(level & 0xFF) / 255.0f);
}

void HamlibScanner::shutdown() {
    worker_->finish(kShutdownWait);
}

void HamlibScanner::poll() {
    scannerView().scannerReported();
}

Scanner* makeHamlibScanner(ComPort* port, double rate) {
#ifdef CALLHOUND_HAVE_HAMLIB
    std::unique_ptr<RigLink> link =
        makeHamlibRig(hamlibConfigFrom(settings.hamlibModel, settings.hamlibDevice, rate));
    return new (std::nothrow) HamlibScanner(port, std::move(link));
#else
    (void)port;
    (void)rate;
    platformWarning("TRACKSCAN=HAMLIB: this build has no Hamlib; the scanner is not driven");
    return new (std::nothrow) NullScanner();
#endif
}
