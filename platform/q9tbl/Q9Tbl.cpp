/*
 * The table library's C calls: each checks its handle by tag, then hands the work to the engine's
 * q9tbl::Connection or q9tbl::Table, with std::bad_alloc turned into Q9TBL_E_NO_MEMORY. Connection
 * handles are small wrappers around a shared_ptr to one engine connection, so duplicated handles
 * reach the same state and the engine connection lives until its last handle is freed. Table
 * handles hold their table by shared_ptr and the opening connection by raw pointer, and most table
 * calls first check that the table is still alive. Inserts, updates, deletes, truncation and
 * clearing of old revisions all go through Connection::Change, which wraps the table's own step.
 */
#include "platform/q9tbl/Q9Tbl.h"

#include <new>

#include "platform/q9tbl/Q9TblEngine.h"

namespace
{

// Stamped into each handle at creation and compared on every call, so a connection handle passed
// where a table handle is wanted, or the reverse, gives Q9TBL_E_BAD_HANDLE; freeing sets the tag
// to 0 before the delete.
constexpr uint32_t kConnectionTag = 0x51395443; // "Q9TC"
constexpr uint32_t kTableTag = 0x51395454;      // "Q9TT"

// Only Q9TBLStartup and Q9TBLCleanup read or change this count; no other call checks it.
int g_startups = 0;

// Q9TBLCreateConnection accepts these names, compared without regard to ASCII case; the name as
// the caller gave it is passed on to the engine connection.
const char* const kBackends[] = {"q9isam64.dll", "q9isamcache64.dll", "q9isamsharedmem64.dll"};

} // namespace

// Several handles can share one state (Q9TBLDuplicateConnectionHandle); deleting a handle drops
// only its own reference.
struct Q9TblConnection
{
    uint32_t tag = kConnectionTag;
    std::shared_ptr<q9tbl::Connection> state;
};

struct Q9TblTable
{
    uint32_t tag = kTableTag;
    std::shared_ptr<q9tbl::Table> table;
    q9tbl::Connection* connection; // valid while the table is alive
};

namespace
{

// Null for a null handle or a wrong tag; every caller turns that into Q9TBL_E_BAD_HANDLE.
q9tbl::Connection* ConnectionOf(Q9TblConnection* c)
{
    return c != nullptr && c->tag == kConnectionTag ? c->state.get() : nullptr;
}

// The live table behind a handle, or null with the status in *status.
q9tbl::Table* TableOf(Q9TblTable* h, uint32_t* status)
{
    // The handle is checked before liveness, so a well-formed handle whose table is no longer
    // alive gives Q9TBL_E_NOT_CONNECTED, not Q9TBL_E_BAD_HANDLE.
    if (h == nullptr || h->tag != kTableTag)
    {
        *status = Q9TBL_E_BAD_HANDLE;
        return nullptr;
    }
    if (!h->table->Alive())
    {
        *status = Q9TBL_E_NOT_CONNECTED;
        return nullptr;
    }
    return h->table.get();
}

// Runs a call, turning a failed allocation into a status.
template <class F>
uint32_t Guarded(F f)
{
    // Only std::bad_alloc is caught; any other exception leaves the call.
    try
    {
        return f();
    }
    catch (const std::bad_alloc&)
    {
        return Q9TBL_E_NO_MEMORY;
    }
}

} // namespace

uint32_t Q9TBLStartup()
{
    // A second Startup without a Cleanup succeeds and simply needs one more Cleanup.
    ++g_startups;
    return 0;
}

uint32_t Q9TBLCleanup()
{
    // Example: after two Startups, the first two Cleanups return 0 and the third returns
    // Q9TBL_E_NOT_STARTED with the count left at 0.
    if (g_startups == 0)
        return Q9TBL_E_NOT_STARTED;
    --g_startups;
    return 0;
}

// --- Connections -------------------------------------------------------------

uint32_t Q9TBLCreateConnection(const char* backend, Q9TblConnection** out)
{
    // *out is cleared before the other checks, so on every later failure the caller finds it null.
    if (out == nullptr)
        return Q9TBL_E_BAD_ARG;
    *out = nullptr;
    if (backend == nullptr)
        return Q9TBL_E_BAD_ARG;
    bool known = false;
    // Every name is tried; once one matches, known stays true.
    for (const char* name : kBackends)
        known = known || q9db::EqualsNoCase(backend, name);
    if (!known)
        return Q9TBL_E_UNKNOWN_BACKEND;
    return Guarded([&] {
        auto* c = new Q9TblConnection;
        // *out is set only after both the handle and the engine connection were allocated.
        c->state = std::make_shared<q9tbl::Connection>(backend);
        *out = c;
        return 0u;
    });
}

uint32_t Q9TBLDuplicateConnectionHandle(Q9TblConnection* connection, Q9TblConnection** out)
{
    if (out == nullptr)
        return Q9TBL_E_BAD_ARG;
    *out = nullptr;
    if (ConnectionOf(connection) == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return Guarded([&] {
        auto* c = new Q9TblConnection;
        // The new handle shares the engine state: connecting, options and transactions made
        // through either handle are seen by both.
        c->state = connection->state;
        *out = c;
        return 0u;
    });
}

uint32_t Q9TBLFreeConnection(Q9TblConnection* connection)
{
    if (connection == nullptr)
        return 0;
    if (ConnectionOf(connection) == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    // The tag is cleared before the delete.
    connection->tag = 0;
    delete connection; // the last handle disconnects
    return 0;
}

uint32_t Q9TBLConnect(Q9TblConnection* connection, Q9DBScheme* scheme, const char* connectionString)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    // An unusable scheme gives Q9TBL_E_BAD_HANDLE, the same as a bad connection; the scheme is
    // moved into Connect.
    auto def = q9scheme::SchemeOf(scheme);
    if (c == nullptr || !def)
        return Q9TBL_E_BAD_HANDLE;
    if (connectionString == nullptr)
        return Q9TBL_E_BAD_ARG;
    return Guarded([&] { return c->Connect(std::move(def), connectionString); });
}

uint32_t Q9TBLDisconnect(Q9TblConnection* connection)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return Guarded([&] { return c->Disconnect(); });
}

uint32_t Q9TBLSetOptions(Q9TblConnection* connection, uint32_t options)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    // Stored as given, with no check of the value or of being connected; Q9TBLGetOptions reads it
    // back unchanged.
    c->options = options;
    return 0;
}

uint32_t Q9TBLGetOptions(Q9TblConnection* connection, uint32_t* options)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    if (options == nullptr)
        return Q9TBL_E_BAD_ARG;
    *options = c->options;
    return 0;
}

uint32_t Q9TBLGetDBConnection(Q9TblConnection* connection, Q9DBConnection** out)
{
    if (out == nullptr)
        return Q9TBL_E_BAD_ARG;
    *out = nullptr;
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    if (!c->Connected())
        return Q9TBL_E_NOT_CONNECTED;
    *out = q9db::NewConnectionHandle(c->Db(), c->Scheme());
    return *out != nullptr ? 0u : static_cast<uint32_t>(Q9TBL_E_NO_MEMORY);
}

uint32_t Q9TBLGetSchemeFromConnection(Q9TblConnection* connection, Q9DBScheme** out)
{
    if (out == nullptr)
        return Q9TBL_E_BAD_ARG;
    *out = nullptr;
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    if (!c->Connected())
        return Q9TBL_E_NOT_CONNECTED;
    *out = q9scheme::NewSchemeHandle(c->Scheme());
    return *out != nullptr ? 0u : static_cast<uint32_t>(Q9TBL_E_NO_MEMORY);
}

uint32_t Q9TBLFlushChanges(Q9TblConnection* connection)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return Guarded([&] { return c->Flush(); });
}

uint32_t Q9TBLBeginTransaction(Q9TblConnection* connection)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return c->Begin();
}

uint32_t Q9TBLCommit(Q9TblConnection* connection)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return Guarded([&] { return c->Commit(); });
}

uint32_t Q9TBLPrepareCommit(Q9TblConnection* connection)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return Guarded([&] { return c->PrepareCommit(); });
}

uint32_t Q9TBLRollback(Q9TblConnection* connection)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return Guarded([&] { return c->Rollback(); });
}

uint32_t Q9TBLSetMark(Q9TblConnection* connection, uint64_t* mark)
{
    if (mark == nullptr)
        return Q9TBL_E_BAD_ARG;
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    if (!c->Connected())
        return Q9TBL_E_NOT_CONNECTED;
    return Guarded([&] {
        *mark = c->SetMark();
        return 0u;
    });
}

uint32_t Q9TBLReleaseMark(Q9TblConnection* connection, uint64_t mark)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return c->ReleaseMark(static_cast<size_t>(mark));
}

uint32_t Q9TBLUndoToMark(Q9TblConnection* connection, uint64_t mark)
{
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    return Guarded([&] { return c->UndoToMark(static_cast<size_t>(mark)); });
}

// --- Tables -------------------------------------------------------------------

uint32_t Q9TBLOpenTableByIndex(Q9TblConnection* connection, uint32_t id, Q9TblTable** out)
{
    if (out == nullptr)
        return Q9TBL_E_BAD_ARG;
    *out = nullptr;
    q9tbl::Connection* c = ConnectionOf(connection);
    if (c == nullptr)
        return Q9TBL_E_BAD_HANDLE;
    if (!c->Connected())
        return Q9TBL_E_NOT_CONNECTED;
    // An empty pointer means the id is out of range for the connection's scheme.
    std::shared_ptr<q9tbl::Table> table = c->TableAt(id);
    if (!table)
        return Q9TBL_E_BAD_TABLE_ID;
    return Guarded([&] {
        auto* h = new Q9TblTable;
        h->table = std::move(table);
        // The raw pointer does not keep the connection alive; later calls reach it only after
        // TableOf has found the table alive, apart from Q9TBLCloseTable, which checks Alive itself
        // first.
        h->connection = c;
        *out = h;
        return 0u;
    });
}

uint32_t Q9TBLLoadTable(Q9TblTable* table)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    // Loading is refused while the connection has an open transaction or any mark set.
    if (table->connection->InTransaction() || table->connection->Marked())
        return Q9TBL_E_IN_TRANSACTION;
    return Guarded([&] { return t->Load(); });
}

uint32_t Q9TBLCloseTable(Q9TblTable* table)
{
    if (table == nullptr)
        return 0;
    if (table->tag != kTableTag)
        return Q9TBL_E_BAD_HANDLE;
    uint32_t st = 0;
    q9tbl::Table* t = table->table.get();
    // A write-back table with pending changes is written when closed outside a transaction, and
    // its written state is cleared only when that succeeds; inside a transaction nothing is
    // written here. Either way the handle is freed, and the write's status is returned.
    if (t->Alive() && t->Cache() == q9tbl::CacheType::WriteBack && t->HasPending() &&
        !table->connection->InTransaction())
    {
        st = Guarded([&] {
            const uint32_t r = table->connection->WriteTables({t}, false);
            if (r == 0)
                t->ClearWritten(false);
            return r;
        });
    }
    table->tag = 0;
    delete table;
    return st;
}

uint32_t Q9TBLGetRecordSize(Q9TblTable* table, uint32_t* size)
{
    // No liveness check: the record size can still be read after the table stops being alive.
    if (table == nullptr || table->tag != kTableTag)
        return Q9TBL_E_BAD_HANDLE;
    if (size == nullptr)
        return Q9TBL_E_BAD_ARG;
    *size = table->table->RecordSize();
    return 0;
}

uint32_t Q9TBLGetRecordCount(Q9TblTable* table, uint64_t* count)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (count == nullptr)
        return Q9TBL_E_BAD_ARG;
    *count = t->Count();
    return 0;
}

uint32_t Q9TBLGetRec(Q9TblTable* table, uint32_t index, void* record)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (record == nullptr)
        return Q9TBL_E_BAD_ARG;
    // Index numbers run from 0 to IndexCount()-1; example: with 3 indexes, index 3 gives
    // Q9TBL_E_BAD_INDEX.
    if (index >= t->IndexCount())
        return Q9TBL_E_BAD_INDEX;
    return t->Get(index, record);
}

uint32_t Q9TBLInsertRecord(Q9TblTable* table, void* record)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (record == nullptr)
        return Q9TBL_E_BAD_ARG;
    // The insert runs inside Connection::Change, which returns the status of the whole step.
    return Guarded([&] { return table->connection->Change(t, [&] { return t->Insert(record); }); });
}

uint32_t Q9TBLUpdateRecord(Q9TblTable* table, uint32_t index, const void* record)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (record == nullptr)
        return Q9TBL_E_BAD_ARG;
    if (index >= t->IndexCount())
        return Q9TBL_E_BAD_INDEX;
    return Guarded([&] { return table->connection->Change(t, [&] { return t->Update(index, record); }); });
}

uint32_t Q9TBLDeleteRecord(Q9TblTable* table, uint32_t index, const void* record)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (record == nullptr)
        return Q9TBL_E_BAD_ARG;
    if (index >= t->IndexCount())
        return Q9TBL_E_BAD_INDEX;
    return Guarded([&] { return table->connection->Change(t, [&] { return t->Delete(index, record); }); });
}

uint32_t Q9TBLEnumRecs(Q9TblTable* table, uint32_t index, uint32_t flag, const void* low, const void* high,
                       Q9TBLEnumCallback callback, void* context)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    // A callback is required, and only the bits Q9TBL_ENUM_DESC and Q9TBL_ENUM_EACH_COLUMN may be
    // set in flag; any other bit gives Q9TBL_E_BAD_ARG.
    if (callback == nullptr || (flag & ~uint32_t{Q9TBL_ENUM_DESC | Q9TBL_ENUM_EACH_COLUMN}) != 0)
        return Q9TBL_E_BAD_ARG;
    if (index >= t->IndexCount())
        return Q9TBL_E_BAD_INDEX;
    // The callback may close this handle or free the connection: hold the table.
    std::shared_ptr<q9tbl::Table> keep = table->table;
    // The handle itself is passed on to Enumerate along with the caller's callback and context.
    return Guarded([&] { return keep->Enumerate(table, index, flag, low, high, callback, context); });
}

uint32_t Q9TBLTruncateTable(Q9TblTable* table)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    return Guarded([&] { return table->connection->Change(t, [&] { return t->Truncate(); }); });
}

uint32_t Q9TBLGetLatestTableIdRevision(Q9TblTable* table, int64_t replID, int64_t* revision)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (revision == nullptr)
        return Q9TBL_E_BAD_ARG;
    // The status comes from RevisionOf itself.
    return t->RevisionOf(replID, revision);
}

uint32_t Q9TBLGetChangeStamp(Q9TblTable* table, uint64_t* stamp)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (stamp == nullptr)
        return Q9TBL_E_BAD_ARG;
    *stamp = t->ChangeStamp();
    return 0;
}

uint32_t Q9TBLGetChangeStampWord(Q9TblTable* table, const uint64_t** word)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    if (word == nullptr)
        return Q9TBL_E_BAD_ARG;
    *word = t->ChangeStampWord();
    return 0;
}

uint32_t Q9TBLClearOldRev(Q9TblTable* table, int64_t bound)
{
    uint32_t st = 0;
    q9tbl::Table* t = TableOf(table, &st);
    if (t == nullptr)
        return st;
    // Clearing old revisions is a change like any other and goes through Connection::Change.
    return Guarded([&] { return table->connection->Change(t, [&] { return t->ClearOldRev(bound); }); });
}
