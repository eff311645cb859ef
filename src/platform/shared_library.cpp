#include "platform/shared_library.h"

#include <dlfcn.h>

bool SharedLibrary::open(const LibrarySpec& spec, std::string& error) {
    std::string first;
    for (const char* name : spec.names) {
        handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) return true;
        const char* why = dlerror();
        if (first.empty()) first = why ? why : std::string(name) + ": cannot be opened";
    }
    error = std::string(spec.part) + " needs the package " + spec.package +
            ", which is not installed (" + first + ")";
    return false;
}

void* SharedLibrary::lookup(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}
