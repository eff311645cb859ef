#include "ui/decoder_status.h"

#include <cstdio>
#include <cstring>

#include "decode/dispatcher.h"
#include "decode/polarity.h"
#include "hw/edge_capture.h"
#include "input/audio_status.h"
#include "iq/iq_status.h"
#include "platform/console.h"
#include "startup/iq_settings.h"
#include "startup/settings.h"
#include "trunk/trunk_sys.h"
#include "ui/screen_layout.h"

Seconds statusStarted = 0;
Seconds lastQualityUpdate = 0;
std::uint32_t goodAtLastUpdate = 0;
int frameSyncShown = 0;

namespace {

bool labelsDrawn = false;  // statusStarted may be 0 itself in a replay from time 0

void drawLabels(const char* modelText) {
    statusStarted = now;
    lastQualityUpdate = now;
    goodAtLastUpdate = goodMessages;
    writeAt(1, 1, 2, "Flavor:");
    writeAt(1, 42, 7, modelText);
    writeAt(1, 33, 2, "Scanner:");
    writeAt(1, 53, 2, "Status: Please  Acc: Wait %");
}

void updateQuality() {
    setTextPosition(1, 61);
    double accuracy = 0.0;
    if (goodMessages > goodAtLastUpdate + 20) {
        accuracy = 100.0 * goodMessages / (static_cast<double>(goodMessages) + badMessages);
        if (accuracy > 80.0) {
            setTextColor(7);
            outText("Hi-Qual");
        } else {
            setTextColor(14);
            outText("DX Rcv ");
        }
    } else {
        std::uint16_t mask = slicerPinMask.load();
        bool movedBothWays = (statusSeenLow.load() & mask) && (statusSeenHigh.load() & mask);
        setTextColor(12);
        // Audio input has no pin: its own words say what the audio is doing.
        const char* audioWord = audioStatusWord();
        outText(audioWord ? audioWord : movedBothWays ? "sig?inv" : slicerPinHint);
        statusSeenLow.store(0);
        statusSeenHigh.store(0);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%5.1f", accuracy);
    setTextPosition(1, 74);
    outText(text);
    lastQualityUpdate = now;
    goodAtLastUpdate = goodMessages;
    if (dataLost > 1) {
        std::snprintf(text, sizeof text, "Data Lost %lu times!",
                      static_cast<unsigned long>(dataLost));
        const int length = static_cast<int>(std::strlen(text));
        writeAt(kDataLostRow, kDataLostLastColumn + 1 - length, kWarningColour, text);
    }
}

}  // namespace

void resetDecoderStatus() {
    labelsDrawn = false;
    forgetPolarityNotice();
    statusStarted = 0;
    lastQualityUpdate = 0;
    goodAtLastUpdate = 0;
}

void showDecoderStatus(const char* modelText) {
    if (!labelsDrawn) {
        labelsDrawn = true;
        drawLabels(modelText);
        return;
    }
    // Unsigned, as the refresh: a clock set back updates at once instead of freezing.
    if (static_cast<std::uint64_t>(now - lastQualityUpdate) >= 2) updateQuality();
    char name[32];
    std::snprintf(name, sizeof name, "%-*.*s", 19, 19, trunkSys ? systemTypeName : "Analyzing");
    writeAt(1, 9, 7, name);
    writeAt(1, 28, 7, "    ");
    redrawPolarityNotice();
}

void showAudioStandstill() {
    if (!labelsDrawn) return;
    const char* word = audioStatusWord();
    if (!word) return;
    writeAt(1, 61, 12, word);
    writeAt(1, 74, 12, "  0.0");
}

void showIqTuning() {
    // After the system's title, where the data-lost warning goes when there is one.
    constexpr int kTuningColumn = 66;
    if (!iqRunning.load() || dataLost > 1) return;
    const double offset = iqCarrierOffsetHz.load();
    const double ppm = iqPpmEstimate(offset, iqSettings.controlHz, iqSettings.ppm);
    char text[32];
    std::snprintf(text, sizeof text, "%+4.1fk%+6.1fppm", offset / 1000, ppm);
    writeAt(kHeaderRow, kTuningColumn, kNormalColour, text);
}
