// Preparation of a client's money calc-orders for a GO calculation, the
// hooks that name and save the calculation reports, and the writer of
// position totals.

#include <cinttypes>
#include <cstdlib>

#include "base/BCD.h"
#include "calc/CalcFail.h"
#include "calc/PreCalc.h"
#include "calc/Reports.h"
#include "model/Registry.h"

namespace
{
// The previous quantity of every element := its quantity.
void SnapshotQuantities(CMoneyCalcOrderList& list)
{
    for (CMoneyCalcOrder& order : list)
        order.m_prevQuantity = static_cast<uint32_t>(order.GetQuantity());
}
} // namespace

void CPreCalc::PrepareCalcOrders(ITblFactory* factory, uint32_t isin, int64_t clientId, CMoneyCalcOrderList& changed,
                                 CMoneyCalcOrderList& buy, CMoneyCalcOrderList& sell, bool noSnapshot)
{
    buy.Clear();
    sell.Clear();
    sell.LoadByClientDirIsin(factory, isin, clientId, 2);
    if (!noSnapshot)
        SnapshotQuantities(sell);
    buy.LoadByClientDirIsin(factory, isin, clientId, 1);
    if (noSnapshot)
        return;
    SnapshotQuantities(buy);
    for (CMoneyCalcOrder& change : changed)
    {
        if (change.GetDirection() == 1)
            MergeCalcOrder(buy, change);
        else
            MergeCalcOrder(sell, change);
    }
}

void CPreCalc::MergeCalcOrder(CMoneyCalcOrderList& list, const CMoneyCalcOrder& change)
{
    for (CMoneyCalcOrder& order : list)
    {
        if (order.GetClientID() != change.GetClientID() || order.GetIsin() != change.GetIsin() ||
            order.GetDirection() != change.GetDirection() || order.GetStatus() != change.GetStatus() ||
            Q9BCDIICmp(&order.GetPrice(), &change.GetPrice()) != 0)
            continue;

        // The change carries its own quantities after and before; only their
        // difference is added to what is stored. The quantity before is a
        // signed quantity kept in 32 bits (a stored level may stand below 0),
        // and the sum is taken in 64 bits.
        const int32_t old = order.GetQuantity();
        const int64_t before = static_cast<int32_t>(change.m_prevQuantity);
        const int64_t quantity = int64_t(change.GetQuantity()) - before + int64_t(old);
        if (quantity < INT32_MIN || quantity > INT32_MAX)
            TQ4_CALC_FAIL("MergeCalcOrder: quantity %" PRId64 " of order [%" PRId64 "] is out of range.", quantity,
                          order.GetReplID());
        order.SetQuantity(int32_t(quantity));
        order.m_prevQuantity = static_cast<uint32_t>(old);
        if (int32_t(quantity) != old)
            order.Update(IDXMoneyCalcOrder_ID_U);
        return;
    }
}

void CPreCalc::SetOptionRiskReportFile(std::string name)
{
    GetOptionRiskReport().SetFileName(name);
}

void CPreCalc::SetRisksReportFile(std::string name)
{
    GetRisksReport().SetFileName(name);
}

void CPreCalc::SetPartRiskReportFile(std::string name)
{
    GetPartRiskReport().SetFileName(name);
}

bool CPreCalc::CloseOptionRiskReport(std::string* failure)
{
    return GetOptionRiskReport().Save(failure);
}

bool CPreCalc::CloseRisksReport(std::string* failure)
{
    return GetRisksReport().Save(failure);
}

bool CPreCalc::ClosePartRiskReport(std::string* failure)
{
    return GetPartRiskReport().Save(failure);
}

void CPreCalc::SavePositions(ITblFactory* factoryEx1, CPositionList& positions)
{
    for (CPosition& position : positions)
    {
        CPos pos(factoryEx1);
        pos.SetIsin(position.GetIsin());
        if (!pos.Get(IDXPos_Isin))
        {
            pos.SetPos(0);
            pos.Insert();
        }
        const int64_t total = int64_t(pos.GetPos()) + std::llabs(int64_t(position.GetQuantity()));
        if (total > INT32_MAX)
            TQ4_CALC_FAIL("SavePositions: position total %" PRId64 " of Isin [%d] is out of range.", total,
                          int(position.GetIsin()));
        pos.SetPos(int32_t(total));
        pos.Update(IDXPos_ID_U);
    }
}
