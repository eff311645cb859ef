// A slow disk for the signal tests, preloaded into the real program: the n-th sync
// of a temporary file whose name holds SAVE_HOLD_NAME creates SAVE_HOLD_DIR/held and
// waits until something is written into the FIFO SAVE_HOLD_DIR/release. So a test
// knows a save is under way, and holds it there for as long as it needs.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isHeldFile(int fd, const char* name) {
    char path[64], target[4096];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return std::strstr(target, name) && std::strstr(target, ".tmp");
}

void holdHere(const std::string& dir) {
    int marker = ::open((dir + "/held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (marker >= 0) ::close(marker);
    int release;
    // A signal during the wait (the point of the test) interrupts the open.
    while ((release = ::open((dir + "/release").c_str(), O_RDONLY | O_CLOEXEC)) < 0 &&
           errno == EINTR) {
    }
    if (release < 0) return;
    char c;
    while (::read(release, &c, 1) < 0 && errno == EINTR) {
    }
    ::close(release);
}

}  // namespace

extern "C" int fsync(int fd) {
    static auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    static int matching = 0;
    const char* dir = std::getenv("SAVE_HOLD_DIR");
    const char* name = std::getenv("SAVE_HOLD_NAME");
    const char* at = std::getenv("SAVE_HOLD_AT");
    if (dir && name && at && isHeldFile(fd, name) && ++matching == std::atoi(at)) {
        const int saved = errno;
        holdHere(dir);
        errno = saved;
    }
    return next(fd);
}
