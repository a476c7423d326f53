// The GO engine end to end on in-memory sets. Every expected value is worked
// out by hand in the comments from the instrument's three-point grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "InMemoryCalc.h"
#include "base/OnlineTimer.h"
#include "calc/CalcGO.h"
#include "calc/CalcGOKernels.h"

namespace
{
typedef std::vector<double> Values;

// A futures at 100, Limit 5, three points 90, 100, 110, StepPrice 2.
CMemInstrument Futures()
{
    CMemInstrument instr;
    instr.CalcFutPrice = 100;
    instr.RealCalcPrice = 100;
    instr.Limit = 5;
    instr.PointsNum = 3;
    instr.StepPrice = 2;
    instr.MinStep = 1;
    return instr;
}

// A call struck at 100 on the same grid, StepPrice 1, two curves.
CMemInstrument Call()
{
    CMemInstrument instr = Futures();
    instr.Futures = false;
    instr.OptType = 2;
    instr.Strike = 100;
    instr.StepPrice = 1;
    instr.VolatNum = 2;
    instr.OptionRisks.resize(2);
    instr.OptionRisks[0].TPrice = {1, 3, 8};
    instr.OptionRisks[0].ERisk = {0.5, 0.5, 0.5};
    instr.OptionRisks[1].TPrice = {2, 4, 7};
    instr.OptionRisks[1].ERisk = {1, 1, 1};
    return instr;
}

// One client's side of a calculation: positions, orders, stage rows (the
// stand-ins of stored rows) and results.
struct Client
{
    CMemPosition oldPos, newPos;
    CMemOrderList sells, buys;
    CMemRisks instrRisks, spread, mcs;
    std::vector<CMemRisks> curves;
    std::vector<IRisks*> curvePtrs;
    CMemGO interGO, totalGO;
    uint8_t noFutDiscount = 0;

    void Run(IInstrument* instr, IRisks* total)
    {
        curves.resize(instr->GetVolatNum());
        curvePtrs.clear();
        for (CMemRisks& c : curves)
            curvePtrs.push_back(&c);
        SCalcGOJob job = MakeCalcGOJob(noFutDiscount, instr, &interGO, &totalGO, &oldPos, &newPos, &sells, &buys,
                                       &curvePtrs, &instrRisks, &spread, &mcs, total);
        CCalcGO engine;
        engine.CalcGO(&job);
    }
};

void ExpectReserves(const CMemGO& go, double prem, double premUSD, double vm, double vmUSD)
{
    EXPECT_EQ(prem, go.RezervOrdPrem);
    EXPECT_EQ(premUSD, go.RezervOrdPremUSD);
    EXPECT_EQ(vm, go.RezervOrdVM);
    EXPECT_EQ(vmUSD, go.RezervOrdVMUSD);
}

TEST(CalcGO, BoughtFutures)
{
    CMemInstrument instr = Futures();
    instr.ShortOptionMinimumCharge = 3; // no options: never applied
    Client c;
    c.newPos = CMemPosition(1, 100);
    CMemRisks total;
    c.Run(&instr, &total);

    // max(x - 100, -10) * 2 * 1 at 90, 100, 110.
    EXPECT_EQ((Values{-20, 0, 20}), c.instrRisks.Risk);
    EXPECT_EQ(0u, c.instrRisks.GetSubPointsCount());
    for (double v : c.instrRisks.F)
        EXPECT_EQ(0, v);
    EXPECT_EQ(20, c.interGO.GO);
    ExpectReserves(c.interGO, 0, 0, 0, 0);
    // The firm total keeps the negative parts.
    EXPECT_EQ((Values{-20, 0, 0}), total.Risk);
    EXPECT_EQ(20, c.totalGO.GO);
    ExpectReserves(c.totalGO, 0, 0, 0, 0);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), c.totalGO.Calls);
}

TEST(CalcGO, SoldFuturesIntoTheSameFirmTotal)
{
    CMemInstrument instr = Futures();
    CMemRisks total;
    Client buyer;
    buyer.newPos = CMemPosition(1, 100);
    buyer.Run(&instr, &total);

    Client seller;
    seller.newPos = CMemPosition(-2, 100);
    seller.Run(&instr, &total);
    // max(100 - x, -10) * 2 * 2.
    EXPECT_EQ((Values{40, 0, -40}), seller.instrRisks.Risk);
    EXPECT_EQ(40, seller.interGO.GO);
    // Losses of different clients add up in the firm; gains do not offset.
    EXPECT_EQ((Values{-20, 0, -40}), total.Risk);
    EXPECT_EQ(40, seller.totalGO.GO);
}

TEST(CalcGO, OpenOrders)
{
    CMemInstrument instr = Futures();
    Client c;
    c.buys.Orders = {{2, 0, 95}};
    c.sells.Orders = {{1, 0, 105}};
    CMemRisks total;
    c.Run(&instr, &total);
    // Buy: 2 * min(max(x - 95, -10), 0) * 2 = -20, 0, 0.
    // Sell: 2 * min(max(105 - x, -10), 0) * 1 = 0, 0, -10.
    EXPECT_EQ((Values{-20, 0, -10}), c.instrRisks.Risk);
    EXPECT_EQ(20, c.interGO.GO);
    // A futures reserves no premium.
    EXPECT_EQ(0, c.instrRisks.GetPremiumOrdReserv());
    ExpectReserves(c.interGO, 0, 0, 0, 0);
}

TEST(CalcGO, FuturesDiscount)
{
    CMemInstrument instr = Futures();
    instr.Limit = 10; // points 80, 100, 120; floor -20
    instr.RealCalcPrice = 103;
    for (uint8_t discount : {0, 1})
    {
        Client c;
        c.noFutDiscount = discount;
        c.newPos = CMemPosition(1, 100);
        CMemRisks total;
        c.Run(&instr, &total);
        // Valued from max(100, 103) with the discount, from 100 without.
        if (discount)
            EXPECT_EQ((Values{-40, -6, 34}), c.instrRisks.Risk);
        else
            EXPECT_EQ((Values{-40, 0, 40}), c.instrRisks.Risk);
        EXPECT_EQ(40, c.interGO.GO);
    }
}

TEST(CalcGO, SpreadStageWithoutMCS)
{
    CMemInstrument instr = Futures();
    instr.SpreadAspect = 2;
    Client c;
    c.newPos = CMemPosition(1, 100);
    c.spread.Risk = {-5, 2, 0};
    CMemRisks total({-7, 0, -1});
    c.Run(&instr, &total);
    // Instrument level 0 -> (-20, 0, 20); the spread stage adds the change of
    // the negative parts: -20, 0, 0.
    EXPECT_EQ((Values{-25, 2, 0}), c.spread.Risk);
    EXPECT_EQ(0u, c.mcs.GetCount());
    EXPECT_EQ(25, c.interGO.GO);
    // The total receives the spread stage's change: -20, 0, 0.
    EXPECT_EQ((Values{-27, 0, -1}), total.Risk);
    EXPECT_EQ(27, c.totalGO.GO);
}

TEST(CalcGO, WithoutSpreadBitTheSpreadAndMCSStagesStayAlone)
{
    CMemInstrument instr = Futures();
    instr.SpreadAspect = 1;
    instr.CodeMCS = "MCS";
    Client c;
    c.newPos = CMemPosition(1, 100);
    c.spread.Risk = {-5, 2, 0};
    CMemRisks total;
    c.Run(&instr, &total);
    EXPECT_EQ((Values{-5, 2, 0}), c.spread.Risk);
    EXPECT_EQ(0u, c.mcs.GetCount());
    EXPECT_EQ(20, c.interGO.GO);
    EXPECT_EQ((Values{-20, 0, 0}), total.Risk);
}

TEST(CalcGO, MCSStageTakesTheUSDFactorOnce)
{
    CMemInstrument instr = Futures();
    instr.SpreadAspect = 2;
    instr.CodeMCS = "MCS";
    instr.IsUSDContract = true;
    instr.USDRateCurvatureRadius = 10;
    const double k = 10 / 100.0 + 1.0;
    Client c;
    c.newPos = CMemPosition(1, 100);
    CMemRisks total;
    c.Run(&instr, &total);
    // The spread stage gets the unscaled change, the MCS stage and the total
    // the scaled one; neither GO is scaled again.
    EXPECT_EQ((Values{-20, 0, 0}), c.spread.Risk);
    EXPECT_EQ((Values{-20 * k, 0, 0}), c.mcs.Risk);
    EXPECT_EQ(20 * k, c.interGO.GO);
    EXPECT_EQ((Values{-20 * k, 0, 0}), total.Risk);
    EXPECT_EQ(20 * k, c.totalGO.GO);
}

TEST(CalcGO, SpreadWithoutMCSCodeScalesTheGOValues)
{
    CMemInstrument instr = Futures();
    instr.SpreadAspect = 2;
    instr.IsUSDContract = true;
    instr.USDRateCurvatureRadius = 10;
    const double k = 10 / 100.0 + 1.0;
    Client c;
    c.newPos = CMemPosition(1, 100);
    CMemRisks total;
    c.Run(&instr, &total);
    EXPECT_EQ((Values{-20, 0, 0}), c.spread.Risk);
    EXPECT_EQ(0u, c.mcs.GetCount());
    EXPECT_EQ((Values{-20, 0, 0}), total.Risk);
    EXPECT_EQ(20 * k, c.interGO.GO);
    EXPECT_EQ(20 * k, c.totalGO.GO);
}

TEST(CalcGO, SubPointsAreFoldedForTheStagesAbove)
{
    CMemInstrument instr = Futures();
    instr.SubRiskOn = true;
    instr.SubRiskStep = 3; // sub-points 93, 96, 99, 102, 105, 108
    ASSERT_EQ(6, instr.GetSubPointsCount());
    Client c;
    c.newPos = CMemPosition(-1, 100);
    CMemRisks total;
    c.Run(&instr, &total);
    // The instrument stage keeps its sub-points: max(100 - s, -10) * 2.
    EXPECT_EQ((Values{20, 0, -20}), c.instrRisks.Risk);
    EXPECT_EQ((Values{14, 8, 2, -4, -10, -16}), c.instrRisks.SubRisk);
    // Folded: 90 with 93 -> 14; 100 with 96, 99, 102 -> -4;
    // 110 with 105, 108 -> -20. The total takes the negative parts.
    EXPECT_EQ((Values{0, -4, -20}), total.Risk);
    EXPECT_EQ(0u, total.GetSubPointsCount());
    EXPECT_EQ(20, c.interGO.GO);
    EXPECT_EQ(20, c.totalGO.GO);
}

TEST(CalcGO, FuturesOnBaseContractWithOptions)
{
    CMemInstrument instr = Futures();
    instr.HasOptions = true;
    instr.LowerEdgePrice = 70;
    instr.UpperEdgePrice = 130;
    instr.LoEdgeCoeff = 0.5;
    instr.HiEdgeCoeff = 0.25;
    instr.ShortOptionMinimumCharge = 3;
    instr.Lot = 5;
    Client c;
    c.newPos = CMemPosition(1, 100);
    c.newPos.BuyingOrdNum = 1;
    CMemRisks total;
    c.Run(&instr, &total);

    CMemRisks& r = c.instrRisks;
    // Minimum charge c = 3 * 5: DownRisk -= 15 * (dBuy 1 + dQ 1),
    // UpRisk -= 15 * (dSell 0 - dQ 1).
    EXPECT_EQ(-30, r.GetDownRisk());
    EXPECT_EQ(15, r.GetUpRisk());
    // Unbounded at the NULL price MinStep and the edges: (x - 100) * 2.
    EXPECT_EQ(-198, r.GetNULLRisk());
    EXPECT_EQ(-60, r.GetLoOverRiskFut());
    EXPECT_EQ(60, r.GetHiOverRiskFut());
    EXPECT_EQ((Values{-20, 0, 20}), r.Risk);
    // Covers: first point -20 / 0.5, last point 20 / 0.25.
    EXPECT_EQ(-40, r.GetLoEdgeFutRiskCover());
    EXPECT_EQ(80, r.GetHiEdgeFutRiskCover());
    // Sums: 0.5 * (max(-60, -40) + 0) and 0.25 * (60 + 0).
    EXPECT_EQ(-20, r.GetLoOverRiskSum());
    EXPECT_EQ(15, r.GetHiOverRiskSum());
    // The worst value is DownRisk.
    EXPECT_EQ(30, c.interGO.GO);

    EXPECT_EQ(-20, total.GetLoOverRiskSum());
    EXPECT_EQ(0, total.GetHiOverRiskSum());
    EXPECT_EQ((Values{-20, 0, 0}), total.Risk);
    EXPECT_EQ(-198, total.GetNULLRisk());
    EXPECT_EQ(15, total.GetUpRisk());
    EXPECT_EQ(-30, total.GetDownRisk());
    EXPECT_EQ(0, total.GetLoOverRiskFut());
    EXPECT_EQ(0, total.GetLoEdgeFutRiskCover());
    EXPECT_EQ(30, c.totalGO.GO);
}

TEST(CalcGO, OptionPositionOnTwoCurves)
{
    CMemInstrument instr = Call();
    Client c;
    c.newPos = CMemPosition(-2, 3);
    c.curves.resize(2);
    c.curves[0].Risk = {-1, 0, 0};
    c.curves[1].Risk = {0, -3, 0};
    c.instrRisks.Risk = {-1, -3, 0}; // the worst curve before the change
    CMemRisks total;
    c.Run(&instr, &total);

    // Short 2: -2 * (t + e) per curve.
    // Curve 0: -2 * (1.5, 3.5, 8.5) = (-3, -7, -17) -> (-4, -7, -17).
    // Curve 1: -2 * (3, 5, 8) = (-6, -10, -16) -> (-6, -13, -16).
    EXPECT_EQ((Values{-4, -7, -17}), c.curves[0].Risk);
    EXPECT_EQ((Values{-6, -13, -16}), c.curves[1].Risk);
    // Instrument level: (R - min before) + min after = (-6, -13, -17).
    EXPECT_EQ((Values{-6, -13, -17}), c.instrRisks.Risk);
    EXPECT_EQ(17, c.interGO.GO);
    // The total gets the change of the negative parts: -5, -10, -17.
    EXPECT_EQ((Values{-5, -10, -17}), total.Risk);
    EXPECT_EQ(17, c.totalGO.GO);
}

TEST(CalcGO, OptionNullAndEdgeScenarios)
{
    CMemInstrument instr = Call();
    instr.HasOptions = true;
    instr.LoEdgeCoeff = 0.5;
    instr.HiEdgeCoeff = 0.25;
    instr.ShortOptionMinimumCharge = 2;
    CMemOptionRisk& c0 = instr.OptionRisks[0];
    CMemOptionRisk& c1 = instr.OptionRisks[1];
    c0.ERisk = c1.ERisk = {0, 0, 0};
    c0.NULLTPrice = 0.1, c0.NULLRisk = 0.1, c0.LoOverTPrice = 0.05, c0.HiOverTPrice = 20, c0.HiOverRisk = 1;
    c1.NULLTPrice = 0.2, c1.NULLRisk = 0.2, c1.LoOverTPrice = 0.1, c1.LoOverRisk = 0.1, c1.HiOverTPrice = 50;
    Client c;
    c.newPos = CMemPosition(-1, 0);
    CMemRisks total;
    c.Run(&instr, &total);

    CMemRisks& r = c.instrRisks;
    // Short 1: -(t + e); the worst curve per field.
    EXPECT_EQ(-(0.2 + 0.2), r.GetNULLRisk());
    EXPECT_EQ(-(0.1 + 0.1), r.GetLoOverRiskOpt());
    EXPECT_EQ(-50, r.GetHiOverRiskOpt());
    EXPECT_EQ((Values{-2, -4, -8}), r.Risk);
    // A call's minimum charge moves UpRisk: -2 * (dSell 0 - dQ -1).
    EXPECT_EQ(-2, r.GetUpRisk());
    EXPECT_EQ(0, r.GetDownRisk());
    // Sums: 0.5 * (0 + LoOverRiskOpt), 0.25 * (0 + HiOverRiskOpt).
    EXPECT_EQ(0.5 * -(0.1 + 0.1), r.GetLoOverRiskSum());
    EXPECT_EQ(-12.5, r.GetHiOverRiskSum());
    EXPECT_EQ(12.5, c.interGO.GO);
    EXPECT_EQ(-(0.2 + 0.2), c.curves[1].GetNULLRisk());
    EXPECT_EQ(-(0.1 + 0.1), c.curves[0].GetNULLRisk());

    EXPECT_EQ(0.5 * -(0.1 + 0.1), total.GetLoOverRiskSum());
    EXPECT_EQ(-12.5, total.GetHiOverRiskSum());
    EXPECT_EQ(-(0.2 + 0.2), total.GetNULLRisk());
    EXPECT_EQ(-2, total.GetUpRisk());
    EXPECT_EQ(12.5, c.totalGO.GO);
}

TEST(CalcGO, OptionBuyOrderReservesPremium)
{
    CMemInstrument instr = Call();
    instr.VolatNum = 1;
    instr.IsUSDContract = true;
    Client c;
    c.buys.Orders = {{1, 0, 4}};
    CMemRisks total;
    c.Run(&instr, &total);
    // A new long bought at 4: max(min(t - e, 4), 0) = 0.5, 2.5, 4.
    EXPECT_EQ((Values{0.5, 2.5, 4}), c.curves[0].Risk);
    EXPECT_EQ((Values{0.5, 2.5, 4}), c.instrRisks.Risk);
    EXPECT_EQ(4, c.instrRisks.GetPremiumOrdReserv());
    EXPECT_EQ(4, c.instrRisks.GetPremiumOrdReservUSD());
    EXPECT_EQ(0, c.interGO.GO);
    ExpectReserves(c.interGO, 4, 4, 0, 0);
    EXPECT_EQ((Values{0, 0, 0}), total.Risk);
    ExpectReserves(c.totalGO, 4, 4, 0, 0);
}

TEST(CalcGO, NearStrikeValuationOnCurveZero)
{
    struct Case
    {
        bool netPositive;
        double strike;
        Values curve0;
        Values sub0;
    };
    // A long call: t - e at full valuation; a point near the strike (100 to
    // 105 for a call) is valued 0 when the rule applies. Sub-points at 95,
    // 100, 105, 110.
    const Case cases[] = {
        {false, 100, {1, 0, 8}, {2, 0, 0, 8}},
        {true, 100, {1, 3, 8}, {2, 3, 4, 8}},  // NetPositive: full everywhere
        {false, 106, {1, 3, 8}, {2, 3, 4, 8}}, // strike beyond one Limit
    };
    for (const Case& k : cases)
    {
        CMemInstrument instr = Call();
        instr.UseNullVolat = true;
        instr.NetPositive = k.netPositive;
        instr.Strike = k.strike;
        instr.SubRiskOn = true;
        instr.SubRiskStep = 5;
        instr.OptionRisks[0].ERisk = {0, 0, 0};
        instr.OptionRisks[0].SubTPrice = {2, 3, 4, 8};
        instr.OptionRisks[0].ESubRisk = {0, 0, 0, 0};
        instr.OptionRisks[1].TPrice = {2, 4, 10};
        instr.OptionRisks[1].ERisk = {0, 0, 0};
        instr.OptionRisks[1].SubTPrice = {3, 4, 5, 9};
        instr.OptionRisks[1].ESubRisk = {0, 0, 0, 0};
        Client c;
        c.newPos = CMemPosition(1, 1);
        CMemRisks total;
        c.Run(&instr, &total);
        EXPECT_EQ(k.curve0, c.curves[0].Risk) << k.strike;
        EXPECT_EQ(k.sub0, c.curves[0].SubRisk) << k.strike;
        // Every other curve is valued in full.
        EXPECT_EQ((Values{2, 4, 10}), c.curves[1].Risk);
        EXPECT_EQ((Values{3, 4, 5, 9}), c.curves[1].SubRisk);
    }
}

// Nothing changes: the position and every order stay as they were.
TEST(CalcGO, IdentityLeavesEveryStageUnchanged)
{
    CMemInstrument instr = Futures();
    instr.HasOptions = true;
    instr.LowerEdgePrice = 70;
    instr.UpperEdgePrice = 130;
    instr.LoEdgeCoeff = 0.5;
    instr.HiEdgeCoeff = 0.25;
    instr.ShortOptionMinimumCharge = 3;
    instr.SubRiskOn = true;
    instr.SubRiskStep = 5;
    instr.SpreadAspect = 2;
    instr.CodeMCS = "MCS";
    instr.IsUSDContract = true;
    instr.USDRateCurvatureRadius = 50;

    Client c;
    c.oldPos = c.newPos = CMemPosition(1, 100);
    c.oldPos.SellingOrdNum = c.newPos.SellingOrdNum = 1;
    c.sells.Orders = {{2, 2, 101}};
    c.buys.Orders = {{1, 1, 99}};
    // A stored instrument level whose sums agree with its parts:
    // 0.5 * (max(-4, -2) + -1) = -1.5 and 0.25 * (1 + 0) = 0.25.
    c.instrRisks = CMemRisks({-3, -1, 2}, {-2, -1, 0, 1});
    CMemRisks& r = c.instrRisks;
    r.PutLoOverRiskFut(-4), r.PutLoEdgeFutRiskCover(-2), r.PutLoOverRiskOpt(-1), r.PutLoOverRiskSum(-1.5);
    r.PutHiOverRiskFut(1), r.PutHiEdgeFutRiskCover(5), r.PutHiOverRiskSum(0.25);
    r.PutNULLRisk(-7), r.PutUpRisk(3), r.PutDownRisk(-2);
    r.PutPremiumOrdReserv(1), r.PutPremiumOrdReservUSD(2), r.PutNegVMReserv(3), r.PutNegVMReservUSD(4);
    c.spread = CMemRisks({-10, -5, 0});
    c.spread.PutLoOverRiskSum(-1), c.spread.PutNULLRisk(-2), c.spread.PutUpRisk(4), c.spread.PutDownRisk(-6);
    c.spread.PutPremiumOrdReserv(1), c.spread.PutNegVMReservUSD(1);
    c.mcs = CMemRisks({-20, -8, -1});
    c.mcs.PutLoOverRiskSum(-3), c.mcs.PutHiOverRiskSum(-0.5), c.mcs.PutUpRisk(1), c.mcs.PutDownRisk(-4);
    c.mcs.PutPremiumOrdReserv(2), c.mcs.PutPremiumOrdReservUSD(2), c.mcs.PutNegVMReserv(2), c.mcs.PutNegVMReservUSD(2);
    CMemRisks total({-30, 0, 0});
    total.PutDownRisk(-35);
    total.PutNegVMReserv(5);

    const CMemRisks before0 = c.instrRisks, beforeSpread = c.spread, beforeMCS = c.mcs, beforeTotal = total;
    c.Run(&instr, &total);

    const std::pair<const CMemRisks*, const CMemRisks*> sets[] = {
        {&before0, &c.instrRisks}, {&beforeSpread, &c.spread}, {&beforeMCS, &c.mcs}, {&beforeTotal, &total}};
    for (const auto& s : sets)
    {
        EXPECT_EQ(s.first->Risk, s.second->Risk);
        EXPECT_EQ(s.first->SubRisk, s.second->SubRisk);
        for (int f = 0; f < CMemRisks::fCount; ++f)
            EXPECT_EQ(s.first->F[f], s.second->F[f]) << "field " << f;
    }
    // The MCS stage is the highest client stage: worst value -20.
    EXPECT_EQ(20, c.interGO.GO);
    ExpectReserves(c.interGO, 2, 2, 2, 2);
    EXPECT_EQ(35, c.totalGO.GO);
    ExpectReserves(c.totalGO, 0, 0, 5, 0);
}

TEST(CalcGO, IdentityOfAnOption)
{
    CMemInstrument instr = Call();
    Client c;
    c.oldPos = c.newPos = CMemPosition(-2, 3);
    c.curves.resize(2);
    c.curves[0].Risk = {-4, -7, -17};
    c.curves[1].Risk = {-6, -13, -16};
    c.instrRisks.Risk = {-6, -13, -17};
    CMemRisks total({-6, -13, -17});
    c.Run(&instr, &total);
    EXPECT_EQ((Values{-4, -7, -17}), c.curves[0].Risk);
    EXPECT_EQ((Values{-6, -13, -16}), c.curves[1].Risk);
    EXPECT_EQ((Values{-6, -13, -17}), c.instrRisks.Risk);
    EXPECT_EQ((Values{-6, -13, -17}), total.Risk);
    EXPECT_EQ(17, c.interGO.GO);
    EXPECT_EQ(17, c.totalGO.GO);
}

TEST(CalcGO, StoredStageShorterThanTheGridIsRejected)
{
    // A stored instrument row with fewer sub-points than the instrument now
    // has: the scenario pass would write past them.
    CMemInstrument instr = Futures();
    instr.SubRiskOn = true;
    instr.SubRiskStep = 3;
    Client c;
    c.instrRisks = CMemRisks({0, 0, 0}, {0, 0});
    c.newPos = CMemPosition(1, 100);
    CMemRisks total;
    EXPECT_ANY_THROW(c.Run(&instr, &total));
}

TEST(CalcGO, OneEngineRunsJobsOneAfterTheOther)
{
    CMemInstrument instr = Futures();
    CMemPosition none, longPos(1, 100);
    CMemOrderList noOrders, buys{{1, 0, 95}};
    CMemRisks stage, total;
    CMemGO inter, tot;
    SCalcGOJob job = MakeCalcGOJob(0, &instr, &inter, &tot, &none, &longPos, &noOrders, &buys, nullptr, &stage, nullptr,
                                   nullptr, &total);
    CCalcGO engine;
    engine.CalcGO(&job);
    EXPECT_EQ(1u, engine.GetBuyLevels().size());
    // Second job: nothing changes any more; the levels of the first are gone.
    CMemOrderList sameBuys{{1, 1, 95}};
    job.OldPosition = &longPos;
    job.BuyOrders = &sameBuys;
    engine.CalcGO(&job);
    EXPECT_TRUE(engine.GetBuyLevels().empty());
    // Long 1 plus buy 1 at 95: -20 + 2 * -5 at 90.
    EXPECT_EQ((Values{-30, 0, 20}), stage.Risk);
    EXPECT_EQ(30, inter.GO);
}
} // namespace

namespace
{
// A counter that moves one tick at every reading.
uint64_t g_ticks = 0;
BOOL TickPerReading(LARGE_INTEGER* v)
{
    v->QuadPart = static_cast<LONGLONG>(++g_ticks);
    return TRUE;
}
BOOL Kilohertz(LARGE_INTEGER* v)
{
    v->QuadPart = 1000;
    return TRUE;
}
} // namespace

// Every scenario valued is one measured call of its kernel's timer, whether
// it is measured on its own (the null and edge scenarios) or within the run
// of a scenario loop (points, sub-points): with a counter that moves one
// tick a reading, each call is one hit of one tick.
TEST(CalcGO, KernelTimersCountEveryScenarioValued)
{
    OnlineTimer::ResetAllForTest();
    OnlineTimer::SetCounterSourceForTest(&TickPerReading, &Kilohertz);
    OnlineTimer& fut = calc_kernels::FutRiskDeltaTimer();
    OnlineTimer& opt = calc_kernels::OptRiskDeltaTimer();

    struct Case
    {
        bool option;
        bool hasOptions;
        bool subPoints;
        uint32_t futCalls;
        uint32_t optCalls;
    };
    // Three points; with sub-points at step 3 six sub-points; with options
    // on the base contract the null scenario and the two edges besides.
    // An option is valued on each of its two curves.
    const Case cases[] = {
        {false, false, false, 3, 0},
        {false, true, true, 3 + 6 + 3, 0},
        {true, false, false, 0, 2 * 3},
        {true, true, true, 0, 2 * (3 + 6 + 3)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "option " << k.option << ", edges " << k.hasOptions << ", sub-points "
                                        << k.subPoints);
        CMemInstrument instr = k.option ? Call() : Futures();
        instr.HasOptions = k.hasOptions;
        instr.SubRiskOn = k.subPoints;
        instr.SubRiskStep = k.subPoints ? 3 : 1;
        for (CMemOptionRisk& r : instr.OptionRisks)
        {
            r.SubTPrice.assign(instr.GetSubPointsCount(), 1.0);
            r.ESubRisk.assign(instr.GetSubPointsCount(), 0.5);
        }
        Client c;
        c.newPos = CMemPosition(-1, 100);
        c.newPos.BuyingOrdNum = 1;
        CMemRisks total;
        const uint32_t futBefore = fut.Hits(), optBefore = opt.Hits();
        const uint64_t futTotal = fut.Total(), optTotal = opt.Total();
        c.Run(&instr, &total);
        EXPECT_EQ(fut.Hits() - futBefore, k.futCalls);
        EXPECT_EQ(opt.Hits() - optBefore, k.optCalls);
        EXPECT_EQ(fut.Total() - futTotal, k.futCalls);
        EXPECT_EQ(opt.Total() - optTotal, k.optCalls);
        EXPECT_EQ(std::max(fut.Max(), opt.Max()), 1u);
    }
    OnlineTimer::ResetAllForTest();
}
