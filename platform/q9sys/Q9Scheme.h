// Table schemes of the system library: the description of the tables a
// table connection works on, built from a static descriptor.
//
// Descriptor form (plain static data, all texts NUL-terminated 8-bit):
//   SchemeDescriptor -> array of SchemeSection, ended by {null, null};
//   SchemeSection    -> a name and an array of SchemeEntry, ended by
//                       {null, null}.
// A scheme named N needs:
//   - the section "dbscheme:N", whose entries all have the key "table" and a
//     table name as value, in table-id order (the id of a table is its
//     position in this list, from 0);
//   - for every table T of that list, the section "table:N:T" with, in this
//     order: one "field" entry per field of the record, one "index" entry
//     per index, one "cache_type" entry and one "isamsm_type" entry.
// Other sections of the descriptor are ignored.
//
// "field" value: "<name>,<type>" with the types
//   i1 i2 i4 i8    signed little-endian integer of N bytes, aligned to min(N,4)
//   u1 u2 u4 u8    unsigned little-endian integer, aligned likewise
//   f              IEEE double, 8 bytes, aligned to 4
//   t              date-time, 10 bytes (u16 year; u8 month, day, hour,
//                  minute, second; one spare byte; u16 milliseconds), aligned to 2
//   cN             text of at most N characters and a NUL: N + 1 bytes
//   dP.S           Q9BCDII decimal of format P.S: (P + S) / 2 + 1 bytes
//   bN             N raw bytes
// The record layout follows: each field at the first offset not below the
// end of the previous one that is a multiple of its alignment; the record
// size is the end of the last field rounded up to a multiple of 4. The first
// three fields must be "replID,i8", "replRev,i8" and "replAct,i8".
//
// "index" value: "<name>[,unique],<column>[,asc|,desc][,<column>[,asc|,desc]]..."
// A column without a direction is ascending. Index 0 must be the unique index
// on replID alone and index 1 the unique index on replRev alone (the table
// engine identifies rows by replID and stamps replRev).
//
// "cache_type" and "isamsm_type" values are kept as given; the table library
// checks them when a connection is made (Q9TBLConnect in platform/q9tbl).
//
// The scheme section may also hold one "lifenum" entry: the scheme's
// generation number (decimal, 0 to 4294967295; 0 when absent), which the
// caller keeps with its stored data to tell schemes apart.
//
// Ini form: the same sections and entries written as an ini file
// (platform/q9sys/Q9Ini.h), one "key=value" line per entry, in the order
// above. Section names and keys compare case-insensitively there, like every
// ini name. Blocks (Q9SchemeSaveSchemeToBlock) hold one scheme in ini form
// after the line "; q9scheme block".
//
// Handles: every call returns a u32 status, 0 on success; a null handle or a
// handle of another kind gives Q9SCHEME_E_BAD_HANDLE, never a crash. Out
// parameters are left null (or untouched for plain values) on failure. A
// table scheme handle stays valid after the scheme it came from is freed.
#pragma once

#include <cstdint>

// --- Descriptor structures (filled by the storage layer) --------------------

struct SchemeEntry
{
    const char* key;   // "table", "field", "index", "cache_type", "isamsm_type"
    const char* value; // may be repointed at run time (storage-type overrides)
};

struct SchemeSection
{
    const char* name;           // "dbscheme:<scheme>" or "table:<scheme>:<table>"
    const SchemeEntry* entries; // ended by {nullptr, nullptr}
};

struct SchemeDescriptor
{
    const SchemeSection* sections; // ended by {nullptr, nullptr}
};

// --- Opaque handles -----------------------------------------------------------

struct Q9DBScheme;      // a built scheme: its tables in id order
struct Q9DBTableScheme; // the scheme of one table
struct Q9DBIndexScheme; // one index of a table

// --- Status codes ---------------------------------------------------------------
// Texts are in the error table of platform/q9sys/Q9Err.cpp. The table library
// (platform/q9tbl/Q9Tbl.h) uses the same numbers for the same meanings.
enum : uint32_t
{
    Q9SCHEME_E_BAD_HANDLE = 0x8001,     // null handle or a handle of another kind
    Q9SCHEME_E_BAD_ARG = 0x8002,        // null pointer argument
    Q9SCHEME_E_BAD_DESCRIPTOR = 0x8014, // descriptor malformed (syntax, types, layout rules)
    Q9SCHEME_E_NO_SCHEME = 0x8015,      // no section "dbscheme:<name>" in the descriptor
    Q9SCHEME_E_NO_TABLE = 0x8016,       // table index out of range or table name unknown
    Q9SCHEME_E_BUFFER = 0x8017,         // text buffer too small (nothing written but "")
    Q9SCHEME_E_NO_MEMORY = 0x801A,      // out of memory
};

// Longest name (scheme, table, field, index) a descriptor may hold.
constexpr uint32_t Q9SCHEME_MAX_NAME = 63;

// --- Building and freeing -------------------------------------------------------

// Builds the scheme `name` from the descriptor. On success *out holds a new
// handle owned by the caller (free it with Q9SchemeFreeScheme). On failure
// *out is null: Q9SCHEME_E_BAD_ARG for a null argument, Q9SCHEME_E_NO_SCHEME
// when the descriptor has no section "dbscheme:<name>",
// Q9SCHEME_E_BAD_DESCRIPTOR for any other fault of the descriptor (a missing
// table section, an unknown type code, a duplicate field or index name, an
// index column that is no field, entries out of order, a missing or repeated
// storage setting, a name longer than Q9SCHEME_MAX_NAME, a table with no
// fields or not starting with replID, replRev, replAct, an index 0 or 1 not
// as described above). The descriptor is read during the call only.
uint32_t Q9SchemeCreateSchemeFromStruct(Q9DBScheme** out, const SchemeDescriptor* descriptor, const char* name);

// Frees a scheme handle. Null is accepted (0). Connections made with the
// scheme keep their own copy and are not affected.
uint32_t Q9SchemeFreeScheme(Q9DBScheme* scheme);

// A second handle on the same scheme (freed separately).
uint32_t Q9SchemeDuplicateScheme(Q9DBScheme* scheme, Q9DBScheme** out);

// --- Scheme queries -----------------------------------------------------------------

uint32_t Q9SchemeGetTableCount(Q9DBScheme* scheme, uint32_t* count);
// The table scheme of table id i; the caller frees it with Q9SchemeFreeTableScheme.
uint32_t Q9SchemeGetTableByIndex(Q9DBScheme* scheme, uint32_t i, Q9DBTableScheme** out);
// The table scheme of the table named exactly `name` (case-sensitive).
uint32_t Q9SchemeGetTableByName(Q9DBScheme* scheme, const char* name, Q9DBTableScheme** out);
// The scheme name copied into buffer (size bytes, NUL included).
uint32_t Q9SchemeGetSchemeName(Q9DBScheme* scheme, char* buffer, uint32_t size);

// --- Table scheme queries ---------------------------------------------------------

// Frees a table scheme handle. Null is accepted (0).
uint32_t Q9SchemeFreeTableScheme(Q9DBTableScheme* table);

// Name of the table and of the scheme it belongs to.
uint32_t Q9SchemeGetTableName(Q9DBTableScheme* table, char* buffer, uint32_t size);
uint32_t Q9SchemeGetPrimaryTableName(Q9DBTableScheme* table, char* buffer, uint32_t size); // same as the table name
uint32_t Q9SchemeGetTableSchemeName(Q9DBTableScheme* table, char* buffer, uint32_t size);
// Table id: position in the scheme's table list.
uint32_t Q9SchemeGetTableId(Q9DBTableScheme* table, uint32_t* id);
// Record size in bytes, computed by the layout rule above.
uint32_t Q9SchemeGetRecordSize(Q9DBTableScheme* table, uint32_t* size);
uint32_t Q9SchemeGetFieldCount(Q9DBTableScheme* table, uint32_t* count);
uint32_t Q9SchemeGetIndexCount(Q9DBTableScheme* table, uint32_t* count);
// The storage settings as the descriptor gave them when the scheme was built.
uint32_t Q9SchemeGetCacheType(Q9DBTableScheme* table, char* buffer, uint32_t size);
uint32_t Q9SchemeGetIsamsmType(Q9DBTableScheme* table, char* buffer, uint32_t size);

// One field of a table, as laid out in the record.
struct Q9SchemeFieldInfo
{
    char name[Q9SCHEME_MAX_NAME + 1];
    char type[16];   // the type code as written: "i8", "c25", "d16.5", ...
    uint32_t offset; // byte offset in the record
    uint32_t size;   // bytes taken in the record
    uint32_t align;  // alignment used by the layout rule
};
uint32_t Q9SchemeGetFieldInfoByIndex(Q9DBTableScheme* table, uint32_t i, Q9SchemeFieldInfo* info);
uint32_t Q9SchemeGetFieldInfoByName(Q9DBTableScheme* table, const char* name, Q9SchemeFieldInfo* info);
// Position of the field named exactly `name`; Q9SCHEME_E_NO_TABLE when absent.
uint32_t Q9SchemeGetFieldIndexByName(Q9DBTableScheme* table, const char* name, uint32_t* i);

// One index of a table.
struct Q9SchemeIndexInfo
{
    char name[Q9SCHEME_MAX_NAME + 1];
    uint32_t unique;      // 1 for a unique index
    uint32_t columnCount; // number of key columns
};
uint32_t Q9SchemeGetIndexInfo(Q9DBTableScheme* table, uint32_t i, Q9SchemeIndexInfo* info);
// Column c of index i: the field position and 1 when the column is descending.
uint32_t Q9SchemeGetIndexColumn(Q9DBTableScheme* table, uint32_t i, uint32_t c, uint32_t* field, uint32_t* descending);

// --- Ini form, blocks and the scheme's own generation number ------------------

// Builds a scheme from the ini form in the default ini (Q9IniOpen): section
// is the scheme section, "dbscheme:<name>" (the scheme is named as section
// spells it). Results as
// Q9SchemeCreateSchemeFromStruct; Q9SCHEME_E_NO_SCHEME also when section is
// not "dbscheme:" and a name, or names no section with entries;
// Q9INI_E_BAD_HANDLE when no default ini is open.
uint32_t Q9SchemeCreateSchemeFromIni(Q9DBScheme** out, const char* section);
// The same from the ini file iniFile; Q9INI_E_OPEN when it cannot be read.
uint32_t Q9SchemeCreateSchemeFromIni2(Q9DBScheme** out, const char* iniFile, const char* section);

// Writes the scheme in ini form into block: with a null block, *size becomes
// the size needed; with a block of *size bytes, the scheme is written and
// *size becomes its size, or Q9SCHEME_E_BUFFER when *size is too small
// (*size then holds the size needed). Q9SCHEME_E_BAD_DESCRIPTOR for a
// scheme whose names or texts the ini form cannot hold (line breaks, "]" or
// surrounding blanks in a name).
uint32_t Q9SchemeSaveSchemeToBlock(Q9DBScheme* scheme, void* block, uint32_t* size);
// Builds a scheme from a block written by Q9SchemeSaveSchemeToBlock (its
// first "dbscheme:" section). Q9SCHEME_E_BAD_DESCRIPTOR for a block that is
// not one; otherwise as Q9SchemeCreateSchemeFromStruct.
uint32_t Q9SchemeCreateSchemeFromBlock(Q9DBScheme** out, const void* block, uint32_t size);

// The scheme `name` of one table `tableName` that stores schemes as blocks:
// fields replID, replRev, replAct (i8), Name (c63, the scheme name), LifeNum
// (u4), Part (i4, the block's piece from 0), Size (u4, bytes of the piece),
// Data (b320, the piece); indexes IDX<table>_ID_U, IDX<table>_REV_U and the
// unique IDX<table>_NamePart (Name, Part); "NoCache", "Common". A block goes
// into as many rows as it needs, 320 bytes each. Q9SCHEME_E_NO_SCHEME for
// an invalid name, Q9SCHEME_E_BAD_DESCRIPTOR for a table name that makes a
// name longer than Q9SCHEME_MAX_NAME or holds ':'.
uint32_t Q9SchemeGetSchemeScheme(Q9DBScheme** out, const char* name, const char* tableName);

// The generation number. Setting it changes this handle's scheme only (a
// duplicate made before keeps the old number).
uint32_t Q9SchemeGetLifeNum(Q9DBScheme* scheme, uint32_t* lifeNum);
uint32_t Q9SchemeSetLifeNum(Q9DBScheme* scheme, uint32_t lifeNum);
// Writes lifeNum as the "lifenum" entry of the scheme's section in the ini
// file iniFile (the file is rewritten as Q9IniCustWriteInt does); the ini
// service's statuses pass through.
uint32_t Q9SchemeSetLifeNumToIni2(Q9DBScheme* scheme, const char* iniFile, uint32_t lifeNum);

// A table scheme of a record set that is no table of the scheme (the rows of
// a query): text is an ini form with one section "recordset:<name>" of
// "field" entries and optional "index" entries (the rules above, without the
// first three fields, indexes 0 and 1 and the storage settings). The table
// scheme belongs to the scheme's name, its id is 0xFFFFFFFF. The caller
// frees it with Q9SchemeFreeTableScheme. Q9SCHEME_E_BAD_DESCRIPTOR for a
// text without such a section or with a fault in it.
uint32_t Q9SchemeCreateRecordsetSchemeFromIni(Q9DBScheme* scheme, const char* text, Q9DBTableScheme** out);

// --- Index schemes ------------------------------------------------------------

// Index i of the table, or its primary key (index 0, the unique index on
// replID). The caller frees the handle with Q9SchemeFreeIndex.
uint32_t Q9SchemeGetIndexByIndex(Q9DBTableScheme* table, uint32_t i, Q9DBIndexScheme** out);
uint32_t Q9SchemeGetPrimaryKey(Q9DBTableScheme* table, Q9DBIndexScheme** out);
// Frees an index handle. Null is accepted (0).
uint32_t Q9SchemeFreeIndex(Q9DBIndexScheme* index);
// The index's name and its table's name.
uint32_t Q9SchemeGetIndexName(Q9DBIndexScheme* index, char* buffer, uint32_t size);
uint32_t Q9SchemeGetIndexTableName(Q9DBIndexScheme* index, char* buffer, uint32_t size);
uint32_t Q9SchemeGetIndexFieldCount(Q9DBIndexScheme* index, uint32_t* count);

// One key column of an index (68 bytes).
struct Q9SchemeIndexFieldInfo
{
    char name[Q9SCHEME_MAX_NAME + 1]; // the field's name
    uint32_t descending;              // 1 for a descending column
};
uint32_t Q9SchemeGetIndexFieldInfo(Q9DBIndexScheme* index, uint32_t i, Q9SchemeIndexFieldInfo* info);
