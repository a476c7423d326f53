#pragma once

// The scenario kernels of the GO engine as its passes call them, for
// calc/CalcGO.cpp and calc/OrderLevels.cpp only. The public kernels
// (CalculateFutRiskDelta, CalculateOptRiskDelta and the parts they sum) read
// the running job through the interfaces on every call; the passes call the
// ones here, which compute the same values from what PrepareFutKernel and
// PrepareOptKernel took from the job once. Both forms are measured by the
// same two timers: a single call by a guard, the calls of a scenario loop
// (one after another with nothing but the loop between them) by an
// OnlineTimerRun of the loop, which counts every call as the guard does
// with one counter reading a call instead of two.

#include <cfloat>

#include "base/OnlineTimer.h"
#include "calc/CalcGO.h"

namespace calc_kernels
{
inline double Max(double a, double b)
{
    return a > b ? a : b;
}

inline double Min(double a, double b)
{
    return a < b ? a : b;
}

inline OnlineTimer& FutRiskDeltaTimer()
{
    static OnlineTimer timer("CCalcGO::CalculateFutRiskDelta");
    return timer;
}

inline OnlineTimer& OptRiskDeltaTimer()
{
    static OnlineTimer timer("CCalcGO::CalculateOptRiskDelta");
    return timer;
}

// The value of a futures position at price x (0 for no position).
inline double FutPositionValue(int32_t q, double basis, double x, double floor, double sp)
{
    if (q == 0)
        return 0.0;
    if (q > 0)
        return Max(x - basis, floor) * sp * double(q);
    return Max(basis - x, floor) * sp * -double(q);
}
} // namespace calc_kernels

inline double CCalcGO::FutOrdersDelta(double x, double floor) const
{
    using namespace calc_kernels;
    const double sp = m_kv.StepPrice;
    double sum = 0.0;
    for (const SFutLevel& l : m_futBuy)
    {
        double v = Min(Max(x - l.Basis, floor), 0.0);
        sum = sum + sp * v * l.DeltaQuantity;
    }
    for (const SFutLevel& l : m_futSell)
    {
        double v = Min(Max(l.Basis - x, floor), 0.0);
        sum = sum + sp * v * l.DeltaQuantity;
    }
    return sum;
}

inline double CCalcGO::FutRiskDelta(double x, bool bounded)
{
    OnlineTimerGuard guard(calc_kernels::FutRiskDeltaTimer());
    return FutRiskValue(x, bounded);
}

inline double CCalcGO::FutRiskDelta(OnlineTimerRun& run, double x, bool bounded)
{
    run.Start();
    const double v = FutRiskValue(x, bounded);
    run.Stop();
    return v;
}

inline double CCalcGO::FutRiskValue(double x, bool bounded)
{
    using namespace calc_kernels;
    if (!m_kv.FutReady)
        PrepareFutKernel();
    const double floor = bounded ? m_kv.NegDoubleLimit : -DBL_MAX;
    const double sp = m_kv.StepPrice;
    const double orders = FutOrdersDelta(x, floor);
    const double newV = FutPositionValue(m_kv.New.Quantity, m_kv.New.Basis, x, floor, sp);
    const double oldV = FutPositionValue(m_kv.Old.Quantity, m_kv.Old.Basis, x, floor, sp);
    return orders + (newV - oldV);
}

inline double CCalcGO::OptOrdersDelta(double t, double e, bool fullValuation) const
{
    using namespace calc_kernels;
    const double sp = m_kv.StepPrice;
    double sum = 0.0;
    for (const SOptLevel& l : m_optSell)
    {
        if (l.HasClose && fullValuation)
            sum = sum + sp * l.DeltaClose * Min(l.Price - t + e, 0.0);
        if (l.HasOpen)
            sum = sum + sp * l.DeltaOpen * Min(l.Price - t - e, 0.0);
    }
    if (!m_kv.FuturesType)
    {
        for (const SOptLevel& l : m_optBuy)
        {
            if (l.HasClose)
                sum = sum + sp * l.DeltaClose * Min(t + e, l.Price);
            if (l.HasOpen && fullValuation)
                sum = sum + sp * l.DeltaOpen * Max(Min(t - e, l.Price), 0.0);
        }
    }
    else
    {
        for (const SOptLevel& l : m_optBuy)
        {
            if (l.HasClose)
                sum = sum + sp * l.DeltaClose * Min(t + e - l.Price, 0.0);
            if (l.HasOpen)
            {
                if (fullValuation)
                    sum = sum + sp * l.DeltaOpen * Max(Min(t - e - l.Price, 0.0), -l.Price);
                else
                    sum = sum + -sp * l.DeltaOpen * l.Price;
            }
        }
    }
    return sum;
}

inline double CCalcGO::OptPositionRisk(const SPositionValues& pos, double t, double e, bool fullValuation) const
{
    using namespace calc_kernels;
    const int32_t q = pos.Quantity;
    if (q == 0)
        return 0.0;
    const bool ft = m_kv.FuturesType;
    const double w = pos.WAPrice;
    if (ft)
        t = t - w;
    double v;
    if (q > 0)
    {
        v = fullValuation ? double(q) * (t - e) : -DBL_MAX;
        v = ft ? Max(v, -(w * double(q))) : Max(v, 0.0);
    }
    else
        v = double(q) * (t + e);
    return m_kv.StepPrice * v;
}

inline double CCalcGO::OptRiskDelta(double t, double e, bool fullValuation)
{
    OnlineTimerGuard guard(calc_kernels::OptRiskDeltaTimer());
    return OptRiskValue(t, e, fullValuation);
}

inline double CCalcGO::OptRiskValue(double t, double e, bool fullValuation)
{
    if (!m_kv.OptReady)
        PrepareOptKernel();
    return OptPositionsValue(OptOrdersDelta(t, e, fullValuation), t, e, fullValuation);
}

inline double CCalcGO::OptPositionsValue(double orders, double t, double e, bool fullValuation) const
{
    double r = 0.0;
    if (m_kv.Old.Quantity != 0)
        r = r - OptPositionRisk(m_kv.Old, t, e, fullValuation);
    return orders + (r + OptPositionRisk(m_kv.New, t, e, fullValuation));
}
