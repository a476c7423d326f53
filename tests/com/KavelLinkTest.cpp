// The main object and its link at start-up and when the link is lost: the
// whole wait of Init for a router that never answers, the texts of a failed
// Init (the ini keys and files they name), nothing written on standard
// output, and one log line per lost link and per refusal it causes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "KavelFixture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/SilentRouter.h"

namespace
{

using namespace kavel_test;

// The working directory changed for a scope.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::string& path) : m_before(std::filesystem::current_path())
    {
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(m_before); }

private:
    std::filesystem::path m_before;
};

class KavelLinkTest : public KavelTest
{
protected:
    // Milliseconds Init took with the ini file.
    int64_t TimedInit(const std::string& ini, HRESULT& hr)
    {
        const auto start = std::chrono::steady_clock::now();
        hr = InitKavel(ini);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }

    // Waits until the main object sees its link down.
    bool LinkSeenDown()
    {
        for (int i = 0; i < 300; ++i)
        {
            LONG connected = -1;
            EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
            if (connected == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

} // namespace

TEST_F(KavelLinkTest, InitWaitsForARouterThatNeverAnswersTheTimeOutOnce)
{
    SilentRouter silent;
    const std::string ini = WriteFile("silent.ini", "[log]\nmainlog=" + dir.File("log.ini") + "\n[mq]\nport=" +
                                                        std::to_string(silent.Port()) + "\ntimeout=2000\n");
    HRESULT hr = S_OK;
    const int64_t ms = TimedInit(ini, hr);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    // The failure says that the router never answered, within the time-out
    // of the ini file.
    EXPECT_EQ(Error(), "Login failed: no answer from the router within 2000 ms");
    // The connect, the login's answer and its confirmation share the
    // time-out: not one time-out per step.
    EXPECT_GE(ms, 1900);
    EXPECT_LE(ms, 3000);

    // Init again against the same router: the failed login was withdrawn,
    // so dropping it costs nothing, and the wait is the same.
    const int64_t again = TimedInit(ini, hr);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_LE(again, 3000);

    // And a working router afterwards.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
}

TEST_F(KavelLinkTest, AFailedInitNamesTheKeyAndTheFileAndWritesNothingOnStandardOutput)
{
    // Relative names are looked for in the working directory, which holds
    // none of them.
    const std::string run = dir.File("run");
    const std::string mq = "[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=2000\n";
    const std::string mainlog = "[log]\nmainlog=" + dir.File("log.ini") + "\n";
    const struct
    {
        const char* name;
        std::string text;  // the ini file's text; none: the file is missing
        std::string error; // the error of Init, the ini file's path as <ini>
        bool holderLine;   // the holder logs the failure with the ini's full path
    } cases[] = {
        {"missing ini file", "", "Initialize failed: Open ini file '<ini>' failed", false},
        {"no [log] mainlog", "[log]\nxplog=\n" + mq,
         "Initialize failed: Open ini file 'log.ini' failed ([log] mainlog is missing in '<ini>'; its default was "
         "looked for as '" +
             run + "/log.ini')",
         true},
        {"[log] mainlog names a missing file", "[log]\nmainlog=nolog.ini\n" + mq,
         "Initialize failed: Open ini file 'nolog.ini' failed ([log] mainlog in '<ini>'; looked for as '" + run +
             "/nolog.ini')",
         true},
        {"[log] mainlog empty", "[log]\nmainlog=\n" + mq,
         "Initialize failed: Open ini file '' failed ([log] mainlog is empty in '<ini>')", true},
        {"port not a number", mainlog + "[mq]\nport=44x77\ntimeout=2000\n",
         "Startup failed: [mq] port '44x77' is not a number", false},
        {"time-out not a number", mainlog + "[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=ten\n",
         "Startup failed: [mq] timeout 'ten' is not a number", false},
        {"no router on the port", mainlog + "[mq]\nport=1\ntimeout=500\n",
         "Connect failed: Connect to router failed (host 127.0.0.1, port 1): Connection refused (errno 111)", false},
    };
    WorkingDirectory cwd(run);
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = "case" + std::to_string(++n) + ".ini";
        const std::string ini = c.text.empty() ? dir.File(name) : WriteFile(name, c.text);
        std::string error = c.error;
        if (const size_t at = error.find("<ini>"); at != std::string::npos)
            error.replace(at, 5, ini);

        logged.clear();
        OutputCapture capture(1);
        const HRESULT hr = InitKavel(ini);
        const std::string written = capture.Take();
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        EXPECT_EQ(written, "");
        EXPECT_EQ(Error(), error);

        const std::string holderLine = error.substr(error.find(": ") + 2) + "[" + ini + "]";
        size_t holderLines = 0;
        for (const dispatcher_test::LoggedLine& l : DefaultLogLines())
            holderLines += l.text == holderLine && l.level == 2;
        EXPECT_EQ(holderLines, c.holderLine ? 1u : 0u);
    }
}

TEST_F(KavelLinkTest, ALostLinkIsLoggedOnceWithItsReasonAndSoIsTheFirstCallItRefuses)
{
    const std::string lost = "MQ: Link to the router lost: the router closed the connection";
    const std::string refused = "Connection status is invalid now: link to the router lost (the router closed the "
                                "connection); calls are refused until the next Init";
    for (size_t round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        EXPECT_EQ(kavel->Commit(), S_OK);
        router.DropAllClients();
        ASSERT_TRUE(LinkSeenDown());
        EXPECT_EQ(LoggedCount(lost), round);
        EXPECT_EQ(LoggedCount("calls are refused"), round - 1);

        const size_t journalLines = JournalLines().size();
        // Every refused call carries the reason; the log has it once.
        for (int call = 0; call < 3; ++call)
        {
            EXPECT_EQ(kavel->Commit(), DISP_E_EXCEPTION);
            EXPECT_EQ(Error(), refused);
            EXPECT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), DISP_E_EXCEPTION);
            EXPECT_EQ(Error(), refused);
        }
        EXPECT_EQ(LoggedCount(lost), round);
        EXPECT_EQ(LoggedCount(refused), round);
        EXPECT_EQ(LoggedCount("calls are refused"), round);
        EXPECT_EQ(JournalLines().size(), journalLines);
    }

    // A link ended on purpose is no loss: DeInit, then the calls refused
    // before the next Init, log nothing of it.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(kavel->DeInit(), S_OK);
    EXPECT_EQ(kavel->Commit(), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");
    EXPECT_EQ(LoggedCount("MQ: Link to the router lost"), 2u);
    EXPECT_EQ(LoggedCount("calls are refused"), 2u);
}
