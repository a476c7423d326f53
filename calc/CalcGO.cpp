// The GO engine: one job, the change of one client in one instrument.

#include "calc/CalcGO.h"

#include <string>
#include <utility>

#include "base/OnlineTimer.h"
#include "calc/CalcGOKernels.h"
#include "calc/OptionPricing.h"

CCalcGO::CCalcGO() : m_job(nullptr), m_PremiumSum(0.0), m_kv(), m_pointPricesReady(false), m_subPointPricesReady(false)
{
}

CCalcGO::~CCalcGO() {}

namespace
{
// The longest run of values the passes take out of a set at once: counts
// are 8-bit.
constexpr unsigned kMaxRun = 256;

// The minimum as MinRisks takes it: the target's value unless the source's
// is greater (so a tie, or values that do not compare, give the source's).
inline double MinOf(double source, double target)
{
    return source > target ? target : source;
}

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
    m_kv.FutReady = false;
    m_kv.OptReady = false;
    m_pointPricesReady = false;
    m_subPointPricesReady = false;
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

    FoldScratch(b, instr);
    FoldScratch(a, instr);

    stage->ApplyEdgeCoeff(instr);

    if (instr->GetHasOptions())
    {
        ApplyEdgeCoeffToScratch(a, instr);
        ApplyEdgeCoeffToScratch(b, instr);
    }

    bool mcs = false;
    if (UsesSpreadStage(instr))
    {
        // Spread stage: A and B become the stage before and after the change.
        IRisks* spread = job->SpreadRisks;
        if (spread->GetCount() == 0)
            spread->SetCount(instr->GetPointsNum());
        CopyRisks(c, spread);
        ApplyRiskChange(a, b, spread);
        CopyRisks(b, spread);
        std::swap(a, c);

        if (UsesMCSStage(instr, m_codeMCS))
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
        r->PutNULLRisk(r->GetNULLRisk() + FutRiskDelta(x, false));
        x = instr->GetLowerEdgePrice();
        r->PutLoOverRiskFut(r->GetLoOverRiskFut() + FutRiskDelta(x, false));
    }

    // The stage's points and sub-points are taken in one run each and put
    // back in one run each when the stage holds them all (its values were
    // read in full when A was taken, so the run cannot fail where the value
    // by value walk would not); otherwise value by value.
    double values[kMaxRun];
    unsigned n = instr->GetPointsNum();
    const bool pointRun = n <= r->GetCount();
    if (pointRun)
        r->GetRisks(0, n, values);
    const double* prices = PointPrices();
    // The kernel's calls over the points are measured as one run, broken
    // where the stage is read or written between two calls.
    OnlineTimerRun pointCalls(calc_kernels::FutRiskDeltaTimer());
    for (unsigned i = 0; i < n; ++i)
    {
        double d = FutRiskDelta(pointCalls, prices[i], true);
        if (pointRun)
        {
            values[i] = values[i] + d;
        }
        else
        {
            r->PutRisk(i, r->GetRisk(i) + d);
            pointCalls.Break();
        }
        if (hasOptions)
        {
            // The edge covers: the change at the first (last) point, divided
            // by the edge coefficient, limits the futures loss at the edges.
            if (i == 0)
            {
                r->PutLoEdgeFutRiskCover(r->GetLoEdgeFutRiskCover() + d / instr->GetLoEdgeCoeff());
                pointCalls.Break();
            }
            if (i == n - 1)
                r->PutHiEdgeFutRiskCover(r->GetHiEdgeFutRiskCover() + d / instr->GetHiEdgeCoeff());
        }
    }
    if (pointRun)
        r->PutRisks(0, n, values);

    unsigned m = instr->GetSubPointsCount();
    const bool subRun = m <= r->GetSubPointsCount();
    if (subRun)
        r->GetSubRisks(0, m, values);
    const double* subPrices = m ? SubPointPrices() : nullptr;
    OnlineTimerRun subPointCalls(calc_kernels::FutRiskDeltaTimer());
    for (unsigned j = 0; j < m; ++j)
    {
        double d = FutRiskDelta(subPointCalls, subPrices[j], true);
        if (subRun)
        {
            values[j] = values[j] + d;
        }
        else
        {
            r->PutSubRisk(j, r->GetSubRisk(j) + d);
            subPointCalls.Break();
        }
    }
    if (subRun)
        r->PutSubRisks(0, m, values);

    if (hasOptions)
    {
        x = instr->GetUpperEdgePrice();
        r->PutHiOverRiskFut(r->GetHiOverRiskFut() + FutRiskDelta(x, false));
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
        if (ck->GetCount() == n && ck->GetSubPointsCount() == m && xm == m)
        {
            CurveStep(instr, ck, k, n, m, hasOptions, nearRule);
            continue;
        }

        // A curve set of another shape: value by value.
        MinRisks(ck, x);
        IOptionRisk* ok = instr->GetOptionRisk(k);
        double t, e;
        if (hasOptions)
        {
            t = ok->GetNULLTPrice();
            e = ok->GetNULLRisk();
            ck->PutNULLRisk(ck->GetNULLRisk() + OptRiskDelta(t, e, true));
            t = ok->GetLoOverTPrice();
            e = ok->GetLoOverRisk();
            ck->PutLoOverRiskOpt(ck->GetLoOverRiskOpt() + OptRiskDelta(t, e, true));
        }
        for (unsigned i = 0; i < n; ++i)
        {
            bool full = nearRule ? !IsNearStrike(instr->GetPointPrice(i)) : true;
            t = ok->GetTPrice(i);
            e = ok->GetERisk(i);
            ck->PutRisk(i, ck->GetRisk(i) + OptRiskDelta(t, e, full));
        }
        for (unsigned j = 0; j < m; ++j)
        {
            bool full = nearRule ? !IsNearStrike(instr->GetSubPointPrice(j)) : true;
            t = ok->GetSubTPrice(j);
            e = ok->GetESubRisk(j);
            ck->PutSubRisk(j, ck->GetSubRisk(j) + OptRiskDelta(t, e, full));
        }
        if (hasOptions)
        {
            t = ok->GetHiOverTPrice();
            e = ok->GetHiOverRisk();
            ck->PutHiOverRiskOpt(ck->GetHiOverRiskOpt() + OptRiskDelta(t, e, true));
        }
        MinRisks(ck, y);
    }

    // The instrument level moves by the change of the worst curve's value.
    // The stage's values were read in full when A was taken: where it holds
    // every point (sub-point) of X, they are taken and put back in one run.
    if (hasOptions)
    {
        r->PutNULLRisk((r->GetNULLRisk() - x->GetNULLRisk()) + y->GetNULLRisk());
        r->PutLoOverRiskOpt((r->GetLoOverRiskOpt() - x->GetLoOverRiskOpt()) + y->GetLoOverRiskOpt());
    }
    double values[kMaxRun];
    if (n <= r->GetCount())
    {
        r->GetRisks(0, n, values);
        const double* xv = x->RiskData();
        const double* yv = y->RiskData();
        for (unsigned i = 0; i < n; ++i)
            values[i] = (values[i] - xv[i]) + yv[i];
        r->PutRisks(0, n, values);
    }
    else
    {
        for (unsigned i = 0; i < n; ++i)
            r->PutRisk(i, (r->GetRisk(i) - x->GetRisk(i)) + y->GetRisk(i));
    }
    uint64_t xs = x->GetSubPointsCount();
    if (xs <= r->GetSubPointsCount())
    {
        r->GetSubRisks(0, xs, values);
        const double* xv = x->SubRiskData();
        const double* yv = y->SubRiskData();
        for (uint64_t j = 0; j < xs; ++j)
            values[j] = (values[j] - xv[j]) + yv[j];
        r->PutSubRisks(0, xs, values);
    }
    else
    {
        for (uint64_t j = 0; j < xs; ++j)
            r->PutSubRisk(j, (r->GetSubRisk(j) - x->GetSubRisk(j)) + y->GetSubRisk(j));
    }
    if (hasOptions)
        r->PutHiOverRiskOpt((r->GetHiOverRiskOpt() - x->GetHiOverRiskOpt()) + y->GetHiOverRiskOpt());
}

void CCalcGO::CurveStep(IInstrument* instr, IRisks* ck, unsigned k, unsigned n, unsigned m, bool hasOptions,
                        bool nearRule)
{
    CIntermediateRisks* x = &m_setX;
    CIntermediateRisks* y = &m_setY;

    // The curve's values, read in the order MinRisks reads them.
    double nul = ck->GetNULLRisk();
    double lo = ck->GetLoOverRiskOpt();
    double points[kMaxRun];
    double subPoints[kMaxRun];
    ck->GetRisks(0, n, points);
    ck->GetSubRisks(0, m, subPoints);
    double hi = ck->GetHiOverRiskOpt();

    // X keeps the minimum before the change, Y the minimum after it (the
    // values put into the set, as it gives them back). The points and
    // sub-points take theirs in the kernel's runs below, each value next to
    // its call: the kernel's counter readings bound those loops, and the
    // minima, which cannot trap, run in their shadow. X and Y are the
    // engine's own scratch, read only after the last curve.
    double* xp = x->RiskData();
    double* xs = x->SubRiskData();
    double* yp = y->RiskData();
    double* ys = y->SubRiskData();
    x->PutNULLRisk(MinOf(nul, x->GetNULLRisk()));
    x->PutLoOverRiskOpt(MinOf(lo, x->GetLoOverRiskOpt()));
    x->PutHiOverRiskOpt(MinOf(hi, x->GetHiOverRiskOpt()));

    IOptionRisk* ok = instr->GetOptionRisk(k);
    if (hasOptions)
    {
        nul = nul + OptRiskDelta(ok->GetNULLTPrice(), ok->GetNULLRisk(), true);
        ck->PutNULLRisk(nul);
        lo = lo + OptRiskDelta(ok->GetLoOverTPrice(), ok->GetLoOverRisk(), true);
        ck->PutLoOverRiskOpt(lo);
    }

    // Near the strike (the rule of curve 0) a scenario is valued without
    // full valuation; the strike, Limit and type are those IsNearStrike reads.
    double strike = 0.0, limit = 0.0;
    bool call = false;
    if (nearRule)
    {
        strike = instr->GetStrike();
        limit = instr->GetLimit();
        call = OptionTypeOf(instr->GetOptType()) == kOptionCall;
    }
    auto full = [&](double price) {
        if (!nearRule)
            return true;
        bool near = call ? strike <= price && price <= strike + limit : strike - limit <= price && price <= strike;
        return !near;
    };

    double t[kMaxRun];
    double e[kMaxRun];
    ok->GetTPrices(0, n, t);
    ok->GetERisks(0, n, e);
    // The kernel's calls over the points (and over the sub-points) follow
    // one another with only the loop between them: measured as one run.
    // One run over values[0..count) at t and e; with prices (the near-money
    // rule), a scenario at a price near the strike is not valued in full.
    auto everyFull = [](unsigned) { return true; };
    auto run = [&](double* values, unsigned count, const double* prices, double* before, double* after) {
        if (prices)
        {
            auto fullAt = [&](unsigned i) { return full(prices[i]); };
            OptRiskRun(values, t, e, count, fullAt, before, after);
        }
        else
            OptRiskRun(values, t, e, count, everyFull, before, after);
    };
    run(points, n, nearRule ? PointPrices() : nullptr, xp, yp);
    if (m)
    {
        ok->GetSubTPrices(0, m, t);
        ok->GetESubRisks(0, m, e);
        run(subPoints, m, nearRule ? SubPointPrices() : nullptr, xs, ys);
    }
    if (hasOptions)
        hi = hi + OptRiskDelta(ok->GetHiOverTPrice(), ok->GetHiOverRisk(), true);
    ck->PutRisks(0, n, points);
    ck->PutSubRisks(0, m, subPoints);
    if (hasOptions)
        ck->PutHiOverRiskOpt(hi);

    y->PutNULLRisk(MinOf(nul, y->GetNULLRisk()));
    y->PutLoOverRiskOpt(MinOf(lo, y->GetLoOverRiskOpt()));
    y->PutHiOverRiskOpt(MinOf(hi, y->GetHiOverRiskOpt()));
}

template <class Full>
void CCalcGO::OptRiskRun(double* values, const double* t, const double* e, unsigned count, Full full, double* before,
                         double* after)
{
    OnlineTimerRun calls(calc_kernels::OptRiskDeltaTimer());
    // One scenario: value(t, e, fullValuation) measured as one call of the run.
    auto step = [&](unsigned i, auto value) {
        before[i] = MinOf(values[i], before[i]);
        const bool fullValuation = full(i);
        calls.Start();
        const double v = value(t[i], e[i], fullValuation);
        calls.Stop();
        values[i] = values[i] + v;
        after[i] = MinOf(values[i], after[i]);
    };
    // The whole kernel, orders included; and the kernel of a job without
    // order levels, whose orders' sum is the 0.0 of a sum over no level.
    auto whole = [this](double ti, double ei, bool f) { return OptRiskValue(ti, ei, f); };
    auto withoutOrders = [this](double ti, double ei, bool f) { return OptPositionsValue(0.0, ti, ei, f); };
    unsigned i = 0;
    // The first call of a calculation may be the one that prepares the
    // kernel; once it is prepared, a job without order levels takes the
    // kernel that does not walk them.
    for (; i < count && !m_kv.OptReady; ++i)
        step(i, whole);
    if (m_optSell.empty() && m_optBuy.empty())
    {
        for (; i < count; ++i)
            step(i, withoutOrders);
    }
    else
    {
        for (; i < count; ++i)
            step(i, whole);
    }
}

const double* CCalcGO::PointPrices()
{
    if (!m_pointPricesReady)
    {
        IInstrument* instr = m_job->Instrument;
        unsigned n = instr->GetPointsNum();
        m_pointPrices.resize(n);
        for (unsigned i = 0; i < n; ++i)
            m_pointPrices[i] = instr->GetPointPrice(i);
        m_pointPricesReady = true;
    }
    return m_pointPrices.data();
}

const double* CCalcGO::SubPointPrices()
{
    if (!m_subPointPricesReady)
    {
        IInstrument* instr = m_job->Instrument;
        unsigned m = instr->GetSubPointsCount();
        m_subPointPrices.resize(m);
        for (unsigned j = 0; j < m; ++j)
            m_subPointPrices[j] = instr->GetSubPointPrice(j);
        m_subPointPricesReady = true;
    }
    return m_subPointPrices.data();
}

void CCalcGO::FoldScratch(CIntermediateRisks* r, IInstrument* instr)
{
    int n = instr->GetPointsNum();
    int m = instr->GetSubPointsCount();
    // Half a point step.
    double h = 2.0 * instr->GetLimit() / (n - 1);

    int i = 0;
    int j = 0;
    if (n > 0 && m > 0)
    {
        const double* points = PointPrices();
        const double* subPoints = SubPointPrices();
        while (i < n && j < m)
        {
            double p = points[i];
            double s = subPoints[j];
            if (p - h <= s && s < p + h && r->GetRisk(uint64_t(i)) > r->GetSubRisk(uint64_t(j)))
                r->PutRisk(uint64_t(i), r->GetSubRisk(uint64_t(j)));
            if (s >= p + h)
                ++i;
            else
                ++j;
        }
    }
    r->SetSubPointsCount(0);
}
