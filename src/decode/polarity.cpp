#include "decode/polarity.h"

#include "startup/settings.h"

void togglePolarity() {
    slicerInvert = !slicerInvert;
}

namespace {
bool decoderFlipped = false;
}  // namespace

void decoderSetsPolarity(int invert) {
    if ((slicerInvert & 1) == (invert & 1)) return;
    slicerInvert = invert & 1;
    decoderFlipped = true;
    redrawPolarityNotice();
}

void redrawPolarityNotice() {
    if (!decoderFlipped) return;
    showPolarityWord(slicerInvert != 0);
}

void forgetPolarityNotice() {
    decoderFlipped = false;
}
