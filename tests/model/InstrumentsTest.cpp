// Instrument entities: finders, validation rules, edge prices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ModelSession.h"
#include "base/BCD.h"
#include "model/Instruments.h"

namespace
{

using model_test::ErrorOf;
using model_test::ModelTest;

// NaN fails every comparison, so the NaN rows show which rules let a NaN field through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs a Validate call and returns the message of the CArgumentException it throws, or "" when
// nothing is thrown; each such exception must carry code 2. Other exception types propagate out of
// the test.
std::string ValidateError(const std::function<void()>& validate)
{
    try
    {
        validate();
    }
    catch (const tq4base::CArgumentException& e)
    {
        EXPECT_EQ(e.code, 2u);
        return e.what();
    }
    return "";
}

// Each case breaks its first failing rule. The case {2, 1, -1.0} reports PointsNum rather than
// SubRiskStep, which shows the rules run in this order and stop at the first failure. -0.0 counts
// as not positive; the maxima and NaN pass.
TEST(InstrumentValidation, BaseContractRulesInOrder)
{
    struct Case
    {
        uint8_t volatNum, pointsNum;
        double subRiskStep, edgeCoeff;
        const char* message;
    } cases[] = {
        {2, 2, 1.0, 1.0, ""},
        {255, 255, kNaN, kNaN, ""},
        {1, 1, 1.0, 1.0, "CBaseContract::Validate - VolatNum should be greather then 1 - "},
        {0, 2, 1.0, 1.0, "CBaseContract::Validate - VolatNum should be greather then 1 - "},
        {2, 1, -1.0, 1.0, "CBaseContract::Validate - PointsNum should be greather then 1 - "},
        {2, 2, -0.0, 1.0, "CBaseContract::Validate - SubRiskStep should be positive - "},
        {2, 2, 0.5, 0.0, "CBaseContract::Validate - EdgeCoeff should be positive - "},
    };
    for (const Case& c : cases)
    {
        // A null factory is enough here, because Validate reads only the record.
        CBaseContract bc(nullptr);
        bc.GetRecord().VolatNum = c.volatNum;
        bc.GetRecord().PointsNum = c.pointsNum;
        bc.GetRecord().SubRiskStep = c.subRiskStep;
        bc.GetRecord().EdgeCoeff = c.edgeCoeff;
        EXPECT_EQ(ValidateError([&] { bc.Validate(); }), c.message);
    }
}

// {1.0, 1.0, NaN, 0.0} reports CalcFutPrice, so a NaN Limit passes the positivity check. The Limit
// bounds depend on the ratio Limit/CalcFutPrice: 1e-20 over 1e-5 (1e-15) passes, while 5e-15 over
// 100 (5e-17) fails. MinStepPrice 1e300 passes with a MinStep of 1e-8 but fails with 1e-9.
TEST(InstrumentValidation, FuturesAndVirtualFuturesRules)
{
    struct FutCase
    {
        double minStepPrice, minStep, limit, calcFutPrice;
        const char* message;
    } futCases[] = {
        {1.0, 0.01, 5.0, 100.0, ""},
        {kNaN, kNaN, kNaN, 100.0, ""},
        {1.0, 0.01, 1e-20, 1e-5, ""},
        {1.0, 0.01, 5.0, -100.0, ""}, // a price below 0 has its edges too
        {1.0, 0.01, 50.0, 100.0, ""}, // a lower edge price of 0
        {1e300, 1e-8, 5.0, 100.0, ""},
        {0.0, 0.0, 0.0, 0.0, "CFutures::Validate - MinStepPrice should be positive - "},
        {1.0, -2.0, 0.0, 0.0, "CFutures::Validate - MinStep should be positive - "},
        {1.0, 1.0, 0.0, 0.0, "CFutures::Validate - Limit should be positive - "},
        {1.0, 1.0, -0.0, 100.0, "CFutures::Validate - Limit should be positive - "},
        {1.0, 1.0, -5.0, 100.0, "CFutures::Validate - Limit should be positive - "},
        // What every calculation of the futures divides by or derives.
        {1.0, 1.0, 5.0, 0.0, "CFutures::Validate - CalcFutPrice should be not zero - "},
        {1.0, 1.0, kNaN, 0.0, "CFutures::Validate - CalcFutPrice should be not zero - "},
        {1.0, 1.0, 1e300, 100.0, "CFutures::Validate - Limit is too large for CalcFutPrice - "},
        {1.0, 1.0, 1e150, -1e-5, "CFutures::Validate - Limit is too large for CalcFutPrice - "},
        {1.0, 1.0, 1e-300, 100.0, "CFutures::Validate - Limit is too small for CalcFutPrice - "},
        {1.0, 1.0, 5e-15, 100.0, "CFutures::Validate - Limit is too small for CalcFutPrice - "},
        {1e300, 1e-9, 5.0, 100.0, "CFutures::Validate - MinStepPrice is too large for MinStep - "},
    };
    for (const FutCase& c : futCases)
    {
        // Labels any failure with the case's limit.
        SCOPED_TRACE(c.limit);
        CFutures fut(nullptr);
        fut.GetRecord().MinStepPrice = c.minStepPrice;
        fut.GetRecord().MinStep = c.minStep;
        fut.GetRecord().Limit = c.limit;
        // CalcFutPrice is a BCD field, so the double is converted with BCDFromDouble16_5.
        BCDAssign(fut.GetRecord().CalcFutPrice, BCDFromDouble16_5(c.calcFutPrice));
        EXPECT_EQ(ValidateError([&] { fut.Validate(); }), c.message);
    }

    // -0.0 counts as not negative for A but is rejected as SqrtT, while the smallest negative A,
    // -1e-300, is rejected.
    struct VfCase
    {
        double volatRange, a, sqrtT;
        const char* message;
    } vfCases[] = {
        {1.0, 0.0, 1.0, ""},
        {1.0, -0.0, 1.0, ""},
        {kNaN, kNaN, kNaN, ""},
        {0.0, 0.0, 1.0, "CVirtFutures::Validate - VolatRange should be positive - "},
        {1.0, -1e-300, 1.0, "CVirtFutures::Validate - 'A' should be not negative - "},
        {1.0, 2.0, -0.0, "CVirtFutures::Validate - SqrtT should be positive - "},
    };
    for (const VfCase& c : vfCases)
    {
        CVirtFutures vf(nullptr);
        vf.GetRecord().VolatRange = c.volatRange;
        vf.GetRecord().A = c.a;
        vf.GetRecord().SqrtT = c.sqrtT;
        EXPECT_EQ(ValidateError([&] { vf.Validate(); }), c.message);
    }
}

void SetCalcFutPrice(CFutures& fut, double price)
{
    // Writes through the reference that GetCalcFutPrice returns.
    BCDAssign(fut.GetCalcFutPrice(), BCDFromDouble16_5(price));
}

// Passing false returns the cached price, 0 when nothing has been computed yet; passing true
// computes on demand. With price 100 and Limit 5, r = 2*5/100 = 0.1, so the upper price is
// 100*1.1^3 = 133.1 and the lower is 100*0.9^3 = 72.9. Computing the upper price also fills the
// lower one.
TEST(FuturesEdgePrices, ComputedOnDemandAndCached)
{
    CFutures fut(nullptr);
    SetCalcFutPrice(fut, 100.0);
    fut.GetRecord().Limit = 5.0;
    EXPECT_EQ(fut.GetUpperEdgePrice(false), 0.0);
    EXPECT_EQ(fut.GetLowerEdgePrice(false), 0.0);
    const double upper = fut.GetUpperEdgePrice(true);
    EXPECT_NEAR(upper, 133.1, 1e-9);
    EXPECT_NEAR(fut.GetLowerEdgePrice(false), 72.9, 1e-9);
    // The same arithmetic, in the same order.
    const double r = (5.0 * 2.0) / 100.0;
    // Exact equality holds only if the multiplications run in this same order.
    EXPECT_EQ(upper, 100.0 * (1.0 + r) * (1.0 + r) * (1.0 + r));
    // Cached: a changed limit does not change the cached prices.
    fut.GetRecord().Limit = 10.0;
    EXPECT_EQ(fut.GetUpperEdgePrice(true), upper);
    // A copy recomputes.
    CFutures copy(fut);
    // A copy starts with an empty cache. With Limit 10, r = 0.2 and 100*1.2^3 = 172.8.
    EXPECT_EQ(copy.GetUpperEdgePrice(false), 0.0);
    EXPECT_NEAR(copy.GetUpperEdgePrice(true), 172.8, 1e-9);
}

TEST(FuturesEdgePrices, ZeroPriceIsADivisionByZero)
{
    CFutures fut(nullptr);
    fut.GetRecord().Limit = 5.0;
    // With CalcFutPrice never set, computing divides by zero and raises an error with code 0. The
    // cache stays empty.
    EXPECT_EQ(ErrorOf([&] { fut.GetUpperEdgePrice(true); }), std::make_pair(std::string("Float: Divide by zero."), 0u));
    EXPECT_EQ(fut.GetUpperEdgePrice(false), 0.0);
    EXPECT_EQ(fut.GetLowerEdgePrice(false), 0.0);
}

TEST_F(ModelTest, InstrumentFinders)
{
    const std::string longCode = std::string(25, 'C') + "tail";
    CFutures fut(f);
    fut.SetCode(longCode);
    fut.SetCodeBC("BC1");
    fut.SetIsin(42);
    SetCalcFutPrice(fut, 50.0);
    fut.GetRecord().Limit = 1.0;
    fut.Insert();

    CFutures byCode(f);
    SetCalcFutPrice(byCode, 100.0);
    byCode.GetRecord().Limit = 5.0;
    // The edge price is cached before any find, to test what happens to the cache afterwards.
    EXPECT_NEAR(byCode.GetUpperEdgePrice(true), 133.1, 1e-9);
    EXPECT_FALSE(byCode.FindByCode("NOPE"));
    EXPECT_NEAR(byCode.GetUpperEdgePrice(false), 133.1, 1e-9); // kept after a miss
    ASSERT_TRUE(byCode.FindByCode(longCode));
    EXPECT_EQ(byCode.GetUpperEdgePrice(false), 0.0); // forgotten after a hit
    // The code is cut to 25 characters, and finding by the long code succeeds because the search
    // key is cut the same way.
    EXPECT_EQ(byCode.GetCodeString(), std::string(25, 'C'));
    EXPECT_EQ(byCode.GetCodeBCOrCodeVF(), "BC1");
    // Recomputed from the found row: price 50 and Limit 1 give r = 2*1/50 = 0.04.
    EXPECT_NEAR(byCode.GetUpperEdgePrice(true), 50.0 * 1.04 * 1.04 * 1.04, 1e-9);

    CFutures byIsin(f);
    ASSERT_TRUE(byIsin.FindByIsin(42));
    EXPECT_EQ(byIsin.GetReplID(), fut.GetReplID());
    EXPECT_FALSE(byIsin.FindByIsin(43));
    CFutures byId(f);
    EXPECT_TRUE(byId.FindByID(fut.GetReplID()));

    CBaseContract bc(f);
    bc.SetCode("BC1");
    bc.SetCodeMCS("MCS");
    bc.GetRecord().VolatNum = 3;
    bc.Insert();
    CBaseContract bc2(f);
    ASSERT_TRUE(bc2.FindByCode("BC1"));
    EXPECT_EQ(bc2.GetVolatNum(), 3);
    EXPECT_EQ(bc2.GetCodeMCSOrCodeRF(), "MCS");
    CBaseContractList bcs;
    // Loads every base contract with that CodeMCS, which here is just BC1.
    bcs.LoadByCodeMCS(f, "MCS");
    EXPECT_EQ(bcs.Count(), 1u);

    CVirtFutures vf(f);
    vf.SetCode("VF1");
    vf.SetCodeRF(longCode);
    vf.Insert();
    CVirtFutures vf2(f);
    ASSERT_TRUE(vf2.FindByCode("VF1"));
    CVirtFuturesList vfs;
    vfs.LoadByCodeRF(f, longCode);
    EXPECT_EQ(vfs.Count(), 1u);

    // Creates three options, OPT0 and OPT1 under VF1 and OPT2 under VF2.
    for (int i = 0; i < 3; ++i)
    {
        COption opt(f);
        opt.SetCode("OPT" + std::to_string(i));
        opt.SetCodeVF(i < 2 ? "VF1" : "VF2");
        opt.SetIsin(100 + i);
        opt.GetRecord().OptType = 2;
        opt.Insert();
    }
    COption opt(f);
    ASSERT_TRUE(opt.FindByCode("OPT1"));
    EXPECT_EQ(opt.GetIsin(), 101);
    EXPECT_EQ(opt.GetOptType(), 2);
    ASSERT_TRUE(opt.FindByIsin(102));
    EXPECT_EQ(opt.GetCodeString(), "OPT2");
    // Deletes OPT2, the only option under VF2.
    opt.Delete(IDXOption_ID_U);
    EXPECT_FALSE(COption(f).FindByIsin(102));
    COptionList opts;
    opts.LoadByCodeVF(f, "VF1");
    EXPECT_EQ(opts.Count(), 2u);
    // LoadAll returns 2, because OPT2 has been deleted.
    opts.LoadAll(f);
    EXPECT_EQ(opts.Count(), 2u);
}

} // namespace
