// The rows a GO calculation writes into: a participant's point rows of an
// instrument (one per stage, and for an option one per volatility curve) and
// its participant-GO row. Each is found in its table or prepared and
// inserted, so every calculation finds its target rows stored.

#include "calc/CalcTargets.h"

#include "calc/Instrument.h"
#include "model/PartGO.h"
#include "model/PartRisk.h"

std::string PointCodeOfKind(CInstrument* view, uint32_t kind)
{
    switch (kind)
    {
    case kPointKindCurve:
        return view->GetVirtFutures().GetCodeString();
    case kPointKindInstrument:
        return view->GetFutures().GetCodeString();
    case kPointKindSpread:
        return view->GetBaseContract().GetCodeString();
    case kPointKindMCS:
        return view->GetBaseContract().GetCodeMCSOrCodeRF();
    default:
        return std::string();
    }
}

void CPartRisk::Init(const int64_t& owner, CInstrument* view, uint32_t kind, uint8_t curve, bool noSub)
{
    std::string code = PointCodeOfKind(view, kind);
    bool withSub = (kind == kPointKindCurve || kind == kPointKindInstrument) && view->GetSubRisk() && !noSub;

    // A stored row is used as it stands; its counts are not adjusted.
    if (FindByOwnerInstrCurve(owner, code, curve))
        return;

    SetCount(view->GetPointsNum());
    FillZero();
    if (withSub)
    {
        SetSubPointsCount(view->GetSubPointsCount());
        ZeroSubRisk();
    }
    SetOwnerID(owner);
    SetInstr(code);
    SetCurve(curve);
    FillZero();
    Insert();
}

void CPartGO::Init(int64_t partId, CInstrument* view)
{
    std::string code = view->GetGOCode();
    if (FindByPartInstr(partId, code))
        return;
    SetPartID(partId);
    SetInstr(code);
    PutGO(0);
    Insert();
}
