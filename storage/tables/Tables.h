// The table catalogue: each table of schemes "tq4db" and "tq4db_ex1", and the
// table description "REPOOrder" that belongs to no scheme, is described once,
// in its own file storage/tables/<Table>.h. Everything else the system states
// about a table's fields and indexes is generated from that file.
//
// A table file is a list of macro lines, one per fact:
//   TQ4_TABLE(Position, TBL_POSITION, 312, "WriteBack", "Common")
//       the table's name; its id constant (NO_TABLE_ID for REPOOrder), whose
//       value is the table's position in its scheme's list; the size of its
//       record; its built-in cache type and isamsm type;
//   TQ4_FIELD(WAPrice, d(16, 5), 120)
//       one line per field, in record order: the field's name, its kind (the
//       descriptor's type code as a token: i8, u1, f, t, c(25), d(16, 5),
//       b(320); see storage/tables/Kinds.h) and the offset the record layout
//       must give it. The offset is a literal, so checking it against the
//       compiled struct does not depend on the compiler's layout;
//   TQ4_INDEX(IDXPosition_ClientID_Isin, nonunique, "Isin,ClientID")
//       one line per index, in index-number order: the index's name, unique
//       or nonunique, and its columns as the descriptor writes them (a column
//       may be followed by asc or desc). Index 0 is always the unique index on
//       replID (IDX<Table>_ID_U) and index 1 the one on replRev (_REV_U);
//   TQ4_END_TABLE(Position)
//       closes the table.
//
// Generated from the table files:
//   storage/Records.h     the record struct S<Table>Struct (constructor, copy,
//                         Clear), the check of its size and of every field's
//                         offset and size, and the index constants;
//   storage/Records.cpp   the decimal part of Clear;
//   storage/SchemeDescriptors.cpp
//                         every table section of the descriptors (field,
//                         index and storage-setting entries), the schemes'
//                         table lists and sections, the storage-type setters;
//   storage/TblFactory.h, TblFactory.cpp
//                         the table ids and the tables' names by id;
//   storage/TblTable.h, TblTable.cpp
//                         one typed table per table of the schemes;
//   tests/storage/RecordsTest.cpp
//                         the rows of the record layout test.
//
// Index constants: an index line gives a constant named exactly as the index
// (IDXPosition_ClientID_Isin), an enumerator of the table's enum E<Table>Index
// whose value is the index number. IDX_ID_U and IDX_REV_U (storage/Records.h)
// name indexes 0 and 1 in code that serves every table; code that knows its
// table uses the table's own constant. Table ids are the TBL_... constants of
// the TQ4_TABLE lines.
//
// How a pass generates code: it defines the catalogue macros it needs and
// includes a list; a macro it leaves undefined expands to nothing, and the
// list undefines all four at its end. The lists: this file for every record
// (both schemes, then REPOOrder), storage/tables/Tq4db.h and Tq4dbEx1.h for the
// tables of one scheme in id order. For example, the names of the tables of
// "tq4db" by id:
//   const char* const names[] = {
//   #define TQ4_TABLE(table, id, recordSize, cache, isamsm) #table,
//   #include "storage/tables/Tq4db.h"
//   };
// A macro parameter replaces its name everywhere in the expansion (one named
// size would turn std::size into std::312), so the passes keep to the names
// above and those of storage/tables/ListBegin.h.
//
// Adding a table: write its file, add it to its scheme's list (its place there
// is its id), and declare its storage-type setter in
// storage/SchemeDescriptors.h.
// clang-format off
#include "storage/tables/ListBegin.h"
#define TQ4_LIST_NESTED
#include "storage/tables/Tq4db.h"
#include "storage/tables/Tq4dbEx1.h"
#undef TQ4_LIST_NESTED
#include "storage/tables/REPOOrder.h"
#include "storage/tables/ListEnd.h"
// clang-format on
