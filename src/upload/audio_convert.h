// The audio a server takes, made from a recording once: an M4A (AAC, through
// FFmpeg) or an MP3 (through libsndfile's LAME) beside the recording, shared
// by every server that wants it.
#pragma once

#include <string>

// The path of the recording in the form `extension` ("m4a", "mp3"), made if it
// is not there yet; empty with `error` when it cannot be.
std::string audioAs(const std::string& recording, const std::string& extension, std::string& error);
