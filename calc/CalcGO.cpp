// The GO engine: one job, the change of one client in one instrument.

#include "calc/CalcGO.h"

#include <string>
#include <utility>

#include "base/OnlineTimer.h"

CCalcGO::CCalcGO() : m_job(nullptr), m_PremiumSum(0.0) {}

CCalcGO::~CCalcGO() {}

namespace
{
// Both over-risk sums rebuilt from their parts and scaled by the edge
// coefficients (the sets A and B carry the same treatment as the stage).
void ApplyEdgeCoeffToScratch(CIntermediateRisks* r, IInstrument* instr)
{
    r->CalcOverRiskSum();
    r->PutLoOverRiskSum(instr->GetLoEdgeCoeff() * r->GetLoOverRiskSum());
    r->PutHiOverRiskSum(instr->GetHiEdgeCoeff() * r->GetHiOverRiskSum());
}
} // namespace

void CCalcGO::CalcGO(SCalcGOJob* job)
{
    static OnlineTimer timer("CCalcGO::CalcGO::calcgojob");
    OnlineTimerGuard guard(timer);

    m_job = job;
    IInstrument* instr = job->Instrument;
    IRisks* stage = job->InstrumentRisks;

    if (stage->GetCount() == 0)
    {
        stage->SetCount(instr->GetPointsNum());
        stage->SetSubPointsCount(instr->GetSubPointsCount());
    }

    // A: the instrument level before the change.
    CIntermediateRisks* a = &m_setA;
    CIntermediateRisks* b = &m_setB;
    CIntermediateRisks* c = &m_setC;
    CopyRisks(a, stage);

    // After A was taken, so that a premium reserve change travels up too.
    BuildOrderLevels();

    if (instr->IsFutures())
        CalculateOptimaFutRisk(instr);
    else
        CalculateOptimaOptRisk(instr);

    stage->ApplyEdgeCoeff(instr);

    // B: the instrument level after the change.
    CopyRisks(b, stage);

    FoldSubPoints(b, instr);
    FoldSubPoints(a, instr);

    stage->ApplyEdgeCoeff(instr);

    if (instr->GetHasOptions())
    {
        ApplyEdgeCoeffToScratch(a, instr);
        ApplyEdgeCoeffToScratch(b, instr);
    }

    bool mcs = false;
    if (instr->GetSpreadAspect() & 2)
    {
        // Spread stage: A and B become the stage before and after the change.
        IRisks* spread = job->SpreadRisks;
        if (spread->GetCount() == 0)
            spread->SetCount(instr->GetPointsNum());
        CopyRisks(c, spread);
        ApplyRiskChange(a, b, spread);
        CopyRisks(b, spread);
        std::swap(a, c);

        instr->GetCodeMCS(m_codeMCS);
        if (!m_codeMCS.empty())
        {
            mcs = true;
            // The USD factor is applied once: to the change carried into the
            // MCS stage and beyond, not to the GO values.
            if (instr->GetIsUSDContract())
            {
                double k = instr->GetUSDRateCurvatureRadius() / 100.0 + 1.0;
                ScaleRisks(a, k);
                ScaleRisks(b, k);
            }
            IRisks* mcsRisks = job->MCSRisks;
            if (mcsRisks->GetCount() == 0)
                mcsRisks->SetCount(instr->GetPointsNum());
            CopyRisks(c, mcsRisks);
            ApplyRiskChange(a, b, mcsRisks);
            CopyRisks(b, mcsRisks);
            std::swap(a, c);
        }
    }

    WriteGO(job->IntermediateGO, b, mcs);

    IRisks* total = job->TotalRisks;
    if (total->GetCount() == 0)
        total->SetCount(instr->GetPointsNum());
    ApplyRiskChange(a, b, total);

    WriteGO(job->TotalGO, total, mcs);
}

void CCalcGO::CalculateOptimaFutRisk(IInstrument* instr)
{
    static OnlineTimer timer("CCalcGO::CalculateOptimaFutRisk");
    OnlineTimerGuard guard(timer);

    IRisks* r = m_job->InstrumentRisks;
    bool hasOptions = instr->GetHasOptions();
    double x;

    if (hasOptions)
    {
        CalcFutSOMCRisk(r);
        x = instr->GetMinStep();
        r->PutNULLRisk(r->GetNULLRisk() + CalculateFutRiskDelta(&x, false));
        x = instr->GetLowerEdgePrice();
        r->PutLoOverRiskFut(r->GetLoOverRiskFut() + CalculateFutRiskDelta(&x, false));
    }

    unsigned n = instr->GetPointsNum();
    for (unsigned i = 0; i < n; ++i)
    {
        x = instr->GetPointPrice(i);
        double d = CalculateFutRiskDelta(&x, true);
        r->PutRisk(i, r->GetRisk(i) + d);
        if (hasOptions)
        {
            // The edge covers: the change at the first (last) point, divided
            // by the edge coefficient, limits the futures loss at the edges.
            if (i == 0)
                r->PutLoEdgeFutRiskCover(r->GetLoEdgeFutRiskCover() + d / instr->GetLoEdgeCoeff());
            if (i == n - 1)
                r->PutHiEdgeFutRiskCover(r->GetHiEdgeFutRiskCover() + d / instr->GetHiEdgeCoeff());
        }
    }

    unsigned m = instr->GetSubPointsCount();
    for (unsigned j = 0; j < m; ++j)
    {
        x = instr->GetSubPointPrice(j);
        r->PutSubRisk(j, r->GetSubRisk(j) + CalculateFutRiskDelta(&x, true));
    }

    if (hasOptions)
    {
        x = instr->GetUpperEdgePrice();
        r->PutHiOverRiskFut(r->GetHiOverRiskFut() + CalculateFutRiskDelta(&x, false));
    }
}

void CCalcGO::CalculateOptimaOptRisk(IInstrument* instr)
{
    static OnlineTimer timer("CCalcGO::CalculateOptimaOptRisk");
    OnlineTimerGuard guard(timer);

    IRisks* r = m_job->InstrumentRisks;
    unsigned n = instr->GetPointsNum();
    unsigned m = instr->GetSubPointsCount();
    bool hasOptions = instr->GetHasOptions();

    if (hasOptions)
        CalcOptSOMCRisk(r);

    // X and Y: the minimum over the curves before and after the change.
    CIntermediateRisks* x = &m_setX;
    CIntermediateRisks* y = &m_setY;
    uint64_t xm = instr->GetSubRisk() ? m : 0;
    x->SetCount(n);
    x->SetSubPointsCount(xm);
    y->SetCount(n);
    y->SetSubPointsCount(xm);
    SetRisksMax(x);
    SetRisksMax(y);

    std::vector<IRisks*>& curves = *m_job->CurveRisks;
    unsigned volatNum = instr->GetVolatNum();
    for (unsigned k = 0; k < volatNum; ++k)
    {
        // On curve 0 with the null volatility, an option struck within one
        // Limit of the calculation price is valued without full valuation at
        // the scenarios near its strike.
        bool nearRule = false;
        if (k == 0 && instr->GetUseNullVolat() && !instr->GetNetPositive())
        {
            double lo, hi;
            CalcPriceBand(lo, hi);
            double strike = instr->GetStrike();
            nearRule = lo <= strike && strike <= hi;
        }

        IRisks* ck = curves.at(k);
        if (ck->GetCount() == 0)
        {
            ck->SetCount(n);
            ck->SetSubPointsCount(m);
        }
        MinRisks(ck, x);

        IOptionRisk* ok = instr->GetOptionRisk(k);
        double t, e;
        if (hasOptions)
        {
            t = ok->GetNULLTPrice();
            e = ok->GetNULLRisk();
            ck->PutNULLRisk(ck->GetNULLRisk() + CalculateOptRiskDelta(&t, &e, true));
            t = ok->GetLoOverTPrice();
            e = ok->GetLoOverRisk();
            ck->PutLoOverRiskOpt(ck->GetLoOverRiskOpt() + CalculateOptRiskDelta(&t, &e, true));
        }
        for (unsigned i = 0; i < n; ++i)
        {
            bool full = nearRule ? !IsNearStrike(instr->GetPointPrice(i)) : true;
            t = ok->GetTPrice(i);
            e = ok->GetERisk(i);
            ck->PutRisk(i, ck->GetRisk(i) + CalculateOptRiskDelta(&t, &e, full));
        }
        for (unsigned j = 0; j < m; ++j)
        {
            bool full = nearRule ? !IsNearStrike(instr->GetSubPointPrice(j)) : true;
            t = ok->GetSubTPrice(j);
            e = ok->GetESubRisk(j);
            ck->PutSubRisk(j, ck->GetSubRisk(j) + CalculateOptRiskDelta(&t, &e, full));
        }
        if (hasOptions)
        {
            t = ok->GetHiOverTPrice();
            e = ok->GetHiOverRisk();
            ck->PutHiOverRiskOpt(ck->GetHiOverRiskOpt() + CalculateOptRiskDelta(&t, &e, true));
        }
        MinRisks(ck, y);
    }

    // The instrument level moves by the change of the worst curve's value.
    if (hasOptions)
    {
        r->PutNULLRisk((r->GetNULLRisk() - x->GetNULLRisk()) + y->GetNULLRisk());
        r->PutLoOverRiskOpt((r->GetLoOverRiskOpt() - x->GetLoOverRiskOpt()) + y->GetLoOverRiskOpt());
    }
    for (unsigned i = 0; i < n; ++i)
        r->PutRisk(i, (r->GetRisk(i) - x->GetRisk(i)) + y->GetRisk(i));
    uint64_t xs = x->GetSubPointsCount();
    for (uint64_t j = 0; j < xs; ++j)
        r->PutSubRisk(j, (r->GetSubRisk(j) - x->GetSubRisk(j)) + y->GetSubRisk(j));
    if (hasOptions)
        r->PutHiOverRiskOpt((r->GetHiOverRiskOpt() - x->GetHiOverRiskOpt()) + y->GetHiOverRiskOpt());
}
