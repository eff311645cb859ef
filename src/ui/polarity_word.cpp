#include "decode/polarity.h"
#include "ui/screen_layout.h"

void showPolarityWord(bool inverted) {
    writeAt(kPolarityRow, kPolarityColumn - 1, kHighlightColour,
            inverted ? " INVERT " : " NORMAL ");
}
