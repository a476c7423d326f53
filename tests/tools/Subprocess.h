// Runs a program to its end with an environment of the test's choosing and
// collects its standard output, its standard error and its exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

extern char** environ;

struct ProgramResult
{
    int status = -1; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// The argument and environment vectors of a program to spawn: the test's
// environment less the variables in unset, plus env. The vectors point into
// the object, which must outlive the spawn.
class SpawnArguments
{
public:
    SpawnArguments(const std::string& path, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::vector<std::string>& unset)
    {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e)
        {
            const std::string kv = *e;
            const size_t eq = kv.find('=');
            if (eq != std::string::npos)
                vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const std::string& k : unset)
            vars.erase(k);
        for (const auto& [k, v] : env)
            vars[k] = v;
        for (const auto& [k, v] : vars)
            m_envText.push_back(k + "=" + v);
        for (std::string& e : m_envText)
            m_envp.push_back(e.data());
        m_envp.push_back(nullptr);

        m_args = {path};
        m_args.insert(m_args.end(), args.begin(), args.end());
        for (std::string& a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
    }
    SpawnArguments(const SpawnArguments&) = delete;
    SpawnArguments& operator=(const SpawnArguments&) = delete;

    char* const* Argv() { return m_argv.data(); }
    char* const* Envp() { return m_envp.data(); }

private:
    std::vector<std::string> m_envText;
    std::vector<std::string> m_args;
    std::vector<char*> m_envp;
    std::vector<char*> m_argv;
};

// unset: variables removed from the test's environment; env: variables then
// set for the program; cwd: the folder it starts in (empty: the test's).
inline ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {},
                                const std::vector<std::string>& unset = {}, const std::string& cwd = "")
{
    ProgramResult r;
    SpawnArguments spawn(path, args, env, unset);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, spawn.Argv(), spawn.Envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0)
    {
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0)
    {
        // A program that hangs is stopped after a minute of silence.
        if (::poll(fds, 2, 60000) <= 0)
        {
            ::kill(pid, SIGKILL);
            break;
        }
        for (int k = 0; k < 2; ++k)
        {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0)
                sinks[k]->append(buf, static_cast<size_t>(n));
            else
            {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    return r;
}
