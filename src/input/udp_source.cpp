#include "input/udp_source.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "input/audio_watch.h"
#include "input/rate_watch.h"
#include "platform/platform_messages.h"

namespace {
// Long enough for any datagram; a stop request is seen within kPollMs.
constexpr std::size_t kDatagramBytes = 65536;
constexpr int kPollMs = 100;
}  // namespace

std::unique_ptr<UdpSource> UdpSource::open(const std::string& host, int port, int sampleRate,
                                           int bitRate, const std::string& setting,
                                           std::string& error) {
    const std::string where = (host.empty() ? "127.0.0.1" : host) + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc =
        getaddrinfo(host.empty() ? "127.0.0.1" : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        error = setting + ": cannot resolve " + where + " (" + gai_strerror(rc) + ")";
        return nullptr;
    }
    std::unique_ptr<UdpSource> s(new UdpSource(setting, sampleRate, bitRate));
    int lastErrno = 0;
    // A name can resolve to several addresses; they are tried in order and the first that binds is
    // kept. If none does, the message gives the error of the last attempt.
    for (addrinfo* a = found; a && s->socket_ < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        // Room for a burst of datagrams while the thread is held up.
        const int buffer = 1 << 20;
        // The result is ignored because the larger buffer is only a help: if the request fails,
        // the socket still works with the size it has.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0) {
            // Saved before close(), which may change errno.
            lastErrno = errno;
            close(fd);
            continue;
        }
        s->socket_ = fd;
    }
    freeaddrinfo(found);
    if (s->socket_ < 0) {
        error = setting + ": cannot listen on " + where + " (" + std::strerror(lastErrno) + ")";
        return nullptr;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // Asks the system for the port really bound, which differs from the requested one when that
    // was 0. The address family decides which structure holds it, and ntohs turns network byte
    // order into the host's.
    if (getsockname(s->socket_, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        s->boundPort_ =
            ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return s;
}

// The descriptor still belongs to the caller: the destructor stops the thread but does not close
// it, so it has to stay open until then. The bit rate of 0 reaches makeAudioPath unless
// setPathMaker() has supplied another path.
std::unique_ptr<UdpSource> UdpSource::stream(int fd, int sampleRate, const std::string& setting) {
    std::unique_ptr<UdpSource> s(new UdpSource(setting, sampleRate, 0));
    s->socket_ = fd;
    s->stream_ = true;
    return s;
}

UdpSource::~UdpSource() {
    stop();  // the thread uses the socket
    if (socket_ >= 0 && !stream_) close(socket_);
}

void UdpSource::capture() {
    std::vector<unsigned char> bytes(kDatagramBytes);
    std::vector<std::int16_t> samples(kDatagramBytes / 2 + 1);
    // A stream never ends: a sender that stops is reported, and waited for.
    AudioWatch watch(setting_);
    RateWatch rate(setting_, stream_ ? "the pipe" : "the UDP sender", sampleRate_ * 2.0, "B");
    int carry = -1;
    while (!stopping()) {
        pollfd p{socket_, POLLIN, 0};
        const auto asked = std::chrono::steady_clock::now();
        const int r = poll(&p, 1, kPollMs);
        const auto waited = std::chrono::steady_clock::now() - asked;
        if (r < 0 && errno != EINTR) {
            fail(setting_ + ": " + std::strerror(errno));
            return;
        }
        if (r <= 0) {
            rate.took(0, waited);
            watch.quiet();
            continue;
        }
        const ssize_t n = read(socket_, bytes.data(), bytes.size());
        rate.took(n > 0 ? static_cast<double>(n) : 0, waited);
        if (n == 0 && stream_) {
            platformWarning(setting_ + ": the pipe closed; no more audio");
            fail(setting_ + ": the pipe closed");
            return;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            fail(setting_ + ": " + std::strerror(errno));
            return;
        }
        // A datagram holds whole samples: the odd last byte of a stray one is
        // dropped, so it cannot shift every later sample by a byte. A pipe's
        // reads may end anywhere: its odd byte waits for the next read.
        std::size_t length = static_cast<std::size_t>(n);
        if (!stream_) carry = -1;
        if (length % 2 != 0 && !stream_) {
            --length;
            if (oddDatagrams_++ == 0)
                platformWarning(setting_ + ": a datagram of odd length; its last byte is dropped");
        }
        const std::size_t s = s16leToSamples(bytes.data(), length, carry, samples.data());
        if (n > 0)
            watch.heard();
        else
            watch.quiet();
        queue(samples.data(), s, sampleRate_);
    }
}
