// The in-memory engine's instrument from a loaded view, for the benchmarks
// that set a client calculation on stored rows beside the same job in memory.
#pragma once

#include "calc/Instrument.h"
#include "tests/calc/InMemoryCalc.h"

namespace q9bench
{

// Copies the view's values that the engine reads of any instrument. The
// curves, the strike and the option risks are left to the caller, which
// decides what a futures gets of them.
inline void CopyViewValues(CInstrument& view, CMemInstrument& mem)
{
    mem.Futures = view.IsFutures();
    mem.CalcFutPrice = view.GetCalcFutPrice();
    mem.RealCalcPrice = view.GetRealCalcPrice();
    mem.Limit = view.GetLimit();
    mem.MinStep = view.GetMinStep();
    mem.StepPrice = view.GetStepPrice();
    mem.Lot = view.GetLot();
    mem.PointsNum = view.GetPointsNum();
    mem.SubRiskOn = view.GetSubRisk();
    mem.SubRiskStep = view.GetSubRiskStep();
    mem.HasOptions = view.GetHasOptions();
    mem.LowerEdgePrice = view.GetLowerEdgePrice();
    mem.UpperEdgePrice = view.GetUpperEdgePrice();
    mem.LoEdgeCoeff = view.GetLoEdgeCoeff();
    mem.HiEdgeCoeff = view.GetHiEdgeCoeff();
    mem.ShortOptionMinimumCharge = view.GetShortOptionMinimumCharge();
    mem.OptType = view.GetOptType();
    mem.SqrtT = view.GetSqrtT();
}

} // namespace q9bench
