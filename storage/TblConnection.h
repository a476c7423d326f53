// The table-library connection of one scheme, with its one level of
// transaction.
//
// A connection is created on a storage back-end ("q9isam64.dll",
// "q9isamcache64.dll" or "q9isamsharedmem64.dll"), connected once to its
// scheme and to the database behind it (connection string
// "<driver>;<options>;<database>", by default "q9dbsqlite64.dll;;:memory:"),
// used to open tables by id for the table factories, disconnected at
// shutdown and freed when destroyed. Failures are tq4base::CQ9Error with the
// library's code.
//
// Transactions: one at a time per connection, over all its tables. Begin
// while one is open throws "Begin transaction failed" with code 0x802C;
// Commit and Rollback without one throw "Commit failed" (0x8011) and
// "Rollback failed" (0x8013). The state changes only after the library call
// succeeded, so a refused Commit leaves the transaction open for a Rollback.
#pragma once

#include <cstdint>
#include <string>

#include "base/DateTime.h"
#include "base/Handle.h"
#include "platform/q9tbl/Q9Tbl.h"

namespace tq4db
{
class CQ9Scheme;
}

namespace tq4tbl
{

// Codes of the transaction rules.
constexpr uint32_t kTransactionOpen = 0x802C;
constexpr uint32_t kCommitNoTransaction = 0x8011;
constexpr uint32_t kRollbackNoTransaction = 0x8013;

class CQ9TblConnection : public tq4base::CHandle<Q9TblConnection*, Q9TBLFreeConnection>
{
public:
    // No connection yet.
    CQ9TblConnection();
    // Creates the connection on the named back-end (see Create).
    explicit CQ9TblConnection(const std::string& backend);
    // A second handle on the same library connection (the depth and begin
    // time are copied with it).
    CQ9TblConnection(const CQ9TblConnection& other);
    CQ9TblConnection& operator=(const CQ9TblConnection& other);
    // Frees the connection when one is held (without a disconnect first).
    ~CQ9TblConnection() override;

    // Frees a held connection and creates a new one on the back-end; throws
    // "Create connection failed (<backend>)" with the library's code.
    void Create(std::string backend);

    void Connect(const tq4db::CQ9Scheme& scheme, const std::string& databaseConnectionString);
    // Ends an open transaction (the library rolls it back), even when the
    // disconnect itself fails; throws "Disconnect failed".
    void Disconnect();

    // The options word (kept by the library, no effect). Throw "Set options
    // failed" / "Get options failed".
    void SetOptions(uint32_t options);
    uint32_t GetOptions();

    void BeginTransaction();
    void Commit();
    void Rollback();
    // Takes beforehand what Commit needs (Q9TBLPrepareCommit), so that the
    // Commit after it can fail only where the database's write fails.
    // Throws "Commit failed" as Commit does; nothing changes.
    void PrepareCommit();
    // The library's marks (Q9TBLSetMark): a point to undo back to, inside or
    // outside a transaction. Throw "Set mark failed", "Release mark failed"
    // and "Undo to mark failed" with the library's code.
    uint64_t SetMark();
    void ReleaseMark(uint64_t mark);
    void UndoToMark(uint64_t mark);
    // 1 while a transaction is open, else 0.
    uint32_t GetDepth() const { return m_depth; }
    // When the last transaction began (the default date-time before).
    const CQ9DateTime& GetBeginTime() const { return m_beginTime; }

    // Opens table `id` of the scheme (not loaded yet: the factories load it).
    Q9TblTable* OpenTableByIndex(uint32_t id);

    // A database handle on the connection's database; the caller frees it
    // (normally by holding it in a tq4db::CQ9SQLiteConnection).
    Q9DBConnection* GetDBConnection();
    // A new handle on the connection's scheme; the caller frees it.
    Q9DBScheme* GetSchemeFromConnection();
    // Writes pending WriteBack changes of every table.
    void FlushChanges();

private:
    uint32_t m_depth = 0;
    CQ9DateTime m_beginTime;
};

} // namespace tq4tbl
