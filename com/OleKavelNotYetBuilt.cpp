// Methods of the main object not written yet; each answers E_NOTIMPL.
#include "com/OleKavel.h"

HRESULT COleKavel::BeginTrans()
{
    return E_NOTIMPL;
}

HRESULT COleKavel::Commit()
{
    return E_NOTIMPL;
}

HRESULT COleKavel::Rollback()
{
    return E_NOTIMPL;
}

HRESULT COleKavel::Clear(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::CalcGO(BSTR, BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetClientGO(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetGroupGO(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetFirmGO(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetClientId(BSTR, LONGLONG*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetClientId_AsString(BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::PreCalcBC(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::CalcBC(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetInstrumentParameters()
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertBaseContract(IOleBaseContract*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateBaseContract(IOleBaseContract*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteBaseContract(IOleBaseContract*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetBaseContracts(IOleBaseContractCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertFutures(IOleFutures*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateFutures(IOleFutures*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteFutures(IOleFutures*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetFutures(IOleFuturesCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertVirtFutures(IOleVirtFutures*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateVirtFutures(IOleVirtFutures*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteVirtFutures(IOleVirtFutures*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetVirtFutures(IOleVirtFuturesCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertOption(IOleOption*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateOption(IOleOption*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteOption(IOleOption*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetOptions(IOleOptionCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertPart(IOlePart*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdatePart(IOlePart*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeletePart(IOlePart*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetParts(BSTR, IOlePartCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetPartsAll(IOlePartCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertOrder(IOleOrder*, LONGLONG*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateOrder(IOleOrder*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteOrder(IOleOrder*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetOrders(BSTR, BSTR, BSTR, BYTE, IOleOrderCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetOrdersAll(IOleOrderCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertPosition(IOlePosition*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdatePosition(IOlePosition*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeletePosition(IOlePosition*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetPositions(BSTR, BSTR, BSTR, IOlePositionCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetPositionsAll(IOlePositionCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertEdgeGO(IOleEdgeGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateEdgeGO(IOleEdgeGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteEdgeGO(IOleEdgeGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetEdgeGOs(IOleEdgeGOCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertPoint(IOlePoint*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdatePoint(IOlePoint*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeletePoint(IOlePoint*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetPoints(BSTR, BSTR, BSTR, IOlePointCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetPointsAll(IOlePointCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertClientGO(IOleClientGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateClientGO(IOleClientGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteClientGO(IOleClientGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetClientGOs(BSTR, BSTR, IOleClientGOCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetClientGOsAll(IOleClientGOCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertGroupGO(IOleGroupGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateGroupGO(IOleGroupGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteGroupGO(IOleGroupGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetGroupGOs(BSTR, BSTR, IOleGroupGOCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetGroupGOsAll(IOleGroupGOCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertExtraRisk(IOleExtraRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateExtraRisk(IOleExtraRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteExtraRisk(IOleExtraRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetExtraRisks(BSTR, BYTE, IOleExtraRiskCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetExtraRisksAll(IOleExtraRiskCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertRisk(IOleRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateRisk(IOleRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteRisk(IOleRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetRisks(LONGLONG, BYTE, IOleRiskCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetRisksAll(IOleRiskCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetRisks_AsString(BSTR, BYTE, IOleRiskCol**)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::ClearPoints(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::ClearClientGOs(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::ClearGroupGOs(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetInstrumentParametersEx(DATE)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetTradeInfo(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::PreCalcBCAll()
{
    return E_NOTIMPL;
}

HRESULT COleKavel::FastCalcBCAll()
{
    return E_NOTIMPL;
}

HRESULT COleKavel::SetFutDiscount(BSTR, LONG)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetFutDiscount(BSTR, LONG*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::PreCalcBCAllLite()
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertOrder_AsString(IOleOrder*, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::Serialize(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::SetUSDRateRadius(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetUSDRateRadius(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::SetShortOptionMinimumCharge(BSTR, BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetShortOptionMinimumCharge(BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::SetEdgeCoeff(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetEdgeCoeff(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetClientGoSum(BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetGroupGoSum(BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::ExportToCSV(BSTR, LONG*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::GetInstrumentChanges(DATE, DATE, IOleDateCol**)
{
    return E_NOTIMPL;
}
