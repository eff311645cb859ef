// TRACKRECORDDIR: the recorder on the event bus. It follows the audio scanner
// (tuned, parked), takes a call that starts on the channel the scanner is on,
// and names each ended call's recording in its call-end event.
#pragma once

#include <string>

class Recorder;
class EveryCallRecorder;
struct Settings;

// From the settings; false with `error` naming the bad setting. Nothing to do
// (and true) without TRACKRECORDDIR. `fileReplay`: the control channel comes
// from a file read as fast as it goes; `stdinTaken`: TRACKAUDIO is "-".
// Opened by app/outputs.h with the other outputs.
bool startCallRecording(const Settings& settings, bool fileReplay, bool stdinTaken,
                        std::string& error);
// Every main-loop pass.
void callRecordingPass();
// Ends the call being recorded and writes everything (the exit clean-up, once
// the last system has ended its calls).
void stopCallRecording();
// The running recorder, or null.
Recorder* callRecorder();
// The recorder of every call (TRACKRECORDCALLS=all), or null.
EveryCallRecorder* everyCallRecorder();
