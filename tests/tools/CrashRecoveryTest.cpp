// Recovery after the host dies: a kavelctl session that builds the demo's
// book is killed with SIGKILL while it runs; kavelctl started again with the
// same ini file finds the journal kept by Init under its time, replays it with
// Serialize and holds the same GO figures, participants, positions and orders
// as a session of the same calls that was never killed. A host killed
// inside a transaction it had not committed is recovered as a session that
// never ran that transaction.
//
// The stand-in router and server run on a thread of the test; the host is a
// real kavelctl process over the built module.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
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

// A transaction the host is killed inside: begun, with calls that change
// the book (an order placed, one withdrawn, a position opened, each
// counted), never committed.
const char kCut[] = "BeginTrans\n"
                    "expect S_OK\n"
                    "new placed = tq4ls_dll.COleOrder.3\n"
                    "placed.Firm = \"FB02\"\n"
                    "placed.Client = \"B001\"\n"
                    "placed.Instr = \"KIX-6.25\"\n"
                    "placed.Direction = ui1:1\n"
                    "placed.Quantity = 7\n"
                    "placed.Price = \"112000\"\n"
                    "InsertOrder $placed\n"
                    "expect S_OK\n"
                    "CalcGO \"B001\" \"KIX-6.25\"\n"
                    "expect S_OK\n"
                    "new withdrawn = tq4ls_dll.COleOrder.3\n"
                    "withdrawn.OrdNum_AsString = \"1008\"\n"
                    "withdrawn.Instr = \"KIX-9.25\"\n"
                    "DeleteOrder $withdrawn\n"
                    "expect S_OK\n"
                    "CalcGO \"A001\" \"KIX-9.25\"\n"
                    "expect S_OK\n"
                    "new opened = tq4ls_dll.COlePosition.3\n"
                    "opened.Code = \"B001\"\n"
                    "opened.Instr = \"MTL-6.25\"\n"
                    "opened.Quantity = -3\n"
                    "opened.WAPrice = \"2345\"\n"
                    "InsertPosition $opened\n"
                    "expect S_OK\n"
                    "CalcGO \"B001\" \"MTL-6.25\"\n"
                    "expect S_OK\n";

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

    // Runs the script as a host that prints "== built" when it is where it
    // is to die, waits in its message loop there, and is killed. The journal
    // as it left it (its lines, then the zeros of its reserved chunk) in
    // left; the name Init keeps it under.
    std::string RunAndKill(const std::string& ini, const std::string& script, const std::string& journal,
                           std::string* left)
    {
        {
            RunningProgram host;
            EXPECT_TRUE(host.Start(KAVELCTL_PATH, RunArgs(ini, script), Env()));
            EXPECT_TRUE(host.WaitFor("== built\n", std::chrono::seconds(30))) << host.Output();
            const int status = host.Signal(SIGKILL);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            EXPECT_EQ(host.Output().find("not as expected"), std::string::npos) << host.Output();
        }
        *left = RecoveryReadText(journal);
        struct stat st;
        EXPECT_EQ(::stat(journal.c_str(), &st), 0);
        struct tm local = {};
        localtime_r(&st.st_mtime, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        const size_t dot = journal.rfind('.');
        return journal.substr(0, dot) + "." + stamp + journal.substr(dot);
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
    const std::string journal = m_dir + "/session.xplog";
    std::string left;
    const std::string kept = RunAndKill(ini, killedScript, journal, &left);
    ASSERT_FALSE(HasFailure());
    const size_t end = left.find_last_not_of('\0') + 1;
    ASSERT_LT(end, left.size());
    const std::string lines = left.substr(0, end);
    ASSERT_EQ(lines.substr(lines.size() - 11), "[Commit]\r\r\n");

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

// A host killed inside a transaction it never committed: the replay of the
// kept journal rolls that transaction back at the end of the file, so the
// recovered book, its positions, open orders and GO rows are those of a
// session that never ran it, and the host's next transaction begins.
TEST_F(CrashRecoveryTest, ATransactionTheKillCutIsRolledBackByTheReplay)
{
    const std::string reference = Script("reference.kavel", std::string(kBuild) + kFigures + "DeInit\nexpect S_OK\n");
    const ProgramResult whole =
        RunProgram(KAVELCTL_PATH, RunArgs(Ini("reference.ini", m_dir + "/reference.xplog"), reference), Env());
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const std::string expected = Figures(whole.out);
    ASSERT_NE(expected.find("GetOrdersAll"), std::string::npos) << expected;

    // The transaction changes the figures: committed, they differ.
    const std::string committed =
        Script("committed.kavel", std::string(kBuild) + kCut + "Commit\nexpect S_OK\n" + kFigures);
    const ProgramResult changed =
        RunProgram(KAVELCTL_PATH, RunArgs(Ini("committed.ini", m_dir + "/committed.xplog"), committed), Env());
    ASSERT_EQ(changed.status, 0) << changed.out << changed.err;
    ASSERT_NE(Figures(changed.out), expected);

    // The host dies inside it, after its last call.
    const std::string ini = Ini("kavel.ini", m_dir + "/session.xplog");
    const std::string journal = m_dir + "/session.xplog";
    std::string left;
    const std::string kept =
        RunAndKill(ini, Script("killed.kavel", std::string(kBuild) + kCut + "echo \"== built\"\npump 60000\nDeInit\n"),
                   journal, &left);
    ASSERT_FALSE(HasFailure());
    const std::string lines = left.substr(0, left.find_last_not_of('\0') + 1);
    const size_t begun = lines.rfind("[BeginTrans]\r\r\n");
    ASSERT_NE(begun, std::string::npos);
    ASSERT_EQ(lines.find("[Commit]", begun), std::string::npos) << lines.substr(begun);
    const auto lineCount = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    const long beginLine = lineCount(lines.substr(0, begun)) + 1;
    const long lastLine = lineCount(lines);

    // Recovered as the guide says, then a transaction of the host's own.
    const std::string recover = Script("recover.kavel", "Init \"$INI\" \"$USER\" $PASSWORD\nexpect S_OK\n"
                                                        "Serialize \"$KEPT\"\nexpect S_OK\n" +
                                                            std::string(kFigures) +
                                                            "BeginTrans\nexpect S_OK\nCommit\nexpect S_OK\n"
                                                            "DeInit\nexpect S_OK\n");
    const ProgramResult again = RunProgram(KAVELCTL_PATH, RunArgs(ini, recover, {"-D", "KEPT=" + kept}), Env());
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Figures(again.out), expected);

    // The log names the line of the transaction's BeginTrans and counts it;
    // the new journal holds the replayed calls, the replay's Rollback and
    // the host's transaction.
    const std::string log = RecoveryReadText(m_dir + "/kavel.log");
    EXPECT_NE(log.find("COleKavel::Serialize: line " + std::to_string(beginLine) +
                       " [BeginTrans] rolled back - the file ended at line " + std::to_string(lastLine) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" 0 failed, 0 skipped, 0 lines ignored, 1 transaction rolled back\n"), std::string::npos) << log;
    EXPECT_EQ(RecoveryReadText(journal), lines + "[Rollback]\r\r\n[BeginTrans]\r\r\n[Commit]\r\r\n");
}

} // namespace
