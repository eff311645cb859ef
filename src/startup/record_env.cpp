/*
 * Fills the recording settings from the environment, one name at a time, then checks that the
 * folder and the audio source come as a pair.
 */
#include <cstdlib>

#include "output/record_settings.h"

bool readRecordSettings(RecordSettings& s, std::string& error) {
    static const char* const kNames[] = {
        "TRACKVOICE",     "TRACKVOICERATE", "TRACKRECORDDIR", "TRACKRECORDFORMAT",
        "TRACKRECORDGAP", "TRACKRECORDMIN", "TRACKRECORDMAX", "TRACKRECORDKEEP",
    };
    // An unset name is passed on as null; the first refusal ends the reading.
    for (const char* name : kNames)
        if (!recordSettingFrom(name, std::getenv(name), s, error)) return false;
    if (s.recording() && s.voice.empty()) {
        error = "TRACKRECORDDIR=" + s.folder +
                ": recordings need TRACKVOICE, the audio scanner's audio";
        return false;
    }
    if (!s.recording() && !s.voice.empty()) {
        error = "TRACKVOICE=" + s.voice + ": name a folder for the recordings with TRACKRECORDDIR";
        return false;
    }
    return true;
}
