// The reading rules of the environment settings, applied by the start-up in its
// order, the settings file named by TRACKENV, the usage text, and the settings
// the program has on Linux beyond the radio ones.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "startup/linux_settings.h"

constexpr int kSettingSize = 64;  // 63 characters and the terminating zero

// Upper-cased copy of a setting's value, cut at 63 characters.
void upperCopy(const char* text, char (&out)[kSettingSize]);

// TRACKSCANPORT / TRACKSLICERPORT: 1 when unset or empty, "COM1".."COM4" (cut at
// the first colon, any case) give 1..4, anything else 0 (no port).
int portNumberFrom(const char* text);
int portRule(const std::string& text);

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

// TRACKFLAVOR and TRACKESK into the flavour detector; false (with the text of what
// is wrong) for a value that is none of the words.
bool flavourRules(std::string& error);

// 4800 when the program's own path contains "48", else 9600.
int bitRateFor(const char* argv0);

// Reads the TRACKENV file into the process environment; exits with status 1 when
// the file cannot be opened or read or is not a regular file of at most 64 MB, 33
// for a bad line.
void loadSettingsFile(const char* name);
// The file loaded, and the line that last set a name (0 for a name it did not set).
const std::string& settingsFileName();
int settingsFileLine(const std::string& name);

// The steps of loadSettingsFile: the NAME=value lines of the file in order, and all
// of them into the environment at once, later ones replacing earlier ones and what
// was there.
struct SettingsEntry {
    std::string text;  // NAME=value
    int line = 0;
};
enum class SettingsRead { Whole, BadLine, ReadError };
// Stops at a line with a blank, handed back in `bad`, or at a read error.
SettingsRead readSettingsLines(std::FILE* f, std::vector<SettingsEntry>& entries,
                               SettingsEntry& bad);
void addToEnvironment(const std::vector<SettingsEntry>& entries);

// The usage text in three pages, then exit status 1.
[[noreturn]] void printUsage(const char* argv0);
// --help: a short summary and where the full text is, exit status 0, no paging.
[[noreturn]] void printHelp(const char* argv0);
// --version: the version, exit status 0.
[[noreturn]] void printVersion();

// Start-up steps up to the settings file and the presence rules: any argument gives
// the usage text, argument 0 chooses the bit rate, TRACKENV
// is loaded, every setting is read into `settings` (startup/linux_settings.h), then
// NOEMERGENCY and TRACKDIGITAL apply.
void readSettings(int argc, char** argv);
