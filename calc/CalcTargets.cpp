// The rows a GO calculation writes into: a participant's point rows of an
// instrument (one per stage, and for an option one per volatility curve) and
// its participant-GO row. Each is found in its table or prepared and
// inserted, so every calculation finds its target rows stored.
//
// CPartRisk::Init, CPartGO::Init and CPosition::CompleteIds are members of
// model classes that need the instrument view, so they are declared in
// model/ and defined together here.

#include "calc/CalcTargets.h"

#include "calc/CalcFail.h"
#include "calc/Instrument.h"
#include "model/Part.h"
#include "model/PartGO.h"
#include "model/PartRisk.h"
#include "model/Position.h"
#include "platform/q9sys/Q9Printable.h"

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

// A position's identifying fields from its participant and its instrument.
void CPosition::CompleteIds(ITblFactory* factory)
{
    CPart part(factory);
    if (!part.FindByCode(GetCodeString()))
    {
        TQ4_CALC_FAIL("Client [%s] is absent.", Q9PrintableText(GetCodeString()).c_str());
    }
    SetClientID(part.GetReplID());
    SetFirmID(part.GetFirmID());

    CInstrument view(factory);
    view.Load(GetInstr());
    SetIsin(view.GetIsin());
    SetBCID(view.GetBaseContract().GetReplID());
    SetFID(view.GetFutures().GetReplID());
    SetSpot(view.GetFutures().GetSpot());
    if (view.IsFutures())
    {
        SetVFID(0);
        SetOptType(0);
    }
    else
    {
        SetVFID(view.GetVirtFutures().GetReplID());
        SetOptType(view.GetOption().GetOptType());
    }
}
