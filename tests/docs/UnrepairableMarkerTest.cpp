// The guide's procedure for a replay marker that cannot be repaired, run as
// a new user would run it: a session replays a book after calls of its own
// and its host dies during the replay, leaving the journal (its lines, a
// zero tail, maybe a torn last line), its own log and a marker that Init
// cannot use. The guide's commands, taken from the guide and run in a shell,
// set the journal aside, remove the marker and copy the calls before the
// replay into the newest kept journal, finding where the replay began from
// the journal and the book, or from the log; Init, a replay of that copy and
// the book's replay made again then give the book the session had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DocText.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9MapFile.h"
#include "tests/com/KavelFixture.h"
#include "tests/support/KeptJournalCommand.h"
#include "tests/support/TempFile.h"

namespace unrepairable_marker
{

using kavel_test::Bstr;
using kavel_test::Take;

// The guide's example folder and own log, which its commands name.
const std::string kExampleFolder = "/var/lib/tq4ls";
const std::string kExampleLog = "/var/log/tq4ls/kavel.log";

// The commands of the guide's shell blocks that hold the texts, the block
// of each text in their order (the order the guide says to run them in),
// with the example folder and log replaced by the ones given. A text that
// no block holds adds nothing.
std::string GuideCommands(const std::vector<std::string>& marks, const std::string& folder, const std::string& log = "")
{
    std::ifstream guide(INTEGRATING_MD, std::ios::binary);
    std::vector<std::string> blocks(marks.size());
    std::string block;
    bool inBlock = false;
    for (std::string line; std::getline(guide, line);)
    {
        const size_t start = line.find_first_not_of(' ');
        const std::string fence = start == std::string::npos ? "" : line.substr(start);
        if (!inBlock && fence == "```sh")
        {
            inBlock = true;
            block.clear();
        }
        else if (inBlock && fence == "```")
        {
            inBlock = false;
            for (size_t i = 0; i < marks.size(); ++i)
                if (blocks[i].empty() && block.find(marks[i]) != std::string::npos)
                {
                    blocks[i] = block;
                    break;
                }
        }
        else if (inBlock)
            block += line + "\n";
    }
    std::string commands;
    for (const std::string& b : blocks)
        commands += b;
    for (size_t at; !log.empty() && (at = commands.find(kExampleLog)) != std::string::npos;)
        commands.replace(at, kExampleLog.size(), log);
    for (size_t at; (at = commands.find(kExampleFolder)) != std::string::npos;)
        commands.replace(at, kExampleFolder.size(), folder);
    return commands;
}

// The block that sets the journal aside and removes the marker, the one that
// finds where the replayed calls begin in the journal, the one that names
// the copy and the one that copies the calls before the replay.
const std::vector<std::string> kProcedure = {"mv session.xplog", "\"$replayed\"", "newest=", "head -n"};
// The same, where the program's own log tells where the replayed calls
// begin.
const std::vector<std::string> kFromTheLog = {"mv session.xplog", "ThreadId", "newest=", "head -n"};

std::string Stamp(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

void SetModified(const std::string& path, time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// What the writer leaves after the lines of a host that died.
const std::string kZeroTail(8192, '\0');

// A day of calls in a session of its own (the market, a firm and a client in
// a transaction, an order and its GO), then a book of orders the host
// replays into it; the journal then, and the book as the session left it.
class UnrepairableMarkerTest : public kavel_test::KavelTest
{
protected:
    void SetUp() override
    {
        KavelTest::SetUp();
        folder = dir.File("day");
        journalPath = folder + "/session.xplog";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ini = WriteIni(true, "", "day.ini");
        // The program's own log in a file, as a host keeps it.
        logPath = dir.File("kavel.log");
        WriteFile("log.ini", "level=0\nfile=" + logPath + "\n");
        // The book begins as the day does, with a transaction, so that its
        // first line is also a line of the day; its second transaction
        // begins as it does.
        for (int i = 0; i < 4; ++i)
        {
            if (i % 2 == 0)
                orders += "[BeginTrans]\r\r\n";
            orders += kavel_test::OrderLine("C1", i % 2 ? "F2" : "F1", 1 + i % 2, 2 + i, 98 + i);
            if (i % 2 == 1)
                orders += "[Commit]\r\r\n";
        }
        orders += "[CalcGO]=code:C1;instr:F1;\r\r\n[CalcGO]=code:C1;instr:F2;\r\r\n";
        book = folder + "/book.xplog";

        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << Error();
        ASSERT_EQ(kavel->PreCalcBCAll(), S_OK) << Error();
        ASSERT_EQ(kavel->BeginTrans(), S_OK);
        ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
        ASSERT_EQ(kavel->Commit(), S_OK);
        LONGLONG number = 0;
        ASSERT_EQ(AddOrder("FIRM", "C1", "F1", 2, 5, "101", &number), S_OK) << Error();
        ASSERT_EQ(kavel->CalcGO(Bstr("C1"), Bstr("F1")), S_OK) << Error();
        day = JournalText();
        WriteFile("day/book.xplog", orders);
        ASSERT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        whole = JournalText();
        ASSERT_EQ(whole, day + orders);
        reference = Book();
        ASSERT_EQ(reference.size(), 6u);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        sessionLog = FileBytes(logPath);
    }

    // The journal up to the end of the book's nth line.
    std::string JournalTo(int lines) const
    {
        size_t end = day.size();
        for (int i = 0; i < lines; ++i)
            end = whole.find('\n', end) + 1;
        return whole.substr(0, end);
    }

    // The book: each order, and the client's GO.
    std::vector<std::string> Book()
    {
        std::vector<std::string> out = OrderLines();
        BSTR go = nullptr;
        EXPECT_EQ(kavel->GetClientGoSum(Bstr("C1"), &go), S_OK);
        out.push_back("GO " + Take(go));
        return out;
    }

    // A folder of the journal alone, holding the text given with its time,
    // and a marker of the bytes given ("<folder>": a folder).
    void LeaveJournal(const std::string& text, const std::string& marker, time_t when)
    {
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        WriteFile("day/session.xplog", text);
        SetModified(journalPath, when);
        if (marker == "<folder>")
            ASSERT_EQ(mkdir((journalPath + ".replaying").c_str(), 0700), 0);
        else
            WriteFile("day/session.xplog.replaying", marker);
    }

    std::string folder;
    std::string ini;
    std::string orders; // the book's lines
    std::string book;   // its file
    std::string day;    // the journal's text before the book's replay
    std::string whole;  // and after it
    std::vector<std::string> reference;
    std::string logPath;
    std::string sessionLog; // the own log of the session
};

// The name a journal of that time is kept under among the names given, by
// the rule Init keeps journals by (Q9MapFileKeep), in a folder of its own.
std::string KeptName(const std::string& folder, const std::vector<std::string>& names, time_t when)
{
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(std::filesystem::create_directory(folder));
    for (const std::string& name : names)
        std::ofstream(folder + "/" + name) << "[Commit]\r\r\n";
    const std::string journal = folder + "/session.xplog";
    std::ofstream(journal) << "[Commit]\r\r\n";
    SetModified(journal, when);
    std::string kept;
    EXPECT_EQ(Q9MapFileKeep(journal.c_str(), &kept), 1);
    std::filesystem::remove_all(folder);
    return std::filesystem::path(kept).filename().string();
}

TEST_F(UnrepairableMarkerTest, TheGuidesCommandsThenTheReplaysGiveTheBookBack)
{
    const std::string commands = GuideCommands(kProcedure, folder);
    ASSERT_NE(commands.find("mv session.xplog"), std::string::npos) << "the guide shows no command that sets aside";
    ASSERT_NE(commands.find("\"$replayed\""), std::string::npos) << "the guide shows no command that copies the calls";
    const std::string keptCommand = GuideKeptJournalCommand(INTEGRATING_MD, folder);
    ASSERT_FALSE(keptCommand.empty()) << "the guide shows no command that finds the kept journal";
    const time_t when = 1790000000;
    const std::string aside = "session.cut-replay." + Stamp(when) + ".xplog";
    const std::string third = JournalTo(3);
    const std::string fourth = JournalTo(4);
    // Half-way through the book's fourth line.
    const std::string torn = whole.substr(0, third.size() + (fourth.size() - third.size()) / 2);
    // An earlier day's journal, kept.
    const std::string earlier = "[GetInstrumentParameters]\r\r\n[PreCalcBCAll]\r\r\n";

    struct Case
    {
        const char* what;
        std::string journal;
        std::string marker;
        std::string bookText = "";                // the replayed file when the commands run; "" the book
        std::vector<std::string> keptBefore = {}; // names of journals kept before, in the folder
        std::string keptAs = "session." + Stamp(when) + ".xplog"; // the copy's name
    };
    std::string crlf = orders;
    for (size_t at; (at = crlf.find("\r\r\n")) != std::string::npos;)
        crlf.replace(at, 3, "\r\n");
    const std::string later = Stamp(when + 3600);
    const std::string minute = Stamp(when + 60);
    const Case cases[] = {
        {"a marker turned into a folder", third + kZeroTail, "<folder>"},
        {"a marker of other bytes and a torn last line", torn + kZeroTail, "x\n/r/day.xplog\n"},
        {"a replayed file with other line ends", third + kZeroTail, "<folder>", crlf},
        // The journal's last line begins as the book's first call does: it
        // is no torn start of that call where the lines before it begin the
        // book.
        {"a host killed just after the book's second [BeginTrans]", JournalTo(5) + kZeroTail, "<folder>"},
        {"a host killed as it began the line after the book's first", JournalTo(1) + "[" + kZeroTail, "<folder>"},
        {"a host killed as it began the book's first line", day + "[Begi" + kZeroTail, "<folder>"},
        // Journals kept before whose names sort after the journal's time:
        // the copy is named after them, as Init names the journals it keeps.
        {"a journal kept before the clock was set back an hour",
         third + kZeroTail,
         "<folder>",
         "",
         {"session." + later + ".xplog"},
         "session." + later + "_0001.xplog"},
        {"journals kept within one second, a minute later",
         third + kZeroTail,
         "<folder>",
         "",
         {"session." + minute + ".xplog", "session." + minute + "_0003.xplog"},
         "session." + minute + "_0004.xplog"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LeaveJournal(c.journal, c.marker, when);
        WriteFile("day/book.xplog", c.bookText.empty() ? orders : c.bookText);
        for (const std::string& name : c.keptBefore)
            WriteFile("day/" + name, earlier);
        // The copy's name is the one Init would keep the journal under.
        EXPECT_EQ(KeptName(dir.File("rule"), c.keptBefore, when), c.keptAs);
        const std::string kept = folder + "/" + c.keptAs;
        // Init cannot use the marker and moves nothing.
        ASSERT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
        EXPECT_NE(Error().find("Journal failed: the replay marker " + journalPath + ".replaying"), std::string::npos);

        // The guide's commands: the journal set aside, the marker gone, the
        // calls before the replay copied, with the journal's time, into the
        // journal the guide's command of the newest kept one names.
        EXPECT_EQ(ShellOutput("(" + commands + ") 2>&1"), aside + "\n" + kept + "\n") << commands;
        EXPECT_EQ(FileBytes(folder + "/" + aside), c.journal);
        EXPECT_FALSE(std::filesystem::exists(journalPath + ".replaying"));
        EXPECT_EQ(FileBytes(kept), day);
        struct stat st = {};
        EXPECT_EQ(stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, when);
        EXPECT_EQ(ShellOutput(keptCommand), kept + "\n") << keptCommand;

        // Init, the copy replayed, the book replayed again: the book whole.
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        EXPECT_EQ(Book(), reference);
        EXPECT_EQ(JournalText(), whole);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        EXPECT_EQ(FileBytes(journalPath), whole);
    }
}

// A journal whose lines before the replay end as the replayed file begins
// tells no one line where the replayed calls begin: the commands say so
// and copy nothing, rather than guess.
TEST_F(UnrepairableMarkerTest, TheGuidesCommandsCopyNothingWhereTheReplayCannotBeTold)
{
    const std::string commands = GuideCommands(kProcedure, folder);
    ASSERT_NE(commands.find("\"$replayed\""), std::string::npos) << "the guide shows no command that copies the calls";
    const time_t when = 1790000000;
    const std::string aside = "session.cut-replay." + Stamp(when) + ".xplog";
    // The day ends with one Commit or two; the book is three Commits, two
    // or one of them replayed.
    LeaveJournal("[BeginTrans]\r\r\n[Commit]\r\r\n[Commit]\r\r\n[Commit]\r\r\n" + kZeroTail, "<folder>", when);
    WriteFile("day/book.xplog", "[Commit]\r\r\n[Commit]\r\r\n[Commit]\r\r\n");

    const std::string out = ShellOutput("(" + commands + ") 2>&1");
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), aside + "\n");
    EXPECT_NE(out.find("no one line of " + aside + " begins the calls of " + book + ": 2\n3\n"), std::string::npos)
        << out;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.path().filename().string() != "book.xplog";
    EXPECT_EQ(files, 1u) << "a file besides the journal set aside";
}

// Where the journal cannot tell, the program's own log of the session that
// died tells how many calls its replay made: the thread lines after its last
// "Serialize START", of that session's process alone. The later sessions
// whose Init found the marker append lines of their own processes to the
// same log; the guide's commands count none of them.
TEST_F(UnrepairableMarkerTest, TheGuidesCommandsCountTheReplayedCallsOfTheSessionThatDied)
{
    const std::string commands = GuideCommands(kFromTheLog, folder, logPath);
    ASSERT_NE(commands.find("ThreadId"), std::string::npos) << "the guide shows no command that reads the log";
    const time_t when = 1790000000;
    const std::string aside = "session.cut-replay." + Stamp(when) + ".xplog";
    const std::string kept = folder + "/session." + Stamp(when) + ".xplog";
    const std::string tid = std::to_string(static_cast<int>(GetCurrentThreadId()));
    const std::string otherTid = tid == "1" ? "2" : "1";
    // The session's log, line by line, and where its replay began.
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = sessionLog.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(sessionLog.substr(start, end - start + 1));
    const auto isStart = [](const std::string& l) {
        return l.find(" COleKavel::Serialize START\n") != std::string::npos;
    };
    const auto isCall = [&](const std::string& l) { return l.find(" - ThreadId(" + tid + ")") != std::string::npos; };
    const size_t replay = std::find_if(lines.begin(), lines.end(), isStart) - lines.begin();
    ASSERT_LT(replay, lines.size()) << sessionLog;
    // The log of a session that died after its replay made n calls: up to
    // the thread line of the next one.
    const auto deadLog = [&](int n) {
        std::string text;
        int calls = 0;
        for (size_t i = 0; i < lines.size() && !(i > replay && isCall(lines[i]) && calls++ == n); ++i)
            text += lines[i];
        return text;
    };

    struct Case
    {
        const char* what;
        int made; // the replayed calls whose lines the journal holds
        std::string journal;
    };
    const Case cases[] = {
        {"a host killed before its replay wrote a line", 0, day + kZeroTail},
        {"a host killed after three replayed calls", 3, JournalTo(3) + kZeroTail},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LeaveJournal(c.journal, "<folder>", when);
        WriteFile("day/book.xplog", orders);
        WriteFile("kavel.log", deadLog(c.made));
        // A later session, of another process, whose Init found the marker,
        // and which asks for its link before it ends.
        ASSERT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
        LONG connected = -1;
        EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
        EXPECT_EQ(kavel->DeInit(), S_OK);
        const std::string dead = deadLog(c.made);
        std::string appended = FileBytes(logPath).substr(dead.size());
        ASSERT_NE(appended.find(" - ThreadId(" + tid + ")"), std::string::npos) << appended;
        for (size_t at; (at = appended.find(" " + tid + " ")) != std::string::npos;)
            appended.replace(at, tid.size() + 2, " " + otherTid + " ");
        for (size_t at; (at = appended.find("ThreadId(" + tid + ")")) != std::string::npos;)
            appended.replace(at, tid.size() + 10, "ThreadId(" + otherTid + ")");
        WriteFile("kavel.log", dead + appended);

        EXPECT_EQ(ShellOutput("(" + commands + ") 2>&1"), aside + "\n" + kept + "\n") << commands;
        EXPECT_EQ(FileBytes(kept), day);
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        EXPECT_EQ(Book(), reference);
        EXPECT_EQ(JournalText(), whole);
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}

// In a child process, the fault that kills it right after the write of the
// replay's marker, before the replay's first line.
int KillAfterTheMarkersWrite(const char* call, const char* path, bool done)
{
    const std::string p = path;
    const std::string marker = ".replaying";
    if (done && std::string(call) == "write" && p.size() > marker.size() &&
        p.compare(p.size() - marker.size(), marker.size(), marker) == 0)
        ::kill(::getpid(), SIGKILL);
    return 0;
}

// A host killed in a Serialize of the middle of its session, after the
// replay's marker was written and before the replay's first line, after
// calls the host was told succeeded (an order and two participants); a crash
// of the system then leaves the marker as zero bytes, and the journal's own
// lines tell no line where the replay begins. The guide's blocks that count
// from the log, run as written, copy the whole journal: its lines are all
// the host's own. So with the log as the host left it (its last START is
// that of the replay cut, written before the marker), with that START lost
// in the crash after an earlier replay that ended (its STOP after its
// START), and with no START at all; also when the earlier replay stopped at
// a line of no method, without a STOP. Init, the copy replayed and the
// replay made again give back every call.
TEST_F(UnrepairableMarkerTest, TheGuidesLogBlockCopiesTheWholeJournalWhenTheReplayCutWroteNoLine)
{
    const std::string logCommands = GuideCommands(kFromTheLog, folder, dir.File("dead.log"));
    ASSERT_NE(logCommands.find("ThreadId"), std::string::npos) << "the guide shows no command that reads the log";
    const std::string awkBlock = GuideCommands({"\"$replayed\""}, folder);
    ASSERT_NE(awkBlock.find("\"$replayed\""), std::string::npos) << "the guide shows no command that finds the replay";
    const time_t when = 1790000000;
    const std::string aside = "session.cut-replay." + Stamp(when) + ".xplog";
    const std::string kept = folder + "/session." + Stamp(when) + ".xplog";
    // The file of the replay cut: orders of the two participants the host
    // inserted last.
    const std::string cutBook = kavel_test::OrderLine("C2", "F1", 1, 4, 97) +
                                kavel_test::OrderLine("C3", "F2", 2, 6, 103) + "[CalcGO]=code:C2;instr:F1;\r\r\n";
    const std::string earlierBook = WriteFile("earlier.xplog", orders);
    const std::string wrongBook = WriteFile("wrong.xplog", orders + "[NoSuchMethod]\r\r\n");

    struct Case
    {
        const char* what;
        std::string earlier; // the file of an earlier Serialize; "" none
        bool startLost;      // the crash lost the log's last line, the START of the replay cut
    };
    const Case cases[] = {
        {"an earlier replay to its end, the log as the host left it", earlierBook, false},
        {"an earlier replay that stopped at a line of no method", wrongBook, false},
        {"an earlier replay to its end, the START of the replay cut lost", earlierBook, true},
        {"no earlier replay, the START of the replay cut lost", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The host's calls up to the Serialize cut: the day, an earlier
        // Serialize, an order and two participants, each answered S_OK.
        const auto calls = [&]() {
            bool ok = InitKavel(ini) == S_OK && kavel->GetInstrumentParameters() == S_OK &&
                      kavel->PreCalcBCAll() == S_OK && AddPart(dispatcher_test::FirmRecord("FIRM")) == S_OK &&
                      AddPart(dispatcher_test::ClientRecord("C1", "FIRM")) == S_OK;
            if (!c.earlier.empty())
                ok = ok &&
                     kavel->Serialize(Bstr(c.earlier.c_str())) == (c.earlier == earlierBook ? S_OK : DISP_E_EXCEPTION);
            LONGLONG number = 0;
            return ok && AddOrder("FIRM", "C1", "F2", 1, 7, "99", &number) == S_OK &&
                   AddPart(dispatcher_test::ClientRecord("C2", "FIRM")) == S_OK &&
                   AddPart(dispatcher_test::ClientRecord("C3", "FIRM")) == S_OK;
        };
        // The book the host would have had: the same calls, and the
        // Serialize to its end.
        LeaveJournal("", "<none>", when);
        std::filesystem::remove(journalPath + ".replaying");
        WriteFile("day/book.xplog", cutBook);
        WriteFile("log.ini", "level=0\nfile=" + dir.File("reference.log") + "\n");
        ASSERT_TRUE(calls()) << Error();
        ASSERT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        const std::string reference = JournalText();
        const std::vector<std::string> referenceBook = Book();
        ASSERT_GE(referenceBook.size(), 4u);
        ASSERT_EQ(kavel->DeInit(), S_OK);

        // The host that dies, in a child process, with its own log.
        LeaveJournal("", "<none>", when);
        std::filesystem::remove(journalPath);
        std::filesystem::remove(journalPath + ".replaying");
        WriteFile("day/book.xplog", cutBook);
        const std::string deadLog = dir.File("dead.log");
        std::filesystem::remove(deadLog);
        WriteFile("log.ini", "level=0\nfile=" + deadLog + "\n");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            if (!calls())
                ::_exit(2);
            Q9FileFaultForTest(&KillAfterTheMarkersWrite);
            kavel->Serialize(Bstr(book.c_str()));
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // The journal holds the host's calls alone; the crash of the
        // system leaves the marker as zero bytes, and loses the log's last
        // line in a case.
        const std::string journal = FileBytes(journalPath);
        const std::string day = journal.substr(0, journal.find_last_not_of('\0') + 1);
        ASSERT_EQ(reference.compare(0, day.size(), day), 0);
        ASSERT_EQ(reference.substr(day.size()), cutBook);
        SetModified(journalPath, when);
        const std::string marker = FileBytes(journalPath + ".replaying");
        ASSERT_GT(marker.size(), 0u);
        WriteFile("day/session.xplog.replaying", std::string(marker.size(), '\0'));
        std::string log = FileBytes(deadLog);
        const size_t lastLine = log.rfind('\n', log.size() - 2) + 1;
        if (c.startLost)
        {
            ASSERT_EQ(log.substr(lastLine).find(" COleKavel::Serialize START\n"), log.size() - lastLine - 28) << log;
            log.erase(lastLine);
        }
        WriteFile("dead.log", log);

        // Init cannot use the marker; the journal's lines tell no line
        // where the replay begins.
        ASSERT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
        EXPECT_NE(Error().find("Journal failed: the replay marker " + journalPath + ".replaying"), std::string::npos);
        EXPECT_EQ(kavel->DeInit(), S_OK);
        EXPECT_EQ(ShellOutput("cd " + folder + " && aside=session.xplog\n" + awkBlock + "echo \"[$at]\""), "[]\n");

        // The guide's commands: the journal set aside, the marker gone, the
        // whole journal copied into the newest kept journal.
        EXPECT_EQ(ShellOutput("(" + logCommands + ") 2>&1"), aside + "\n" + kept + "\n") << logCommands;
        EXPECT_EQ(FileBytes(kept), day);

        // Init, the copy replayed, the replay cut made again: every call back.
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        EXPECT_EQ(Book(), referenceBook);
        EXPECT_EQ(JournalText(), reference);
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}

// A log line's form as the guide quotes it, as a pattern: "..." any text, N
// a number.
std::regex FormPattern(const std::string& form)
{
    std::string pattern;
    for (size_t i = 0; i < form.size(); ++i)
    {
        if (form.compare(i, 3, "...") == 0)
        {
            pattern += ".+";
            i += 2;
        }
        else if (form[i] == 'N' && (i == 0 || form[i - 1] == ' ') && (i + 1 == form.size() || form[i + 1] == ' '))
            pattern += "[0-9]+";
        else
        {
            if (std::string(".^$|()[]{}*+?\\").find(form[i]) != std::string::npos)
                pattern += '\\';
            pattern += form[i];
        }
    }
    return std::regex(pattern);
}

// The journal to recover after a replay the host's end cut is the one the
// guide's step 1 says the log names: the last of Init's lines that keep a
// journal or the calls before a cut replay, never the line of the cut
// replay's journal, which the same Init writes after them. That is the
// journal the guide's command names too: the day's calls before the cut
// replay, or, when the cut replay was the recovery itself, the journal it
// was replaying.
TEST_F(UnrepairableMarkerTest, TheLogLineTheGuideNamesGivesTheJournalToRecover)
{
    const std::string guide = Flat(FileBytes(INTEGRATING_MD));
    const std::string kept = "COleKavel::Init - the journal ... is kept as ...";
    const std::string start = "COleKavel::Init - the first N bytes of the journal ..., are kept as ...";
    const std::string aside =
        "COleKavel::Init - the journal ... of a replay of ... that the host's end cut is kept as ...";
    for (const std::string& form : {kept, start, aside})
        ASSERT_NE(guide.find("\"" + form + "\""), std::string::npos) << "the guide does not quote " << form;
    const std::regex keptLine = FormPattern(kept), startLine = FormPattern(start), asideLine = FormPattern(aside);
    const std::string keptCommand = GuideKeptJournalCommand(INTEGRATING_MD, folder);
    ASSERT_FALSE(keptCommand.empty()) << "the guide shows no command that finds the kept journal";
    // The file the log's lines of this session name as the guide says.
    const auto named = [&]() {
        std::string name;
        for (const std::string& text : OwnLogTexts())
            if ((std::regex_match(text, keptLine) || std::regex_match(text, startLine)) &&
                !std::regex_match(text, asideLine))
                name = text.substr(text.rfind(" kept as ") + 9);
        return name;
    };
    const time_t when = 1790000000;

    // A replay made after calls of the session: the calls before it.
    LeaveJournal(JournalTo(3) + kZeroTail, std::to_string(day.size()) + "\n" + book + "\n", when);
    logged.clear();
    ASSERT_EQ(InitKavel(ini), S_OK) << Error();
    ASSERT_EQ(kavel->DeInit(), S_OK);
    std::string name = named();
    EXPECT_EQ(FileBytes(name), day);
    EXPECT_EQ(ShellOutput(keptCommand), name + "\n");

    // The recovery itself cut: the day it was replaying, which an Init
    // before kept.
    LeaveJournal(day + kZeroTail, "<none>", when);
    std::filesystem::remove(journalPath + ".replaying");
    logged.clear();
    ASSERT_EQ(InitKavel(ini), S_OK) << Error();
    ASSERT_EQ(kavel->DeInit(), S_OK);
    const std::string recovered = named();
    ASSERT_EQ(FileBytes(recovered), day + kZeroTail);
    WriteFile("day/session.xplog", JournalTo(3).substr(day.size()) + kZeroTail);
    WriteFile("day/session.xplog.replaying", "0\n" + recovered + "\n");
    ASSERT_EQ(InitKavel(ini), S_OK) << Error();
    ASSERT_EQ(kavel->DeInit(), S_OK);
    ASSERT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [&](const dispatcher_test::LoggedLine& l) { return std::regex_match(l.text, asideLine); }));
    name = named();
    EXPECT_EQ(name, recovered);
    EXPECT_EQ(ShellOutput(keptCommand), name + "\n");
}

} // namespace unrepairable_marker
