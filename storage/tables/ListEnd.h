// Closes a list of the table catalogue (storage/tables/Tables.h): undefines
// the catalogue macros, so the next pass starts afresh. Inside Tables.h, which
// strings the scheme lists together, they stay defined to its end.
#ifndef TQ4_LIST_NESTED
#undef TQ4_TABLE
#undef TQ4_FIELD
#undef TQ4_INDEX
#undef TQ4_END_TABLE
#endif
