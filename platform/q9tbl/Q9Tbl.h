// Table library: in-memory tables with ordered indexes over the scheme of a
// connection (platform/q9sys/Q9Scheme.h), with a database behind them
// (platform/q9tbl/Q9DB.h).
//
// Connections. Q9TBLCreateConnection takes the name of a storage back-end:
// "q9isam64.dll", "q9isamcache64.dll" or "q9isamsharedmem64.dll" (ASCII case
// ignored); any other name gives Q9TBL_E_UNKNOWN_BACKEND. All three behave
// alike here. Q9TBLConnect binds the connection to a scheme (the connection
// keeps its own copy; the scheme handle may be freed afterwards) and opens the
// database of the connection string (see Q9DB.h). It checks every table's
// storage settings: "cache_type" must be "CacheOnly", "WriteBack" or
// "NoCache" and "isamsm_type" "MemoryOnly", "Common" or "WriteOnly" (exact
// texts), else Q9TBL_E_BAD_STORAGE_TYPE and the connection stays unconnected.
// The isamsm type and the options word (Q9TBLSetOptions) are accepted and
// kept but have no effect here.
//
// Records are raw buffers of the table's record size, laid out by the scheme.
// Every record starts with replID, replRev and replAct (signed 64-bit).
//
// Row identity and revisions (per table):
//   - An insert with replID 0 gets the table's next id: 1, 2, 3, ... after
//     the table is created, never reused after a delete or a truncate. A
//     non-zero replID is kept and moves the next id past it.
//   - Every insert and every update stamps the next revision of the table
//     into replRev, whatever the record holds. Insert writes replID and
//     replRev back into the caller's record (hence a writable record).
//   - An undo (a rollback, an undo to a mark, a write-through that fails)
//     gives back the ids and revisions handed out since the point it goes
//     back to, with the rows that hold them: the next insert takes them
//     again, as if the undone changes had never been made.
//   - Update finds its row by the given index and key and keeps the row's
//     replID; replRev is stamped anew.
//
// Indexes. The index number is the position in the table's index list; 0 is
// the unique index on replID, 1 the unique one on replRev. Column order:
//   integers signed or unsigned by type; f as double (NaN lowest, -0 = +0);
//   t field by field (year, month, day, hour, minute, second, milliseconds;
//   the spare byte is ignored); cN as unsigned bytes up to the NUL or the
//   field's N + 1 bytes (so a key of 0xFF bytes is above every text); dP.S
//   by value across formats (NaN lowest); bN by bytes. "desc" reverses a
//   column. Rows with equal keys on a non-unique index come in replID order.
//   Unique indexes are checked before anything changes: a duplicate gives
//   Q9TBL_E_DUPLICATE and changes nothing.
//   Key records: a record whose fields of the index hold the key; other
//   fields are ignored. With several rows on a non-unique key, GetRec,
//   UpdateRecord and DeleteRecord take the first in index order (smallest
//   replID).
//
// Not found: Q9TBL_E_NOT_FOUND (0x8006) on a unique index,
// Q9TBL_E_NO_RECORD (0x8010) on a non-unique one.
//
// Storage settings (the table's "cache_type"):
//   CacheOnly  rows live only in memory; the database is never written.
//   WriteBack  changes reach the database at commit, or, outside a
//              transaction, at the next flush point: Q9TBLCloseTable,
//              Q9TBLFlushChanges, Q9TBLDisconnect, Q9TBLFreeConnection, or
//              the next commit.
//   NoCache    changes reach the database at once outside a transaction and
//              at commit inside one.
// Reads always come from memory (this process is the only writer). A
// rollback writes nothing to the database. Q9TBLLoadTable reads the stored
// rows of a WriteBack or NoCache table from the database (a CacheOnly table
// is never read). When a database write fails the operation or commit gives
// Q9DB_E_SQLITE, the database is left as before it, and, for a commit, the
// transaction stays open (a rollback can follow).
//
// Transactions: one per connection over all its tables, with an undo log
// (truncates and old-revision clears included; see also the marks below). Begin while one is open:
// Q9TBL_E_TRANSACTION_OPEN (0x802C); commit or rollback without one:
// Q9TBL_E_COMMIT_NO_TRANSACTION (0x8011), Q9TBL_E_ROLLBACK_NO_TRANSACTION
// (0x8013). Disconnecting with a transaction open rolls it back.
//
// Enumeration: the callback gets the table handle (as the platform argument),
// a pointer to the stored record (valid during the call only) and the
// caller's context. 0 continues; any other result stops the enumeration,
// which returns it (callers return Q9TBL_ENUM_STOP, 12, to stop). A callback
// may change the table it enumerates: the walk then goes on from the first
// row after the last one delivered, in the table as it now stands, so no row
// is delivered twice unless its key moved past the walk; nothing crashes.
//
// Handles: every call on a null handle or a handle of another kind gives
// Q9TBL_E_BAD_HANDLE; calls on a table whose connection has been
// disconnected give Q9TBL_E_NOT_CONNECTED. Not thread-safe: one thread uses
// a connection and its tables at a time.
#pragma once

#include <cstdint>

#include "platform/q9sys/Q9Scheme.h"
#include "platform/q9tbl/Q9DB.h"

struct Q9TblConnection; // opaque
struct Q9TblTable;      // opaque: an open table of a connection

// Enumeration callback: (platform argument, record, context) -> 0 to go on.
typedef uint32_t (*Q9TBLEnumCallback)(void* platformArgument, const void* record, void* context);

// Enumeration flags: ASC or DESC, optionally with EACH_COLUMN.
enum : uint32_t
{
    Q9TBL_ENUM_ASC = 0,  // index order
    Q9TBL_ENUM_DESC = 1, // reverse index order
    // The bounds hold column by column: a row is delivered only when each
    // key column lies between the low and the high bound's values of that
    // column (a subset of the rows between the bounds taken as whole keys,
    // e.g. several owners' rows of some types only). The rows left out are
    // passed over by their index entries alone.
    Q9TBL_ENUM_EACH_COLUMN = 0x10,
};

// Start and stop the library. Counted like Q9DBStartup/Q9DBCleanup: a second
// Startup without a Cleanup succeeds; Cleanup without a Startup gives
// Q9TBL_E_NOT_STARTED. No other call checks the count (connections are
// created before the library is started).
uint32_t Q9TBLStartup();
uint32_t Q9TBLCleanup();

// --- Connections -------------------------------------------------------------

uint32_t Q9TBLCreateConnection(const char* backend, Q9TblConnection** out);
// A second handle on the same connection; the connection ends when the last
// handle is freed.
uint32_t Q9TBLDuplicateConnectionHandle(Q9TblConnection* connection, Q9TblConnection** out);
// Frees a handle (null accepted). Freeing the last handle of a connected
// connection disconnects it first (as Q9TBLDisconnect; a failing flush is
// not reported).
uint32_t Q9TBLFreeConnection(Q9TblConnection* connection);

// Binds the scheme and opens the database (see above). Q9TBL_E_CONNECTED when
// already connected.
uint32_t Q9TBLConnect(Q9TblConnection* connection, Q9DBScheme* scheme, const char* connectionString);
// Rolls back an open transaction, flushes pending WriteBack changes, drops
// the rows held in memory and closes the database. When the flush fails the
// result is Q9DB_E_SQLITE and the connection stays connected (nothing is
// lost; the call can be repeated). Tables still open stay valid handles that
// answer Q9TBL_E_NOT_CONNECTED until closed.
uint32_t Q9TBLDisconnect(Q9TblConnection* connection);

// The options word: kept, no effect.
uint32_t Q9TBLSetOptions(Q9TblConnection* connection, uint32_t options);
uint32_t Q9TBLGetOptions(Q9TblConnection* connection, uint32_t* options);

// A database handle on the connection's database (the same database, shared;
// the caller frees it with Q9DBFreeConnection). Q9TBL_E_NOT_CONNECTED before
// Q9TBLConnect.
uint32_t Q9TBLGetDBConnection(Q9TblConnection* connection, Q9DBConnection** out);
// A new handle on the connection's scheme (freed with Q9SchemeFreeScheme).
uint32_t Q9TBLGetSchemeFromConnection(Q9TblConnection* connection, Q9DBScheme** out);

// Writes pending WriteBack changes of every table; Q9TBL_E_IN_TRANSACTION
// inside a transaction.
uint32_t Q9TBLFlushChanges(Q9TblConnection* connection);

// One transaction over all tables of the connection (see above).
uint32_t Q9TBLBeginTransaction(Q9TblConnection* connection);
uint32_t Q9TBLCommit(Q9TblConnection* connection);
uint32_t Q9TBLRollback(Q9TblConnection* connection);
// Takes beforehand what a commit of the open transaction needs (the
// statements of the tables it writes), changing nothing else: a Q9TBLCommit
// after it takes no memory of this library and fails only where the
// database's write fails (Q9DB_E_SQLITE, the transaction open as it was).
// Two schemes committed one after the other prepare both first. Its
// failures: Q9TBL_E_COMMIT_NO_TRANSACTION, Q9DB_E_SQLITE (a statement that
// SQLite cannot prepare), Q9TBL_E_NO_MEMORY, Q9TBL_E_BAD_HANDLE.
uint32_t Q9TBLPrepareCommit(Q9TblConnection* connection);

// Marks: a point in the changes of every table of the connection to come
// back to, inside a transaction or outside one, so that an operation that
// fails halfway can take back what it wrote. Marks nest; each is ended by
// Q9TBLReleaseMark (its changes stand, as far as the open transaction and
// any outer mark are concerned) or by Q9TBLUndoToMark (every change since
// it is undone, as a rollback undoes it, and the mark and any set after it
// end). While a mark is open every change is logged for undo, as inside a
// transaction. Outside a transaction an undo also reaches the database:
// the rows given back are written at the next flush point (WriteBack) or
// at once (NoCache: when that write fails the result is Q9DB_E_SQLITE, the
// undo done and the rows pending for the next flush point). A rollback
// undoes only the transaction's own changes and ends the marks set inside
// it; an undo to a mark set before the open transaction began is refused
// (Q9TBL_E_IN_TRANSACTION: roll the transaction back first); a mark set
// before it and released inside it no longer counts as set before it (a
// mark set next is the transaction's own); a commit inside a mark keeps
// what the mark needs to undo it. Q9TBLLoadTable is refused while a mark is
// open (Q9TBL_E_IN_TRANSACTION): a load cannot be undone. A mark that is
// not open (or, for Q9TBLReleaseMark, not the innermost) gives
// Q9TBL_E_BAD_ARG.
//
// An undo takes no memory: every change logged for undo keeps, as its step
// is logged, the room its undo needs (without it the change fails with
// Q9TBL_E_NO_MEMORY before it is made). So Q9TBLUndoToMark and
// Q9TBLRollback undo in memory whatever happens. Their results:
//   0                       done: the rows, the next id and the last
//                           revision are as they stood at the mark (the
//                           transaction's begin), the mark and those set
//                           after it ended (the transaction ended).
//   Q9DB_E_SQLITE           (Q9TBLUndoToMark outside a transaction) done in
//                           memory, and the mark ended, as for 0; writing a
//                           NoCache table's rows back through failed: they
//                           stay pending for the next flush point.
//   Q9TBL_E_NO_MEMORY       the undo stopped in memory: not expected, as no
//                           undo step takes memory (it would be a fault of
//                           this library). The rows may be part way back
//                           and the mark (the transaction) stays open; each
//                           step leaves the log as it is applied, so none is
//                           ever applied twice. The caller treats the
//                           connection as failed.
//   Q9TBL_E_BAD_ARG, Q9TBL_E_IN_TRANSACTION, Q9TBL_E_ROLLBACK_NO_TRANSACTION,
//   Q9TBL_E_BAD_HANDLE      refused: nothing changed.
uint32_t Q9TBLSetMark(Q9TblConnection* connection, uint64_t* mark);
uint32_t Q9TBLReleaseMark(Q9TblConnection* connection, uint64_t mark);
uint32_t Q9TBLUndoToMark(Q9TblConnection* connection, uint64_t mark);

// --- Tables -------------------------------------------------------------------

// Opens table `id` (its position in the scheme). Every open of one id reaches
// the same rows. Q9TBL_E_BAD_TABLE_ID when id is out of range.
uint32_t Q9TBLOpenTableByIndex(Q9TblConnection* connection, uint32_t id, Q9TblTable** out);
// Replaces the rows in memory with the rows stored in the database (WriteBack
// and NoCache tables; pending changes are flushed first). A CacheOnly table
// keeps its rows. Q9DB_E_NO_TABLE when the database lacks the table,
// Q9DB_E_BAD_RECORD for a stored record of the wrong size,
// Q9TBL_E_DUPLICATE when stored rows break a unique index (the table is then
// left empty), Q9TBL_E_IN_TRANSACTION inside a transaction.
uint32_t Q9TBLLoadTable(Q9TblTable* table);
// Flushes pending WriteBack changes of the table (outside a transaction) and
// frees the handle (null accepted). The handle is freed even when the flush
// fails; the changes then stay pending for the next flush point.
uint32_t Q9TBLCloseTable(Q9TblTable* table);

// Record size and number of rows.
uint32_t Q9TBLGetRecordSize(Q9TblTable* table, uint32_t* size);
uint32_t Q9TBLGetRecordCount(Q9TblTable* table, uint64_t* count);

// Reads the row whose key on `index` equals the key in `record` into
// `record` (the whole record). Not found: 0x8006 / 0x8010, record untouched.
uint32_t Q9TBLGetRec(Q9TblTable* table, uint32_t index, void* record);
// Inserts a row (see "Row identity"); replID and replRev are written back.
uint32_t Q9TBLInsertRecord(Q9TblTable* table, void* record);
// Replaces the row whose key on `index` equals the key in `record` with
// `record`, keeping the row's replID and stamping a new replRev.
uint32_t Q9TBLUpdateRecord(Q9TblTable* table, uint32_t index, const void* record);
// Deletes the row whose key on `index` equals the key in `record`.
uint32_t Q9TBLDeleteRecord(Q9TblTable* table, uint32_t index, const void* record);

// Calls `callback` per row in index order (flag Q9TBL_ENUM_ASC) or reverse
// (Q9TBL_ENUM_DESC). With `low` and/or `high` key records only rows with
// low <= key <= high are delivered (either bound may be null: open at that
// end). The bounds compare values column by column in ascending value order,
// whatever a column's direction in the index. With Q9TBL_ENUM_EACH_COLUMN
// added to the flag, low <= column <= high must hold for every key column
// alone. Any other flag gives Q9TBL_E_BAD_ARG. Returns 0 when all rows were
// seen, or the first non-zero callback result.
uint32_t Q9TBLEnumRecs(Q9TblTable* table, uint32_t index, uint32_t flag, const void* low, const void* high,
                       Q9TBLEnumCallback callback, void* context);

// Deletes every row (logged for rollback inside a transaction).
uint32_t Q9TBLTruncateTable(Q9TblTable* table);
// With replID 0: the table's latest revision (the last replRev stamped; 0
// when none was). With a non-zero replID: that row's replRev, or
// Q9TBL_E_NOT_FOUND.
uint32_t Q9TBLGetLatestTableIdRevision(Q9TblTable* table, int64_t replID, int64_t* revision);
// Deletes every row whose replRev is below `bound`.
uint32_t Q9TBLClearOldRev(Q9TblTable* table, int64_t bound);

// The table's change stamp: a value that changes with every change of its
// rows, by any road (insert, update, delete, truncate, old-revision clear,
// load, the undo steps of a rollback, a disconnect), and that no other
// state of this or any other table of the process ever had. A reader that
// noted it can tell that the rows it read are still as they were. (A failed
// insert or update may change it too.)
uint32_t Q9TBLGetChangeStamp(Q9TblTable* table, uint64_t* stamp);
// The word that holds the table's change stamp, for a reader that compares
// stamps often: it reads what Q9TBLGetChangeStamp gives while the table's
// connection stands, and 0 (never a stamp) from its disconnect on, when
// Q9TBLGetChangeStamp fails. Valid until the table is closed.
uint32_t Q9TBLGetChangeStampWord(Q9TblTable* table, const uint64_t** word);
