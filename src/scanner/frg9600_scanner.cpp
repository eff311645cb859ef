/*
 * Packs seven frequency digits into the five-byte tune command kept in the channel record: 0x0A,
 * then two digits per byte, so 8510125 becomes 85 10 12 50 in hex, the last low nibble staying
 * zero.
 */
#include "scanner/scanner_models.h"
#include "scanner/tune_command.h"

FRG9600Scanner::FRG9600Scanner(ComPort* p, double rate) {
    tune::attachPort(*this, p, rate);
}

void FRG9600Scanner::buildTuneCommand(ChannelRecord& r) {
    if (!tune::startCommand(r)) return;
    using tune::bcd;
    const std::uint8_t frame[5] = {
        0x0A,
        static_cast<std::uint8_t>(bcd(r, 1) << 4 | bcd(r, 2)),
        static_cast<std::uint8_t>(bcd(r, 3) << 4 | bcd(r, 4)),
        static_cast<std::uint8_t>(bcd(r, 5) << 4 | bcd(r, 6)),
        static_cast<std::uint8_t>(bcd(r, 7) << 4),
    };
    tune::storeBytes(r, frame, sizeof frame);
}
