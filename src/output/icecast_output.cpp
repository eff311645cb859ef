#include "output/icecast_output.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "output/lame_api.h"
#include "output/mp3_encoder.h"

namespace {

// Audio waiting beyond this many seconds is dropped: a server that slow is
// no live stream any more.
constexpr int kQueueSeconds = 5;
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr int kSendTimeoutMs = 5000;
constexpr int kFirstBackoffS = 1;
constexpr int kLastBackoffS = 60;
// The rate the stream starts at before any call has been heard.
constexpr int kDefaultRate = 16000;

std::string base64(const std::string& in) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool sendAll(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kSendTimeoutMs) <= 0) return false;
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::unique_ptr<IcecastOutput> live;  // the program's, main thread

}  // namespace

bool parseIcecastUrl(const std::string& url, IcecastTarget& t, std::string& error) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) {
        error = "TRACKICECAST=" + url + ": give http://HOST[:PORT]/MOUNT";
        return false;
    }
    std::string rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 >= rest.size()) {
        error = "TRACKICECAST: name the mount after the host (http://HOST:PORT/callhound.mp3)";
        return false;
    }
    t.mount = rest.substr(slash);
    std::string authority = rest.substr(0, slash);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        t.user = authority.substr(0, at);
        // The URL is shown in messages: a password in it would be shown too.
        if (t.user.find(':') != std::string::npos) {
            error =
                "TRACKICECAST: give the password in TRACKICECASTPASSWORD or "
                "TRACKICECASTPASSWORDFILE, not in the URL";
            return false;
        }
        authority = authority.substr(at + 1);
    }
    const std::size_t colon = authority.rfind(':');
    t.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        char* end = nullptr;
        const long p = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || p < 1 || p > 65535) {
            error = "TRACKICECAST: the port " + port + " is not a number from 1 to 65535";
            return false;
        }
        t.port = static_cast<int>(p);
    }
    if (t.host.empty() || t.user.empty()) {
        error = "TRACKICECAST=" + url + ": give http://HOST[:PORT]/MOUNT";
        return false;
    }
    return true;
}

std::unique_ptr<IcecastOutput> IcecastOutput::start(IcecastTarget target, Warn warn,
                                                    std::string& error) {
#ifdef CALLHOUND_HAVE_LAME
    if (!lameLib(error)) return nullptr;
    std::unique_ptr<IcecastOutput> o(new IcecastOutput(std::move(target), std::move(warn)));
    o->thread_ = std::thread(&IcecastOutput::run, o.get());
    return o;
#else
    (void)target;
    (void)warn;
    error = "TRACKICECAST: this build has no MP3 encoder (build it with libmp3lame-dev)";
    return nullptr;
#endif
}

IcecastOutput::IcecastOutput(IcecastTarget target, Warn warn)
    : target_(std::move(target)), warn_(std::move(warn)) {}

IcecastOutput::~IcecastOutput() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void IcecastOutput::put(const float* samples, std::size_t count, int rate) {
    if (count == 0) return;
    bool say = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        rate_.store(rate);
        const auto most = static_cast<std::size_t>(kQueueSeconds) * static_cast<std::size_t>(rate);
        if (queue_.size() + count > most) {
            dropped_ += count;
            say = !dropping_;
            dropping_ = true;
        } else {
            dropping_ = false;
            for (std::size_t i = 0; i < count; ++i)
                queue_.push_back(static_cast<std::int16_t>(
                    std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767)));
        }
    }
    if (say && warn_)
        warn_("TRACKICECAST: the stream to " + target_.host +
              " fell behind (the server slow or gone); audio more than " +
              std::to_string(kQueueSeconds) + " s behind was dropped");
    wake_.notify_one();
}

bool IcecastOutput::waitFor(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> g(lock_);
    wake_.wait_for(g, d, [this] { return stopping_; });
    return !stopping_;
}

int IcecastOutput::connectOnce(std::string& why) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(target_.port);
    if (const int rc = getaddrinfo(target_.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        why = gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            why = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    const std::string request =
        "PUT " + target_.mount + " HTTP/1.1\r\nHost: " + target_.host + ":" + port +
        "\r\nAuthorization: Basic " + base64(target_.user + ":" + target_.password) +
        "\r\nUser-Agent: callhound\r\nContent-Type: audio/mpeg\r\nIce-Public: 0\r\n"
        "Ice-Name: Callhound followed call\r\nExpect: 100-continue\r\n\r\n";
    if (!sendAll(fd, reinterpret_cast<const unsigned char*>(request.data()), request.size())) {
        why = "the request could not be sent";
        ::close(fd);
        return -1;
    }
    // The answer's head: 100 Continue or 200 OK, else the server's reason.
    std::string head;
    char c = 0;
    while (head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kSendTimeoutMs) <= 0 || ::recv(fd, &c, 1, 0) != 1) break;
        head += c;
    }
    const std::string status = head.substr(0, head.find("\r\n"));
    const std::size_t space = status.find(' ');
    const int code = space == std::string::npos ? 0 : std::atoi(status.c_str() + space + 1);
    if (code == 100 || code == 200) return fd;
    ::close(fd);
    if (code == 401 || code == 403)
        why = "the server refused the source password (TRACKICECASTPASSWORD)";
    else if (code != 0)
        why = "the server answered " + status.substr(space + 1);
    else
        why = "the server gave no answer";
    return -1;
}

bool IcecastOutput::stream(int fd) {
#ifdef CALLHOUND_HAVE_LAME
    std::string error;
    const LameApi* api = lameLib(error);
    int rate = rate_.load();
    if (rate <= 0) rate = kDefaultRate;
    Mp3Encoder encoder(*api, rate);
    if (!encoder.ok()) return false;
    SilencePacer pacer(rate, SilencePacer::Clock::now());
    std::vector<std::int16_t> block;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait_for(g, kTick, [this] { return stopping_ || !queue_.empty(); });
            block.swap(queue_);
            queue_.clear();
            if (stopping_) {
                // The end of the last call still goes out, with the encoder's last frames.
                g.unlock();
                const auto& bytes = encoder.encode(block);
                if (!bytes.empty() && !sendAll(fd, bytes.data(), bytes.size())) return true;
                const auto& last = encoder.flush();
                if (!last.empty()) sendAll(fd, last.data(), last.size());
                return true;
            }
        }
        // A call at another rate starts a new stream at its rate.
        if (rate_.load() > 0 && rate_.load() != rate) return false;
        if (!pacer.pace(block, SilencePacer::Clock::now())) continue;
        const auto& bytes = encoder.encode(block);
        if (!bytes.empty() && !sendAll(fd, bytes.data(), bytes.size())) return false;
    }
#else
    (void)fd;
    return true;
#endif
}

void IcecastOutput::run() {
    int backoff = kFirstBackoffS;
    bool saidDown = false;
    const std::string where = target_.host + ":" + std::to_string(target_.port) + target_.mount;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stopping_) return;
        }
        std::string why;
        const int fd = connectOnce(why);
        if (fd < 0) {
            if (!saidDown && warn_)
                warn_("TRACKICECAST: cannot stream to " + where + ": " + why +
                      "; trying again, less and less often");
            saidDown = true;
            if (!waitFor(std::chrono::seconds(backoff))) return;
            backoff = std::min(backoff * 2, kLastBackoffS);
            continue;
        }
        if (saidDown && warn_) warn_("TRACKICECAST: streaming to " + where + " again");
        saidDown = false;
        backoff = kFirstBackoffS;
        ++connections_;
        connected_ = true;
        const bool stopped = stream(fd);
        connected_ = false;
        ::close(fd);
        // A server that takes the source and drops it at once is not asked
        // again at once.
        if (stopped || !waitFor(std::chrono::seconds(kFirstBackoffS))) {
            std::lock_guard<std::mutex> g(lock_);
            if (stopping_) return;
        }
    }
}

void setLiveStream(std::unique_ptr<IcecastOutput> stream) {
    if (live) removeLiveTaker(live.get());
    live = std::move(stream);
    if (live) addLiveTaker(live.get());
}
