// Table connections: creation, connecting, transactions with their codes, the
// database holders, and when each storage setting reaches a database file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "StorageSession.h"
#include "base/Except.h"
#include "platform/q9sys/Q9Err.h"
#include "storage/TblTable.h"

namespace
{

using storage_test::kMemoryDb;
using storage_test::PlatformTest;
using storage_test::StorageSession;
using storage_test::StoredRows;
using storage_test::TempDbFile;
using tq4tbl::CQ9TblTable;

// Runs f; the text and code of the CQ9Error it throws ("" and 0 when none).
std::pair<std::string, uint32_t> ErrorOf(const std::function<void()>& f)
{
    // Only tq4base::CQ9Error is caught. Any other exception escapes to gtest and fails the test,
    // so a wrong exception type never reads as ("", 0).
    try
    {
        f();
    }
    catch (const tq4base::CQ9Error& e)
    {
        return {e.what(), e.code};
    }
    return {"", 0};
}

template <class S>
uint64_t Count(const CQ9TblTable<S>& t)
{
    uint64_t n = 0;
    // A failing count call is recorded as a non-fatal failure and 0 is returned, so the caller's
    // own count check fails as well.
    EXPECT_EQ(Q9TBLGetRecordCount(t.Get(), &n), 0u);
    return n;
}

using Connections = PlatformTest;

TEST_F(Connections, CreateWithAnUnknownBackendFails)
{
    // The constructor itself throws for an unknown backend. The backend's name goes into the text
    // and the code is 0x8009.
    const auto e = ErrorOf([] { tq4tbl::CQ9TblConnection c("q9foo64.dll"); });
    EXPECT_EQ(e.first, "Create connection failed (q9foo64.dll)");
    EXPECT_EQ(e.second, 0x8009u);
    // Each of the three backend names used by these tests yields a connection with a handle.
    for (const char* backend : {"q9isam64.dll", "q9isamcache64.dll", "q9isamsharedmem64.dll"})
    {
        tq4tbl::CQ9TblConnection c(backend);
        EXPECT_FALSE(c.IsNull()) << backend;
    }
    tq4tbl::CQ9TblConnection c("q9isam64.dll");
    // Create with a bad backend on a live connection throws and leaves the connection null, so the
    // earlier handle is not kept.
    EXPECT_THROW(c.Create("other.dll"), tq4base::CQ9Error);
    EXPECT_TRUE(c.IsNull());
}

TEST_F(Connections, ACopyHoldsItsOwnHandleOnTheSameConnection)
{
    auto a = std::make_unique<tq4tbl::CQ9TblConnection>("q9isam64.dll");
    tq4tbl::CQ9TblConnection b(*a);
    // The copy gets a handle of its own. After the original is destroyed, the copy still connects
    // and disconnects.
    EXPECT_NE(b.Get(), a->Get());
    a.reset();
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    EXPECT_NO_THROW(b.Connect(scheme, kMemoryDb));
    EXPECT_NO_THROW(b.Disconnect());
}

TEST_F(Connections, ConnectRefusesUnknownStorageTypesAndDrivers)
{
    Q9DBScheme* raw = nullptr;
    // An unknown cache type still builds a scheme, since CreateMainScheme returns 0. The refusal
    // only comes at Connect, with 0x800C.
    SetRiskStorageTypes("Sometimes", "");
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme bad(raw);
    tq4tbl::CQ9TblConnection c("q9isam64.dll");
    EXPECT_EQ(ErrorOf([&] { c.Connect(bad, kMemoryDb); }).second, 0x800Cu);

    // Reset so that the next scheme carries the default storage types again.
    ResetStorageTypes();
    raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme good(raw);
    // Only the SQLite driver is accepted. Another driver name, a path or a system library each
    // give 0x800A.
    for (const char* connstr : {"q9dbodbc64.dll;;x.db", "/tmp/evil.so;;x.db", "libsqlite3.so;;:memory:"})
        EXPECT_EQ(ErrorOf([&] { c.Connect(good, connstr); }).second, 0x800Au) << connstr;
    // The driver name is matched regardless of letter case.
    EXPECT_NO_THROW(c.Connect(good, "Q9DBSQLITE64.DLL;;:memory:"));
}

TEST_F(Connections, TransactionCodes)
{
    StorageSession s;
    s.Open(kMemoryDb);
    tq4tbl::CQ9TblConnection& c = s.conn;
    // Without a transaction, Commit, Rollback and PrepareCommit each throw. PrepareCommit reports
    // Commit's text and code.
    EXPECT_EQ(ErrorOf([&] { c.Commit(); }), std::make_pair(std::string("Commit failed"), 0x8011u));
    EXPECT_EQ(ErrorOf([&] { c.Rollback(); }), std::make_pair(std::string("Rollback failed"), 0x8013u));
    EXPECT_EQ(ErrorOf([&] { c.PrepareCommit(); }), std::make_pair(std::string("Commit failed"), 0x8011u));
    // The begin time reads as year 0 until a transaction has begun, and as a current date once one
    // has.
    EXPECT_EQ(c.GetBeginTime().year, 0);

    c.BeginTransaction();
    EXPECT_EQ(c.GetDepth(), 1u);
    EXPECT_GT(c.GetBeginTime().year, 2000);
    // A second begin is refused with 0x802C rather than nesting a transaction.
    EXPECT_EQ(ErrorOf([&] { c.BeginTransaction(); }), std::make_pair(std::string("Begin transaction failed"), 0x802Cu));
    // The first transaction is still open and works.
    CQ9TblTable<SPartStruct> part(s.factory.GetTable(TBL_PART));
    SPartStruct p;
    part.InsertRecord(&p);
    // Prepared, the commit is still to come.
    EXPECT_NO_THROW(c.PrepareCommit());
    EXPECT_EQ(c.GetDepth(), 1u);
    c.Commit();
    EXPECT_EQ(c.GetDepth(), 0u);
    EXPECT_EQ(Count(part), 1u);
    // Once the commit has ended the transaction, another commit fails exactly as it did before any
    // begin.
    EXPECT_EQ(ErrorOf([&] { c.Commit(); }).second, 0x8011u);
    // The other connection keeps its own transaction state.
    s.connEx1.BeginTransaction();
    EXPECT_NO_THROW(c.BeginTransaction());
    c.Rollback();
    s.connEx1.Rollback();
}

// Insert, delete by code, update by id, truncate and insert run in one transaction over two
// tables, and the rollback must undo every one of them.
TEST_F(Connections, RollbackAcrossTwoTablesIncludingATruncate)
{
    StorageSession s;
    s.Open(kMemoryDb);
    CQ9TblTable<SPartStruct> part(s.factory.GetTable(TBL_PART));
    CQ9TblTable<SPositionStruct> pos(s.factory.GetTable(TBL_POSITION));
    for (const char* code : {"A", "B"})
    {
        SPartStruct p;
        std::strcpy(p.Code, code);
        part.InsertRecord(&p);
        SPositionStruct q;
        std::strcpy(q.Code, code);
        q.Quantity = 1;
        pos.InsertRecord(&q);
    }
    // The snapshot compares contents, not only counts: 8 bytes of each Part record in id order,
    // then each whole Position record in id order.
    auto snapshot = [&] {
        std::string out;
        auto dump = [](void*, const void* rec, void* ctx) -> uint32_t {
            static_cast<std::string*>(ctx)->append(static_cast<const char*>(rec), 8);
            return 0;
        };
        part.EnumRecs(IDXPart_ID_U, dump, &out);
        auto dumpPos = [](void*, const void* rec, void* ctx) -> uint32_t {
            const auto* q = static_cast<const SPositionStruct*>(rec);
            static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(q), sizeof(*q));
            return 0;
        };
        pos.EnumRecs(IDXPosition_ID_U, dumpPos, &out);
        return out;
    };
    const std::string before = snapshot();

    s.conn.BeginTransaction();
    SPartStruct c;
    std::strcpy(c.Code, "C");
    part.InsertRecord(&c);
    SPartStruct a;
    std::strcpy(a.Code, "A");
    part.DeleteRecord(IDXPart_Code, &a);
    SPositionStruct q;
    // The Position row with replID 1 is looked up through the unique id index; the assert makes
    // sure it exists before it is updated.
    q.replID = 1;
    ASSERT_TRUE(pos.GetRec(IDXPosition_ID_U, &q));
    q.Quantity = 99;
    pos.UpdateRecord(IDXPosition_ID_U, &q);
    // The truncate empties the table at once for this connection, yet the rollback brings both
    // earlier rows back.
    ASSERT_EQ(Q9TBLTruncateTable(pos.Get()), 0u);
    EXPECT_EQ(Count(pos), 0u);
    SPositionStruct r;
    pos.InsertRecord(&r);
    s.conn.Rollback();

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(Count(part), 2u);
    EXPECT_EQ(Count(pos), 2u);
    SPartStruct key;
    std::strcpy(key.Code, "A");
    EXPECT_TRUE(part.GetRec(IDXPart_Code, &key));
}

TEST_F(Connections, ARefusedCommitLeavesTheTransactionOpenForARollback)
{
    TempDbFile file;
    StorageSession s;
    // A file database is needed here, because the table is dropped from the database while the
    // cached table still holds the row.
    s.Open(file.ConnectionString());
    CQ9TblTable<SBaseContractStruct> bc(s.factory.GetTable(TBL_BASECONTRACT));
    s.conn.BeginTransaction();
    SBaseContractStruct b;
    std::strcpy(b.Code, "Si");
    bc.InsertRecord(&b);
    // Drop the table under the connection: writing it at commit fails.
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    tq4db::CQ9TableScheme table(scheme.GetTableByIndex(TBL_BASECONTRACT));
    tq4db::CQ9SQLiteConnection db(s.conn.GetDBConnection());
    // DeleteTable returns true when the table existed.
    ASSERT_TRUE(db.DeleteTable(table));

    const auto e = ErrorOf([&] { s.conn.Commit(); });
    // The text ends with the database's own error message.
    EXPECT_EQ(e.first, "Commit failed: no such table: BaseContract");
    EXPECT_NE(e.second, 0u);
    // A refused commit keeps depth 1, so the caller has to roll back. That rollback also empties
    // the in-memory table again.
    EXPECT_EQ(s.conn.GetDepth(), 1u);
    EXPECT_NO_THROW(s.conn.Rollback());
    EXPECT_EQ(s.conn.GetDepth(), 0u);
    EXPECT_EQ(Count(bc), 0u);
    // The dropped table is re-created in the file before the session is destroyed.
    db.CreateTable(table);
}

TEST_F(Connections, DisconnectEndsAnOpenTransactionEvenWhenItFails)
{
    TempDbFile file;
    StorageSession s;
    s.Open(file.ConnectionString());
    CQ9TblTable<SBaseContractStruct> bc(s.factory.GetTable(TBL_BASECONTRACT));
    // A row waiting to be written (WriteBack), then its table dropped under
    // the connection: the write at disconnect fails.
    SBaseContractStruct b;
    std::strcpy(b.Code, "Si");
    bc.InsertRecord(&b);
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    tq4db::CQ9TableScheme table(scheme.GetTableByIndex(TBL_BASECONTRACT));
    tq4db::CQ9SQLiteConnection db(s.conn.GetDBConnection());
    ASSERT_TRUE(db.DeleteTable(table));

    // The transaction only begins after the drop, so the failure comes from writing the waiting
    // row, not from the transaction.
    s.conn.BeginTransaction();
    const auto e = ErrorOf([&] { s.conn.Disconnect(); });
    // Disconnect has its own text prefix before the database's message.
    EXPECT_EQ(e.first, "Disconnect failed: no such table: BaseContract");
    EXPECT_NE(e.second, 0u);
    // The transaction is gone with the attempt: a new one can begin and end.
    EXPECT_EQ(s.conn.GetDepth(), 0u);
    EXPECT_NO_THROW(s.conn.BeginTransaction());
    EXPECT_NO_THROW(s.conn.Rollback());
    db.CreateTable(table);
}

TEST_F(Connections, DeleteAndCreateTable)
{
    StorageSession s;
    s.Open(kMemoryDb);
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateEx1Scheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    // The Ex1 scheme is named tq4db_ex1. Registry is looked up by its Ex1 index.
    EXPECT_EQ(scheme.GetName(), "tq4db_ex1");
    tq4db::CQ9TableScheme table(scheme.GetTableByIndex(TBL_EX1_REGISTRY));
    EXPECT_EQ(table.GetName(), "Registry");
    tq4db::CQ9SQLiteConnection db(s.connEx1.GetDBConnection());
    // Dropping a table that is absent returns false, while creating a table that already exists
    // throws 0x8004.
    EXPECT_TRUE(db.DeleteTable(table));
    EXPECT_FALSE(db.DeleteTable(table));
    db.CreateTable(table);
    EXPECT_EQ(ErrorOf([&] { db.CreateTable(table); }), std::make_pair(std::string("Create table failed"), 0x8004u));
    // A table scheme from another scheme's name is refused with its text.
    EXPECT_EQ(ErrorOf([&] { scheme.GetTableByName("Part"); }).first, "Get table failed (table name 'Part')");
    // Only the SQLite driver exists.
    EXPECT_EQ(ErrorOf([] { tq4db::CQ9ODBCConnection odbc; }).first, "Create connection failed (q9dbodbc64.dll)");
    tq4db::CQ9SQLiteConnection fresh;
    EXPECT_FALSE(fresh.IsNull());
}

TEST_F(Connections, HoldersWithoutAHandleThrowTheLibraryStatus)
{
    tq4db::CQ9Scheme scheme;
    // Each default-constructed holder has no handle. Its calls reach the library with none and
    // throw the library status 0x8001.
    EXPECT_EQ(ErrorOf([&] { scheme.GetTableCount(); }).second, 0x8001u);
    tq4db::CQ9TableScheme table;
    EXPECT_EQ(ErrorOf([&] { table.GetName(); }).second, 0x8001u);
    tq4db::CQ9DbConnection db;
    EXPECT_EQ(ErrorOf([&] { db.CreateTable(table); }), std::make_pair(std::string("Create table failed"), 0x8001u));
    tq4tbl::CQ9TblConnection conn;
    EXPECT_EQ(ErrorOf([&] { conn.BeginTransaction(); }).second, 0x8001u);
    // GetDepth on a connection without a handle reports 0 instead of throwing.
    EXPECT_EQ(conn.GetDepth(), 0u);
    EXPECT_EQ(ErrorOf([&] { conn.Connect(scheme, kMemoryDb); }).second, 0x8001u);
    // Errors built from a code alone carry the library's description.
    const auto e = ErrorOf([&] { conn.OpenTableByIndex(TBL_GOCALCORDER); });
    // Guards the comparison below against a null description.
    ASSERT_NE(Q9ErrGetDescrStr(0x8001), nullptr);
    EXPECT_EQ(e.first, Q9ErrGetDescrStr(0x8001));
}

// When each storage setting reaches a database file.
class StorageSettings : public PlatformTest
{
protected:
    uint64_t Stored(const char* table)
    {
        // The read goes through a fresh connection with the table forced to NoCache, so it sees
        // only what reached the file and never this session's cache.
        return StoredRows(file.ConnectionString(), GetMainSchemeDescriptor(), "tq4db", table);
    }

    TempDbFile file;
};

TEST_F(StorageSettings, CacheOnlyIsNeverWritten)
{
    StorageSession s;
    s.Open(file.ConnectionString());
    CQ9TblTable<SGOCalcOrderStruct> t(s.factory.GetTable(TBL_GOCALCORDER));
    SGOCalcOrderStruct g;
    t.InsertRecord(&g);
    s.conn.BeginTransaction();
    SGOCalcOrderStruct h;
    // A second record, inserted inside a transaction that then commits. Even with the commit and
    // the close, neither record reaches the file.
    h.ClientID = 2;
    t.InsertRecord(&h);
    s.conn.Commit();
    s.Close();
    EXPECT_EQ(Stored("GOCalcOrder"), 0u);
}

TEST_F(StorageSettings, WriteBackReachesTheFileAtCommitOrAtAFlushPoint)
{
    StorageSession s;
    s.Open(file.ConnectionString());
    CQ9TblTable<SBaseContractStruct> t(s.factory.GetTable(TBL_BASECONTRACT));
    SBaseContractStruct a;
    std::strcpy(a.Code, "A");
    t.InsertRecord(&a);
    // A WriteBack insert outside a transaction stays in the cache.
    EXPECT_EQ(Stored("BaseContract"), 0u);
    s.conn.BeginTransaction();
    SBaseContractStruct b;
    std::strcpy(b.Code, "B");
    t.InsertRecord(&b);
    EXPECT_EQ(Stored("BaseContract"), 0u);
    s.conn.Commit();
    // The commit writes every waiting row, including the one inserted before the transaction
    // began: 2 rows.
    EXPECT_EQ(Stored("BaseContract"), 2u);

    SBaseContractStruct c;
    std::strcpy(c.Code, "C");
    t.InsertRecord(&c);
    EXPECT_EQ(Stored("BaseContract"), 2u);
    s.factory.CloseAll(); // closing the table is a flush point
    EXPECT_EQ(Stored("BaseContract"), 3u);

    // Disconnecting is one too.
    CQ9TblTable<SFuturesStruct> f(s.conn.OpenTableByIndex(TBL_FUTURES));
    SFuturesStruct fu;
    f.InsertRecord(&fu);
    EXPECT_EQ(Stored("Futures"), 0u);
    s.conn.Disconnect();
    EXPECT_EQ(Stored("Futures"), 1u);
    // The handle is detached and closed by hand after the connection is gone.
    Q9TBLCloseTable(f.Detach());
}

TEST_F(StorageSettings, NoCacheIsWrittenAtOnceOutsideATransactionAndAtCommitInside)
{
    StorageSession s;
    s.Open(file.ConnectionString());
    CQ9TblTable<SSynchroEventStruct> t(s.factory.GetTable(TBL_SYNCHROEVENT));
    SSynchroEventStruct e;
    t.InsertRecord(&e);
    // NoCache outside a transaction: the row is in the file at once.
    EXPECT_EQ(Stored("SynchroEvent"), 1u);
    s.conn.BeginTransaction();
    e.replID = 0;
    t.InsertRecord(&e);
    EXPECT_EQ(Stored("SynchroEvent"), 1u);
    s.conn.Commit();
    EXPECT_EQ(Stored("SynchroEvent"), 2u);
    // The delete outside a transaction also reaches the file at once, so 2 rows become 1.
    t.DeleteRecord(IDXSynchroEvent_ID_U, &e);
    EXPECT_EQ(Stored("SynchroEvent"), 1u);
}

TEST_F(StorageSettings, ARollbackWritesNothing)
{
    StorageSession s;
    s.Open(file.ConnectionString());
    CQ9TblTable<SSynchroEventStruct> nocache(s.factory.GetTable(TBL_SYNCHROEVENT));
    CQ9TblTable<SBaseContractStruct> writeBack(s.factory.GetTable(TBL_BASECONTRACT));
    s.conn.BeginTransaction();
    SSynchroEventStruct e;
    nocache.InsertRecord(&e);
    SBaseContractStruct b;
    writeBack.InsertRecord(&b);
    s.conn.Rollback();
    // Closing flushes any waiting WriteBack rows, yet both tables stay empty in the file, because
    // the rollback dropped the rows.
    s.Close();
    EXPECT_EQ(Stored("SynchroEvent"), 0u);
    EXPECT_EQ(Stored("BaseContract"), 0u);
}

TEST_F(StorageSettings, AnOverrideChangesWhereRowsGo)
{
    // The override must be set before Open, which is where the schemes are built.
    SetGOCalcOrderStorageTypes("NoCache", "");
    StorageSession s;
    s.Open(file.ConnectionString());
    CQ9TblTable<SGOCalcOrderStruct> t(s.factory.GetTable(TBL_GOCALCORDER));
    SGOCalcOrderStruct g;
    t.InsertRecord(&g);
    EXPECT_EQ(Stored("GOCalcOrder"), 1u);
}

} // namespace
