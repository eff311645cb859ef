// Helpers the model drivers share to build and store a channel's tune command
// from the fixed digit positions of its frequency text.
#pragma once

#include <cstdint>
#include <string_view>

#include "trunk/channel_record.h"

class ComPort;
class Scanner;

namespace tune {

// Digits D1 to D7 (100 MHz down to 100 Hz) of "ddd.dddd" at character 3.
constexpr int kDigitPositions[7] = {3, 4, 5, 7, 8, 9, 10};

// Character n (1 to 7) of the frequency, as written.
inline char digit(const ChannelRecord& r, int n) {
    return r.freqText[kDigitPositions[n - 1]];
}
// The same as a BCD digit: only its low four bits count, so a blank reads 0.
inline std::uint8_t bcd(const ChannelRecord& r, int n) {
    return static_cast<std::uint8_t>(digit(r, n) & 0x0F);
}

// Empties the command; true when the frequency text has a point, so a command can
// be built.
bool startCommand(ChannelRecord& r);
// Stores a text command, NUL-terminated, length 0 (cut to what the record holds).
void storeText(ChannelRecord& r, std::string_view text);
// Stores a binary command with its length.
void storeBytes(ChannelRecord& r, const std::uint8_t* bytes, int n);

// What every model constructor does first: take the port and set its rate.
void attachPort(Scanner& s, ComPort* port, double rate);

}  // namespace tune
