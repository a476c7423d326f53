// Temporary definitions of the dispatcher operations still being written:
// each fails with "not built yet". Every operation leaves this file when it
// is implemented; the file goes when it is empty.
#include "base/Except.h"
#include "dispatcher/GoDisp.h"

namespace
{
// Declared [[noreturn]] so the value-returning stubs below (bool, int64_t, Q9BCDII, CListHolder*)
// compile without a return statement: control never leaves through them.
[[noreturn]] void NotBuiltYet()
{
    // Code 0 and one fixed text for every stub: the message does not say which operation was
    // called, so only the caller's own context tells them apart.
    throw tq4base::CQ9Error(0u, "not built yet");
}
} // namespace

// Instrument record maintenance
void COleGoDisp::InsertBaseContract(const SBaseContractStruct&)
{
    // Every stub calls the thrower as its only statement, with unnamed parameters: no argument is
    // read and nothing is written, so a failed call leaves the tables untouched.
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
// The out-parameter is not written before the throw: a caller that catches and then reads *flag
// sees the value it held before.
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
// Unlike every other function here, it returns instead of throwing: the constant 3 for any
// arguments, none of the three pointers being read.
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
    // The only record taken by non-const reference; since the throw comes first, the caller's
    // record comes back unchanged.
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
// A free function, not a member of COleGoDisp: the list it is given is not touched before the
// throw.
void MergeMoneyCalcOrder(const CMoneyCalcOrder&, CMoneyCalcOrderList&)
{
    NotBuiltYet();
}

// Client GO calculation
void COleGoDisp::CalcGO(const std::string&, const std::string&)
{
    NotBuiltYet();
}

// Base-contract calculations and GO queries
void COleGoDisp::ClearPoints(const std::string&)
{
    NotBuiltYet();
}
void COleGoDisp::CalcBC(const std::string&)
{
    NotBuiltYet();
}
void COleGoDisp::FastCalcBCAll()
{
    NotBuiltYet();
}
// No Q9BCDII value is ever produced: a caller gets the error instead of a zero or empty sum.
Q9BCDII COleGoDisp::GetGoSum(const std::string&)
{
    NotBuiltYet();
}
int64_t COleGoDisp::GetClientId(const std::string&)
{
    NotBuiltYet();
}
Q9BCDII COleGoDisp::GetClientGO()
{
    NotBuiltYet();
}
Q9BCDII COleGoDisp::GetFirmGO()
{
    NotBuiltYet();
}
// The double behind the pointer stays as the caller left it.
void COleGoDisp::GetUSDRateRadius(double*)
{
    NotBuiltYet();
}
void COleGoDisp::GetEdgeCoeff(double*)
{
    NotBuiltYet();
}
// None of the CListHolder* getters returns, so no pointer, null or not, reaches a caller.
CListHolder* COleGoDisp::GetRisks(int64_t, uint8_t)
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetRisksAll()
{
    NotBuiltYet();
}

// List queries
CListHolder* COleGoDisp::GetBaseContracts()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetFutures()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetVirtFutures()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetOptions()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetExtraRisksAll()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetExtraRisks(const std::string&, uint8_t)
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetOrdersAll()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPositionsAll()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPartsAll()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPartsByFirmClient(const std::string&, const std::string&)
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetParts(const std::string&)
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPointsAll()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPartGOsAll()
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetOrders(const std::string&, const std::string&, const std::string&, uint8_t)
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPositions(const std::string&, const std::string&, const std::string&)
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPoints(const std::string&, const std::string&, const std::string&)
{
    NotBuiltYet();
}
CListHolder* COleGoDisp::GetPartGOs(const std::string&, const std::string&)
{
    NotBuiltYet();
}

// CSV export
bool COleGoDisp::ExportToCSV(ITblFactory*, const char*)
{
    // A caller that checks only for a false result misses this failure: the exports throw rather
    // than return false.
    NotBuiltYet();
}
bool COleGoDisp::ExportBaseContractsToCSV(ITblFactory*, const char*)
{
    NotBuiltYet();
}
bool COleGoDisp::ExportVirtFuturesToCSV(ITblFactory*, const char*)
{
    NotBuiltYet();
}
bool COleGoDisp::ExportFuturesToCSV(ITblFactory*, const char*)
{
    NotBuiltYet();
}
bool COleGoDisp::ExportOptionsToCSV(ITblFactory*, const char*)
{
    NotBuiltYet();
}
bool COleGoDisp::ExportPartsToCSV(ITblFactory*, const char*)
{
    NotBuiltYet();
}
bool COleGoDisp::ExportPositionsToCSV(ITblFactory*, const char*)
{
    NotBuiltYet();
}
