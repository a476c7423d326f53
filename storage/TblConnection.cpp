/*
 * Wraps each table-library connection call so that a non-zero result becomes a thrown error, with
 * the caller's text where one is given. Copies duplicate the library handle rather than sharing
 * the pointer, so each object holds its own handle. m_depth tracks the single open transaction:
 * BeginTransaction sets it to 1 only after the library accepts, and Commit, Rollback and
 * Disconnect clear it.
 */
#include "storage/TblConnection.h"

#include "base/Except.h"
#include "storage/Scheme.h"
#include "storage/StorageError.h"

namespace tq4tbl
{

namespace
{

// Without a text, the error carries the platform's description of the code.
void Check(uint32_t rc)
{
    if (rc != 0)
        throw StorageError(rc);
}

void Check(uint32_t rc, const char* text)
{
    if (rc != 0)
        throw StorageError(rc, text);
}

} // namespace

CQ9TblConnection::CQ9TblConnection() {}

CQ9TblConnection::CQ9TblConnection(const std::string& backend)
{
    Create(backend);
}

CQ9TblConnection::CQ9TblConnection(const CQ9TblConnection& other)
    : CHandle(), m_depth(other.m_depth), m_beginTime(other.m_beginTime)
{
    // A source without a connection gives a copy without one, and no library call is made.
    if (other.m_handle != nullptr)
    {
        Q9TblConnection* h = nullptr;
        Check(Q9TBLDuplicateConnectionHandle(other.m_handle, &h));
        m_handle = h;
    }
}

CQ9TblConnection& CQ9TblConnection::operator=(const CQ9TblConnection& other)
{
    if (this == &other)
        return *this;
    // Releases the held handle first; if duplicating then throws, this object is left empty, with
    // its old depth and begin time.
    Attach(nullptr);
    if (other.m_handle != nullptr)
    {
        Q9TblConnection* h = nullptr;
        Check(Q9TBLDuplicateConnectionHandle(other.m_handle, &h));
        m_handle = h;
    }
    m_depth = other.m_depth;
    m_beginTime = other.m_beginTime;
    return *this;
}

CQ9TblConnection::~CQ9TblConnection() {}

void CQ9TblConnection::Create(std::string backend)
{
    // The old connection is freed before the new one is tried, so a failed create leaves the
    // object empty.
    Attach(nullptr);
    Q9TblConnection* h = nullptr;
    const uint32_t rc = Q9TBLCreateConnection(backend.c_str(), &h);
    // For backend "q9isam64.dll" the message reads "Create connection failed (q9isam64.dll)".
    if (rc != 0)
        throw StorageError(rc, ("Create connection failed (" + backend + ")").c_str());
    Attach(h);
}

void CQ9TblConnection::Connect(const tq4db::CQ9Scheme& scheme, const std::string& databaseConnectionString)
{
    Check(Q9TBLConnect(m_handle, scheme.Get(), databaseConnectionString.c_str()));
}

void CQ9TblConnection::Disconnect()
{
    const uint32_t rc = Q9TBLDisconnect(m_handle);
    // The library rolls back an open transaction before anything else when it
    // disconnects, so none is left open even when writing pending changes
    // afterwards fails.
    m_depth = 0;
    Check(rc, "Disconnect failed");
}

void CQ9TblConnection::SetOptions(uint32_t options)
{
    Check(Q9TBLSetOptions(m_handle, options), "Set options failed");
}

uint32_t CQ9TblConnection::GetOptions()
{
    uint32_t options = 0;
    Check(Q9TBLGetOptions(m_handle, &options), "Get options failed");
    return options;
}

void CQ9TblConnection::BeginTransaction()
{
    // Checked before the library is called, so a second Begin throws kTransactionOpen and leaves
    // the open transaction untouched.
    if (m_depth != 0)
        throw tq4base::CQ9Error("Begin transaction failed", kTransactionOpen);
    Check(Q9TBLBeginTransaction(m_handle), "Begin transaction failed");
    m_depth = 1;
    // Stamped only after success, so a refused begin keeps the previous time.
    m_beginTime = CQ9DateTime::Now();
}

void CQ9TblConnection::Commit()
{
    if (m_depth == 0)
        throw tq4base::CQ9Error("Commit failed", kCommitNoTransaction);
    Check(Q9TBLCommit(m_handle), "Commit failed");
    m_depth = 0;
}

void CQ9TblConnection::PrepareCommit()
{
    if (m_depth == 0)
        throw tq4base::CQ9Error("Commit failed", kCommitNoTransaction);
    // m_depth stays 1 whether this succeeds or fails, so after a failed prepare the transaction is
    // still open for Rollback.
    Check(Q9TBLPrepareCommit(m_handle), "Commit failed");
}

void CQ9TblConnection::Rollback()
{
    if (m_depth == 0)
        throw tq4base::CQ9Error("Rollback failed", kRollbackNoTransaction);
    // If the library refuses the rollback, m_depth stays 1 and the transaction is still counted as
    // open.
    Check(Q9TBLRollback(m_handle), "Rollback failed");
    m_depth = 0;
}

uint64_t CQ9TblConnection::SetMark()
{
    uint64_t mark = 0;
    Check(Q9TBLSetMark(m_handle, &mark), "Set mark failed");
    return mark;
}

void CQ9TblConnection::ReleaseMark(uint64_t mark)
{
    Check(Q9TBLReleaseMark(m_handle, mark), "Release mark failed");
}

void CQ9TblConnection::UndoToMark(uint64_t mark)
{
    Check(Q9TBLUndoToMark(m_handle, mark), "Undo to mark failed");
}

Q9TblTable* CQ9TblConnection::OpenTableByIndex(uint32_t id)
{
    Q9TblTable* table = nullptr;
    Check(Q9TBLOpenTableByIndex(m_handle, id, &table));
    return table;
}

Q9DBConnection* CQ9TblConnection::GetDBConnection()
{
    Q9DBConnection* db = nullptr;
    Check(Q9TBLGetDBConnection(m_handle, &db));
    return db;
}

Q9DBScheme* CQ9TblConnection::GetSchemeFromConnection()
{
    Q9DBScheme* scheme = nullptr;
    Check(Q9TBLGetSchemeFromConnection(m_handle, &scheme));
    return scheme;
}

void CQ9TblConnection::FlushChanges()
{
    Check(Q9TBLFlushChanges(m_handle));
}

} // namespace tq4tbl
