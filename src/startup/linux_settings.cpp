#include <cstdlib>
#include <cstring>
#include <string>

#include "startup/settings_rules.h"

std::string edgeFileName;
std::string recordFileName;
bool replayRealtime = false;
bool headless = false;
std::string screenDumpFileName;
std::string keysFileName;
std::string msgLogFileName;
std::string audioSpec;

namespace {

// A path or device as given; empty when unset.
std::string pathSetting(const char* variable) {
    const char* v = std::getenv(variable);
    return v ? std::string(v) : std::string();
}

}  // namespace

void readLinuxSettings() {
    char word[kSettingSize];
    edgeFileName = pathSetting("TRACKEDGES");
    recordFileName = pathSetting("TRACKRECORD");
    readSetting("TRACKREPLAY", word);
    replayRealtime = std::strcmp(word, "REALTIME") == 0;

    readSetting("TRACKSCREEN", word);
    headless = std::strcmp(word, "NONE") == 0;
    screenDumpFileName = pathSetting("TRACKSCREENDUMP");
    keysFileName = pathSetting("TRACKKEYS");
    msgLogFileName = pathSetting("TRACKMSGLOG");
    audioSpec = pathSetting("TRACKAUDIO");
}
