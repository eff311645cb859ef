// The reading rules of the environment settings, applied by the start-up in its
// order, the settings file named by TRACKENV, the usage text, and the settings
// the program has on Linux beyond the radio ones.
#pragma once

#include <cstdint>
#include <string>

constexpr int kSettingSize = 64;  // 63 characters and the terminating zero

// Upper-cased copy of a variable's value, cut at 63 characters; empty when unset.
// Returns true when the variable is set and not empty.
bool readSetting(const char* variable, char (&out)[kSettingSize]);
// The same for a text already in hand.
void upperCopy(const char* text, char (&out)[kSettingSize]);

// TRACKSCANPORT / TRACKSLICERPORT: 1 when unset or empty, "COM1".."COM4" (cut at
// the first colon, any case) give 1..4, anything else 0 (no port).
int portNumberFrom(const char* text);
int portRule(const char* variable);

// TRACKSCANBAUD: an accepted rate, or 0 for the scanner model's default.
int baudFrom(const char* text);
int baudRule();

// TRACKSCANPARK: true, with the frequency in MHz, for one number above 1.0.
bool parkFrom(const char* text, double* mhz);
// Sets parkFrequency and parkFrequencySet; returns parkFrequencySet.
bool parkRule();

// TRACKSLICERPIN: sets slicerPinMask and slicerPinHint.
struct PinChoice {
    std::uint8_t mask;
    const char* hint;
};
PinChoice pinFrom(const char* text);
void pinRule();

// TRACKSLICERMODE: sets slicerInvert (1 for INVERT, else 0).
int modeFrom(const char* text);
void modeRule();

// TRACKSCAN copied into scanTypeEnv, upper-cased (the model table picks the class).
void scanTypeRule();

// NOEMERGENCY and TRACKDIGITAL: only their presence counts.
void presenceRules();

// 4800 when the program's own path contains "48", else 9600.
int bitRateFor(const char* argv0);

// Reads the TRACKENV file into the process environment; exits with status 1 when
// the file cannot be opened, 33 for a bad line.
void loadSettingsFile(const char* name);

// The usage text in three pages, then exit status 1.
[[noreturn]] void printUsage(const char* argv0);

// Start-up steps up to the settings file and the presence rules: any argument gives
// the usage text, argument 0 chooses the bit rate, TRACKENV is loaded, NOEMERGENCY
// and TRACKDIGITAL are read, then the Linux settings below.
void readSettings(int argc, char** argv);

// Linux settings. Paths are kept exactly as given; keywords are matched without
// regard to case.
extern std::string edgeFileName;        // TRACKEDGES: recorded edges to decode
extern std::string recordFileName;      // TRACKRECORD: every sample decoded is appended
extern bool replayRealtime;             // TRACKREPLAY=REALTIME paces file sources as live
extern bool headless;                   // TRACKSCREEN=NONE
extern std::string screenDumpFileName;  // TRACKSCREENDUMP
extern std::string keysFileName;        // TRACKKEYS
extern std::string msgLogFileName;      // TRACKMSGLOG
extern std::string audioSpec;           // TRACKAUDIO

void readLinuxSettings();
