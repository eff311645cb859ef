#include <cstdio>

#include "decode/dispatcher.h"
#include "decode/message_decoder.h"
#include "platform/console.h"
#include "trunk/trunk_sys.h"
#include "ui/decoder_status.h"
#include "ui/keys.h"

namespace {

void frameIndicatorOn() {
    if (frameIndicator) return;
    frameIndicator = 1;
    // The main loop writes the indicator again at its next look.
    frameSyncShown = currentDecoder() && currentDecoder()->frameSync ? 0 : 1;
}

void frameIndicatorOff() {
    if (!frameIndicator) return;
    frameIndicator = 0;
    setTextPosition(1, 51);
    setTextColor(7);
    outText("  ");
}

}  // namespace

const char* optionLetters() {
    static char letters[5];
    std::snprintf(letters, sizeof letters, "%c%c%c%c", seekNew ? 'N' : 'n', verbose ? 'V' : 'v',
                  delayMessages ? 'D' : 'd', frameIndicator ? 'F' : 'f');
    return letters;
}

void applyOptionLetters(const char* text) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case 'D':
                delayMessages = 2 * messagesPerSecond;
                break;
            case 'd':
                delayMessages = 0;
                break;
            case 'F':
                frameIndicatorOn();
                break;
            case 'f':
                frameIndicatorOff();
                break;
            case 'N':
                seekNew = 1;
                break;
            case 'n':
                seekNew = 0;
                break;
            case 'V':
                verbose = 1;
                break;
            case 'v':
                verbose = 0;
                break;
            default:
                break;
        }
    }
    showMainMenu(0);
}
