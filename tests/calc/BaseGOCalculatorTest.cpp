// The base GO calculator: the GO engine on in-memory risk sets, positions
// that exist only in memory, no orders and no spread or MCS grouping.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InMemoryCalc.h"
#include "calc/BaseGOCalculator.h"
#include "calc/PreCalc.h"

namespace
{

using Calculator = CPreCalc::BaseGOCalculator;

class BaseGOCalculatorTest : public ::testing::Test
{
protected:
    void SetUp() override { CPreCalc::ResetBaseGOCalculator(); }
    void TearDown() override { CPreCalc::ResetBaseGOCalculator(); }
    Calculator& Calc() { return CPreCalc::GetBaseGOCalculator(); }
};

// Futures at 100 with Limit 5 over 3 points (90, 100, 110), StepPrice 1: one
// bought contract loses the bounded 10 at 90.
CMemInstrument Futures()
{
    CMemInstrument f;
    f.PointsNum = 3;
    return f;
}

// A premium-paid call on two curves with theoretical prices and extra risks
// given per point.
CMemInstrument Call()
{
    CMemInstrument o = Futures();
    o.Futures = false;
    o.OptType = 2;
    o.Strike = 100;
    o.VolatNum = 2;
    o.OptionRisks.resize(2);
    for (int k = 0; k < 2; ++k)
    {
        o.OptionRisks[k].TPrice = {1.0 + k, 3.0 + k, 11.0 + k};
        o.OptionRisks[k].ERisk = {0.5, 0.5 + k, 1.0};
    }
    return o;
}

TEST_F(BaseGOCalculatorTest, FirstCalculationReshapes)
{
    EXPECT_EQ(Calc().GetCachedPoints(), 0u);
    CMemInstrument f = Futures();
    f.SubRiskOn = true;
    f.SubRiskStep = 4; // t(110 / 4) - t(90 / 4) = 27 - 22 = 5 sub-points
    f.VolatNum = 4;
    CMemPosition buy(1, 100), none;
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&f, &buy, &none), 10.0);
    EXPECT_EQ(Calc().GetCachedPoints(), 3u);
    EXPECT_EQ(Calc().GetCachedSubPoints(), 5u);
    EXPECT_EQ(Calc().GetCachedCurves(), 4u);
    EXPECT_EQ(Calc().GetCurveSets().size(), 4u);
    EXPECT_EQ(Calc().GetSpreadStage().GetCount(), 3u);
    EXPECT_EQ(Calc().GetTotalStage().GetSubPointsCount(), 0u);
}

TEST_F(BaseGOCalculatorTest, NoCurvesGiveEmptyCurveSets)
{
    CMemInstrument f = Futures();
    f.VolatNum = 0;
    CMemPosition buy(1, 100), none;
    Calc().CalcGO(&f, &buy, &none);
    EXPECT_TRUE(Calc().GetCurveSets().empty());
}

TEST_F(BaseGOCalculatorTest, SameShapeAccumulatesUntilRebuild)
{
    CMemInstrument f = Futures();
    CMemPosition buy(1, 100), none;
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&f, &buy, &none), 10.0);
    // The sets still hold the first contract: the GO of both.
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&f, &buy, &none), 20.0);
    Calc().Rebuild();
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&f, &buy, &none), 10.0);
}

TEST_F(BaseGOCalculatorTest, ChangeOfShapeStartsAfresh)
{
    CMemInstrument f = Futures();
    CMemPosition buy(1, 100), none;
    Calc().CalcGO(&f, &buy, &none);
    CMemInstrument wider = Futures();
    wider.PointsNum = 5;
    // 5 points: 90 .. 110 in steps of 5; only this contract counts.
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&wider, &buy, &none), 10.0);
    EXPECT_EQ(Calc().GetCachedPoints(), 5u);
    EXPECT_EQ(Calc().GetInstrumentStage().GetCount(), 5u);
}

TEST_F(BaseGOCalculatorTest, SpreadAndMCSAreHidden)
{
    CMemInstrument grouped = Futures();
    grouped.SpreadAspect = 2;
    grouped.CodeMCS = "GROUP";
    grouped.IsUSDContract = true;
    grouped.USDRateCurvatureRadius = 50;
    CMemPosition sell(-1, 100), none;
    // Outside any group the USD factor goes into the GO itself: 10 * 1.5.
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&grouped, &sell, &none), 15.0);
    for (uint64_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Calc().GetSpreadStage().GetRisk(i), 0.0);
        EXPECT_EQ(Calc().GetMCSStage().GetRisk(i), 0.0);
    }
    EXPECT_EQ(Calc().GetTotalStage().GetRisk(2), -10.0);

    Calculator::InstrumentOutOfSpread wrapper(&grouped);
    EXPECT_EQ(wrapper.GetSpreadAspect(), 0);
    std::string mcs = "stale";
    EXPECT_EQ(wrapper.GetCodeMCS(mcs), "");
    EXPECT_EQ(mcs, "");
    // Everything else is the wrapped instrument's.
    EXPECT_TRUE(wrapper.GetIsUSDContract());
    EXPECT_EQ(wrapper.GetUSDRateCurvatureRadius(), 50.0);
    EXPECT_EQ(wrapper.GetPointPrice(2), 110.0);
    EXPECT_EQ(wrapper.GetCode(), grouped.GetCode());
}

TEST_F(BaseGOCalculatorTest, OptionCurvesAndStages)
{
    CMemInstrument call = Call();
    CMemPosition sell(-1, 4), none;
    // A short premium option is valued -(t + e) at every point; the worst
    // curve (1) at the last point: -(12 + 1).
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&call, &sell, &none), 13.0);
    ASSERT_EQ(Calc().GetCurveSets().size(), 2u);
    EXPECT_DOUBLE_EQ(Calc().GetCurveSets()[0].GetRisk(2), -12.0);
    EXPECT_DOUBLE_EQ(Calc().GetCurveSets()[1].GetRisk(2), -13.0);
    EXPECT_DOUBLE_EQ(Calc().GetInstrumentStage().GetRisk(1), -4.5 - 1.0);

    // A long premium option never loses more than its premium paid.
    Calc().Rebuild();
    CMemPosition buy(1, 4);
    EXPECT_DOUBLE_EQ(Calc().CalcGO(&call, &buy, &none), 0.0);
}

TEST_F(BaseGOCalculatorTest, EmptyOrderList)
{
    Calculator::EmptyOrderList orders;
    EXPECT_EQ(orders.GetCount(), 0u);
    EXPECT_EQ(orders.GetQuantity(3), 0);
    EXPECT_EQ(orders.GetPrevQuantity(3), 0u);
    EXPECT_EQ(orders.GetPrice(7), 1000.0);
}

// The sets keep what a calculation left in them until Rebuild, which puts
// 0.0 into every point and sub-point of every set, not only into new ones.
TEST_F(BaseGOCalculatorTest, RebuildZeroesEveryValueOfEverySet)
{
    CMemInstrument call = Call();
    call.SubRiskOn = true;
    call.SubRiskStep = 4;
    for (auto& risk : call.OptionRisks)
    {
        risk.SubTPrice.assign(5, 2.0);
        risk.ESubRisk.assign(5, 0.5);
    }
    CMemPosition sell(-1, 4), none;
    Calc().CalcGO(&call, &sell, &none);
    ASSERT_NE(Calc().GetInstrumentStage().GetRisk(2), 0.0);
    ASSERT_NE(Calc().GetCurveSets()[1].GetSubRisk(0), 0.0);
    ASSERT_NE(Calc().GetTotalStage().GetRisk(2), 0.0);

    Calc().Rebuild();
    std::vector<CIntermediateRisks*> sets = {&Calc().GetInstrumentStage(), &Calc().GetSpreadStage(),
                                             &Calc().GetMCSStage(), &Calc().GetTotalStage()};
    for (CIntermediateRisks& curve : Calc().GetCurveSets())
        sets.push_back(&curve);
    ASSERT_EQ(sets.size(), 6u);
    for (CIntermediateRisks* set : sets)
    {
        ASSERT_EQ(set->GetCount(), 3u);
        for (uint64_t i = 0; i < 3; ++i)
            EXPECT_EQ(set->GetRisk(i), 0.0);
        for (uint64_t j = 0; j < set->GetSubPointsCount(); ++j)
            EXPECT_EQ(set->GetSubRisk(j), 0.0);
        EXPECT_EQ(set->GetNULLRisk(), 0.0);
        EXPECT_EQ(set->GetLoOverRiskSum(), 0.0);
    }
    EXPECT_EQ(Calc().GetInstrumentStage().GetSubPointsCount(), 5u);
    EXPECT_EQ(Calc().GetCurveSets()[1].GetSubPointsCount(), 5u);
    EXPECT_EQ(Calc().GetTotalStage().GetSubPointsCount(), 0u);
}

TEST_F(BaseGOCalculatorTest, ResetRisksZeroesEveryScalar)
{
    CMemRisks risks({-1, -2});
    for (double& v : risks.F)
        v = -9;
    Calculator::ResetRisks(&risks, 3, 1);
    EXPECT_EQ(risks.Risk, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(risks.SubRisk, (std::vector<double>{0}));
    for (double v : risks.F)
        EXPECT_EQ(v, 0.0);
}

} // namespace
