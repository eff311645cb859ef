#include "decode/polarity.h"

#include "platform/console.h"
#include "startup/settings.h"
#include "ui/screen_layout.h"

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
    writeAt(kPolarityRow, kPolarityColumn - 1, kHighlightColour,
            slicerInvert ? " INVERT " : " NORMAL ");
}

void forgetPolarityNotice() {
    decoderFlipped = false;
}
