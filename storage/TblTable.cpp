// The record operations shared by every typed table: one call of the table
// library each, its result turned into a boolean, a normal return or a
// tq4base::CQ9Error carrying the library's code.
#include "storage/TblTable.h"

#include <cstring>

#include "base/Except.h"
#include "storage/StorageError.h"

namespace tq4tbl
{
namespace detail
{

namespace
{

// Keeps the replID of the first record delivered and stops the walk.
uint32_t EnumFirstRecordCallback(void*, const void* record, void* context)
{
    std::memcpy(context, record, sizeof(int64_t));
    return kTblEnumStop;
}

} // namespace

bool GetRec(Q9TblTable* table, uint32_t index, void* record)
{
    const uint32_t rc = Q9TBLGetRec(table, index, record);
    if (rc == kTblOk)
        return true;
    if (rc == kTblNotFound || rc == kTblNoRecord)
        return false;
    throw StorageError(rc);
}

void InsertRecord(Q9TblTable* table, void* record)
{
    const uint32_t rc = Q9TBLInsertRecord(table, record);
    if (rc != kTblOk)
        throw StorageError(rc);
}

void UpdateRecord(Q9TblTable* table, uint32_t index, const void* record)
{
    const uint32_t rc = Q9TBLUpdateRecord(table, index, record);
    if (rc != kTblOk)
        throw StorageError(rc);
}

void DeleteRecord(Q9TblTable* table, uint32_t index, const void* record)
{
    const uint32_t rc = Q9TBLDeleteRecord(table, index, record);
    if (rc != kTblOk && rc != kTblNotFound && rc != kTblNoRecord)
        throw StorageError(rc);
}

void EnumRecs(Q9TblTable* table, uint32_t index, uint32_t flag, const void* low, const void* high,
              Q9TBLEnumCallback callback, void* context)
{
    const uint32_t rc = Q9TBLEnumRecs(table, index, flag, low, high, callback, context);
    if (rc != kTblOk && rc != kTblEnumStop)
        throw StorageError(rc);
}

int64_t GetMaxReplID(Q9TblTable* table)
{
    // Index 0 is the unique index on replID: its first record in descending
    // order has the largest one.
    int64_t result = 0;
    const uint32_t rc =
        Q9TBLEnumRecs(table, IDX_ID_U, Q9TBL_ENUM_DESC, nullptr, nullptr, EnumFirstRecordCallback, &result);
    if (rc != kTblOk && rc != kTblEnumStop)
        throw StorageError(rc);
    return result;
}

} // namespace detail
} // namespace tq4tbl

#define TQ4_TABLE(table, id, recordSize, cache, isamsm) template class tq4tbl::CQ9TblTable<S##table##Struct>;
#include "storage/tables/Tq4db.h"
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) template class tq4tbl::CQ9TblTable<S##table##Struct>;
#include "storage/tables/Tq4dbEx1.h"
