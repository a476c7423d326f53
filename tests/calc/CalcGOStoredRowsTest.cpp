// The GO engine on stored rows (point rows of participants and option risks
// of the instrument) against the same jobs on in-memory sets: the stored
// rows hand their values over in runs, the in-memory sets value by value,
// and every value of every set and both GO results must agree to the bit.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DriversMarket.h"
#include "InMemoryCalc.h"
#include "calc/CalcGO.h"
#include "model/OptionRisk.h"
#include "model/PartRisk.h"

namespace
{

// The in-memory instrument with its option risks also held as stored
// option-risk objects; which of the two it hands out is chosen per run.
class CStoredRiskInstrument : public CMemInstrument
{
public:
    std::vector<COptionRisk> Stored;
    // Switched by RunOneJob right before each engine run, because one instrument serves both jobs:
    // false for the in-memory job and true for the stored one.
    bool UseStored = false;

    // Curve k maps to Stored[k], which RunOneJob fills in the same order as OptionRisks; at()
    // throws for a curve past the end instead of reading beyond it.
    IOptionRisk* GetOptionRisk(uint64_t curve) override
    {
        if (UseStored)
            return &Stored.at(curve);
        return CMemInstrument::GetOptionRisk(curve);
    }
};

// Copies the bytes so that comparisons are by bits, not by ==: 0.0 and -0.0 then differ, and a NaN
// matches only a NaN with the same bits.
uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Every value of a set, as bits, with its counts.
std::vector<uint64_t> Contents(IRisks* r)
{
    // The two counts lead the vector, so sets of different lengths differ even when their shared
    // values match; an empty set gives the two counts and the fifteen fields only.
    std::vector<uint64_t> c = {r->GetCount(), r->GetSubPointsCount()};
    for (uint64_t i = 0; i < r->GetCount(); ++i)
        c.push_back(Bits(r->GetRisk(i)));
    for (uint64_t j = 0; j < r->GetSubPointsCount(); ++j)
        c.push_back(Bits(r->GetSubRisk(j)));
    for (double v : {r->GetNULLRisk(), r->GetDownRisk(), r->GetUpRisk(), r->GetLoOverRiskFut(), r->GetLoOverRiskOpt(),
                     r->GetLoEdgeFutRiskCover(), r->GetHiOverRiskFut(), r->GetHiOverRiskOpt(),
                     r->GetHiEdgeFutRiskCover(), r->GetPremiumOrdReserv(), r->GetPremiumOrdReservUSD(),
                     r->GetNegVMReserv(), r->GetNegVMReservUSD(), r->GetLoOverRiskSum(), r->GetHiOverRiskSum()})
        c.push_back(Bits(v));
    return c;
}

// Each call draws from one mt19937_64, so the order of draws fixes every later value: adding or
// moving a draw in RunOneJob changes all the jobs after it.
class Random
{
public:
    explicit Random(uint64_t seed) : m_rng(seed) {}
    int I(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    double U(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }

private:
    std::mt19937_64 m_rng;
};

// The same values into both sets: empty one time in four.
void FillPair(Random& rnd, IRisks* a, IRisks* b, int count, int sub)
{
    // I(0, 3) has four outcomes, so one time in four both sets keep the state they were built with
    // and get no counts or values.
    if (rnd.I(0, 3) == 0)
        return;
    // Counts go in first, ahead of the values that are indexed by them.
    for (IRisks* r : {a, b})
    {
        r->SetCount(count);
        r->SetSubPointsCount(sub);
    }
    for (int i = 0; i < count; ++i)
    {
        // One draw feeds both sets, so they hold identical values.
        double v = rnd.U(-100, 100);
        a->PutRisk(i, v);
        b->PutRisk(i, v);
    }
    for (int j = 0; j < sub; ++j)
    {
        double v = rnd.U(-100, 100);
        a->PutSubRisk(j, v);
        b->PutSubRisk(j, v);
    }
    // The same fifteen fields in the same order as Contents reads them back.
    void (IRisks::*puts[])(double) = {&IRisks::PutNULLRisk,
                                      &IRisks::PutDownRisk,
                                      &IRisks::PutUpRisk,
                                      &IRisks::PutLoOverRiskFut,
                                      &IRisks::PutLoOverRiskOpt,
                                      &IRisks::PutLoEdgeFutRiskCover,
                                      &IRisks::PutHiOverRiskFut,
                                      &IRisks::PutHiOverRiskOpt,
                                      &IRisks::PutHiEdgeFutRiskCover,
                                      &IRisks::PutPremiumOrdReserv,
                                      &IRisks::PutPremiumOrdReservUSD,
                                      &IRisks::PutNegVMReserv,
                                      &IRisks::PutNegVMReservUSD,
                                      &IRisks::PutLoOverRiskSum,
                                      &IRisks::PutHiOverRiskSum};
    for (auto put : puts)
    {
        // Two times in three a value in [-50, 50); otherwise an exact 0.0, so zero fields are
        // exercised too. U is drawn only in the first case.
        double v = rnd.I(0, 2) ? rnd.U(-50, 50) : 0.0;
        (a->*put)(v);
        (b->*put)(v);
    }
}

class StoredRows : public drivers_test::DriversMarket
{
protected:
    // One random job on both kinds of set; what differs, or "".
    std::string RunOneJob(Random& rnd)
    {
        CStoredRiskInstrument I;
        I.Futures = rnd.I(0, 1);
        // An integer from 50 to 150, with a fractional part half the time.
        I.CalcFutPrice = rnd.I(50, 150) + (rnd.I(0, 1) ? rnd.U(0, 1) : 0);
        I.RealCalcPrice = I.CalcFutPrice + rnd.I(-5, 5);
        I.Limit = rnd.I(1, 10);
        // Mostly 2 to 12 points; one time in four 40 to 90, for long grids.
        I.PointsNum = uint8_t(rnd.I(0, 3) == 0 ? rnd.I(40, 90) : rnd.I(2, 12));
        I.StepPrice = rnd.U(0.1, 3);
        I.SubRiskOn = rnd.I(0, 1);
        I.SubRiskStep = rnd.I(0, 1) ? 0.5 : 2;
        I.HasOptions = rnd.I(0, 1);
        // Three Limits either side of the price: at 100 with Limit 4, the edges are 88 and 112.
        I.LowerEdgePrice = I.CalcFutPrice - 3 * I.Limit;
        I.UpperEdgePrice = I.CalcFutPrice + 3 * I.Limit;
        I.LoEdgeCoeff = rnd.U(0.1, 1.5);
        I.HiEdgeCoeff = rnd.U(0.1, 1.5);
        I.ShortOptionMinimumCharge = rnd.I(0, 3);
        I.IsUSDContract = rnd.I(0, 1);
        I.USDRateCurvatureRadius = 10;
        I.SpreadAspect = uint8_t(rnd.I(0, 3));
        I.CodeMCS = rnd.I(0, 1) ? "MCS" : "";
        I.FuturesType = rnd.I(0, 1);
        I.NetPositive = rnd.I(0, 1);
        I.UseNullVolat = rnd.I(0, 1);
        I.OptType = uint8_t(rnd.I(1, 2));
        I.Strike = I.CalcFutPrice + rnd.I(-8, 8);
        // A futures has no curves; an option has 1 to 4.
        I.VolatNum = uint8_t(I.Futures ? 0 : rnd.I(1, 4));
        const int n = I.PointsNum;
        // Follows from SubRiskOn and SubRiskStep set above; 0 when sub-points are off.
        const int m = I.GetSubPointsCount();
        I.OptionRisks.resize(I.VolatNum);
        for (CMemOptionRisk& o : I.OptionRisks)
        {
            // Each draw is assigned to the in-memory curve and handed to the stored object in the
            // same expression, so both hold the same value.
            COptionRisk stored(F());
            IOptionRisk* so = &stored;
            o.SetCount(n);
            o.SetSubPointsCount(m);
            so->SetCount(n);
            so->SetSubPointsCount(m);
            for (int i = 0; i < n; ++i)
            {
                so->PutTPrice(i, o.TPrice[i] = rnd.U(0, 20));
                so->PutERisk(i, o.ERisk[i] = rnd.U(0, 3));
            }
            for (int j = 0; j < m; ++j)
            {
                so->PutSubTPrice(j, o.SubTPrice[j] = rnd.U(0, 20));
                so->PutESubRisk(j, o.ESubRisk[j] = rnd.U(0, 3));
            }
            so->PutNULLTPrice(o.NULLTPrice = rnd.U(0, 5));
            so->PutNULLRisk(o.NULLRisk = rnd.U(0, 2));
            so->PutLoOverTPrice(o.LoOverTPrice = rnd.U(0, 30));
            so->PutLoOverRisk(o.LoOverRisk = rnd.U(0, 2));
            so->PutHiOverTPrice(o.HiOverTPrice = rnd.U(0, 30));
            so->PutHiOverRisk(o.HiOverRisk = rnd.U(0, 2));
            // Pushed in step with OptionRisks, so index k names the same curve in both.
            I.Stored.push_back(stored);
        }

        CMemPosition O(rnd.I(-5, 5), rnd.U(1, 20));
        CMemPosition N(rnd.I(-5, 5), rnd.U(1, 20));
        // A weighted price is set only for futures; options keep the one given to the constructor.
        if (I.Futures)
        {
            O.WAPrice = I.CalcFutPrice + rnd.I(-8, 8);
            N.WAPrice = I.CalcFutPrice + rnd.I(-8, 8);
        }
        O.SellingOrdNum = rnd.I(0, 3);
        N.BuyingOrdNum = rnd.I(0, 3);
        CMemOrderList S, B;
        for (int k = rnd.I(0, 3); k > 0; --k)
        {
            int q = rnd.I(0, 5);
            // Order prices are a tenth (sells) or a twentieth (buys) of the futures price plus k.
            S.Orders.push_back({q, uint32_t(rnd.I(0, 5)), I.CalcFutPrice / 10 + k});
        }
        for (int k = rnd.I(0, 3); k > 0; --k)
        {
            int q = rnd.I(0, 5);
            B.Orders.push_back({q, uint32_t(rnd.I(0, 5)), I.CalcFutPrice / 20 + k});
        }

        // Stage 0 and the curves with sub-points, the other stages without.
        const int stages = 4;
        std::vector<std::unique_ptr<CMemRisks>> mem;
        std::vector<std::unique_ptr<CPartRisk>> stored;
        // Indices 0 to 3 are the four stages; each index from 4 on is one curve.
        for (int k = 0; k < stages + I.VolatNum; ++k)
        {
            mem.push_back(std::make_unique<CMemRisks>());
            stored.push_back(std::make_unique<CPartRisk>(F()));
            bool withSub = k == 0 || k >= stages;
            // Each pair gets identical contents before the engine runs, so any difference
            // afterwards comes from the engine writing to them.
            FillPair(rnd, mem.back().get(), stored.back().get(), n, withSub ? m : 0);
        }
        std::vector<IRisks*> memCurves, storedCurves;
        // The curve lists take the sets from index `stages` on, in curve order.
        for (int k = stages; k < stages + I.VolatNum; ++k)
        {
            memCurves.push_back(mem[k].get());
            storedCurves.push_back(stored[k].get());
        }
        const uint8_t disc = uint8_t(rnd.I(0, 1));

        // Each job gets its own GO outputs, but both jobs share the same instrument, positions and
        // orders.
        CMemGO memGO1, memGO2, storedGO1, storedGO2;
        SCalcGOJob memJob = MakeCalcGOJob(disc, &I, &memGO1, &memGO2, &O, &N, &S, &B, &memCurves, mem[0].get(),
                                          mem[1].get(), mem[2].get(), mem[3].get());
        SCalcGOJob storedJob = MakeCalcGOJob(disc, &I, &storedGO1, &storedGO2, &O, &N, &S, &B, &storedCurves,
                                             stored[0].get(), stored[1].get(), stored[2].get(), stored[3].get());
        CCalcGO engine;
        // The flag must match the job: the in-memory job reads OptionRisks, and the stored job
        // reads Stored.
        I.UseStored = false;
        engine.CalcGO(&memJob);
        I.UseStored = true;
        engine.CalcGO(&storedJob);

        std::ostringstream d;
        // Every set is compared after both runs, because the engine writes its results into them.
        for (size_t k = 0; k < mem.size(); ++k)
            if (Contents(mem[k].get()) != Contents(stored[k].get()))
                d << "set " << k << " differs; ";
        // Both GO results are compared on their GO and premium fields, by bits.
        for (auto pair : {std::make_pair(&memGO1, &storedGO1), std::make_pair(&memGO2, &storedGO2)})
            if (Bits(pair.first->GO) != Bits(pair.second->GO) ||
                Bits(pair.first->RezervOrdPrem) != Bits(pair.second->RezervOrdPrem) ||
                Bits(pair.first->RezervOrdPremUSD) != Bits(pair.second->RezervOrdPremUSD))
                d << "GO differs; ";
        // The job's shape is appended only on a mismatch, so an empty string still means that
        // everything agreed.
        if (!d.str().empty())
            d << "(futures " << I.Futures << ", points " << n << ", sub-points " << m << ")";
        return d.str();
    }
};

} // namespace

TEST_F(StoredRows, EngineOnStoredRowsMatchesInMemorySetsBitForBit)
{
    // A fixed seed makes every job reproducible, and the job number in a failure message
    // identifies it.
    Random rnd(424242);
    int failures = 0;
    // The loop stops after five failures, so one fault does not flood the output with 300 reports.
    for (int job = 0; job < 300 && failures < 5; ++job)
    {
        std::string d = RunOneJob(rnd);
        if (!d.empty())
        {
            ADD_FAILURE() << "job " << job << ": " << d;
            ++failures;
        }
    }
}
