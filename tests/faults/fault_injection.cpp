#include "fault_injection.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

InjectedFaults injectedFaults;

namespace {

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool endsWith(const char* s, const std::string& tail) {
    std::size_t n = std::strlen(s);
    return !tail.empty() && n >= tail.size() &&
           tail.compare(0, tail.size(), s + n - tail.size()) == 0;
}

// A kill -9 that lands just before this step of a save.
void maybeKilled() {
    static int calls = 0;
    if (injectedFaults.killAtCall > 0 && ++calls == injectedFaults.killAtCall) raise(SIGKILL);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    maybeKilled();
    // Only the step that puts a new file in place: its source is a temporary name.
    if (std::strstr(from, ".tmp") && endsWith(to, injectedFaults.renameOnto)) {
        errno = EIO;
        return -1;
    }
    return next(from, to);
}

extern "C" int link(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("link");
    maybeKilled();
    if (injectedFaults.noHardLinks) {
        errno = EPERM;
        return -1;
    }
    return next(from, to);
}

extern "C" int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    maybeKilled();
    if (!injectedFaults.syncOf.empty()) {
        char path[64], target[4096];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(path, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            if (std::strstr(target, injectedFaults.syncOf.c_str())) {
                errno = EIO;
                return -1;
            }
        }
    }
    return next(fd);
}
