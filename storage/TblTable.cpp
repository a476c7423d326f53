// The record operations shared by every typed table: one call of the table
// library each, its result turned into a boolean, a normal return or a
// tq4base::CQ9Error carrying the library's code.
#include "storage/TblTable.h"

#include <cstring>

#include "base/Except.h"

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
    throw tq4base::CQ9Error(rc);
}

void InsertRecord(Q9TblTable* table, void* record)
{
    const uint32_t rc = Q9TBLInsertRecord(table, record);
    if (rc != kTblOk)
        throw tq4base::CQ9Error(rc);
}

void UpdateRecord(Q9TblTable* table, uint32_t index, const void* record)
{
    const uint32_t rc = Q9TBLUpdateRecord(table, index, record);
    if (rc != kTblOk)
        throw tq4base::CQ9Error(rc);
}

void DeleteRecord(Q9TblTable* table, uint32_t index, const void* record)
{
    const uint32_t rc = Q9TBLDeleteRecord(table, index, record);
    if (rc != kTblOk && rc != kTblNotFound && rc != kTblNoRecord)
        throw tq4base::CQ9Error(rc);
}

void EnumRecs(Q9TblTable* table, uint32_t index, uint32_t flag, const void* low, const void* high,
              Q9TBLEnumCallback callback, void* context)
{
    const uint32_t rc = Q9TBLEnumRecs(table, index, flag, low, high, callback, context);
    if (rc != kTblOk && rc != kTblEnumStop)
        throw tq4base::CQ9Error(rc);
}

int64_t GetMaxReplID(Q9TblTable* table)
{
    // Index 0 is the unique index on replID: its first record in descending
    // order has the largest one.
    int64_t result = 0;
    const uint32_t rc = Q9TBLEnumRecs(table, 0, Q9TBL_ENUM_DESC, nullptr, nullptr, EnumFirstRecordCallback, &result);
    if (rc != kTblOk && rc != kTblEnumStop)
        throw tq4base::CQ9Error(rc);
    return result;
}

} // namespace detail
} // namespace tq4tbl

template class tq4tbl::CQ9TblTable<SGOCalcOrderStruct>;
template class tq4tbl::CQ9TblTable<SMoneyCalcOrderStruct>;
template class tq4tbl::CQ9TblTable<SBaseContractStruct>;
template class tq4tbl::CQ9TblTable<SFuturesStruct>;
template class tq4tbl::CQ9TblTable<SVirtFuturesStruct>;
template class tq4tbl::CQ9TblTable<SOptionStruct>;
template class tq4tbl::CQ9TblTable<SOptionRiskStruct>;
template class tq4tbl::CQ9TblTable<SPartRiskStruct>;
template class tq4tbl::CQ9TblTable<SRiskStruct>;
template class tq4tbl::CQ9TblTable<SPartGOStruct>;
template class tq4tbl::CQ9TblTable<SPartStruct>;
template class tq4tbl::CQ9TblTable<SPositionStruct>;
template class tq4tbl::CQ9TblTable<SRFStruct>;
template class tq4tbl::CQ9TblTable<SBrokerMoneyParamsStruct>;
template class tq4tbl::CQ9TblTable<SClientMoneyParamsStruct>;
template class tq4tbl::CQ9TblTable<SOptFeeStruct>;
template class tq4tbl::CQ9TblTable<SOptFeeType3ReserveStruct>;
template class tq4tbl::CQ9TblTable<STodaLaVidaStruct>;
template class tq4tbl::CQ9TblTable<SSynchroEventStruct>;
template class tq4tbl::CQ9TblTable<SOrderStruct>;
template class tq4tbl::CQ9TblTable<STradeStruct>;
template class tq4tbl::CQ9TblTable<SPosStruct>;
template class tq4tbl::CQ9TblTable<SOrdersLogStruct>;
template class tq4tbl::CQ9TblTable<SREPOOrdersLogStruct>;
template class tq4tbl::CQ9TblTable<SRegistryStruct>;
template class tq4tbl::CQ9TblTable<SHeartBeatStruct>;
template class tq4tbl::CQ9TblTable<SREPOTradeStruct>;
template class tq4tbl::CQ9TblTable<SSynchroEventEx1Struct>;
