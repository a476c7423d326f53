// The decimal part of Clear: each decimal field of a record gets its format
// and is set to zero (a zero-filled decimal is not a valid zero, so Clear of a
// record with decimal fields never skips this step). It runs once per table,
// on the record that Clear then copies.
#include "storage/Records.h"

namespace
{

template <int P, int S>
void InitRecordField(Q9BCDIIField<P, S>& field)
{
    Q9BCDIIInit(field, Q9BCDIIField<P, S>::Format);
    Q9BCDIISetZero(field);
}

// Named in the discarded branch for every other field, never called: those
// fields stay as Clear zeroed them (and may stand unaligned in the packed
// record, so no reference is ever bound to them).
template <class F>
void InitRecordField(F&)
{
}

} // namespace

#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    const S##table##Struct& S##table##Struct::Cleared()                                                                \
    {                                                                                                                  \
        static const S##table##Struct cleared = [] {                                                                   \
            static const unsigned char zero[sizeof(S##table##Struct)] = {};                                            \
            S##table##Struct r(SRecordBytes{zero});                                                                    \
            r.InitDecimals();                                                                                          \
            return r;                                                                                                  \
        }();                                                                                                           \
        return cleared;                                                                                                \
    }                                                                                                                  \
    void S##table##Struct::InitDecimals()                                                                              \
    {
#define TQ4_FIELD(name, kind, offset)                                                                                  \
    if constexpr (kIsDecimalField<decltype(name)>)                                                                     \
        InitRecordField(name);
#define TQ4_END_TABLE(table) }
#include "storage/tables/Tables.h"
