#include "scanner/hamlib_scanner.h"

#include <cstring>
#include <new>

#include "platform/platform_messages.h"
#include "scanner/hamlib_rig.h"
#include "scanner/scanner_models.h"
#include "scanner/tune_command.h"
#include "ui/warning_line.h"

namespace {
// Long enough for a local rigctld or a refused connection, short enough not to
// be noticed at start when the rig takes longer.
constexpr auto kFirstOpenWait = std::chrono::milliseconds(200);
// At exit the park frequency still has to reach the rig.
constexpr auto kShutdownWait = std::chrono::milliseconds(2000);
constexpr int kHzDigits = 9;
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
    if (!tune::startCommand(r)) return;
    char text[kHzDigits + 1];
    for (int n = 1; n <= 7; ++n) {
        char c = tune::digit(r, n);
        // A blank leads frequencies below 100 MHz; anything else is no frequency.
        if (c == ' ') c = '0';
        if (c < '0' || c > '9') return;
        text[n - 1] = c;
    }
    text[7] = '0';  // 10 Hz
    text[8] = '0';  // 1 Hz
    text[kHzDigits] = 0;
    tune::storeText(r, text);
}

std::uint64_t HamlibScanner::commandHz(const ChannelRecord& r) {
    if (r.tuneCommandLength != 0) return 0;
    std::uint64_t hz = 0;
    for (int i = 0; i < kHzDigits; ++i) {
        std::uint8_t c = r.tuneCommand[i];
        if (c < '0' || c > '9') return 0;
        hz = hz * 10 + (c - '0');
    }
    return r.tuneCommand[kHzDigits] == 0 ? hz : 0;
}

void HamlibScanner::sendTune(const ChannelRecord& r) {
    std::uint64_t hz = commandHz(r);
    if (hz != 0) worker_->tune(hz);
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
    showNewPlatformWarning();
}

Scanner* makeHamlibScanner(ComPort* port, double rate) {
#ifdef CALLHOUND_HAVE_HAMLIB
    std::unique_ptr<RigLink> link = makeHamlibRig(hamlibConfigFromEnvironment(rate));
    return new (std::nothrow) HamlibScanner(port, std::move(link));
#else
    (void)port;
    (void)rate;
    platformWarning("TRACKSCAN=HAMLIB: this build has no Hamlib; the scanner is not driven");
    return new (std::nothrow) NullScanner();
#endif
}
