/*
 * Turns setting texts into the values the program runs on. The parsing functions take plain text
 * and touch no globals, which lets the setting checks share them; the rule functions feed them
 * from the settings object and store the results in the program-wide variables. readSettings
 * drives the first part of start-up and must run before any rule, because it fills that object.
 */
#include "startup/settings_rules.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/flavour.h"
#include "startup/linux_settings.h"
#include "startup/settings.h"

void upperCopy(const char* text, char (&out)[kSettingSize]) {
    int i = 0;
    // Null gives an empty string. The cast matters because toupper is undefined for negative char
    // values.
    if (text)
        for (; text[i] && i < kSettingSize - 1; ++i)
            out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    out[i] = '\0';
}

int portNumberFrom(const char* text) {
    if (!text || !*text) return 1;
    char buf[kSettingSize];
    upperCopy(text, buf);
    // "com2:9600" is cut to COM2 and gives 2.
    if (char* colon = std::strchr(buf, ':')) *colon = '\0';
    static const char* const names[] = {"COM1", "COM2", "COM3", "COM4"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(buf, names[i]) == 0) return i + 1;
    return 0;
}

int portRule(const std::string& text) {
    return portNumberFrom(text.c_str());
}

int baudFrom(const char* text) {
    if (!text || !*text) return 0;
    // Reading stops at the first character that is no digit, so "9600,N" gives 9600.
    long rate = std::strtol(text, nullptr, 10);
    static const long accepted[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (long a : accepted)
        if (rate == a) return static_cast<int>(a);
    return 0;
}

int baudRule() {
    return baudFrom(settings.trackScanBaud.c_str());
}

bool parkFrom(const char* text, double* mhz) {
    if (!text || !*text) return false;
    double f = 0.0;
    // Written as a negated comparison so that NaN is refused too; *mhz stays untouched on failure.
    if (std::sscanf(text, "%lf", &f) != 1 || !(f > 1.0)) return false;
    *mhz = f;
    return true;
}

bool parkRule() {
    double f = 0.0;
    // A refused value leaves the frequency and the flag as they were.
    if (parkFrom(settings.trackScanPark.c_str(), &f)) {
        parkFrequency = f;
        parkFrequencySet = true;
    }
    return parkFrequencySet;
}

PinChoice pinFrom(const char* text) {
    char buf[kSettingSize];
    upperCopy(text, buf);
    if (std::strcmp(buf, "CTS") == 0) return {0x10, "wantCTS"};
    if (std::strcmp(buf, "DSR") == 0) return {0x20, "wantDSR"};
    if (std::strcmp(buf, "DCD") == 0) return {0x80, "wantDCD"};
    // Unset or unknown text gets the CTS mask too, but its hint is spelt differently from the one
    // for an explicit CTS.
    return {0x10, "WantCTS"};
}

void pinRule() {
    PinChoice p = pinFrom(settings.trackSlicerPin.c_str());
    slicerPinMask.store(p.mask);
    slicerPinHint = p.hint;
}

int modeFrom(const char* text) {
    char buf[kSettingSize];
    upperCopy(text, buf);
    return std::strcmp(buf, "INVERT") == 0 ? 1 : 0;
}

void modeRule() {
    slicerInvert = modeFrom(settings.trackSlicerMode.c_str());
}

void scanTypeRule() {
    upperCopy(settings.trackScan.c_str(), scanTypeEnv);
}

void presenceRules() {
    // Works one way only: an absent variable leaves the global at its present value.
    if (settings.noEmergency) emergencyProcessing = 0;
    if (settings.trackDigital) allowDigital = 1;
}

// The caller must pass an empty error, since the result is judged by it. When both values are
// wrong, the text for TRACKESK replaces the one for TRACKFLAVOR.
bool flavourRules(std::string& error) {
    auto is = [](const std::string& v, const char* word) {
        return strcasecmp(v.c_str(), word) == 0;
    };
    FlavourChoice flavour = FlavourChoice::Auto;
    if (is(settings.flavour, "standard"))
        flavour = FlavourChoice::Standard;
    else if (is(settings.flavour, "ea"))
        flavour = FlavourChoice::Ea;
    else if (!settings.flavour.empty() && !is(settings.flavour, "auto"))
        error = "TRACKFLAVOR=" + settings.flavour + ": auto, standard or ea";
    KeyChoice key = KeyChoice::Auto;
    if (is(settings.systemKey, "on"))
        key = KeyChoice::On;
    else if (is(settings.systemKey, "off"))
        key = KeyChoice::Off;
    else if (!settings.systemKey.empty() && !is(settings.systemKey, "auto"))
        error = "TRACKESK=" + settings.systemKey + ": auto, on or off";
    flavourDetector.configure(flavour, key);
    return error.empty();
}

int bitRateFor(const char* argv0) {
    // The match may fall anywhere in the path, a folder name included.
    return argv0 && std::strstr(argv0, "48") ? 4800 : 9600;
}

void readSettings(int argc, char** argv) {
    const char* self = argc > 0 && argv[0] ? argv[0] : "callhound";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) printHelp(self);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) printVersion();
    // None of the three print functions returns, so anything below runs without arguments only.
    if (argc > 1) printUsage(self);
    bitRate = bitRateFor(self);
    // Asked for directly, because the file it names must be loaded before the settings object is
    // filled.
    const char* env = environmentValue("TRACKENV");
    if (env && *env) loadSettingsFile(env);
    // Everything else is read once, now that the file is in the environment.
    readLinuxSettings();
    presenceRules();
    std::string error;
    if (!flavourRules(error)) {
        std::printf("%s\n", error.c_str());
        std::exit(1);
    }
}
