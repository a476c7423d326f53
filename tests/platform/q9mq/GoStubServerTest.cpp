// The go_stub_server program: started from the command line with a users file
// and an instrument file, it prints its port, serves a login and stops
// cleanly on SIGTERM and SIGINT; bad arguments and files stop it at once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MQFixture.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace
{

std::string WriteTemp(const std::string& name, const std::string& content)
{
    // The process id in the name keeps concurrent test runs from sharing files. An open failure is
    // recorded, but the path is still returned.
    const std::string path = ::testing::TempDir() + "go_stub_" + std::to_string(::getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr)
    {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return path;
}

// Reads from fd until EOF or the time is up.
std::string ReadAll(int fd, int ms)
{
    std::string out;
    char buf[4096];
    for (;;)
    {
        pollfd p{fd, POLLIN, 0};
        // The timeout applies to each wait, not to the whole read: output that keeps arriving
        // extends the total, and the first quiet interval ends the read.
        if (::poll(&p, 1, ms) <= 0)
            break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// The program with its standard output and error on pipes.
class Program
{
public:
    explicit Program(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        // O_CLOEXEC keeps the original pipe ends out of the child. The dup2 copies on descriptors
        // 1 and 2 do not carry that flag, so they survive exec.
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all = {GO_STUB_SERVER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings held by all, which must stay alive until posix_spawn
        // returns.
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, GO_STUB_SERVER_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Program()
    {
        // A program still running is killed and reaped. Wait sets m_pid to -1 after a reaped exit,
        // which skips this step.
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // The first line of standard output.
    std::string FirstLine()
    {
        std::string line;
        char ch = 0;
        // Stops after 64 characters, at a newline, at EOF, or after 5 seconds without a byte. A
        // program that prints nothing therefore yields "".
        while (line.size() < 64)
        {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0 || ::read(m_out, &ch, 1) != 1 || ch == '\n')
                break;
            line.push_back(ch);
        }
        return line;
    }

    // Waits for the exit (5 s at most); the exit status, or -1.
    int Wait()
    {
        // 500 polls of 10 ms give the 5 seconds. Death by a signal also returns -1.
        for (int i = 0; i < 500; ++i)
        {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid)
            {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        return -1;
    }

    void Signal(int sig) { ::kill(m_pid, sig); }
    std::string Errors() { return ReadAll(m_err, 1000); }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

std::string InstrumentsFile()
{
    const char* dir = std::getenv("Q9_TEST_DATA");
    // Falls back to the current directory when Q9_TEST_DATA is unset.
    return std::string(dir != nullptr ? dir : ".") + "/data/instruments.xml";
}

} // namespace

TEST(GoStubServer, ServesALoginAndStopsOnSignals)
{
    const std::string users = WriteTemp("users.txt", "USERNAME=trader;PASSWORD=s3cret-pw\n");
    // Each signal gets a fresh process and a fresh Q9MQ startup and cleanup.
    for (int sig : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(sig);
        Program p({"--users", users, "--instruments", InstrumentsFile(), "--confirm-delay=10"});
        const std::string line = p.FirstLine();
        // atoi gives 0 for a line that is not a number, which fails the assertion and prints the
        // line.
        const int port = std::atoi(line.c_str());
        ASSERT_GT(port, 0) << line;
        ASSERT_EQ(Q9MQStartup(), 0u);
        Q9MQConnImpl* conn = nullptr;
        ASSERT_EQ(Q9MQCreateConnection(&conn), 0u);
        ASSERT_EQ(Q9MQConnect(conn, "tq4go", static_cast<uint16_t>(port), 2000, 0, 0, 0), 0u);
        uint32_t id = 0;
        ASSERT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
        Q9MsgImpl* m = nullptr;
        ASSERT_EQ(Q9MQGetMsg(conn, &m, 2000), 0u);
        EXPECT_TRUE(IsConfirmation(m, id));
        Q9MsgFreeMessage(m);

        p.Signal(sig);
        EXPECT_EQ(p.Wait(), 0);
        uint32_t status = 0;
        EXPECT_EQ(Q9MQGetStatus(conn, &status), 0u);
        // Once the server has stopped, the client's connection reports broken.
        EXPECT_EQ(status, Q9MQ_STATUS_BROKEN);
        Q9MQFreeConnection(conn);
        Q9MQCleanup();
        const std::string errors = p.Errors();
        EXPECT_NE(errors.find("stopped"), std::string::npos) << errors;
        // The password from the users file must never appear in the error output.
        EXPECT_EQ(errors.find("s3cret"), std::string::npos) << errors;
    }
    std::remove(users.c_str());
}

TEST(GoStubServer, WritesThePortFile)
{
    const std::string users = WriteTemp("users2.txt", "USERNAME=trader;PASSWORD=s3cret-pw\n");
    const std::string portFile = ::testing::TempDir() + "go_stub_port_" + std::to_string(::getpid());
    Program p({"--users=" + users, "--instruments=" + InstrumentsFile(), "--port-file", portFile, "--quiet"});
    const std::string line = p.FirstLine();
    FILE* f = std::fopen(portFile.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    std::fclose(f);
    // The file holds the same port as standard output, ending in a newline.
    EXPECT_EQ(std::string(buf), line + "\n");
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    // With --quiet, even a clean stop writes nothing to standard error.
    EXPECT_EQ(p.Errors(), "");
    std::remove(portFile.c_str());
    std::remove(users.c_str());
}

TEST(GoStubServer, RefusesBadArgumentsAndFiles)
{
    const std::string good = WriteTemp("good.txt", "USERNAME=trader;PASSWORD=s3cret-pw\n");
    // PASSWORD appears twice on one line, which must be reported with its line number.
    const std::string dup = WriteTemp("dup.txt", "USERNAME=trader;PASSWORD=s3cret-pw;PASSWORD=s3cret-pw\n");
    const struct
    {
        std::vector<std::string> args;
        int exit;
        const char* error;
    } cases[] = {
        {{"--instruments", InstrumentsFile()}, 2, "--users and --instruments are required"},
        {{"--users", good, "--instruments", InstrumentsFile(), "--pings-answered", "x"}, 2, "bad option or value"},
        {{"--users", good, "--instruments", InstrumentsFile(), "--login-answer", "maybe"}, 2, "bad option or value"},
        {{"--users", good, "--instruments", InstrumentsFile(), "--nonsense"}, 2, "unknown option"},
        {{"--users", dup, "--instruments", InstrumentsFile()}, 1, "line 1: duplicate key PASSWORD"},
        {{"--users", good, "--instruments", "/nonexistent.xml"}, 1, "cannot open /nonexistent.xml"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        Program p(c.args);
        EXPECT_EQ(p.FirstLine(), "");
        EXPECT_EQ(p.Wait(), c.exit);
        const std::string errors = p.Errors();
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(errors.find("s3cret"), std::string::npos) << errors;
    }
    std::remove(good.c_str());
    std::remove(dup.c_str());
}
