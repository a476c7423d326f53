// Opens a list of the table catalogue (storage/tables/Tables.h): every
// catalogue macro that the including pass has not defined expands to nothing.
// No include guard: it opens every list a pass includes.
#ifndef TQ4_TABLE
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)
#endif
#ifndef TQ4_FIELD
#define TQ4_FIELD(name, kind, offset)
#endif
#ifndef TQ4_INDEX
#define TQ4_INDEX(name, uniqueness, columns)
#endif
#ifndef TQ4_END_TABLE
#define TQ4_END_TABLE(table)
#endif
