// The settings of call recording: where the recordings go, in which form, and
// the limits that keep a monitor that runs for weeks within its disk.
#pragma once

#include <cstdint>
#include <string>

enum class RecordFormat { Flac, Opus, Wav, Mp3, M4a };
// TRACKRECORDNAMES: the program's own names and sidecars, or trunk-recorder's.
enum class RecordNames { Callhound, TrunkRecorder };

struct RecordSettings {
    std::string voice;      // TRACKVOICE: the audio scanner's audio
    int voiceRate = 48000;  // TRACKVOICERATE: raw voice audio (pipe, UDP, sound card)
    std::string folder;     // TRACKRECORDDIR: empty, no recordings
    RecordFormat format = RecordFormat::Flac;  // TRACKRECORDFORMAT
    // TRACKRECORDGAP: audio left out after each tuning, while the scanner
    // settles on the new channel.
    std::int64_t gapUs = 200000;
    std::int64_t minUs = 1000000;    // TRACKRECORDMIN: shorter calls are dropped
    std::int64_t maxUs = 600000000;  // TRACKRECORDMAX: a longer call goes on in a new file
    int keepDays = 0;                // TRACKRECORDKEEP=Nd; 0 keeps every day
    std::uint64_t keepBytes = 0;     // TRACKRECORDKEEP=N[KMG]; 0 sets no size limit
    // TRACKRECORDCALLS=all: every call inside the IQ captures, not only the
    // followed one (and no TRACKVOICE: the calls come from the captures).
    bool everyCall = false;
    RecordNames names = RecordNames::Callhound;

    bool recording() const { return !folder.empty(); }
};

// Value of one setting (null when unset) into `s`; false with `error` naming
// the setting and what it takes.
bool recordSettingFrom(const char* variable, const char* value, RecordSettings& s,
                       std::string& error);

struct Settings;
// Every recording setting of the run. False with `error` for the first bad one;
// a voice source without a folder, or the reverse, is an error too.
bool readRecordSettings(const Settings& from, RecordSettings& s, std::string& error);

// "30d" (days, bytes 0) or "20G" (bytes, days 0; K, M, G or T); false for
// anything else.
bool keepLimitFrom(const char* text, int& days, std::uint64_t& bytes);

const char* formatExtension(RecordFormat f);
const char* formatName(RecordFormat f);
// The sound-file library's format code (0 without the library).
int soundFileFormat(RecordFormat f);
// Whether this build can write the form at this rate (M4A: FFmpeg installed).
bool formatAvailable(RecordFormat f, int sampleRate);
