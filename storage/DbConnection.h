// Holders of database-library connections. tq4db::CQ9DbConnection owns a
// connection (freed with Q9DBFreeConnection); CQ9SQLiteConnection and
// CQ9ODBCConnection differ only in the driver their default constructors
// create a connection for. The dispatcher holds the database handle of a
// table connection (tq4tbl::CQ9TblConnection::GetDBConnection) in a
// CQ9SQLiteConnection to drop and re-create the tables of a scheme.
//
// Only the SQLite driver exists here: creating a CQ9ODBCConnection throws
// "Create connection failed (q9dbodbc64.dll)".
#pragma once

#include <cstdint>
#include <string>

#include "base/Handle.h"
#include "platform/q9tbl/Q9DB.h"

namespace tq4db
{

class CQ9Scheme;
class CQ9TableScheme;

// Code of Q9DBDeleteTable when the database does not hold the table.
constexpr uint32_t kNoSuchTable = 0x8003;

class CQ9DbConnection : public tq4base::CHandle<Q9DBConnection*, Q9DBFreeConnection>
{
public:
    CQ9DbConnection() {}
    explicit CQ9DbConnection(Q9DBConnection* connection) : CHandle(connection) {}
    ~CQ9DbConnection() override {}

    // Creates the table of the table scheme, empty; throws "Create table
    // failed" with the library's code.
    void CreateTable(const CQ9TableScheme& table);
    // Drops the table: true when dropped, false when the database did not
    // hold it; any other failure throws "Delete table failed".
    bool DeleteTable(const CQ9TableScheme& table);

    // Throw "Connect failed" / "Disconnect failed".
    void Connect(const CQ9Scheme& scheme, const std::string& connectionString);
    void Disconnect();
    // Database transactions of this connection (not the table library's):
    // throw "Begin transaction failed", "Commit failed", "Rollback failed".
    void BeginTransaction();
    void Commit();
    void Rollback();
    // A new handle on the connection's scheme; throws "Get scheme failed".
    Q9DBScheme* GetScheme();

protected:
    // Frees a held connection and creates one for the driver; throws
    // "Create connection failed (<driver>)" with the library's code.
    void CreateFor(const char* driver);
};

class CQ9SQLiteConnection : public CQ9DbConnection
{
public:
    // A new, unconnected SQLite connection.
    CQ9SQLiteConnection();
    // Takes over a connection handed out elsewhere (freed when destroyed).
    explicit CQ9SQLiteConnection(Q9DBConnection* connection) : CQ9DbConnection(connection) {}
    ~CQ9SQLiteConnection() override {}
};

class CQ9ODBCConnection : public CQ9DbConnection
{
public:
    CQ9ODBCConnection();
    explicit CQ9ODBCConnection(Q9DBConnection* connection) : CQ9DbConnection(connection) {}
    ~CQ9ODBCConnection() override {}
};

} // namespace tq4db
