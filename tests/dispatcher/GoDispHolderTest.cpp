// The holder's life cycle on the real storage: creating the dispatcher from
// an ini file (defaults, storage settings, options, reports, journal path),
// releasing it, creating it again, and the failures of both with their
// standard-output line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "DispatcherFixture.h"
#include "platform/q9sys/Q9Err.h"
#include "storage/Scheme.h"
#include "tests/storage/StorageSession.h"

namespace
{

using dispatcher_test::DispatcherTest;

// Runs in the test's folder, then goes back.
class InFolder
{
public:
    explicit InFolder(const std::string& folder)
    {
        char buf[4096];
        m_previous = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(chdir(m_previous.c_str()), 0); }

private:
    std::string m_previous;
};

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The cache and shared-memory types table `id` of a connection's scheme was
// built with.
std::pair<std::string, std::string> StorageTypes(tq4tbl::CQ9TblConnection& connection, int id)
{
    tq4db::CQ9Scheme scheme(connection.GetSchemeFromConnection());
    tq4db::CQ9TableScheme table(scheme.GetTableByIndex(static_cast<uint32_t>(id)));
    return {table.GetCacheType(), table.GetIsamsmType()};
}

class GoDispHolderTest : public DispatcherTest
{
protected:
    // CreateDispatcher with the lines its failure wrote to the platform's
    // default log (level 2, category "GoDispHolder"), each ending in a line
    // feed; it never writes on standard output.
    bool CreateCapturing(const std::string& path, std::string& out)
    {
        const size_t before = logged.size();
        testing::internal::CaptureStdout();
        const bool ok = holder.CreateDispatcher(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        out.clear();
        for (size_t i = before; i < logged.size(); ++i)
        {
            const dispatcher_test::LoggedLine& l = logged[i];
            if (l.handle == Q9LOG_DEFAULT_HANDLE && l.level == 2 && l.category == "GoDispHolder")
                out += l.text + "\n";
        }
        return ok;
    }
};

TEST_F(GoDispHolderTest, AnIniFileWithoutKeysGivesTheDefaults)
{
    InFolder here(dir.Path());
    WriteFile("go.ini", "");
    std::string out;
    ASSERT_TRUE(CreateCapturing("go.ini", out)) << holder.m_lastError;
    EXPECT_EQ(out, "");
    EXPECT_EQ(holder.m_lastErrorCode, 0u);
    EXPECT_EQ(holder.GetJournalPath(), "");
    EXPECT_EQ(Access::IniName(Disp()), "go.ini");

    // The own log came from "log.ini" of the working folder.
    EXPECT_FALSE(tq4base::GetLog()->IsNull());
    const std::vector<std::string> progress = OwnLogTexts(0);
    EXPECT_NE(std::find(progress.begin(), progress.end(), "COleGoDisp::Init GoDispatcher."), progress.end());
    bool defaultLine = false;
    for (const auto& l : DefaultLogLines())
        defaultLine = defaultLine || (l.category == "OleGoDisp" && l.text == "Init GoDispatcher.");
    EXPECT_TRUE(defaultLine);

    // Empty tables of both schemes on the in-memory database, options 0.
    for (int id = 0; id < TBL_MAIN_COUNT; ++id)
        EXPECT_EQ(Rows(id), 0u) << id;
    for (int id = 0; id < TBL_EX1_COUNT; ++id)
        EXPECT_EQ(RowsEx1(id), 0u) << id;
    EXPECT_EQ(Connection().GetOptions(), 0u);
    EXPECT_EQ(ConnectionEx1().GetOptions(), 0u);
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);

    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_EQ(holder.m_disp, nullptr);
    EXPECT_TRUE(tq4base::GetLog()->IsNull());
    // No database file and no report was written.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"go.ini", "log.ini"}));
}

TEST_F(GoDispHolderTest, TheIniFileSetsStorageOptionsReportsAndTheJournal)
{
    Create("xplog=" + dir.File("journal.txt") + "\nOptionRisk=" + dir.File("options.xml") +
               "\nRisks=\nPartRisk=" + dir.File("margin.xml") + "\n",
           "[db]\nmode=0\nconn_options=7\n"
           "[cache_types]\nPart=WriteBack\nRisk=NoCache\nNoSuchTable=Bogus\n"
           "[isamsm_types]\nOrder=WriteOnly\n");
    EXPECT_EQ(holder.GetJournalPath(), dir.File("journal.txt"));
    EXPECT_EQ(holder.m_journalPath, dir.File("journal.txt"));
    EXPECT_EQ(Connection().GetOptions(), 7u);
    EXPECT_EQ(ConnectionEx1().GetOptions(), 7u);
    EXPECT_EQ(StorageTypes(Connection(), TBL_PART), std::make_pair(std::string("WriteBack"), std::string("Common")));
    EXPECT_EQ(StorageTypes(Connection(), TBL_RISK), std::make_pair(std::string("NoCache"), std::string("MemoryOnly")));
    EXPECT_EQ(StorageTypes(ConnectionEx1(), TBL_EX1_ORDER),
              std::make_pair(std::string("CacheOnly"), std::string("WriteOnly")));
    EXPECT_EQ(StorageTypes(Connection(), TBL_POSITION),
              std::make_pair(std::string("WriteBack"), std::string("Common")));

    EXPECT_TRUE(holder.ReleaseDispatcher());
    // The named reports are written at release; the empty name writes none.
    EXPECT_TRUE(Exists(dir.File("options.xml")));
    EXPECT_TRUE(Exists(dir.File("margin.xml")));
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 4u);

    // A later initialisation whose ini file names no table keeps the
    // settings in force, and options fall back to 0.
    Create();
    EXPECT_EQ(StorageTypes(Connection(), TBL_RISK), std::make_pair(std::string("NoCache"), std::string("MemoryOnly")));
    EXPECT_EQ(StorageTypes(ConnectionEx1(), TBL_EX1_ORDER),
              std::make_pair(std::string("CacheOnly"), std::string("WriteOnly")));
    EXPECT_EQ(Connection().GetOptions(), 0u);
    EXPECT_EQ(holder.GetJournalPath(), "");
}

TEST_F(GoDispHolderTest, AFileDatabaseKeepsTheRowsOfARunAndTheNextInitStartsEmpty)
{
    const std::string connstr = "q9dbsqlite64.dll;;" + dir.File("books.db");
    Create("", "[db]\nconnstr=" + connstr + "\n");
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC2"));
    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_EQ(storage_test::StoredRows(connstr, GetMainSchemeDescriptor(), "tq4db", "BaseContract"), 2u);

    ASSERT_TRUE(holder.CreateDispatcher(iniPath.c_str())) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_EQ(storage_test::StoredRows(connstr, GetMainSchemeDescriptor(), "tq4db", "BaseContract"), 0u);
}

TEST_F(GoDispHolderTest, CreatingAgainReleasesTheOldDispatcherFirst)
{
    Create("OptionRisk=" + dir.File("options.xml") + "\n");
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    ASSERT_TRUE(holder.CreateDispatcher(iniPath.c_str())) << holder.m_lastError;
    EXPECT_NE(holder.m_disp.get(), nullptr);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    // The first one was released in full: its report was written.
    EXPECT_TRUE(Exists(dir.File("options.xml")));
}

TEST_F(GoDispHolderTest, AnIniFileThatCannotBeOpenedFailsWithTheIniServicesTextAndCode)
{
    InFolder here(dir.Path());
    std::filesystem::create_directory(dir.File("sub"));
    std::string out;
    // Without an open default log the failure is written nowhere.
    EXPECT_FALSE(CreateCapturing("sub/../missing.ini", out));
    EXPECT_EQ(out, "");
    // The default log that an earlier ini file opened gets it.
    Create();
    EXPECT_FALSE(CreateCapturing("sub/../missing.ini", out));
    EXPECT_EQ(holder.m_lastError, "Open ini file 'sub/../missing.ini' failed");
    EXPECT_EQ(holder.m_lastErrorCode, static_cast<uint32_t>(Q9INI_E_OPEN));
    EXPECT_EQ(holder.m_disp, nullptr);
    // The full path, made absolute and normalised, without a blank before
    // the bracket.
    const std::string full = std::filesystem::canonical(dir.Path()).string() + "/missing.ini";
    EXPECT_EQ(out, "Open ini file 'sub/../missing.ini' failed[" + full + "]\n");
    EXPECT_TRUE(OwnLogTexts(2).empty());
}

TEST_F(GoDispHolderTest, AFailedInitDestroysTheDispatcherAndALaterCreateWorks)
{
    const std::string missingLog = dir.File("nolog.ini");
    WriteFile("go.ini", "[log]\nmainlog=" + missingLog + "\nxplog=j.txt\n");
    std::string out;
    EXPECT_FALSE(CreateCapturing(iniPath, out));
    EXPECT_EQ(holder.m_lastError, "Open ini file '" + missingLog + "' failed ([log] mainlog in '" + iniPath +
                                      "'; looked for as '" + missingLog + "')");
    EXPECT_EQ(holder.m_lastErrorCode, static_cast<uint32_t>(Q9INI_E_OPEN));
    EXPECT_EQ(holder.m_disp, nullptr);
    EXPECT_EQ(holder.GetJournalPath(), "j.txt");
    EXPECT_EQ(out, holder.m_lastError + "[" + iniPath + "]\n");

    // Every guarded operation now finds no dispatcher.
    EXPECT_FALSE(holder.BeginTrans());
    EXPECT_EQ(holder.m_lastError, "");

    Create();
    EXPECT_EQ(Rows(TBL_PART), 0u);
}

TEST_F(GoDispHolderTest, StorageFailuresOfInitCarryThePlatformCode)
{
    const struct
    {
        const char* sections;
        uint32_t code;
    } cases[] = {
        {"[db]\nconnstr=nodriver.dll;;:memory:\n", Q9DB_E_UNKNOWN_DRIVER},
        {"[cache_types]\nPosition=Writeback\n", Q9TBL_E_BAD_STORAGE_TYPE},
    };
    for (const auto& c : cases)
    {
        ResetStorageTypes();
        WriteFile("go.ini", IniText("", c.sections));
        std::string out;
        EXPECT_FALSE(CreateCapturing(iniPath, out)) << c.sections;
        EXPECT_EQ(holder.m_lastErrorCode, c.code) << c.sections;
        EXPECT_NE(holder.m_lastError, "");
        EXPECT_EQ(out, holder.m_lastError + "[" + iniPath + "]\n");
        EXPECT_EQ(holder.m_disp, nullptr);
    }
}

TEST_F(GoDispHolderTest, ReleaseDumpsTheTimersEvenWithoutADispatcher)
{
    OnlineTimer timer("GoDispHolderTest timer");
    {
        OnlineTimerGuard g(timer);
    }
    ASSERT_EQ(timer.Hits(), 1u);
    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_EQ(timer.Hits(), 0u);

    Create();
    {
        OnlineTimerGuard g(timer);
    }
    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_EQ(timer.Hits(), 0u);
    const std::vector<std::string> lines = OwnLogTexts(0);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& t) { return t.rfind("OnlineTimer GoDispHolderTest timer:", 0) == 0; }),
              lines.end());
}

TEST_F(GoDispHolderTest, ADispatcherWhoseDeInitFailedIsKeptThenReplacedByANewOne)
{
    Create();
    // A connection already disconnected refuses to disconnect again.
    Access::Factory(Disp()).CloseAll();
    Connection().Disconnect();

    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_NE(holder.m_disp, nullptr);
    EXPECT_EQ(holder.m_lastError, "Disconnect failed");
    EXPECT_EQ(holder.m_lastErrorCode, static_cast<uint32_t>(Q9TBL_E_NOT_CONNECTED));
    // Stopped at the failing step: the own log stays open.
    EXPECT_FALSE(tq4base::GetLog()->IsNull());
    const std::vector<std::string> errors = OwnLogTexts(2);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "Disconnect failed");

    // The next release tries again.
    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_NE(holder.m_disp, nullptr);
    EXPECT_EQ(holder.m_lastError, "Disconnect failed");

    // A new dispatcher takes the kept one's place; the kept one is destroyed
    // (the leak checker of the sanitizer build would see it otherwise).
    ASSERT_TRUE(holder.CreateDispatcher(iniPath.c_str()));
    EXPECT_EQ(Rows(TBL_PART), 0u);
    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_EQ(holder.m_disp, nullptr);
    EXPECT_EQ(holder.m_lastErrorCode, 0u);
}

TEST(COleGoDispConstruction, IniNameAndBackEnds)
{
    EXPECT_EQ(COleGoDispTestAccess::IniName(COleGoDisp(nullptr, 1)), "go.ini");
    EXPECT_EQ(COleGoDispTestAccess::IniName(COleGoDisp("", 1)), "");
    EXPECT_EQ(COleGoDispTestAccess::IniName(COleGoDisp("a/b.ini", 0)), "a/b.ini");
    EXPECT_EQ(COleGoDisp::GetIsamBackendName(0), "q9isam64.dll");
    EXPECT_EQ(COleGoDisp::GetIsamBackendName(1), "q9isamcache64.dll");
    EXPECT_EQ(COleGoDisp::GetIsamBackendName(2), "q9isamsharedmem64.dll");
    EXPECT_EQ(COleGoDisp::GetIsamBackendName(-1), "q9isamsharedmem64.dll");
    const COleGoDisp d(nullptr, 7);
    EXPECT_EQ(BCDToString(COleGoDispTestAccess::ClientGO(d), -1), "0.00");
    EXPECT_EQ(BCDToString(COleGoDispTestAccess::FirmGO(d), -1), "0.00");
    EXPECT_EQ(COleGoDispTestAccess::LastOrderNum(d), 0);
    EXPECT_TRUE(COleGoDispTestAccess::NothingCounted(d));
    EXPECT_EQ(COleGoDispTestAccess::PendingDeltas(d).Count(), 0u);
    EXPECT_EQ(EmptyDateTime.year, 0);
    EXPECT_EQ(EmptyDateTime.month, 1);
    EXPECT_EQ(EmptyDateTime.day, 1);
    EXPECT_EQ(EmptyDateTime.hour + EmptyDateTime.min + EmptyDateTime.sec + EmptyDateTime.csec, 0);
}

} // namespace
