// Preloaded into the real program by a test: the libraries named in
// ABSENT_LIBRARIES (names, separated by ':') are not there, as on a system
// without their packages. dlopen of one fails as the dynamic loader's would;
// everything else is opened by the C library.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

thread_local std::string absentError;
thread_local bool absentPending = false;

// By soname or by the last part of a path (a module opened where it lies).
bool absent(const char* name) {
    const char* list = std::getenv("ABSENT_LIBRARIES");
    if (!name || !list) return false;
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, ':');
        const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (len == n && std::strncmp(p, name, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

}  // namespace

extern "C" void* dlopen(const char* name, int flags) {
    if (absent(name)) {
        absentError =
            std::string(name) + ": cannot open shared object file: No such file or directory";
        absentPending = true;
        return nullptr;
    }
    using Open = void* (*)(const char*, int);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    return real(name, flags);
}

extern "C" char* dlerror() {
    if (absentPending) {
        absentPending = false;
        return absentError.data();
    }
    using Error = char* (*)();
    static const Error real = reinterpret_cast<Error>(dlsym(RTLD_NEXT, "dlerror"));
    return real();
}
