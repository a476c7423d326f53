// Operations of the GO engine on risk sets.

#include <cfloat>

#include "calc/CalcGO.h"

// Every field goes to DBL_MAX, reserves included, making the set a neutral start for MinRisks.
// MinRisks lowers only the points, sub-points, NULLRisk, LoOverRiskOpt and HiOverRiskOpt, so the
// other fields stay at DBL_MAX unless written elsewhere.
void CCalcGO::SetRisksMax(CIntermediateRisks* r)
{
    for (double& v : r->m_risk)
        v = DBL_MAX;
    for (double& v : r->m_subRisk)
        v = DBL_MAX;
    r->m_NULLRisk = DBL_MAX;
    r->m_LoOverRiskSum = DBL_MAX;
    r->m_HiOverRiskSum = DBL_MAX;
    r->m_LoOverRiskOpt = DBL_MAX;
    r->m_HiOverRiskOpt = DBL_MAX;
    r->m_LoOverRiskFut = DBL_MAX;
    r->m_HiOverRiskFut = DBL_MAX;
    r->m_LoEdgeFutRiskCover = DBL_MAX;
    r->m_HiEdgeFutRiskCover = DBL_MAX;
    r->m_UpRisk = DBL_MAX;
    r->m_DownRisk = DBL_MAX;
    r->m_PremiumOrdReserv = DBL_MAX;
    r->m_PremiumOrdReservUSD = DBL_MAX;
    r->m_NegVMReserv = DBL_MAX;
    r->m_NegVMReservUSD = DBL_MAX;
}

// Multiplies every value except the four reserves by k. Example: k 0.5 turns a point risk of -8
// into -4, while a DBL_MAX value multiplied by a k above 1 overflows to infinity.
void CCalcGO::ScaleRisks(CIntermediateRisks* r, double k)
{
    for (double& v : r->m_risk)
        v = v * k;
    for (double& v : r->m_subRisk)
        v = v * k;
    r->m_NULLRisk = r->m_NULLRisk * k;
    r->m_LoOverRiskSum = r->m_LoOverRiskSum * k;
    r->m_HiOverRiskSum = r->m_HiOverRiskSum * k;
    r->m_LoOverRiskOpt = r->m_LoOverRiskOpt * k;
    r->m_HiOverRiskOpt = r->m_HiOverRiskOpt * k;
    r->m_LoOverRiskFut = r->m_LoOverRiskFut * k;
    r->m_HiOverRiskFut = r->m_HiOverRiskFut * k;
    r->m_LoEdgeFutRiskCover = r->m_LoEdgeFutRiskCover * k;
    r->m_HiEdgeFutRiskCover = r->m_HiEdgeFutRiskCover * k;
    r->m_UpRisk = r->m_UpRisk * k;
    r->m_DownRisk = r->m_DownRisk * k;
}

namespace
{
// The longest run of values taken out of a set at once (counts are 8-bit;
// longer in-memory sets go value by value).
constexpr uint64_t kMaxRun = 256;

// The target takes the source's value unless the source's is greater (so a
// tie, or values that do not compare, give the source's).
inline double MinOf(double source, double target)
{
    return source > target ? target : source;
}

// The negative part of a value: min(v, 0).
inline double NegPart(double v)
{
    return v < 0.0 ? v : 0.0;
}

// target + (min(new, 0) - min(old, 0))
inline double NegPartChange(double target, double oldV, double newV)
{
    // Only negative parts count. Example: target -5, old 2, new -3 give -5 + (-3 - 0) = -8; target
    // -5, old -2, new 4 give -5 + (0 - (-2)) = -3.
    return target + (NegPart(newV) - NegPart(oldV));
}

// The bodies of the operations below, once for any risk set and once for
// the engine's own scratch sets, where the calls bind statically. Both
// instantiations make the same reads and writes in the same order.

template <class Target>
void MinRisksImpl(IRisks* source, Target* target)
{
    // The counts come from the source, so the target is asked for as many points and sub-points as
    // the source has. Values are lowered in the order NULLRisk, LoOverRiskOpt, points, sub-points,
    // HiOverRiskOpt, which is also the fast path's order.
    target->PutNULLRisk(MinOf(source->GetNULLRisk(), target->GetNULLRisk()));
    target->PutLoOverRiskOpt(MinOf(source->GetLoOverRiskOpt(), target->GetLoOverRiskOpt()));
    uint64_t n = source->GetCount();
    for (uint64_t i = 0; i < n; ++i)
        target->PutRisk(i, MinOf(source->GetRisk(i), target->GetRisk(i)));
    uint64_t m = source->GetSubPointsCount();
    for (uint64_t j = 0; j < m; ++j)
        target->PutSubRisk(j, MinOf(source->GetSubRisk(j), target->GetSubRisk(j)));
    target->PutHiOverRiskOpt(MinOf(source->GetHiOverRiskOpt(), target->GetHiOverRiskOpt()));
}

template <class Set>
void FoldSubPointsImpl(Set* r, IInstrument* instr)
{
    // Walks the point prices and sub-point prices together like a merge of two lists ascending in
    // price. A sub-point in [p - h, p + h) lowers that point's risk to its own when its risk is
    // smaller.
    int n = instr->GetPointsNum();
    int m = instr->GetSubPointsCount();
    // Half a point step.
    double h = 2.0 * instr->GetLimit() / (n - 1);

    // Example: Limit 10 and 5 points give h = 20 / 4 = 5. For a point at 100, a sub-point at 103
    // lies in [95, 105) and can lower it, one at 106 moves the walk to the next point, and one at
    // 94 is passed over.
    int i = 0;
    int j = 0;
    while (i < n && j < m)
    {
        double p = instr->GetPointPrice(uint64_t(i));
        double s = instr->GetSubPointPrice(uint32_t(j));
        if (p - h <= s && s < p + h && r->GetRisk(uint64_t(i)) > r->GetSubRisk(uint64_t(j)))
            r->PutRisk(uint64_t(i), r->GetSubRisk(uint64_t(j)));
        if (s >= p + h)
            ++i;
        else
            ++j;
    }
    // With the count zeroed, later operations see no sub-points; those left when the points run
    // out, or lying outside every window, are dropped without effect.
    r->SetSubPointsCount(0);
}

// Declared ahead because ApplyRiskChangeImpl, above its body, calls it.
template <class Change>
void ApplyScalarChange(Change* o, Change* n, IRisks* t);

template <class Change>
void ApplyRiskChangeImpl(Change* o, Change* n, IRisks* t)
{
    // Swaps the old contribution for the new one in the target. The counts come from the target,
    // so o and n are asked for as many values. The lower over-risk sum, the points and the
    // sub-points take only the change of negative parts.
    t->PutLoOverRiskSum(NegPartChange(t->GetLoOverRiskSum(), o->GetLoOverRiskSum(), n->GetLoOverRiskSum()));
    uint64_t count = t->GetCount();
    for (uint64_t i = 0; i < count; ++i)
        t->PutRisk(i, NegPartChange(t->GetRisk(i), o->GetRisk(i), n->GetRisk(i)));
    uint64_t subCount = t->GetSubPointsCount();
    for (uint64_t j = 0; j < subCount; ++j)
        t->PutSubRisk(j, NegPartChange(t->GetSubRisk(j), o->GetSubRisk(j), n->GetSubRisk(j)));
    ApplyScalarChange(o, n, t);
}

// The part of ApplyRiskChange after the sub-points.
template <class Change>
void ApplyScalarChange(Change* o, Change* n, IRisks* t)
{
    t->PutHiOverRiskSum(NegPartChange(t->GetHiOverRiskSum(), o->GetHiOverRiskSum(), n->GetHiOverRiskSum()));
    t->PutNULLRisk(NegPartChange(t->GetNULLRisk(), o->GetNULLRisk(), n->GetNULLRisk()));

    // Up, down and the reserves take the full difference, not only negative parts. Example: target
    // 10, old 4, new 7 give (7 + 10) - 4 = 13.
    t->PutUpRisk((n->GetUpRisk() + t->GetUpRisk()) - o->GetUpRisk());
    t->PutDownRisk((n->GetDownRisk() + t->GetDownRisk()) - o->GetDownRisk());
    t->PutPremiumOrdReserv((n->GetPremiumOrdReserv() + t->GetPremiumOrdReserv()) - o->GetPremiumOrdReserv());
    t->PutPremiumOrdReservUSD((n->GetPremiumOrdReservUSD() + t->GetPremiumOrdReservUSD()) -
                              o->GetPremiumOrdReservUSD());
    t->PutNegVMReserv((n->GetNegVMReserv() + t->GetNegVMReserv()) - o->GetNegVMReserv());
    t->PutNegVMReservUSD((n->GetNegVMReservUSD() + t->GetNegVMReservUSD()) - o->GetNegVMReservUSD());
}

template <class Set>
double CalcGOValueImpl(Set* r, bool isUSD, double radius, bool mcs)
{
    // v starts at 0, so positive values never count: the result is minus the lowest of zero, the
    // points, both over-risk sums, UpRisk and DownRisk. Sub-points and NULLRisk do not enter, and
    // a NaN fails the comparison and is passed over.
    double v = 0.0;
    uint64_t n = r->GetCount();
    // Up to kMaxRun points are fetched in one run into a stack buffer, and more are read one by
    // one; the comparisons are the same either way.
    if (n <= kMaxRun)
    {
        // The points in one run.
        double values[kMaxRun];
        r->GetRisks(0, n, values);
        for (uint64_t i = 0; i < n; ++i)
        {
            double p = values[i];
            if (v > p)
                v = p;
        }
    }
    else
    {
        for (uint64_t i = 0; i < n; ++i)
        {
            double p = r->GetRisk(i);
            if (v > p)
                v = p;
        }
    }
    double x = r->GetLoOverRiskSum();
    if (v > x)
        v = x;
    x = r->GetHiOverRiskSum();
    if (v > x)
        v = x;
    x = r->GetUpRisk();
    if (v > x)
        v = x;
    x = r->GetDownRisk();
    if (v > x)
        v = x;
    // Example: lowest value -40, a USD contract with radius 5, not MCS: v = -40 × 1.05 = -42 and
    // the result is 42. With mcs set, the result is 40.
    if (isUSD && !mcs)
        v = v * (radius / 100.0 + 1.0);
    return -v;
}
} // namespace

void CCalcGO::MinRisks(IRisks* source, IRisks* target)
{
    MinRisksImpl(source, target);
}

void CCalcGO::MinRisks(IRisks* source, CIntermediateRisks* target)
{
    // When the target holds every value of the source, the source's values
    // are taken in one run each (the target cannot fail first).
    uint64_t n = source->GetCount();
    uint64_t m = source->GetSubPointsCount();
    // Falls back to the generic path when the source has more values than the target holds or more
    // than one run carries.
    if (n > target->GetCount() || m > target->GetSubPointsCount() || n > kMaxRun || m > kMaxRun)
    {
        MinRisksImpl(source, target);
        return;
    }
    target->PutNULLRisk(MinOf(source->GetNULLRisk(), target->GetNULLRisk()));
    target->PutLoOverRiskOpt(MinOf(source->GetLoOverRiskOpt(), target->GetLoOverRiskOpt()));
    double values[kMaxRun];
    source->GetRisks(0, n, values);
    // Writes straight into the target's storage instead of through PutRisk; the same buffer is
    // then reused for the sub-points.
    double* t = target->RiskData();
    for (uint64_t i = 0; i < n; ++i)
        t[i] = MinOf(values[i], t[i]);
    source->GetSubRisks(0, m, values);
    t = target->SubRiskData();
    for (uint64_t j = 0; j < m; ++j)
        t[j] = MinOf(values[j], t[j]);
    target->PutHiOverRiskOpt(MinOf(source->GetHiOverRiskOpt(), target->GetHiOverRiskOpt()));
}

void CCalcGO::FoldSubPoints(IRisks* r, IInstrument* instr)
{
    FoldSubPointsImpl(r, instr);
}

void CCalcGO::FoldSubPoints(CIntermediateRisks* r, IInstrument* instr)
{
    FoldSubPointsImpl(r, instr);
}

void CCalcGO::ApplyRiskChange(IRisks* o, IRisks* n, IRisks* t)
{
    ApplyRiskChangeImpl(o, n, t);
}

void CCalcGO::ApplyRiskChange(CIntermediateRisks* o, CIntermediateRisks* n, IRisks* t)
{
    // When both scratch sets hold every value of the target, the target's
    // values are taken out and put back in one run each (only the target
    // can fail, and it fails at the same value either way).
    uint64_t count = t->GetCount();
    uint64_t subCount = t->GetSubPointsCount();
    // The generic path is taken when either scratch set holds fewer values than the target or a
    // count exceeds one run.
    if (count > o->GetCount() || count > n->GetCount() || subCount > o->GetSubPointsCount() ||
        subCount > n->GetSubPointsCount() || count > kMaxRun || subCount > kMaxRun)
    {
        ApplyRiskChangeImpl(o, n, t);
        return;
    }
    t->PutLoOverRiskSum(NegPartChange(t->GetLoOverRiskSum(), o->GetLoOverRiskSum(), n->GetLoOverRiskSum()));
    double values[kMaxRun];
    // Reads the target's points in one run, applies the negative-part change from the scratch
    // sets' storage, and puts the run back before the sub-points go the same way.
    t->GetRisks(0, count, values);
    const double* ov = o->RiskData();
    const double* nv = n->RiskData();
    for (uint64_t i = 0; i < count; ++i)
        values[i] = NegPartChange(values[i], ov[i], nv[i]);
    t->PutRisks(0, count, values);
    t->GetSubRisks(0, subCount, values);
    ov = o->SubRiskData();
    nv = n->SubRiskData();
    for (uint64_t j = 0; j < subCount; ++j)
        values[j] = NegPartChange(values[j], ov[j], nv[j]);
    t->PutSubRisks(0, subCount, values);
    ApplyScalarChange(o, n, t);
}

double CCalcGO::CalcGOValue(IRisks* r, bool isUSD, double radius, bool mcs)
{
    return CalcGOValueImpl(r, isUSD, radius, mcs);
}

double CCalcGO::CalcGOValue(CIntermediateRisks* r, bool isUSD, double radius, bool mcs)
{
    return CalcGOValueImpl(r, isUSD, radius, mcs);
}

// The radius and the USD flag come from the job's instrument, not from the set, and mcs only
// switches off the USD factor. The four reserves are copied to the result as the set holds them.
void CCalcGO::WriteGO(IGO* result, IRisks* r, bool mcs)
{
    double radius = m_job->Instrument->GetUSDRateCurvatureRadius();
    bool isUSD = m_job->Instrument->GetIsUSDContract();
    result->PutGO(CalcGOValue(r, isUSD, radius, mcs));
    result->PutRezervOrdPrem(r->GetPremiumOrdReserv());
    result->PutRezervOrdPremUSD(r->GetPremiumOrdReservUSD());
    result->PutRezervOrdVM(r->GetNegVMReserv());
    result->PutRezervOrdVMUSD(r->GetNegVMReservUSD());
}

void CCalcGO::WriteGO(IGO* result, CIntermediateRisks* r, bool mcs)
{
    double radius = m_job->Instrument->GetUSDRateCurvatureRadius();
    bool isUSD = m_job->Instrument->GetIsUSDContract();
    result->PutGO(CalcGOValue(r, isUSD, radius, mcs));
    result->PutRezervOrdPrem(r->GetPremiumOrdReserv());
    result->PutRezervOrdPremUSD(r->GetPremiumOrdReservUSD());
    result->PutRezervOrdVM(r->GetNegVMReserv());
    result->PutRezervOrdVMUSD(r->GetNegVMReservUSD());
}
