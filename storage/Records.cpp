// The decimal part of Clear: each decimal field of a record gets its format
// and is set to zero (a zero-filled decimal is not a valid zero, so Clear of a
// record with decimal fields never skips this step).
#include "storage/Records.h"

namespace
{

template <int P, int S>
void InitRecordField(Q9BCDIIField<P, S>& field)
{
    Q9BCDIIInit(field, Q9BCDIIField<P, S>::Format);
    Q9BCDIISetZero(field);
}

// Every other field stays as Clear zeroed it.
template <class F>
void InitRecordField(F&)
{
}

} // namespace

#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    void S##table##Struct::InitDecimals()                                                                              \
    {
#define TQ4_FIELD(name, kind, offset) InitRecordField(name);
#define TQ4_END_TABLE(table) }
#include "storage/tables/Tables.h"
