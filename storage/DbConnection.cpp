/*
 * Wraps each database-library call of a connection so that a nonzero result becomes a
 * tq4tbl::StorageError with that code and a fixed text. DeleteTable is the exception: it turns a
 * missing table into false. CreateFor frees any held handle before creating a new one; the SQLite
 * and ODBC classes differ only in the driver name they pass to it.
 */
#include "storage/DbConnection.h"

#include "base/Except.h"
#include "storage/Scheme.h"
#include "storage/StorageError.h"

namespace tq4db
{

namespace
{

void Check(uint32_t rc, const char* text)
{
    // Zero is the only success code; every other value is thrown with the caller's text.
    if (rc != 0)
        throw tq4tbl::StorageError(rc, text);
}

} // namespace

void CQ9DbConnection::CreateFor(const char* driver)
{
    // The held connection is freed first, so on failure the object holds none rather than the old
    // one.
    Attach(nullptr);
    Q9DBConnection* h = nullptr;
    const uint32_t rc = Q9DBCreateConnection(driver, &h);
    if (rc != 0)
        throw tq4tbl::StorageError(rc, (std::string("Create connection failed (") + driver + ")").c_str());
    Attach(h);
}

void CQ9DbConnection::CreateTable(const CQ9TableScheme& table)
{
    Check(Q9DBCreateTable(m_handle, table.Get()), "Create table failed");
}

bool CQ9DbConnection::DeleteTable(const CQ9TableScheme& table)
{
    const uint32_t rc = Q9DBDeleteTable(m_handle, table.Get());
    if (rc == 0)
        return true;
    // kNoSuchTable is the one failure not thrown, so callers can drop tables that may not exist.
    if (rc == kNoSuchTable)
        return false;
    throw tq4tbl::StorageError(rc, "Delete table failed");
}

void CQ9DbConnection::Connect(const CQ9Scheme& scheme, const std::string& connectionString)
{
    Check(Q9DBConnect(m_handle, scheme.Get(), connectionString.c_str()), "Connect failed");
}

void CQ9DbConnection::Disconnect()
{
    Check(Q9DBDisconnect(m_handle), "Disconnect failed");
}

void CQ9DbConnection::BeginTransaction()
{
    Check(Q9DBBeginTransaction(m_handle), "Begin transaction failed");
}

void CQ9DbConnection::Commit()
{
    Check(Q9DBCommit(m_handle), "Commit failed");
}

void CQ9DbConnection::Rollback()
{
    Check(Q9DBRollback(m_handle), "Rollback failed");
}

Q9DBScheme* CQ9DbConnection::GetScheme()
{
    Q9DBScheme* scheme = nullptr;
    Check(Q9DBGetSchemeFromConnection(m_handle, &scheme), "Get scheme failed");
    return scheme;
}

CQ9SQLiteConnection::CQ9SQLiteConnection()
{
    CreateFor("q9dbsqlite64.dll");
}

CQ9ODBCConnection::CQ9ODBCConnection()
{
    CreateFor("q9dbodbc64.dll");
}

} // namespace tq4db
