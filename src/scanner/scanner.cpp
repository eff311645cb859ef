#include "scanner/scanner.h"

#include <cstdio>
#include <cstring>

#include "hw/com_port.h"
#include "scanner/scanner_view.h"
#include "startup/settings.h"

Scanner::Scanner() = default;

Scanner::~Scanner() = default;

void Scanner::setVolume(int) {}

void Scanner::setSquelch(int) {}

void Scanner::shutdown() {}

void Scanner::sendTune(const ChannelRecord& r) {
    sendCommand(r);
}

void Scanner::poll() {}

void Scanner::setParkFrequency(double mhz) {
    // Bounded: a frequency of 10 GHz or more would not fit the record's text.
    std::snprintf(parkChannel.freqText, sizeof parkChannel.freqText, "cdv%8.4lf", mhz);
    parkChannel.frequencyHz = frequencyTextHz(parkChannel.freqText);
    buildTuneCommand(parkChannel);
    parkEnabled = 1;
}

void Scanner::park() {
    if (parkEnabled) sendTune(parkChannel);
    current = nullptr;
}

void Scanner::selectChannel(ChannelRecord* next) {
    poll();
    if (next == current) return;
    if (current != nullptr) scannerView().scannerMarker(*current, false);
    if (next != nullptr) {
        if (next->hasTuneCommand()) {
            scannerView().scannerMarker(*next, true);
            sendTune(*next);
        }
        current = next;
        return;
    }
    if (parkEnabled) sendTune(parkChannel);
    current = nullptr;
}

void Scanner::sendCommand(const ChannelRecord& r) {
    if (port == nullptr) return;
    if (r.tuneCommandLength != 0) {
        int n = r.tuneCommandLength;
        if (n > static_cast<int>(sizeof r.tuneCommand)) n = sizeof r.tuneCommand;
        sendBytes(r.tuneCommand, n);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(r.tuneCommand);
    sendBytes(r.tuneCommand, static_cast<int>(strnlen(text, sizeof r.tuneCommand)));
}

void Scanner::sendText(const char* text) {
    if (port == nullptr || text == nullptr) return;
    for (; *text != 0; ++text) port->sendByte(static_cast<std::uint8_t>(*text));
}

void Scanner::sendBytes(const std::uint8_t* bytes, int n) {
    if (port == nullptr) return;
    for (int i = 0; i < n; ++i) port->sendByte(bytes[i]);
}

void pollScanner() {
    if (scanner) scanner->poll();
}
