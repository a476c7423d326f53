// Recovery after the host dies: a kavelctl session that builds the demo's
// book is killed with SIGKILL while it runs; kavelctl started again with the
// same ini file finds the journal kept by Init under its time, replays it with
// Serialize and holds the same GO figures, participants, positions and orders
// as a session of the same calls that was never killed.
//
// The stand-in router and server run on a thread of the test; the host is a
// real kavelctl process over the built module.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "RunningProgram.h"
#include "Subprocess.h"
#include "platform/q9mq/router/Q9MQRouter.h"

namespace
{

std::string RecoveryReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The session's calls up to the point where the host dies: Init, the market
// from the server, the demo's book replayed, one more order placed live.
const char kBuild[] = "Init \"$INI\" \"$USER\" $PASSWORD\n"
                      "expect S_OK\n"
                      "GetInstrumentParameters\n"
                      "expect S_OK\n"
                      "PreCalcBCAll\n"
                      "expect S_OK\n"
                      "Serialize \"$BOOK\"\n"
                      "expect S_OK\n"
                      "BeginTrans\n"
                      "new order = tq4ls_dll.COleOrder.3\n"
                      "order.Firm = \"FA01\"\n"
                      "order.Client = \"A002\"\n"
                      "order.Instr = \"MTL-6.25\"\n"
                      "order.Direction = ui1:1\n"
                      "order.Quantity = 10\n"
                      "order.Price = \"2340.5\"\n"
                      "InsertOrder $order\n"
                      "expect S_OK\n"
                      "CalcGO \"A002\" \"MTL-6.25\"\n"
                      "expect S_OK\n"
                      "Commit\n"
                      "release order\n";

// What the state is compared by: every client's GO, participants, positions
// and orders.
const char kFigures[] = "echo \"== figures\"\n"
                        "GetClientGoSum \"A001\"\n"
                        "GetClientGoSum \"A002\"\n"
                        "GetClientGoSum \"B001\"\n"
                        "GetClientGOsAll | ClientID_AsString Instr GO RezervGO RezervMoney\n"
                        "GetPartsAll | repl_id_AsString Firm Code FirmID_AsString\n"
                        "GetPositionsAll | Code Instr Quantity WAPrice BuyingOrdNum SellingOrdNum\n"
                        "GetOrdersAll | OrdNum_AsString Firm Client Instr Direction Quantity Price\n"
                        "echo \"== end\"\n";

// The printed figures, without the script's line numbers ("[12] ").
std::string Figures(const std::string& out)
{
    const size_t from = out.find("== figures\n");
    const size_t to = out.find("== end\n");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return "<no figures in>\n" + out;
    std::istringstream in(out.substr(from, to - from));
    std::string text;
    for (std::string line; std::getline(in, line);)
    {
        if (line.size() > 1 && line[0] == '[')
            line.erase(0, line.find("] ") + 2);
        text += line + "\n";
    }
    return text;
}

class CrashRecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "recovery_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        std::random_device random;
        m_password = "rec-" + std::to_string(random()) + std::to_string(random());
        m_router.SetUsers({{"demo", m_password}});
        ASSERT_EQ(m_router.LoadInstrumentsFile(std::string(DEMO_DIR) + "/market.xml"), "");
        ASSERT_EQ(m_router.Start(), "");
        const ProgramResult reg = RunProgram(KAVELCTL_PATH, {"register", TQ4LS_MODULE}, Env(), {"KAVEL_PASSWORD"});
        ASSERT_EQ(reg.status, 0) << reg.out << reg.err;
    }

    void TearDown() override
    {
        m_router.Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::map<std::string, std::string> Env() const
    {
        return {{"Q9_REGISTRY", m_dir + "/registry"}, {"KAVEL_PASSWORD", m_password}};
    }

    // An ini file of the session: its own log and the journal named.
    std::string Ini(const std::string& name, const std::string& journal)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << "[log]\nmainlog=" << m_dir << "/log.ini\nxplog=" << journal
                            << "\n[mq]\nport=" << m_router.Port() << "\ntimeout=5000\n";
        std::ofstream(m_dir + "/log.ini") << "file=" << m_dir << "/kavel.log\nappend=1\n";
        return path;
    }

    std::string Script(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::vector<std::string> RunArgs(const std::string& ini, const std::string& script,
                                     const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {
            "run", "-D", "INI=" + ini, "-D", "USER=demo", "-D", "BOOK=" + std::string(DEMO_DIR) + "/book.xplog"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(script);
        return args;
    }

    std::string m_dir;
    std::string m_password;
    q9mq::Router m_router;
};

TEST_F(CrashRecoveryTest, AKilledSessionIsRebuiltFromItsKeptJournal)
{
    // The session that is never killed.
    const std::string reference = Script("reference.kavel", std::string(kBuild) + kFigures + "DeInit\nexpect S_OK\n");
    const ProgramResult whole =
        RunProgram(KAVELCTL_PATH, RunArgs(Ini("reference.ini", m_dir + "/reference.xplog"), reference), Env());
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const std::string expected = Figures(whole.out);
    // The book is there: orders, positions and GO figures that are not zero.
    ASSERT_NE(expected.find("-> S_OK: \""), std::string::npos) << expected;
    ASSERT_EQ(expected.find("-> S_OK: \"0.00\""), std::string::npos) << expected;
    ASSERT_NE(expected.find("GetOrdersAll"), std::string::npos) << expected;

    // The same calls; then the host waits in its message loop and is killed.
    const std::string ini = Ini("kavel.ini", m_dir + "/session.xplog");
    const std::string killedScript =
        Script("killed.kavel", std::string(kBuild) + "echo \"== built\"\npump 60000\nDeInit\n");
    {
        RunningProgram host;
        ASSERT_TRUE(host.Start(KAVELCTL_PATH, RunArgs(ini, killedScript), Env()));
        ASSERT_TRUE(host.WaitFor("== built\n", std::chrono::seconds(30))) << host.Output();
        const int status = host.Signal(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_EQ(host.Output().find("not as expected"), std::string::npos) << host.Output();
    }
    // The journal as the host left it: its lines, then the zeros of its
    // reserved chunk.
    const std::string journal = m_dir + "/session.xplog";
    const std::string left = RecoveryReadText(journal);
    const size_t end = left.find_last_not_of('\0') + 1;
    ASSERT_LT(end, left.size());
    const std::string lines = left.substr(0, end);
    ASSERT_EQ(lines.substr(lines.size() - 11), "[Commit]\r\r\n");
    struct stat st;
    ASSERT_EQ(::stat(journal.c_str(), &st), 0);
    struct tm local = {};
    localtime_r(&st.st_mtime, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string kept = m_dir + "/session." + stamp + ".xplog";

    // Restarted with the same ini file: Init keeps the journal, Serialize
    // replays it.
    const std::string recover = Script("recover.kavel", "Init \"$INI\" \"$USER\" $PASSWORD\nexpect S_OK\n"
                                                        "Serialize \"$KEPT\"\nexpect S_OK\n" +
                                                            std::string(kFigures) + "DeInit\nexpect S_OK\n");
    const ProgramResult again = RunProgram(KAVELCTL_PATH, RunArgs(ini, recover, {"-D", "KEPT=" + kept}), Env());
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Figures(again.out), expected);

    // The kept file is the killed session's, whole; the log names it; the
    // new journal holds the replayed calls again.
    EXPECT_EQ(RecoveryReadText(kept), left);
    EXPECT_NE(
        RecoveryReadText(m_dir + "/kavel.log").find("COleKavel::Init - the journal " + journal + " is kept as " + kept),
        std::string::npos);
    EXPECT_EQ(RecoveryReadText(journal), lines);
}

} // namespace
