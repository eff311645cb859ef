// An rtl_tcp server stood in by the tests on the loopback address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace iqtest {

// A listening socket on 127.0.0.1 (a free port, or the one given).
class Listener {
  public:
    explicit Listener(int port = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0;
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool ok() const { return ok_; }
    int port() const { return port_; }
    // The next connection, or -1 once `stop` is set.
    int accept(const std::atomic<bool>& stop) {
        while (!stop) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) == 1) return ::accept(fd_, nullptr, nullptr);
        }
        return -1;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    bool ok_ = false;
};

// Listens on 127.0.0.1 (a free port, or the one given); each connection gets
// the header, then what `serve` says: the commands are read as they come.
class StandIn {
  public:
    explicit StandIn(int port = 0) : listener_(port) {}
    ~StandIn() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return listener_.ok(); }
    int port() const { return listener_.port(); }

    // Serves one connection after another: connection i gets `streams[i]`
    // (then is closed), until they run out.
    void serve(std::vector<std::vector<std::uint8_t>> streams) {
        thread_ = std::thread([this, streams] {
            for (const auto& data : streams) {
                const int fd = listener_.accept(stop_);
                if (fd < 0) return;
                const std::uint8_t header[12] = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};
                send(fd, header, sizeof header, MSG_NOSIGNAL);
                std::vector<std::uint8_t> got;
                for (std::size_t at = 0; at < data.size() && !stop_; at += 16384) {
                    readCommands(fd, got, 0);
                    const std::size_t n = std::min<std::size_t>(16384, data.size() - at);
                    if (send(fd, data.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                        break;
                }
                readCommands(fd, got, 200);
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    commands_.push_back(got);
                }
                close(fd);
                ++served_;
            }
        });
    }
    int served() const { return served_.load(); }
    std::vector<std::vector<std::uint8_t>> commands() const {
        std::lock_guard<std::mutex> hold(lock_);
        return commands_;
    }

  private:
    static void readCommands(int fd, std::vector<std::uint8_t>& got, int waitMs) {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, waitMs) == 1) {
            std::uint8_t b[256];
            const ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0) return;
            got.insert(got.end(), b, b + n);
        }
    }

    Listener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    mutable std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> commands_;
};

}  // namespace iqtest
