// The program run on a pseudo-terminal, as a user runs it: at the end of a
// recording it stays on the screen (its web view still up) until a stop
// signal, as Q ends it. The screen is read and thrown away, so drawing never
// waits.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class TerminalRun {
  public:
    // Starts `program` with `env` added (TRACKSCREEN taken away).
    TerminalRun(const std::string& program, const std::vector<std::string>& env) {
        winsize ws{};
        ws.ws_row = 50;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            unsetenv("TRACKSCREEN");
            for (const std::string& v : env) putenv(const_cast<char*>(v.c_str()));
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ > 0)
            drain_ = std::thread([this] {
                char buffer[4096];
                while (reading_.load()) {
                    pollfd p{master_, POLLIN, 0};
                    if (poll(&p, 1, 50) == 1 && read(master_, buffer, sizeof buffer) <= 0) break;
                }
            });
    }
    ~TerminalRun() { stop(); }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits (at most `limit`) until `file` holds `text`.
    static bool waitForText(const std::string& file, const std::string& text,
                            std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::ifstream in(file);
            std::stringstream s;
            s << in.rdbuf();
            if (s.str().find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Ends the program as Q does; its exit status (-1 when it did not exit).
    int stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = 0;
        reading_ = false;
        if (drain_.joinable()) drain_.join();
        close(master_);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = -1;
    std::atomic<bool> reading_{true};
    std::thread drain_;
};
