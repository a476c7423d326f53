// Option pricing: the normal distribution, intrinsic values, the smile and
// the Black price, the curves' multipliers and the correction warnings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "InMemoryCalc.h"
#include "base/Ini.h"
#include "base/Log.h"
#include "calc/OptionPricing.h"
#include "platform/q9sys/Q9Log.h"

namespace
{
// Opens the program's own log (no file) and collects its warning lines.
class PricingLog : public ::testing::Test
{
protected:
    std::vector<std::string> warnings;

    static void Sink(void* ctx, Q9LogImpl*, uint32_t level, const char*, const char* text)
    {
        if (level == 1)
            static_cast<PricingLog*>(ctx)->warnings.push_back(text);
    }

    void SetUp() override
    {
        std::string path = ::testing::TempDir() + "pricing_log_XXXXXX";
        int fd = mkstemp(path.data());
        ASSERT_GE(fd, 0);
        const char text[] = "[log]\nlevel=0\n";
        ASSERT_EQ(ssize_t(sizeof text - 1), write(fd, text, sizeof text - 1));
        close(fd);
        tq4base::CQ9Ini ini;
        ini.Open(path.c_str());
        tq4base::GetLog()->Open(ini, "log");
        unlink(path.c_str());
        Q9LogTestSetSink(&PricingLog::Sink, this);
    }

    void TearDown() override
    {
        Q9LogTestSetSink(nullptr, nullptr);
        tq4base::DestroyLogs();
    }

    static double Price(int type, double strike, double point, double sqrtT = 0.5, double A = 20)
    {
        return TheoreticalPriceEx(OptionTypeOf(type), strike, sqrtT, 0, A, 0, 0, 0, 1, 1, point, 1);
    }
};

// Reference: the exact distribution function.
double ExactCDF(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

TEST(NormalCDF, StatedValuesAndCuts)
{
    EXPECT_NEAR(1.0, NormalCDF(10.0), 1e-15);
    EXPECT_LT(NormalCDF(10.0), 1.0 + 1e-15);
    EXPECT_EQ(1.0, NormalCDF(10.0000001));
    EXPECT_EQ(0.0, NormalCDF(-10.5));
    EXPECT_GT(NormalCDF(-10.0), 0.0); // -10 itself goes through the formula
    EXPECT_NEAR(0.49999985, NormalCDF(0.0), 5e-9);
    EXPECT_LT(NormalCDF(0.0), 0.5);
    EXPECT_NEAR(0.84134477, NormalCDF(1.0), 5e-9);
}

TEST(NormalCDF, CloseToTheExactFunction)
{
    // The approximation's bound is 7.5e-8; its seven-digit constants add a
    // little (at 0 the result is 0.49999985).
    for (double x = -9.75; x <= 9.75; x += 0.25)
        EXPECT_NEAR(ExactCDF(x), NormalCDF(x), 2e-7) << x;
    EXPECT_EQ(1.0 - NormalCDF(-1.5), NormalCDF(1.5));
}

TEST(IntrinsicValue, ByType)
{
    struct Case
    {
        int type;
        double price, strike, value;
    };
    const Case cases[] = {
        {1, 90, 100, 10}, {1, 110, 100, 0}, {1, 100, 100, 0}, {2, 110, 100, 10},
        {2, 90, 100, 0},  {2, 100, 100, 0}, {0, 90, 100, 0},  {3, 110, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, IntrinsicValue(OptionTypeOf(c.type), c.price, c.strike)) << c.type << " " << c.price;
}

TEST_F(PricingLog, StatedPrices)
{
    EXPECT_NEAR(3.98780295, Price(2, 100, 100), 5e-9);
    EXPECT_NEAR(3.98780295, Price(1, 100, 100), 5e-9);
    EXPECT_NEAR(0.95394303, Price(2, 110, 100), 5e-9);
    EXPECT_NEAR(10.95394303, Price(1, 110, 100), 5e-9);
    // Put by parity with the same rounding as the formula.
    EXPECT_EQ(Price(2, 110, 100) + 110 - 100, Price(1, 110, 100));
    // Every type but 2 is a put.
    EXPECT_EQ(Price(1, 110, 100), Price(0, 110, 100));
    EXPECT_EQ(Price(1, 110, 100), Price(7, 110, 100));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PricingLog, BlackPriceFromAnIndependentComputation)
{
    // A smile with every term: x = ln(K / F) / sqrtT - S;
    // sigma = ((1 - exp(-C x^2)) B + A + atan(E x) D / E) / 100 * volMult.
    const double K = 95, F = 102, sqrtT = 0.4, S = 0.1, A = 25, B = 4, C = 2, D = -3, E = 0.5, m = 1.3;
    double x = std::log(K / F) / sqrtT - S;
    double sigma = ((1 - std::exp(-C * x * x)) * B + A + std::atan(E * x) * D / E) / 100 * m;
    double s = sigma * sqrtT;
    double d1 = (std::log(F / K) + s * s / 2) / s;
    double call = ExactCDF(d1) * F - ExactCDF(d1 - s) * K;
    double got = TheoreticalPriceEx(kOptionCall, K, sqrtT, S, A, B, C, D, E, m, F, 1);
    EXPECT_NEAR(call, got, 2e-5);
    EXPECT_NEAR(call + K - F, TheoreticalPriceEx(kOptionPut, K, sqrtT, S, A, B, C, D, E, m, F, 1), 2e-5);
}

TEST_F(PricingLog, SigmaFloor)
{
    // A 0.5 percent smile is priced with a volatility of 1 percent.
    double floored = Price(2, 100, 100, 0.5, 0.5);
    double onePercent = Price(2, 100, 100, 0.5, 1.0);
    EXPECT_EQ(onePercent, floored);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("TheoreticalPriceEx: Sigma is less 0.01", warnings[0]);
}

TEST_F(PricingLog, StrikeAndPointBelowMinStep)
{
    EXPECT_EQ(Price(2, 1, 100), Price(2, 0.5, 100));
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("TheoreticalPriceEx: Strike is less than min step.", warnings[0]);
    warnings.clear();
    EXPECT_EQ(Price(1, 1, 1), Price(1, 1, 0.25));
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("TheoreticalPriceEx: Point is less than min step.", warnings[0]);
}

TEST_F(PricingLog, WarningsComeInOrder)
{
    double p = TheoreticalPriceEx(kOptionCall, 0.5, 0.001, 0, 0.5, 0, 0, 0, 1, 1, 0.5, 1);
    EXPECT_EQ(TheoreticalPriceEx(kOptionCall, 1, 0.007555, 0, 1.0, 0, 0, 0, 1, 1, 1, 1), p);
    const std::vector<std::string> expected = {
        "TheoreticalPriceEx: Time to expiration is less then half an hour.",
        "TheoreticalPriceEx: Strike is less than min step.",
        "TheoreticalPriceEx: Point is less than min step.",
        "TheoreticalPriceEx: Sigma is less 0.01",
    };
    EXPECT_EQ(expected, warnings);
    // Every correction logs again.
    warnings.clear();
    TheoreticalPriceEx(kOptionCall, 0.5, 0.001, 0, 0.5, 0, 0, 0, 1, 1, 0.5, 1);
    EXPECT_EQ(expected, warnings);
}

TEST_F(PricingLog, ZeroSkewSlopeTakesTheLimit)
{
    // atan(E x) D / E tends to D x: E = 0 prices like a tiny E, never NaN.
    double atZero = TheoreticalPriceEx(kOptionCall, 95, 0.5, 0, 20, 0, 0, 6, 0, 1, 100, 1);
    double nearZero = TheoreticalPriceEx(kOptionCall, 95, 0.5, 0, 20, 0, 0, 6, 1e-9, 1, 100, 1);
    EXPECT_FALSE(std::isnan(atZero));
    EXPECT_NEAR(nearZero, atZero, 1e-9);
    EXPECT_NE(Price(2, 95, 100), atZero); // the D term does count
}

TEST(VolatilityMultiplier, Curves)
{
    const double half[] = {0.5, 0.75, 1.0, 1.25, 1.5};
    for (uint8_t k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(half[k], VolatilityMultiplier(0.5, 5, k)) << int(k);
    // The lower reach is capped at 0.9.
    EXPECT_DOUBLE_EQ(0.1, VolatilityMultiplier(1.2, 3, 0));
    EXPECT_DOUBLE_EQ(1.15, VolatilityMultiplier(1.2, 3, 1));
    EXPECT_DOUBLE_EQ(2.2, VolatilityMultiplier(1.2, 3, 2));
}

TEST_F(PricingLog, CalcTheoreticalPriceReadsTheView)
{
    CMemInstrument opt;
    opt.Futures = false;
    opt.OptType = 1;
    opt.Strike = 98;
    opt.SqrtT = 0.3;
    opt.S = 0.05;
    opt.A = 22, opt.B = 3, opt.C = 1.5, opt.D = 2, opt.E = 0.7;
    opt.VolatRange = 0.4;
    opt.VolatNum = 3;
    opt.MinStep = 0.5;
    for (uint8_t k = 0; k < 3; ++k)
    {
        double m = VolatilityMultiplier(0.4, 3, k);
        EXPECT_EQ(TheoreticalPriceEx(kOptionPut, 98, 0.3, 0.05, 22, 3, 1.5, 2, 0.7, m, 101, 0.5),
                  CalcTheoreticalPrice(&opt, 101, k));
    }
    EXPECT_TRUE(warnings.empty());
}

// ---- Bit for bit against the reference form ---------------------------------

// The price as first written, kept verbatim (less its warnings) so that any
// rework of the pricing can be held to it bit for bit: the same operations
// in the same order, NormalCDF called for each term.
double ReferenceNormalCDF(double x)
{
    if (x > 10.0)
        return 1.0;
    if (x < -10.0)
        return 0.0;
    double t = 1 / (1 + 0.2316419 * std::fabs(x));
    double q = std::exp(-0.5 * x * x) * 0.3989423 * t *
               (0.3193815 + t * (-0.3565638 + t * (1.781478 + t * (-1.821256 + t * 1.330274))));
    if (x > 0)
        return 1 - q;
    return q;
}

double ReferenceTheoreticalPriceEx(int type, double strike, double sqrtT, double S, double A, double B, double C,
                                   double D, double E, double volMult, double point, double minStep)
{
    if (sqrtT < 0.007555)
        sqrtT = 0.007555;
    if (strike < minStep)
        strike = minStep;
    if (point < minStep)
        point = minStep;
    double x = std::log(strike / point) / sqrtT - S;
    double skew = E != 0.0 ? std::atan(E * x) * D / E : D * x;
    double sigma = ((1 - std::exp(-(x * C * x))) * B + A + skew) / 100 * volMult;
    if (sigma < 0.01)
        sigma = 0.01;
    double s = sigma * sqrtT;
    double d1 = (std::log(point / strike) + 0.5 * sqrtT * sqrtT * sigma * sigma) / s;
    double d2 = d1 - s;
    double call = ReferenceNormalCDF(d1) * point - ReferenceNormalCDF(d2) * strike;
    if (type == 2)
        return call;
    return call + strike - point;
}

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The same double to the bit; a NaN matches any NaN, since which operand's
// NaN an operation passes on (and so its sign) is the compiler's choice of
// operand order, which the same source may get differently.
bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b);
}

struct PriceInputs
{
    int type;
    double strike, sqrtT, S, A, B, C, D, E, volMult, point, minStep;
};

// Counts the inputs whose price differs from the reference in any bit,
// reporting the first few.
size_t Mismatches(const std::vector<PriceInputs>& inputs)
{
    size_t bad = 0;
    for (const PriceInputs& in : inputs)
    {
        const double got = TheoreticalPriceEx(OptionTypeOf(in.type), in.strike, in.sqrtT, in.S, in.A, in.B, in.C, in.D,
                                              in.E, in.volMult, in.point, in.minStep);
        const double want = ReferenceTheoreticalPriceEx(in.type, in.strike, in.sqrtT, in.S, in.A, in.B, in.C, in.D,
                                                        in.E, in.volMult, in.point, in.minStep);
        if (!Same(got, want) && ++bad <= 5)
            ADD_FAILURE() << "type " << in.type << " strike " << in.strike << " sqrtT " << in.sqrtT << " smile " << in.S
                          << " " << in.A << " " << in.B << " " << in.C << " " << in.D << " " << in.E << " volMult "
                          << in.volMult << " point " << in.point << " minStep " << in.minStep << ": " << got
                          << " against " << want;
    }
    return bad;
}

// A dense table of inputs, random inputs over wide ranges (the same on every
// run) and values that meet the cuts of the distribution, infinities and NaN.
std::vector<PriceInputs> DenseAndRandomInputs()
{
    struct Smile
    {
        double S, A, B, C, D, E;
    };
    const Smile smiles[] = {
        {0, 20, 0, 0, 0, 1},  {0.02, 22, 3, 1.5, 2, 0.7},   {-0.1, 35, 8, 0.2, -4, 2.5}, {0.3, 0.5, 0, 0, 0, 1},
        {0, 18, 5, 40, 6, 0}, {0.05, 25, -3, 3, 1.5, 1e-9}, {0, 15, 2, -0.001, 3, 12},   {-0.2, 60, 12, 0.8, -15, 0.05},
    };
    const double strikes[] = {0.005, 0.5, 1, 37.25, 95, 100, 101.5, 250, 12345.5};
    const double moneyness[] = {0.3, 0.5, 0.8, 0.9, 0.95, 0.99, 1, 1.01, 1.05, 1.1, 1.25, 2, 4};
    const double sqrtTs[] = {0.001, 0.007555, 0.02, 0.1, 0.3, 0.7, 1, 2.5};
    const double volMults[] = {0.1, 0.75, 1, 1.3, 2.2};
    const double minSteps[] = {0.01, 1};
    std::vector<PriceInputs> inputs;
    for (const Smile& sm : smiles)
        for (double strike : strikes)
            for (double m : moneyness)
                for (double sqrtT : sqrtTs)
                    for (double volMult : volMults)
                        for (double minStep : minSteps)
                            for (int type : {1, 2, 0})
                                inputs.push_back({type, strike, sqrtT, sm.S, sm.A, sm.B, sm.C, sm.D, sm.E, volMult,
                                                  strike * m, minStep});
    std::mt19937_64 gen(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(gen); };
    for (int i = 0; i < 100000; ++i)
        inputs.push_back({int(gen() % 3), in(0, 500), in(0, 3), in(-0.5, 0.5), in(-5, 80), in(-20, 20), in(-2, 50),
                          in(-30, 30), i % 50 == 0 ? 0.0 : in(-20, 20), in(0.05, 3), in(0, 500),
                          i % 2 ? 0.01 : in(0.001, 5)});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double point : {1e-300, 1e-6, 1e6, 1e300, inf, nan})
        for (int type : {1, 2})
        {
            inputs.push_back({type, 100, 0.3, 0, 20, 0, 0, 0, 1, 1, point, 0});
            inputs.push_back({type, 100, 0.3, 0, 20, 0, 0, 0, 1, 1, point, 0.01});
        }
    for (double v : {-inf, nan, 0.0, -1.0})
    {
        inputs.push_back({2, 100, v, 0, 20, 0, 0, 0, 1, 1, 101, 0.01});
        inputs.push_back({2, 100, 0.3, v, 20, 0, 0, 0, 1, 1, 101, 0.01});
        inputs.push_back({2, 100, 0.3, 0, v, 0, 0, 0, 1, 1, 101, 0.01});
        inputs.push_back({2, 100, 0.3, 0, 20, 1, v, 0, 1, 1, 101, 0.01});
        inputs.push_back({2, 100, 0.3, 0, 20, 1, 1, 2, v, 1, 101, 0.01});
        inputs.push_back({1, 100, 0.3, 0, 20, 0, 0, 0, 1, v, 101, 0.01});
        inputs.push_back({1, v, 0.3, 0, 20, 0, 0, 0, 1, 1, 101, 0.01});
    }
    return inputs;
}

TEST(TheoreticalPriceEx, BitForBitTheReferenceFormOnADenseTable)
{
    const std::vector<PriceInputs> inputs = DenseAndRandomInputs();
    EXPECT_EQ(0u, Mismatches(inputs)) << "of " << inputs.size();
}

// d1 and d2 as the reference form computes them (its floors and smile).
void ReferenceD1D2(const PriceInputs& in, double& d1, double& d2)
{
    double sqrtT = in.sqrtT < 0.007555 ? 0.007555 : in.sqrtT;
    double strike = in.strike < in.minStep ? in.minStep : in.strike;
    double point = in.point < in.minStep ? in.minStep : in.point;
    double x = std::log(strike / point) / sqrtT - in.S;
    double skew = in.E != 0.0 ? std::atan(in.E * x) * in.D / in.E : in.D * x;
    double sigma = ((1 - std::exp(-(x * in.C * x))) * in.B + in.A + skew) / 100 * in.volMult;
    if (sigma < 0.01)
        sigma = 0.01;
    double s = sigma * sqrtT;
    d1 = (std::log(point / strike) + 0.5 * sqrtT * sqrtT * sigma * sigma) / s;
    d2 = d1 - s;
}

// Where d1 or d2 meets a cut of the distribution (exactly 10 or -10, or the
// next double either side), found by walking the underlying price double by
// double: the price is still the reference's to the bit.
TEST(TheoreticalPriceEx, BitForBitWhereTheDistributionMeetsItsCuts)
{
    std::vector<PriceInputs> inputs;
    size_t onCut[2][2] = {}, beyondLowerCut[2] = {};
    for (double A : {20.0, 22.5, 25.0, 27.5, 30.0, 32.5, 35.0, 40.0})
        for (int which : {0, 1})
            for (double cut : {10.0, -10.0})
            {
                PriceInputs in = {2, 100, 0.3, 0, A, 0, 0, 0, 1, 1, 0, 0.01};
                auto d = [&](double point) {
                    in.point = point;
                    double d1, d2;
                    ReferenceD1D2(in, d1, d2);
                    return which == 0 ? d1 : d2;
                };
                // d rises with the underlying price: bisect to the cut, then
                // take the doubles around it.
                double lo = 1, hi = 10000;
                for (int i = 0; i < 200; ++i)
                {
                    const double mid = 0.5 * (lo + hi);
                    (d(mid) < cut ? lo : hi) = mid;
                }
                double point = lo;
                for (int i = 0; i < 1000; ++i)
                    point = std::nextafter(point, 0.0);
                for (int i = 0; i < 2000; ++i, point = std::nextafter(point, hi + 1))
                {
                    const double v = d(point);
                    onCut[which][cut > 0] += v == cut;
                    beyondLowerCut[which] += v == std::nextafter(-10.0, -11.0);
                    for (int type : {1, 2})
                    {
                        in.type = type;
                        inputs.push_back(in);
                    }
                }
            }
    for (int which : {0, 1})
    {
        EXPECT_GT(onCut[which][0], 0u) << "d" << which + 1 << " = -10";
        EXPECT_GT(onCut[which][1], 0u) << "d" << which + 1 << " = 10";
        EXPECT_GT(beyondLowerCut[which], 0u) << "d" << which + 1 << " just below -10";
    }
    EXPECT_EQ(0u, Mismatches(inputs)) << "of " << inputs.size();
}

// A price's part before the curve, finished on other curves, gives to the bit
// what the reference form gives with those curves' multipliers, and the
// corrections word the price on that curve gives.
TEST(TheoreticalPriceOnCurve, BitForBitTheReferenceFormOnEveryCurve)
{
    size_t bad = 0, prices = 0;
    for (const PriceInputs& in : DenseAndRandomInputs())
    {
        const SSmile smile = {in.S, in.A, in.B, in.C, in.D, in.E};
        const EOptionType type = OptionTypeOf(in.type);
        unsigned corrections = 0;
        SPriceBeforeCurve kept;
        const double first =
            TheoreticalPriceEx(type, in.strike, in.sqrtT, smile, in.volMult, in.point, in.minStep, &corrections, &kept);
        bad += !Same(first, ReferenceTheoreticalPriceEx(in.type, in.strike, in.sqrtT, in.S, in.A, in.B, in.C, in.D,
                                                        in.E, in.volMult, in.point, in.minStep));
        for (double volMult : {in.volMult, 0.02, 0.1, 0.75, 1.3, 2.2})
        {
            unsigned onCurve = 0, direct = 0;
            const double got = TheoreticalPriceOnCurve(type, kept, volMult, &onCurve);
            TheoreticalPriceEx(type, in.strike, in.sqrtT, smile, volMult, in.point, in.minStep, &direct);
            const double want = ReferenceTheoreticalPriceEx(in.type, in.strike, in.sqrtT, in.S, in.A, in.B, in.C, in.D,
                                                            in.E, volMult, in.point, in.minStep);
            ++prices;
            if ((!Same(got, want) || onCurve != direct) && ++bad <= 5)
                ADD_FAILURE() << "type " << in.type << " strike " << in.strike << " sqrtT " << in.sqrtT << " point "
                              << in.point << " volMult " << in.volMult << " -> " << volMult << ": " << got
                              << " against " << want << ", corrections " << onCurve << " against " << direct;
        }
    }
    EXPECT_GT(prices, 600000u);
    EXPECT_EQ(0u, bad);
}

TEST_F(PricingLog, OnAnotherCurveTheWarningsComeAgainInOrder)
{
    // The time, the strike and the point raised; the sigma floor only on the
    // curve with the low multiplier.
    const SSmile smile = {0, 0.8, 0, 0, 0, 1};
    unsigned corrections = 0;
    SPriceBeforeCurve kept;
    TheoreticalPriceEx(kOptionCall, 0.5, 0.001, smile, 2, 0.5, 1, &corrections, &kept);
    const std::vector<std::string> raised = {
        "TheoreticalPriceEx: Time to expiration is less then half an hour.",
        "TheoreticalPriceEx: Strike is less than min step.",
        "TheoreticalPriceEx: Point is less than min step.",
    };
    EXPECT_EQ(raised, warnings);
    for (double volMult : {2.0, 1.0})
    {
        warnings.clear();
        unsigned onCurve = 0;
        TheoreticalPriceOnCurve(kOptionCall, kept, volMult, &onCurve);
        const std::vector<std::string> onCurveWarnings = warnings;
        warnings.clear();
        unsigned direct = 0;
        TheoreticalPriceEx(kOptionCall, 0.5, 0.001, smile, volMult, 0.5, 1, &direct);
        EXPECT_EQ(warnings, onCurveWarnings) << volMult;
        EXPECT_EQ(direct, onCurve) << volMult;
    }
    EXPECT_EQ("TheoreticalPriceEx: Sigma is less 0.01", warnings.back());
}

TEST(NormalCDF, BitForBitTheReferenceForm)
{
    size_t bad = 0;
    for (double x = -10.5; x <= 10.5; x += 1.0 / 1024)
        bad += !Same(NormalCDF(x), ReferenceNormalCDF(x));
    for (double x : {-10.0, 10.0, std::nextafter(10.0, 11.0), std::nextafter(-10.0, -11.0), 0.0, -0.0, 1e-300,
                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        bad += !Same(NormalCDF(x), ReferenceNormalCDF(x));
    EXPECT_EQ(0u, bad);
}
} // namespace
