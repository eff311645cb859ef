/*
 * Turns the settings in the environment into warning texts and changes nothing itself.
 * settingWarnings makes two passes: the known settings go through a table of check functions, then
 * the whole environment is searched for TRACK names that no row knows, each offered the closest
 * known name. Several checks call the same parsing functions the start-up rules use, so both agree
 * on what is accepted. It relies on the settings file being loaded beforehand, since values come
 * from the live environment and line numbers from that file's record.
 */
#include "startup/setting_checks.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/text_safety.h"
#include "scanner/scanner.h"
#include "startup/linux_settings.h"
#include "startup/settings_rules.h"

extern char** environ;

namespace {

// Compares whole words without regard to case, so "cts" matches CTS but "CTS1" does not.
bool isAny(const std::string& value, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (strcasecmp(value.c_str(), w) == 0) return true;
    return false;
}

std::string scanCheck(const std::string& value) {
    char upper[kSettingSize];
    // The same upper-casing and 63-character cut that scanTypeRule applies, so the model looked up
    // here is the one start-up will see.
    upperCopy(value.c_str(), upper);
    if (findScannerModel(upper)) return {};
    std::string names;
    // The model table ends at an entry with a null name.
    for (const ScannerModel* m = scannerModels(); m->name; ++m)
        names += std::string(names.empty() ? "" : ", ") + m->name;
    return "not a scanner model; AR8000 is used (accepted: " + names + ")";
}

std::string portCheck(const std::string& value) {
    // portNumberFrom gives 0 for NONE and for device paths as well as for mistakes, so those two
    // are let through separately: "com3" gives 3 and passes, "/dev/ttyUSB0" passes on its slash,
    // "COM5" draws the warning.
    if (portNumberFrom(value.c_str()) != 0 || isAny(value, {"NONE"}) || value[0] == '/') return {};
    return "not a port; no port is used (accepted: COM1 to COM4, a device such as /dev/ttyUSB0, "
           "or NONE)";
}

std::string baudCheck(const std::string& value) {
    // baudFrom gives 0 for a rate outside its list, such as 14400.
    if (baudFrom(value.c_str()) != 0) return {};
    return "not a rate offered; the scanner model's own rate is used (accepted: 300, 1200, 2400, "
           "4800, 9600, 19200, 38400, 57600, 115200)";
}

std::string parkCheck(const std::string& value) {
    // Needed only because parkFrom writes its result somewhere; the value is dropped.
    double mhz = 0;
    if (parkFrom(value.c_str(), &mhz)) return {};
    return "not a frequency in MHz above 1; the scanner is not parked (example: 854.0000)";
}

std::string pinCheck(const std::string& value) {
    // pinFrom answers an unknown word with the CTS mask, so its result cannot show a mistake. The
    // words are repeated here and must stay in step with the ones it compares.
    if (isAny(value, {"CTS", "DSR", "DCD"})) return {};
    return "not a pin; CTS is used (accepted: CTS, DSR, DCD)";
}

std::string modeCheck(const std::string& value) {
    // modeFrom gives 0 both for NORMAL and for an unknown word, hence the separate list.
    if (isAny(value, {"NORMAL", "INVERT"})) return {};
    return "not a mode; NORMAL is used (accepted: NORMAL, INVERT)";
}

std::string replayCheck(const std::string& value) {
    if (isAny(value, {"REALTIME"})) return {};
    return "not understood; recordings are read as fast as they decode (accepted: REALTIME)";
}

std::string screenCheck(const std::string& value) {
    if (isAny(value, {"NONE"})) return {};
    return "not understood; the terminal is used where there is one (accepted: NONE)";
}

std::string hamlibModelCheck(const std::string& value) {
    // strtol gives 0 for text that does not begin with a number, so words are refused along with
    // zero and negatives.
    if (std::strtol(value.c_str(), nullptr, 10) > 0) return {};
    return "not a Hamlib rig model number; 2 (rigctld over the network) is used (accepted: a "
           "number that rigctl -l lists)";
}

// Only their presence counts, which a value of 0 or "no" belies.
std::string presenceCheck(const std::string& value) {
    if (!isAny(value, {"0", "NO", "OFF", "FALSE"})) return {};
    return "only its presence counts: it is on all the same (remove it to switch it off)";
}

struct ValueCheck {
    const char* name;
    std::string (*check)(const std::string& value);
};

// A setting without an entry here gets no value warning from settingValueWarning.
constexpr ValueCheck kChecks[] = {
    {"TRACKSCAN", scanCheck},       {"TRACKSCANPORT", portCheck},
    {"TRACKSLICERPORT", portCheck}, {"TRACKSCANBAUD", baudCheck},
    {"TRACKSCANPARK", parkCheck},   {"TRACKSLICERPIN", pinCheck},
    {"TRACKSLICERMODE", modeCheck}, {"TRACKREPLAY", replayCheck},
    {"TRACKSCREEN", screenCheck},   {"TRACKHAMLIBMODEL", hamlibModelCheck},
    {"NOEMERGENCY", presenceCheck}, {"TRACKDIGITAL", presenceCheck},
};

// Edits (insert, delete, change, swap of neighbours) from one name to the other.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] holds the fewest edits that turn the first i characters of a into the first j of b.
    // Row and column 0 stand for an empty prefix, where the only way is to insert or delete every
    // character.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two neighbours swapped cost one edit instead of two changes: TRAKCSCAN is 1 away
            // from TRACKSCAN, reached from d[3][3] = 0 once both K and C are covered.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

bool knownName(const std::string& name) {
    int count = 0;
    const SettingRow* rows = settingRows(count);
    for (int i = 0; i < count; ++i)
        if (name == rows[i].name) return true;
    return false;
}

// "TRACKSCANBAUD=14400" or, from the settings file, "env.txt line 3: TRACKSCANBAUD=14400".
std::string given(const std::string& name, const std::string* value) {
    std::string text = visibleText(name);
    if (value) text += "=" + visibleText(*value);
    // Looked up by the raw name, not the visible text. 0 means the file did not set it, and the
    // place is then left out.
    const int line = settingsFileLine(name);
    if (line > 0)
        text = visibleText(settingsFileName()) + " line " + std::to_string(line) + ": " + text;
    return text;
}

}  // namespace

std::string settingValueWarning(const std::string& name, const std::string& value) {
    for (const ValueCheck& c : kChecks)
        if (name == c.name) return c.check(value);
    return {};
}

std::string nearestSettingName(const std::string& name) {
    int count = 0;
    const SettingRow* rows = settingRows(count);
    std::string best;
    std::size_t bestDistance = 3;  // a slip or two; further is another word
    std::string upper = name;
    // Known names are compared in upper case, so a name wrong only in its case has distance 0.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < count; ++i) {
        const std::size_t d = editDistance(upper, rows[i].name);
        // Strictly less, so at most two edits count and the earlier row wins a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = rows[i].name;
        }
    }
    return best;
}

std::vector<std::string> settingWarnings() {
    std::vector<std::string> warnings;
    int count = 0;
    const SettingRow* rows = settingRows(count);
    for (int i = 0; i < count; ++i) {
        const char* v = environmentValue(rows[i].name);
        // An empty value counts as none and is not checked.
        if (!v || !*v) continue;
        const std::string value = v;
        const std::string why = settingValueWarning(rows[i].name, value);
        if (!why.empty()) warnings.push_back(given(rows[i].name, &value) + ": " + why);
    }
    // Names that look like ours but are not: a typing slip goes unnoticed otherwise.
    std::vector<std::string> unknown;
    // Unknown names cannot be asked for one by one, so the environment array itself is walked.
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        const std::string name(*e, static_cast<std::size_t>(eq - *e));
        // rfind from position 0 matches only at the start of the name. Other programs' variables
        // are passed over, and so is a misspelt NOEMERGENCY.
        if (name.rfind("TRACK", 0) != 0 || knownName(name)) continue;
        // The value is left out: a misspelt TRACKMQTTPASSWORD would otherwise put the password
        // into the warning.
        std::string text = given(name, nullptr) + " is not a setting of callhound";
        const std::string near = nearestSettingName(name);
        text += near.empty() ? " (see callhound --help)" : " (did you mean " + near + "?)";
        unknown.push_back(text);
    }
    // The environment has no useful order, so these are sorted for a steady output; the value
    // warnings before them keep the order of the rows.
    std::sort(unknown.begin(), unknown.end());
    warnings.insert(warnings.end(), unknown.begin(), unknown.end());
    return warnings;
}
