// The over-risk sums and edge coefficients every risk set inherits.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InMemoryCalc.h"
#include "calc/IntermediateRisks.h"

namespace
{
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct OverRiskCase
{
    double fut, cover, opt, sum;
};

TEST(RisksInterface, CalcOverRiskSumLimitsNegativeFuturesPartByCover)
{
    const OverRiskCase cases[] = {
        {-5, -3, -1, -4}, // cover above the loss: the cover
        {-5, -8, -1, -6}, // cover below the loss: the loss
        {2, -8, -1, 1},   // non-negative futures part: taken as it is
        {2, 100, -1, 1},
    };
    for (const OverRiskCase& c : cases)
    {
        CMemRisks r;
        r.PutLoOverRiskFut(c.fut);
        r.PutLoEdgeFutRiskCover(c.cover);
        r.PutLoOverRiskOpt(c.opt);
        // The upper side runs the same rule on its own fields.
        r.PutHiOverRiskFut(c.fut * 2);
        r.PutHiEdgeFutRiskCover(c.cover * 2);
        r.PutHiOverRiskOpt(c.opt * 2);
        r.CalcOverRiskSum();
        EXPECT_EQ(c.sum, r.GetLoOverRiskSum()) << c.fut << " " << c.cover;
        EXPECT_EQ(c.sum * 2, r.GetHiOverRiskSum()) << c.fut << " " << c.cover;
    }
}

TEST(RisksInterface, CalcOverRiskSumWithNaN)
{
    CMemRisks r;
    r.PutLoOverRiskFut(kNaN); // not below zero: taken unchanged
    r.PutLoEdgeFutRiskCover(-3);
    r.PutHiOverRiskFut(-5); // negative, cover NaN: the cover is taken
    r.PutHiEdgeFutRiskCover(kNaN);
    r.CalcOverRiskSum();
    EXPECT_TRUE(std::isnan(r.GetLoOverRiskSum()));
    EXPECT_TRUE(std::isnan(r.GetHiOverRiskSum()));
}

TEST(RisksInterface, ApplyEdgeCoeffWithoutOptionsChangesNothing)
{
    CMemInstrument instr;
    instr.HasOptions = false;
    instr.LoEdgeCoeff = 0.5;
    instr.HiEdgeCoeff = 0.25;
    CIntermediateRisks r;
    r.PutLoOverRiskFut(-10);
    r.PutLoOverRiskSum(123); // stale sums stay stale
    r.PutHiOverRiskSum(-456);
    r.ApplyEdgeCoeff(&instr);
    EXPECT_EQ(123, r.GetLoOverRiskSum());
    EXPECT_EQ(-456, r.GetHiOverRiskSum());
}

TEST(RisksInterface, ApplyEdgeCoeffRebuildsSumsAndIsIdempotent)
{
    CMemInstrument instr;
    instr.HasOptions = true;
    instr.LoEdgeCoeff = 0.5;
    instr.HiEdgeCoeff = 0.25;
    CMemRisks r;
    r.PutLoOverRiskFut(-10);
    r.PutLoEdgeFutRiskCover(-6);
    r.PutLoOverRiskOpt(-2);
    r.PutHiOverRiskFut(4);
    r.PutHiEdgeFutRiskCover(-100);
    r.PutHiOverRiskOpt(-8);
    r.PutLoOverRiskSum(999); // overwritten before scaling
    r.PutHiOverRiskSum(999);

    r.ApplyEdgeCoeff(&instr);
    EXPECT_EQ(0.5 * (-6 + -2), r.GetLoOverRiskSum());
    EXPECT_EQ(0.25 * (4 + -8), r.GetHiOverRiskSum());

    r.ApplyEdgeCoeff(&instr);
    EXPECT_EQ(0.5 * (-6 + -2), r.GetLoOverRiskSum());
    EXPECT_EQ(0.25 * (4 + -8), r.GetHiOverRiskSum());
}
} // namespace
