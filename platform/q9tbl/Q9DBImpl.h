// Inside of the database library, shared with the table engine.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/q9sys/Q9SchemeImpl.h"
#include "platform/q9tbl/Q9DB.h"

namespace q9db
{

// One open SQLite database, shared by the handles that reach it.
class Database
{
public:
    explicit Database(sqlite3* handle) : m_handle(handle) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* Handle() const { return m_handle; }
    // Runs one statement of fixed text (never a text built from input).
    uint32_t ExecFixed(const char* sql);
    // The same for a statement that undoes a write that failed: its own
    // failure leaves the thread's last error text, the write's reason, as
    // it was (SQLite rolls a whole write back itself on some failures, its
    // memory running out among them, and the undo then finds nothing).
    void ExecUndo(const char* sql);
    uint32_t TableExists(const std::string& table, bool* exists);
    uint32_t CreateTable(const std::string& table);
    uint32_t DropTable(const std::string& table);

private:
    sqlite3* m_handle;
};

// A failed SQLite call's result as the library's code: Q9DB_E_SQLITE, with
// SQLite's text of it kept as the thread's last one (Q9DBLastErrorText):
// the database's own message when db is given (called right after the
// failed call, before another call on db), else the text of rc.
uint32_t SqliteFailure(int rc, sqlite3* db = nullptr) noexcept;

// The driver name of SQLite, compared without regard to ASCII case.
constexpr const char* kSqliteDriver = "q9dbsqlite64.dll";

bool EqualsNoCase(const char* a, const char* b);
// "<driver>;<options>;<database>": checks the driver and gives the database.
uint32_t ParseConnectionString(const char* text, std::string* database);
// Opens (creating when missing) the database file, or a private in-memory
// database for ":memory:". A file is reached through the layer of
// FileLayerName.
uint32_t Open(const std::string& database, std::shared_ptr<Database>* out);
// The name of SQLite's file layer that asks the platform's fault hook before
// each write, sync and truncate of a database file (Q9DBFileLayer.cpp),
// registered on the first call; null when it could not be (the default
// layer is used then).
const char* FileLayerName();
// A quoted SQL identifier: "name" with inner quotes doubled.
std::string QuoteIdent(const std::string& name);

// A database handle on an open database (Q9TBLGetDBConnection).
Q9DBConnection* NewConnectionHandle(std::shared_ptr<Database> db, std::shared_ptr<const q9scheme::SchemeDef> scheme);

} // namespace q9db
