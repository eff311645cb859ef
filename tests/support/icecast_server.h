// A real icecast2 on a port of 127.0.0.1 with its config in a temporary
// folder, and a listener of one of its mounts, for the live stream's tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/loopback.h"

namespace icecast_test {

using namespace std::chrono_literals;

inline std::string findIcecast() {
    for (const char* p : {"/usr/bin/icecast2", "/usr/bin/icecast", "/usr/local/bin/icecast"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

class Icecast {
  public:
    Icecast(std::string program, std::string dir, std::string password)
        : program_(std::move(program)), dir_(std::move(dir)), password_(std::move(password)) {}
    ~Icecast() { stop(); }
    bool start(int port) {
        port_ = port;
        const std::string conf = dir_ + "/icecast.xml";
        // icecast refuses to run as root unless it changes to another user.
        const bool root = geteuid() == 0;
        chmod(dir_.c_str(), 0777);
        std::ofstream(conf)
            << "<icecast><limits><sources>2</sources></limits>"
            << "<authentication><source-password>" << password_
            << "</source-password><admin-password>admin-pw</admin-password></authentication>"
            << "<hostname>127.0.0.1</hostname><listen-socket><port>" << port
            << "</port><bind-address>127.0.0.1</bind-address></listen-socket>"
            << "<paths><basedir>" << dir_ << "</basedir><logdir>" << dir_
            << "</logdir><webroot>/usr/share/icecast2/web</webroot>"
            << "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
            << "<logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog>"
            << "<loglevel>2</loglevel></logging><security><chroot>0</chroot>"
            << (root ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "")
            << "</security></icecast>\n";
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(program_.c_str(), "icecast2", "-c", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            const int fd = loopback::connectTo(port);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    std::string program_;
    std::string dir_;
    std::string password_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A listener of the mount: every byte of the stream for `length` after the
// answer's head, once the mount exists.
inline std::string listen(int port, const std::string& mount, std::chrono::milliseconds length) {
    std::string body;
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = loopback::connectTo(port);
        if (fd < 0) return body;
        const std::string req = "GET " + mount + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) break;
        std::string got;
        char buf[4096];
        ssize_t n;
        while (std::chrono::steady_clock::now() < end && (n = read(fd, buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
        close(fd);
        const std::size_t head = got.find("\r\n\r\n");
        if (got.compare(0, 12, "HTTP/1.0 200") == 0 && head != std::string::npos)
            return got.substr(head + 4);
        // Not mounted yet.
        std::this_thread::sleep_for(100ms);
    }
    return body;
}

}  // namespace icecast_test
