// The receivers driven by plain text commands.
#include <cstring>
#include <string>

#include "scanner/scanner_models.h"
#include "scanner/tune_command.h"

namespace {
constexpr const char* kAR8000Startup[] = {"DD\r", "MD1\r", "AT0\r", "ST012500\r"};
constexpr const char* kAR8200Startup[] = {"AU1\r", "AT0\r", "ST012500\r"};
constexpr const char* kAR5000Startup[] = {"AU1\r", "AT0\r"};
constexpr const char* kAR2700Startup[] = {"AU0\r", "MD1\r", "AT0\r"};

// prefix, D1 to D7, suffix.
void storeDigits(ChannelRecord& r, const char* prefix, const char* suffix) {
    // The point is left out, so 851.0125 puts 8510125 between prefix and suffix.
    std::string text = prefix;
    for (int n = 1; n <= 7; ++n) text += tune::digit(r, n);
    text += suffix;
    tune::storeText(r, text);
}
}  // namespace

ARScanner::ARScanner(ComPort* p, double rate) {
    tune::attachPort(*this, p, rate);
}

// Works without a port too, since sendText returns at once on a null one.
void ARScanner::sendLines(std::span<const char* const> lines) {
    for (const char* line : lines) sendText(line);
}

// The digits count units of 100 Hz and the two zeros turn them into hertz: 851.0125 gives
// RF0851012500. Frequency text without a point leaves the command empty.
void ARScanner::buildTuneCommand(ChannelRecord& r) {
    if (tune::startCommand(r)) storeDigits(r, "RF0", "00\r");
}

void ARScanner::shutdown() {
    sendText("EX\r");
}

// The base constructor has already attached the port and set its rate, which the start-up lines
// need.
AR8000Scanner::AR8000Scanner(ComPort* p, double rate) : ARScanner(p, rate) {
    sendLines(kAR8000Startup);
}
AR8200Scanner::AR8200Scanner(ComPort* p, double rate) : ARScanner(p, rate) {
    sendLines(kAR8200Startup);
}
AR5000Scanner::AR5000Scanner(ComPort* p, double rate) : ARScanner(p, rate) {
    sendLines(kAR5000Startup);
}
AR2700Scanner::AR2700Scanner(ComPort* p, double rate) : ARScanner(p, rate) {
    sendLines(kAR2700Startup);
}

AR3000Scanner::AR3000Scanner(ComPort* p, double rate) : AR3000Scanner(p, rate, "N") {}

// Keeps the suffix pointer, not a copy, so the string must outlive the driver; the literals passed
// here do.
AR3000Scanner::AR3000Scanner(ComPort* p, double rate, const char* suffix) : suffix_(suffix) {
    tune::attachPort(*this, p, rate);
    sendText("12.5S");
}

void AR3000Scanner::buildTuneCommand(ChannelRecord& r) {
    if (!tune::startCommand(r)) return;
    const char* frequency = r.freqText + 3;
    // Skips the three characters before the digits and bounds the length, so a field without a NUL
    // is not overrun.
    std::string text(frequency, strnlen(frequency, sizeof r.freqText - 3));
    text += suffix_;
    tune::storeText(r, text);
}

AR3000AScanner::AR3000AScanner(ComPort* p, double rate) : AR3000Scanner(p, rate, "N\r") {}

KENWOODScanner::KENWOODScanner(ComPort* p, double rate) {
    tune::attachPort(*this, p, rate);
    sendText("MD4;");
}

// Makes eleven digits of hertz: 851.0125 gives FA00851012500 and the semicolon.
void KENWOODScanner::buildTuneCommand(ChannelRecord& r) {
    if (tune::startCommand(r)) storeDigits(r, "FA00", "00;");
}

BCScanner::BCScanner(ComPort* p, double rate) {
    tune::attachPort(*this, p, rate);
    sendText("KEY01\r");
}

// No zeros follow, so the number stays in units of 100 Hz: 851.0125 gives RF08510125.
void BCScanner::buildTuneCommand(ChannelRecord& r) {
    if (tune::startCommand(r)) storeDigits(r, "RF0", "\r");
}
