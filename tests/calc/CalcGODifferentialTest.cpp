// The GO engine against a second, independent implementation of the same
// calculation, on random jobs: futures and options, with and without options
// on the base contract, sub-points, spread and MCS stages, USD contracts,
// open orders and empty stage rows. The reference below works on plain value
// records and shares no code with the engine: it uses only the calculator
// interfaces' in-memory stand-ins (for the scenario prices) and the job
// record. Every value of every stage, every curve set and both GO results
// must agree to the last bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "InMemoryCalc.h"
#include "calc/CalcGO.h"
#include "calc/IntermediateRisks.h"

namespace
{
// ---------------------------------------------------------------------------
// Reference implementation.

// A risk set as plain values.
struct RefSet
{
    // P holds one risk per price point and S one per sub-point; the other fifteen fields mirror
    // the IRisks scalars, in the order Scalars lists them.
    std::vector<double> P, S;
    double NUL = 0, LoFut = 0, LoOpt = 0, LoCov = 0, LoSum = 0;
    double HiFut = 0, HiOpt = 0, HiCov = 0, HiSum = 0;
    double Up = 0, Down = 0, Prem = 0, PremUSD = 0, VM = 0, VMUSD = 0;
};

// The fifteen scalars in one fixed order, for filling and comparing.
std::vector<double*> Scalars(RefSet& r)
{
    return {&r.NUL,   &r.LoFut, &r.LoOpt, &r.LoCov, &r.LoSum,   &r.HiFut, &r.HiOpt, &r.HiCov,
            &r.HiSum, &r.Up,    &r.Down,  &r.Prem,  &r.PremUSD, &r.VM,    &r.VMUSD};
}

// Indexed like Scalars, so Diff can name a differing scalar by its position.
const char* const kScalarNames[] = {
    "NULLRisk",      "LoOverRiskFut",    "LoOverRiskOpt",       "LoEdgeFutRiskCover", "LoOverRiskSum",
    "HiOverRiskFut", "HiOverRiskOpt",    "HiEdgeFutRiskCover",  "HiOverRiskSum",      "UpRisk",
    "DownRisk",      "PremiumOrdReserv", "PremiumOrdReservUSD", "NegVMReserv",        "NegVMReservUSD"};

// Reads a row through the IRisks getters, so rows of either implementation compare as plain
// values.
RefSet Snapshot(IRisks* r)
{
    RefSet s;
    s.P.resize(r->GetCount());
    for (uint64_t i = 0; i < s.P.size(); ++i)
        s.P[i] = r->GetRisk(i);
    s.S.resize(r->GetSubPointsCount());
    for (uint64_t j = 0; j < s.S.size(); ++j)
        s.S[j] = r->GetSubRisk(j);
    s.NUL = r->GetNULLRisk();
    s.LoFut = r->GetLoOverRiskFut();
    s.LoOpt = r->GetLoOverRiskOpt();
    s.LoCov = r->GetLoEdgeFutRiskCover();
    s.LoSum = r->GetLoOverRiskSum();
    s.HiFut = r->GetHiOverRiskFut();
    s.HiOpt = r->GetHiOverRiskOpt();
    s.HiCov = r->GetHiEdgeFutRiskCover();
    s.HiSum = r->GetHiOverRiskSum();
    s.Up = r->GetUpRisk();
    s.Down = r->GetDownRisk();
    s.Prem = r->GetPremiumOrdReserv();
    s.PremUSD = r->GetPremiumOrdReservUSD();
    s.VM = r->GetNegVMReserv();
    s.VMUSD = r->GetNegVMReservUSD();
    return s;
}

void Fill(IRisks* r, const RefSet& s)
{
    // The counts are set first so that every index put below exists.
    r->SetCount(s.P.size());
    r->SetSubPointsCount(s.S.size());
    for (size_t i = 0; i < s.P.size(); ++i)
        r->PutRisk(i, s.P[i]);
    for (size_t j = 0; j < s.S.size(); ++j)
        r->PutSubRisk(j, s.S[j]);
    r->PutNULLRisk(s.NUL);
    r->PutLoOverRiskFut(s.LoFut);
    r->PutLoOverRiskOpt(s.LoOpt);
    r->PutLoEdgeFutRiskCover(s.LoCov);
    r->PutLoOverRiskSum(s.LoSum);
    r->PutHiOverRiskFut(s.HiFut);
    r->PutHiOverRiskOpt(s.HiOpt);
    r->PutHiEdgeFutRiskCover(s.HiCov);
    r->PutHiOverRiskSum(s.HiSum);
    r->PutUpRisk(s.Up);
    r->PutDownRisk(s.Down);
    r->PutPremiumOrdReserv(s.Prem);
    r->PutPremiumOrdReservUSD(s.PremUSD);
    r->PutNegVMReserv(s.VM);
    r->PutNegVMReservUSD(s.VMUSD);
}

// q and pq are an order level's quantity now and before, p is its price, and c and pc are the
// parts of q and pq that Build matches against the new and the old position.
struct Level
{
    int64_t q, pq;
    double p;
    int64_t c, pc;
};

// The client's change: order levels, premium and the value functions.
struct RefClient
{
    CMemInstrument* I;
    CMemPosition* O;
    CMemPosition* N;
    CMemOrderList* Sell;
    CMemOrderList* Buy;
    bool disc;
    std::vector<Level> sl, bl;
    double prem = 0;

    // Sells are walked from the lowest price up against a long position, and buys from the highest
    // price down against a short one; each level covers whatever the earlier levels left of the
    // position. Levels whose quantity and covered part did not change are dropped. Example: long 3
    // with sells of 2 and 4 gives covered parts of 2 and 1.
    void Build(RefSet& R)
    {
        int64_t qN = N->Quantity, qO = O->Quantity;
        for (const CMemOrderList::Order& o : Sell->Orders)
        {
            Level l{o.Quantity, int32_t(o.PrevQuantity), o.Price, 0, 0};
            l.c = std::max<int64_t>(0, std::min<int64_t>(l.q, qN));
            qN -= l.q;
            l.pc = std::max<int64_t>(0, std::min<int64_t>(l.pq, qO));
            qO -= l.pq;
            if (!(l.q == l.pq && l.c == l.pc))
                sl.push_back(l);
        }
        qN = N->Quantity;
        qO = O->Quantity;
        double sp = I->StepPrice;
        for (size_t k = Buy->Orders.size(); k-- > 0;)
        {
            const CMemOrderList::Order& o = Buy->Orders[k];
            Level l{o.Quantity, int32_t(o.PrevQuantity), o.Price, 0, 0};
            l.c = std::max<int64_t>(0, std::min<int64_t>(l.q, -qN));
            qN += l.q;
            l.pc = std::max<int64_t>(0, std::min<int64_t>(l.pq, -qO));
            qO += l.pq;
            // The old premium is taken off and the new one added as two steps in this order, since
            // the results are compared to the last bit.
            prem = prem - sp * (l.p * double(l.pq));
            prem = prem + sp * (l.p * double(l.q));
            if (!(l.q == l.pq && l.c == l.pc))
                bl.push_back(l);
        }
        // Only premium-paid options (neither Futures nor FuturesType) add to the premium reserves.
        if (!I->Futures && !I->FuturesType)
        {
            R.Prem += prem;
            if (I->IsUSDContract)
                R.PremUSD += prem;
        }
    }

    // Returns the gain of a position at price x against its base, floored at f and multiplied by
    // the step price and the number of contracts. With disc, a long's base is the larger of
    // WAPrice and RealCalcPrice and a short's base the smaller. Example: long 2, base 100, x 95, f
    // -3 and StepPrice 1 give max(-5, -3) * 2 = -6.
    double FutValue(CMemPosition* P, double x, double f)
    {
        int32_t q = P->Quantity;
        if (!q)
            return 0;
        double w = P->WAPrice, r = I->RealCalcPrice, sp = I->StepPrice;
        if (q > 0)
        {
            double b = disc ? (w > r ? w : r) : w;
            double d = x - b;
            return (d > f ? d : f) * sp * double(q);
        }
        double b = disc ? (w < r ? w : r) : w;
        double d = b - x;
        return (d > f ? d : f) * sp * (-double(q));
    }

    double FutDelta(double x, bool bounded)
    {
        // A bounded delta floors each loss at -2 * Limit; the unbounded one floors it at -DBL_MAX,
        // which leaves it as it is.
        double f = bounded ? -2.0 * I->Limit : -DBL_MAX;
        double sp = I->StepPrice, r = I->RealCalcPrice;
        double s = 0;
        for (const Level& l : bl)
        {
            double b = disc ? (l.p > r ? l.p : r) : l.p;
            double v = x - b;
            v = v > f ? v : f;
            v = v < 0 ? v : 0;
            // Order levels add only losses, capped at zero, weighted by the change in quantity q -
            // pq.
            s = s + sp * v * double(l.q - l.pq);
        }
        for (const Level& l : sl)
        {
            double b = disc ? (l.p < r ? l.p : r) : l.p;
            double v = b - x;
            v = v > f ? v : f;
            v = v < 0 ? v : 0;
            s = s + sp * v * double(l.q - l.pq);
        }
        return s + (FutValue(N, x, f) - FutValue(O, x, f));
    }

    // Values an option position at theoretical price t and extra risk e, with FuturesType options
    // measured from WAPrice. A long counts q * (t - e) when full and nothing otherwise, then is
    // floored at 0 for premium-paid options or at -WAPrice * q for FuturesType. A short counts q *
    // (t + e). Example: short 1 with t 12 and e 1 gives -13 times the step price.
    double OptValue(CMemPosition* P, double t, double e, bool full)
    {
        int32_t q = P->Quantity;
        if (!q)
            return 0;
        bool ft = I->FuturesType;
        double w = P->WAPrice;
        if (ft)
            t = t - w;
        double v;
        if (q > 0)
        {
            v = full ? double(q) * (t - e) : -DBL_MAX;
            if (!ft)
                v = v > 0 ? v : 0;
            else
            {
                double m = -(w * double(q));
                v = v > m ? v : m;
            }
        }
        else
            v = double(q) * (t + e);
        return I->StepPrice * v;
    }

    double OptDelta(double t, double e, bool full)
    {
        double sp = I->StepPrice, s = 0;
        for (const Level& l : sl)
        {
            // dc is the change in a level's covered part and dopen the change in its uncovered
            // part.
            int64_t dc = l.c - l.pc, dopen = (l.q - l.c) - (l.pq - l.pc);
            double P = l.p;
            if (dc && full)
                s = s + sp * double(dc) * std::min(P - t + e, 0.0);
            if (dopen)
                s = s + sp * double(dopen) * std::min(P - t - e, 0.0);
        }
        for (const Level& l : bl)
        {
            int64_t dc = l.c - l.pc, dopen = (l.q - l.c) - (l.pq - l.pc);
            double P = l.p;
            // Premium-paid buys add at most their price per contract; FuturesType buys add only
            // losses against their price.
            if (!I->FuturesType)
            {
                if (dc)
                    s = s + sp * double(dc) * std::min(t + e, P);
                if (dopen && full)
                    s = s + sp * double(dopen) * std::max(std::min(t - e, P), 0.0);
            }
            else
            {
                if (dc)
                    s = s + sp * double(dc) * std::min(t + e - P, 0.0);
                if (dopen)
                {
                    if (full)
                        s = s + sp * double(dopen) * std::max(std::min(t - e - P, 0.0), -P);
                    else
                        s = s + (-sp * double(dopen) * P);
                }
            }
        }
        double pd = 0;
        // The old position is subtracted only when it holds contracts; the new one is then added.
        if (O->Quantity)
            pd = -OptValue(O, t, e, full);
        pd = pd + OptValue(N, t, e, full);
        return s + pd;
    }
};

// A negative futures edge risk is raised to the cover value when that is higher, and the options
// edge risk is then added. Example: LoFut -8, LoCov -5 and LoOpt -2 give a LoSum of -7; a LoFut of
// 3 stays 3.
void OverSum(RefSet& r)
{
    double lf = (0 > r.LoFut) ? (r.LoFut > r.LoCov ? r.LoFut : r.LoCov) : r.LoFut;
    r.LoSum = lf + r.LoOpt;
    double hf = (0 > r.HiFut) ? (r.HiFut > r.HiCov ? r.HiFut : r.HiCov) : r.HiFut;
    r.HiSum = hf + r.HiOpt;
}

void EdgeSums(RefSet& r, CMemInstrument* I)
{
    // Without options the edge sums keep whatever the row held.
    if (!I->HasOptions)
        return;
    OverSum(r);
    r.LoSum = I->LoEdgeCoeff * r.LoSum;
    r.HiSum = I->HiEdgeCoeff * r.HiSum;
}

// Merges sub-points into points: a sub-point inside [p - h, p + h) lowers point p's risk to its
// own value when that is smaller, and S is emptied afterwards. Both lists are walked in price
// order, moving on to the next point once a sub-point lies past the current window. Example: Limit
// 5 over 3 points gives h = 5, so a point at 100 takes sub-points from 95 up to, but not
// including, 105.
void Fold(RefSet& r, CMemInstrument* I)
{
    int n = I->GetPointsNum(), m = I->GetSubPointsCount();
    double h = 2.0 * I->Limit / (n - 1);
    int i = 0, j = 0;
    while (i < n && j < m)
    {
        double p = I->GetPointPrice(i), s = I->GetSubPointPrice(j);
        if (p - h <= s && s < p + h && r.P[i] > r.S[j])
            r.P[i] = r.S[j];
        if (s >= p + h)
            ++i;
        else
            ++j;
    }
    r.S.clear();
}

double NegPart(double v)
{
    return v < 0 ? v : 0;
}

// Adds to t how the negative part of the points, sub-points, edge sums and NULL risk moved from o
// to n, plus the full change of Up, Down and the reserve values. Each sum keeps its grouping,
// since regrouping floating-point additions can change the last bit.
void Change(const RefSet& o, const RefSet& n, RefSet& t)
{
    t.LoSum = t.LoSum + (NegPart(n.LoSum) - NegPart(o.LoSum));
    for (size_t i = 0; i < t.P.size(); ++i)
        t.P[i] = t.P[i] + (NegPart(n.P[i]) - NegPart(o.P[i]));
    for (size_t i = 0; i < t.S.size(); ++i)
        t.S[i] = t.S[i] + (NegPart(n.S[i]) - NegPart(o.S[i]));
    t.HiSum = t.HiSum + (NegPart(n.HiSum) - NegPart(o.HiSum));
    t.NUL = t.NUL + (NegPart(n.NUL) - NegPart(o.NUL));
    t.Up = (n.Up + t.Up) - o.Up;
    t.Down = (n.Down + t.Down) - o.Down;
    t.Prem = (n.Prem + t.Prem) - o.Prem;
    t.PremUSD = (n.PremUSD + t.PremUSD) - o.PremUSD;
    t.VM = (n.VM + t.VM) - o.VM;
    t.VMUSD = (n.VMUSD + t.VMUSD) - o.VMUSD;
}

// The GO is the worst of zero, every point, both edge sums, Up and Down, with its sign turned
// positive. A USD contract outside an MCS group is scaled by 1 + radius / 100; example: a worst
// value of -10 and a radius of 50 give 15.
double GOValue(const RefSet& r, bool usd, double rad, bool mcs)
{
    double v = 0;
    for (double p : r.P)
        if (v > p)
            v = p;
    if (v > r.LoSum)
        v = r.LoSum;
    if (v > r.HiSum)
        v = r.HiSum;
    if (v > r.Up)
        v = r.Up;
    if (v > r.Down)
        v = r.Down;
    if (usd && !mcs)
        v = v * (rad / 100.0 + 1.0);
    return -v;
}

// Scales every risk value; the Prem and VM reserves are left as they are.
void Scale(RefSet& r, double k)
{
    for (double& v : r.P)
        v *= k;
    for (double& v : r.S)
        v *= k;
    for (double* p :
         {&r.NUL, &r.LoSum, &r.HiSum, &r.LoOpt, &r.HiOpt, &r.LoFut, &r.HiFut, &r.LoCov, &r.HiCov, &r.Up, &r.Down})
        *p = *p * k;
}

// Keeps in t the smaller of each NULL, options edge, point and sub-point value; t needs at least
// as many points and sub-points as s.
void MinInto(const RefSet& s, RefSet& t)
{
    auto mn = [](double a, double b) { return a > b ? b : a; };
    t.NUL = mn(s.NUL, t.NUL);
    t.LoOpt = mn(s.LoOpt, t.LoOpt);
    for (size_t i = 0; i < s.P.size(); ++i)
        t.P[i] = mn(s.P[i], t.P[i]);
    for (size_t i = 0; i < s.S.size(); ++i)
        t.S[i] = mn(s.S[i], t.S[i]);
    t.HiOpt = mn(s.HiOpt, t.HiOpt);
}

struct RefGO
{
    double go, prem, premUSD, vm, vmUSD;
};

RefGO GOOf(const RefSet& r, CMemInstrument* I, bool mcs)
{
    return {GOValue(r, I->IsUSDContract, I->USDRateCurvatureRadius, mcs), r.Prem, r.PremUSD, r.VM, r.VMUSD};
}

// The whole calculation on plain values: changes R (stage 0), SP, MC, T and
// the curve sets in place and returns the intermediate and total results.
void RefCalc(CMemInstrument& I, CMemPosition& O, CMemPosition& N, CMemOrderList& S, CMemOrderList& B, bool disc,
             RefSet& R, RefSet& SP, RefSet& MC, RefSet& T, std::vector<RefSet>& CV, RefGO& gi, RefGO& gt)
{
    int n = I.GetPointsNum(), m = I.GetSubPointsCount();
    RefClient ref{&I, &O, &N, &S, &B, disc, {}, {}, 0};
    // An empty row is read as zeros over the instrument's grid.
    if (R.P.empty())
    {
        R.P.assign(n, 0);
        R.S.assign(m, 0);
    }
    // A is the stage before this client's change, the old side of the later Change calls.
    RefSet A = R;
    ref.Build(R);
    bool ho = I.HasOptions;
    if (I.Futures)
    {
        if (ho)
        {
            int64_t dQ = int64_t(N.Quantity) - O.Quantity;
            int64_t dS = int64_t(N.SellingOrdNum) - O.SellingOrdNum;
            int64_t dB = int64_t(N.BuyingOrdNum) - O.BuyingOrdNum;
            // With options, the short-option minimum charge times the lot is taken per contract:
            // Down falls by the change in buy orders plus the change in position, and Up by the
            // change in sell orders minus the change in position.
            double c = I.ShortOptionMinimumCharge * double(I.Lot);
            R.Down = R.Down - c * double(dB + dQ);
            R.Up = R.Up - c * double(dS - dQ);
            R.NUL = R.NUL + ref.FutDelta(I.MinStep, false);
            R.LoFut = R.LoFut + ref.FutDelta(I.LowerEdgePrice, false);
        }
        for (int i = 0; i < n; ++i)
        {
            double d = ref.FutDelta(I.GetPointPrice(i), true);
            R.P[i] = R.P[i] + d;
            if (ho)
            {
                // The covers are the bounded deltas at the first and last points divided by the
                // edge coefficients, the same coefficients by which EdgeSums later multiplies the
                // sums.
                if (i == 0)
                    R.LoCov = R.LoCov + d / I.LoEdgeCoeff;
                if (i == n - 1)
                    R.HiCov = R.HiCov + d / I.HiEdgeCoeff;
            }
        }
        for (int j = 0; j < m; ++j)
            R.S[j] = R.S[j] + ref.FutDelta(I.GetSubPointPrice(j), true);
        if (ho)
            R.HiFut = R.HiFut + ref.FutDelta(I.UpperEdgePrice, false);
    }
    else
    {
        if (ho)
        {
            int64_t dQ = int64_t(N.Quantity) - O.Quantity;
            int64_t dS = int64_t(N.SellingOrdNum) - O.SellingOrdNum;
            double c = I.ShortOptionMinimumCharge * double(I.Lot);
            // For options the charge goes to Down for OptType 1 and to Up otherwise.
            if (I.OptType == 1)
                R.Down = R.Down - c * double(dS - dQ);
            else
                R.Up = R.Up - c * double(dS - dQ);
        }
        // X and Y start at DBL_MAX so that MinInto leaves in them the worst value over all curves:
        // X before this client's change and Y after it. The stage then moves by Y - X, the change
        // of the worst curve.
        RefSet X;
        X.P.assign(n, DBL_MAX);
        X.S.assign(I.SubRiskOn ? m : 0, DBL_MAX);
        for (double* p : Scalars(X))
            *p = DBL_MAX;
        RefSet Y = X;
        for (int k = 0; k < I.VolatNum; ++k)
        {
            // Applies only to the first curve, and only when the strike lies within CalcFutPrice ±
            // Limit. Points near the strike (K to K + Limit for OptType 2, K - Limit to K
            // otherwise) are valued with full set to false. That drops a long's own value to its
            // floor and leaves out covered sells and premium-paid open buys. Example: K 100, Limit
            // 5 and OptType 2 make the points from 100 to 105 near.
            bool rule = k == 0 && I.UseNullVolat && !I.NetPositive &&
                        (I.CalcFutPrice - I.Limit <= I.Strike && I.Strike <= I.CalcFutPrice + I.Limit);
            auto near = [&](double x) {
                double K = I.Strike, L = I.Limit;
                if (I.OptType == 2)
                    return K <= x && x <= K + L;
                return K - L <= x && x <= K;
            };
            RefSet& C = CV[k];
            if (C.P.empty())
            {
                C.P.assign(n, 0);
                C.S.assign(m, 0);
            }
            MinInto(C, X);
            CMemOptionRisk& ok = I.OptionRisks[k];
            if (ho)
            {
                C.NUL = C.NUL + ref.OptDelta(ok.NULLTPrice, ok.NULLRisk, true);
                C.LoOpt = C.LoOpt + ref.OptDelta(ok.LoOverTPrice, ok.LoOverRisk, true);
            }
            for (int i = 0; i < n; ++i)
            {
                bool full = rule ? !near(I.GetPointPrice(i)) : true;
                C.P[i] = C.P[i] + ref.OptDelta(ok.TPrice[i], ok.ERisk[i], full);
            }
            for (int j = 0; j < m; ++j)
            {
                bool full = rule ? !near(I.GetSubPointPrice(j)) : true;
                C.S[j] = C.S[j] + ref.OptDelta(ok.SubTPrice[j], ok.ESubRisk[j], full);
            }
            if (ho)
                C.HiOpt = C.HiOpt + ref.OptDelta(ok.HiOverTPrice, ok.HiOverRisk, true);
            MinInto(C, Y);
        }
        if (ho)
        {
            R.NUL = (R.NUL - X.NUL) + Y.NUL;
            R.LoOpt = (R.LoOpt - X.LoOpt) + Y.LoOpt;
        }
        for (int i = 0; i < n; ++i)
            R.P[i] = (R.P[i] - X.P[i]) + Y.P[i];
        for (size_t j = 0; j < X.S.size(); ++j)
            R.S[j] = (R.S[j] - X.S[j]) + Y.S[j];
        if (ho)
            R.HiOpt = (R.HiOpt - X.HiOpt) + Y.HiOpt;
    }

    EdgeSums(R, &I);
    // Bs is the new stage with its sub-points folded into the points, and A is the old stage
    // folded the same way; R keeps its sub-points.
    RefSet Bs = R;
    Fold(Bs, &I);
    Fold(A, &I);
    EdgeSums(R, &I);
    if (ho)
    {
        // The sums of the folded copies are recomputed and scaled by the edge coefficients.
        for (RefSet* z : {&A, &Bs})
        {
            OverSum(*z);
            z->LoSum = I.LoEdgeCoeff * z->LoSum;
            z->HiSum = I.HiEdgeCoeff * z->HiSum;
        }
    }
    bool mcs = false;
    // Bit 2 of SpreadAspect passes the change through the spread row, whose values before and
    // after then become the old and new sides for the next stage. A non-empty MCS code sends the
    // change on through the MCS row, after USD scaling, which GOValue then skips.
    if (I.SpreadAspect & 2)
    {
        if (SP.P.empty())
            SP.P.assign(n, 0);
        RefSet before = SP;
        Change(A, Bs, SP);
        Bs = SP;
        A = before;
        if (!I.CodeMCS.empty())
        {
            mcs = true;
            if (I.IsUSDContract)
            {
                double k = I.USDRateCurvatureRadius / 100.0 + 1.0;
                Scale(A, k);
                Scale(Bs, k);
            }
            if (MC.P.empty())
                MC.P.assign(n, 0);
            RefSet mcBefore = MC;
            Change(A, Bs, MC);
            A = mcBefore;
            Bs = MC;
        }
    }
    // The intermediate GO comes from the new side of the last stage passed, and the total GO from
    // the total row once the change has been added.
    gi = GOOf(Bs, &I, mcs);
    if (T.P.empty())
        T.P.assign(n, 0);
    Change(A, Bs, T);
    gt = GOOf(T, &I, mcs);
}

// ---------------------------------------------------------------------------
// Comparison.

bool SameBits(double a, double b)
{
    // Compares the bit patterns, so 0.0 and -0.0 count as different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Empty when equal to the last bit, else what differs.
std::string Diff(const RefSet& want, const RefSet& got, const char* what)
{
    std::ostringstream out;
    out.precision(17);
    // Differing counts are reported on their own, since comparing by index would run past the end
    // of the shorter row.
    if (want.P.size() != got.P.size() || want.S.size() != got.S.size())
    {
        out << what << ": counts " << got.P.size() << "/" << got.S.size() << ", expected " << want.P.size() << "/"
            << want.S.size();
        return out.str();
    }
    for (size_t i = 0; i < want.P.size(); ++i)
        if (!SameBits(want.P[i], got.P[i]))
            out << what << " point " << i << ": " << got.P[i] << ", expected " << want.P[i] << "; ";
    for (size_t j = 0; j < want.S.size(); ++j)
        if (!SameBits(want.S[j], got.S[j]))
            out << what << " sub-point " << j << ": " << got.S[j] << ", expected " << want.S[j] << "; ";
    // The casts only satisfy Scalars' signature; the values are only read.
    std::vector<double*> w = Scalars(const_cast<RefSet&>(want));
    std::vector<double*> g = Scalars(const_cast<RefSet&>(got));
    for (size_t k = 0; k < w.size(); ++k)
        if (!SameBits(*w[k], *g[k]))
            out << what << " " << kScalarNames[k] << ": " << *g[k] << ", expected " << *w[k] << "; ";
    return out.str();
}

std::string DiffGO(const RefGO& want, const CMemGO& got, const char* what)
{
    std::ostringstream out;
    out.precision(17);
    if (!SameBits(want.go, got.GO))
        out << what << " GO: " << got.GO << ", expected " << want.go << "; ";
    if (!SameBits(want.prem, got.RezervOrdPrem) || !SameBits(want.premUSD, got.RezervOrdPremUSD) ||
        !SameBits(want.vm, got.RezervOrdVM) || !SameBits(want.vmUSD, got.RezervOrdVMUSD))
        out << what << " reserves differ; ";
    // CMemGO's Calls must list the engine's five writes to the result in the order 1 to 5.
    if (got.Calls != std::vector<int>{1, 2, 3, 4, 5})
        out << what << " written out of order; ";
    return out.str();
}

// ---------------------------------------------------------------------------
// Random jobs.

class Random
{
public:
    explicit Random(uint64_t seed) : m_rng(seed) {}
    double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }
    int I(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_rng); }
    // A risk value: zero, a whole number or any number, either sign.
    double Value()
    {
        // Returns zero one time in four, a whole number from -50 to 50 one time in four, and any
        // value from -100 to 100 otherwise.
        int k = I(0, 3);
        if (k == 0)
            return 0.0;
        if (k == 1)
            return double(I(-50, 50));
        return U(-100, 100);
    }

private:
    std::mt19937_64 m_rng;
};

// A stage or curve row as the caller hands it over: empty (count 0) one time
// in four, else filled with random values. Either implementation of the
// interface, chosen at random.
std::unique_ptr<IRisks> MakeSet(Random& rnd, int count, int sub)
{
    std::unique_ptr<IRisks> r;
    if (rnd.I(0, 1))
        r.reset(new CMemRisks);
    else
        r.reset(new CIntermediateRisks);
    // One time in four the row comes back with no counts, the empty row that the reference reads
    // as zeros over the grid.
    if (rnd.I(0, 3) == 0)
        return r;
    RefSet s;
    s.P.resize(count);
    s.S.resize(sub);
    for (double& v : s.P)
        v = rnd.Value();
    for (double& v : s.S)
        v = rnd.Value();
    for (double* p : Scalars(s))
        *p = rnd.Value();
    Fill(r.get(), s);
    return r;
}

// Runs one random job through the engine and the reference; returns what
// differs (empty when nothing does). Sets skipped for a grid too large.
std::string RunOneJob(Random& rnd, CCalcGO& engine, bool& skipped)
{
    skipped = false;
    CMemInstrument I;
    I.Futures = rnd.I(0, 1);
    I.CalcFutPrice = rnd.I(50, 150) + (rnd.I(0, 1) ? rnd.U(0, 1) : 0);
    I.RealCalcPrice = I.CalcFutPrice + rnd.I(-5, 5);
    I.Limit = rnd.I(1, 10) + (rnd.I(0, 1) ? rnd.U(0, 1) : 0);
    // One job in five gets 10 to 41 points; the rest get 2 to 9.
    I.PointsNum = rnd.I(0, 4) == 0 ? rnd.I(10, 41) : rnd.I(2, 9);
    I.StepPrice = rnd.I(0, 1) ? rnd.I(1, 5) : rnd.U(0.1, 3);
    I.MinStep = 1;
    I.SubRiskOn = rnd.I(0, 1);
    // One step in three ends in a half.
    I.SubRiskStep = rnd.I(1, 4) + (rnd.I(0, 2) == 0 ? 0.5 : 0);
    I.HasOptions = rnd.I(0, 1);
    I.LowerEdgePrice = I.CalcFutPrice - 3 * I.Limit;
    I.UpperEdgePrice = I.CalcFutPrice + 3 * I.Limit;
    I.LoEdgeCoeff = rnd.I(0, 1) ? 0.5 : rnd.U(0.1, 1.5);
    I.HiEdgeCoeff = rnd.I(0, 1) ? 0.25 : rnd.U(0.1, 1.5);
    I.ShortOptionMinimumCharge = rnd.I(0, 3);
    I.Lot = rnd.I(1, 10);
    I.IsUSDContract = rnd.I(0, 1);
    I.USDRateCurvatureRadius = rnd.I(0, 1) ? 10 : rnd.U(0, 30);
    I.SpreadAspect = rnd.I(0, 3);
    I.CodeMCS = rnd.I(0, 1) ? "MCS" : "";
    I.FuturesType = rnd.I(0, 1);
    I.NetPositive = rnd.I(0, 1);
    I.UseNullVolat = rnd.I(0, 1);
    I.OptType = rnd.I(1, 2);
    I.Strike = I.CalcFutPrice + rnd.I(-12, 12);
    // Futures have no curves; options have 1 to 4.
    I.VolatNum = I.Futures ? 0 : rnd.I(1, 4);
    int n = I.PointsNum, m = I.GetSubPointsCount();
    // Jobs with more than 200 sub-points are skipped, and RunJobs does not count them.
    if (m > 200)
    {
        skipped = true;
        return std::string();
    }
    I.OptionRisks.resize(I.VolatNum);
    for (CMemOptionRisk& o : I.OptionRisks)
    {
        o.SetCount(n);
        o.SetSubPointsCount(m);
        for (double& v : o.TPrice)
            v = rnd.U(0, 20);
        for (double& v : o.ERisk)
            v = rnd.U(0, 3);
        for (double& v : o.SubTPrice)
            v = rnd.U(0, 20);
        for (double& v : o.ESubRisk)
            v = rnd.U(0, 3);
        o.NULLTPrice = rnd.U(0, 5);
        o.NULLRisk = rnd.U(0, 2);
        o.LoOverTPrice = rnd.U(0, 30);
        o.LoOverRisk = rnd.U(0, 2);
        o.HiOverTPrice = rnd.U(0, 30);
        o.HiOverRisk = rnd.U(0, 2);
    }
    CMemPosition O(rnd.I(-5, 5), rnd.U(1, 20));
    CMemPosition N(rnd.I(-5, 5), rnd.U(1, 20));
    // One job in three leaves the position unchanged.
    if (rnd.I(0, 2) == 0)
        N = O;
    if (I.Futures)
    {
        O.WAPrice = I.CalcFutPrice + rnd.I(-8, 8);
        N.WAPrice = I.CalcFutPrice + rnd.I(-8, 8);
    }
    O.SellingOrdNum = rnd.I(0, 3);
    O.BuyingOrdNum = rnd.I(0, 3);
    N.SellingOrdNum = rnd.I(0, 3);
    N.BuyingOrdNum = rnd.I(0, 3);
    CMemOrderList S, B;
    int ns = rnd.I(0, 4), nb = rnd.I(0, 4);
    auto price = [&]() { return I.Futures ? I.CalcFutPrice + rnd.I(-10, 10) : double(rnd.I(0, 15)) + rnd.U(0, 1); };
    for (int k = 0; k < ns; ++k)
    {
        int q = rnd.I(0, 5);
        // Half of the levels keep their previous quantity, so the unchanged levels that Build
        // drops also occur.
        S.Orders.push_back({q, uint32_t(rnd.I(0, 1) ? q : rnd.I(0, 5)), price()});
    }
    for (int k = 0; k < nb; ++k)
    {
        int q = rnd.I(0, 5);
        B.Orders.push_back({q, uint32_t(rnd.I(0, 1) ? q : rnd.I(0, 5)), price()});
    }
    auto byPrice = [](const CMemOrderList::Order& a, const CMemOrderList::Order& b) { return a.Price < b.Price; };
    // Sorted by ascending price, the order in which Build walks sells up and buys down.
    std::sort(S.Orders.begin(), S.Orders.end(), byPrice);
    std::sort(B.Orders.begin(), B.Orders.end(), byPrice);

    std::unique_ptr<IRisks> stage = MakeSet(rnd, n, m);
    std::unique_ptr<IRisks> spread = MakeSet(rnd, n, 0);
    std::unique_ptr<IRisks> mcsSet = MakeSet(rnd, n, 0);
    std::unique_ptr<IRisks> total = MakeSet(rnd, n, 0);
    std::vector<std::unique_ptr<IRisks>> curves;
    for (int k = 0; k < I.VolatNum; ++k)
        curves.push_back(MakeSet(rnd, n, m));
    uint8_t disc = uint8_t(rnd.I(0, 1));

    // The reference, on snapshots of the rows taken before the engine runs.
    RefSet R = Snapshot(stage.get()), SP = Snapshot(spread.get()), MC = Snapshot(mcsSet.get()),
           T = Snapshot(total.get());
    std::vector<RefSet> CV;
    for (std::unique_ptr<IRisks>& c : curves)
        CV.push_back(Snapshot(c.get()));
    RefGO gi{}, gt{};
    RefCalc(I, O, N, S, B, disc != 0, R, SP, MC, T, CV, gi, gt);

    // The engine.
    CMemGO eg1, eg2;
    std::vector<IRisks*> curvePtrs;
    for (std::unique_ptr<IRisks>& c : curves)
        curvePtrs.push_back(c.get());
    SCalcGOJob job = MakeCalcGOJob(disc, &I, &eg1, &eg2, &O, &N, &S, &B, &curvePtrs, stage.get(), spread.get(),
                                   mcsSet.get(), total.get());
    try
    {
        engine.CalcGO(&job);
    }
    catch (const std::exception& e)
    {
        // An exception is reported as a difference, so the job counts as a failure.
        return std::string("engine threw: ") + e.what();
    }

    std::string d = Diff(R, Snapshot(stage.get()), "instrument stage");
    d += Diff(SP, Snapshot(spread.get()), "spread stage");
    d += Diff(MC, Snapshot(mcsSet.get()), "MCS stage");
    d += Diff(T, Snapshot(total.get()), "total stage");
    for (size_t k = 0; k < curves.size(); ++k)
        d += Diff(CV[k], Snapshot(curves[k].get()), "curve");
    d += DiffGO(gi, eg1, "intermediate");
    d += DiffGO(gt, eg2, "total");
    if (!d.empty())
    {
        std::ostringstream what;
        // The job's shape goes in front of the differences so that a failure can be placed.
        what << "(futures " << I.Futures << ", options " << I.HasOptions << ", points " << n << ", sub-points " << m
             << ", spread aspect " << int(I.SpreadAspect) << ", MCS " << !I.CodeMCS.empty() << ") ";
        d = what.str() + d;
    }
    return d;
}

// Draws jobs from one seeded generator until `jobs` of them have run, with skipped jobs not
// counted. The iteration number in a failure message counts skipped jobs too, so the seed and that
// number identify the job. After five failures it stops reporting. A fresh engine is made each
// iteration and used unless sharedEngine is set.
void RunJobs(uint64_t seed, int jobs, bool sharedEngine)
{
    Random rnd(seed);
    CCalcGO shared;
    int failures = 0, run = 0;
    for (int it = 0; run < jobs; ++it)
    {
        CCalcGO fresh;
        bool skipped = false;
        std::string d = RunOneJob(rnd, sharedEngine ? shared : fresh, skipped);
        if (skipped)
            continue;
        ++run;
        if (!d.empty())
        {
            ADD_FAILURE() << "job " << it << " of seed " << seed << ": " << d;
            if (++failures >= 5)
                return;
        }
    }
}
} // namespace

TEST(CalcGODifferential, RandomJobsMatchTheReferenceBitForBit)
{
    // A fixed seed, so a failing job repeats on every run.
    RunJobs(20240611, 1000, false);
}

TEST(CalcGODifferential, OneEngineReusedForEveryJob)
{
    // The scratch sets and order levels carry over from job to job.
    RunJobs(77, 500, true);
}
