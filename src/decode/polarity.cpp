#include "decode/polarity.h"

#include "platform/console.h"
#include "startup/settings.h"

void togglePolarity() {
    slicerInvert = !slicerInvert;
}

void decoderSetsPolarity(int invert) {
    if ((slicerInvert & 1) == (invert & 1)) return;
    slicerInvert = invert & 1;
    setTextPosition(1, 65);
    consolePrint("%s", slicerInvert ? "INVERT" : "NORMAL");
}
