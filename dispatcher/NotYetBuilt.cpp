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
void COleGoDisp::GetUSDRateRadius(double*)
{
    NotBuiltYet();
}
void COleGoDisp::GetEdgeCoeff(double*)
{
    NotBuiltYet();
}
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
