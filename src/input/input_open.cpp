#include "input/input_open.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform_messages.h"
#include "startup/signals.h"

namespace {

constexpr int kWaitStepMs = 250;

}  // namespace

int openInput(const std::string& path, const std::string& setting, std::string& why) {
    // O_NONBLOCK: open() of a FIFO would otherwise wait for a writer, deaf to
    // every signal, and of some devices for a carrier.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        pollfd p{fd, POLLIN, 0};
        bool told = false;
        // Until a writer has sent something (or came and went): a stop signal
        // ends the wait and the program, as the quit command does.
        for (;;) {
            const int n = poll(&p, 1, kWaitStepMs);
            if (n > 0 || (n < 0 && errno != EINTR)) break;
            quitIfSignalled();
            if (!told) platformWarning(setting + ": waiting for a writer on the FIFO " + path);
            told = true;
        }
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}
