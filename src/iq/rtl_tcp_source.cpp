#include "iq/rtl_tcp_source.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {
constexpr std::size_t kReadBytes = 1 << 17;
constexpr int kPollMs = 100;
// A server that has accepted must send its header within this.
constexpr int kHeaderMs = 3000;
// Silence this long from a connected server is a lost server.
constexpr auto kStallLimit = std::chrono::seconds(5);

bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Reads exactly n bytes within `ms`; false on error, close or time-out.
bool readExactly(int fd, std::uint8_t* p, std::size_t n, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (n > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd q{fd, POLLIN, 0};
        const int r = poll(&q, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::uint32_t bigEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

std::vector<std::uint8_t> rtlTcpCommand(RtlTcpCommand command, std::uint32_t value) {
    return {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(value >> 24),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
}

std::vector<std::uint8_t> rtlTcpSetup(const IqSettings& s) {
    std::vector<std::uint8_t> out;
    auto add = [&](RtlTcpCommand c, std::uint32_t v) {
        const auto bytes = rtlTcpCommand(c, v);
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    add(RtlTcpCommand::SampleRate, static_cast<std::uint32_t>(s.sampleRate));
    // The server takes whole ppm; what is left the frequency correction finds.
    add(RtlTcpCommand::Correction,
        static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(s.ppm))));
    add(RtlTcpCommand::Frequency, static_cast<std::uint32_t>(s.centerHz));
    if (s.autoGain) {
        add(RtlTcpCommand::GainMode, 0);
    } else {
        add(RtlTcpCommand::GainMode, 1);
        add(RtlTcpCommand::Gain,
            static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(s.gainDb * 10))));
    }
    return out;
}

std::unique_ptr<RtlTcpSource> RtlTcpSource::open(const std::string& where, const IqSettings& s,
                                                 int bitRate, std::unique_ptr<IqPipeline> pipeline,
                                                 std::string& error) {
    const std::string setting = iqSettingName(s) + "=rtltcp:" + where;
    const std::size_t colon = where.rfind(':');
    std::string host = colon == std::string::npos ? "" : where.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : where.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const bool digits = !port.empty() && port.size() <= 5 &&
                        port.find_first_not_of("0123456789") == std::string::npos;
    if (host.empty() || !digits || std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535) {
        error = setting + ": expected rtltcp:HOST:PORT, e.g. rtltcp:127.0.0.1:1234";
        return nullptr;
    }
    std::unique_ptr<RtlTcpSource> src(new RtlTcpSource(setting, bitRate, std::move(pipeline)));
    src->host_ = host;
    src->port_ = port;
    src->setup_ = rtlTcpSetup(s);
    src->bytes_.resize(kReadBytes);
    return src;
}

RtlTcpSource::~RtlTcpSource() {
    stop();
    closeDevice();
}

bool RtlTcpSource::openDevice(std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found);
    if (rc != 0) {
        why = "cannot resolve " + host_ + " (" + gai_strerror(rc) + ")";
        return false;
    }
    int lastErrno = 0;
    for (addrinfo* a = found; a && socket_ < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            lastErrno = errno;
            close(fd);
            continue;
        }
        socket_ = fd;
    }
    freeaddrinfo(found);
    if (socket_ < 0) {
        why = "no rtl_tcp server at " + host_ + ":" + port_ + " (" + std::strerror(lastErrno) + ")";
        return false;
    }
    const int one = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::uint8_t header[12];
    if (!readExactly(socket_, header, sizeof header, kHeaderMs) ||
        std::memcmp(header, "RTL0", 4) != 0) {
        why = host_ + ":" + port_ + " sent no rtl_tcp header";
        closeDevice();
        return false;
    }
    tunerType_ = bigEndian(header + 4);
    if (!sendAll(socket_, setup_.data(), setup_.size())) {
        why = "the rtl_tcp server at " + host_ + ":" + port_ + " did not take its settings";
        closeDevice();
        return false;
    }
    unpacker_ = IqUnpacker(IqFormat::Cu8);
    lastData_ = std::chrono::steady_clock::now();
    return true;
}

bool RtlTcpSource::readDevice(std::vector<Iq>& out, std::string& why) {
    using Clock = std::chrono::steady_clock;
    pollfd q{socket_, POLLIN, 0};
    const int r = poll(&q, 1, kPollMs);
    if (r < 0 && errno != EINTR) {
        why = std::string("the rtl_tcp connection failed (") + std::strerror(errno) + ")";
        return false;
    }
    if (r <= 0) {
        if (Clock::now() - lastData_ > kStallLimit) {
            why = "the rtl_tcp server sends nothing";
            return false;
        }
        return true;
    }
    const ssize_t n = recv(socket_, bytes_.data(), bytes_.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        why = n == 0 ? "the rtl_tcp server closed the connection"
                     : std::string("the rtl_tcp connection failed (") + std::strerror(errno) + ")";
        return false;
    }
    lastData_ = Clock::now();
    unpacker_.unpack(bytes_.data(), static_cast<std::size_t>(n), out);
    return true;
}

void RtlTcpSource::closeDevice() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}
