#pragma once

// For benchmarks that measure where users run: a private Xvfb server on a free display, and
// the starting of a program with an environment of its own.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char **environ;

// Starts `arguments` with `environment`; its process, or -1.
inline pid_t spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &variable : environment)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// This program's environment, with the xcb platform on `display`.
inline std::vector<std::string> xcbEnvironmentFor(const std::string &display)
{
    std::vector<std::string> environment;
    for (char **variable = environ; *variable; ++variable) {
        const std::string entry(*variable);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("DISPLAY=" + display);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    return environment;
}

inline void stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A private X server on a free display, started with -displayfd, which names the display once
// the server accepts clients.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        // The server's standard output: a descriptor above it may meet one that the caller handed
        // down (make's jobserver) or one that the server takes for itself, which was seen to end
        // it with "Cannot write display number".
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addclose(&actions, ready[1]);
        const char *argv[] = {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                              "-br", "-nolisten", "tcp", nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        m_ready = ready[0];
        char number[16] = {};
        if (m_pid > 0 && read(m_ready, number, sizeof number - 1) > 0)
            m_display = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    ~PrivateXServer()
    {
        if (m_pid > 0)
            stop(m_pid);
        close(m_ready);
    }
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Empty when the server did not start.
    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    // Kept open while the server runs: a server whose display-number pipe had no reader left was
    // seen to end with "Cannot write display number", as its first client came, when standard
    // output was a file.
    int m_ready = -1;
    std::string m_display;
};
