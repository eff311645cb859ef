// Hamlib's rigctld with its dummy rig (model 1) on a free port of 127.0.0.1, for
// tests that check what a real rig server was told. Talks its text protocol
// directly: "f\n" answers with the frequency in Hz.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace rigctld {

// The program on PATH, or empty.
inline std::string find() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string p = (dir.empty() ? "." : dir) + "/rigctld";
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

using loopback::connectTo;
using loopback::freePort;

class Server {
  public:
    ~Server() { stop(); }

    // Starts the dummy rig's server; false when it did not come up. With `log`,
    // its trace (each command it carries out) goes to that file.
    bool start(const std::string& program, const std::string& log = "") {
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freePort();
            if (port_ < 0) continue;
            std::string portText = std::to_string(port_);
            pid_ = fork();
            if (pid_ == 0) {
                int null = open("/dev/null", O_RDWR);
                int err =
                    log.empty() ? null : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(null, 0);
                dup2(null, 1);
                dup2(err < 0 ? null : err, 2);
                execl(program.c_str(), "rigctld", "-m", "1", "-T", "127.0.0.1", "-t",
                      portText.c_str(), log.empty() ? nullptr : "-vvvvv",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid_ < 0) return false;
            if (awaitListening()) return true;
            stop();  // the port was taken meanwhile, or the server failed
        }
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // A server that stops answering (and then goes on).
    void pause() { kill(pid_, SIGSTOP); }
    void resume() { kill(pid_, SIGCONT); }

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Sends one command and returns the `lines` lines of its answer. The server
    // now and then drops a fresh connection unanswered: asked again then.
    std::vector<std::string> ask(const std::string& command, int lines = 1) const {
        std::vector<std::string> out;
        for (int attempt = 0; attempt < 5 && static_cast<int>(out.size()) < lines; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            out = askOnce(command, lines);
        }
        return out;
    }
    std::string frequency() const {
        auto a = ask("f\n");
        return a.empty() ? std::string("(no answer)") : a[0];
    }

  private:
    std::vector<std::string> askOnce(const std::string& command, int lines) const {
        std::vector<std::string> out;
        int fd = connectTo(port_);
        if (fd < 0) return out;
        if (write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size())) {
            std::string got;
            char buf[256];
            while (static_cast<int>(out.size()) < lines) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
                std::size_t nl;
                while ((nl = got.find('\n')) != std::string::npos) {
                    out.push_back(got.substr(0, nl));
                    got.erase(0, nl + 1);
                }
            }
        }
        close(fd);
        return out;
    }

    // Up once it answers a command, not only once it takes connections.
    bool awaitListening() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (!askOnce("f\n", 1).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    int pid_ = -1;
    int port_ = -1;
};

}  // namespace rigctld
