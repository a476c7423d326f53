// The table engine: rows in memory, ordered indexes over them, an undo log
// for transactions and the write-through to the database. Used by Q9Tbl.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/q9sys/Q9SchemeImpl.h"
#include "platform/q9tbl/Q9DBImpl.h"
#include "platform/q9tbl/Q9Tbl.h"
#include "platform/q9tbl/Q9TblIdMap.h"
#include "platform/q9tbl/Q9TblIndex.h"
#include "platform/q9tbl/Q9TblSlotMap.h"

namespace q9tbl
{

// The rows of a table with their indexes, all in one arena; moved out whole
// by a truncate, and their memory released with them. `ids` holds the slot
// of every row by replID (index 0 is the unique index on replID): it changes
// with every insert and delete of a row and every undo of one.
struct Contents
{
    Contents(uint32_t recordSize, const std::vector<IndexSpec>& specs, uint32_t generation);
    Arena arena; // first: released after the rows and indexes that use it
    RowStore store;
    std::vector<std::unique_ptr<Index>> indexes;
    SlotMap ids;
    // Which of the table's contents these are (a truncate starts new ones).
    uint32_t generation;
    // Rows deleted under an undo step: out of every index, their slots kept
    // for the undo until the step is forgotten.
    uint64_t kept = 0;
    // Retired contents a walk may still read (Table::Retire), chained.
    std::unique_ptr<Contents> retiredNext;
};

enum class CacheType
{
    CacheOnly,
    WriteBack,
    NoCache
};

class Connection;

// An enumeration in progress on a table: what it needs when the callback
// changes the table.
struct EnumState
{
    uint32_t slot = 0; // the row handed to the callback
    bool inCallback = false;
    bool saved = false; // `copy` holds that row as it was
    std::vector<uint8_t> copy;
};

// One table of a connected connection.
class Table
{
public:
    Table(Connection* connection, uint32_t id, std::shared_ptr<const q9scheme::TableDef> def, CacheType cache,
          std::shared_ptr<q9db::Database> db);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const q9scheme::TableDef& Def() const { return *m_def; }
    // The table's position in the scheme.
    uint32_t Id() const { return m_id; }
    uint32_t RecordSize() const { return m_recordSize; }
    uint32_t IndexCount() const { return static_cast<uint32_t>(m_specs.size()); }
    CacheType Cache() const { return m_cache; }
    bool Alive() const { return m_alive; }
    uint64_t Count() const { return m_contents->store.Count() - m_contents->kept; }
    int64_t LastRevision() const { return m_lastRev; }
    // Changes with every change of the rows (see BeforeMutation); never the
    // same value for two states of any tables of the process.
    uint64_t ChangeStamp() const { return m_changeStamp; }
    // The word of the stamp; 0 once the table is dead (see Kill).
    const uint64_t* ChangeStampWord() const { return &m_changeStamp; }

    uint32_t Get(uint32_t index, void* record);
    uint32_t Insert(void* record);
    uint32_t Update(uint32_t index, const void* record);
    uint32_t Delete(uint32_t index, const void* record);
    uint32_t Enumerate(Q9TblTable* handle, uint32_t index, uint32_t flag, const void* low, const void* high,
                       Q9TBLEnumCallback callback, void* context);
    uint32_t Truncate();
    uint32_t ClearOldRev(int64_t bound);
    uint32_t RevisionOf(int64_t replId, int64_t* revision);
    // Reads the stored rows (WriteBack and NoCache tables).
    uint32_t Load();

    // Undo steps (a rollback, or an undo back to a mark), applied without
    // logging. Each notes the rows it gives back as changed, so that the
    // database follows them at the next write: outside a transaction a step
    // may undo a change already written (a write-through, a flush). None
    // takes memory: what it needs was kept when its step was logged (room
    // in the row store's free list, the id map and the maps of rows to
    // write; an index that would need a new node is built anew at the end
    // of the undo, see RebuildStale).
    void UndoInsert(int64_t replId);
    // The row is there: a row deleted since its update logged a step of
    // its own, undone first.
    void UndoUpdate(int64_t replId, const uint8_t* old);
    // A deleted row back from the slot its delete kept.
    void UndoDelete(uint32_t slot);
    void UndoTruncate(std::unique_ptr<Contents> old);
    // Frees the slot a delete kept, once its undo step is forgotten (when
    // the contents it belongs to are still the table's: truncated ones go
    // whole).
    void FreeKept(uint32_t slot, uint32_t generation);
    // Builds anew the indexes an undo left stale (Index::InsertForUndo).
    void RebuildStale();
    // An undo step of this table was logged (an insert, an update or a
    // delete): room for the id its undo notes for the database, in the map
    // of pending rows and, inside a transaction, in the transaction's.
    // Throws std::bad_alloc with nothing changed.
    void OweStep();
    // The table's steps are all forgotten: no room kept for them.
    void ForgetSteps();
    // Drops rows no longer the table's (a truncate's, once its undo step is
    // gone); a callback of a walk of the table may still read one of them,
    // so they are kept until the walks end.
    void Retire(std::unique_ptr<Contents> old);

    // Database side. Pending: changes made outside a transaction and not yet
    // written (WriteBack); transaction: changes of the open transaction.
    bool HasPending() const { return m_pendingTruncate || m_pendingAll || !m_pendingIds.Empty(); }
    bool HasTxnChanges() const { return m_txnTruncate || m_txnAll || !m_txnIds.Empty(); }
    // Writes the current state of every pending (and, with withTxn,
    // transaction) row. Runs inside the caller's savepoint.
    uint32_t Write(bool withTxn);
    // Prepares the statements Write runs, so that a write after it asks
    // SQLite for no statement (Q9DB_E_SQLITE when one cannot be prepared).
    uint32_t PrepareWrite();
    void ClearWritten(bool withTxn);
    void DropTxnChanges();
    // Drops the rows and marks the table disconnected.
    void Kill();

    // The connection's transaction began (or a write-through's): the
    // numbers of this moment. Its revision bounds what the transaction's
    // undo steps must keep; a rollback gives back what was handed out since
    // (GiveBackSinceTransactionStart).
    void NoteTransactionStart() { m_txnStart = Numbers{m_nextId, m_lastRev}; }
    // The connection's marks now number `depth`: the numbers of the moment
    // the new innermost one was set, or the outer ones' as they were.
    // Room for `depth` marks (NoteMark then takes no memory).
    void ReserveMark(size_t depth) { m_markStarts.reserve(depth); }
    void NoteMark(size_t depth)
    {
        if (depth > m_markStarts.size())
            m_markStarts.push_back(Numbers{m_nextId, m_lastRev});
        else
            m_markStarts.resize(depth);
    }
    // Once every step since the transaction began (or since the mark, the
    // `mark`-th open one, was set) is undone: the record number and the
    // revision handed out next are those of that moment again. The rows are
    // those of that moment, so no row holds a number given back; and a
    // change that is undone takes no number, so that a session that repeats
    // only the changes that stood (the replay of a journal whose failed
    // calls are not in it) numbers every row as this one did.
    void GiveBackSinceTransactionStart() { GiveBack(m_txnStart); }
    void GiveBackSinceMark(size_t mark) { GiveBack(m_markStarts[mark]); }

private:
    int32_t Find(uint32_t index, const uint8_t* key) const; // slot or -1
    int32_t FindById(int64_t replId) const;
    template <class Ix>
    uint32_t Walk(Ix& ix, uint32_t index, Q9TblTable* handle, bool ascending, bool eachColumn, const uint8_t* low,
                  const uint8_t* high, Q9TBLEnumCallback callback, void* context);
    // Whether an update of the stored row needs an undo step: while changes
    // are logged, unless the row was stamped after the innermost open
    // transaction or mark began. Such a row's state of that moment is in
    // the log already (its insert, or its first change since), and undoing
    // back to any open transaction or mark passes that step. An update that
    // moves a unique key logs its step all the same (see Update): the steps
    // of the rows that held that key are undone after it. (A delete logs
    // its step whenever changes are logged: see Delete.)
    bool NeedsUndoStep(const uint8_t* row) const;
    // Called before every change of the rows: saves the row a running
    // callback holds and takes a new change stamp.
    void BeforeMutation();
    void SaveEnumRows();
    // Moves the row's entry in the revision index (index 1) from revision
    // `from` to the new revision `to` in one step (BTreeIndex::MoveWordToEnd);
    // false when it cannot, nothing changed: the caller erases and inserts.
    bool MoveRevision(uint32_t slot, int64_t from, int64_t to)
    {
        return m_revWord && m_contents->indexes[1]->MoveWordToEnd(slot, from, to);
    }
    void InsertEntries(uint32_t slot);
    void EraseEntries(uint32_t slot);
    enum class Change
    {
        Insert,
        Update,
        Delete
    };
    // Notes a changed row for the database (a CacheOnly table has none).
    void MarkChanged(int64_t replId, Change change)
    {
        if (m_cache != CacheType::CacheOnly)
            MarkWritable(replId, change);
    }
    void MarkWritable(int64_t replId, Change change);
    // Room for MarkChanged to note the row of a change about to be made,
    // and with `logged` for the id of the undo step logged for it first
    // (OweStep keeps that room in the same map): the change then takes no
    // memory once its first row or entry has moved. Throws std::bad_alloc
    // with nothing changed.
    void ReserveChanged(bool logged)
    {
        if (m_cache != CacheType::CacheOnly)
            ReserveWritable(logged ? 2 : 1);
    }
    // Room for `ids` more in the map MarkWritable notes rows in now.
    void ReserveWritable(size_t ids);
    // The same for `count` deletes in a row, each with the step it logs
    // while changes are logged (ClearOldRev): the deletes then take no
    // memory at all.
    void ReserveDeletes(size_t count);
    void MarkTruncated();
    // Notes a row an undo step gives back: its room was kept (OweStep).
    void MarkGivenBack(int64_t replId);
    std::unique_ptr<Contents> NewContents() const;
    uint32_t Step(sqlite3_stmt** stmt, const std::string& sql, int64_t id, const uint8_t* row);

    Connection* m_connection;
    uint32_t m_id;
    std::shared_ptr<const q9scheme::TableDef> m_def;
    CacheType m_cache;
    std::shared_ptr<q9db::Database> m_db;
    uint32_t m_recordSize;
    std::vector<IndexSpec> m_specs;
    std::unique_ptr<Contents> m_contents;
    mutable uint32_t m_generations = 0;
    // The record number the next insert without one takes, and the last
    // revision stamped.
    int64_t m_nextId = 1;
    int64_t m_lastRev = 0;
    // Both as they stood when the open transaction and each open mark of
    // the connection began: what an undo gives back, and the revisions that
    // bound the undo steps (NeedsUndoStep).
    struct Numbers
    {
        int64_t nextId;
        int64_t lastRev;
    };
    Numbers m_txnStart{1, 0};
    std::vector<Numbers> m_markStarts;
    void GiveBack(const Numbers& at)
    {
        m_nextId = at.nextId;
        m_lastRev = at.lastRev;
    }
    uint64_t m_changeStamp;
    bool m_alive = true;

    // Pending rows by replID; true for a row inserted since the last write,
    // which the database has never held.
    IdMap m_pendingIds;
    bool m_pendingTruncate = false;
    IdMap m_txnIds; // flags unused
    bool m_txnTruncate = false;
    // Every row is to be written (an undone truncate gave them back).
    bool m_pendingAll = false;
    bool m_txnAll = false;
    // The logged steps whose undo notes an id (OweStep): all of them, and
    // those logged inside the open transaction.
    size_t m_owedPending = 0;
    size_t m_owedTxn = 0;

    std::vector<EnumState*> m_enums;
    std::unique_ptr<Contents> m_retired; // kept while enumerations run (a chain)
    std::vector<uint8_t> m_scratch;
    std::vector<char> m_moved;
    // The bytes (offset, size) of every key column of indexes 2 and up,
    // merged: an update that leaves them all as they were moves no key but
    // the revision.
    std::vector<std::pair<uint32_t, uint32_t>> m_keyBytes;
    // Every span of m_keyBytes lies past replID and replRev (the first
    // kStampBytes bytes of a row).
    static constexpr uint32_t kStampBytes = 16;
    bool m_keysPastStamps = false;
    // Index 1 is the word key on replRev (the revision index of every
    // table of a scheme).
    bool m_revWord = false;
    // a and b hold the same bytes in every span of m_keyBytes.
    bool SameKeyBytes(const uint8_t* a, const uint8_t* b) const;

    std::string m_quoted;
    // The statements' texts, made once: a write after an undo takes no
    // memory of this process.
    std::string m_sqlUpsert;
    std::string m_sqlDelete;
    std::string m_sqlDeleteAll;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;
};

// One undo step of a transaction or a mark, two words that cost no
// allocation of their own: an update's replaced row lies in the
// connection's buffer of undo bytes, a deleted row stays in its slot, and
// the rows a truncate took are kept by the connection. Steps are undone
// last first, so the row of an update step is the last one in the undo
// bytes, and the rows of a truncate step the last kept contents.
struct UndoEntry
{
    enum Kind : uint8_t
    {
        Insert,
        Update,
        Delete,
        Truncate
    };
    // Insert, Update: the row's replID; Delete: the kept slot (low word)
    // and the generation of the contents it belongs to (high word).
    uint64_t value;
    uint32_t table; // Table::Id
    Kind kind;

    static UndoEntry OfDelete(uint32_t table, uint32_t slot, uint32_t generation)
    {
        return UndoEntry{(uint64_t{generation} << 32) | slot, table, Delete};
    }
    uint32_t Slot() const { return static_cast<uint32_t>(value); }
    uint32_t Generation() const { return static_cast<uint32_t>(value >> 32); }
};
static_assert(sizeof(UndoEntry) == 16, "two words a step");

// The undo steps, oldest first, in blocks that stay with the connection
// from one transaction or mark to the next: the log grows without moving
// what it holds, and once it has been as long it takes no memory at all.
class UndoLog
{
public:
    size_t Size() const { return m_size; }
    UndoEntry& operator[](size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
    UndoEntry& Back() { return (*this)[m_size - 1]; }
    // Throws std::bad_alloc with nothing changed.
    void Push(const UndoEntry& e)
    {
        Reserve();
        (*this)[m_size++] = e;
    }
    // Room for `count` more steps; throws std::bad_alloc, the blocks added
    // before kept.
    void Reserve(size_t count = 1)
    {
        while (m_size + count > m_blocks.size() * kBlock)
            AddBlock();
    }
    void Pop() { --m_size; }
    void Clear() { m_size = 0; }

private:
    static constexpr size_t kBlock = 4096; // steps: 64 KiB
    void AddBlock()
    {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.emplace_back(new UndoEntry[kBlock]);
    }
    std::vector<std::unique_ptr<UndoEntry[]>> m_blocks;
    size_t m_size = 0;
};

// The state behind a table connection.
class Connection
{
public:
    explicit Connection(std::string backend) : m_backend(std::move(backend)) {}
    ~Connection();

    bool Connected() const { return m_connected; }
    uint32_t Connect(std::shared_ptr<const q9scheme::SchemeDef> scheme, const char* connectionString);
    uint32_t Disconnect();
    uint32_t Flush();
    uint32_t Begin();
    // Takes beforehand what a commit of the open transaction needs of its
    // own: the statements of every table it writes are prepared (the room
    // for the list of those tables is kept from Connect on). A commit after
    // it takes no memory of this library, and fails only where the
    // database's write fails. Nothing else changes.
    uint32_t PrepareCommit();
    // All or nothing: the tables' changes are written in one savepoint;
    // when that fails (Q9DB_E_SQLITE) the transaction stays open with
    // nothing changed, and once it succeeded nothing after it can fail
    // (clearing what was written and the undo steps takes no memory).
    uint32_t Commit();
    // Undoes the transaction's changes, and gives back the record numbers
    // and revisions it handed out.
    uint32_t Rollback();
    bool InTransaction() const { return m_inTxn; }

    // Marks (Q9TBLSetMark): a point to come back to, inside a transaction or
    // outside one, nested. A mark is its depth among the open marks.
    size_t SetMark();
    // Undoes every change since the mark and ends it (with any mark set
    // after it); the record numbers and revisions handed out since are
    // handed out again. Outside a transaction the rows of NoCache tables it
    // gave back are written through at once: Q9DB_E_SQLITE when that write
    // failed, the undo done and the rows pending for the next flush point.
    // A mark set before the open transaction began: Q9TBL_E_IN_TRANSACTION.
    uint32_t UndoToMark(size_t mark);
    // Ends the mark and keeps its changes (an outer mark or the open
    // transaction can still undo them).
    uint32_t ReleaseMark(size_t mark);
    bool Marked() const { return !m_marks.empty(); }

    // Changes are logged for undo while a transaction or a mark is open.
    bool Logging() const { return m_inTxn || !m_marks.empty(); }
    // The undo steps of an insert, an update (with the row as it stood), a
    // delete (with the slot it keeps) and a truncate (with the rows it took).
    // Each throws std::bad_alloc with nothing logged.
    void LogInsert(Table* table, int64_t replId)
    {
        Log(table, UndoEntry{static_cast<uint64_t>(replId), table->Id(), UndoEntry::Insert});
    }
    void LogUpdate(Table* table, int64_t replId, const uint8_t* row, uint32_t recordSize);
    void LogDelete(Table* table, uint32_t slot, uint32_t generation)
    {
        Log(table, UndoEntry::OfDelete(table->Id(), slot, generation));
    }
    // Room for a truncate's step first, so that logging it cannot fail once
    // the rows are taken.
    void ReserveTruncateStep();
    // Room for `count` steps more, so that logging them takes no memory for
    // the log itself. Throws std::bad_alloc with nothing logged.
    void ReserveSteps(size_t count) { m_undo.Reserve(count); }
    void LogTruncate(Table* table, std::unique_ptr<Contents> old);

    // Runs a change of a table, making it atomic with its database write when
    // the table writes through (NoCache outside a transaction).
    template <class Op>
    uint32_t Change(Table* table, Op op);

    std::shared_ptr<Table> TableAt(uint32_t id) const { return id < m_tables.size() ? m_tables[id] : nullptr; }
    const std::shared_ptr<const q9scheme::SchemeDef>& Scheme() const { return m_scheme; }
    const std::shared_ptr<q9db::Database>& Db() const { return m_db; }
    uint32_t options = 0;

    // Writes the tables' changes in one savepoint.
    uint32_t WriteTables(const std::vector<Table*>& tables, bool withTxn);

private:
    // Logs a step of an insert, an update or a delete with the room its
    // undo needs (Table::OweStep).
    void Log(Table* table, const UndoEntry& e)
    {
        m_undo.Push(e);
        try
        {
            table->OweStep();
        }
        catch (...)
        {
            m_undo.Pop();
            throw;
        }
    }
    // Applies the undo steps from the last back to `from`, newest first,
    // each taken off the log as it is applied, so that an undo that stops
    // (a std::bad_alloc, which the room kept for each step rules out)
    // applies none twice when called again; the indexes it left stale are
    // built anew before it returns or throws. Takes no memory.
    void UndoSteps(size_t from);
    // Every table's stale indexes built anew.
    void RebuildStale();
    // Forgets every undo step: their changes stand.
    void ClearUndo();
    // Forgets the steps that no transaction or mark can undo any more.
    void ClearUndoWhenUnused()
    {
        if (!Logging())
            ClearUndo();
    }

    std::string m_backend;
    bool m_connected = false;
    std::shared_ptr<const q9scheme::SchemeDef> m_scheme;
    std::shared_ptr<q9db::Database> m_db;
    std::vector<std::shared_ptr<Table>> m_tables;
    bool m_inTxn = false;
    // The undo steps of the open transaction and marks, oldest first; the
    // transaction's own begin at m_txnStart (steps before it belong to marks
    // set before the transaction began).
    UndoLog m_undo;
    size_t m_txnStart = 0;
    // The number of marks open when the transaction began.
    size_t m_txnMarks = 0;
    // The rows of the update steps, and the rows the truncates took; kept
    // (with their capacity) from one transaction or mark to the next.
    std::vector<uint8_t> m_undoBytes;
    std::vector<std::unique_ptr<Contents>> m_undoContents;
    // The open marks: the number of undo steps when each was set, innermost
    // last.
    std::vector<size_t> m_marks;
    // The NoCache tables an undo writes back through, and the tables a
    // commit writes (room for every table in each).
    std::vector<Table*> m_written;
    std::vector<Table*> m_dirty;
};

template <class Op>
uint32_t Connection::Change(Table* table, Op op)
{
    if (table->Cache() != CacheType::NoCache || m_inTxn)
        return op();
    // Write through: a one-change transaction committed at once. Its undo
    // step stays while a mark is open, to undo the change in memory and
    // in the database. A change whose write fails is undone, the record
    // number and revision it took given back.
    const size_t start = m_undo.Size();
    m_inTxn = true;
    table->NoteTransactionStart();
    uint32_t st;
    try
    {
        st = op();
        if (st == 0)
            st = WriteTables({table}, true);
    }
    catch (...)
    {
        UndoSteps(start);
        table->GiveBackSinceTransactionStart();
        table->DropTxnChanges();
        m_inTxn = false;
        throw;
    }
    if (st == 0)
    {
        table->ClearWritten(true);
        m_inTxn = false;
        ClearUndoWhenUnused();
        return 0;
    }
    UndoSteps(start);
    table->GiveBackSinceTransactionStart();
    table->DropTxnChanges();
    m_inTxn = false;
    return st;
}

} // namespace q9tbl
