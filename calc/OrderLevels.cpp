// Order levels and the value kernels of the GO engine: for one scenario, the
// change of the client's value that comes from the change of its position
// and of its open orders. Values are money (price difference x quantity x
// StepPrice), negative for a loss.

#include <cfloat>

#include "base/OnlineTimer.h"
#include "calc/CalcGO.h"
#include "calc/CalcGOKernels.h"
#include "calc/OptionPricing.h"

namespace
{
inline double Max(double a, double b)
{
    return a > b ? a : b;
}

inline double Min(double a, double b)
{
    return a < b ? a : b;
}

inline int64_t Max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

inline int64_t Min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}
} // namespace

void CCalcGO::BuildOrderLevels()
{
    m_sellLevels.clear();
    m_buyLevels.clear();
    m_PremiumSum = 0.0;

    IInstrument* instr = m_job->Instrument;
    int64_t newQ = m_job->NewPosition->GetQuantity();
    int64_t oldQ = m_job->OldPosition->GetQuantity();

    // Sell orders close a long position, in list order: the closing part of
    // each order is what is left of the position after the orders before it.
    IOrderList* sells = m_job->SellOrders;
    int64_t qN = newQ;
    int64_t qO = oldQ;
    uint64_t count = sells->GetCount();
    for (uint64_t i = 0; i < count; ++i)
    {
        OrderLevel l;
        l.Quantity = sells->GetQuantity(i);
        // The list hands the previous quantity over unsigned; it is a signed
        // 32-bit quantity like the current one.
        l.PrevQuantity = int32_t(sells->GetPrevQuantity(i));
        l.Price = sells->GetPrice(i);
        l.CloseQuantity = Max64(0, Min64(l.Quantity, qN));
        qN -= l.Quantity;
        l.PrevCloseQuantity = Max64(0, Min64(l.PrevQuantity, qO));
        qO -= l.PrevQuantity;
        if (l.Quantity != l.PrevQuantity || l.CloseQuantity != l.PrevCloseQuantity)
            m_sellLevels.push_back(l);
    }

    // Buy orders close a short position, walked from the end of the list.
    // Every buy order's premium change counts, whether it makes a level or not.
    IOrderList* buys = m_job->BuyOrders;
    double sp = instr->GetStepPrice();
    qN = newQ;
    qO = oldQ;
    count = buys->GetCount();
    for (uint64_t i = count; i-- > 0;)
    {
        OrderLevel l;
        l.Quantity = buys->GetQuantity(i);
        l.PrevQuantity = int32_t(buys->GetPrevQuantity(i));
        l.Price = buys->GetPrice(i);
        l.CloseQuantity = Max64(0, Min64(l.Quantity, -qN));
        qN += l.Quantity;
        l.PrevCloseQuantity = Max64(0, Min64(l.PrevQuantity, -qO));
        qO += l.PrevQuantity;
        m_PremiumSum = m_PremiumSum - sp * (l.Price * double(l.PrevQuantity));
        m_PremiumSum = m_PremiumSum + sp * (l.Price * double(l.Quantity));
        if (l.Quantity != l.PrevQuantity || l.CloseQuantity != l.PrevCloseQuantity)
            m_buyLevels.push_back(l);
    }

    // An option whose premium is paid reserves the buy orders' premium.
    if (!instr->IsFutures() && !instr->GetFuturesType())
    {
        IRisks* r = m_job->InstrumentRisks;
        r->PutPremiumOrdReserv(r->GetPremiumOrdReserv() + m_PremiumSum);
        if (instr->GetIsUSDContract())
            r->PutPremiumOrdReservUSD(r->GetPremiumOrdReservUSD() + m_PremiumSum);
    }
}

double CCalcGO::CalculateFutRiskDelta(double* price, bool bounded)
{
    OnlineTimerGuard guard(calc_kernels::FutRiskDeltaTimer());
    return CalcFutOrdersRiskDelta(*price, bounded) + CalcFutPositionRiskDelta(*price, bounded);
}

double CCalcGO::CalculateOptRiskDelta(double* t, double* e, bool fullValuation)
{
    OnlineTimerGuard guard(calc_kernels::OptRiskDeltaTimer());
    return CalcOptOrdersRiskDelta(*t, *e, fullValuation) + CalcOptPositionRiskDelta(*t, *e, fullValuation);
}

// The reads of the first CalculateFutRiskDelta of a calculation, in its
// order: the instrument's values (RealCalcPrice only with NoFutDiscount),
// then each position's quantity and, when it holds one, its price.
void CCalcGO::PrepareFutKernel()
{
    IInstrument* instr = m_job->Instrument;
    const bool discount = m_job->NoFutDiscount != 0;
    m_kv.NegDoubleLimit = instr->GetNegDoubleLimit();
    m_kv.StepPrice = instr->GetStepPrice();
    const double r = discount ? instr->GetRealCalcPrice() : 0.0;

    m_futBuy.clear();
    m_futSell.clear();
    for (const OrderLevel& l : m_buyLevels)
        m_futBuy.push_back({discount ? Max(l.Price, r) : l.Price, double(l.Quantity - l.PrevQuantity)});
    for (const OrderLevel& l : m_sellLevels)
        m_futSell.push_back({discount ? Min(l.Price, r) : l.Price, double(l.Quantity - l.PrevQuantity)});

    auto take = [&](IPosition* pos, SPositionValues& v) {
        v.Quantity = pos->GetQuantity();
        v.WAPrice = 0.0;
        v.Basis = 0.0;
        if (v.Quantity == 0)
            return;
        v.WAPrice = pos->GetWAPrice();
        if (v.Quantity > 0)
            v.Basis = discount ? Max(v.WAPrice, r) : v.WAPrice;
        else
            v.Basis = discount ? Min(v.WAPrice, r) : v.WAPrice;
    };
    take(m_job->NewPosition, m_kv.New);
    take(m_job->OldPosition, m_kv.Old);
    m_kv.FutReady = true;
}

// The reads of the first CalculateOptRiskDelta of a calculation, in its
// order: the instrument's values, then the old position and the new one.
void CCalcGO::PrepareOptKernel()
{
    IInstrument* instr = m_job->Instrument;
    m_kv.StepPrice = instr->GetStepPrice();
    m_kv.FuturesType = instr->GetFuturesType();

    auto level = [](const OrderLevel& l) {
        int64_t dClose = l.CloseQuantity - l.PrevCloseQuantity;
        int64_t dOpen = (l.Quantity - l.CloseQuantity) - (l.PrevQuantity - l.PrevCloseQuantity);
        return SOptLevel{l.Price, double(dClose), double(dOpen), dClose != 0, dOpen != 0};
    };
    m_optSell.clear();
    m_optBuy.clear();
    for (const OrderLevel& l : m_sellLevels)
        m_optSell.push_back(level(l));
    for (const OrderLevel& l : m_buyLevels)
        m_optBuy.push_back(level(l));

    auto take = [](IPosition* pos, SPositionValues& v) {
        v.Quantity = pos->GetQuantity();
        v.WAPrice = v.Quantity != 0 ? pos->GetWAPrice() : 0.0;
        v.Basis = 0.0;
    };
    take(m_job->OldPosition, m_kv.Old);
    take(m_job->NewPosition, m_kv.New);
    m_kv.OptReady = true;
}

double CCalcGO::CalcFutPositionRiskDelta(double x, bool bounded)
{
    IInstrument* instr = m_job->Instrument;
    double f = bounded ? instr->GetNegDoubleLimit() : -DBL_MAX;
    double sp = instr->GetStepPrice();
    bool discount = m_job->NoFutDiscount != 0;

    auto value = [&](IPosition* pos) -> double {
        int32_t q = pos->GetQuantity();
        if (q == 0)
            return 0.0;
        double w = pos->GetWAPrice();
        if (q > 0)
        {
            double b = discount ? Max(w, instr->GetRealCalcPrice()) : w;
            return Max(x - b, f) * sp * double(q);
        }
        double b = discount ? Min(w, instr->GetRealCalcPrice()) : w;
        return Max(b - x, f) * sp * -double(q);
    };
    double newV = value(m_job->NewPosition);
    double oldV = value(m_job->OldPosition);
    return newV - oldV;
}

double CCalcGO::CalcFutOrdersRiskDelta(double x, bool bounded)
{
    IInstrument* instr = m_job->Instrument;
    double f = bounded ? instr->GetNegDoubleLimit() : -DBL_MAX;
    double sp = instr->GetStepPrice();
    bool discount = m_job->NoFutDiscount != 0;
    double r = discount ? instr->GetRealCalcPrice() : 0.0;

    // An order only ever adds its possible loss, never a gain.
    double sum = 0.0;
    for (const OrderLevel& l : m_buyLevels)
    {
        double b = discount ? Max(l.Price, r) : l.Price;
        double v = Min(Max(x - b, f), 0.0);
        sum = sum + sp * v * double(l.Quantity - l.PrevQuantity);
    }
    for (const OrderLevel& l : m_sellLevels)
    {
        double b = discount ? Min(l.Price, r) : l.Price;
        double v = Min(Max(b - x, f), 0.0);
        sum = sum + sp * v * double(l.Quantity - l.PrevQuantity);
    }
    return sum;
}

double CCalcGO::CalcOptPositionRisk(IPosition* pos, double t, double e, bool fullValuation)
{
    int32_t q = pos->GetQuantity();
    if (q == 0)
        return 0.0;
    IInstrument* instr = m_job->Instrument;
    // A futures-style option is margined like a futures: from its price.
    bool ft = instr->GetFuturesType();
    double w = pos->GetWAPrice();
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
    return instr->GetStepPrice() * v;
}

double CCalcGO::CalcOptPositionRiskDelta(double t, double e, bool fullValuation)
{
    double r = 0.0;
    if (m_job->OldPosition->GetQuantity() != 0)
        r = r - CalcOptPositionRisk(m_job->OldPosition, t, e, fullValuation);
    return r + CalcOptPositionRisk(m_job->NewPosition, t, e, fullValuation);
}

double CCalcGO::CalcOptOrdersRiskDelta(double t, double e, bool fullValuation)
{
    IInstrument* instr = m_job->Instrument;
    double sp = instr->GetStepPrice();
    double sum = 0.0;

    for (const OrderLevel& l : m_sellLevels)
    {
        double p = l.Price;
        int64_t dClose = l.CloseQuantity - l.PrevCloseQuantity;
        int64_t dOpen = (l.Quantity - l.CloseQuantity) - (l.PrevQuantity - l.PrevCloseQuantity);
        // Selling a long.
        if (dClose != 0 && fullValuation)
            sum = sum + sp * double(dClose) * Min(p - t + e, 0.0);
        // A new short.
        if (dOpen != 0)
            sum = sum + sp * double(dOpen) * Min(p - t - e, 0.0);
    }

    bool ft = instr->GetFuturesType();
    for (const OrderLevel& l : m_buyLevels)
    {
        double p = l.Price;
        int64_t dClose = l.CloseQuantity - l.PrevCloseQuantity;
        int64_t dOpen = (l.Quantity - l.CloseQuantity) - (l.PrevQuantity - l.PrevCloseQuantity);
        if (!ft)
        {
            // Premium paid (the premium itself sits in the reserve).
            // Buying back a short.
            if (dClose != 0)
                sum = sum + sp * double(dClose) * Min(t + e, p);
            // A new long.
            if (dOpen != 0 && fullValuation)
                sum = sum + sp * double(dOpen) * Max(Min(t - e, p), 0.0);
        }
        else
        {
            if (dClose != 0)
                sum = sum + sp * double(dClose) * Min(t + e - p, 0.0);
            if (dOpen != 0)
            {
                if (fullValuation)
                    sum = sum + sp * double(dOpen) * Max(Min(t - e - p, 0.0), -p);
                else
                    sum = sum + -sp * double(dOpen) * p;
            }
        }
    }
    return sum;
}

void CCalcGO::CalcFutSOMCRisk(IRisks* r)
{
    IPosition* oldP = m_job->OldPosition;
    IPosition* newP = m_job->NewPosition;
    IInstrument* instr = m_job->Instrument;
    int64_t dQ = int64_t(newP->GetQuantity()) - oldP->GetQuantity();
    int64_t dSell = int64_t(newP->GetSellingOrdNum()) - oldP->GetSellingOrdNum();
    int64_t dBuy = int64_t(newP->GetBuyingOrdNum()) - oldP->GetBuyingOrdNum();
    double c = instr->GetShortOptionMinimumCharge() * double(instr->GetLot());
    r->PutDownRisk(r->GetDownRisk() - c * double(dBuy + dQ));
    r->PutUpRisk(r->GetUpRisk() - c * double(dSell - dQ));
}

void CCalcGO::CalcOptSOMCRisk(IRisks* r)
{
    IPosition* oldP = m_job->OldPosition;
    IPosition* newP = m_job->NewPosition;
    IInstrument* instr = m_job->Instrument;
    int64_t dQ = int64_t(newP->GetQuantity()) - oldP->GetQuantity();
    int64_t dSell = int64_t(newP->GetSellingOrdNum()) - oldP->GetSellingOrdNum();
    double c = instr->GetShortOptionMinimumCharge() * double(instr->GetLot());
    if (OptionTypeOf(instr->GetOptType()) == kOptionPut)
        r->PutDownRisk(r->GetDownRisk() - c * double(dSell - dQ));
    else
        r->PutUpRisk(r->GetUpRisk() - c * double(dSell - dQ));
}

bool CCalcGO::IsNearStrike(double x)
{
    IInstrument* instr = m_job->Instrument;
    double k = instr->GetStrike();
    double limit = instr->GetLimit();
    if (OptionTypeOf(instr->GetOptType()) == kOptionCall)
        return k <= x && x <= k + limit;
    return k - limit <= x && x <= k;
}

bool CCalcGO::IsPointNearStrike(int32_t i)
{
    return IsNearStrike(m_job->Instrument->GetPointPrice(uint64_t(uint32_t(i))));
}

bool CCalcGO::IsSubPointNearStrike(int32_t j)
{
    return IsNearStrike(m_job->Instrument->GetSubPointPrice(uint32_t(j)));
}

void CCalcGO::CalcPriceBand(double& lo, double& hi)
{
    IInstrument* instr = m_job->Instrument;
    lo = instr->GetCalcFutPrice() - instr->GetLimit();
    hi = instr->GetLimit() + instr->GetCalcFutPrice();
}
