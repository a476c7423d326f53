// The database behind the tables: connection strings, back-end and driver
// names, storage-type checks, table creation, and with a database file what
// reaches it for each storage setting.
#include <errno.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TblTestScheme.h"
#include "platform/q9sys/Q9File.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/SqliteAllocations.h"

namespace
{

// A database file removed at the end of the test.
class TempDb
{
public:
    TempDb()
    {
        static int counter = 0;
        m_path = (std::filesystem::temp_directory_path() /
                  ("q9tbl_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".db"))
                     .string();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(m_path + suffix);
    }
    ~TempDb()
    {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(m_path + suffix);
    }
    const std::string& Path() const { return m_path; }

    // Rows stored in a table, read through a separate SQLite connection.
    int64_t Rows(const char* table, const char* where = "1") const
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
        const std::string sql = std::string("SELECT COUNT(*) FROM \"") + table + "\" WHERE " + where;
        sqlite3_stmt* st = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }

    void Exec(const char* sql) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sql;
        sqlite3_close(db);
    }

private:
    std::string m_path;
};

struct SchemeHolder
{
    Q9DBScheme* s = nullptr;
    explicit SchemeHolder(const TestDescriptor& d) { EXPECT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&s, d.Get(), "t")); }
    ~SchemeHolder() { Q9SchemeFreeScheme(s); }
};

TEST(Q9TblConnectionTest, BackEndNamesAreTheThreeKnownOnes)
{
    struct Case
    {
        const char* name;
        uint32_t expected;
    } cases[] = {{"q9isam64.dll", 0},
                 {"q9isamcache64.dll", 0},
                 {"Q9ISAMSharedMem64.DLL", 0},
                 {"q9isam64", Q9TBL_E_UNKNOWN_BACKEND},
                 {"/tmp/evil.so", Q9TBL_E_UNKNOWN_BACKEND},
                 {"", Q9TBL_E_UNKNOWN_BACKEND}};
    for (const Case& c : cases)
    {
        Q9TblConnection* conn = reinterpret_cast<Q9TblConnection*>(1);
        EXPECT_EQ(c.expected, Q9TBLCreateConnection(c.name, &conn)) << c.name;
        EXPECT_EQ(c.expected == 0, conn != nullptr) << c.name;
        EXPECT_EQ(0u, Q9TBLFreeConnection(conn));
    }
    Q9TblConnection* conn = nullptr;
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLCreateConnection(nullptr, &conn));
}

TEST(Q9TblConnectionTest, ConnectionStringsAndDrivers)
{
    TestDescriptor d;
    SchemeHolder s(d);
    struct Case
    {
        const char* text;
        uint32_t expected;
    } cases[] = {{"q9dbsqlite64.dll;;:memory:", 0},
                 {"Q9DBSQLITE64.dll;some options;:memory:", 0},
                 {"q9dbodbc64.dll;;:memory:", Q9DB_E_UNKNOWN_DRIVER},
                 {"/tmp/evil.so;;:memory:", Q9DB_E_UNKNOWN_DRIVER},
                 {"q9dbsqlite64.dll", Q9DB_E_BAD_CONNSTR},
                 {"q9dbsqlite64.dll;:memory:", Q9DB_E_BAD_CONNSTR},
                 {"q9dbsqlite64.dll;;", Q9DB_E_BAD_CONNSTR},
                 {"q9dbsqlite64.dll;;/nonexistent-dir/x/y.db", Q9DB_E_SQLITE}};
    for (const Case& c : cases)
    {
        Q9TblConnection* conn = nullptr;
        ASSERT_EQ(0u, Q9TBLCreateConnection("q9isam64.dll", &conn));
        EXPECT_EQ(c.expected, Q9TBLConnect(conn, s.s, c.text)) << c.text;
        Q9TblTable* t = nullptr;
        EXPECT_EQ(c.expected == 0 ? 0u : static_cast<uint32_t>(Q9TBL_E_NOT_CONNECTED),
                  Q9TBLOpenTableByIndex(conn, 0, &t))
            << c.text;
        Q9TBLCloseTable(t);
        if (c.expected == 0)
        {
            EXPECT_EQ(Q9TBL_E_CONNECTED, Q9TBLConnect(conn, s.s, c.text));
        }
        Q9TBLFreeConnection(conn);
    }

    Q9DBConnection* db = nullptr;
    EXPECT_EQ(Q9DB_E_UNKNOWN_DRIVER, Q9DBCreateConnection("q9dbodbc64.dll", &db));
    EXPECT_EQ(nullptr, db);
    ASSERT_EQ(0u, Q9DBCreateConnection("q9dbsqlite64.dll", &db));
    EXPECT_EQ(Q9DB_E_NOT_CONNECTED, Q9DBDisconnect(db));
    EXPECT_EQ(Q9DB_E_UNKNOWN_DRIVER, Q9DBConnect(db, nullptr, "other.dll;;:memory:"));
    EXPECT_EQ(0u, Q9DBConnect(db, s.s, "q9dbsqlite64.dll;;:memory:"));
    Q9DBScheme* back = nullptr;
    ASSERT_EQ(0u, Q9DBGetSchemeFromConnection(db, &back));
    uint32_t n = 0;
    EXPECT_EQ(0u, Q9SchemeGetTableCount(back, &n));
    EXPECT_EQ(2u, n);
    Q9SchemeFreeScheme(back);
    EXPECT_EQ(0u, Q9DBDisconnect(db));
    EXPECT_EQ(0u, Q9DBFreeConnection(db));
}

TEST(Q9TblConnectionTest, UnknownStorageTypesAreRefusedAtConnect)
{
    for (const char* bad : {"Bogus", "cacheonly", ""})
    {
        TestDescriptor d(bad);
        SchemeHolder s(d);
        Q9TblConnection* conn = nullptr;
        ASSERT_EQ(0u, Q9TBLCreateConnection("q9isam64.dll", &conn));
        EXPECT_EQ(Q9TBL_E_BAD_STORAGE_TYPE, Q9TBLConnect(conn, s.s, "q9dbsqlite64.dll;;:memory:")) << bad;
        // Still unconnected: a good scheme connects.
        TestDescriptor good;
        SchemeHolder gs(good);
        EXPECT_EQ(0u, Q9TBLConnect(conn, gs.s, "q9dbsqlite64.dll;;:memory:"));
        Q9TBLFreeConnection(conn);
    }
}

TEST(Q9TblConnectionTest, StartupsAreCounted)
{
    EXPECT_EQ(0u, Q9TBLStartup());
    EXPECT_EQ(0u, Q9TBLStartup()); // a second start without a cleanup
    EXPECT_EQ(0u, Q9DBStartup());
    EXPECT_EQ(0u, Q9DBCleanup());
    EXPECT_EQ(Q9DB_E_NOT_STARTED, Q9DBCleanup());
    EXPECT_EQ(0u, Q9TBLCleanup());
    EXPECT_EQ(0u, Q9TBLCleanup());
    EXPECT_EQ(Q9TBL_E_NOT_STARTED, Q9TBLCleanup());
}

TEST(Q9TblConnectionTest, OptionsAreKept)
{
    Q9TblConnection* conn = nullptr;
    ASSERT_EQ(0u, Q9TBLCreateConnection("q9isamcache64.dll", &conn));
    uint32_t o = 1;
    EXPECT_EQ(0u, Q9TBLSetOptions(conn, 0x15));
    EXPECT_EQ(0u, Q9TBLGetOptions(conn, &o));
    EXPECT_EQ(0x15u, o);
    Q9TblConnection* dup = nullptr;
    ASSERT_EQ(0u, Q9TBLDuplicateConnectionHandle(conn, &dup));
    EXPECT_EQ(0u, Q9TBLFreeConnection(conn));
    EXPECT_EQ(0u, Q9TBLGetOptions(dup, &o)); // the connection lives on
    EXPECT_EQ(0x15u, o);
    EXPECT_EQ(0u, Q9TBLFreeConnection(dup));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLSetOptions(nullptr, 0));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLDisconnect(nullptr));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLBeginTransaction(nullptr));
}

TEST(Q9TblConnectionTest, DatabaseTablesAreCreatedAndDroppedWithQuotedNames)
{
    TempDb file;
    TestDescriptor d("CacheOnly", "CacheOnly", "Odd\"Name; DROP TABLE x");
    SchemeHolder s(d);
    Q9TblConnection* conn = nullptr;
    ASSERT_EQ(0u, Q9TBLCreateConnection("q9isam64.dll", &conn));
    ASSERT_EQ(0u, Q9TBLConnect(conn, s.s, ("q9dbsqlite64.dll;;" + file.Path()).c_str()));
    Q9DBConnection* db = nullptr;
    ASSERT_EQ(0u, Q9TBLGetDBConnection(conn, &db));
    Q9DBTableScheme* ts = nullptr;
    ASSERT_EQ(0u, Q9SchemeGetTableByIndex(s.s, 0, &ts));
    uint32_t exists = 9;
    EXPECT_EQ(Q9DB_E_NO_TABLE, Q9DBDeleteTable(db, ts));
    EXPECT_EQ(0x8003u, static_cast<uint32_t>(Q9DB_E_NO_TABLE));
    EXPECT_EQ(0u, Q9DBTableExists(db, ts, &exists));
    EXPECT_EQ(0u, exists);
    EXPECT_EQ(0u, Q9DBCreateTable(db, ts));
    EXPECT_EQ(Q9DB_E_TABLE_EXISTS, Q9DBCreateTable(db, ts));
    EXPECT_EQ(0u, Q9DBTableExists(db, ts, &exists));
    EXPECT_EQ(1u, exists);
    EXPECT_EQ(0, file.Rows("Odd\"\"Name; DROP TABLE x"));
    EXPECT_EQ(0u, Q9DBDeleteTable(db, ts));
    EXPECT_EQ(Q9DB_E_NO_TABLE, Q9DBDeleteTable(db, ts));

    // Database transactions on the shared database.
    EXPECT_EQ(Q9DB_E_COMMIT_NO_TRANSACTION, Q9DBCommit(db));
    EXPECT_EQ(Q9DB_E_ROLLBACK_NO_TRANSACTION, Q9DBRollback(db));
    EXPECT_EQ(0u, Q9DBBeginTransaction(db));
    EXPECT_EQ(Q9DB_E_TRANSACTION_OPEN, Q9DBBeginTransaction(db));
    EXPECT_EQ(0u, Q9DBCreateTable(db, ts));
    EXPECT_EQ(0u, Q9DBRollback(db));
    EXPECT_EQ(0u, Q9DBTableExists(db, ts, &exists));
    EXPECT_EQ(0u, exists);

    // The database handle outlives the table connection's disconnect.
    EXPECT_EQ(0u, Q9TBLDisconnect(conn));
    EXPECT_EQ(0u, Q9DBCreateTable(db, ts));
    EXPECT_EQ(0u, Q9DBTableExists(db, ts, &exists));
    EXPECT_EQ(1u, exists);
    Q9SchemeFreeTableScheme(ts);
    Q9DBFreeConnection(db);
    Q9TBLFreeConnection(conn);
}

// --- What reaches a database file -----------------------------------------------

class FileDb : public TblFixture
{
protected:
    void SetUp() override {}
    void OpenFile(const char* cacheItem, const char* cacheOther, bool create = true)
    {
        Open(cacheItem, cacheOther, file.Path(), create);
    }
    TempDb file;
};

TEST_F(FileDb, CacheOnlyIsNeverWritten)
{
    OpenFile("CacheOnly", "CacheOnly");
    Insert(NewItem("A"));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("B"));
    ASSERT_EQ(0u, Q9TBLCommit(conn));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    Close();
    EXPECT_EQ(0, file.Rows("Item"));
}

TEST_F(FileDb, WriteBackReachesTheDatabaseAtFlushPointsAndCommit)
{
    OpenFile("WriteBack", "CacheOnly");
    ItemRec a = Insert(NewItem("A"));
    EXPECT_EQ(0, file.Rows("Item"));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    EXPECT_EQ(1, file.Rows("Item"));

    a.Qty = 5;
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &a));
    Insert(NewItem("B"));
    EXPECT_EQ(0, file.Rows("Item", "replID = 2"));
    // Closing the table is a flush point.
    ASSERT_EQ(0u, Q9TBLCloseTable(item));
    item = nullptr;
    EXPECT_EQ(2, file.Rows("Item"));
    EXPECT_EQ(1, file.Rows("Item", "replID = 1 AND replRev = 2"));

    ASSERT_EQ(0u, Q9TBLOpenTableByIndex(conn, 0, &item));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("C"));
    EXPECT_EQ(Q9TBL_E_IN_TRANSACTION, Q9TBLFlushChanges(conn));
    ASSERT_EQ(0u, Q9TBLCloseTable(item)); // no flush inside a transaction
    item = nullptr;
    EXPECT_EQ(2, file.Rows("Item"));
    ASSERT_EQ(0u, Q9TBLCommit(conn));
    EXPECT_EQ(3, file.Rows("Item"));

    // A truncate and a delete outside a transaction wait for the disconnect.
    ASSERT_EQ(0u, Q9TBLOpenTableByIndex(conn, 0, &item));
    ASSERT_EQ(0u, Q9TBLTruncateTable(item));
    Insert(NewItem("D"));
    EXPECT_EQ(3, file.Rows("Item"));
    Close();
    EXPECT_EQ(1, file.Rows("Item"));
    EXPECT_EQ(1, file.Rows("Item", "replID = 4"));
}

TEST_F(FileDb, WriteBackWritesOnlyWhatDiffersFromTheDatabase)
{
    OpenFile("WriteBack", "CacheOnly");
    ItemRec stored = Insert(NewItem("A"));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    // Inserted and deleted between two writes: never stored.
    ItemRec passing = Insert(NewItem("B"));
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &passing));
    // Stored, deleted, inserted again under its id, deleted again: the
    // stored row must go.
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &stored));
    ItemRec again = NewItem("A2");
    again.replID = stored.replID;
    again = Insert(again);
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &again));
    Insert(NewItem("C"));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    EXPECT_EQ(1, file.Rows("Item"));
    EXPECT_EQ(0, file.Rows("Item", "replID = 1"));
    EXPECT_EQ(1, file.Rows("Item", "replID = 3"));
}

TEST_F(FileDb, NoCacheWritesAtOnceOutsideATransactionAndAtCommitInside)
{
    OpenFile("CacheOnly", "NoCache");
    OtherRec o{};
    o.Key = 1;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    EXPECT_EQ(1, file.Rows("Other"));
    o.Key = 2;
    ASSERT_EQ(0u, Q9TBLUpdateRecord(other, 0, &o));
    EXPECT_EQ(1, file.Rows("Other", "replRev = 2"));

    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    OtherRec p{};
    p.Key = 7;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &p));
    ASSERT_EQ(0u, Q9TBLDeleteRecord(other, 0, &o));
    EXPECT_EQ(1, file.Rows("Other"));
    EXPECT_EQ(1, file.Rows("Other", "replID = 1"));
    ASSERT_EQ(0u, Q9TBLCommit(conn));
    EXPECT_EQ(1, file.Rows("Other"));
    EXPECT_EQ(1, file.Rows("Other", "replID = 2"));

    ASSERT_EQ(0u, Q9TBLTruncateTable(other));
    EXPECT_EQ(0, file.Rows("Other"));
}

TEST_F(FileDb, RollbackWritesNothingAndRestoresTwoTablesAcrossATruncate)
{
    OpenFile("WriteBack", "NoCache");
    const ItemRec a = Insert(NewItem("A", 1));
    Insert(NewItem("B", 2));
    OtherRec o{};
    o.Key = 1;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    ASSERT_EQ(2, file.Rows("Item"));
    ASSERT_EQ(1, file.Rows("Other"));
    const std::vector<std::string> before = Codes(IX_QTY);

    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    ItemRec changed = a;
    changed.Qty = 50;
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &changed));
    ASSERT_EQ(0u, Q9TBLTruncateTable(item));
    Insert(NewItem("C", 3));
    Insert(NewItem("A", 4)); // the old Code again, after the truncate
    ItemRec del = NewItem("C");
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_CODE, &del));
    OtherRec p{};
    p.Key = 2;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &p));
    ASSERT_EQ(0u, Q9TBLDeleteRecord(other, 0, &o));
    ASSERT_EQ(0u, Q9TBLClearOldRev(other, 100));
    EXPECT_EQ(0u, Count(other));
    ASSERT_EQ(0u, Q9TBLRollback(conn));

    EXPECT_EQ(before, Codes(IX_QTY));
    ItemRec got{};
    got.replID = a.replID;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &got));
    EXPECT_EQ(0, std::memcmp(&got, &a, sizeof(a)));
    ItemRec byCode = NewItem("B");
    EXPECT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &byCode));
    OtherRec k{};
    k.Key = 1;
    EXPECT_EQ(0u, Q9TBLGetRec(other, 2, &k));
    k.Key = 2;
    EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(other, 2, &k));
    EXPECT_EQ(1u, Count(other));
    Close();
    EXPECT_EQ(2, file.Rows("Item"));
    EXPECT_EQ(1, file.Rows("Item", "replID = 1 AND replRev = 1"));
    EXPECT_EQ(1, file.Rows("Other"));
    EXPECT_EQ(1, file.Rows("Other", "replID = 1"));
}

TEST_F(FileDb, TransactionCodes)
{
    OpenFile("CacheOnly", "CacheOnly");
    EXPECT_EQ(0x8011u, Q9TBLCommit(conn));
    EXPECT_EQ(0x8013u, Q9TBLRollback(conn));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    EXPECT_EQ(0x802Cu, Q9TBLBeginTransaction(conn));
    Insert(NewItem("A")); // the first transaction stays open
    EXPECT_EQ(Q9TBL_E_IN_TRANSACTION, Q9TBLLoadTable(item));
    EXPECT_EQ(0u, Q9TBLRollback(conn));
    EXPECT_EQ(0u, Count(item));
    EXPECT_EQ(0x8013u, Q9TBLRollback(conn));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("A"));
    EXPECT_EQ(0u, Q9TBLCommit(conn));
    EXPECT_EQ(0x8011u, Q9TBLCommit(conn));
    EXPECT_EQ(1u, Count(item));
    // Disconnecting with a transaction open rolls it back.
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    EXPECT_EQ(0u, Q9TBLDisconnect(conn));
    EXPECT_EQ(Q9TBL_E_NOT_CONNECTED, Q9TBLBeginTransaction(conn));
    EXPECT_EQ(0x8011u, Q9TBLCommit(conn));
}

TEST_F(FileDb, AFailedCommitKeepsTheTransactionForARollback)
{
    OpenFile("WriteBack", "NoCache");
    Insert(NewItem("A"));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    file.Exec("DROP TABLE \"Item\"");
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("B"));
    OtherRec o{};
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    EXPECT_EQ(Q9DB_E_SQLITE, Q9TBLCommit(conn));
    EXPECT_EQ(0, file.Rows("Other")); // nothing of the failed commit stays
    EXPECT_EQ(0u, Q9TBLRollback(conn));
    EXPECT_EQ((std::vector<std::string>{"A"}), Codes(IX_ID));
    EXPECT_EQ(0u, Count(other));
}

// Prepared beforehand, a commit takes no memory: with every allocation
// refused it writes the changes of both tables (inserts, an update, a
// delete) under each storage setting that writes.
TEST_F(FileDb, APreparedCommitTakesNoMemory)
{
    for (const char* cache : {"WriteBack", "NoCache"})
    {
        SCOPED_TRACE(cache);
        Close();
        OpenFile(cache, cache);
        ItemRec a = Insert(NewItem("A"));
        ItemRec b = Insert(NewItem("B"));
        if (std::string(cache) == "WriteBack")
        {
            ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
        }
        EXPECT_EQ(Q9TBL_E_COMMIT_NO_TRANSACTION, Q9TBLPrepareCommit(conn));
        ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
        a.Qty = 7;
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &a));
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &b));
        Insert(NewItem("C"));
        OtherRec o{};
        ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
        ASSERT_EQ(0u, Q9TBLPrepareCommit(conn));
        uint32_t st = 1;
        EXPECT_EQ(0u, q9test::RefusedAllocations([&] { st = Q9TBLCommit(conn); }));
        EXPECT_EQ(0u, st);
        EXPECT_EQ(0x8011u, Q9TBLCommit(conn));
        EXPECT_EQ(2, file.Rows("Item"));
        EXPECT_EQ(0, file.Rows("Item", "replID = 2"));
        EXPECT_EQ(1, file.Rows("Other"));
    }
}

// The database file's writes go through the platform's fault hook: a commit
// whose write fails (a full disk) keeps the transaction open with nothing
// written, and commits once the disk has room.
namespace
{
std::string g_failedFile;
std::vector<std::string> g_askedCalls;
int FailWrites(const char* call, const char* path, bool done)
{
    if (done || std::string(path).rfind(g_failedFile, 0) != 0)
        return 0;
    g_askedCalls.push_back(call);
    return std::string(call) == "write" ? ENOSPC : 0;
}
} // namespace

TEST_F(FileDb, ACommitWhoseWriteFailsKeepsTheTransactionOpenWithNothingWritten)
{
    OpenFile("WriteBack", "NoCache");
    Insert(NewItem("A"));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("B"));
    OtherRec o{};
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    ASSERT_EQ(0u, Q9TBLPrepareCommit(conn));
    g_failedFile = file.Path();
    g_askedCalls.clear();
    Q9FileFaultForTest(&FailWrites);
    const uint32_t failed = Q9TBLCommit(conn);
    Q9FileFaultForTest(nullptr);
    EXPECT_EQ(Q9DB_E_SQLITE, failed);
    EXPECT_NE(std::find(g_askedCalls.begin(), g_askedCalls.end(), "write"), g_askedCalls.end());
    EXPECT_EQ(1, file.Rows("Item"));
    EXPECT_EQ(0, file.Rows("Other"));
    EXPECT_EQ(2u, Count(item));

    ASSERT_EQ(0u, Q9TBLCommit(conn));
    EXPECT_EQ(2, file.Rows("Item"));
    EXPECT_EQ(1, file.Rows("Other"));
    EXPECT_EQ(0x8013u, Q9TBLRollback(conn));
}

TEST_F(FileDb, AFailedWriteThroughUndoesTheChange)
{
    OpenFile("CacheOnly", "NoCache");
    file.Exec("DROP TABLE \"Other\"");
    OtherRec o{};
    EXPECT_EQ(Q9DB_E_SQLITE, Q9TBLInsertRecord(other, &o));
    EXPECT_EQ(0u, Count(other));
    EXPECT_EQ(Q9TBL_E_ROLLBACK_NO_TRANSACTION, Q9TBLRollback(conn));
}

// A write that fails for SQLite's memory, or for a full disk, is reported
// with its own reason, whatever undoing its savepoint meets after it
// (SQLite may have rolled the whole write back itself, the savepoint with
// it): a write-through (NoCache) made with each allocation failing in turn,
// SQLite's own among them, and a flush (WriteBack) on a full disk. The
// change is undone and takes no number.
class SqliteFailures : public FileDb
{
protected:
    // Made before the test's first database and given back after its last
    // (TearDown closes it).
    q9test::SqliteAllocations sqlite;
};

TEST_F(SqliteFailures, AFailedWriteKeepsItsOwnReason)
{
    ASSERT_TRUE(sqlite.Installed());
    OpenFile("NoCache", "CacheOnly");
    const ItemRec a = Insert(NewItem("A"));
    int sqliteFailures = 0;
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, 1000u);
        ItemRec b = NewItem("B");
        uint32_t st = 0;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            st = Q9TBLInsertRecord(item, &b);
            reached = failing.Reached();
        }
        if (!reached)
        {
            ASSERT_EQ(0u, st);
            EXPECT_EQ(b.replID, a.replID + 1);
            break;
        }
        if (st == Q9DB_E_SQLITE)
        {
            ++sqliteFailures;
            EXPECT_STREQ(Q9DBLastErrorText(), "out of memory") << n;
        }
        else
        {
            EXPECT_TRUE(st == 0 || st == Q9TBL_E_NO_MEMORY) << n << ": " << st;
        }
        if (st == 0)
        {
            ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &b));
            continue;
        }
        EXPECT_EQ(1u, Count(item)) << n;
    }
    EXPECT_GT(sqliteFailures, 0);
    Close();

    OpenFile("WriteBack", "CacheOnly");
    Insert(NewItem("A"));
    g_failedFile = file.Path();
    Q9FileFaultForTest(&FailWrites);
    const uint32_t failed = Q9TBLFlushChanges(conn);
    Q9FileFaultForTest(nullptr);
    EXPECT_EQ(Q9DB_E_SQLITE, failed);
    EXPECT_STREQ(Q9DBLastErrorText(), "database or disk is full");
}

TEST_F(FileDb, LoadReadsStoredRowsAndIdsGoOn)
{
    OpenFile("WriteBack", "NoCache");
    Insert(NewItem("A", 1));
    Insert(NewItem("B", 2));
    OtherRec o{};
    o.Key = 3;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    Close();

    OpenFile("WriteBack", "NoCache", false); // no re-creation: load what is stored
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Codes(IX_QTY));
    EXPECT_EQ(1u, Count(other));
    const ItemRec c = Insert(NewItem("C"));
    EXPECT_EQ(3, c.replID);
    EXPECT_EQ(3, c.replRev);
}

TEST_F(FileDb, LoadedRowsAreFoundByTheirIds)
{
    // Assigned ids, and given ones far above them and below 1.
    OpenFile("WriteBack", "NoCache");
    const int64_t given[] = {0, 0, int64_t{1} << 40, -7};
    int n = 0;
    for (int64_t id : given)
    {
        ItemRec r = NewItem(("i" + std::to_string(++n)).c_str(), 4);
        r.replID = id;
        Insert(r);
    }
    Close();

    OpenFile("WriteBack", "NoCache", false);
    ASSERT_EQ(4u, Count(item));
    for (int64_t id : {int64_t{1}, int64_t{2}, int64_t{1} << 40, int64_t{-7}})
    {
        ItemRec key{};
        key.replID = id;
        ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &key)) << id;
        EXPECT_EQ(id, key.replID);
        EXPECT_EQ(4, key.Qty);
    }
    // The id after the largest one stored is handed out next.
    EXPECT_EQ((int64_t{1} << 40) + 1, Insert(NewItem("new")).replID);
    // Updates and deletes by id reach the loaded rows.
    ItemRec upd = NewItem("i2", 9);
    upd.replID = 2;
    ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &upd));
    ItemRec del{};
    del.replID = -7;
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &del));
    EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(item, IX_ID, &del));
    ItemRec key{};
    key.replID = 2;
    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &key));
    EXPECT_EQ(9, key.Qty);
}

TEST_F(FileDb, LoadRefusesBadStoredData)
{
    // A record of the wrong size, or a missing table, fails the load.
    OpenFile("WriteBack", "NoCache");
    Close();
    file.Exec("INSERT INTO \"Item\" VALUES (9, 9, x'0102')");
    file.Exec("DROP TABLE \"Other\"");
    TestDescriptor d("WriteBack", "NoCache");
    SchemeHolder s(d);
    ASSERT_EQ(0u, Q9TBLCreateConnection("q9isam64.dll", &conn));
    ASSERT_EQ(0u, Q9TBLConnect(conn, s.s, ("q9dbsqlite64.dll;;" + file.Path()).c_str()));
    ASSERT_EQ(0u, Q9TBLOpenTableByIndex(conn, 0, &item));
    ASSERT_EQ(0u, Q9TBLOpenTableByIndex(conn, 1, &other));
    EXPECT_EQ(Q9DB_E_BAD_RECORD, Q9TBLLoadTable(item));
    EXPECT_EQ(0u, Count(item));
    EXPECT_EQ(Q9DB_E_NO_TABLE, Q9TBLLoadTable(other));
}

// --- Marks ------------------------------------------------------------------------

class Marks : public FileDb
{
protected:
    // Every row of a table, whole, in replID order.
    template <class Rec>
    static std::vector<Rec> RowsOf(Q9TblTable* t)
    {
        std::vector<Rec> rows;
        EXPECT_EQ(0u, Q9TBLEnumRecs(
                          t, 0, Q9TBL_ENUM_ASC, nullptr, nullptr,
                          [](void*, const void* rec, void* ctx) -> uint32_t {
                              static_cast<std::vector<Rec>*>(ctx)->push_back(*static_cast<const Rec*>(rec));
                              return 0;
                          },
                          &rows));
        return rows;
    }
    template <class Rec>
    static bool Same(const std::vector<Rec>& a, const std::vector<Rec>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Rec)) == 0;
    }
    uint64_t SetMark()
    {
        uint64_t mark = 99;
        EXPECT_EQ(0u, Q9TBLSetMark(conn, &mark));
        return mark;
    }
    // The changes of every kind, on both tables: an update moving a unique
    // key, a delete, an insert, a truncate and an old-revision clear.
    void ChangeEverything(const ItemRec& a, const ItemRec& b)
    {
        ItemRec moved = a;
        std::memcpy(moved.Code, "A9", 3);
        moved.Qty = 77;
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &moved));
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &b));
        Insert(NewItem("B", 5)); // the deleted row's unique Code again
        OtherRec o{};
        o.Key = 8;
        ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
        ASSERT_EQ(0u, Q9TBLClearOldRev(other, 2));
        ASSERT_EQ(0u, Q9TBLTruncateTable(item));
        Insert(NewItem("A", 6));
    }
};

// An undo to a mark gives back every row as it stood, with no transaction
// open; the ids and revisions handed out meanwhile are handed out again.
TEST_F(Marks, AnUndoGivesBackEveryChangeSinceTheMark)
{
    OpenFile("CacheOnly", "CacheOnly");
    const ItemRec a = Insert(NewItem("A", 1));
    const ItemRec b = Insert(NewItem("B", 2));
    OtherRec o{};
    o.Key = 1;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    const auto items = RowsOf<ItemRec>(item);
    const auto others = RowsOf<OtherRec>(other);

    uint64_t mark = SetMark();
    ChangeEverything(a, b);
    EXPECT_EQ(1u, Count(item));
    EXPECT_EQ(1u, Count(other));
    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, mark));
    EXPECT_TRUE(Same(items, RowsOf<ItemRec>(item)));
    EXPECT_TRUE(Same(others, RowsOf<OtherRec>(other)));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Codes(IX_CODE));
    EXPECT_EQ(2u, Count(item));

    // Deletes kept: counted out, and gone once the mark is released.
    mark = SetMark();
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &a));
    EXPECT_EQ(1u, Count(item));
    ASSERT_EQ(0u, Q9TBLReleaseMark(conn, mark));
    EXPECT_EQ(1u, Count(item));
    EXPECT_EQ((std::vector<std::string>{"B"}), Codes(IX_CODE));
    Insert(NewItem("A", 1));
    // The mark is over; no transaction was ever open.
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLUndoToMark(conn, mark));
    EXPECT_EQ(Q9TBL_E_ROLLBACK_NO_TRANSACTION, Q9TBLRollback(conn));
    // Ids 3 and 4 and revisions 3 to 5 went to the undone rows, and came
    // back with them: 3 went to the last insert.
    const ItemRec c = Insert(NewItem("C"));
    EXPECT_EQ(c.replID, 4);
    EXPECT_EQ(c.replRev, 4);
}

// An insert undone, by an undo to a mark or by a rollback, gives back the
// record number and the revision it took: the next insert takes them, as if
// the undone insert had never been made. So a session that repeats only the
// changes that stood numbers its rows as the one that also made the undone
// ones. With marks nested, inside and around transactions, a number given
// by the caller above the next one, an insert that fails for memory and a
// write-through that fails, under each storage setting, on both tables of
// the connection; and what the database holds is then what memory holds.
TEST_F(Marks, AnUndoneInsertGivesItsNumberBack)
{
    int made = 0;
    auto newItem = [&] { return NewItem(("i" + std::to_string(++made)).c_str()); };
    auto insertOther = [&] {
        OtherRec o{};
        o.Key = ++made;
        EXPECT_EQ(0u, Q9TBLInsertRecord(other, &o));
        return o;
    };
    auto insertBoth = [&] {
        Insert(newItem());
        insertOther();
    };
    struct Case
    {
        const char* name;
        // Makes the changes; the rows of the table "Item" they leave.
        std::function<int()> run;
        // Only with this storage setting of both tables (null: any).
        const char* only = nullptr;
    };
    const Case cases[] = {
        {"an undo to a mark",
         [&] {
             const uint64_t mark = SetMark();
             insertBoth();
             insertBoth();
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, mark));
             return 0;
         }},
        {"an inner undo, then the outer",
         [&] {
             const uint64_t outer = SetMark();
             const ItemRec a = Insert(newItem());
             const uint64_t inner = SetMark();
             const ItemRec b = Insert(newItem());
             insertOther();
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, inner));
             const ItemRec c = Insert(newItem());
             EXPECT_EQ(c.replID, b.replID);
             EXPECT_EQ(c.replRev, b.replRev);
             EXPECT_EQ(c.replID, a.replID + 1);
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, outer));
             return 0;
         }},
        {"an inner mark released, then the outer undone",
         [&] {
             const uint64_t outer = SetMark();
             Insert(newItem());
             const uint64_t inner = SetMark();
             insertBoth();
             EXPECT_EQ(0u, Q9TBLReleaseMark(conn, inner));
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, outer));
             return 0;
         }},
        {"a rollback",
         [&] {
             EXPECT_EQ(0u, Q9TBLBeginTransaction(conn));
             insertBoth();
             insertBoth();
             EXPECT_EQ(0u, Q9TBLRollback(conn));
             return 0;
         }},
        {"a rollback over a mark set inside the transaction",
         [&] {
             EXPECT_EQ(0u, Q9TBLBeginTransaction(conn));
             insertBoth();
             SetMark();
             insertBoth();
             EXPECT_EQ(0u, Q9TBLRollback(conn));
             return 0;
         }},
        {"a rollback under a mark, then its undo",
         [&] {
             const uint64_t mark = SetMark();
             Insert(newItem());
             EXPECT_EQ(0u, Q9TBLBeginTransaction(conn));
             const ItemRec b = Insert(newItem());
             EXPECT_EQ(0u, Q9TBLRollback(conn));
             const ItemRec c = Insert(newItem());
             EXPECT_EQ(c.replID, b.replID);
             EXPECT_EQ(c.replRev, b.replRev);
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, mark));
             return 0;
         }},
        {"a mark undone over a committed transaction",
         [&] {
             const uint64_t mark = SetMark();
             EXPECT_EQ(0u, Q9TBLBeginTransaction(conn));
             insertBoth();
             EXPECT_EQ(0u, Q9TBLCommit(conn));
             insertBoth();
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, mark));
             return 0;
         }},
        {"a mark undone inside a transaction, which commits",
         [&] {
             EXPECT_EQ(0u, Q9TBLBeginTransaction(conn));
             Insert(newItem());
             const uint64_t mark = SetMark();
             const ItemRec b = Insert(newItem());
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, mark));
             const ItemRec c = Insert(newItem());
             EXPECT_EQ(c.replID, b.replID);
             EXPECT_EQ(0u, Q9TBLCommit(conn));
             return 2;
         }},
        {"a number given above the next one",
         [&] {
             const uint64_t mark = SetMark();
             ItemRec r = newItem();
             r.replID = 1000;
             Insert(r);
             EXPECT_EQ(r.replID, 1000);
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, mark));
             return 0;
         }},
        {"an insert failing for memory, then the undo of its mark",
         [&] {
             for (uint64_t n = 1;; ++n)
             {
                 const uint64_t mark = SetMark();
                 insertBoth();
                 ItemRec r = newItem();
                 uint32_t st = 0;
                 bool reached = false;
                 {
                     q9test::FailingAllocation failing(n);
                     st = Q9TBLInsertRecord(item, &r);
                     reached = failing.Reached();
                 }
                 EXPECT_EQ(st, reached ? Q9TBL_E_NO_MEMORY : 0u) << n;
                 EXPECT_EQ(0u, Q9TBLUndoToMark(conn, mark));
                 if (!reached || HasFailure())
                     break;
             }
             return 0;
         }},
        {"a write-through that fails",
         [&] {
             file.Exec("ALTER TABLE \"Item\" RENAME TO \"Away\"");
             ItemRec r = newItem();
             EXPECT_EQ(Q9DB_E_SQLITE, Q9TBLInsertRecord(item, &r));
             file.Exec("ALTER TABLE \"Away\" RENAME TO \"Item\"");
             return 0;
         },
         "NoCache"},
        {"a write-through that fails under a mark, then its undo",
         [&] {
             const uint64_t mark = SetMark();
             insertBoth();
             file.Exec("ALTER TABLE \"Item\" RENAME TO \"Away\"");
             ItemRec r = newItem();
             EXPECT_EQ(Q9DB_E_SQLITE, Q9TBLInsertRecord(item, &r));
             file.Exec("ALTER TABLE \"Away\" RENAME TO \"Item\"");
             EXPECT_EQ(0u, Q9TBLUndoToMark(conn, mark));
             return 0;
         },
         "NoCache"},
    };
    for (const char* cache : {"CacheOnly", "WriteBack", "NoCache"})
    {
        OpenFile(cache, cache);
        for (const Case& c : cases)
        {
            if (c.only && std::string(c.only) != cache)
                continue;
            SCOPED_TRACE(std::string(cache) + ": " + c.name);
            // The numbers the next inserts take, seen by taking them.
            const ItemRec before = Insert(newItem());
            const OtherRec otherBefore = insertOther();
            const int kept = c.run();
            const ItemRec after = Insert(newItem());
            EXPECT_EQ(after.replID, before.replID + 1 + kept);
            EXPECT_EQ(after.replRev, before.replRev + 1 + kept);
            const OtherRec otherAfter = insertOther();
            EXPECT_EQ(otherAfter.replID, otherBefore.replID + 1);
            EXPECT_EQ(otherAfter.replRev, otherBefore.replRev + 1);
            if (HasFailure())
                return;
        }
        // The numbers taken again are written over what the database held
        // under them, and nothing else stays there.
        ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
        const auto items = RowsOf<ItemRec>(item);
        const auto others = RowsOf<OtherRec>(other);
        Close();
        if (std::string(cache) != "CacheOnly")
        {
            OpenFile(cache, cache, false);
            EXPECT_TRUE(Same(items, RowsOf<ItemRec>(item)));
            EXPECT_TRUE(Same(others, RowsOf<OtherRec>(other)));
            Close();
        }
    }
}

// Marks nest: an inner undo takes back its own changes alone, a release
// keeps them for the outer mark to undo or keep.
TEST_F(Marks, MarksNest)
{
    OpenFile("CacheOnly", "CacheOnly");
    const uint64_t outer = SetMark();
    Insert(NewItem("A"));
    uint64_t inner = SetMark();
    EXPECT_NE(outer, inner);
    Insert(NewItem("B"));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLReleaseMark(conn, outer)); // not the innermost
    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, inner));
    EXPECT_EQ((std::vector<std::string>{"A"}), Codes(IX_CODE));

    inner = SetMark();
    Insert(NewItem("C"));
    ASSERT_EQ(0u, Q9TBLReleaseMark(conn, inner));
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Codes(IX_CODE));
    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, outer));
    EXPECT_EQ(0u, Count(item));

    // An undo to an outer mark ends the marks set after it.
    const uint64_t first = SetMark();
    SetMark();
    Insert(NewItem("D"));
    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, first));
    EXPECT_EQ(0u, Count(item));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLReleaseMark(conn, first));

    uint64_t unused = 0;
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLSetMark(conn, nullptr));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLSetMark(nullptr, &unused));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLUndoToMark(nullptr, 0));
    EXPECT_EQ(Q9TBL_E_BAD_HANDLE, Q9TBLReleaseMark(nullptr, 0));
}

// A mark inside a transaction undoes its own changes and leaves the
// transaction open with its earlier ones; a rollback inside a mark takes back
// the transaction's changes alone, and the mark can still undo its own.
TEST_F(Marks, MarksAndTransactions)
{
    OpenFile("CacheOnly", "CacheOnly");
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("A"));
    uint64_t mark = SetMark();
    Insert(NewItem("B"));
    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, mark));
    ASSERT_EQ(0u, Q9TBLCommit(conn));
    EXPECT_EQ((std::vector<std::string>{"A"}), Codes(IX_CODE));

    mark = SetMark();
    Insert(NewItem("C"));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("D"));
    ASSERT_EQ(0u, Q9TBLRollback(conn));
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Codes(IX_CODE));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("E"));
    ASSERT_EQ(0u, Q9TBLCommit(conn));
    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, mark));
    EXPECT_EQ((std::vector<std::string>{"A"}), Codes(IX_CODE));

    // A mark set inside a transaction ends with its rollback; one set before
    // it cannot be undone while it is open.
    mark = SetMark();
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    const uint64_t inside = SetMark();
    Insert(NewItem("F"));
    EXPECT_EQ(Q9TBL_E_IN_TRANSACTION, Q9TBLUndoToMark(conn, mark));
    ASSERT_EQ(0u, Q9TBLRollback(conn));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLReleaseMark(conn, inside));
    ASSERT_EQ(0u, Q9TBLReleaseMark(conn, mark));
    EXPECT_EQ((std::vector<std::string>{"A"}), Codes(IX_CODE));

    // A load cannot be undone: refused while a mark is open.
    mark = SetMark();
    EXPECT_EQ(Q9TBL_E_IN_TRANSACTION, Q9TBLLoadTable(item));
    ASSERT_EQ(0u, Q9TBLReleaseMark(conn, mark));
    EXPECT_EQ(0u, Q9TBLLoadTable(item));
}

// Outside a transaction an undo reaches the database too: a NoCache table's
// rows at once, a WriteBack table's at the next flush point, whatever was
// written meanwhile (a flush, a write-through, a committed transaction).
TEST_F(Marks, AnUndoReachesTheDatabase)
{
    OpenFile("WriteBack", "NoCache");
    const ItemRec a = Insert(NewItem("A", 1));
    const ItemRec b = Insert(NewItem("B", 2));
    OtherRec o{};
    o.Key = 1;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    // Not yet written when the mark is set: inserted since the last flush.
    const ItemRec fresh = Insert(NewItem("F", 3));
    const auto items = RowsOf<ItemRec>(item);
    const auto others = RowsOf<OtherRec>(other);

    const uint64_t mark = SetMark();
    ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &fresh));
    ChangeEverything(a, b);
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("T"));
    ASSERT_EQ(0u, Q9TBLCommit(conn));
    EXPECT_EQ(2, file.Rows("Item"));
    EXPECT_EQ(1, file.Rows("Other", "replID = 2"));

    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, mark));
    EXPECT_TRUE(Same(items, RowsOf<ItemRec>(item)));
    EXPECT_TRUE(Same(others, RowsOf<OtherRec>(other)));
    EXPECT_EQ(1, file.Rows("Other"));
    EXPECT_EQ(1, file.Rows("Other", "replID = 1 AND replRev = 1"));
    Close();
    EXPECT_EQ(3, file.Rows("Item"));
    EXPECT_EQ(1, file.Rows("Item", "replID = 1 AND replRev = 1"));
    EXPECT_EQ(1, file.Rows("Item", "replID = 2 AND replRev = 2"));
    EXPECT_EQ(1, file.Rows("Item", "replID = 3"));

    // What the file holds is what the memory held: loaded, the same rows.
    OpenFile("WriteBack", "NoCache", false);
    EXPECT_TRUE(Same(items, RowsOf<ItemRec>(item)));
    EXPECT_TRUE(Same(others, RowsOf<OtherRec>(other)));
}

// A NoCache row that cannot be written back through stays pending: the undo
// is done in memory, the result says the write failed, and the next flush
// writes it.
TEST_F(Marks, AFailedWriteBackThroughLeavesTheRowsPending)
{
    OpenFile("CacheOnly", "NoCache");
    OtherRec o{};
    o.Key = 1;
    ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
    const uint64_t mark = SetMark();
    ASSERT_EQ(0u, Q9TBLDeleteRecord(other, 0, &o));
    EXPECT_EQ(0, file.Rows("Other"));
    file.Exec("ALTER TABLE \"Other\" RENAME TO \"Away\"");
    EXPECT_EQ(Q9DB_E_SQLITE, Q9TBLUndoToMark(conn, mark));
    EXPECT_EQ(1u, Count(other));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLReleaseMark(conn, mark));
    file.Exec("ALTER TABLE \"Away\" RENAME TO \"Other\"");
    ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
    EXPECT_EQ(1, file.Rows("Other", "replID = 1"));
}

// A row changed again after its first change since a mark keeps only that
// first step: whatever follows (updates, a delete, its key taken by another
// row), an undo to the mark, or a rollback of a transaction inside one, gives
// the row back, and so does the database.
TEST_F(Marks, ARowChangedAgainComesBackWhole)
{
    using Step = void (*)(Q9TblTable*, ItemRec&);
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Step Update = [](Q9TblTable* t, ItemRec& r) {
        r.Qty += 10;
        std::snprintf(r.Code, sizeof(r.Code), "%c%d", r.Code[0], r.Qty % 100);
        ASSERT_EQ(0u, Q9TBLUpdateRecord(t, IX_ID, &r));
    };
    const Step Delete = [](Q9TblTable* t, ItemRec& r) { ASSERT_EQ(0u, Q9TBLDeleteRecord(t, IX_ID, &r)); };
    const Step TakeKey = [](Q9TblTable* t, ItemRec&) {
        ItemRec other = NewItem("A", 50);
        ASSERT_EQ(0u, Q9TBLInsertRecord(t, &other));
    };
    const Step InsertAgain = [](Q9TblTable* t, ItemRec& r) { ASSERT_EQ(0u, Q9TBLInsertRecord(t, &r)); };
    const Case cases[] = {
        {"update, update", {Update, Update}},
        {"update, delete", {Update, Delete}},
        {"update, delete, its key taken", {Update, Delete, TakeKey}},
        {"delete, its key taken, taken row updated", {Delete, TakeKey}},
        {"update, delete, inserted again under its id", {Update, Delete, InsertAgain, Update}},
    };
    for (const bool transaction : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (transaction ? ", in a transaction" : ""));
            OpenFile("WriteBack", "CacheOnly");
            ItemRec a = Insert(NewItem("A", 1));
            ItemRec b = Insert(NewItem("B", 2));
            ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
            const auto before = RowsOf<ItemRec>(item);
            const uint64_t mark = SetMark();
            if (transaction)
            {
                ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
            }
            for (const Step step : c.steps)
                step(item, a);
            // An inner mark released on the way, over another row changed
            // twice, changes nothing of it.
            const uint64_t inner = SetMark();
            Update(item, b);
            Update(item, b);
            ASSERT_EQ(0u, Q9TBLReleaseMark(conn, inner));
            if (transaction)
            {
                ASSERT_EQ(0u, Q9TBLRollback(conn));
                EXPECT_TRUE(Same(before, RowsOf<ItemRec>(item)));
                ASSERT_EQ(0u, Q9TBLReleaseMark(conn, mark));
            }
            else
            {
                ASSERT_EQ(0u, Q9TBLUndoToMark(conn, mark));
                EXPECT_TRUE(Same(before, RowsOf<ItemRec>(item)));
            }
            Close();
            OpenFile("WriteBack", "CacheOnly", false);
            EXPECT_TRUE(Same(before, RowsOf<ItemRec>(item)));
            Close();
        }
}

// Unique keys taken in turn: a row that takes a key another row left, after
// its own first change, is undone in its turn, so that the key is free again
// when the other row comes back.
TEST_F(Marks, UniqueKeysTakenInTurnComeBack)
{
    OpenFile("CacheOnly", "CacheOnly");
    ItemRec r = Insert(NewItem("R", 1));
    ItemRec s = Insert(NewItem("S", 2));
    const auto before = RowsOf<ItemRec>(item);
    for (const bool transaction : {false, true})
    {
        SCOPED_TRACE(transaction ? "in a transaction" : "no transaction");
        const uint64_t mark = SetMark();
        if (transaction)
        {
            ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
        }
        ItemRec r1 = r;
        std::memcpy(r1.Code, "X", 2);
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &r1)); // R: R -> X
        ItemRec s1 = s;
        std::memcpy(s1.Code, "R", 2);
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &s1)); // S: S -> R
        std::memcpy(r1.Code, "S", 2);
        ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &r1)); // R: X -> S, S's key before
        if (transaction)
        {
            ASSERT_EQ(0u, Q9TBLRollback(conn));
            ASSERT_EQ(0u, Q9TBLReleaseMark(conn, mark));
        }
        else
        {
            ASSERT_EQ(0u, Q9TBLUndoToMark(conn, mark));
        }
        EXPECT_TRUE(Same(before, RowsOf<ItemRec>(item)));
        EXPECT_EQ((std::vector<std::string>{"R", "S"}), Codes(IX_CODE));
    }
}

// A mark set before a transaction and released inside it leaves the
// transaction its own marks: one set next is undone while the transaction is
// open, and a rollback ends it.
TEST_F(Marks, AMarkReleasedInsideATransactionLeavesItItsOwnMarks)
{
    OpenFile("CacheOnly", "CacheOnly");
    Insert(NewItem("A"));
    const uint64_t before = SetMark();
    Insert(NewItem("B"));
    ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
    Insert(NewItem("C"));
    ASSERT_EQ(0u, Q9TBLReleaseMark(conn, before));
    uint64_t inside = SetMark();
    Insert(NewItem("D"));
    ASSERT_EQ(0u, Q9TBLUndoToMark(conn, inside));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Codes(IX_CODE));
    inside = SetMark();
    Insert(NewItem("E"));
    ASSERT_EQ(0u, Q9TBLRollback(conn));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Codes(IX_CODE));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLReleaseMark(conn, inside));
    EXPECT_EQ(Q9TBL_E_BAD_ARG, Q9TBLUndoToMark(conn, inside));
}

// The rows an undone truncate gives back reach the database: a WriteBack
// table's at the next flush point, a NoCache table's at once, whether the
// truncate was written meanwhile or not.
TEST_F(Marks, AnUndoneTruncateWritesItsRowsBack)
{
    for (const char* cache : {"WriteBack", "NoCache"})
        for (const bool flushed : {false, true})
        {
            SCOPED_TRACE(std::string(cache) + (flushed ? ", the truncate written" : ""));
            OpenFile(cache, "CacheOnly");
            Insert(NewItem("A", 1));
            Insert(NewItem("B", 2));
            ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
            const uint64_t mark = SetMark();
            ASSERT_EQ(0u, Q9TBLTruncateTable(item));
            if (flushed)
            {
                ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
                EXPECT_EQ(0, file.Rows("Item"));
            }
            ASSERT_EQ(0u, Q9TBLUndoToMark(conn, mark));
            if (std::string(cache) == "WriteBack")
            {
                ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
            }
            EXPECT_EQ(2, file.Rows("Item"));
            EXPECT_EQ(1, file.Rows("Item", "replID = 1 AND replRev = 1"));
            EXPECT_EQ(1, file.Rows("Item", "replID = 2 AND replRev = 2"));
            Close();
        }
}

// An undo takes no memory: after changes of every kind on many rows (rows
// deleted from the middle of the indexes and others inserted among them, so
// that leaves split; keys moved, rows changed twice, a truncate, old
// revisions cleared, a flush between), an undo to a mark or a rollback with
// every allocation refused undoes them all, in memory and in the database.
TEST_F(Marks, AnUndoTakesNoMemory)
{
    enum class End
    {
        UndoToMark,
        Rollback,
        UndoInsideATransaction
    };
    struct Case
    {
        const char* cache;
        End end;
    };
    const Case cases[] = {
        {"CacheOnly", End::UndoToMark},
        {"WriteBack", End::UndoToMark},
        {"NoCache", End::UndoToMark},
        {"CacheOnly", End::Rollback},
        {"WriteBack", End::Rollback},
        {"NoCache", End::Rollback},
        {"WriteBack", End::UndoInsideATransaction},
    };
    auto make = [](const char* prefix, int i, int qty) {
        char code[8];
        std::snprintf(code, sizeof(code), "%s%03d", prefix, i);
        ItemRec r = NewItem(code, qty);
        std::snprintf(r.Name, sizeof(r.Name), "n%d", i % 7);
        const std::string price = std::to_string(i % 11) + "." + std::to_string(i % 5);
        SetDecimal(r.Price, Q9BCD_FMT_16_5, price.c_str());
        SetDecimal(r.Amount, Q9BCD_FMT_26_2, price.c_str());
        r.Val = i % 13;
        r.Small = static_cast<int16_t>(i % 17);
        r.Big = static_cast<uint32_t>(i * 7919 % 1000);
        r.Flag = static_cast<uint8_t>(i % 3);
        return r;
    };
    // Every index walked, as the rows' ids in index order.
    auto walks = [&] {
        std::vector<std::vector<int64_t>> all;
        for (uint32_t index = 0; index <= IX_AMOUNT; ++index)
        {
            std::vector<int64_t> ids;
            EXPECT_EQ(0u, Q9TBLEnumRecs(
                              item, index, Q9TBL_ENUM_ASC, nullptr, nullptr,
                              [](void*, const void* rec, void* ctx) -> uint32_t {
                                  static_cast<std::vector<int64_t>*>(ctx)->push_back(
                                      static_cast<const ItemRec*>(rec)->replID);
                                  return 0;
                              },
                              &ids));
            all.push_back(std::move(ids));
        }
        return all;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.cache) + (c.end == End::UndoToMark ? ", undo to a mark"
                                             : c.end == End::Rollback ? ", rollback"
                                                                      : ", undo inside a transaction"));
        OpenFile(c.cache, c.cache);
        std::vector<ItemRec> rows;
        for (int i = 0; i < 500; ++i)
            rows.push_back(Insert(make("C", i, i % 37)));
        for (int i = 0; i < 100; ++i)
        {
            OtherRec o{};
            o.Key = i;
            ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
        }
        ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
        const auto items = RowsOf<ItemRec>(item);
        const auto others = RowsOf<OtherRec>(other);
        const auto order = walks();

        const uint64_t mark = SetMark();
        uint64_t inner = 0;
        if (c.end != End::UndoToMark)
        {
            ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
            if (c.end == End::UndoInsideATransaction)
                inner = SetMark();
        }
        for (int i = 0; i < 500; i += 3)
            ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &rows[i]));
        for (int i = 1; i < 500; i += 5)
        {
            if (i % 3 == 0)
                continue; // deleted
            ItemRec r = rows[i];
            std::snprintf(r.Code, sizeof(r.Code), "U%03d", i);
            r.Qty += 100;
            SetDecimal(r.Price, Q9BCD_FMT_16_5, "-1.5");
            ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &r));
            if (i % 2 == 0)
            {
                r.Qty = i % 37;
                r.Val = -1;
                ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &r));
            }
        }
        if (c.end == End::UndoToMark)
        {
            ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
        }
        for (int i = 0; i < 400; ++i)
            Insert(make("N", i, i % 37));
        // Rows inserted since the mark and deleted again.
        ItemRec gone = Insert(make("G", 0, 5));
        ASSERT_EQ(0u, Q9TBLDeleteRecord(item, IX_ID, &gone));
        ASSERT_EQ(0u, Q9TBLClearOldRev(item, rows[60].replRev));
        ASSERT_EQ(0u, Q9TBLTruncateTable(other));
        for (int i = 0; i < 30; ++i)
        {
            OtherRec o{};
            o.Key = 1000 + i;
            ASSERT_EQ(0u, Q9TBLInsertRecord(other, &o));
        }

        uint32_t st = 0;
        const uint64_t refused = q9test::RefusedAllocations([&] {
            st = c.end == End::Rollback     ? Q9TBLRollback(conn)
                 : c.end == End::UndoToMark ? Q9TBLUndoToMark(conn, mark)
                                            : Q9TBLUndoToMark(conn, inner);
        });
        EXPECT_EQ(0u, st);
        EXPECT_EQ(0u, refused);

        EXPECT_TRUE(Same(items, RowsOf<ItemRec>(item)));
        EXPECT_TRUE(Same(others, RowsOf<OtherRec>(other)));
        EXPECT_EQ(order, walks());
        EXPECT_EQ(items.size(), Count(item));
        for (const ItemRec& r : items)
        {
            ItemRec key = NewItem(r.Code);
            ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key)) << r.Code;
            EXPECT_EQ(r.replID, key.replID);
        }
        if (c.end == End::UndoInsideATransaction)
        {
            ASSERT_EQ(0u, Q9TBLCommit(conn));
        }
        if (c.end != End::UndoToMark)
        {
            ASSERT_EQ(0u, Q9TBLReleaseMark(conn, mark));
        }
        Close();
        if (std::string(c.cache) != "CacheOnly")
        {
            // What the file holds is what the memory held.
            OpenFile(c.cache, c.cache, false);
            EXPECT_TRUE(Same(items, RowsOf<ItemRec>(item)));
            EXPECT_TRUE(Same(others, RowsOf<OtherRec>(other)));
            Close();
        }
    }
}

// --- A change that fails for memory -----------------------------------------------

// A change that fails for memory changes nothing, whether a mark or a
// transaction is open or not: each case runs on a new table with the
// change's n-th allocation failing, from the first on, until the change
// runs through without reaching it.
class FailedChanges : public Marks
{
protected:
    enum class Scope
    {
        None,
        Mark,
        Transaction
    };
    struct Case
    {
        const char* cache;
        Scope scope;
        // Rows changed since the last write, beside the one changed.
        int pending;
    };

    // Every case: the three storage settings, each without a mark, under
    // one and in a transaction; WriteBack also with twelve rows waiting for
    // the next write (its map of rows to write then grows at the next).
    static std::vector<Case> Cases()
    {
        std::vector<Case> cases;
        for (const char* cache : {"CacheOnly", "WriteBack", "NoCache"})
            for (Scope scope : {Scope::None, Scope::Mark, Scope::Transaction})
                for (int pending : {0, 12})
                    if (pending == 0 || std::string(cache) == "WriteBack")
                        cases.push_back(Case{cache, scope, pending});
        return cases;
    }

    static std::string Name(const Case& c)
    {
        return std::string(c.cache) +
               (c.scope == Scope::None   ? ", no mark"
                : c.scope == Scope::Mark ? ", under a mark"
                                         : ", in a transaction") +
               ", " + std::to_string(c.pending) + " rows pending";
    }

    // 49 rows: Qty and Name take 48 values each, the first row's shared
    // with the last, so that each of their indexes holds 48 keys (its key
    // hash is then full: a 49th key makes it grow); Code is unique.
    void Fill(const Case& c)
    {
        for (int i = 0; i < kRows; ++i)
        {
            char code[8];
            std::snprintf(code, sizeof(code), "C%03d", i);
            ItemRec r = NewItem(code, i % (kRows - 1));
            std::snprintf(r.Name, sizeof(r.Name), "n%d", i % (kRows - 1));
            const std::string price = std::to_string(i % 7) + ".25";
            SetDecimal(r.Price, Q9BCD_FMT_16_5, price.c_str());
            r.Val = i;
            Insert(r);
        }
        // Rows found by key: from now on each key index keeps its keys'
        // first rows by a hash of the key.
        Finds();
        ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
        for (int i = 0; i < c.pending; ++i)
        {
            ItemRec r = RowsOf<ItemRec>(item)[20 + i];
            r.replAct = 1;
            ASSERT_EQ(0u, Q9TBLUpdateRecord(item, IX_ID, &r));
        }
    }

    // Every index walked whole: the rows' ids in index order.
    std::vector<std::vector<int64_t>> Walks()
    {
        std::vector<std::vector<int64_t>> all;
        for (uint32_t index = 0; index <= IX_AMOUNT; ++index)
        {
            std::vector<int64_t> ids;
            EXPECT_EQ(0u, Q9TBLEnumRecs(
                              item, index, Q9TBL_ENUM_ASC, nullptr, nullptr,
                              [](void*, const void* rec, void* ctx) -> uint32_t {
                                  static_cast<std::vector<int64_t>*>(ctx)->push_back(
                                      static_cast<const ItemRec*>(rec)->replID);
                                  return 0;
                              },
                              &ids));
            all.push_back(std::move(ids));
        }
        return all;
    }

    // The row each row's key finds in the indexes on Code, Qty and Name (the
    // first row of the key).
    std::vector<int64_t> Finds()
    {
        std::vector<int64_t> ids;
        for (const ItemRec& r : RowsOf<ItemRec>(item))
            for (uint32_t index : {IX_CODE, IX_QTY, IX_NAME})
            {
                ItemRec key = r;
                EXPECT_EQ(0u, Q9TBLGetRec(item, index, &key)) << index << " " << r.Code;
                ids.push_back(key.replID);
            }
        return ids;
    }

    // Every row the database file holds, in replID order.
    std::vector<ItemRec> FileRows()
    {
        std::vector<ItemRec> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(SQLITE_OK,
                  sqlite3_prepare_v2(db, "SELECT \"record\" FROM \"Item\" ORDER BY \"replID\"", -1, &st, nullptr));
        while (sqlite3_step(st) == SQLITE_ROW)
        {
            ItemRec r;
            EXPECT_EQ(static_cast<int>(sizeof(r)), sqlite3_column_bytes(st, 0));
            std::memcpy(&r, sqlite3_column_blob(st, 0), sizeof(r));
            rows.push_back(r);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    // Runs the change on a new table for every n until it runs through
    // without reaching its n-th allocation. A change that fails answers
    // Q9TBL_E_NO_MEMORY and leaves every row, index and count as they
    // were, before the mark or transaction ends and after, and a flush
    // gives the database file the rows as they were. One that succeeds is
    // checked by `changed`, and reaches the file.
    template <class Change, class Changed>
    void EveryFailure(const Case& c, Change change, Changed changed)
    {
        for (uint64_t n = 1;; ++n)
        {
            SCOPED_TRACE("allocation " + std::to_string(n));
            OpenFile(c.cache, c.cache);
            Fill(c);
            const auto rows = RowsOf<ItemRec>(item);
            const auto walks = Walks();
            const auto finds = Finds();
            uint64_t mark = 0;
            if (c.scope == Scope::Mark)
                mark = SetMark();
            else if (c.scope == Scope::Transaction)
            {
                ASSERT_EQ(0u, Q9TBLBeginTransaction(conn));
            }
            uint32_t st = 0;
            bool reached = false;
            {
                q9test::FailingAllocation failing(n);
                st = change(rows);
                reached = failing.Reached();
            }
            auto same = [&] {
                EXPECT_TRUE(Same(rows, RowsOf<ItemRec>(item)));
                EXPECT_EQ(walks, Walks());
                EXPECT_EQ(finds, Finds());
                EXPECT_EQ(rows.size(), Count(item));
            };
            if (st == 0)
                changed(rows);
            else
            {
                EXPECT_EQ(Q9TBL_E_NO_MEMORY, st);
                EXPECT_TRUE(reached);
                same();
            }
            if (c.scope == Scope::Mark)
            {
                ASSERT_EQ(0u, Q9TBLReleaseMark(conn, mark));
            }
            else if (c.scope == Scope::Transaction)
            {
                ASSERT_EQ(0u, Q9TBLCommit(conn));
            }
            if (st != 0)
                same();
            if (std::string(c.cache) != "CacheOnly")
            {
                ASSERT_EQ(0u, Q9TBLFlushChanges(conn));
                const auto stored = FileRows();
                EXPECT_TRUE(Same(RowsOf<ItemRec>(item), stored));
                if (st != 0)
                {
                    EXPECT_TRUE(Same(rows, stored));
                }
            }
            Close();
            if (HasFailure() || !reached)
                return;
        }
    }

    static constexpr int kRows = 49;
};

// An update that moves a row between keys either succeeds, the row found
// by every index with its new bytes, or fails for memory having changed
// nothing: from a key it shares to a new one in two indexes whose key hash
// must grow for it, to a new unique key, and in several indexes at once (a
// decimal one among them).
TEST_F(FailedChanges, AnUpdateThatFailsForMemoryChangesNothing)
{
    struct Move
    {
        const char* name;
        size_t row;
        void (*change)(ItemRec& r);
    };
    const Move moves[] = {
        {"a shared key to a new one", 0,
         [](ItemRec& r) {
             r.Qty = 1000;
             std::snprintf(r.Name, sizeof(r.Name), "new");
         }},
        {"a new unique key", 5, [](ItemRec& r) { std::memcpy(r.Code, "Z005", 5); }},
        {"several keys", 0,
         [](ItemRec& r) {
             std::memcpy(r.Code, "Z000", 5);
             r.Qty = 1000;
             std::snprintf(r.Name, sizeof(r.Name), "new");
             SetDecimal(r.Price, Q9BCD_FMT_16_5, "-7.5");
             r.Val = -1;
             r.Flag = 2;
         }},
    };
    for (const Move& m : moves)
        for (const Case& c : Cases())
        {
            SCOPED_TRACE(std::string(m.name) + ", " + Name(c));
            ItemRec moved{};
            EveryFailure(
                c,
                [&](const std::vector<ItemRec>& rows) {
                    moved = rows[m.row];
                    m.change(moved);
                    return Q9TBLUpdateRecord(item, IX_ID, &moved);
                },
                [&](const std::vector<ItemRec>& rows) {
                    const size_t stamps = 2 * sizeof(int64_t);
                    ItemRec got = moved;
                    ASSERT_EQ(0u, Q9TBLGetRec(item, IX_ID, &got));
                    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const char*>(&got) + stamps,
                                             reinterpret_cast<const char*>(&moved) + stamps, sizeof(got) - stamps));
                    EXPECT_GT(got.replRev, rows.back().replRev);
                    for (const auto& walk : Walks())
                    {
                        EXPECT_EQ(rows.size(), walk.size());
                        EXPECT_EQ(1, std::count(walk.begin(), walk.end(), moved.replID));
                    }
                    for (uint32_t index : {IX_CODE, IX_QTY, IX_NAME, IX_PRICE, IX_FLAG_DESC})
                    {
                        ItemRec key = moved;
                        ASSERT_EQ(0u, Q9TBLGetRec(item, index, &key)) << index;
                        EXPECT_EQ(moved.replID, key.replID) << index;
                    }
                });
            if (HasFailure())
                return;
        }
}

// An insert, a delete or a clear of old revisions (twenty rows deleted in
// one call) that fails for memory changes nothing either.
TEST_F(FailedChanges, AnInsertOrADeleteThatFailsForMemoryChangesNothing)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(Name(c));
        ItemRec added{};
        EveryFailure(
            c,
            [&](const std::vector<ItemRec>&) {
                added = NewItem("Z", 1000);
                return Q9TBLInsertRecord(item, &added);
            },
            [&](const std::vector<ItemRec>& rows) {
                EXPECT_EQ(rows.size() + 1, Count(item));
                ItemRec key = NewItem("Z");
                ASSERT_EQ(0u, Q9TBLGetRec(item, IX_CODE, &key));
                EXPECT_EQ(added.replID, key.replID);
            });
        EveryFailure(
            c,
            [&](const std::vector<ItemRec>& rows) {
                ItemRec gone = rows[0];
                return Q9TBLDeleteRecord(item, IX_ID, &gone);
            },
            [&](const std::vector<ItemRec>& rows) {
                EXPECT_EQ(rows.size() - 1, Count(item));
                ItemRec key = rows[0];
                EXPECT_EQ(Q9TBL_E_NOT_FOUND, Q9TBLGetRec(item, IX_ID, &key));
            });
        EveryFailure(
            c, [&](const std::vector<ItemRec>& rows) { return Q9TBLClearOldRev(item, rows[19].replRev + 1); },
            [&](const std::vector<ItemRec>& rows) {
                EXPECT_EQ(rows.size() - 20, Count(item));
                for (size_t i = 0; i < rows.size(); ++i)
                {
                    ItemRec key = rows[i];
                    EXPECT_EQ(i < 20 ? Q9TBL_E_NOT_FOUND : 0u, Q9TBLGetRec(item, IX_ID, &key)) << i;
                }
            });
        if (HasFailure())
            return;
    }
}

} // namespace
