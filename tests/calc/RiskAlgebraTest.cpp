// The engine's operations on risk sets: reset to the maximum, scaling, the
// element-wise minimum, folding of sub-points, the stage rule, the GO value
// and the writing of a result.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "InMemoryCalc.h"
#include "base/Except.h"
#include "calc/CalcGO.h"

namespace
{
// The cases show the target moving by min(new, 0) - min(old, 0). For -5 -> 1 this is 0 - (-5) = 5,
// and for 2 -> -3 it is -3 - 0 = -3.
TEST(RiskAlgebra, ApplyRiskChangeNegativePartRule)
{
    struct Case
    {
        double oldV, newV, added;
    };
    const Case cases[] = {
        {-5, -3, 2},
        {-5, 1, 5},
        {2, -3, -3},
        {2, 4, 0},
    };
    for (const Case& c : cases)
    {
        // The rule holds alike for the points, the sub-points, both sums and
        // the null risk.
        CMemRisks o({c.oldV}, {c.oldV});
        CMemRisks n({c.newV}, {c.newV});
        o.PutLoOverRiskSum(c.oldV);
        o.PutHiOverRiskSum(c.oldV);
        o.PutNULLRisk(c.oldV);
        n.PutLoOverRiskSum(c.newV);
        n.PutHiOverRiskSum(c.newV);
        n.PutNULLRisk(c.newV);
        // The target starts from distinct values, so each check below shows that its own field
        // moved by the expected amount.
        CMemRisks t({-10}, {-20});
        t.PutLoOverRiskSum(-30);
        t.PutHiOverRiskSum(-40);
        t.PutNULLRisk(-50);
        CCalcGO::ApplyRiskChange(&o, &n, &t);
        EXPECT_EQ(-10 + c.added, t.GetRisk(0)) << c.oldV << " -> " << c.newV;
        EXPECT_EQ(-20 + c.added, t.GetSubRisk(0));
        EXPECT_EQ(-30 + c.added, t.GetLoOverRiskSum());
        EXPECT_EQ(-40 + c.added, t.GetHiOverRiskSum());
        EXPECT_EQ(-50 + c.added, t.GetNULLRisk());
    }
}

// These fields move by the plain difference new - old, whatever the sign. UpRisk is -10 + (-3 -
// (-5)) = -8, PremiumOrdReserv is 100 + (11 - 1) = 110, and NegVMReserv is 0 + (0 - 5) = -5.
TEST(RiskAlgebra, ApplyRiskChangeDifferenceRuleAndUntouchedFields)
{
    CMemRisks o({0}), n({0}), t({0});
    o.PutUpRisk(-5);
    n.PutUpRisk(-3);
    t.PutUpRisk(-10);
    o.PutDownRisk(2);
    n.PutDownRisk(4);
    t.PutDownRisk(0);
    o.PutPremiumOrdReserv(1);
    n.PutPremiumOrdReserv(11);
    t.PutPremiumOrdReserv(100);
    o.PutPremiumOrdReservUSD(2);
    n.PutPremiumOrdReservUSD(-2);
    o.PutNegVMReserv(5);
    o.PutNegVMReservUSD(6);
    n.PutNegVMReservUSD(16);
    // Fields the rule never touches.
    n.PutLoOverRiskFut(-1);
    n.PutHiOverRiskFut(-1);
    n.PutLoOverRiskOpt(-1);
    n.PutHiOverRiskOpt(-1);
    n.PutLoEdgeFutRiskCover(-1);
    n.PutHiEdgeFutRiskCover(-1);
    t.PutLoOverRiskFut(7);

    CCalcGO::ApplyRiskChange(&o, &n, &t);
    EXPECT_EQ(-8, t.GetUpRisk());
    EXPECT_EQ(2, t.GetDownRisk()); // both positive: still moves by the difference
    EXPECT_EQ(110, t.GetPremiumOrdReserv());
    EXPECT_EQ(-4, t.GetPremiumOrdReservUSD());
    EXPECT_EQ(-5, t.GetNegVMReserv());
    EXPECT_EQ(10, t.GetNegVMReservUSD());
    // The -1 values in n never reach t: LoOverRiskFut keeps its 7 and the rest stay 0.
    EXPECT_EQ(7, t.GetLoOverRiskFut());
    EXPECT_EQ(0, t.GetHiOverRiskFut());
    EXPECT_EQ(0, t.GetLoOverRiskOpt());
    EXPECT_EQ(0, t.GetHiOverRiskOpt());
    EXPECT_EQ(0, t.GetLoEdgeFutRiskCover());
    EXPECT_EQ(0, t.GetHiEdgeFutRiskCover());
    // The point count of the target is left as it was.
    EXPECT_EQ(1u, t.GetCount());
}

TEST(RiskAlgebra, ApplyRiskChangeRejectsOldSetShorterThanTarget)
{
    CIntermediateRisks o, n;
    // The old set has 2 points, which is fewer than the target's 3. The call throws even though
    // the new set matches the target.
    o.SetCount(2);
    n.SetCount(3);
    CMemRisks t({0, 0, 0});
    EXPECT_THROW(CCalcGO::ApplyRiskChange(&o, &n, &t), tq4base::CArgumentException);
}

TEST(RiskAlgebra, CalcGOValue)
{
    CMemRisks nonNegative({0, 1, 2});
    nonNegative.PutUpRisk(3);
    // When no field is negative, the GO is 0.
    EXPECT_EQ(0.0, CCalcGO::CalcGOValue(&nonNegative, true, 50, false));

    CMemRisks r({-100, -250, 0}, {-1000});
    r.PutLoOverRiskSum(-300);
    r.PutNULLRisk(-1000); // neither the null risk nor the sub-points count
    // The worst of the points and LoOverRiskSum is -300, which gives 300. With the second argument
    // true and 50, the result is 450. With the fourth argument also true, it stays 300.
    EXPECT_EQ(300, CCalcGO::CalcGOValue(&r, false, 50, false));
    EXPECT_EQ(450, CCalcGO::CalcGOValue(&r, true, 50, false));
    EXPECT_EQ(300, CCalcGO::CalcGOValue(&r, true, 50, true));

    // Each of the other four fields can be the worst.
    const CMemRisks::Field fields[] = {CMemRisks::fLoSum, CMemRisks::fHiSum, CMemRisks::fUp, CMemRisks::fDown};
    // Each field set to -7 lies below both points (-1 and -2), so the result of 7 shows that field
    // is part of the minimum.
    for (CMemRisks::Field f : fields)
    {
        CMemRisks s({-1, -2});
        s.F[f] = -7;
        EXPECT_EQ(7, CCalcGO::CalcGOValue(&s, false, 0, false)) << f;
    }
}

// F 100, Limit 5, three points 90, 100, 110 (half step 5); SubRiskStep 5
// puts the sub-points at 95, 100, 105, 110.
CMemInstrument FoldInstrument()
{
    CMemInstrument instr;
    instr.CalcFutPrice = 100;
    instr.Limit = 5;
    instr.PointsNum = 3;
    instr.SubRiskOn = true;
    instr.SubRiskStep = 5;
    return instr;
}

// Sub-points fold into the point whose band holds them. Point 100 becomes min(0, -1, -2) = -2,
// point 110 becomes min(0, -3, -4) = -4, and point 90 keeps 0.
TEST(RiskAlgebra, FoldSubPointsAtBandEdges)
{
    CMemInstrument instr = FoldInstrument();
    ASSERT_EQ(4, instr.GetSubPointsCount());
    ASSERT_EQ(95, instr.GetSubPointPrice(0));

    // 95 = 100 - 5 lies in the band of 100, not of 90; 105 = 100 + 5 in the
    // band of 110.
    CIntermediateRisks r;
    r.SetCount(3);
    r.SetSubPointsCount(4);
    r.PutRisk(0, 0);
    r.PutRisk(1, 0);
    r.PutRisk(2, 0);
    r.PutSubRisk(0, -1);
    r.PutSubRisk(1, -2);
    r.PutSubRisk(2, -3);
    r.PutSubRisk(3, -4);
    CCalcGO::FoldSubPoints(&r, &instr);
    EXPECT_EQ(0u, r.GetSubPointsCount());
    EXPECT_EQ(0, r.GetRisk(0));
    EXPECT_EQ(-2, r.GetRisk(1));
    EXPECT_EQ(-4, r.GetRisk(2));
}

// Folding only lowers a point. Point 100 becomes min(-10, -1, -20) = -20, point 110 becomes min(1,
// 5, 0) = 0, and point 90 keeps -10.
TEST(RiskAlgebra, FoldSubPointsKeepsLowerPointRisk)
{
    CMemInstrument instr = FoldInstrument();
    CMemRisks r({-10, -10, 1}, {-1, -20, 5, 0});
    CCalcGO::FoldSubPoints(&r, &instr);
    EXPECT_EQ((std::vector<double>{-10, -20, 0}), r.Risk);
    EXPECT_TRUE(r.SubRisk.empty());
}

TEST(RiskAlgebra, MinRisksIntoMaxResetSet)
{
    CIntermediateRisks target;
    target.SetCount(3);
    target.SetSubPointsCount(2);
    // SetRisksMax fills points, sub-points and fields with DBL_MAX, so the first MinRisks takes
    // the source values as they are.
    CCalcGO::SetRisksMax(&target);
    EXPECT_EQ(DBL_MAX, target.GetRisk(2));
    EXPECT_EQ(DBL_MAX, target.GetSubRisk(1));
    EXPECT_EQ(DBL_MAX, target.GetNegVMReservUSD());

    CMemRisks src({-1, 2, -3}, {4, -5});
    // Every source field is set to -9. Any target field still at DBL_MAX afterwards is therefore
    // outside the minimum.
    for (double& v : src.F)
        v = -9;
    src.PutNULLRisk(-6);
    src.PutLoOverRiskOpt(-7);
    src.PutHiOverRiskOpt(8);
    CCalcGO::MinRisks(&src, &target);
    EXPECT_EQ(-6, target.GetNULLRisk());
    EXPECT_EQ(-7, target.GetLoOverRiskOpt());
    // The value 8 is above the other sources but below DBL_MAX, so it is taken.
    EXPECT_EQ(8, target.GetHiOverRiskOpt());
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(src.Risk[i], target.GetRisk(i));
    EXPECT_EQ(4, target.GetSubRisk(0));
    EXPECT_EQ(-5, target.GetSubRisk(1));
    const double untouched[] = {target.GetDownRisk(),           target.GetUpRisk(),
                                target.GetLoOverRiskFut(),      target.GetHiOverRiskFut(),
                                target.GetLoEdgeFutRiskCover(), target.GetHiEdgeFutRiskCover(),
                                target.GetPremiumOrdReserv(),   target.GetPremiumOrdReservUSD(),
                                target.GetNegVMReserv(),        target.GetNegVMReservUSD(),
                                target.GetLoOverRiskSum(),      target.GetHiOverRiskSum()};
    for (double v : untouched)
        EXPECT_EQ(DBL_MAX, v);
}

TEST(RiskAlgebra, MinRisksKeepsLowerTargetAndTakesNonComparingSource)
{
    CMemRisks target({-5, 1, 3});
    // Both comparisons with NaN are false, and the target takes the NaN from the source. The equal
    // values at index 1 leave 1.
    CMemRisks src({-1, 1, std::numeric_limits<double>::quiet_NaN()});
    CCalcGO::MinRisks(&src, &target);
    EXPECT_EQ(-5, target.Risk[0]);
    EXPECT_EQ(1, target.Risk[1]);
    EXPECT_TRUE(std::isnan(target.Risk[2]));
}

TEST(RiskAlgebra, ScaleRisksLeavesReservesAlone)
{
    CIntermediateRisks r;
    CMemRisks src({-10, 20}, {30});
    // Setting each field to f + 1 makes every field distinct, so a field scaled in the wrong place
    // cannot match by chance.
    for (int f = 0; f < CMemRisks::fCount; ++f)
        src.F[f] = f + 1;
    CopyRisks(&r, &src);
    CCalcGO::ScaleRisks(&r, 1.1);
    EXPECT_EQ(-10 * 1.1, r.GetRisk(0));
    EXPECT_EQ(20 * 1.1, r.GetRisk(1));
    EXPECT_EQ(30 * 1.1, r.GetSubRisk(0));
    EXPECT_EQ(src.GetNULLRisk() * 1.1, r.GetNULLRisk());
    EXPECT_EQ(src.GetLoOverRiskSum() * 1.1, r.GetLoOverRiskSum());
    EXPECT_EQ(src.GetHiOverRiskSum() * 1.1, r.GetHiOverRiskSum());
    EXPECT_EQ(src.GetLoOverRiskOpt() * 1.1, r.GetLoOverRiskOpt());
    EXPECT_EQ(src.GetHiOverRiskOpt() * 1.1, r.GetHiOverRiskOpt());
    EXPECT_EQ(src.GetLoOverRiskFut() * 1.1, r.GetLoOverRiskFut());
    EXPECT_EQ(src.GetHiOverRiskFut() * 1.1, r.GetHiOverRiskFut());
    EXPECT_EQ(src.GetLoEdgeFutRiskCover() * 1.1, r.GetLoEdgeFutRiskCover());
    EXPECT_EQ(src.GetHiEdgeFutRiskCover() * 1.1, r.GetHiEdgeFutRiskCover());
    EXPECT_EQ(src.GetUpRisk() * 1.1, r.GetUpRisk());
    EXPECT_EQ(src.GetDownRisk() * 1.1, r.GetDownRisk());
    // The four reserve fields come through unscaled.
    EXPECT_EQ(src.GetPremiumOrdReserv(), r.GetPremiumOrdReserv());
    EXPECT_EQ(src.GetPremiumOrdReservUSD(), r.GetPremiumOrdReservUSD());
    EXPECT_EQ(src.GetNegVMReserv(), r.GetNegVMReserv());
    EXPECT_EQ(src.GetNegVMReservUSD(), r.GetNegVMReservUSD());
}

TEST(RiskAlgebra, WriteGOTakesUSDDataFromTheJobInstrument)
{
    CMemInstrument instr;
    instr.IsUSDContract = true;
    instr.USDRateCurvatureRadius = 50;
    // The job is zero-initialised apart from its instrument. WriteGO reads the USD flag and radius
    // from the job, so SetJob must come first.
    SCalcGOJob job{};
    job.Instrument = &instr;
    CCalcGO engine;
    engine.SetJob(&job);

    CMemRisks r({-100, 0});
    r.PutPremiumOrdReserv(1);
    r.PutPremiumOrdReservUSD(2);
    r.PutNegVMReserv(3);
    r.PutNegVMReservUSD(4);
    CMemGO go;
    engine.WriteGO(&go, &r, false);
    // The worst point, -100, gives 150 with the USD flag and radius 50. The reserves are copied
    // field for field.
    EXPECT_EQ(150, go.GO);
    EXPECT_EQ(1, go.RezervOrdPrem);
    EXPECT_EQ(2, go.RezervOrdPremUSD);
    EXPECT_EQ(3, go.RezervOrdVM);
    EXPECT_EQ(4, go.RezervOrdVMUSD);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), go.Calls);

    CMemGO mcs;
    engine.WriteGO(&mcs, &r, true);
    // With the last argument true, the GO is 100: the value without the radius adjustment.
    EXPECT_EQ(100, mcs.GO);
}
} // namespace
