#include "output/web_connections.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

struct WebConnections::Entry {
    WebConnections* owner;
    int watched;  // a duplicate of the connection's socket, closed only by release()
    std::string address;
    Clock::time_point deadline;
    bool busy = false;
    bool shut = false;
};

namespace {

thread_local WebConnections::Entry* current = nullptr;

std::string peerAddress(int socket) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&a), &n) != 0) return "?";
    char text[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    return text;
}

}  // namespace

WebConnections::WebConnections(int perAddress, std::chrono::milliseconds requestDeadline)
    : perAddress_(perAddress), deadline_(requestDeadline) {
    watcher_ = std::thread([this] { watch(); });
}

WebConnections::~WebConnections() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}

bool WebConnections::admit(int socket) {
    const std::string address = peerAddress(socket);
    std::lock_guard lock(mutex_);
    int& open = perAddressOpen_[address];
    if (open >= perAddress_) return false;
    const int watched = dup(socket);
    if (watched < 0) return false;
    ++open;
    auto* e = new Entry{this, watched, address, Clock::now() + deadline_};
    entries_.insert(e);
    current = e;
    changed_.notify_all();
    return true;
}

void WebConnections::release() {
    Entry* e = current;
    if (!e) return;
    current = nullptr;
    std::lock_guard lock(mutex_);
    entries_.erase(e);
    if (--perAddressOpen_[e->address] <= 0) perAddressOpen_.erase(e->address);
    close(e->watched);
    delete e;
}

void WebConnections::busy() {
    Entry* e = current;
    if (!e) return;
    std::lock_guard lock(e->owner->mutex_);
    e->busy = true;
}

void WebConnections::answered() {
    Entry* e = current;
    if (!e) return;
    {
        std::lock_guard lock(e->owner->mutex_);
        e->busy = false;
        e->deadline = Clock::now() + e->owner->deadline_;
    }
    e->owner->changed_.notify_all();
}

std::size_t WebConnections::unsent() {
    Entry* e = current;
    int n = 0;
    if (!e || ioctl(e->watched, SIOCOUTQ, &n) != 0 || n < 0) return 0;
    return static_cast<std::size_t>(n);
}

int WebConnections::openFrom(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto it = perAddressOpen_.find(address);
    return it == perAddressOpen_.end() ? 0 : it->second;
}

void WebConnections::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (Entry* e : entries_) {
            if (e->busy || e->shut) continue;
            if (e->deadline <= now) {
                // The blocked read in the server's thread returns at once.
                shutdown(e->watched, SHUT_RDWR);
                e->shut = true;
            } else {
                next = std::min(next, e->deadline);
            }
        }
        // Nothing to wait for: sleep until a connection comes or changes.
        if (next == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, next);
    }
}
