/*
 * Drives CI-V receivers from a table of models: each CivModel holds the address, the tune command
 * and the frames sent at startup and at closing. The constructor attaches the port and then sends
 * the startup frames in order, buildTuneCommand stores a tuning frame in a channel record, and
 * shutdown sends the closing frame.
 */
#include <string_view>

#include "scanner/scanner_models.h"
#include "scanner/tune_command.h"

using namespace std::string_view_literals;

namespace {
// The address stands both in its own field, used for tuning frames, and as the third byte of each
// fixed frame; the two must agree.
constexpr CivModel kR10{0x52, 0x05, {"\xFE\xFE\x52\xE0\x06\x05\x02\xFD"sv}, {}};
constexpr CivModel kR8500{0x4A, 0x05, {"\xFE\xFE\x4A\xE0\x06\x05\x02\xFD"sv}, {}};
constexpr CivModel kR7100{0x34, 0x05, {"\xFE\xFE\x34\xE0\x06\x05\x02\xFD"sv}, {}};
constexpr CivModel kR7000{0x08, 0x05, {"\xFE\xFE\x08\xE0\x06\x05\x02\xFD"sv}, {}};
// The sv suffix matters: these frames contain a zero byte, and a view built from a plain char
// pointer would end there.
constexpr CivModel kOptocom{
    0x80,
    0x00,
    {"\xFE\xFE\x80\xE0\x7F\x18\x00\xFD"sv, "\xFE\xFE\x80\xE0\x01\x05\xFD"sv},
    "\xFE\xFE\x80\xE0\x7F\x18\x01\xFD"sv};
constexpr CivModel kOpto{0x80,
                         0x00,
                         {"\xFE\xFE\x80\xE0\x7F\x02\xFD"sv, "\xFE\xFE\x80\xE0\x01\x05\xFD"sv},
                         "\xFE\xFE\x80\xE0\x7F\x01\xFD"sv};
}  // namespace

CivScanner::CivScanner(ComPort* p, double rate, const CivModel& model) : model_(model) {
    tune::attachPort(*this, p, rate);
    for (std::string_view frame : model_.startup)
        sendBytes(reinterpret_cast<const std::uint8_t*>(frame.data()),
                  static_cast<int>(frame.size()));
}

void CivScanner::buildTuneCommand(ChannelRecord& r) {
    // When startCommand returns false the record gets no frame from here.
    if (!tune::startCommand(r)) return;
    using tune::bcd;
    // Frequency in BCD, least significant byte first, from 10 Hz up to 1 GHz.
    const std::uint8_t frame[11] = {
        0xFE,
        0xFE,
        model_.address,
        0xE0,
        model_.tuneCommand,
        0x00,
        static_cast<std::uint8_t>(bcd(r, 6) << 4 | bcd(r, 7)),
        static_cast<std::uint8_t>(bcd(r, 4) << 4 | bcd(r, 5)),
        static_cast<std::uint8_t>(bcd(r, 2) << 4 | bcd(r, 3)),
        bcd(r, 1),
        0xFD,
    };
    // If bcd gives 1 5 5 2 5 0 0 for positions 1 to 7, the data bytes are 00 00 25 55 01, which is
    // 155.25 MHz.
    tune::storeBytes(r, frame, sizeof frame);
}

void CivScanner::shutdown() {
    sendBytes(reinterpret_cast<const std::uint8_t*>(model_.closing.data()),
              static_cast<int>(model_.closing.size()));
}

R10Scanner::R10Scanner(ComPort* p, double rate) : CivScanner(p, rate, kR10) {}
R8500Scanner::R8500Scanner(ComPort* p, double rate) : CivScanner(p, rate, kR8500) {}
R7100Scanner::R7100Scanner(ComPort* p, double rate) : CivScanner(p, rate, kR7100) {}
R7000Scanner::R7000Scanner(ComPort* p, double rate) : CivScanner(p, rate, kR7000) {}
OPTOScanner::OPTOScanner(ComPort* p, double rate) : CivScanner(p, rate, kOpto) {}
OPTOCOMScanner::OPTOCOMScanner(ComPort* p, double rate) : CivScanner(p, rate, kOptocom) {}
