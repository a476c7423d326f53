// Extra option risk: the set of one option and volatility curve filled with
// theoretical prices and extra risks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InMemoryCalc.h"
#include "calc/ExtraRisk.h"
#include "calc/OptionPricing.h"
#include "calc/Reports.h"
#include "tests/base/LogCapture.h"

namespace
{

// A call struck at 100 on futures at 100 with Limit 5 and 5 points (90 ..
// 110), three curves, sub-risk step 2.
CMemInstrument Option(uint8_t type = 2)
{
    // The grid comes from CMemInstrument's defaults: CalcFutPrice 100 and Limit 5 with 5 points
    // give a step of 20 / 4 = 5, so the prices are 90, 95, 100, 105 and 110.
    CMemInstrument o;
    // Futures must be false, since GetOptType reports 0 for a futures whatever OptType holds.
    o.Futures = false;
    o.OptType = type;
    o.Strike = 100;
    o.PointsNum = 5;
    o.VolatNum = 3;
    o.SubRiskStep = 2;
    o.Code = "OPT";
    return o;
}

// Prices the option at any strike and curve multiplier straight from the instrument's public smile
// fields, so tests can build expected values without going through the interface getters.
double TP(const CMemInstrument& o, double strike, double volMult, double price)
{
    return TheoreticalPriceEx(OptionTypeOf(o.OptType), strike, o.SqrtT, o.S, o.A, o.B, o.C, o.D, o.E, volMult, price,
                              o.MinStep);
}

class ExtraRisk : public ::testing::Test
{
protected:
    // Reports are reset before and after each test, so what one test records in the options report
    // cannot show up in another.
    void SetUp() override { ResetReports(); }
    void TearDown() override { ResetReports(); }
};

TEST_F(ExtraRisk, HalfTheChangeOfAStrikeStepAway)
{
    // Type 2 is the call, whose extra risk raises the strike by SubRiskStep; type 1 is the put,
    // whose strike is lowered by it.
    for (uint8_t type : {uint8_t(2), uint8_t(1)})
    {
        CMemInstrument o = Option(type);
        const double m = VolatilityMultiplier(o.VolatRange, o.VolatNum, 1);
        // With SubRiskStep 2 the call compares strike 100 against 102 and the put compares 100
        // against 98.
        const double shifted = type == 2 ? 102 : 98;
        for (double price : {90.0, 100.0, 107.5})
        {
            // At price 100 the call expects half of TP at strike 100 minus TP at strike 102; the
            // default MaxAddRisk of 1e9 keeps the cap out of reach.
            double expected = (TP(o, 100, m, price) - TP(o, shifted, m, price)) / 2;
            EXPECT_GT(expected, 0.0);
            EXPECT_DOUBLE_EQ(CalcExtraRiskInPoint(&o, m, price), expected) << int(type) << " " << price;
        }
    }
}

TEST_F(ExtraRisk, CappedByMaxAddRiskInPriceUnits)
{
    CMemInstrument o = Option();
    o.MaxAddRisk = 0.2;
    o.StepPrice = 2;
    const double m = VolatilityMultiplier(o.VolatRange, o.VolatNum, 2);
    // MaxAddRisk 0.2 over StepPrice 2 is a cap of 0.1 in price units; the half difference at 100
    // exceeds it, so the result equals the cap exactly.
    EXPECT_DOUBLE_EQ(CalcExtraRiskInPoint(&o, m, 100), 0.1);
}

TEST_F(ExtraRisk, NegativeExtraRiskIsZeroWithAWarning)
{
    // A smile steep enough that the call gains value with its strike.
    CMemInstrument o = Option();
    o.A = 1;
    o.D = 400;
    o.E = 1;
    const double m = 1.0;
    // Guards the premise: if the smile stopped making strike 102 dearer than 100, the test would
    // no longer reach the negative branch.
    ASSERT_LT(TP(o, 100, m, 100) - TP(o, 102, m, 100), 0.0);
    LogCapture log;
    EXPECT_EQ(CalcExtraRiskInPoint(&o, m, 100), 0.0);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().level, 1u);
    EXPECT_EQ(log.lines.back().text, "CalcExtraRiskInPoint:: Option [OPT]. Extra risk is negative");
}

TEST_F(ExtraRisk, OtherTypesHaveNone)
{
    // Type 0 is neither call nor put, so there is no strike shift and the result stays 0.
    CMemInstrument o = Option(0);
    EXPECT_EQ(CalcExtraRiskInPoint(&o, 1.0, 100), 0.0);
}

TEST_F(ExtraRisk, FillsPointsSubPointsEdgesAndNull)
{
    CMemInstrument o = Option();
    o.SubRiskOn = true; // t(110 / 2) - t(90 / 2) = 10 sub-points, 92 .. 110
    o.HasOptions = true;
    // Edge prices are only priced when HasOptions is set.
    o.LowerEdgePrice = 72.9;
    o.UpperEdgePrice = 133.1;
    CMemOptionRisk risk;
    CalcExtraRisk(&o, &risk, 1);

    // Curve 1 with UseNullVolat off, so every theoretical price is a smile price at this
    // multiplier.
    const double m = VolatilityMultiplier(o.VolatRange, o.VolatNum, 1);
    ASSERT_EQ(risk.TPrice.size(), 5u);
    for (uint64_t i = 0; i < 5; ++i)
    {
        double p = 90 + 5.0 * double(i);
        EXPECT_DOUBLE_EQ(risk.TPrice[i], TP(o, 100, m, p));
        EXPECT_DOUBLE_EQ(risk.ERisk[i], CalcExtraRiskInPoint(&o, m, p));
    }
    ASSERT_EQ(risk.SubTPrice.size(), 10u);
    // Sub-point 0 is at (T(90) + 1) * 2 = (45 + 1) * 2 = 92, the first multiple of 2 above 90.
    EXPECT_DOUBLE_EQ(risk.SubTPrice[0], TP(o, 100, m, 92));
    EXPECT_DOUBLE_EQ(risk.ESubRisk[9], CalcExtraRiskInPoint(&o, m, 110));
    EXPECT_DOUBLE_EQ(risk.LoOverTPrice, TP(o, 100, m, 72.9));
    EXPECT_DOUBLE_EQ(risk.HiOverRisk, CalcExtraRiskInPoint(&o, m, 133.1));
    // The NULL scenario is priced at MinStep, which defaults to 1.
    EXPECT_DOUBLE_EQ(risk.NULLTPrice, TP(o, 100, m, 1.0));
    EXPECT_DOUBLE_EQ(risk.NULLRisk, CalcExtraRiskInPoint(&o, m, 1.0));
}

TEST_F(ExtraRisk, WithoutOptionsOrSubRiskThoseStayAsTheyWere)
{
    CMemInstrument o = Option();
    CMemOptionRisk risk;
    risk.SubTPrice = {7, 7};
    risk.ESubRisk = {8, 8};
    risk.LoOverTPrice = risk.HiOverRisk = risk.NULLRisk = 9;
    // Curve 0 with both HasOptions and SubRiskOn left false.
    CalcExtraRisk(&o, &risk, 0);
    EXPECT_EQ(risk.SubTPrice, (std::vector<double>{7, 7}));
    EXPECT_EQ(risk.ESubRisk, (std::vector<double>{8, 8}));
    // The edge and NULL values are cleared, not computed.
    EXPECT_EQ(risk.LoOverTPrice, 0.0);
    EXPECT_EQ(risk.HiOverRisk, 0.0);
    EXPECT_EQ(risk.NULLRisk, 0.0);
}

TEST_F(ExtraRisk, NullVolatilityCurveTakesTheIntrinsicValue)
{
    CMemInstrument o = Option();
    o.UseNullVolat = true;
    CMemOptionRisk curve0, curve1;
    CalcExtraRisk(&o, &curve0, 0);
    CalcExtraRisk(&o, &curve1, 1);
    // Curve 0 with UseNullVolat gives max(price - 100, 0) at 90, 95, 100, 105 and 110.
    EXPECT_EQ(curve0.TPrice, (std::vector<double>{0, 0, 0, 5, 10}));
    // The extra risk still comes from the smile.
    EXPECT_DOUBLE_EQ(curve0.ERisk[2], CalcExtraRiskInPoint(&o, VolatilityMultiplier(0.5, 3, 0), 100));
    // Curve 1 is priced from the smile, so even at 90, below the strike, the call keeps a positive
    // time value.
    EXPECT_GT(curve1.TPrice[0], 0.0);
}

// Point prices out of order, so that a price can move against the option.
class CShuffledPoints : public CMemInstrument
{
public:
    double GetPointPrice(uint64_t i) override
    {
        // Points 3 and 4 are swapped, so a call's price drops from 110 to 105; only indexes 0 to 4
        // exist, so PointsNum must stay at most 5.
        static const double prices[] = {90, 95, 100, 110, 105};
        return prices[i];
    }
};

TEST_F(ExtraRisk, TrendWarnings)
{
    LogCapture log;
    CMemOptionRisk risk;

    // Monotonic prices between the edges warn of nothing.
    CMemInstrument put = Option(1);
    put.HasOptions = true;
    put.LowerEdgePrice = 72.9;
    put.UpperEdgePrice = 133.1;
    CalcExtraRisk(&put, &risk, 2);
    EXPECT_TRUE(log.lines.empty());

    // A call's price falling from point 3 (at 110) to point 4 (at 105): the
    // later point is named.
    CShuffledPoints call;
    // Assigning through the base reference copies Option's fields while keeping the shuffled
    // GetPointPrice override.
    static_cast<CMemInstrument&>(call) = Option(2);
    call.HasOptions = true;
    call.LowerEdgePrice = 72.9;
    call.UpperEdgePrice = 133.1;
    CalcExtraRisk(&call, &risk, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, 1u);
    EXPECT_EQ(log.lines[0].text, "CalcExtraRisk:: Option [OPT], VolatNum [1], PointNum [4]. Trend has been changed");

    // A put dearer at its upper edge than at its last point.
    put.UpperEdgePrice = 100;
    CalcExtraRisk(&put, &risk, 0);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].text,
              "CalcExtraRisk:: Option [OPT], VolatNum [0], PointNum [HiOver]. Trend has been changed");

    // Without edge prices the unset edges (0) count: a put warns at point 0,
    // a call at the upper edge.
    put.HasOptions = false;
    CalcExtraRisk(&put, &risk, 1);
    CMemInstrument plainCall = Option(2);
    CalcExtraRisk(&plainCall, &risk, 2);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[2].text, "CalcExtraRisk:: Option [OPT], VolatNum [1], PointNum [0]. Trend has been changed");
    EXPECT_EQ(log.lines[3].text,
              "CalcExtraRisk:: Option [OPT], VolatNum [2], PointNum [HiOver]. Trend has been changed");
}

TEST_F(ExtraRisk, RecordsIntoTheEnabledOptionsReport)
{
    CMemInstrument o = Option();
    o.HasOptions = true;
    o.LowerEdgePrice = 72.9;
    o.UpperEdgePrice = 133.1;
    CMemOptionRisk risk;

    // Disabled: nothing recorded, the set filled all the same.
    CalcExtraRisk(&o, &risk, 1);
    EXPECT_TRUE(GetOptionRiskReport().GetOptions().empty());
    EXPECT_EQ(risk.TPrice.size(), 5u);

    // Setting a file name is what enables recording; before this call GetOptions stayed empty.
    GetOptionRiskReport().SetFileName("enabled.xml");
    CalcExtraRisk(&o, &risk, 1);
    CalcExtraRisk(&o, &risk, 1);
    // at throws if option OPT or curve index 1 was not recorded, failing the test instead of
    // reading garbage.
    const CReportOptionsXML::SVolatility& v = GetOptionRiskReport().GetOptions().at("OPT").volatilities.at(1);
    EXPECT_DOUBLE_EQ(v.Value, VolatilityMultiplier(0.5, 3, 1));
    // Two runs: their points one after the other, numbered from 1.
    ASSERT_EQ(v.OptPriceArray.Points.size(), 10u);
    // Each run numbers its five points 1 to 5, so index 4 is the first run's fifth point and index
    // 5 restarts at 1.
    EXPECT_EQ(v.OptPriceArray.Points[4].Num, 5);
    EXPECT_EQ(v.OptPriceArray.Points[5].Num, 1);
    EXPECT_DOUBLE_EQ(v.OptPriceArray.Points[4].X, 110.0);
    EXPECT_DOUBLE_EQ(v.OptPriceArray.Points[4].Value, risk.TPrice[4]);
    EXPECT_DOUBLE_EQ(v.AddRiskArray.Points[2].Value, risk.ERisk[2]);
    EXPECT_DOUBLE_EQ(v.OptPriceArray.LoOver.X, 72.9);
    EXPECT_DOUBLE_EQ(v.OptPriceArray.LoOver.Value, risk.LoOverTPrice);
    EXPECT_DOUBLE_EQ(v.AddRiskArray.HiOver.X, 133.1);
    EXPECT_DOUBLE_EQ(v.AddRiskArray.HiOver.Value, risk.HiOverRisk);
}

// ---- Bit for bit against the reference form ---------------------------------

// The values at one price as first computed, every input read from the view
// at that price: the extra risk, and the theoretical price through
// CalcTheoreticalPrice's own reads (its curve multiplier included).
double ReferenceExtraRisk(IInstrument* o, double volMult, double price)
{
    double r = 0.0;
    SSmile smile = ReadSmile(o);
    int type = o->GetOptType();
    // Call: the comparison strike is raised by SubRiskStep.
    if (type == 2)
    {
        double base =
            TheoreticalPriceEx(kOptionCall, o->GetStrike(), o->GetSqrtT(), smile, volMult, price, o->GetMinStep());
        double shifted = TheoreticalPriceEx(kOptionCall, o->GetStrike() + o->GetSubRiskStep(), o->GetSqrtT(), smile,
                                            volMult, price, o->GetMinStep());
        r = (base - shifted) * 0.5;
        // The cap is applied before the clamp, so a negative half difference is left uncapped and
        // only turned into 0 on return.
        double cap = o->GetMaxAddRisk() / o->GetStepPrice();
        if (r > cap)
            r = cap;
    }
    // Put: the comparison strike is lowered by SubRiskStep.
    if (type == 1)
    {
        double base =
            TheoreticalPriceEx(kOptionPut, o->GetStrike(), o->GetSqrtT(), smile, volMult, price, o->GetMinStep());
        double shifted = TheoreticalPriceEx(kOptionPut, o->GetStrike() - o->GetSubRiskStep(), o->GetSqrtT(), smile,
                                            volMult, price, o->GetMinStep());
        r = (base - shifted) * 0.5;
        double cap = o->GetMaxAddRisk() / o->GetStepPrice();
        if (r > cap)
            r = cap;
    }
    // Any type other than 1 or 2 leaves r at 0.
    return r < 0 ? 0.0 : r;
}

// The half difference with its cap, before negative values become 0.
double ReferenceExtraRiskLogged(IInstrument* o, double volMult, double price)
{
    double r = 0.0;
    SSmile smile = ReadSmile(o);
    int type = o->GetOptType();
    if (type == 1 || type == 2)
    {
        // One signed shift covers both types: up for the call, down for the put.
        const double shift = type == 2 ? o->GetSubRiskStep() : -o->GetSubRiskStep();
        double base = TheoreticalPriceEx(OptionTypeOf(type), o->GetStrike(), o->GetSqrtT(), smile, volMult, price,
                                         o->GetMinStep());
        double shifted = TheoreticalPriceEx(OptionTypeOf(type), o->GetStrike() + shift, o->GetSqrtT(), smile, volMult,
                                            price, o->GetMinStep());
        // Unlike ReferenceExtraRisk, a negative value is returned as is, so the caller can tell
        // when CalcExtraRiskInPoint would clamp it and warn.
        r = std::min((base - shifted) * 0.5, o->GetMaxAddRisk() / o->GetStepPrice());
    }
    return r;
}

double ReferenceTPrice(IInstrument* o, double price, uint8_t curve)
{
    // Curve 0 with UseNullVolat skips the smile and multiplier entirely and returns the intrinsic
    // value.
    if (curve == 0 && o->GetUseNullVolat())
        return IntrinsicValue(OptionTypeOf(o->GetOptType()), price, o->GetStrike());
    double volMult = VolatilityMultiplier(o->GetVolatRange(), o->GetVolatNum(), curve);
    return TheoreticalPriceEx(OptionTypeOf(o->GetOptType()), o->GetStrike(), o->GetSqrtT(), ReadSmile(o), volMult,
                              price, o->GetMinStep());
}

// Compares bit patterns: -0.0 and 0.0 count as different, which == would hide, and two NaNs with
// the same bits count as equal.
uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST_F(ExtraRisk, BitForBitTheReferenceFormOnADenseTable)
{
    struct Smile
    {
        double S, A, B, C, D, E;
    };
    const Smile smiles[] = {
        {0, 20, 0, 0, 0, 1}, {0, 25, 5, 2, -3, 1}, {0.05, 30, 8, 0.5, 6, 0}, {-0.1, 2, 1, 4, 40, 3}};
    struct Caps
    {
        double maxAddRisk, stepPrice;
    };
    // Caps of 1e9 / 1 price units, 0.05 / 2 = 0.025, and 0 / 0.1 = 0, the last leaving no room for
    // any positive extra risk.
    const Caps caps[] = {{1e9, 1}, {0.05, 2}, {0, 0.1}};
    size_t values = 0, bad = 0;
    // 3 types × 6 strikes × 4 smiles × 3 caps × 4 times make 864 instruments, each run over 4
    // curves, 3456 runs in all.
    for (uint8_t type : {uint8_t(1), uint8_t(2), uint8_t(0)})
        for (double strike : {60.0, 85.0, 99.5, 100.0, 112.25, 140.0})
            for (const Smile& sm : smiles)
                for (const Caps& cap : caps)
                    for (double sqrtT : {0.001, 0.1, 0.4, 1.5})
                    {
                        CMemInstrument o = Option(type);
                        o.Strike = strike;
                        o.S = sm.S, o.A = sm.A, o.B = sm.B, o.C = sm.C, o.D = sm.D, o.E = sm.E;
                        o.SqrtT = sqrtT;
                        o.MaxAddRisk = cap.maxAddRisk;
                        o.StepPrice = cap.stepPrice;
                        // 41 points step 0.5 from 90 to 110, and 110 / 0.5 - 90 / 0.5 = 40
                        // sub-points from 90.5 to 110; each run checks 82 + 80 + 6 + 1 = 169
                        // values, 584064 in all.
                        o.PointsNum = 41;
                        o.MinStep = 0.5;
                        o.SubRiskOn = true;
                        o.SubRiskStep = 0.5;
                        o.HasOptions = true;
                        o.LowerEdgePrice = 70;
                        o.UpperEdgePrice = 131.5;
                        o.VolatNum = 4;
                        o.VolatRange = 0.7;
                        // Only strike 100 takes the intrinsic branch at curve 0, so the other
                        // strikes still check smile prices on curve 0.
                        o.UseNullVolat = strike == 100.0;
                        for (uint8_t curve = 0; curve < o.VolatNum; ++curve)
                        {
                            CMemOptionRisk risk;
                            CalcExtraRisk(&o, &risk, curve);
                            const double m = VolatilityMultiplier(o.VolatRange, o.VolatNum, curve);
                            // Counts values and mismatches instead of failing at each one, so a
                            // single failure line reports the total.
                            auto check = [&](double got, double want) {
                                ++values;
                                bad += Bits(got) != Bits(want);
                            };
                            for (unsigned i = 0; i < o.PointsNum; ++i)
                            {
                                const double p = o.GetPointPrice(i);
                                check(risk.TPrice.at(i), ReferenceTPrice(&o, p, curve));
                                check(risk.ERisk.at(i), ReferenceExtraRisk(&o, m, p));
                            }
                            for (unsigned j = 0; j < o.GetSubPointsCount(); ++j)
                            {
                                const double p = o.GetSubPointPrice(j);
                                check(risk.SubTPrice.at(j), ReferenceTPrice(&o, p, curve));
                                check(risk.ESubRisk.at(j), ReferenceExtraRisk(&o, m, p));
                            }
                            check(risk.LoOverTPrice, ReferenceTPrice(&o, 70, curve));
                            check(risk.LoOverRisk, ReferenceExtraRisk(&o, m, 70));
                            check(risk.HiOverTPrice, ReferenceTPrice(&o, 131.5, curve));
                            check(risk.HiOverRisk, ReferenceExtraRisk(&o, m, 131.5));
                            // The NULL scenario sits at MinStep, 0.5 here.
                            check(risk.NULLTPrice, ReferenceTPrice(&o, 0.5, curve));
                            check(risk.NULLRisk, ReferenceExtraRisk(&o, m, 0.5));
                            // The per-price function gives the same.
                            check(CalcExtraRiskInPoint(&o, m, 101.25), ReferenceExtraRisk(&o, m, 101.25));
                        }
                    }
    EXPECT_GT(values, 200000u);
    EXPECT_EQ(bad, 0u) << "of " << values;
}

// The warnings of the set's prices come as they came when every price was
// computed where it was used: the theoretical price and the two prices of
// the extra risk at each price, in the set's order (the extra risk first at
// the points, the theoretical price first elsewhere). Only the trend check's
// lines, which follow, are left out.
TEST_F(ExtraRisk, WarningsComeAsWhenEveryPriceWasComputedWhereUsed)
{
    CMemInstrument o = Option(2);
    o.SqrtT = 0.001;     // every price raises the time
    o.MinStep = 96;      // points below it are raised
    o.Strike = 95;       // and so is the strike
    o.A = 0.5, o.D = 60; // a low, steep smile: the sigma floor, negative risks
    // 9 points step 20 / 8 = 2.5 from 90 to 110, and 10 sub-points from 92 to 110.
    o.PointsNum = 9;
    o.SubRiskOn = true;
    o.SubRiskStep = 2;
    o.HasOptions = true;
    o.LowerEdgePrice = 80;
    o.UpperEdgePrice = 120;
    o.UseNullVolat = true;
    // The same o serves each pass; only OptType changes, and the curve is chosen per call.
    for (uint8_t type : {uint8_t(2), uint8_t(1)})
        for (uint8_t curve : {uint8_t(0), uint8_t(2)})
        {
            o.OptType = type;
            // Drops lines starting with "CalcExtraRisk::", the trend check's;
            // "CalcExtraRiskInPoint::" lines stay, since the character after "CalcExtraRisk" there
            // is I, not a colon.
            auto withoutTrend = [](std::vector<std::string> texts) {
                std::vector<std::string> kept;
                for (std::string& t : texts)
                    if (t.rfind("CalcExtraRisk::", 0) != 0)
                        kept.push_back(std::move(t));
                return kept;
            };
            std::vector<std::string> got, want;
            {
                LogCapture log;
                CMemOptionRisk risk;
                CalcExtraRisk(&o, &risk, curve);
                got = withoutTrend(log.Texts());
            }
            {
                LogCapture log;
                const double m = VolatilityMultiplier(o.VolatRange, o.VolatNum, curve);
                auto eRisk = [&](double p) {
                    // Warns exactly when the capped half difference is negative, the case in which
                    // CalcExtraRiskInPoint returns 0 with its warning.
                    if (ReferenceExtraRiskLogged(&o, m, p) < 0)
                        tq4base::GetLog()->Warning("CalcExtraRiskInPoint:: Option [%s]. Extra risk is negative",
                                                   o.Code.c_str());
                };
                // The price is discarded; only the log lines its computation writes matter.
                auto tPrice = [&](double p) { ReferenceTPrice(&o, p, curve); };
                // At the points the extra risk comes before the theoretical price.
                for (unsigned i = 0; i < o.PointsNum; ++i)
                {
                    eRisk(o.GetPointPrice(i));
                    tPrice(o.GetPointPrice(i));
                }
                // At the sub-points, as at the edges and NULL below, the theoretical price comes
                // first.
                for (unsigned j = 0; j < o.GetSubPointsCount(); ++j)
                {
                    tPrice(o.GetSubPointPrice(j));
                    eRisk(o.GetSubPointPrice(j));
                }
                // Lower edge 80, upper edge 120, and the NULL scenario at MinStep 96.
                for (double p : {o.LowerEdgePrice, o.UpperEdgePrice, o.MinStep})
                {
                    tPrice(p);
                    eRisk(p);
                }
                want = log.Texts();
            }
            // Guards that the setup still raises many warnings, so the comparison cannot pass on
            // two empty logs.
            EXPECT_GT(want.size(), 100u);
            EXPECT_EQ(got, want) << int(type) << " " << int(curve);
        }
}
// The curves of an option computed in turn with the parts their prices share
// kept from one curve to the next give every value to the bit and every log
// line (the trend check's too) that they give each on its own. One object
// serves every option in turn, so a change of the option's values, of its
// strike or only of the underlying's price is met by computing anew.
TEST_F(ExtraRisk, CurvesSharingTheirPricesGiveWhatEachGivesAlone)
{
    struct Smile
    {
        double S, A, B, C, D, E;
    };
    const Smile smiles[] = {{0, 25, 5, 2, -3, 1}, {0.05, 30, 8, 0.5, 6, 0}, {-0.1, 2, 1, 4, 40, 3}};
    // Flattens every value of a risk set into bit patterns in a fixed order, so one vector
    // comparison checks all of them to the bit.
    auto values = [](const CMemOptionRisk& r) {
        std::vector<double> v = r.TPrice;
        v.insert(v.end(), r.ERisk.begin(), r.ERisk.end());
        v.insert(v.end(), r.SubTPrice.begin(), r.SubTPrice.end());
        v.insert(v.end(), r.ESubRisk.begin(), r.ESubRisk.end());
        for (double x : {r.LoOverTPrice, r.LoOverRisk, r.HiOverTPrice, r.HiOverRisk, r.NULLTPrice, r.NULLRisk})
            v.push_back(x);
        std::vector<uint64_t> bits;
        for (double x : v)
            bits.push_back(Bits(x));
        return bits;
    };
    // One cache serves every option and curve, so it must recompute whenever the option's values
    // change.
    CExtraRiskCurves curves;
    size_t options = 0;
    // 3 types × 4 strikes × 3 smiles × 2 times × 2 underlying prices make 144 options.
    for (uint8_t type : {uint8_t(1), uint8_t(2), uint8_t(0)})
        for (double strike : {60.0, 99.5, 100.0, 140.0})
            for (const Smile& sm : smiles)
                for (double sqrtT : {0.001, 0.4})
                    for (double futPrice : {100.0, 100.25})
                    {
                        CMemInstrument o = Option(type);
                        o.Strike = strike;
                        o.CalcFutPrice = futPrice;
                        o.S = sm.S, o.A = sm.A, o.B = sm.B, o.C = sm.C, o.D = sm.D, o.E = sm.E;
                        o.SqrtT = sqrtT;
                        o.MaxAddRisk = 0.05;
                        o.StepPrice = 2;
                        // 21 points give a step of 20 / 20 = 1.
                        o.PointsNum = 21;
                        o.MinStep = 0.5;
                        o.SubRiskOn = true;
                        o.SubRiskStep = 0.5;
                        o.HasOptions = true;
                        o.LowerEdgePrice = 70;
                        o.UpperEdgePrice = 131.5;
                        o.VolatNum = 5;
                        o.VolatRange = 0.95;
                        o.UseNullVolat = strike == 100.0;
                        ++options;
                        for (uint8_t curve = 0; curve < o.VolatNum; ++curve)
                        {
                            CMemOptionRisk alone, shared;
                            std::vector<std::string> aloneLog, sharedLog;
                            {
                                LogCapture log;
                                // Each form runs in its own LogCapture, so its lines are compared
                                // apart from the other's.
                                CalcExtraRisk(&o, &alone, curve);
                                aloneLog = log.Texts();
                            }
                            {
                                LogCapture log;
                                // The fourth argument passes the shared cache; the call before it
                                // computes the same curve without one.
                                CalcExtraRisk(&o, &shared, curve, &curves);
                                sharedLog = log.Texts();
                            }
                            // ASSERT stops at the first mismatching curve, printing its option
                            // parameters, instead of flooding the output.
                            ASSERT_EQ(values(alone), values(shared))
                                << int(type) << " " << strike << " " << sqrtT << " " << futPrice << " " << int(curve);
                            ASSERT_EQ(aloneLog, sharedLog)
                                << int(type) << " " << strike << " " << sqrtT << " " << futPrice << " " << int(curve);
                        }
                    }
    EXPECT_EQ(options, 144u);
}
} // namespace
