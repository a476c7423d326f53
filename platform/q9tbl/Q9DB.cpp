/*
 * Connection layer of the table library on SQLite. Q9DBConnection handles are tagged;
 * CreateConnection makes an unconnected one, Q9DBConnect parses the connection string, opens the
 * database through q9db::Open and keeps a shared copy of the scheme definition. Table calls reach
 * the Database object through the table scheme's name. Transaction calls rely on
 * sqlite3_get_autocommit as the only record of whether a transaction is open. Every SQLite failure
 * becomes Q9DB_E_SQLITE, with its text kept per thread for Q9DBLastErrorText.
 */
#include "platform/q9tbl/Q9DB.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/q9tbl/Q9DBImpl.h"

namespace
{

// Checked compares against this value to tell connection handles from null or foreign pointers.
// FreeConnection clears it before deleting.
constexpr uint32_t kConnectionTag = 0x51394443; // "Q9DC"

// Number of Startup calls not yet matched by Cleanup. Cleanup refuses to go below 0, and nothing
// here shuts SQLite down.
int g_startups = 0;

// SQLite's text of the thread's last failure (Q9DBLastErrorText), cut to
// its room: kept without taking memory.
thread_local char t_lastErrorText[256] = "";

} // namespace

// db is null while unconnected. scheme is held shared, so freeing the caller's scheme handle
// leaves the connection's definition alive.
struct Q9DBConnection
{
    uint32_t tag = kConnectionTag;
    std::shared_ptr<q9db::Database> db;
    std::shared_ptr<const q9scheme::SchemeDef> scheme;
};

namespace q9db
{

// Prefers the connection's message, which carries detail. It falls back to the generic text of rc
// when there is no handle or the message is empty. snprintf cuts the text to 255 characters plus
// the NUL.
uint32_t SqliteFailure(int rc, sqlite3* db) noexcept
{
    const char* text = db ? sqlite3_errmsg(db) : nullptr;
    std::snprintf(t_lastErrorText, sizeof t_lastErrorText, "%s", text && *text ? text : sqlite3_errstr(rc));
    return Q9DB_E_SQLITE;
}

Database::~Database()
{
    // close_v2 waits for statements still prepared by the table engine.
    sqlite3_close_v2(m_handle);
}

// Returns 0 or Q9DB_E_SQLITE with the error text recorded.
uint32_t Database::ExecFixed(const char* sql)
{
    const int rc = sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? 0u : SqliteFailure(rc, m_handle);
}

void Database::ExecUndo(const char* sql)
{
    // The result is discarded and no error text is set.
    sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr);
}

uint32_t Database::TableExists(const std::string& table, bool* exists)
{
    sqlite3_stmt* stmt = nullptr;
    // The name is bound as a parameter, so quotes in a table name need no escaping.
    // SQLITE_TRANSIENT makes SQLite copy the text.
    const int prepared =
        sqlite3_prepare_v2(m_handle, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", -1, &stmt, nullptr);
    if (prepared != SQLITE_OK)
        return SqliteFailure(prepared, m_handle);
    sqlite3_bind_text(stmt, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    // A row means the table exists; SQLITE_DONE means it does not. Anything else is a failure, and
    // the statement is finalized on both paths.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    {
        const uint32_t failed = SqliteFailure(rc, m_handle);
        sqlite3_finalize(stmt);
        return failed;
    }
    sqlite3_finalize(stmt);
    *exists = rc == SQLITE_ROW;
    return 0;
}

uint32_t Database::CreateTable(const std::string& table)
{
    bool exists = false;
    uint32_t st = TableExists(table, &exists);
    if (st != 0)
        return st;
    // Checking first turns an existing table into Q9DB_E_TABLE_EXISTS instead of a SQLite error.
    if (exists)
        return Q9DB_E_TABLE_EXISTS;
    // replID, as INTEGER PRIMARY KEY, is the rowid. The whole record is kept as one blob next to
    // it.
    const std::string sql = "CREATE TABLE " + QuoteIdent(table) +
                            " (\"replID\" INTEGER PRIMARY KEY, \"replRev\" INTEGER NOT NULL,"
                            " \"record\" BLOB NOT NULL)";
    return ExecFixed(sql.c_str());
}

uint32_t Database::DropTable(const std::string& table)
{
    bool exists = false;
    uint32_t st = TableExists(table, &exists);
    if (st != 0)
        return st;
    if (!exists)
        return Q9DB_E_NO_TABLE;
    const std::string sql = "DROP TABLE " + QuoteIdent(table);
    return ExecFixed(sql.c_str());
}

// Folds ASCII letters only. Both texts must end together: "abc" and "ab" differ at the NUL.
bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

// The form is three parts separated by ';': the driver, an ignored part, then everything after the
// second ';' as the database path. For "D;x;a;b.db" the path is "a;b.db". An empty path is
// refused.
uint32_t ParseConnectionString(const char* text, std::string* database)
{
    if (text == nullptr)
        return Q9DB_E_BAD_ARG;
    const char* first = std::strchr(text, ';');
    if (first == nullptr)
        return Q9DB_E_BAD_CONNSTR;
    const char* second = std::strchr(first + 1, ';');
    if (second == nullptr)
        return Q9DB_E_BAD_CONNSTR;
    const std::string driver(text, first);
    if (!EqualsNoCase(driver.c_str(), kSqliteDriver))
        return Q9DB_E_UNKNOWN_DRIVER;
    *database = second + 1;
    if (database->empty())
        return Q9DB_E_BAD_CONNSTR;
    return 0;
}

uint32_t Open(const std::string& database, std::shared_ptr<Database>* out)
{
    // sqlite3_open_v2 can hand back a handle even on failure. That handle gives the message and is
    // then closed.
    sqlite3* h = nullptr;
    // No SQLITE_OPEN_URI: the text is a plain path (or ":memory:").
    const int rc = sqlite3_open_v2(database.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, FileLayerName());
    if (rc != SQLITE_OK)
    {
        const uint32_t failed = SqliteFailure(rc, h);
        sqlite3_close_v2(h);
        return failed;
    }
    // Primary result codes only, plus a wait of up to 5000 ms on a locked database before a call
    // fails busy.
    sqlite3_extended_result_codes(h, 0);
    sqlite3_busy_timeout(h, 5000);
    if (database != ":memory:")
    {
        // A write-ahead log keeps the file consistent and spares a sync of
        // the whole file on every write-through; syncs happen at checkpoints.
        sqlite3_exec(h, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    // make_shared can throw bad_alloc. The raw handle would then have no owner, so it is closed
    // here.
    try
    {
        *out = std::make_shared<Database>(h);
    }
    catch (const std::bad_alloc&)
    {
        sqlite3_close_v2(h);
        return Q9DB_E_NO_MEMORY;
    }
    return 0;
}

// Embedded quotes are doubled: a"b becomes "a""b".
std::string QuoteIdent(const std::string& name)
{
    std::string q = "\"";
    for (char c : name)
    {
        if (c == '"')
            q += '"';
        q += c;
    }
    q += '"';
    return q;
}

// Returns null when memory runs out, and the shared pointers passed in are released on return.
Q9DBConnection* NewConnectionHandle(std::shared_ptr<Database> db, std::shared_ptr<const q9scheme::SchemeDef> scheme)
{
    Q9DBConnection* c = new (std::nothrow) Q9DBConnection;
    if (c != nullptr)
    {
        c->db = std::move(db);
        c->scheme = std::move(scheme);
    }
    return c;
}

} // namespace q9db

namespace
{

Q9DBConnection* Checked(Q9DBConnection* c)
{
    return c != nullptr && c->tag == kConnectionTag ? c : nullptr;
}

// The table name behind a table scheme handle, or null.
const std::string* TableName(Q9DBTableScheme* table)
{
    const auto def = q9scheme::TableOf(table);
    return def ? &def->name : nullptr;
}

} // namespace

// Each successful call counts once and must be matched by one Q9DBCleanup.
uint32_t Q9DBStartup()
{
    if (const int rc = sqlite3_initialize(); rc != SQLITE_OK)
        return q9db::SqliteFailure(rc);
    ++g_startups;
    return 0;
}

uint32_t Q9DBCleanup()
{
    if (g_startups == 0)
        return Q9DB_E_NOT_STARTED;
    --g_startups;
    return 0;
}

// Only the driver name is checked. The new handle stays unconnected until Q9DBConnect, and *out is
// null on any failure.
uint32_t Q9DBCreateConnection(const char* driver, Q9DBConnection** out)
{
    if (out == nullptr)
        return Q9DB_E_BAD_ARG;
    *out = nullptr;
    if (driver == nullptr)
        return Q9DB_E_BAD_ARG;
    if (!q9db::EqualsNoCase(driver, q9db::kSqliteDriver))
        return Q9DB_E_UNKNOWN_DRIVER;
    *out = new (std::nothrow) Q9DBConnection;
    return *out != nullptr ? 0u : static_cast<uint32_t>(Q9DB_E_NO_MEMORY);
}

uint32_t Q9DBFreeConnection(Q9DBConnection* connection)
{
    if (connection == nullptr)
        return 0;
    if (Checked(connection) == nullptr)
        return Q9DB_E_BAD_HANDLE;
    // An open transaction is rolled back before the handle goes; the rollback's status is not
    // reported.
    if (connection->db && !sqlite3_get_autocommit(connection->db->Handle()))
        connection->db->ExecFixed("ROLLBACK");
    connection->tag = 0;
    delete connection;
    return 0;
}

uint32_t Q9DBConnect(Q9DBConnection* connection, Q9DBScheme* scheme, const char* connectionString)
{
    Q9DBConnection* c = Checked(connection);
    if (c == nullptr)
        return Q9DB_E_BAD_HANDLE;
    // A connected handle must be disconnected before connecting again.
    if (c->db)
        return Q9DB_E_CONNECTED;
    std::shared_ptr<const q9scheme::SchemeDef> def;
    // A null scheme is allowed: the connection then has none, and Q9DBGetSchemeFromConnection
    // gives Q9DB_E_NOT_CONNECTED.
    if (scheme != nullptr)
    {
        def = q9scheme::SchemeOf(scheme);
        if (!def)
            return Q9DB_E_BAD_HANDLE;
    }
    std::string database;
    uint32_t st = q9db::ParseConnectionString(connectionString, &database);
    if (st != 0)
        return st;
    st = q9db::Open(database, &c->db);
    if (st != 0)
        return st;
    // The scheme is stored only after the open succeeds, so a failed connect leaves the handle
    // fully unconnected.
    c->scheme = std::move(def);
    return 0;
}

uint32_t Q9DBDisconnect(Q9DBConnection* connection)
{
    Q9DBConnection* c = Checked(connection);
    if (c == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (!c->db)
        return Q9DB_E_NOT_CONNECTED;
    // Uncommitted work is rolled back, not kept, before the database reference is dropped.
    if (!sqlite3_get_autocommit(c->db->Handle()))
        c->db->ExecFixed("ROLLBACK");
    c->db.reset();
    c->scheme.reset();
    return 0;
}

uint32_t Q9DBGetSchemeFromConnection(Q9DBConnection* connection, Q9DBScheme** out)
{
    if (out == nullptr)
        return Q9DB_E_BAD_ARG;
    *out = nullptr;
    Q9DBConnection* c = Checked(connection);
    if (c == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (!c->scheme)
        return Q9DB_E_NOT_CONNECTED;
    *out = q9scheme::NewSchemeHandle(c->scheme);
    return *out != nullptr ? 0u : static_cast<uint32_t>(Q9DB_E_NO_MEMORY);
}

uint32_t Q9DBCreateTable(Q9DBConnection* connection, Q9DBTableScheme* table)
{
    Q9DBConnection* c = Checked(connection);
    const std::string* name = TableName(table);
    // A bad connection and a bad table handle give the same status.
    if (c == nullptr || name == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (!c->db)
        return Q9DB_E_NOT_CONNECTED;
    return c->db->CreateTable(*name);
}

uint32_t Q9DBDeleteTable(Q9DBConnection* connection, Q9DBTableScheme* table)
{
    Q9DBConnection* c = Checked(connection);
    const std::string* name = TableName(table);
    if (c == nullptr || name == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (!c->db)
        return Q9DB_E_NOT_CONNECTED;
    return c->db->DropTable(*name);
}

uint32_t Q9DBTableExists(Q9DBConnection* connection, Q9DBTableScheme* table, uint32_t* exists)
{
    Q9DBConnection* c = Checked(connection);
    const std::string* name = TableName(table);
    if (c == nullptr || name == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (exists == nullptr)
        return Q9DB_E_BAD_ARG;
    if (!c->db)
        return Q9DB_E_NOT_CONNECTED;
    bool e = false;
    const uint32_t st = c->db->TableExists(*name, &e);
    if (st == 0)
        *exists = e ? 1 : 0;
    return st;
}

uint32_t Q9DBBeginTransaction(Q9DBConnection* connection)
{
    Q9DBConnection* c = Checked(connection);
    if (c == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (!c->db)
        return Q9DB_E_NOT_CONNECTED;
    // Autocommit off means a transaction is already open. Nested BEGIN is refused with a status
    // rather than passed to SQLite.
    if (!sqlite3_get_autocommit(c->db->Handle()))
        return Q9DB_E_TRANSACTION_OPEN;
    return c->db->ExecFixed("BEGIN");
}

uint32_t Q9DBCommit(Q9DBConnection* connection)
{
    Q9DBConnection* c = Checked(connection);
    if (c == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (!c->db)
        return Q9DB_E_NOT_CONNECTED;
    // In autocommit mode there is nothing to commit, so the library's own status replaces SQLite's
    // error.
    if (sqlite3_get_autocommit(c->db->Handle()))
        return Q9DB_E_COMMIT_NO_TRANSACTION;
    return c->db->ExecFixed("COMMIT");
}

uint32_t Q9DBRollback(Q9DBConnection* connection)
{
    Q9DBConnection* c = Checked(connection);
    if (c == nullptr)
        return Q9DB_E_BAD_HANDLE;
    if (!c->db)
        return Q9DB_E_NOT_CONNECTED;
    if (sqlite3_get_autocommit(c->db->Handle()))
        return Q9DB_E_ROLLBACK_NO_TRANSACTION;
    return c->db->ExecFixed("ROLLBACK");
}

// The pointer stays valid for the thread's life. The next failure on this thread overwrites it,
// and it is "" before any failure.
const char* Q9DBLastErrorText()
{
    return t_lastErrorText;
}
