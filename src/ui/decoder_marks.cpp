// The two marks the decoders put on the screen as they happen: the polarity word
// after an automatic flip, and the frame spinner of row 1.
#include "decode/dispatcher.h"
#include "decode/polarity.h"
#include "platform/console.h"
#include "ui/screen_layout.h"

void showPolarityWord(bool inverted) {
    writeAt(kPolarityRow, kPolarityColumn - 1, kHighlightColour,
            inverted ? " INVERT " : " NORMAL ");
}

void showFrameSpinner(char mark) {
    // In the colour of the moment, as ever.
    setTextPosition(kStatusRow, 51);
    consolePutChar(mark);
}
