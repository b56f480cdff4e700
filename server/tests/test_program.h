// Starting a program from a test and waiting for its exit code.
#pragma once

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// Starts args[0] with the rest as its arguments and this process's environment; -1 when it cannot.
inline pid_t spawnProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The exit code of a started program; -1 when it did not exit normally or was never started.
inline int waitExit(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int runProgram(const std::vector<std::string>& args) {
    return waitExit(spawnProgram(args));
}
