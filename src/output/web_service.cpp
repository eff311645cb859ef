#include "output/web_service.h"

#include <unistd.h>

#include <climits>

#include "platform/shared_library.h"

namespace {

constexpr const char* kModule = "callhound-web.so";

// Beside the program (the build tree; tests and benchmarks one folder below),
// then where it is installed.
std::vector<std::string> modulePlaces() {
    std::vector<std::string> places;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.erase(dir.rfind('/'));
        places.push_back(dir + "/" + kModule);
        places.push_back(dir.substr(0, dir.rfind('/')) + "/" + kModule);
    }
    places.push_back(std::string(CALLHOUND_MODULE_DIR) + "/" + kModule);
    return places;
}

struct Loaded {
    const WebModule* module = nullptr;
    std::string error;
};

Loaded load() {
    Loaded l;
    static std::vector<std::string> places = modulePlaces();
    LibrarySpec spec{"The web view (TRACKHTTP)", "libcpp-httplib0.11", {}};
    // A module that is there but cannot be opened (its library missing) says
    // why; one that is nowhere, where it was looked for.
    for (const std::string& p : places)
        if (access(p.c_str(), F_OK) == 0) spec.names.push_back(p.c_str());
    if (spec.names.empty()) {
        l.error = std::string("the web view (TRACKHTTP) needs ") + kModule +
                  ", found neither beside the program nor in " + CALLHOUND_MODULE_DIR +
                  "; reinstall Callhound";
        return l;
    }
    struct Entry {
        const WebModule* (*entry)();
    };
    const LoadedLibrary<Entry> library(
        spec, [](SharedLibrary& s, Entry& e) { return s.bind(e.entry, "callhoundWebModule"); });
    const Entry* e = library.get(l.error);
    if (e) l.module = e->entry();
    return l;
}

}  // namespace

const WebModule* webModule(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.module) error = loaded.error;
    return loaded.module;
}
