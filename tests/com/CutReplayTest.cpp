// A replay the host's end cuts: Serialize marks the journal it writes for
// the time of the replay, and the next Init sets a journal so marked aside
// and keeps the calls made before the replay as the day's journal. The files
// a kill leaves are made here as it would leave them, or left by an Init
// that a child process runs and that dies at one of its calls on a file. A
// marker that cannot be read or does not describe its journal fails Init;
// the end of a replay that cannot remove its marker is recorded or said.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "KavelFixture.h"
#include "com/Journal.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9Log.h"
#include "platform/q9sys/Q9Printable.h"
#include "tests/support/KeptJournalCommand.h"

namespace
{

using namespace kavel_test;

// The journal's lines as they stand in the file.
const std::string kBefore = "[Commit]\r\r\n[Rollback]\r\r\n";
const std::string kReplayed = "[BeginTrans]\r\r\n[Commit]\r\r\n";
// What the writer leaves after the lines of a host that died.
const std::string kZeroTail(8192, '\0');

// The faults of a case: each call of that name on a file whose path ends
// with the text fails with the error. In a child process, the moment
// numbered killAt ends the process there: the moments before and after each
// call that changes a file (or may: an open), counted from 1. (A death
// around a call that only reads is a death before the next one.)
struct SFault
{
    std::string call;
    std::string pathEnd;
    int error;
};
std::vector<SFault> g_faults;
int g_killAt = 0;
int g_calls = 0;

int Fault(const char* call, const char* path, bool done)
{
    const std::string name = call;
    if (g_killAt && name != "read" && name != "exists" && name != "close" && ++g_calls == g_killAt)
        ::kill(::getpid(), SIGKILL);
    if (done)
        return 0;
    const std::string p = path;
    for (const SFault& f : g_faults)
        if (f.call == name && p.size() >= f.pathEnd.size() &&
            p.compare(p.size() - f.pathEnd.size(), f.pathEnd.size(), f.pathEnd) == 0)
            return f.error;
    return 0;
}

// The faults while it lives.
class CFaults
{
public:
    explicit CFaults(std::vector<SFault> faults)
    {
        g_faults = std::move(faults);
        Q9FileFaultForTest(&Fault);
    }
    ~CFaults()
    {
        Q9FileFaultForTest(nullptr);
        g_faults.clear();
    }
    CFaults(const CFaults&) = delete;
    CFaults& operator=(const CFaults&) = delete;
};

std::string Stamp(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

class CutReplayTest : public KavelTest
{
protected:
    std::string Marker() const { return journalPath + ".replaying"; }

    HRESULT Replay(const std::string& path) { return kavel->Serialize(Bstr(path.c_str())); }

    // The files of the journal's folder but the journal, with their bytes.
    std::map<std::string, std::string> FilesBeside() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(journalPath).parent_path()))
            if (e.path().string() != journalPath)
                files[e.path().filename().string()] = FileBytes(e.path().string());
        return files;
    }

    static time_t Modified(const std::string& path)
    {
        struct stat st = {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mtime;
    }

    void SetModified(const std::string& path, time_t when)
    {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
};

// ---- Serialize: the marker --------------------------------------------------

// The marker's bytes at each log line of the main object, the replayed
// calls' too ("<missing>" when there is none), up to the error line of a
// replay that stopped, which comes after its end.
struct SMarkerWatch
{
    std::string path;
    std::vector<std::string> seen;

    static void Sink(void* context, Q9LogImpl*, uint32_t, const char*, const char* text)
    {
        SMarkerWatch* watch = static_cast<SMarkerWatch*>(context);
        if (std::string(text).rfind("COleKavel::", 0) != 0 ||
            std::string(text).rfind("COleKavel::Serialize error - ", 0) == 0)
            return;
        std::ifstream in(watch->path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        watch->seen.push_back(in ? s.str() : "<missing>");
    }
};

TEST_F(CutReplayTest, AReplayMarksTheJournalUntilItEndsWhicheverWay)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    ASSERT_EQ(kavel->Rollback(), S_OK);
    ASSERT_EQ(JournalText(), kBefore);

    struct Case
    {
        const char* what;
        std::string text; // the replayed file
        HRESULT result;
        std::string name = "replayed.xplog";
        std::string shown = "replayed.xplog"; // as the marker holds it
    };
    const Case cases[] = {
        {"to the end of the file", kReplayed, S_OK},
        {"at an unknown method", "[Commit]\r\r\n[Nope]\r\r\n[Commit]\r\r\n", DISP_E_EXCEPTION},
        {"of a name holding a line feed", kReplayed, S_OK, "re\nplayed.xplog", "re\\x0Aplayed.xplog"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = WriteFile(c.name, c.text);
        // Made right after the START line, with the journal's length and
        // the file's name (printable, on one line), there at each line after
        // it; gone when Serialize returned.
        const std::string expected = std::to_string(JournalText().size()) + "\n" + dir.File(c.shown) + "\n";
        SMarkerWatch watch{Marker(), {}};
        Q9LogTestSetSink(&SMarkerWatch::Sink, &watch);
        const HRESULT hr = Replay(file);
        Q9LogTestSetSink(nullptr, nullptr);
        EXPECT_EQ(hr, c.result) << Error();
        ASSERT_GE(watch.seen.size(), 4u);
        std::vector<std::string> seen(watch.seen.size(), expected);
        seen.front() = "<missing>";
        EXPECT_EQ(watch.seen, seen);
        EXPECT_EQ(FileBytes(Marker()), "<missing>");
    }
}

TEST_F(CutReplayTest, AReplayWhoseMarkerCannotBeMadeIsRefusedAndChangesNothing)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    ASSERT_EQ(mkdir(Marker().c_str(), 0700), 0);
    const std::string file = WriteFile("replayed.xplog", kReplayed);

    EXPECT_EQ(Replay(file), DISP_E_EXCEPTION);
    const std::string text =
        "Journal failed: the replay marker " + Marker() + " cannot be written (" + std::strerror(EISDIR) + ")";
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize error - " + text), 1u);
    // Its START line came before the marker; no line ran.
    EXPECT_EQ(LoggedCount("COleKavel::Serialize START"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize STOP"), 0u);
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n");
    // The journal takes the next call.
    EXPECT_EQ(kavel->Commit(), S_OK) << Error();
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n[Commit]\r\r\n");

    // Without a journal no marker is made.
    ASSERT_EQ(kavel->DeInit(), S_OK);
    ASSERT_EQ(InitKavel(WriteIni(false, "", "bare.ini")), S_OK) << Error();
    EXPECT_EQ(Replay(file), S_OK) << Error();
    ASSERT_EQ(rmdir(Marker().c_str()), 0);
    EXPECT_EQ(FileBytes(Marker()), "<missing>");
}

// ---- Init: what a kill left -------------------------------------------------

TEST_F(CutReplayTest, InitSetsTheJournalOfACutReplayAsideAndKeepsTheDayBeforeIt)
{
    // The journal in a folder of its own, emptied for each case.
    journalPath = dir.File("day/journal.xplog");
    const std::string ini = WriteIni(true, "", "day.ini");
    const time_t when = 1790000000;
    const std::string kept = "journal." + Stamp(when) + ".xplog";
    const std::string aside = "journal.cut-replay." + Stamp(when) + ".xplog";
    const std::string before = std::to_string(kBefore.size());
    const std::string all = kBefore + kReplayed + kZeroTail;
    // The lines of Init at level 1.
    const std::string keptLine =
        "COleKavel::Init - the journal " + journalPath + " is kept as " + dir.File("day/" + kept);
    const std::string asideLine = "COleKavel::Init - the journal " + journalPath +
                                  " of a replay of /r/day.xplog that the host's end cut is kept as " +
                                  dir.File("day/" + aside);
    const std::string startLine = "COleKavel::Init - the first " + before + " bytes of the journal " + journalPath +
                                  ", its calls before a replay of /r/day.xplog that the host's end cut, are kept as " +
                                  dir.File("day/" + kept);
    struct Case
    {
        const char* what;
        std::string marker;                      // "<none>": no marker
        std::string journal;                     // "<none>": no journal
        std::map<std::string, std::string> left; // the files beside the new journal after Init
        std::vector<std::string> logged;         // the own log's lines at level 1
    };
    const Case cases[] = {
        {"a recovery cut in its replay",
         "0\n/r/day.xplog\n",
         kReplayed + kZeroTail,
         {{aside, kReplayed + kZeroTail}},
         {asideLine}},
        {"a replay cut after other calls",
         before + "\n/r/day.xplog\n",
         all,
         {{kept, kBefore}, {aside, all}},
         {startLine, asideLine}},
        {"a marker its host died making", "", all, {{kept, all}}, {keptLine}},
        {"a cut marker", before + "\n/r/day", all, {{kept, all}}, {keptLine}},
        {"a replayed name shown printable",
         "0\n/r/a\\x0Ab.xplog\n",
         kReplayed + kZeroTail,
         {{aside, kReplayed + kZeroTail}},
         {"COleKavel::Init - the journal " + journalPath +
          " of a replay of /r/a\\x0Ab.xplog that the host's end cut is kept as " + dir.File("day/" + aside)}},
        {"a replay that wrote no line",
         before + "\n/r/day.xplog\n",
         kBefore + kZeroTail,
         {{kept, kBefore + kZeroTail}},
         {keptLine}},
        {"a record of Init cut in its write",
         before + "\n/r/day.xplog\nstart " + dir.File("day/journal.2"),
         all,
         {{kept, kBefore}, {aside, all}},
         {startLine, asideLine}},
        {"no marker", "<none>", all, {{kept, all}}, {keptLine}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("day"));
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
        if (c.marker != "<none>")
            WriteFile("day/journal.xplog.replaying", c.marker);
        if (c.journal != "<none>")
        {
            WriteFile("day/journal.xplog", c.journal);
            SetModified(journalPath, when);
        }
        logged.clear();
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        EXPECT_EQ(FilesBeside(), c.left);
        EXPECT_EQ(OwnLogTexts(1), c.logged);
        // Every file kept has the journal's time; the new journal is empty.
        for (const auto& f : c.left)
            EXPECT_EQ(Modified(dir.File("day/" + f.first)), when) << f.first;
        EXPECT_EQ(JournalText(), "");
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}

// ---- Init: the forms of a marker --------------------------------------------

// A marker is taken for one cut in the write that made it (no replay began:
// the journal kept as ever, the marker cleared) only when it is empty or
// holds the beginning of what Serialize writes, "<digits>\n<printable
// name>\n"; a whole one is read as ever. Any other bytes fail Init naming
// the marker, with nothing moved.
TEST_F(CutReplayTest, AMarkerIsTakenForOneCutInItsWriteOnlyWhenItBeginsAsSerializeWritesIt)
{
    journalPath = dir.File("day/journal.xplog");
    const std::string ini = WriteIni(true, "", "day.ini");
    const time_t when = 1790000000;
    const std::string kept = "journal." + Stamp(when) + ".xplog";
    const std::string aside = "journal.cut-replay." + Stamp(when) + ".xplog";
    const std::string all = kBefore + kReplayed + kZeroTail;
    const std::string before = std::to_string(kBefore.size());
    const std::string refused =
        "Journal failed: the replay marker " + Marker() + " cannot be read (it holds no replay's length and file)";
    struct Case
    {
        std::string marker;
        std::map<std::string, std::string> left; // the files beside the new journal; empty: Init refused
    };
    const Case cases[] = {
        // No replay began.
        {"", {{kept, all}}},
        {"12", {{kept, all}}},
        {"12\n", {{kept, all}}},
        {"12\n/some/na", {{kept, all}}},
        {before + "\n/r/day.xpl", {{kept, all}}},
        // Whole: a replay cut.
        {"0\n/r/day.xplog\n", {{aside, all}}},
        {before + "\n/r/day.xplog\n", {{kept, kBefore}, {aside, all}}},
        // Not what Serialize writes.
        {"garbage here\n", {}},
        {"abc", {}},
        {"x5\n", {}},
        {"\n", {}},
        {"\n/r/day", {}},
        {" 12", {}},
        {"-5\n", {}},
        {std::string(6, '\0'), {}},
        {"12\n/r/a" + std::string(1, '\0') + "b", {}},
        {"5\n\x01", {}},
        {"5\n/r/\x7F", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Q9PrintableText(c.marker, Q9PRINTABLE_WHOLE));
        std::filesystem::remove_all(dir.File("day"));
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
        WriteFile("day/journal.xplog.replaying", c.marker);
        WriteFile("day/journal.xplog", all);
        SetModified(journalPath, when);
        const std::map<std::string, std::string> found = FilesBeside();
        logged.clear();
        if (c.left.empty())
        {
            EXPECT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
            EXPECT_EQ(Error(), refused);
            EXPECT_EQ(LoggedCount("COleKavel::Init error - " + refused), 1u);
            EXPECT_EQ(FilesBeside(), found);
            EXPECT_EQ(FileBytes(journalPath), all);
            EXPECT_EQ(kavel->m_journal, nullptr);
            continue;
        }
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        EXPECT_EQ(FilesBeside(), c.left);
        EXPECT_EQ(JournalText(), "");
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}

// ---- Init: a marker that cannot be told ------------------------------------

TEST_F(CutReplayTest, AMarkerThatCannotBeToldFailsInitAndMovesNothing)
{
    journalPath = dir.File("day/journal.xplog");
    const std::string ini = WriteIni(true, "", "day.ini");
    const std::string marker = Marker();
    const std::string all = kBefore + kReplayed + kZeroTail;
    const std::string before = std::to_string(kBefore.size());
    const std::string cannotRead = "Journal failed: the replay marker " + marker + " cannot be read (";
    const std::string tooLong = "it holds no replay's length and file: it holds more than 16384 bytes)";
    // A marker's lines and a line of no record after them, of that many
    // bytes in all.
    const auto padded = [](const std::string& lines, size_t size) {
        return lines + std::string(size - lines.size() - 1, 'x') + "\n";
    };
    const std::string notDescribed =
        "Journal failed: the replay marker " + marker + " does not describe the journal " + journalPath + " (";
    // The names a marker records for the files Init keeps.
    const std::string keptName = "journal.1.xplog";
    const std::string asideName = "journal.cut-replay.1.xplog";
    const std::string keptFile = dir.File("day/" + keptName);
    const std::string asideFile = dir.File("day/" + asideName);
    struct Case
    {
        const char* what;
        std::string marker;  // "<folder>": a folder
        std::string journal; // "<none>": no journal
        std::vector<SFault> faults;
        std::string text;
        std::map<std::string, std::string> beside = {}; // further files beside the journal
    };
    const Case cases[] = {
        {"an I/O error",
         before + "\n/r/day.xplog\n",
         all,
         {{"read", ".replaying", EIO}},
         cannotRead + std::strerror(EIO) + ")"},
        {"no descriptor left",
         before + "\n/r/day.xplog\n",
         all,
         {{"open", ".replaying", EMFILE}},
         cannotRead + std::strerror(EMFILE) + ")"},
        {"a permission", "", all, {{"open", ".replaying", EACCES}}, cannotRead + std::strerror(EACCES) + ")"},
        {"a folder", "<folder>", all, {}, cannotRead + std::strerror(EISDIR) + ")"},
        // A marker longer than any Serialize and Init write is none of
        // theirs, whatever it holds: refused as other bytes are, and with
        // its size, not as a marker that could not be read.
        {"too long", before + "\n" + std::string(20000, 'x') + "\n", all, {}, cannotRead + tooLong},
        {"one byte past the longest read", padded(before + "\n/r/day.xplog\n", 16385), all, {}, cannotRead + tooLong},
        {"the longest read, of other bytes",
         padded(before + "\n/r/day.xplog\n", 16384),
         all,
         {},
         cannotRead + "it holds no replay's length and file)"},
        {"no number", "x\n/r/day.xplog\n", all, {}, cannotRead + "it holds no replay's length and file)"},
        {"no file", before + "\n\n", all, {}, cannotRead + "it holds no replay's length and file)"},
        {"a line of no record",
         before + "\n/r/day.xplog\nnext\n",
         all,
         {},
         cannotRead + "it holds no replay's length and file)"},
        {"a name not as written",
         before + "\n/r/a\rb\n",
         all,
         {},
         cannotRead + "it holds no replay's length and file)"},
        {"a record elsewhere",
         before + "\n/r/day.xplog\nstart /elsewhere/journal.1.xplog\n",
         all,
         {},
         cannotRead + "it holds no replay's length and file)"},
        {"a length past the text",
         "999\n/r/day.xplog\n",
         all,
         {},
         notDescribed + "its length 999 is past the journal's text of " +
             std::to_string(kBefore.size() + kReplayed.size()) + " bytes)"},
        {"a length inside a line",
         "5\n/r/day.xplog\n",
         all,
         {},
         notDescribed + "its length 5 is not at the end of a line)"},
        {"a journal missing", before + "\n/r/day.xplog\n", "<none>", {}, notDescribed + "the journal is missing)"},
        {"a journal that cannot be read",
         before + "\n/r/day.xplog\n",
         all,
         {{"read", "/journal.xplog", EIO}},
         "Journal failed: the journal " + journalPath + " beside the replay marker " + marker + " cannot be read (" +
             std::strerror(EIO) + ")"},
        {"a record of a file not there",
         before + "\n/r/day.xplog\nstart " + dir.File("day/journal.1.xplog") + "\n",
         all,
         {},
         notDescribed + "neither " + journalPath + ".start nor " + dir.File("day/journal.1.xplog") + " is there)"},
        // A file the marker records is renamed from the journal (or its
        // copy): one of the two names is there, never both or neither.
        {"a copy of the first bytes there under both names",
         before + "\n/r/day.xplog\nstart " + keptFile + "\n",
         all,
         {},
         notDescribed + "both " + journalPath + ".start and " + keptFile + " are there)",
         {{"journal.xplog.start", kBefore}, {keptName, kBefore}}},
        {"a journal set aside and there still",
         "0\n/r/day.xplog\naside " + asideFile + "\n",
         kReplayed + kZeroTail,
         {},
         notDescribed + "both it and " + asideFile + " are there)",
         {{asideName, kBefore + kZeroTail}}},
        {"a journal set aside and not there either",
         "0\n/r/day.xplog\naside " + asideFile + "\n",
         "<none>",
         {},
         notDescribed + "neither it nor " + asideFile + " is there)"},
        // A replay that wrote no line leaves nothing to keep: a record of a
        // kept file is no record of this journal.
        {"a copy of the first bytes kept of a replay that wrote no line",
         before + "\n/r/day.xplog\nstart " + keptFile + "\n",
         kBefore + kZeroTail,
         {},
         notDescribed + "it records files kept of a replay that wrote no line)",
         {{keptName, kBefore}}},
        {"a journal set aside of a replay that wrote no line",
         "0\n/r/day.xplog\naside " + asideFile + "\n",
         kZeroTail,
         {},
         notDescribed + "it records files kept of a replay that wrote no line)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("day"));
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
        if (c.marker == "<folder>")
            ASSERT_EQ(mkdir(marker.c_str(), 0700), 0);
        else
            WriteFile("day/journal.xplog.replaying", c.marker);
        if (c.journal != "<none>")
            WriteFile("day/journal.xplog", c.journal);
        for (const auto& [name, bytes] : c.beside)
            WriteFile("day/" + name, bytes);
        const std::map<std::string, std::string> found = FilesBeside();
        logged.clear();
        {
            CFaults faults(c.faults);
            EXPECT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
        }
        EXPECT_EQ(Error(), c.text);
        EXPECT_EQ(LoggedCount("COleKavel::Init error - " + c.text), 1u);
        // Nothing moved: the marker and the journal as they were, no
        // journal open, the link dropped.
        EXPECT_EQ(FilesBeside(), found);
        EXPECT_EQ(FileBytes(journalPath), c.journal == "<none>" ? "<missing>" : c.journal);
        EXPECT_EQ(kavel->m_journal, nullptr);
        LONG connected = -1;
        ASSERT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
        EXPECT_EQ(connected, 0);
        std::filesystem::remove_all(marker);
    }
}

// A marker that cannot be removed is emptied, which says the same; Init
// fails only when it can be neither removed nor emptied.
TEST_F(CutReplayTest, AMarkerThatCannotBeRemovedIsEmptied)
{
    const std::string all = kBefore + kReplayed + kZeroTail;
    const std::string removal = std::string("cannot be removed (") + std::strerror(EPERM) + ")";
    for (const std::string& marker : {std::string(), std::string("12\n/r/day")})
    {
        SCOPED_TRACE(marker);
        WriteFile("journal.xplog", all);
        WriteFile("journal.xplog.replaying", marker);
        logged.clear();
        {
            CFaults faults({{"remove", ".replaying", EPERM}});
            ASSERT_EQ(InitKavel(), S_OK) << Error();
        }
        EXPECT_EQ(FileBytes(Marker()), "");
        EXPECT_EQ(OwnLogTexts(1).at(0),
                  "COleKavel::Init - the replay marker " + Marker() + " " + removal + ": it is emptied instead");
        EXPECT_EQ(JournalText(), "");
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }

    WriteFile("journal.xplog", all);
    WriteFile("journal.xplog.replaying", "12\n/r/day");
    {
        CFaults faults({{"remove", ".replaying", EPERM}, {"truncate", ".replaying", EROFS}});
        EXPECT_EQ(InitKavel(), DISP_E_EXCEPTION);
    }
    EXPECT_EQ(Error(), "Journal failed: the replay marker " + Marker() + " " + removal + " nor emptied (" +
                           std::strerror(EROFS) + ")");
    EXPECT_EQ(FileBytes(Marker()), "12\n/r/day");
    EXPECT_EQ(JournalBytes(), all);
    EXPECT_EQ(kavel->m_journal, nullptr);
}

// A rename that fails after Init logged the name it was about to give
// ("... is kept as NAME") is logged too: the file is still where it was and
// NAME is no file. Each rename of Init's keep steps, made at once or resumed
// from the marker's record.
TEST_F(CutReplayTest, ARenameThatFailsAfterItsKeptLineIsLoggedAsFailed)
{
    journalPath = dir.File("day/journal.xplog");
    const std::string ini = WriteIni(true, "", "day.ini");
    const time_t when = 1790000000;
    const std::string kept = dir.File("day/journal." + Stamp(when) + ".xplog");
    const std::string aside = dir.File("day/journal.cut-replay." + Stamp(when) + ".xplog");
    const std::string start = journalPath + ".start";
    const std::string before = std::to_string(kBefore.size());
    const std::string all = kBefore + kReplayed + kZeroTail;
    const std::string reason = std::strerror(EACCES);
    const std::string keptLine = "COleKavel::Init - the journal " + journalPath + " is kept as " + kept;
    const std::string asideLine = "COleKavel::Init - the journal " + journalPath +
                                  " of a replay of /r/day.xplog that the host's end cut is kept as " + aside;
    const std::string startLine = "COleKavel::Init - the first " + before + " bytes of the journal " + journalPath +
                                  ", its calls before a replay of /r/day.xplog that the host's end cut, are kept as " +
                                  kept;
    const auto journalNotKept = [&](const std::string& name) {
        return "COleKavel::Init - the journal " + journalPath + " is not kept as " + name + ": it cannot be renamed (" +
               reason + ")";
    };
    const std::string startNotKept = "COleKavel::Init - the first " + before + " bytes of the journal " + journalPath +
                                     " are not kept as " + kept + ": their copy " + start + " cannot be renamed (" +
                                     reason + ")";
    const std::string journalFailure =
        "Journal failed: " + journalPath + " cannot be kept under another name (" + reason + ")";
    const std::string startFailure = "Journal failed: the first " + before + " bytes of " + journalPath +
                                     " cannot be kept under another name (" + reason + ")";
    struct Case
    {
        const char* what;
        std::string marker;  // "<none>": no marker
        bool startCopy;      // a copy of the calls before the replay, made by an Init that died
        std::string renamed; // the end of the path whose rename fails
        std::vector<std::string> logged;
        std::string text;
        std::string notTaken;
    };
    const Case cases[] = {
        {"the day's journal",
         "<none>",
         false,
         "/journal.xplog",
         {keptLine, journalNotKept(kept)},
         journalFailure,
         kept},
        {"a journal set aside",
         "0\n/r/day.xplog\n",
         false,
         "/journal.xplog",
         {asideLine, journalNotKept(aside)},
         journalFailure,
         aside},
        {"the copy of the calls before a replay",
         before + "\n/r/day.xplog\n",
         false,
         ".xplog.start",
         {startLine, startNotKept},
         startFailure,
         kept},
        {"the copy, resumed",
         before + "\n/r/day.xplog\nstart " + kept + "\n",
         true,
         ".xplog.start",
         {startLine, startNotKept},
         startFailure,
         kept},
        {"a journal set aside, resumed",
         "0\n/r/day.xplog\naside " + aside + "\n",
         false,
         "/journal.xplog",
         {asideLine, journalNotKept(aside)},
         journalFailure,
         aside},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("day"));
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
        if (c.marker != "<none>")
            WriteFile("day/journal.xplog.replaying", c.marker);
        if (c.startCopy)
            WriteFile("day/journal.xplog.start", kBefore);
        WriteFile("day/journal.xplog", all);
        SetModified(journalPath, when);
        logged.clear();
        {
            CFaults faults({{"rename", c.renamed, EACCES}});
            EXPECT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
        }
        EXPECT_EQ(Error(), c.text);
        EXPECT_EQ(OwnLogTexts(1), c.logged);
        EXPECT_EQ(LoggedCount("COleKavel::Init error - " + c.text), 1u);
        EXPECT_EQ(FileBytes(c.notTaken), "<missing>");
        EXPECT_EQ(JournalBytes(), all);
        EXPECT_EQ(kavel->m_journal, nullptr);
    }
}

// ---- Recovery of a whole book ----------------------------------------------

// A day of calls in a session of its own (the market, a firm, a client and
// its orders and GO), and a book of orders the host replays into it: the
// journals, and the book as the session left it.
class CutReplayBookTest : public CutReplayTest
{
protected:
    void SetUp() override
    {
        CutReplayTest::SetUp();
        journalPath = dir.File("day/session.xplog");
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
        ini = WriteIni(true, "", "day.ini");
        std::string orders = "[BeginTrans]\r\r\n";
        for (int i = 0; i < 4; ++i)
            orders += OrderLine("C1", i % 2 ? "F2" : "F1", 1 + i % 2, 2 + i, 98 + i);
        orders += "[Commit]\r\r\n[CalcGO]=code:C1;instr:F1;\r\r\n[CalcGO]=code:C1;instr:F2;\r\r\n";
        book = WriteFile("book.xplog", orders);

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
        ASSERT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        whole = JournalText();
        ASSERT_EQ(whole, day + orders);
        reference = Book();
        ASSERT_EQ(reference.size(), 6u);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        std::filesystem::remove_all(dir.File("day"));
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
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

    // The recovery the guide gives, after an Init that went well: the file
    // its command names replayed, and the host's own replay made again
    // when the one the host's end cut was not the recovery. The book then,
    // and the replays' summaries.
    std::vector<std::string> Recover(bool replayAgain)
    {
        const std::string command = GuideKeptJournalCommand(INTEGRATING_MD, dir.File("day"));
        EXPECT_FALSE(command.empty()) << "the guide shows no command that finds the kept journal";
        std::string kept = ShellOutput(command);
        if (!kept.empty())
            kept.pop_back();
        EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << Error();
        if (replayAgain)
        {
            EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        }
        EXPECT_EQ(JournalText(), whole);
        return Book();
    }

    std::string ini;
    std::string book;
    std::string day;   // the journal's text before the book's replay
    std::string whole; // and after it
    std::vector<std::string> reference;
};

TEST_F(CutReplayBookTest, AReplayWhoseMarkerCannotBeRemovedIsNeverTakenForACutOne)
{
    const std::string removal = std::string("cannot be removed (") + std::strerror(EPERM) + ")";
    // The marker emptied: the journal is the day, kept whole by the next
    // Init, also while the marker still cannot be removed.
    {
        CFaults faults({{"remove", ".replaying", EPERM}});
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        ASSERT_EQ(kavel->Serialize(Bstr(WriteFile("day/day.xplog", day).c_str())), S_OK) << Error();
        ASSERT_EQ(kavel->Serialize(Bstr(book.c_str())), S_OK) << Error();
        EXPECT_EQ(FileBytes(Marker()), "");
        EXPECT_EQ(LoggedCount("COleKavel::Serialize - the replay marker " + Marker() + " " + removal +
                              ": it is emptied instead"),
                  2u);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        std::filesystem::remove(dir.File("day/day.xplog"));
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
    }
    EXPECT_EQ(Recover(false), reference);
    ASSERT_EQ(kavel->DeInit(), S_OK);

    // Neither removed nor emptied: Serialize says so after the replay, and
    // the journal is closed until DeInit (the marker would have the next
    // Init set a call journaled now aside with the replay); the guide has
    // the marker removed before the next Init.
    std::filesystem::remove_all(dir.File("day"));
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
    ASSERT_EQ(InitKavel(ini), S_OK) << Error();
    ASSERT_EQ(kavel->Serialize(Bstr(WriteFile("day/day.xplog", day).c_str())), S_OK) << Error();
    {
        CFaults faults({{"remove", ".replaying", EPERM}, {"truncate", ".replaying", EROFS}});
        EXPECT_EQ(kavel->Serialize(Bstr(book.c_str())), DISP_E_EXCEPTION);
    }
    const std::string text = "Journal failed: the replay marker " + Marker() + " " + removal + " nor emptied (" +
                             std::strerror(EROFS) +
                             "); the replay ended: remove the marker before the next Init; the journal is closed "
                             "until DeInit";
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize error - " + text), 1u);
    EXPECT_EQ(FileBytes(Marker()), std::to_string(day.size()) + "\n" + book + "\n");
    EXPECT_EQ(Book(), reference);
    EXPECT_EQ(kavel->Rollback(), E_FAIL);
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(JournalText(), whole);
    ASSERT_EQ(kavel->DeInit(), S_OK);
    std::filesystem::remove(dir.File("day/day.xplog"));
    ASSERT_EQ(std::remove(Marker().c_str()), 0);
    ASSERT_EQ(InitKavel(ini), S_OK) << Error();
    EXPECT_EQ(Recover(false), reference);
}

// Init dies before and after each of its calls on a file in turn, in a
// child process, over the files a host killed left: during no replay,
// during the recovery's own replay of the day's kept journal, and during a
// replay of the book after the day's calls. The next Init resumes its
// steps: it ends with the same files (no second copy), every file kept is
// named in the log, and the guide's recovery gives the whole book.
TEST_F(CutReplayBookTest, AnInitKilledAtAnyOfItsStepsIsResumedWithoutALoss)
{
    const time_t when = 1790000000;
    const std::string kept = "session." + Stamp(when) + ".xplog";
    const std::string aside = "session.cut-replay." + Stamp(when) + ".xplog";
    const std::string older = "session." + Stamp(when - 60) + ".xplog";
    const size_t cut = day.size() + (whole.size() - day.size()) / 2;
    struct Case
    {
        const char* what;
        std::string marker;
        std::string journal;
        std::map<std::string, std::string> beside; // besides the marker and the journal
        std::map<std::string, std::string> left;   // after the next Init
        bool replayAgain;
    };
    const Case cases[] = {
        {"no replay", "<none>", whole + kZeroTail, {}, {{kept, whole + kZeroTail}}, false},
        {"the recovery's replay",
         "0\n" + dir.File("day/" + older) + "\n",
         whole.substr(0, cut) + kZeroTail,
         {{older, whole}},
         {{older, whole}, {aside, whole.substr(0, cut) + kZeroTail}},
         false},
        {"a replay after the day's calls",
         std::to_string(day.size()) + "\n" + book + "\n",
         whole.substr(0, cut) + kZeroTail,
         {},
         {{kept, day}, {aside, whole.substr(0, cut) + kZeroTail}},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool ended = false;
        for (int k = 1; !ended && k < 100; ++k)
        {
            SCOPED_TRACE(k);
            std::filesystem::remove_all(dir.File("day"));
            ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
            if (c.marker != "<none>")
                WriteFile("day/session.xplog.replaying", c.marker);
            WriteFile("day/session.xplog", c.journal);
            SetModified(journalPath, when);
            for (const auto& f : c.beside)
            {
                WriteFile("day/" + f.first, f.second);
                SetModified(dir.File("day/" + f.first), when - 60);
            }

            // The child's Init, dying at the k-th moment; its own log's
            // lines at level 1 go to a file.
            const std::string childLog = dir.File("child.log");
            const int out = ::open(childLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
            ASSERT_GE(out, 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
            {
                static int s_out = out;
                Q9LogTestSetSink(
                    [](void*, Q9LogImpl* handle, uint32_t level, const char*, const char* text) {
                        if (handle == Q9LOG_DEFAULT_HANDLE || level != 1)
                            return;
                        const std::string line = std::string(text) + "\n";
                        if (::write(s_out, line.data(), line.size()) < 0)
                            ::_exit(3);
                    },
                    nullptr);
                g_killAt = k;
                Q9FileFaultForTest(&Fault);
                ::_exit(InitKavel(ini) == S_OK ? 0 : 2);
            }
            ::close(out);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ended = WIFEXITED(status);
            ASSERT_TRUE(ended ? WEXITSTATUS(status) == 0 : WTERMSIG(status) == SIGKILL) << status;
            std::vector<std::string> lines;
            {
                std::istringstream in(FileBytes(childLog));
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
            }
            std::filesystem::remove(childLog);

            logged.clear();
            ASSERT_EQ(InitKavel(ini), S_OK) << Error();
            for (const std::string& line : OwnLogTexts(1))
                lines.push_back(line);
            EXPECT_EQ(FilesBeside(), c.left);
            // Every file kept is named; every file named is kept.
            std::set<std::string> named;
            for (const std::string& line : lines)
            {
                const size_t at = line.find(" kept as ");
                if (at != std::string::npos)
                    named.insert(line.substr(at + 9));
            }
            std::set<std::string> keptFiles;
            for (const auto& f : c.left)
                if (!c.beside.count(f.first))
                    keptFiles.insert(dir.File("day/" + f.first));
            EXPECT_EQ(named, keptFiles);
            EXPECT_EQ(Recover(c.replayAgain), reference);
            ASSERT_EQ(kavel->DeInit(), S_OK);
        }
        EXPECT_TRUE(ended);
    }
}

} // namespace
