#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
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

std::string_view nameOf(const char* entry) {
    return std::string_view(entry, std::strcspn(entry, "="));
}

}  // namespace

bool readSettingsLines(std::FILE* f, std::vector<std::string>& entries, std::string& badLine) {
    // A longer line comes in pieces of 511 characters, each taken as a line.
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (!std::strchr(line, '=') || line[0] == '=') continue;
        if (char* lf = std::strrchr(line, '\n')) *lf = '\0';
        // Files written on DOS or Windows end their lines with CR LF.
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
        if (std::strchr(line, ' ')) {
            badLine = line;
            return false;
        }
        entries.emplace_back(line);
    }
    return true;
}

// One new environment made in one step: setenv looks through the whole environment
// for every variable it sets, which takes minutes for a file of 200,000. The
// strings and the array stay for the life of the process, as setenv's would.
void addToEnvironment(const std::vector<std::string>& entries) {
    if (entries.empty()) return;
    std::vector<char*> env;
    std::unordered_map<std::string_view, std::size_t> where;
    for (char** e = environ; e && *e; ++e)
        if (where.emplace(nameOf(*e), env.size()).second) env.push_back(*e);
    for (const std::string& entry : entries) {
        char* copy = strdup(entry.c_str());
        if (!copy) fatalStop("cannot alloc the settings");
        auto [at, added] = where.emplace(nameOf(copy), env.size());
        if (added)
            env.push_back(copy);
        else
            env[at->second] = copy;
    }
    char** array = new (std::nothrow) char*[env.size() + 1];
    if (!array) fatalStop("cannot alloc the settings");
    std::memcpy(array, env.data(), env.size() * sizeof(char*));
    array[env.size()] = nullptr;
    environ = array;
}

void loadSettingsFile(const char* name) {
    InputFile in = openInputFile(name, kSettingsFileLimit);
    if (in.status == InputFile::Status::Missing || in.status == InputFile::Status::Unreadable) {
        std::fflush(stdout);
        errno = in.error;
        std::perror(name);
        exitAfterReturn(1);
    }
    if (!in.file) {
        std::fflush(stdout);
        // Shown on the terminal: control bytes of the name must not act there.
        std::string text = "TRACKENV: " + inputFileProblem(name, in, kSettingsFileLimit);
        std::fprintf(stderr, "%s\n", visibleText(text).c_str());
        exitAfterReturn(1);
    }
    std::vector<std::string> entries;
    std::string bad;
    bool ok = readSettingsLines(in.file, entries, bad);
    std::fclose(in.file);
    if (!ok) {
        // Shown on the terminal: control bytes of the line must not act there.
        std::printf("bad line in TRACKENV file:\n%s\nsample line is:\nTRACKSCAN=AR8000\n",
                    visibleText(bad, "\t").c_str());
        exitAfterReturn(33);
    }
    addToEnvironment(entries);
}
