// A replay the host's end cuts: Serialize marks the journal it writes for
// the time of the replay, and the next Init sets a journal so marked aside
// and keeps the calls made before the replay as the day's journal. The files
// a kill leaves are made here as it would leave them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "KavelFixture.h"
#include "platform/q9sys/Q9Log.h"

namespace
{

using namespace kavel_test;

// The journal's lines as they stand in the file.
const std::string kBefore = "[Commit]\r\r\n[Rollback]\r\r\n";
const std::string kReplayed = "[BeginTrans]\r\r\n[Commit]\r\r\n";
// What the writer leaves after the lines of a host that died.
const std::string kZeroTail(8192, '\0');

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
                files[e.path().filename().string()] = ReadFile(e.path().string());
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
// calls' too ("<missing>" when there is none).
struct SMarkerWatch
{
    std::string path;
    std::vector<std::string> seen;

    static void Sink(void* context, Q9LogImpl*, uint32_t, const char*, const char* text)
    {
        SMarkerWatch* watch = static_cast<SMarkerWatch*>(context);
        if (std::string(text).rfind("COleKavel::", 0) != 0)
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
    };
    const Case cases[] = {
        {"to the end of the file", kReplayed, S_OK},
        {"at an unknown method", "[Commit]\r\r\n[Nope]\r\r\n[Commit]\r\r\n", DISP_E_EXCEPTION},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = WriteFile("replayed.xplog", c.text);
        // Made before the START line, with the journal's length and the
        // file's name, there at each line; gone when Serialize returned.
        const std::string expected = std::to_string(JournalText().size()) + "\n" + file + "\n";
        SMarkerWatch watch{Marker(), {}};
        Q9LogTestSetSink(&SMarkerWatch::Sink, &watch);
        const HRESULT hr = Replay(file);
        Q9LogTestSetSink(nullptr, nullptr);
        EXPECT_EQ(hr, c.result) << Error();
        EXPECT_GE(watch.seen.size(), 5u);
        EXPECT_EQ(watch.seen, std::vector<std::string>(watch.seen.size(), expected));
        EXPECT_EQ(ReadFile(Marker()), "<missing>");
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
    EXPECT_EQ(LoggedCount("COleKavel::Serialize START"), 0u);
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n");

    // Without a journal no marker is made.
    ASSERT_EQ(kavel->DeInit(), S_OK);
    ASSERT_EQ(InitKavel(WriteIni(false, "", "bare.ini")), S_OK) << Error();
    EXPECT_EQ(Replay(file), S_OK) << Error();
    ASSERT_EQ(rmdir(Marker().c_str()), 0);
    EXPECT_EQ(ReadFile(Marker()), "<missing>");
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
        {"a marker of no number", "x\n/r/day.xplog\n", all, {{kept, all}}, {keptLine}},
        {"a replay that wrote no line",
         before + "\n/r/day.xplog\n",
         kBefore + kZeroTail,
         {{kept, kBefore + kZeroTail}},
         {keptLine}},
        {"a marker without a journal", before + "\n/r/day.xplog\n", "<none>", {}, {}},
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

TEST_F(CutReplayTest, AnInitKilledBetweenItsStepsIsRepeatedWithoutALoss)
{
    journalPath = dir.File("day/journal.xplog");
    const std::string ini = WriteIni(true, "", "day.ini");
    const time_t when = 1790000000;
    const std::string kept = "journal." + Stamp(when) + ".xplog";
    const std::string again = "journal." + Stamp(when) + "-1.xplog";
    const std::string aside = "journal.cut-replay." + Stamp(when) + ".xplog";
    const std::string all = kBefore + kReplayed + kZeroTail;
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> found; // as the kill left them, beside the marker
        std::map<std::string, std::string> left;  // beside the new journal after Init
    };
    const Case cases[] = {
        {"while it copied the day",
         {{"journal.xplog", all}, {"journal.xplog.start", kBefore.substr(0, 5)}},
         {{kept, kBefore}, {aside, all}}},
        {"after it copied the day",
         {{"journal.xplog", all}, {kept, kBefore}},
         {{kept, kBefore}, {again, kBefore}, {aside, all}}},
        {"after it set the journal aside", {{kept, kBefore}, {aside, all}}, {{kept, kBefore}, {aside, all}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("day"));
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("day")));
        WriteFile("day/journal.xplog.replaying", std::to_string(kBefore.size()) + "\n/r/day.xplog\n");
        for (const auto& f : c.found)
        {
            WriteFile("day/" + f.first, f.second);
            SetModified(dir.File("day/" + f.first), when);
        }
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        EXPECT_EQ(FilesBeside(), c.left);
        ASSERT_EQ(kavel->DeInit(), S_OK);
    }
}

TEST_F(CutReplayTest, AMarkerThatCannotBeRemovedFailsInitAndLeavesTheJournal)
{
    const std::string all = kBefore + kReplayed + kZeroTail;
    WriteFile("journal.xplog", all);
    ASSERT_EQ(mkdir(Marker().c_str(), 0700), 0);
    EXPECT_EQ(InitKavel(), DISP_E_EXCEPTION);
    const std::string text =
        "Journal failed: the replay marker " + Marker() + " cannot be removed (" + std::strerror(EISDIR) + ")";
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(LoggedCount("COleKavel::Init error - " + text), 1u);
    EXPECT_EQ(JournalBytes(), all);
    EXPECT_EQ(kavel->m_journal, nullptr);
    LONG connected = -1;
    ASSERT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
}

} // namespace
