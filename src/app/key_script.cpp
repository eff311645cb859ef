#include "app/key_script.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/console.h"
#include "platform/input_file.h"

namespace {

struct NamedKey {
    const char* name;
    int code;
    bool extended;
};

constexpr NamedKey kNames[] = {
    {"Esc", 27, false},
    {"Enter", 13, false},
    {"Tab", 9, false},
    {"Backspace", 8, false},
    {"Space", ' ', false},
    {"Up", scan::kUp, true},
    {"Down", scan::kDown, true},
    {"Left", scan::kLeft, true},
    {"Right", scan::kRight, true},
    {"Insert", scan::kInsert, true},
    {"Delete", scan::kDelete, true},
    {"Home", scan::kHome, true},
    {"End", scan::kEnd, true},
};

}  // namespace

bool parseKeyName(const std::string& name, ScriptedKey* key) {
    if (name.size() == 1) {
        key->code = static_cast<unsigned char>(name[0]);
        key->extended = false;
        return true;
    }
    for (const NamedKey& k : kNames)
        if (strcasecmp(name.c_str(), k.name) == 0) {
            key->code = k.code;
            key->extended = k.extended;
            return true;
        }
    return false;
}

bool KeyScript::parse(const std::string& text) {
    keys_.clear();
    next_ = 0;
    error_.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
        const char* p = line.c_str() + start;
        char* end = nullptr;
        double at = std::strtod(p, &end);
        ScriptedKey key;
        key.at = at;
        // One blank separates the time from the key, so a blank can be a key itself.
        bool ok = end != p && at >= 0 && (*end == ' ' || *end == '\t');
        if (ok) {
            std::string rest(end + 1);
            if (!parseKeyName(rest, &key)) {
                std::size_t k = rest.find_first_not_of(" \t");
                std::size_t e = rest.find_last_not_of(" \t");
                ok = k != std::string::npos && parseKeyName(rest.substr(k, e - k + 1), &key);
            }
        }
        if (!ok) {
            error_ = line;
            keys_.clear();
            return false;
        }
        keys_.push_back(key);
    }
    // Keys at equal times keep the order of the file.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at < b.at; });
    return true;
}

bool KeyScript::load(const std::string& fileName) {
    InputFile in = openInputFile(fileName.c_str(), kKeyScriptLimit);
    if (!in.file) {
        error_ = inputFileProblem(fileName.c_str(), in, kKeyScriptLimit);
        return false;
    }
    std::string text;
    char buffer[65536];
    std::size_t n;
    // Never more than the limit, should the file grow while it is read.
    while (text.size() <= kKeyScriptLimit &&
           (n = std::fread(buffer, 1, sizeof buffer, in.file)) > 0)
        text.append(buffer, n);
    std::fclose(in.file);
    if (text.size() > kKeyScriptLimit) {
        in.status = InputFile::Status::TooLarge;
        error_ = inputFileProblem(fileName.c_str(), in, kKeyScriptLimit);
        return false;
    }
    if (parse(text)) return true;
    error_ = fileName + ": bad line: " + error_;
    return false;
}

int KeyScript::play(double elapsed) {
    int pushed = 0;
    while (next_ < keys_.size() && keys_[next_].at <= elapsed) {
        const ScriptedKey& k = keys_[next_++];
        if (k.extended) pushKey(0);
        pushKey(k.code);
        ++pushed;
    }
    return pushed;
}
