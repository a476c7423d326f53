// Recovery after the host dies: a kavelctl session that builds the demo's
// book is killed with SIGKILL while it runs; kavelctl started again with the
// same ini file finds the journal kept by Init under its time, replays it with
// Serialize and holds the same GO figures, participants, positions and orders
// as a session of the same calls that was never killed. A host killed
// inside a transaction it had not committed is recovered as a session that
// never ran that transaction. A recovery killed during its replay, any
// number of times, is recovered the same way: the guide's command still
// names the day's whole journal, and the journals of the cut replays are
// kept under names it does not match. A host killed during a replay it made
// after other calls is recovered up to that replay.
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
#include "platform/q9sys/Q9MapFile.h"
#include "tests/support/KeptJournalCommand.h"
#include "tests/support/TempFile.h"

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

// A day of a few thousand orders over the demo's market, as a journal: the
// demo's book (its participants and orders; left out when only the orders
// are asked for), then kDayOrders futures orders of its clients in
// transactions of a hundred (each line the book's first order line with its
// number, client, instrument, direction, quantity and price changed), then a
// CalcGO of each client and instrument.
constexpr int kDayOrders = 5000;

std::string WithField(std::string line, const std::string& field, const std::string& value)
{
    const std::string at = ";" + field + ":";
    const size_t from = line.find(at) + at.size();
    return line.replace(from, line.find(';', from) - from, value);
}

std::string GeneratedDay(bool withBook = true)
{
    const std::string book = RecoveryReadText(std::string(DEMO_DIR) + "/book.xplog");
    // The line without its end; the lines get the journal's.
    const size_t start = book.find("[InsertOrder]=");
    const std::string pattern = book.substr(start, book.find_first_of("\r\n", start) - start) + "\r\r\n";
    struct SClient
    {
        const char* firm;
        const char* code;
    };
    const SClient clients[] = {{"FA01", "A001"}, {"FA01", "A002"}, {"FB02", "B001"}};
    // The futures and their calculated prices in steps (of 10, or of 0.1).
    struct SFutures
    {
        const char* code;
        long price;
        bool tenths;
    };
    const SFutures futures[] = {
        {"KIX-6.25", 11025, false}, {"KIX-9.25", 11160, false}, {"MTL-6.25", 23456, true}, {"MTL-9.25", 23689, true}};
    std::string day = withBook ? book : "";
    for (int i = 0; i < kDayOrders; ++i)
    {
        if (i % 100 == 0)
            day += "[BeginTrans]\r\r\n";
        const SClient& c = clients[i % 3];
        const SFutures& f = futures[i / 3 % 4];
        const long steps = f.price + i % 11 - 5;
        const std::string price = f.tenths ? std::to_string(steps / 10) + "." + std::to_string(steps % 10) + "0000"
                                           : std::to_string(steps * 10) + ".00000";
        std::string line = WithField(pattern, "OrdNum", std::to_string(100001 + i));
        line = WithField(line, "Firm", c.firm);
        line = WithField(line, "Client", c.code);
        line = WithField(line, "Instr", f.code);
        line = WithField(line, "Direction", std::to_string(1 + i / 12 % 2));
        line = WithField(line, "Quantity", std::to_string(1 + i % 7));
        day += WithField(line, "Price", price);
        if (i % 100 == 99)
            day += "[Commit]\r\r\n";
    }
    day += "[BeginTrans]\r\r\n";
    for (const SClient& c : clients)
        for (const SFutures& f : futures)
            day += std::string("[CalcGO]=code:") + c.code + ";instr:" + f.code + ";\r\r\n";
    return day + "[Commit]\r\r\n";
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
        return KeptName(journal);
    }

    // The name the next Init keeps the journal under: its time.
    static std::string KeptName(const std::string& journal)
    {
        struct stat st;
        EXPECT_EQ(::stat(journal.c_str(), &st), 0);
        struct tm local = {};
        localtime_r(&st.st_mtime, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        const size_t dot = journal.rfind('.');
        return journal.substr(0, dot) + "." + stamp + journal.substr(dot);
    }

    // Runs the script as a host and kills it once the new journal its Init
    // opens holds more than the given bytes; the journal as it left it in
    // left.
    void KillWhenWritten(const std::string& ini, const std::string& script, const std::vector<std::string>& more,
                         const std::string& journal, int64_t bytes, std::string* left)
    {
        struct stat old = {};
        ::stat(journal.c_str(), &old);
        const auto written = [&] {
            struct stat st;
            return ::stat(journal.c_str(), &st) == 0 && st.st_ino != old.st_ino &&
                   Q9MapFileTextLength(journal.c_str()) > bytes;
        };
        RunningProgram host;
        ASSERT_TRUE(host.Start(KAVELCTL_PATH, RunArgs(ini, script, more), Env()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!written() && std::chrono::steady_clock::now() < deadline)
            ::usleep(500);
        const int status = host.Signal(SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        *left = RecoveryReadText(journal);
    }

    // The files of the folder whose names begin with the text, by path.
    std::map<std::string, std::string> FilesNamed(const std::string& start) const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            if (e.path().filename().string().rfind(start, 0) == 0)
                files[e.path().string()] = RecoveryReadText(e.path().string());
        return files;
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

// A recovery killed during its replay, twice in a row: each time the host
// dies after its new journal holds a part of the day, before the replay
// ends. Then recovered once more exactly as the guide says (the same ini,
// the file the guide's command names, Serialize of it): the participants,
// positions, open orders and every client's GO are the day's. The journals
// of the cut replays are kept whole, under names the command does not
// match.
TEST_F(CrashRecoveryTest, ARecoveryKilledDuringItsReplayIsRecoveredAgainWhole)
{
    const std::string ini = Ini("kavel.ini", m_dir + "/session.xplog");
    const std::string journal = m_dir + "/session.xplog";

    // The day, in a session that dies after it.
    const std::string daySession = Script("day.kavel", "Init \"$INI\" \"$USER\" $PASSWORD\nexpect S_OK\n"
                                                       "GetInstrumentParameters\nexpect S_OK\n"
                                                       "PreCalcBCAll\nexpect S_OK\n"
                                                       "Serialize \"$DAY\"\nexpect S_OK\n" +
                                                           std::string(kFigures) + "echo \"== built\"\npump 60000\n");
    std::string expected;
    {
        RunningProgram host;
        ASSERT_TRUE(host.Start(KAVELCTL_PATH,
                               RunArgs(ini, daySession, {"-D", "DAY=" + Script("day.xplog", GeneratedDay())}), Env()));
        ASSERT_TRUE(host.WaitFor("== built\n", std::chrono::seconds(60))) << host.Output();
        host.Signal(SIGKILL);
        ASSERT_EQ(host.Output().find("not as expected"), std::string::npos) << host.Output();
        expected = Figures(host.Output());
    }
    // Every order of the day is there, and its GO.
    ASSERT_NE(expected.find(std::to_string(100000 + kDayOrders) + " "), std::string::npos) << expected;
    ASSERT_EQ(expected.find("-> S_OK: \"0.00\""), std::string::npos) << expected;
    const std::string whole = TextOf(RecoveryReadText(journal));
    ASSERT_GT(whole.size(), 1000000u);

    // Recoveries killed during their replay, at a fifth and at two fifths
    // of the day. Each replays the file the guide's command names after its
    // Init (the first Init keeps the day's journal under its time).
    const std::string command = GuideKeptJournalCommand(INTEGRATING_MD, m_dir);
    ASSERT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";
    const std::string recover = Script("recover.kavel", "Init \"$INI\" \"$USER\" $PASSWORD\nexpect S_OK\n"
                                                        "Serialize \"$KEPT\"\nexpect S_OK\n" +
                                                            std::string(kFigures) + "DeInit\nexpect S_OK\n");
    const std::string kept = KeptName(journal);
    std::vector<std::string> cut;
    for (int k = 1; k <= 2; ++k)
    {
        SCOPED_TRACE(k);
        std::string left;
        KillWhenWritten(ini, recover, {"-D", "KEPT=" + kept}, journal, int64_t(whole.size()) * k / 5, &left);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(ShellOutput(command), kept + "\n") << command;
        // A part of the day, as far as the replay came.
        const std::string part = TextOf(left);
        ASSERT_GT(part.size(), whole.size() * k / 5);
        ASSERT_LT(part.size(), whole.size());
        ASSERT_EQ(whole.compare(0, part.size(), part), 0);
        cut.push_back(left);
    }

    // Recovered as the guide says: the command names the day's journal,
    // whole, and its replay gives the day back.
    ASSERT_EQ(ShellOutput(command), kept + "\n");
    EXPECT_EQ(TextOf(RecoveryReadText(kept)), whole);
    const ProgramResult again = RunProgram(KAVELCTL_PATH, RunArgs(ini, recover, {"-D", "KEPT=" + kept}), Env());
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Figures(again.out), expected);
    EXPECT_EQ(RecoveryReadText(journal), whole);

    // Each cut replay's journal is kept whole, under a name of its own that
    // the guide's pattern does not match; the log names them.
    std::vector<std::string> aside;
    for (const auto& f : FilesNamed("session.cut-replay."))
        aside.push_back(f.second);
    std::sort(aside.begin(), aside.end());
    std::sort(cut.begin(), cut.end());
    EXPECT_EQ(aside, cut);
    EXPECT_EQ(ShellOutput(command.substr(0, command.find('|')) + "| grep -c cut-replay"), "0\n");
    const std::string log = RecoveryReadText(m_dir + "/kavel.log");
    size_t lines = 0;
    for (size_t at = 0; (at = log.find(" that the host's end cut is kept as " + m_dir + "/session.cut-replay.", at)) !=
                        std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(lines, 2u);
}

// A host killed during a replay it made after other calls (the market,
// the demo's book, an order placed live): the recovery gives the day up to
// that Serialize, a call that never returned, which the host then makes
// again.
TEST_F(CrashRecoveryTest, AHostKilledDuringAReplayAfterOtherCallsIsRecoveredUpToIt)
{
    const std::string ini = Ini("kavel.ini", m_dir + "/session.xplog");
    const std::string journal = m_dir + "/session.xplog";
    const std::string orders = Script("orders.xplog", GeneratedDay(false));
    const std::vector<std::string> more = {"-D", "ORDERS=" + orders};
    const std::string replayOrders = "Serialize \"$ORDERS\"\nexpect S_OK\n";

    // The day, never killed: its figures before the replay of the orders
    // and after it.
    const ProgramResult reference = RunProgram(
        KAVELCTL_PATH,
        RunArgs(Ini("reference.ini", m_dir + "/reference.xplog"),
                Script("reference.kavel", std::string(kBuild) + kFigures + replayOrders + kFigures + "DeInit\n"), more),
        Env());
    ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
    const std::string before = Figures(reference.out);
    const std::string after = Figures(reference.out.substr(reference.out.find("== end\n") + 7));
    ASSERT_NE(before, after);
    ASSERT_NE(after.find(std::to_string(100000 + kDayOrders) + " "), std::string::npos) << after;

    // Killed during the replay of the orders.
    std::string left;
    int64_t start = 0;
    {
        RunningProgram host;
        ASSERT_TRUE(host.Start(
            KAVELCTL_PATH, RunArgs(ini, Script("killed.kavel", std::string(kBuild) + kFigures + replayOrders), more),
            Env()));
        ASSERT_TRUE(host.WaitFor("== end\n", std::chrono::seconds(30))) << host.Output();
        EXPECT_EQ(Figures(host.Output()), before);
        start = Q9MapFileTextLength(journal.c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Q9MapFileTextLength(journal.c_str()) < start + 300000 && std::chrono::steady_clock::now() < deadline)
            ::usleep(500);
        const int status = host.Signal(SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        left = RecoveryReadText(journal);
    }
    ASSERT_GT(TextOf(left).size(), size_t(start) + 300000);

    // Recovered as the guide says (Init keeps the calls before the replay
    // under the killed journal's time), and the host makes the replay again.
    const std::string kept = KeptName(journal);
    const std::string cutName = m_dir + "/session.cut-replay" + kept.substr((m_dir + "/session").size());
    const std::string recover =
        Script("recover.kavel", "Init \"$INI\" \"$USER\" $PASSWORD\nexpect S_OK\nSerialize \"$KEPT\"\nexpect S_OK\n" +
                                    std::string(kFigures) + replayOrders + kFigures + "DeInit\nexpect S_OK\n");
    const ProgramResult again =
        RunProgram(KAVELCTL_PATH, RunArgs(ini, recover, {"-D", "KEPT=" + kept, more[0], more[1]}), Env());
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(ShellOutput(GuideKeptJournalCommand(INTEGRATING_MD, m_dir)), kept + "\n");
    EXPECT_EQ(Figures(again.out), before);
    EXPECT_EQ(Figures(again.out.substr(again.out.find("== end\n") + 7)), after);

    // The day's journal is the calls before the replay (the never killed
    // session's journal less the orders' lines); the killed journal is kept
    // whole, under a name the command does not match.
    const std::string all = RecoveryReadText(m_dir + "/reference.xplog");
    const std::string replayed = RecoveryReadText(orders);
    ASSERT_GT(all.size(), replayed.size());
    ASSERT_EQ(all.substr(all.size() - replayed.size()), replayed);
    const std::string calls = all.substr(0, all.size() - replayed.size());
    EXPECT_EQ(RecoveryReadText(kept), calls);
    EXPECT_EQ(left.substr(0, calls.size()), calls);
    EXPECT_EQ(RecoveryReadText(cutName), left);
}

} // namespace
