/*
 * Clears and fills the command held in a channel record; startCommand comes first, and the text
 * drivers store a command only when it returns true.
 */
#include "scanner/tune_command.h"

#include <cstring>

#include "hw/com_port.h"
#include "scanner/scanner.h"

namespace tune {

// Clearing comes before the test, so a record whose text has no point cannot keep an old command.
bool startCommand(ChannelRecord& r) {
    std::memset(r.tuneCommand, 0, sizeof r.tuneCommand);
    r.tuneCommandLength = 0;
    return std::memchr(r.freqText, '.', strnlen(r.freqText, sizeof r.freqText)) != nullptr;
}

void storeText(ChannelRecord& r, std::string_view text) {
    std::size_t n = text.size();
    if (n > sizeof r.tuneCommand - 1) n = sizeof r.tuneCommand - 1;
    std::memcpy(r.tuneCommand, text.data(), n);
    r.tuneCommand[n] = 0;
    // Zero tells sendCommand to stop at the NUL.
    r.tuneCommandLength = 0;
}

void storeBytes(ChannelRecord& r, const std::uint8_t* bytes, int n) {
    if (n > static_cast<int>(sizeof r.tuneCommand)) n = sizeof r.tuneCommand;
    std::memcpy(r.tuneCommand, bytes, n);
    r.tuneCommandLength = n;
}

void attachPort(Scanner& s, ComPort* port, double rate) {
    s.port = port;
    if (port != nullptr) port->setRate(rate);
}

}  // namespace tune
