// A call answers success only once its journal line is written whole. A
// journal the disk refuses (full, or failing) fails each journaled call
// before it runs, with nothing changed, and keeps whole lines only; the
// calls succeed again, with no Init between, once the disk takes the lines.
// A part of a line that cannot be taken back closes the journal until
// DeInit. A replay whose call cannot be journaled stops at its line, with
// its marker left. The guide's recovery after a kill at any of these
// moments gives back every call that answered S_OK.
//
// The disk's refusals are the faults of the platform's file calls on the
// journal (its reservations and its writes); a write that stops after a
// part is the file size limit of a child process.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "KavelFixture.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9Log.h"
#include "platform/q9sys/Q9MapFile.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/FileFaults.h"
#include "tests/support/KeptJournalCommand.h"
#include "tests/support/TempFile.h"

namespace
{

using namespace kavel_test;

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

// What a scenario found that it should not have: kept as texts, so that a
// child process can report them too.
struct SProblems
{
    std::vector<std::string> list;
    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            list.push_back(what);
    }
};

// Where the journal's first refused line falls.
enum class EWhere
{
    first,      // the session's first line
    chunkStart, // the first byte of a chunk
    across      // across a chunk's end
};

// Where a child's scenario ends with its death.
enum class EKill
{
    none,
    failing, // while the calls are refused
    again    // after the calls succeeded again
};

class JournalFailureTest : public KavelTest
{
protected:
    void TearDown() override
    {
        Q9FileFaultForTest(nullptr);
        Q9MapFileChunkForTest(0);
        Q9MapFileFailForTest(0);
        KavelTest::TearDown();
    }

    // A call of the scenarios, by name.
    struct SCall
    {
        const char* name;
        std::function<HRESULT()> call;
    };

    // The market and the participants.
    std::vector<SCall> SetupCalls()
    {
        return {{"GetInstrumentParameters", [this] { return kavel->GetInstrumentParameters(); }},
                {"PreCalcBCAll", [this] { return kavel->PreCalcBCAll(); }},
                {"BeginTrans", [this] { return kavel->BeginTrans(); }},
                {"InsertPart", [this] { return AddPart(dispatcher_test::FirmRecord("FIRM")); }},
                {"InsertPart", [this] { return AddPart(dispatcher_test::ClientRecord("C1", "FIRM")); }},
                {"Commit", [this] { return kavel->Commit(); }}};
    }

    // A transaction of an order and its GO.
    std::vector<SCall> TradeCalls()
    {
        return {{"BeginTrans", [this] { return kavel->BeginTrans(); }},
                {"InsertOrder",
                 [this] {
                     LONGLONG number = 0;
                     return AddOrder("FIRM", "C1", "F1", 2, 5, "101", &number);
                 }},
                {"CalcGO", [this] { return kavel->CalcGO(Bstr("C1"), Bstr("F1")); }},
                {"Commit", [this] { return kavel->Commit(); }}};
    }

    // Makes the calls; each must give result, and a call that fails the
    // error text. The calls that answered S_OK are counted.
    void Run(const std::vector<SCall>& calls, HRESULT result, const std::string& text, SProblems& problems)
    {
        for (const SCall& c : calls)
        {
            const HRESULT hr = c.call();
            const std::string error = hr == S_OK ? "" : Error();
            std::ostringstream got;
            got << c.name << " gave 0x" << std::hex << static_cast<unsigned>(hr) << " " << error;
            problems.Expect(hr == result && (result == S_OK || error == text), got.str());
            if (hr == S_OK)
                ++acknowledged;
        }
    }

    // The journal ends at length: [Commit] and [Rollback] lines (11 and 13
    // bytes) outside a transaction, which change nothing.
    void PadTo(size_t length, SProblems& problems)
    {
        size_t left = length - JournalText().size();
        for (; left % 11 != 0; left -= 13)
            Run({{"Rollback", [this] { return kavel->Rollback(); }}}, S_OK, "", problems);
        for (; left > 0; left -= 11)
            Run({{"Commit", [this] { return kavel->Commit(); }}}, S_OK, "", problems);
        problems.Expect(JournalText().size() == length, "the padding missed its length");
    }

    // A case of its own: the journal "session.xplog" in the folder of that
    // name, and an ini file that names it.
    void NewCase(const std::string& name)
    {
        std::filesystem::create_directories(dir.File(name));
        journalPath = dir.File(name + "/session.xplog");
        kavelIni = WriteIni(true, "", name + ".ini");
    }

    std::string CannotBeWritten(int error) const
    {
        return "Journal failed: " + journalPath + " cannot be written (" + std::strerror(error) + ")";
    }

    // The book: each order, the client's GO, the open transaction.
    std::vector<std::string> Book()
    {
        std::vector<std::string> out = OrderLines();
        BSTR go = nullptr;
        const HRESULT hr = kavel->GetClientGoSum(Bstr("C1"), &go);
        out.push_back("GO " + std::to_string(hr) + " " + Take(go));
        out.push_back(std::string("transaction ") + (kavel->m_holder.m_disp && kavel->m_holder.BeginTrans()
                                                         ? (kavel->m_holder.Rollback(), "none")
                                                         : "open or no dispatcher"));
        return out;
    }

    // A session whose journal the disk refuses from a line on, then takes
    // again: the refused calls fail with the journal's text and change
    // nothing, the journal keeps the lines before them, and the calls made
    // again succeed. Ends early, at the death of a child, at kill.
    void RefusedThenTakenAgain(EWhere where, int error, EKill kill, SProblems& problems)
    {
        Q9MapFileChunkForTest(kPage);
        problems.Expect(InitKavel() == S_OK, "Init failed");
        acknowledged = 0;
        const std::string text = CannotBeWritten(error);
        if (where != EWhere::first)
        {
            Run(SetupCalls(), S_OK, "", problems);
            // The first call refused is the trade's BeginTrans, 15 bytes.
            const size_t length = JournalText().size();
            size_t target = (length / kPage + 1) * kPage - (where == EWhere::across ? 5 : 0);
            if (target - length < 150)
                target += kPage;
            PadTo(target, problems);
        }
        const std::string before = JournalText();
        const std::vector<std::string> book = Book();
        {
            q9test::CFileFaults faults(journalPath, {{"allocate", error}, {"write", error}});
            if (where == EWhere::first)
                Run({SetupCalls()[0], SetupCalls()[1]}, E_FAIL, text, problems);
            Run(TradeCalls(), E_FAIL, text, problems);
            problems.Expect(TextOf(JournalBytes()) == before, "the journal changed: " + TextOf(JournalBytes()));
            problems.Expect(Book() == book, "the book changed");
            if (kill == EKill::failing)
                return;
        }
        if (where == EWhere::first)
            Run(SetupCalls(), S_OK, "", problems);
        Run(TradeCalls(), S_OK, "", problems);
        const std::string after = TextOf(JournalBytes());
        problems.Expect(after.compare(0, before.size(), before) == 0, "the journal lost its lines");
        const std::vector<std::string> lines = JournalLines();
        problems.Expect(lines.size() >= 4 && lines[lines.size() - 4] == "[BeginTrans]" &&
                            lines[lines.size() - 3].rfind("[InsertOrder]=", 0) == 0 &&
                            lines[lines.size() - 2] == "[CalcGO]=code:C1;instr:F1;" && lines.back() == "[Commit]",
                        "the trade's lines are not the journal's last");
    }

    // The book the guide's recovery gives: Init keeps the journal, its
    // command names the kept file, Serialize replays it. The kept file's
    // text in *kept ("" when none was kept).
    std::vector<std::string> Recover(std::string* kept)
    {
        EXPECT_EQ(InitKavel(), S_OK) << Error();
        const std::string command =
            GuideKeptJournalCommand(INTEGRATING_MD, std::filesystem::path(journalPath).parent_path().string());
        EXPECT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";
        std::string path = ShellOutput("(" + command + ") 2>/dev/null");
        if (!path.empty())
            path.pop_back();
        kept->clear();
        if (!path.empty())
        {
            *kept = TextOf(FileBytes(path));
            EXPECT_EQ(kavel->Serialize(Bstr(path.c_str())), S_OK) << Error();
        }
        return Book();
    }

    // Runs body in a child process and gives back the lines it sent (with
    // Send) on the descriptor it gets; the child ends as body leaves it (an
    // exit status of 0 when it returns). Its status in *status.
    std::vector<std::string> InChild(const std::function<void(int out)>& body, int* status)
    {
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        EXPECT_GE(child, 0);
        if (child == 0)
        {
            ::close(pipe[0]);
            body(pipe[1]);
            ::_exit(0);
        }
        ::close(pipe[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(pipe[0]);
        EXPECT_EQ(::waitpid(child, status, 0), child);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static void Send(int out, const std::string& line)
    {
        const std::string text = line + "\n";
        if (::write(out, text.data(), text.size()) != ssize_t(text.size()))
            ::_exit(9);
    }

    // The lines that begin with the prefix, without it.
    static std::vector<std::string> Sent(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0)
                found.push_back(l.substr(prefix.size()));
        return found;
    }

    // The calls that answered S_OK in the scenario.
    int acknowledged = 0;
};

const char* WhereText(EWhere where)
{
    switch (where)
    {
    case EWhere::first:
        return "the first line";
    case EWhere::chunkStart:
        return "a chunk's first byte";
    case EWhere::across:
        return "across a chunk's end";
    }
    return "";
}

const EWhere kWheres[] = {EWhere::first, EWhere::chunkStart, EWhere::across};

TEST_F(JournalFailureTest, ACallWhoseLineTheDiskRefusesFailsAndChangesNothingUntilTheDiskTakesItAgain)
{
    int n = 0;
    for (const int error : {ENOSPC, EIO})
        for (const EWhere where : kWheres)
        {
            SCOPED_TRACE(std::string(WhereText(where)) + ", " + std::strerror(error));
            NewCase("c" + std::to_string(++n));
            logged.clear();
            SProblems problems;
            RefusedThenTakenAgain(where, error, EKill::none, problems);
            EXPECT_EQ(problems.list, std::vector<std::string>{});

            // One line when the journal starts to fail (level 2), one when it
            // is written again (level 1), none for each call refused.
            const std::string first = where == EWhere::first ? "GetInstrumentParameters" : "BeginTrans";
            std::vector<std::string> failed, again;
            for (const std::string& t : OwnLogTexts(2))
                if (t.find("Journal failed") != std::string::npos)
                    failed.push_back(t);
            for (const std::string& t : OwnLogTexts(1))
                if (t.find("the journal") != std::string::npos)
                    again.push_back(t);
            EXPECT_EQ(failed, std::vector<std::string>{"COleKavel::" + first + " - " + CannotBeWritten(error) +
                                                       ": every journaled call fails until it can be"});
            EXPECT_EQ(again, std::vector<std::string>{"COleKavel::" + first + " - the journal " + journalPath +
                                                      " is written again"});

            // The journal keeps whole lines only: a fresh session replays
            // them into the same book.
            const std::vector<std::string> book = Book();
            ASSERT_EQ(kavel->DeInit(), S_OK);
            std::string kept;
            EXPECT_EQ(Recover(&kept), book);
            EXPECT_EQ(LoggedCount(" calls made, 0 failed, 0 skipped, 0 lines ignored"), 1u);
            ASSERT_EQ(kavel->DeInit(), S_OK);
        }
}

// The host killed while the journal is refused, or after it was written
// again: the guide's recovery gives back every call that answered S_OK, and
// the kept journal holds exactly their lines.
TEST_F(JournalFailureTest, TheRecoveryAfterAKillGivesBackEveryCallThatAnsweredSOk)
{
    int n = 0;
    for (const EKill kill : {EKill::failing, EKill::again})
        for (const int error : {ENOSPC, EIO})
            for (const EWhere where : kWheres)
            {
                SCOPED_TRACE(std::string(WhereText(where)) + ", " + std::strerror(error) +
                             (kill == EKill::failing ? ", killed while refused" : ", killed after"));
                NewCase("k" + std::to_string(++n));
                int status = 0;
                const std::vector<std::string> sent = InChild(
                    [&](int out) {
                        SProblems problems;
                        RefusedThenTakenAgain(where, error, kill, problems);
                        for (const std::string& p : problems.list)
                            Send(out, "problem " + p);
                        for (const std::string& b : Book())
                            Send(out, "book " + b);
                        Send(out, "acknowledged " + std::to_string(acknowledged));
                        ::kill(::getpid(), SIGKILL);
                    },
                    &status);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
                EXPECT_EQ(Sent(sent, "problem "), std::vector<std::string>{});
                ASSERT_EQ(Sent(sent, "acknowledged ").size(), 1u);

                std::string kept;
                EXPECT_EQ(Recover(&kept), Sent(sent, "book "));
                size_t lines = 0;
                for (size_t at = 0; (at = kept.find("\r\r\n", at)) != std::string::npos; at += 3)
                    ++lines;
                EXPECT_EQ(std::to_string(lines), Sent(sent, "acknowledged ")[0]);
                EXPECT_TRUE(kept.empty() || kept.compare(kept.size() - 3, 3, "\r\r\n") == 0);
                ASSERT_EQ(kavel->DeInit(), S_OK);
            }
}

// A part of a line that cannot be taken back (the write stopped after a
// part, and the file can be neither cut nor overwritten) closes the journal
// until DeInit: that call and every later journaled call fail, saying so,
// also with room again, and nothing is written after the part. The next
// Init keeps that journal as any other; its recovery skips the torn line
// and gives back every call that answered S_OK. The session runs in a child
// process, whose file size limit stops the write after its first bytes.
TEST_F(JournalFailureTest, APartThatCannotBeTakenBackClosesTheJournalUntilDeInit)
{
    NewCase("torn");
    const size_t part = 30;
    const std::string closed = "Journal failed: " + journalPath +
                               " holds a part of a line that cannot be taken back (" + std::strerror(EIO) +
                               "): the journal is closed until DeInit";
    const std::string replayed = WriteFile("torn.xplog", "[Commit]\r\r\n");
    int status = 0;
    const std::vector<std::string> sent = InChild(
        [&](int out) {
            ::signal(SIGXFSZ, SIG_IGN);
            SProblems problems;
            // Written with write() from the first line on.
            Q9MapFileFailForTest(1);
            problems.Expect(InitKavel() == S_OK, "Init failed");
            Run(SetupCalls(), S_OK, "", problems);
            Run(TradeCalls(), S_OK, "", problems);
            const std::string before = JournalBytes();
            const std::vector<std::string> book = Book();
            logged.clear();
            struct rlimit limit = {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlim_t unlimited = limit.rlim_cur;
            limit.rlim_cur = before.size() + part;
            problems.Expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "no file size limit");
            {
                // The write stops after the part; the cut, then the zeros that
                // would cover the part, fail.
                q9test::CFileFaults faults(journalPath, {{"truncate", EIO}, {"write", EROFS}}, 0, 1);
                Run({TradeCalls()[1]}, E_FAIL, closed, problems);
            }
            limit.rlim_cur = unlimited;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            Run(TradeCalls(), E_FAIL, closed, problems);
            problems.Expect(kavel->Serialize(Bstr(replayed.c_str())) == DISP_E_EXCEPTION && Error() == closed,
                            "Serialize did not fail with the journal's text");
            const std::string bytes = JournalBytes();
            problems.Expect(bytes.size() == before.size() + part && bytes.compare(0, before.size(), before) == 0 &&
                                bytes.compare(before.size(), 14, "[InsertOrder]=") == 0,
                            "the journal does not hold its lines and the part: " + bytes.substr(before.size()));
            problems.Expect(Book() == book, "the book changed");
            problems.Expect(OwnLogTexts(2) == std::vector<std::string>{"COleKavel::InsertOrder - " + closed,
                                                                       "COleKavel::Serialize error - " + closed},
                            "the log's errors are not the closing line and Serialize's");
            problems.Expect(kavel->DeInit() == S_OK, "DeInit failed");
            for (const std::string& p : problems.list)
                Send(out, "problem " + p);
            for (const std::string& b : book)
                Send(out, "book " + b);
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Sent(sent, "problem "), std::vector<std::string>{});

    // Kept as any journal; the torn line, its last, is skipped.
    logged.clear();
    std::string kept;
    EXPECT_EQ(Recover(&kept), Sent(sent, "book "));
    const size_t torn = kept.rfind("\r\r\n") + 3;
    EXPECT_EQ(kept.size() - torn, part);
    EXPECT_EQ(kept.compare(torn, 14, "[InsertOrder]="), 0) << kept.substr(torn);
    EXPECT_EQ(LoggedCount("[InsertOrder] skipped - "), 1u);
    EXPECT_EQ(LoggedCount(" calls made, 0 failed, 1 skipped, 0 lines ignored"), 1u);
    // The new journal takes lines.
    EXPECT_EQ(kavel->Commit(), S_OK);
    EXPECT_EQ(JournalLines().back(), "[Commit]");
}

// A replayed call whose line the journal cannot take stops the replay at
// its line: Serialize fails naming the journal, the replayed file and the
// line; the replay's marker stays; the journal is closed until DeInit, also
// with room again. The next Init sets the journal aside as that of a cut
// replay and keeps the calls before it: the guide's recovery, and the
// replay made again, give the whole book.
TEST_F(JournalFailureTest, AReplayWhoseCallCannotBeJournaledStopsAtItsLineWithItsMarkerLeft)
{
    const std::string orders = "[BeginTrans]\r\r\n" + OrderLine("C1", "F1", 2, 5, 101) +
                               OrderLine("C1", "F2", 1, 3, 99) + OrderLine("C1", "F1", 1, 2, 100) +
                               "[Commit]\r\r\n[CalcGO]=code:C1;instr:F1;\r\r\n";
    const std::string book = WriteFile("book.xplog", orders);
    SProblems problems;
    NewCase("reference");
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    Run(SetupCalls(), S_OK, "", problems);
    ASSERT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
    const std::vector<std::string> reference = Book();
    ASSERT_EQ(kavel->DeInit(), S_OK);

    for (const int error : {ENOSPC, EIO})
    {
        SCOPED_TRACE(std::strerror(error));
        NewCase(std::string("stop-") + std::to_string(error));
        const std::string marker = journalPath + ".replaying";
        // Written with write() from the first line on.
        Q9MapFileFailForTest(1);
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        Run(SetupCalls(), S_OK, "", problems);
        const std::string day = JournalText();
        logged.clear();
        {
            // The replay's first two lines are written, its third is refused.
            q9test::CFileFaults faults(journalPath, {{"write", error}}, 0, 2);
            EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), DISP_E_EXCEPTION);
        }
        const std::string text = CannotBeWritten(error) + "; the replay of '" + book +
                                 "' stopped at its line 3: the journal is closed until DeInit";
        EXPECT_EQ(Error(), text);
        EXPECT_EQ(LoggedCount("COleKavel::Serialize error - " + text), 1u);
        EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 3 [InsertOrder] failed - 0x80004005"), 1u);
        EXPECT_EQ(LoggedCount("COleKavel::Serialize: 3 calls made, 1 failed, 0 skipped, 0 lines ignored"), 1u);
        EXPECT_EQ(LoggedCount("rolled back"), 0u);
        const std::string replayedPart = orders.substr(0, orders.find("[InsertOrder]", 20));
        EXPECT_EQ(JournalText(), day + replayedPart);
        EXPECT_EQ(FileBytes(marker), std::to_string(day.size()) + "\n" + book + "\n");

        // Closed, with room again: a journaled call and another replay fail.
        EXPECT_EQ(kavel->Commit(), E_FAIL);
        EXPECT_EQ(Error(), text);
        EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), DISP_E_EXCEPTION);
        EXPECT_EQ(Error(), text);
        EXPECT_EQ(JournalText(), day + replayedPart);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        EXPECT_EQ(FileBytes(marker), std::to_string(day.size()) + "\n" + book + "\n");

        // The recovery of the day, then the replay made again.
        std::string kept;
        Recover(&kept);
        EXPECT_EQ(kept, day);
        EXPECT_EQ(FileBytes(marker), "<missing>");
        size_t aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(journalPath).parent_path()))
            if (e.path().filename().string().rfind("session.cut-replay.", 0) == 0)
            {
                ++aside;
                EXPECT_EQ(TextOf(FileBytes(e.path().string())), day + replayedPart);
            }
        EXPECT_EQ(aside, 1u);
        EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        EXPECT_EQ(Book(), reference);
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
    EXPECT_EQ(problems.list, std::vector<std::string>{});
}

// A replay that stops at a line its journal cannot take, and whose stop
// then finds no memory for its text (the first allocation after its
// summary line fails): the journal is closed all the same, the marker
// stays, and the answer is the whole text of the stop, made in the room
// the replay took before its first line.
TEST_F(JournalFailureTest, AStopThatFindsNoMemoryForItsTextClosesTheJournalAllTheSame)
{
    const std::string book = WriteFile("book.xplog", "[BeginTrans]\r\r\n" + OrderLine("C1", "F1", 2, 5, 101) +
                                                         OrderLine("C1", "F2", 1, 3, 99) + "[Commit]\r\r\n");
    SProblems problems;
    NewCase("room");
    Q9MapFileFailForTest(1);
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    Run(SetupCalls(), S_OK, "", problems);
    const std::string day = JournalText();
    // The lines logged, as the fixture keeps them; and whether the replay's
    // summary line was among them.
    static bool s_summary = false;
    s_summary = false;
    Q9LogTestSetSink(
        [](void* context, Q9LogImpl* handle, uint32_t level, const char* category, const char* text) {
            static_cast<std::vector<dispatcher_test::LoggedLine>*>(context)->push_back({handle, level, category, text});
            const std::string_view line = text;
            if (line.rfind("COleKavel::Serialize: ", 0) == 0 && line.find(" calls made, ") != line.npos)
                s_summary = true;
        },
        &logged);
    HRESULT hr = E_UNEXPECTED;
    bool reached = false;
    {
        q9test::CFileFaults faults(journalPath, {{"write", ENOSPC}}, 0, 2);
        q9test::FailingAllocation failing([](void*) { return s_summary; }, nullptr);
        hr = kavel->Serialize(Bstr(book.c_str()));
        reached = failing.Reached();
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    const std::string text = CannotBeWritten(ENOSPC) + "; the replay of '" + book +
                             "' stopped at its line 3: the journal is closed until DeInit";
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize error - " + text), 1u);
    EXPECT_EQ(FileBytes(journalPath + ".replaying"), std::to_string(day.size()) + "\n" + book + "\n");
    EXPECT_EQ(kavel->Commit(), E_FAIL);
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(JournalText(), day + "[BeginTrans]\r\r\n" + OrderLine("C1", "F1", 2, 5, 101));
    EXPECT_EQ(problems.list, std::vector<std::string>{});
}

// The disk fills after the journal's first chunk (here the child's file
// size limit at the chunk's end): the orders placed from then on are
// refused, with nothing changed, until the disk takes lines again; the
// guide's recovery after a kill gives back every order that answered S_OK,
// whether the host was killed while the disk was full or after it had room
// again.
TEST_F(JournalFailureTest, AJournalThatFillsTheDiskKeepsEveryOrderThatAnsweredSOk)
{
    for (const bool roomAgain : {false, true})
    {
        SCOPED_TRACE(roomAgain ? "killed after room again" : "killed while full");
        NewCase(roomAgain ? "full-again" : "full");
        int status = 0;
        const std::vector<std::string> sent = InChild(
            [&](int out) {
                ::signal(SIGXFSZ, SIG_IGN);
                SProblems problems;
                struct rlimit limit = {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                const rlim_t unlimited = limit.rlim_cur;
                limit.rlim_cur = rlim_t(1) << 20;
                problems.Expect(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "no file size limit");
                problems.Expect(InitKavel() == S_OK, "Init failed");
                Run(SetupCalls(), S_OK, "", problems);
                const std::string text = CannotBeWritten(EFBIG);
                int placed = 0;
                int refused = 0;
                const auto place = [&](int i) {
                    LONGLONG number = 0;
                    return AddOrder("FIRM", "C1", i % 2 ? "F2" : "F1", static_cast<BYTE>(1 + i % 2), 1 + i % 3,
                                    std::to_string(95 + i % 10).c_str(), &number);
                };
                for (int i = 0; refused < 20 && i < 5000; ++i)
                {
                    const HRESULT hr = place(i);
                    if (hr == S_OK)
                    {
                        problems.Expect(refused == 0, "an order answered S_OK among refused ones");
                        ++placed;
                        continue;
                    }
                    const std::string error = Error();
                    problems.Expect(hr == E_FAIL && error == text, "an order failed otherwise: " + error);
                    ++refused;
                }
                problems.Expect(refused == 20 && placed > 1000, "the disk did not fill after the first chunk");
                if (roomAgain)
                {
                    limit.rlim_cur = unlimited;
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                    for (int i = 0; i < 10; ++i, ++placed)
                        problems.Expect(place(i) == S_OK, "an order failed with room again");
                }
                for (const std::string& p : problems.list)
                    Send(out, "problem " + p);
                for (const std::string& b : Book())
                    Send(out, "book " + b);
                Send(out, "placed " + std::to_string(placed));
                ::kill(::getpid(), SIGKILL);
            },
            &status);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(Sent(sent, "problem "), std::vector<std::string>{});
        const std::vector<std::string> book = Sent(sent, "book ");
        ASSERT_EQ(Sent(sent, "placed ").size(), 1u);
        // Each order, the GO and the transaction.
        EXPECT_EQ(std::to_string(book.size() - 2), Sent(sent, "placed ")[0]);
        std::string kept;
        EXPECT_EQ(Recover(&kept), book);
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}

// The recovery's journal kept within the second the day's journal was kept
// in: a day of 200 calls; Init keeps its journal; the recovery replays it
// and makes 60 more calls, the 60th refused after a part of its line was
// copied into the journal and taken back; DeInit; Init keeps the recovery's
// journal. The journal's time after the take-back is that of its last whole
// line, to the nanosecond. The guide's command names the recovery's journal,
// not the day's, although the day's file time is the later one within that
// second (two sessions a fast host makes within one second, and a time kept
// to the nanosecond, give either order), and recovering from it gives every
// call that answered S_OK.
TEST_F(JournalFailureTest, TheRecoverysJournalKeptInTheDaysSecondIsTheOneTheGuideNames)
{
    NewCase("same-second");
    Q9MapFileChunkForTest(kPage);
    SProblems problems;
    const auto order = [this](int i) {
        LONGLONG number = 0;
        return AddOrder("FIRM", "C1", i % 2 ? "F2" : "F1", static_cast<BYTE>(1 + i % 2), 1 + i % 3,
                        std::to_string(95 + i % 10).c_str(), &number);
    };
    std::vector<SCall> orders;
    for (int i = 0; i < 194; ++i)
        orders.push_back({"InsertOrder", [order, i] { return order(i); }});

    // The day: 200 calls, its journal then kept by the next Init.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    Run(SetupCalls(), S_OK, "", problems);
    Run(orders, S_OK, "", problems);
    ASSERT_EQ(JournalLines().size(), 200u);
    const std::vector<std::string> day = Book();
    ASSERT_EQ(kavel->DeInit(), S_OK);
    const time_t second = std::time(nullptr) - 60;
    {
        const struct timespec times[2] = {{second, 900000000L}, {second, 900000000L}};
        ASSERT_EQ(::utimensat(AT_FDCWD, journalPath.c_str(), times, 0), 0);
    }
    const std::string folder = std::filesystem::path(journalPath).parent_path().string();
    const std::string command = GuideKeptJournalCommand(INTEGRATING_MD, folder);
    ASSERT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";

    // The recovery: the day replayed, then 59 calls answered S_OK, orders
    // and then Commit and Rollback lines outside a transaction (11 and 13
    // bytes), as many of each that the 60th call's line, an order, begins
    // less than 100 bytes before a chunk's end and is refused there.
    std::string kept;
    EXPECT_EQ(Recover(&kept), day);
    acknowledged = 0;
    int rollbacks = -1;
    for (int k = 0; k < 59 && rollbacks < 0; ++k)
    {
        const int64_t length = static_cast<int64_t>(JournalText().size());
        const int pads = 59 - k;
        const int64_t chunkEnd = (length + 11 * pads) / int64_t(kPage) * int64_t(kPage) + int64_t(kPage);
        for (int r = 0; r < pads && rollbacks < 0; ++r)
        {
            const int64_t at = length + 11 * pads + 2 * r;
            if (at < chunkEnd && at >= chunkEnd - 100)
                rollbacks = r;
        }
        if (rollbacks < 0)
            Run({orders[k]}, S_OK, "", problems);
    }
    ASSERT_GE(rollbacks, 0) << "no number of orders brings the 60th line to a chunk's end";
    for (int i = 0; i < rollbacks; ++i)
        Run({{"Rollback", [this] { return kavel->Rollback(); }}}, S_OK, "", problems);
    while (acknowledged < 58)
        Run({{"Commit", [this] { return kavel->Commit(); }}}, S_OK, "", problems);
    ASSERT_EQ(acknowledged, 58);
    // The 59th, a Commit, the last whole line: between two readings of the
    // clock.
    struct timespec from, to;
    ::clock_gettime(CLOCK_REALTIME, &from);
    Run({{"Commit", [this] { return kavel->Commit(); }}}, S_OK, "", problems);
    ::clock_gettime(CLOCK_REALTIME, &to);
    const std::string before = JournalText();
    const std::vector<std::string> book = Book();
    ::usleep(20000);
    {
        q9test::CFileFaults faults(journalPath, {{"allocate", ENOSPC}, {"write", ENOSPC}});
        Run({{"InsertOrder", [order] { return order(7); }}}, E_FAIL, CannotBeWritten(ENOSPC), problems);
    }
    EXPECT_EQ(TextOf(JournalBytes()), before);
    struct stat st = {};
    ASSERT_EQ(::stat(journalPath.c_str(), &st), 0);
    EXPECT_GE(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, from.tv_sec * 1000000000LL + from.tv_nsec);
    EXPECT_LE(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, to.tv_sec * 1000000000LL + to.tv_nsec);
    EXPECT_EQ(Book(), book);
    ASSERT_EQ(kavel->DeInit(), S_OK);
    const int recoveryCalls = acknowledged;
    EXPECT_EQ(recoveryCalls, 59);
    {
        // Within the second the day's journal has, before its time.
        const struct timespec times[2] = {{second, 100000000L}, {second, 100000000L}};
        ASSERT_EQ(::utimensat(AT_FDCWD, journalPath.c_str(), times, 0), 0);
    }

    // The next Init keeps the recovery's journal; the command names it.
    logged.clear();
    kept.clear();
    const std::vector<std::string> whole = Recover(&kept);
    std::string keptLine;
    for (const std::string& t : OwnLogTexts(1))
        if (t.find(" is kept as ") != std::string::npos)
            keptLine = t.substr(t.find(" is kept as ") + 12);
    EXPECT_EQ(ShellOutput(command), keptLine + "\n");
    EXPECT_EQ(TextOf(kept), TextOf(before));
    EXPECT_EQ(whole, book);
    size_t lines = 0;
    for (size_t at = 0; (at = kept.find("\r\r\n", at)) != std::string::npos; at += 3)
        ++lines;
    EXPECT_EQ(lines, size_t(200 + recoveryCalls));
    ASSERT_EQ(kavel->DeInit(), S_OK);
    EXPECT_EQ(problems.list, std::vector<std::string>{});
}

} // namespace

// A recovery whose Serialize fails before a line of its file reaches the
// journal (the kept journal unreadable at its first read, or memory running
// out in its own steps) closes the new journal until DeInit, saying so in
// its answer: every later journaled call is refused with that text, so the
// journal stays empty, the next Init keeps nothing of that session, and the
// guide's command names the day's journal, whose replay gives every call the
// day acknowledged.
TEST_F(JournalFailureTest, ARecoveryThatFailsBeforeItsFirstLineLeavesTheDayTheJournalTheGuideNames)
{
    const std::string closed = ": the journal is closed until DeInit; DeInit, then Init and recover again";
    enum class EFault
    {
        read,
        memory
    };
    for (const EFault fault : {EFault::read, EFault::memory})
    {
        const bool read = fault == EFault::read;
        SCOPED_TRACE(read ? "a read that fails" : "no memory");
        NewCase(read ? "read" : "memory");
        SProblems problems;
        // The day: the market, its participants and 20 orders.
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        Run(SetupCalls(), S_OK, "", problems);
        for (int i = 0; i < 20; ++i)
            Run({{"InsertOrder",
                  [this, i] {
                      LONGLONG number = 0;
                      return AddOrder("FIRM", "C1", i % 2 ? "F2" : "F1", 1, 1 + i % 3, "101", &number);
                  }}},
                S_OK, "", problems);
        EXPECT_EQ(problems.list, std::vector<std::string>{});
        const std::vector<std::string> day = Book();
        ASSERT_EQ(kavel->DeInit(), S_OK);

        // The recovery: Init keeps the day, the guide's command names it,
        // and its Serialize fails before its first line.
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        const std::string folder = std::filesystem::path(journalPath).parent_path().string();
        const std::string command = "(" + GuideKeptJournalCommand(INTEGRATING_MD, folder) + ") 2>/dev/null";
        const std::string kept = ShellOutput(command);
        ASSERT_FALSE(kept.empty());
        const std::string keptPath = kept.substr(0, kept.size() - 1);
        HRESULT hr = S_OK;
        if (read)
        {
            q9test::CFileFaults faults(keptPath, {{"read", EIO}});
            hr = kavel->Serialize(Bstr(keptPath.c_str()));
        }
        else
        {
            const Bstr file(keptPath.c_str());
            q9test::FailingAllocation failing(1);
            hr = kavel->Serialize(file);
            EXPECT_TRUE(failing.Reached());
        }
        EXPECT_EQ(hr, read ? DISP_E_EXCEPTION : E_OUTOFMEMORY);
        // The failure's text in the log's windows-1251, and as Error() gives
        // it (a letter outside ASCII as '?').
        const std::string failure =
            read ? "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEF\xF0\xEE\xF7\xE8\xF2\xE0\xF2\xFC "
                   "\xF3\xEA\xE0\xE7\xE0\xED\xED\xFB\xE9 \xF4\xE0\xE9\xEB '" +
                       keptPath + "': " + std::strerror(EIO)
                 : "Out of memory: std::bad_alloc";
        std::string taken = failure + closed;
        for (char& c : taken)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        EXPECT_EQ(Error(), taken);
        EXPECT_EQ(LoggedCount("COleKavel::Serialize - " + failure + closed), 1u);
        EXPECT_EQ(JournalText(), "");

        // What the host does next is refused, and leaves no line.
        LONGLONG number = 0;
        EXPECT_EQ(AddOrder("FIRM", "C1", "F1", 1, 1, "101", &number), E_FAIL);
        EXPECT_EQ(Error(), taken);
        EXPECT_EQ(kavel->BeginTrans(), E_FAIL);
        EXPECT_EQ(JournalText(), "");
        ASSERT_EQ(kavel->DeInit(), S_OK);

        // The next recovery: the guide's command still names the day's
        // journal, and its replay gives the day.
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        EXPECT_EQ(ShellOutput(command), kept);
        EXPECT_EQ(kavel->Serialize(Bstr(keptPath.c_str())), S_OK) << Error();
        EXPECT_EQ(Book(), day);
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}
