// Database library: the database behind the table library (platform/q9tbl/Q9Tbl.h).
//
// Connection string: "<driver>;<options>;<database>".
//   - driver: "q9dbsqlite64.dll" (compared without regard to ASCII case) is
//     SQLite; every other name, "q9dbodbc64.dll" included, is refused with
//     Q9DB_E_UNKNOWN_DRIVER. Nothing is ever loaded by name.
//   - options: accepted and ignored.
//   - database: ":memory:" (a private in-memory database per connection) or
//     the path of a database file, created when missing. The text after the
//     second ';' is the path as it stands (it may itself hold ';'); it is
//     never read as a URI.
// Default used by the system: "q9dbsqlite64.dll;;:memory:".
//
// Tables: each table of a scheme is a real SQLite table named after the
// table, with the columns "replID" (INTEGER PRIMARY KEY), "replRev" and
// "record" (the raw record bytes). Identifiers are quoted and values bound;
// no text of a caller is ever spliced into SQL. Table names are not
// qualified by scheme: two schemes sharing one database file must not have
// tables of the same name.
//
// Every call returns a u32 status, 0 on success; texts of the codes are in
// platform/q9sys/Q9Err.cpp. A null handle or a handle of another kind gives
// Q9DB_E_BAD_HANDLE.
#pragma once

#include <cstdint>

#include "platform/q9sys/Q9Scheme.h"

struct Q9DBConnection; // opaque

// --- Status codes of the table and database libraries ----------------------------
// One list for both libraries (Q9Tbl.h includes this header).
enum : uint32_t
{
    Q9TBL_OK = 0,
    Q9TBL_ENUM_STOP = 12,       // enumeration stopped by its callback
    Q9DB_E_BAD_HANDLE = 0x8001, // null handle or a handle of another kind
    Q9TBL_E_BAD_HANDLE = 0x8001,
    Q9DB_E_BAD_ARG = 0x8002, // null pointer argument or bad flag value
    Q9TBL_E_BAD_ARG = 0x8002,
    Q9DB_E_NO_TABLE = 0x8003,          // the database has no such table
    Q9DB_E_TABLE_EXISTS = 0x8004,      // the database has the table already
    Q9TBL_E_DUPLICATE = 0x8005,        // a unique index already holds the key
    Q9TBL_E_NOT_FOUND = 0x8006,        // no record with the key (unique index)
    Q9TBL_E_BAD_INDEX = 0x8007,        // index number out of range
    Q9TBL_E_BAD_TABLE_ID = 0x8008,     // table id out of range
    Q9TBL_E_UNKNOWN_BACKEND = 0x8009,  // back-end name is none of the three
    Q9DB_E_UNKNOWN_DRIVER = 0x800A,    // driver name is not the SQLite driver
    Q9DB_E_BAD_CONNSTR = 0x800B,       // connection string malformed
    Q9TBL_E_BAD_STORAGE_TYPE = 0x800C, // cache_type or isamsm_type is no known text
    Q9TBL_E_NOT_CONNECTED = 0x800D,    // connection not connected (or disconnected)
    Q9TBL_E_CONNECTED = 0x800E,        // connection already connected
    Q9DB_E_NOT_CONNECTED = 0x800D,
    Q9DB_E_CONNECTED = 0x800E,
    Q9DB_E_SQLITE = 0x800F,                   // the database reported an error
    Q9TBL_E_NO_RECORD = 0x8010,               // no record with the key (non-unique index)
    Q9TBL_E_COMMIT_NO_TRANSACTION = 0x8011,   // commit without an open transaction
    Q9TBL_E_IN_TRANSACTION = 0x8012,          // not allowed while a transaction is open
    Q9TBL_E_ROLLBACK_NO_TRANSACTION = 0x8013, // rollback without an open transaction
    Q9TBL_E_NOT_STARTED = 0x8018,             // cleanup without a matching startup
    Q9DB_E_NOT_STARTED = 0x8018,
    Q9DB_E_BAD_RECORD = 0x8019, // a stored record has the wrong size
    Q9TBL_E_NO_MEMORY = 0x801A, // out of memory
    Q9DB_E_NO_MEMORY = 0x801A,
    Q9TBL_E_TRANSACTION_OPEN = 0x802C, // begin while a transaction is open
    Q9DB_E_COMMIT_NO_TRANSACTION = 0x8011,
    Q9DB_E_ROLLBACK_NO_TRANSACTION = 0x8013,
    Q9DB_E_TRANSACTION_OPEN = 0x802C,
};

// Start and stop the library. Counted: every Startup needs one Cleanup; a
// second Startup without a Cleanup succeeds. Cleanup without a Startup gives
// Q9DB_E_NOT_STARTED. The library keeps no other process-wide state, so the
// other calls do not check the count.
uint32_t Q9DBStartup();
uint32_t Q9DBCleanup();

// A new, unconnected connection for the driver (see above). *out is null on failure.
uint32_t Q9DBCreateConnection(const char* driver, Q9DBConnection** out);
// Frees a connection (null accepted). A connection still connected is
// disconnected first; an open database transaction is rolled back.
uint32_t Q9DBFreeConnection(Q9DBConnection* connection);

// Opens the database of the connection string. The scheme may be null; when
// given, the connection keeps a copy (see Q9DBGetSchemeFromConnection).
uint32_t Q9DBConnect(Q9DBConnection* connection, Q9DBScheme* scheme, const char* connectionString);
// Closes the database; Q9DB_E_NOT_CONNECTED when not connected. Other handles
// sharing the same database (Q9TBLGetDBConnection) keep it open.
uint32_t Q9DBDisconnect(Q9DBConnection* connection);

// A new handle on the scheme given to Q9DBConnect (or, for a handle from
// Q9TBLGetDBConnection, the table connection's scheme), freed by the caller
// with Q9SchemeFreeScheme; Q9DB_E_NOT_CONNECTED when there is none.
uint32_t Q9DBGetSchemeFromConnection(Q9DBConnection* connection, Q9DBScheme** out);

// Creates the table of the table scheme, empty: Q9DB_E_TABLE_EXISTS when the
// database has it already.
uint32_t Q9DBCreateTable(Q9DBConnection* connection, Q9DBTableScheme* table);
// Drops the table: Q9DB_E_NO_TABLE (0x8003) when the database does not hold it.
// This works on the database only: rows a table connection holds in memory
// are not touched.
uint32_t Q9DBDeleteTable(Q9DBConnection* connection, Q9DBTableScheme* table);
// *exists = 1 when the database holds the table, else 0.
uint32_t Q9DBTableExists(Q9DBConnection* connection, Q9DBTableScheme* table, uint32_t* exists);

// A database transaction on this connection (not the table library's
// transaction). On a handle from Q9TBLGetDBConnection it also holds the
// writes the table connection makes meanwhile, and a rollback undoes them in
// the database (not in the table connection's memory): keep such
// transactions away from connections in use. Begin while one is open: Q9DB_E_TRANSACTION_OPEN; commit or
// rollback without one: Q9DB_E_COMMIT_NO_TRANSACTION / Q9DB_E_ROLLBACK_NO_TRANSACTION.
uint32_t Q9DBBeginTransaction(Q9DBConnection* connection);
uint32_t Q9DBCommit(Q9DBConnection* connection);
uint32_t Q9DBRollback(Q9DBConnection* connection);

// SQLite's own text of the last failure of this thread's calls (of this
// library or the table library) that gave Q9DB_E_SQLITE, such as "database
// or disk is full"; empty before any. A text of static life: keeping it
// takes no memory, so a failure that comes of memory running out keeps its
// text too.
const char* Q9DBLastErrorText();
