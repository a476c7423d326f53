// Temporary definitions of the dispatcher operations still being written:
// each fails with "not built yet". Every operation leaves this file when it
// is implemented; the file goes when it is empty.
#include "base/Except.h"
#include "dispatcher/GoDisp.h"

namespace
{
[[noreturn]] void NotBuiltYet()
{
    throw tq4base::CQ9Error(0u, "not built yet");
}
} // namespace

// Instrument record maintenance
void COleGoDisp::InsertBaseContract(const SBaseContractStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::UpdateBaseContract(const SBaseContractStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::InsertFutures(const SFuturesStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::UpdateFutures(const SFuturesStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::InsertVirtFutures(const SVirtFuturesStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::UpdateVirtFutures(const SVirtFuturesStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::InsertOption(const SOptionStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::UpdateOption(const SOptionStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::DeleteOption(const SOptionStruct&)
{
    NotBuiltYet();
}

// Participant maintenance
void COleGoDisp::InsertPart(const SPartStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::UpdatePart(const SPartStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::SetFutDiscount(const char*, int32_t)
{
    NotBuiltYet();
}
void COleGoDisp::GetFutDiscount(const char*, int32_t*)
{
    NotBuiltYet();
}
void COleGoDisp::GetShortOptionMinimumCharge(const char*, double*)
{
    NotBuiltYet();
}

// Clearing tables
void COleGoDisp::Clear(const char*, uint32_t, int64_t)
{
    NotBuiltYet();
}
uint32_t COleGoDisp::delete_cb(void*, const void*, void*)
{
    return 3;
}

// Positions
void COleGoDisp::InsertPosition(const SPositionStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::UpdatePosition(const SPositionStruct&)
{
    NotBuiltYet();
}

// Orders and pending money calc-orders
void COleGoDisp::InsertOrder(SOrderStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::UpdateOrder(const SOrderStruct&)
{
    NotBuiltYet();
}
void COleGoDisp::DeleteOrder(const SOrderStruct&)
{
    NotBuiltYet();
}
void MergeMoneyCalcOrder(const CMoneyCalcOrder&, CMoneyCalcOrderList&)
{
    NotBuiltYet();
}
