// The status line's word for audio input when too little decodes, in place of
// the hardware slicer's pin hint: no audio, audio too weak, or audio but no
// sync, for which the rates are probed once and the finding given as a warning.
#pragma once

#include <string>

// "noAudio", "weakAud" or "noSync " (7 characters each) for what came since the
// last call; null when the input is not audio.
const char* audioStatusWord();

// The warning for audio that gives no sync: what the probe found, or what to
// check. `raw` is true for a raw stream, whose rate is TRACKAUDIORATE.
std::string noSyncAdvice(bool found, int givenRate, int givenBits, int foundRate, int foundBits,
                         bool raw);

// The same for an IQ source, in its settings: TRACKIQRATE (`iqRate`), TRACKIQCENTER
// and TRACKCCFREQ (in Hz); the probe's finding is in discriminator-audio rates
// (`givenRate` the audio rate the set IQ rate gives).
std::string noSyncIqAdvice(bool found, double iqRate, double centerHz, double controlHz,
                           int givenRate, int givenBits, int foundRate, int foundBits);

// Forget the state (tests, a new run). `rawAudio`: the control channel is raw
// or live audio (TRACKAUDIO=-, udp:, alsa:), whose rate the advice then names.
void resetAudioStatus(bool rawAudio = false);
