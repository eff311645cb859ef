#include "fault_injection.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

InjectedFaults injectedFaults;
FileSteps fileSteps;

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

// The absolute folder of a path, as /proc names a folder's descriptor.
std::string absoluteFolderOf(const char* path) {
    std::string p(path);
    std::string::size_type slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : p.substr(0, slash ? slash : 1);
    char resolved[4096];
    if (!realpath(folder.c_str(), resolved)) return folder;
    return resolved;
}

std::string descriptorPath(int fd) {
    char path[64], target[4096];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = '\0';
    return target;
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
    int result = next(from, to);
    if (result == 0 && fileSteps.recording) {
        const char* base = std::strrchr(to, '/');
        fileSteps.steps.push_back("rename " + absoluteFolderOf(to) + "/" + (base ? base + 1 : to));
    }
    return result;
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
        const std::string target = descriptorPath(fd);
        if (!target.empty() && target.find(injectedFaults.syncOf) != std::string::npos) {
            errno = EIO;
            return -1;
        }
    }
    int result = next(fd);
    if (result == 0 && fileSteps.recording)
        fileSteps.steps.push_back("fsync " + descriptorPath(fd));
    return result;
}
