// Fixed-layout records of the tables of both schemes, and of the table
// description "REPOOrder" that belongs to no scheme, with the index constants
// of every table. All of it is generated from the table catalogue
// (storage/tables/Tables.h), which describes each table once.
//
// The bytes of a record are exactly what the table engine stores, returns and
// compares, so the layout is a storage format. It follows the field entries of
// the table's descriptor by this rule:
//   - the first field starts at offset 0;
//   - every further field starts at the first offset, not below the end of the
//     field before it, that is a multiple of its alignment: min(size, 4) for
//     the integers iN/uN, 4 for f, 2 for t, 1 for cN, dP.S and bN;
//   - the record is padded to a multiple of 4.
// Packing to 4 bytes gives exactly that layout with the member types of the
// field kinds (storage/tables/Kinds.h); the static_asserts below pin every
// record's size and every field's offset and size to the catalogue's
// literals, and a test checks the rule against the descriptors.
//
// Construction and Clear zero every byte (padding included) and set each
// decimal field to zero in its own format. Copy and assignment copy all bytes,
// so decimals keep their format and date-times their spare byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/DateTime.h"
#include "platform/q9sys/Q9BCDII.h"
#include "storage/tables/Kinds.h"

// Raw byte helpers for the records: the records hold class-type members
// (decimals, date-times) but are plain bytes to the storage.
inline void ZeroRecordBytes(void* record, size_t size)
{
    std::memset(record, 0, size);
}
inline void CopyRecordBytes(void* target, const void* source, size_t size)
{
    if (target != source)
        std::memcpy(target, source, size);
}

// The bytes of a stored record (a row as an enumeration delivers it, not
// aligned): a record built from them copies every byte.
struct SRecordBytes
{
    const void* bytes;
};

// True for the decimal field types: Clear gives them their format.
template <class F>
inline constexpr bool kIsDecimalField = false;
template <int P, int S>
inline constexpr bool kIsDecimalField<Q9BCDIIField<P, S>> = true;

#pragma pack(push, 4)

// S<Table>Struct: the table's fields in record order. InitDecimals (in
// Records.cpp) gives every decimal field its format and zero.
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    struct S##table##Struct                                                                                            \
    {
#define TQ4_FIELD(name, kind, offset) TQ4_KIND_TYPE_##kind name TQ4_KIND_DIM_##kind;
#define TQ4_END_TABLE(table)                                                                                           \
    S##table##Struct()                                                                                                 \
    {                                                                                                                  \
        Clear();                                                                                                       \
    }                                                                                                                  \
    S##table##Struct(const S##table##Struct& other)                                                                    \
    {                                                                                                                  \
        CopyRecordBytes(this, &other, sizeof(*this));                                                                  \
    }                                                                                                                  \
    explicit S##table##Struct(SRecordBytes stored)                                                                     \
    {                                                                                                                  \
        CopyRecordBytes(this, stored.bytes, sizeof(*this));                                                            \
    }                                                                                                                  \
    S##table##Struct& operator=(const S##table##Struct& other)                                                         \
    {                                                                                                                  \
        CopyRecordBytes(this, &other, sizeof(*this));                                                                  \
        return *this;                                                                                                  \
    }                                                                                                                  \
    /* Zeroes every byte, then sets each decimal field to zero in its format. */                                       \
    void Clear();                                                                                                      \
                                                                                                                       \
private:                                                                                                               \
    void InitDecimals();                                                                                               \
    /* A record as Clear leaves it, built once (tables with decimal fields). */                                        \
    static const S##table##Struct& Cleared();                                                                          \
    }                                                                                                                  \
    ;
#include "storage/tables/Tables.h"

#pragma pack(pop)

// Clear: a record without decimal fields is only zeroed; one with decimal
// fields takes the bytes of a record cleared once (the same bytes as zeroing
// and setting each decimal, which records are built too often to repeat).
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    inline void S##table##Struct::Clear()                                                                              \
    {                                                                                                                  \
        constexpr bool hasDecimals = false
#define TQ4_FIELD(name, kind, offset) || kIsDecimalField<decltype(name)>
#define TQ4_END_TABLE(table)                                                                                           \
    ;                                                                                                                  \
    if constexpr (hasDecimals)                                                                                         \
        CopyRecordBytes(this, &Cleared(), sizeof(*this));                                                              \
    else                                                                                                               \
        ZeroRecordBytes(this, sizeof(*this));                                                                          \
    }
#include "storage/tables/Tables.h"

// The layout the catalogue states: the record's size, and each field's offset
// and size.
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    namespace record_layout::table                                                                                     \
    {                                                                                                                  \
    using Record = S##table##Struct;                                                                                   \
    static_assert(sizeof(Record) == recordSize, #table);
#define TQ4_FIELD(name, kind, offset)                                                                                  \
    static_assert(offsetof(Record, name) == offset && sizeof(Record::name) == TQ4_KIND_SIZE_##kind, #name);
#define TQ4_END_TABLE(table) }
#include "storage/tables/Tables.h"

// E<Table>Index: the index numbers of a table, each named as its index.
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    enum E##table##Index : uint32_t                                                                                    \
    {
#define TQ4_INDEX(name, uniqueness, columns) name,
#define TQ4_END_TABLE(table)                                                                                           \
    }                                                                                                                  \
    ;
#include "storage/tables/Tables.h"

// Indexes 0 and 1, which every table has, for code that serves any table.
enum ERecordIndex : uint32_t
{
    IDX_ID_U = 0,  // unique on replID
    IDX_REV_U = 1, // unique on replRev
};

// The 40 doubles of a Risk row stand at offset 34, not aligned to 8: read and
// write them by value only.
inline double GetRiskValue(const SRiskStruct& record, size_t i)
{
    double v;
    std::memcpy(&v, record.Risk + i * sizeof(double), sizeof(v));
    return v;
}
inline void SetRiskValue(SRiskStruct& record, size_t i, double v)
{
    std::memcpy(record.Risk + i * sizeof(double), &v, sizeof(v));
}
