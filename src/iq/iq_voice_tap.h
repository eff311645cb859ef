// The IQ receiver's call audio for the recordings (TRACKVOICE=iq): the
// receiver's thread (or the main loop, for a recording replayed) hands each
// block of the followed call's audio here; the recorder takes it on the main
// thread as it takes any live voice audio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class VoiceSource;
struct Settings;

// Receiver side: a block of call audio, kept only while a recorder listens.
void iqVoiceTapPut(const float* samples, std::size_t count);

// The voice source of TRACKVOICE=iq, at the IQ receiver's audio rate. Null
// with `error` when TRACKSCAN=IQ and a usable TRACKIQ are not both set.
std::unique_ptr<VoiceSource> makeIqVoiceSource(const Settings& settings, std::string& error);
