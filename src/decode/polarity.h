// The slicer polarity (slicerInvert): set from TRACKSLICERMODE, toggled by the
// slicer menu, flipped by a decoder that keeps seeing the sync inverted or
// finds it so. Every change goes through here.
#pragma once

// The menu's toggle: no message, the menu line shows the new state.
void togglePolarity();
// A decoder's own change: written as "INVERT" or "NORMAL" at the left end of the
// title bar of row 41. Does nothing when the polarity is already `invert`.
void decoderSetsPolarity(int invert);
// After a decoder's change, every status refresh writes the word again, so that a
// new system's header does not take it away. forgetPolarityNotice: none shown.
void redrawPolarityNotice();
void forgetPolarityNotice();

// The word itself, drawn by the screen (ui/decoder_marks.cpp) as the decoder
// flips, so that the word is there in the same pass.
void showPolarityWord(bool inverted);
