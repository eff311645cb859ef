#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/input_file.h"
#include "platform/text_safety.h"
#include "startup/fatal_stop.h"
#include "startup/settings_rules.h"

extern char** environ;

namespace {

[[noreturn]] void exitAfterReturn(int status) {
    std::fputs("hit return to exit\n", stdout);
    waitForReturn();
    std::exit(status);
}

std::string fileName;
std::vector<std::pair<std::string, int>> namesGiven;  // name, line

// The file cannot be read: the setting, its name and the system's reason, as
// for one that cannot be opened.
[[noreturn]] void unreadable(const char* name, int error) {
    std::fflush(stdout);
    // The name as text: its control bytes must not act on the terminal.
    std::fprintf(stderr, "TRACKENV=%s: %s\n", visibleText(name).c_str(), std::strerror(error));
    exitAfterReturn(1);
}

std::string_view nameOf(const char* entry) {
    return std::string_view(entry, std::strcspn(entry, "="));
}

}  // namespace

SettingsRead readSettingsLines(std::FILE* f, std::vector<SettingsEntry>& entries,
                               SettingsEntry& bad) {
    // A longer line comes in pieces of 511 characters, each taken as a line.
    char line[512];
    int lineNumber = 1;
    while (std::fgets(line, sizeof line, f)) {
        const int number = lineNumber;
        if (std::strchr(line, '\n')) ++lineNumber;
        if (!std::strchr(line, '=') || line[0] == '=') continue;
        if (char* lf = std::strrchr(line, '\n')) *lf = '\0';
        // Files written on DOS or Windows end their lines with CR LF.
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
        if (std::strchr(line, ' ')) {
            bad = SettingsEntry{line, number};
            return SettingsRead::BadLine;
        }
        entries.push_back(SettingsEntry{line, number});
    }
    // A file the disk fails on must not pass for an empty one and leave the run
    // to its defaults.
    return std::ferror(f) ? SettingsRead::ReadError : SettingsRead::Whole;
}

// What the environment was given, held here too: a variable unset later, or an
// array that setenv replaces, is still owned rather than lost. Never destroyed,
// like the environment itself.
std::vector<void*>& keptForTheEnvironment() {
    static auto* kept = new std::vector<void*>;
    return *kept;
}

// One new environment made in one step: setenv looks through the whole environment
// for every variable it sets, which takes minutes for a file of 200,000. The
// strings and the array stay for the life of the process, as setenv's would.
void addToEnvironment(const std::vector<SettingsEntry>& entries) {
    if (entries.empty()) return;
    std::vector<char*> env;
    std::vector<bool> copied;  // made here, not the environment's before
    std::unordered_map<std::string_view, std::size_t> where;
    for (char** e = environ; e && *e; ++e)
        if (where.emplace(nameOf(*e), env.size()).second) env.push_back(*e);
    copied.resize(env.size());
    for (const SettingsEntry& entry : entries) {
        char* copy = strdup(entry.text.c_str());
        if (!copy) fatalStop("cannot alloc the settings");
        auto [at, added] = where.emplace(nameOf(copy), env.size());
        if (added) {
            env.push_back(copy);
            copied.push_back(true);
        } else {
            // A name given twice in the file: the earlier copy is of no more use.
            // The key still points into the one replaced, so it moves to the new.
            const std::size_t i = at->second;
            char* old = copied[i] ? env[i] : nullptr;
            where.erase(at);
            where.emplace(nameOf(copy), i);
            env[i] = copy;
            copied[i] = true;
            std::free(old);
        }
    }
    char** array = new (std::nothrow) char*[env.size() + 1];
    if (!array) fatalStop("cannot alloc the settings");
    std::memcpy(array, env.data(), env.size() * sizeof(char*));
    array[env.size()] = nullptr;
    std::vector<void*>& kept = keptForTheEnvironment();
    kept.push_back(array);
    for (std::size_t i = 0; i < env.size(); ++i)
        if (copied[i]) kept.push_back(env[i]);
    environ = array;
}

void loadSettingsFile(const char* name) {
    fileName = name;
    namesGiven.clear();
    InputFile in = openInputFile(name, kSettingsFileLimit);
    if (in.status == InputFile::Status::Missing || in.status == InputFile::Status::Unreadable ||
        in.error == EISDIR)
        unreadable(name, in.error);
    if (!in.file) {
        std::fflush(stdout);
        // Shown on the terminal: control bytes of the name must not act there.
        const std::string text = "TRACKENV: " + inputFileProblem(name, in, kSettingsFileLimit);
        std::fprintf(stderr, "%s\n", visibleText(text).c_str());
        exitAfterReturn(1);
    }
    std::vector<SettingsEntry> entries;
    SettingsEntry bad;
    errno = 0;
    const SettingsRead read = readSettingsLines(in.file, entries, bad);
    const int error = errno;
    std::fclose(in.file);
    if (read == SettingsRead::ReadError) unreadable(name, error);
    if (read == SettingsRead::BadLine) {
        // Shown on the terminal: control bytes of the line must not act there.
        std::printf("bad line in TRACKENV file:\n%s\nsample line is:\nTRACKSCAN=AR8000\n",
                    visibleText(bad.text, "\t").c_str());
        // Where and why on the error stream, beside the fixed text.
        std::fflush(stdout);
        std::fprintf(stderr, "%s line %d: a blank in the line; write NAME=value without blanks\n",
                     visibleText(name).c_str(), bad.line);
        exitAfterReturn(33);
    }
    addToEnvironment(entries);
    for (const SettingsEntry& e : entries)
        namesGiven.emplace_back(std::string(nameOf(e.text.c_str())), e.line);
}

const std::string& settingsFileName() {
    return fileName;
}

int settingsFileLine(const std::string& name) {
    int line = 0;
    for (const auto& [given, number] : namesGiven)
        if (given == name) line = number;  // the last one holds
    return line;
}
