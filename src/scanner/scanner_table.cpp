// The model table: TRACKSCAN names, default rates and how to make each driver,
// in the order the usage text lists them.
#include <cstring>
#include <new>

#include "scanner/hamlib_scanner.h"
#include "scanner/iq_scanner.h"
#include "scanner/scanner.h"
#include "scanner/scanner_models.h"
#include "scanner/tune_command.h"

NullScanner::NullScanner() = default;

void NullScanner::buildTuneCommand(ChannelRecord& r) {
    tune::startCommand(r);
}

namespace {
template <class Model>
Scanner* make(ComPort* port, double rate) {
    return new (std::nothrow) Model(port, rate);
}

Scanner* makeNull(ComPort*, double) {
    return new (std::nothrow) NullScanner();
}

constexpr ScannerModel kModels[] = {
    {"PCR1000", 38400, make<PCR1000Scanner>},
    {"R10", 9600, make<R10Scanner>},
    {"R7000", 9600, make<R7000Scanner>},
    {"R7100", 9600, make<R7100Scanner>},
    {"R8500", 9600, make<R8500Scanner>},
    {"AR8200", 19200, make<AR8200Scanner>},
    {"AR8000", 9600, make<AR8000Scanner>},
    {"AR5000", 9600, make<AR5000Scanner>},
    {"AR2700", 4800, make<AR2700Scanner>},
    {"AR3000", 4800, make<AR3000Scanner>},
    {"AR3000A", 9600, make<AR3000AScanner>},
    {"KENWOOD", 4800, make<KENWOODScanner>},
    {"KENWOOD9600", 9600, make<KENWOODScanner>},
    {"FRG9600", 4800, make<FRG9600Scanner>},
    {"BC895", 9600, make<BCScanner>},
    {"BC245", 9600, make<BCScanner>},
    {"OPTOCOM", 9600, make<OPTOCOMScanner>},
    {"OPTO", 9600, make<OPTOScanner>},
    // Any rig Hamlib knows; its rate is the rig's own unless TRACKSCANBAUD gives one.
    {"HAMLIB", 0, makeHamlibScanner},
    // The software receiver of an IQ capture (TRACKIQ); no port, no rate.
    {"IQ", 0, makeIqScanner},
    {"NONE", 0, makeNull},
    {nullptr, 0, nullptr},
};
}  // namespace

const ScannerModel* scannerModels() {
    return kModels;
}

const ScannerModel* findScannerModel(const char* upperName) {
    if (upperName == nullptr) return nullptr;
    for (const ScannerModel* m = kModels; m->name != nullptr; ++m)
        if (std::strcmp(m->name, upperName) == 0) return m;
    return nullptr;
}
