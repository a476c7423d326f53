// go_stub_server: the message router with the stand-in server application, as
// a program. It listens on 127.0.0.1 (any free port unless --port is given),
// prints the port on a line of its own on standard output, logs to standard
// error and runs until SIGINT or SIGTERM, then closes every link and exits 0.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/q9mq/router/Q9MQRouter.h"
#include "platform/win32/FileVersion.h"

namespace
{

// Parses the command line into router options and file paths, loads the users and instruments
// files and any optional change-date and trade-information files into the router, then listens,
// publishes the port and hands control to Router::Run until a signal asks it to stop. Command-line
// mistakes end with code 2, and load, listen or port-file failures end with code 1, each through
// Fail. The only state shared with the signal handler is g_router, which is set just before the
// handlers are installed and cleared once Run returns. The usage text is printed only for --help.
const char kUsage[] = "usage: go_stub_server --users FILE --instruments FILE [option...]\n"
                      "  --users FILE             users, one USERNAME=<name>;PASSWORD=<password> per line\n"
                      "  --instruments FILE       the instrument XML the server answers request 109 with\n"
                      "  --port N                 listen on port N (default 0: any free port)\n"
                      "  --port-file FILE         also write the port to FILE (replaced whole)\n"
                      "  --changes FILE           instrument-change dates, one YYYY/MM/DD/hh/mm/ss/mmm per line\n"
                      "  --trade-info FILE        the trade-information text\n"
                      "  --quiet                  no log lines\n"
                      "  --version                print the program's file version\n"
                      "  --help                   print this text\n"
                      "switches for tests:\n"
                      "  --confirm-delay MS       send the login confirmation MS milliseconds late\n"
                      "  --skip-confirmation      never confirm a login\n"
                      "  --foreign-login-id       send a confirmation with another login id first\n"
                      "  --login-answer A[:N]     answer the first N logins (default all) with A:\n"
                      "                           logout-first, already-logged-in or refused\n"
                      "  --unknown-service        resolve no service\n"
                      "  --service-address ADDR   the address the service resolves to\n"
                      "  --reply-delay MS         send the server's replies MS milliseconds late\n"
                      "  --wrong-reply-type N     give the next N replies a wrong type (-1: all)\n"
                      "  --pings-answered N       answer only the first N pings\n"
                      "  --packed P               spoil packed replies: corrupt, understated, huge or missing-sizes\n"
                      "  --bad-frame B[:N]        answer the first N requests (default all) with a malformed frame:\n"
                      "                           garbage or oversized\n"
                      "  --drop-after-requests N  close a client's link at its request N+1\n";

// The router the signal handler stops. It is null before the handlers are installed and after Run
// returns, and a signal then does nothing.
q9mq::Router* g_router = nullptr;

void OnSignal(int)
{
    // Only asks the router to stop; main carries on after Run returns.
    if (g_router != nullptr)
        g_router->RequestStop();
}

// Parses the whole of text as a base-10 integer within [min, max]. Trailing characters, an empty
// text, a leading '+' or overflow all give false. For example, "65536" with max 65535 parses but
// fails the range check, and value then already holds 65536.
bool ParseInt(std::string_view text, long long min, long long max, long long& value)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && value >= min && value <= max;
}

// "NAME" or "NAME:COUNT"; count -1 when absent.
bool SplitCount(std::string_view text, std::string_view& name, int& count)
{
    // Only the first colon splits. "refused:2:3" gives name "refused" and a count text "2:3" that
    // fails to parse. A count must be 0 to 2^30, so "garbage:0" is valid and yields count 0.
    const size_t colon = text.find(':');
    name = text.substr(0, colon);
    count = -1;
    if (colon == std::string_view::npos)
        return true;
    long long n = 0;
    if (!ParseInt(text.substr(colon + 1), 0, 1 << 30, n))
        return false;
    count = static_cast<int>(n);
    return true;
}

// Writes the port to path through a temporary file, so a reader never sees
// half of it.
bool WritePortFile(const std::string& path, uint16_t port)
{
    // The temporary file sits beside the target, so the rename stays in one directory and on POSIX
    // replaces the target in one step.
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr)
        return false;
    // fclose is still called when fprintf fails, so the handle is always closed. Any of the three
    // failures removes the temporary file and leaves an existing port file untouched.
    const bool ok = std::fprintf(f, "%u\n", port) > 0;
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0)
    {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Code 2 is a mistake on the command line: the usage is named, not printed.
int Fail(const std::string& text, int code)
{
    // Every message is prefixed with the program name on standard error. Code 1 (a file, listen or
    // port-file failure) adds nothing else.
    std::fprintf(stderr, "go_stub_server: %s\n", text.c_str());
    if (code == 2)
        std::fputs("go_stub_server: 'go_stub_server --help' shows the usage\n", stderr);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // The options collected in the loop are handed to the router in one SetOptions call after all
    // files load.
    q9mq::Router router;
    q9mq::RouterOptions options;
    std::string usersFile, instrumentsFile, changesFile, tradeInfoFile, portFile;
    // Declared long long so ParseInt can write it directly. The 0..65535 range check keeps the
    // later cast to uint16_t exact.
    long long port = 0;
    bool quiet = false;

    for (int i = 1; i < argc; ++i)
    {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // "--name=value" is split into name and value. Arguments that do not start with "--", such
        // as "-h", are never split.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos)
        {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // The value of an option that takes one.
        auto next = [&](std::string_view& out) {
            if (hasValue)
            {
                out = value;
                return true;
            }
            // Without an inline value the following argument is consumed even if it starts with
            // "--", so "--users --quiet" takes "--quiet" as the file name.
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string_view v;
        long long n = 0;
        std::string_view name;
        int count = -1;
        // Arguments are handled in order, so a repeated option replaces the earlier one. --help
        // and --version end the program with 0 at once, provided no earlier argument has already
        // failed.
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        else if (arg == "--version")
        {
            // The file version stamped into this program, read from the file.
            char version[32];
            // /proc/self/exe is the Linux link to the running program's own file. The buffer holds
            // 32 bytes including the terminator.
            Q9GetFileVersionText("/proc/self/exe", version, sizeof version);
            std::printf("go_stub_server %s\n", version);
            return 0;
        }
        else if (arg == "--quiet")
            quiet = true;
        else if (arg == "--skip-confirmation")
            options.skipConfirmation = true;
        else if (arg == "--foreign-login-id")
            options.foreignLoginId = true;
        else if (arg == "--unknown-service")
            options.unknownService = true;
        else if (!next(v))
            return Fail("missing value or unknown option: " + std::string(arg), 2);
        else if (arg == "--users")
            usersFile = v;
        else if (arg == "--instruments")
            instrumentsFile = v;
        else if (arg == "--changes")
            changesFile = v;
        else if (arg == "--trade-info")
            tradeInfoFile = v;
        else if (arg == "--port-file")
            portFile = v;
        else if (arg == "--service-address")
            options.serviceAddress = v;
        else if (arg == "--port" && ParseInt(v, 0, 65535, port))
            continue;
        else if (arg == "--confirm-delay" && ParseInt(v, 0, 3600000, n))
            options.confirmDelayMs = static_cast<uint32_t>(n);
        else if (arg == "--reply-delay" && ParseInt(v, 0, 3600000, n))
            options.replyDelayMs = static_cast<uint32_t>(n);
        else if (arg == "--wrong-reply-type" && ParseInt(v, -1, 1 << 30, n))
            options.wrongReplyTypes = static_cast<int>(n);
        else if (arg == "--pings-answered" && ParseInt(v, 0, 1 << 30, n))
            options.pingsAnswered = static_cast<int>(n);
        else if (arg == "--drop-after-requests" && ParseInt(v, 0, 1 << 30, n))
            options.dropAfterRequests = static_cast<int>(n);
        else if (arg == "--login-answer" && SplitCount(v, name, count) &&
                 (name == "logout-first" || name == "already-logged-in" || name == "refused"))
        {
            options.loginAnswer = name == "logout-first"        ? q9mq::LoginAnswer::LogoutFirst
                                  : name == "already-logged-in" ? q9mq::LoginAnswer::AlreadyLoggedIn
                                                                : q9mq::LoginAnswer::Refused;
            options.loginAnswerCount = count;
        }
        else if (arg == "--bad-frame" && SplitCount(v, name, count) && (name == "garbage" || name == "oversized"))
        {
            // Takes the same NAME[:COUNT] form as --login-answer, with count -1 when no count is
            // given.
            options.badFrame = name == "garbage" ? q9mq::BadFrame::Garbage : q9mq::BadFrame::Oversized;
            options.badFrameCount = count;
        }
        else if (arg == "--packed" && v == "corrupt")
            options.packedBody = q9mq::PackedBody::Corrupt;
        else if (arg == "--packed" && v == "understated")
            options.packedBody = q9mq::PackedBody::Understated;
        else if (arg == "--packed" && v == "huge")
            options.packedBody = q9mq::PackedBody::Huge;
        else if (arg == "--packed" && v == "missing-sizes")
            options.packedBody = q9mq::PackedBody::MissingSizes;
        else
            return Fail("bad option or value: " + std::string(arg), 2);
    }
    // Checked after the loop, so the two required options may come in any order.
    if (usersFile.empty() || instrumentsFile.empty())
        return Fail("--users and --instruments are required", 2);

    // Files load in a fixed order and the first error stops the rest, so a bad users file is
    // reported without the instruments file being read. The two optional files are read only when
    // given.
    std::string error = router.LoadUsersFile(usersFile);
    if (error.empty())
        error = router.LoadInstrumentsFile(instrumentsFile);
    if (error.empty() && !changesFile.empty())
        error = router.LoadChangeDatesFile(changesFile);
    if (error.empty() && !tradeInfoFile.empty())
        error = router.LoadTradeInfoFile(tradeInfoFile);
    if (!error.empty())
        return Fail(error, 1);
    // Options and the log callback are set before Listen, so they are in place before any client
    // can connect.
    router.SetOptions(options);
    // With --quiet no log callback is set at all, and the final "stopped" line is suppressed too.
    if (!quiet)
        router.SetLog([](const std::string& line) { std::fprintf(stderr, "go_stub_server: %s\n", line.c_str()); });

    // Port 0 lets the system choose. router.Port() then gives the port actually bound, which is
    // the one written and printed.
    error = router.Listen(static_cast<uint16_t>(port));
    if (!error.empty())
        return Fail(error, 1);
    // The port file is written before the port is printed, so a reader waiting for the stdout line
    // finds the file already in place.
    if (!portFile.empty() && !WritePortFile(portFile, router.Port()))
        return Fail("cannot write " + portFile, 1);

    // Set before the handlers are installed, so the first delivered signal finds the router.
    g_router = &router;
    // sa_flags stays zero from the memset, so no flags are asked for.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Ignoring SIGPIPE makes a write to a link the peer has closed return an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    // Flushed at once because standard output to a pipe is buffered, and a reader waiting for the
    // port line would otherwise not see it.
    std::printf("%u\n", router.Port());
    std::fflush(stdout);
    // Blocks until a stop request.
    router.Run();
    // Cleared before the router is destroyed at the end of main, so a late signal no longer
    // reaches it.
    g_router = nullptr;
    if (!quiet)
        std::fprintf(stderr, "go_stub_server: stopped\n");
    return 0;
}
