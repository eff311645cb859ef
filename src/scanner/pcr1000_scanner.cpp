/*
 * Drives the radio with newline-terminated text commands. The constructor attaches the port,
 * switches both ends to the chosen rate, sends the remaining setup lines and then the current
 * volume and squelch. Tuning text is only built and stored in the channel record here.
 */
#include <cstdio>
#include <string>

#include "hw/com_port.h"
#include "scanner/scanner_models.h"
#include "scanner/tune_command.h"

namespace {
struct RateCommand {
    double rate;
    const char* command;
};
constexpr RateCommand kRateCommands[] = {
    {300.0, "G100\n"},  {1200.0, "G101\n"},  {4800.0, "G102\n"},
    {9600.0, "G103\n"}, {19200.0, "G104\n"}, {38400.0, "G105\n"},
};
constexpr const char* kAfterRate[] = {"G300\n", "J4501\n", "J4600\n", "J4700\n", "J5100\n"};

// Only an exact match counts: 9600 selects G103, while an unlisted rate such as 2400 falls back to
// the last row, 38400.
const RateCommand& rateCommand(double requested) {
    for (const RateCommand& c : kRateCommands)
        if (c.rate == requested) return c;
    return kRateCommands[5];
}
}  // namespace

double PCR1000Scanner::negotiatedRate(double requested) {
    return rateCommand(requested).rate;
}

PCR1000Scanner::PCR1000Scanner(ComPort* p, double rate) {
    // The radio powers up at 9600 bit/s; it is told the new rate at that rate.
    tune::attachPort(*this, p, 9600.0);
    sendText("H101\n");
    const RateCommand& c = rateCommand(rate);
    sendText(c.command);
    // No byte may go out between the rate command and the switch.
    if (port != nullptr) port->setRate(c.rate);
    for (const char* line : kAfterRate) sendText(line);
    setVolume(volume);
    setSquelch(squelch);
}

void PCR1000Scanner::buildTuneCommand(ChannelRecord& r) {
    if (!tune::startCommand(r)) return;
    std::string text = "K00";
    // With digits 8510125 the finished text is "K00851012500050200" and a newline.
    for (int n = 1; n <= 7; ++n) text += tune::digit(r, n);
    text += "00050200\n";
    tune::storeText(r, text);
}

void PCR1000Scanner::setVolume(int level) {
    char text[8];
    // The mask keeps the value to two hex digits, so the text is six characters plus the
    // terminator and fits the buffer; 255 gives "ff", and 256 wraps to "00".
    std::snprintf(text, sizeof text, "J40%02x\n", level & 0xFF);
    sendText(text);
}

void PCR1000Scanner::setSquelch(int level) {
    char text[8];
    std::snprintf(text, sizeof text, "J41%02x\n", level & 0xFF);
    sendText(text);
}

void PCR1000Scanner::shutdown() {
    sendText("H100\n");
}
