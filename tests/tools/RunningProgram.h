// A program started in the background, for tests that act on it while it
// runs: its standard output and standard error (one pipe) are read until a
// text of the test's choosing appears, within a deadline, and it can be sent
// a signal. A program still running at the end of the object is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Subprocess.h"

class RunningProgram
{
public:
    RunningProgram() = default;
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram()
    {
        if (m_pid > 0)
            Signal(SIGKILL);
        if (m_out >= 0)
            ::close(m_out);
    }

    // Starts the program with the test's environment, less the variables in
    // unset, plus env. False when it cannot be started.
    bool Start(const std::string& path, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {}, const std::vector<std::string>& unset = {})
    {
        SpawnArguments spawn(path, args, env, unset);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, spawn.Argv(), spawn.Envp());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0)
        {
            ::close(out[0]);
            return false;
        }
        m_pid = pid;
        m_out = out[0];
        return true;
    }

    // Reads the output until it holds text, the program closes it, or the
    // time runs out; whether the text came.
    bool WaitFor(const std::string& text, std::chrono::milliseconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (m_output.find(text) == std::string::npos)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (m_out < 0 || left.count() <= 0)
                return false;
            pollfd p{m_out, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n > 0)
                m_output.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
            {
                ::close(m_out);
                m_out = -1;
            }
        }
        return true;
    }

    // Sends the signal and waits for the program's end; its wait status.
    int Signal(int sig)
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, sig);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        m_pid = -1;
        return status;
    }

    // The output read so far.
    const std::string& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};
