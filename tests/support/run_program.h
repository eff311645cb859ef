// Running the program and its tools from a test: a child with extra environment,
// standard input from /dev/null, its output to a file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts `argv` with `env` added; returns its process id, or -1.
inline pid_t startProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(o, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for a started program; its exit status, or -1.
inline int waitProgram(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end; its exit status, or -1.
inline int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& out) {
    return waitProgram(startProgram(argv, env, out));
}

inline std::string fileText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
