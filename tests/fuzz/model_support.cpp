#include "model_support.h"

#include <filesystem>

#include "app/main_loop.h"
#include "db/option_line.h"
#include "decode/control_message.h"
#include "decode/dispatcher.h"
#include "fuzz_support.h"
#include "hw/com_port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "startup/settings.h"
#include "support/program_state.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"

namespace {

Seconds lastSweep = 0;

}  // namespace

void modelSetUp() {
    static ComPort noPort(0);
    const ScannerModel* model = findScannerModel("AR8000");
    FUZZ_CHECK(model);
    scanner = model->create(&noPort, model->defaultBaud);
    frequencyPlan = new FrequencyPlan;
}

void modelReset() {
    if (trunkSys) {
        trunkSys->disableSaving();
        delete trunkSys;
        trunkSys = nullptr;
    }
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e);
    resetProgramState();
    now = 1000000000;
    lastSweep = now;
    showMainMenu(1);
    trunkSys = new TrunkSys(0x1234, scanner, "E");
}

void dispatchValue(std::uint32_t value) {
    ControlMessage m = makeControlMessage(value, false);
    dispatchMessage(m);
}

void advanceClock(unsigned seconds) {
    now += seconds;
    if (now - lastSweep >= 5) {
        lastSweep = now;
        if (trunkSys) {
            for (auto& c : trunkSys->channelSightings) c = 0;
            sweepPatches(trunkSys);
        }
    }
}

void serviceAndCheck() {
    if (!trunkSys) return;
    trunkSys->periodicService();
    FUZZ_CHECK(trunkSys->channelCount >= 0 && trunkSys->channelCount <= 28);
    for (int i = 0; i < trunkSys->channelCount; ++i) trunkSys->channels[i].drawChannel();
    trunkSys->showHoldStatus();
    const Screen& s = screen();
    for (int r = 1; r <= s.rows(); ++r)
        for (int c = 1; c <= Screen::kColumns; ++c) {
            auto u = static_cast<unsigned char>(s.at(r, c).ch);
            FUZZ_CHECK(u >= 0x20 && u != 0x7F);
        }
}
