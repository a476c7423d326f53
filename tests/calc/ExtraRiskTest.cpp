// Extra option risk: the set of one option and volatility curve filled with
// theoretical prices and extra risks.

#include <cmath>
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
    CMemInstrument o;
    o.Futures = false;
    o.OptType = type;
    o.Strike = 100;
    o.PointsNum = 5;
    o.VolatNum = 3;
    o.SubRiskStep = 2;
    o.Code = "OPT";
    return o;
}

double TP(const CMemInstrument& o, double strike, double volMult, double price)
{
    return TheoreticalPriceEx(o.OptType, strike, o.SqrtT, o.S, o.A, o.B, o.C, o.D, o.E, volMult, price, o.MinStep);
}

class ExtraRisk : public ::testing::Test
{
protected:
    void SetUp() override { ResetReports(); }
    void TearDown() override { ResetReports(); }
};

TEST_F(ExtraRisk, HalfTheChangeOfAStrikeStepAway)
{
    for (uint8_t type : {uint8_t(2), uint8_t(1)})
    {
        CMemInstrument o = Option(type);
        const double m = VolatilityMultiplier(o.VolatRange, o.VolatNum, 1);
        const double shifted = type == 2 ? 102 : 98;
        for (double price : {90.0, 100.0, 107.5})
        {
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
    ASSERT_LT(TP(o, 100, m, 100) - TP(o, 102, m, 100), 0.0);
    LogCapture log;
    EXPECT_EQ(CalcExtraRiskInPoint(&o, m, 100), 0.0);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().level, 1u);
    EXPECT_EQ(log.lines.back().text, "CalcExtraRiskInPoint:: Option [OPT]. Extra risk is negative");
}

TEST_F(ExtraRisk, OtherTypesHaveNone)
{
    CMemInstrument o = Option(0);
    EXPECT_EQ(CalcExtraRiskInPoint(&o, 1.0, 100), 0.0);
}

TEST_F(ExtraRisk, FillsPointsSubPointsEdgesAndNull)
{
    CMemInstrument o = Option();
    o.SubRiskOn = true; // t(110 / 2) - t(90 / 2) = 10 sub-points, 92 .. 110
    o.HasOptions = true;
    o.LowerEdgePrice = 72.9;
    o.UpperEdgePrice = 133.1;
    CMemOptionRisk risk;
    CalcExtraRisk(&o, &risk, 1);

    const double m = VolatilityMultiplier(o.VolatRange, o.VolatNum, 1);
    ASSERT_EQ(risk.TPrice.size(), 5u);
    for (uint64_t i = 0; i < 5; ++i)
    {
        double p = 90 + 5.0 * double(i);
        EXPECT_DOUBLE_EQ(risk.TPrice[i], TP(o, 100, m, p));
        EXPECT_DOUBLE_EQ(risk.ERisk[i], CalcExtraRiskInPoint(&o, m, p));
    }
    ASSERT_EQ(risk.SubTPrice.size(), 10u);
    EXPECT_DOUBLE_EQ(risk.SubTPrice[0], TP(o, 100, m, 92));
    EXPECT_DOUBLE_EQ(risk.ESubRisk[9], CalcExtraRiskInPoint(&o, m, 110));
    EXPECT_DOUBLE_EQ(risk.LoOverTPrice, TP(o, 100, m, 72.9));
    EXPECT_DOUBLE_EQ(risk.HiOverRisk, CalcExtraRiskInPoint(&o, m, 133.1));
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
    EXPECT_EQ(curve0.TPrice, (std::vector<double>{0, 0, 0, 5, 10}));
    // The extra risk still comes from the smile.
    EXPECT_DOUBLE_EQ(curve0.ERisk[2], CalcExtraRiskInPoint(&o, VolatilityMultiplier(0.5, 3, 0), 100));
    EXPECT_GT(curve1.TPrice[0], 0.0);
}

// Point prices out of order, so that a price can move against the option.
class CShuffledPoints : public CMemInstrument
{
public:
    double GetPointPrice(uint64_t i) override
    {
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

    GetOptionRiskReport().SetFileName("enabled.xml");
    CalcExtraRisk(&o, &risk, 1);
    CalcExtraRisk(&o, &risk, 1);
    const CReportOptionsXML::SVolatility& v = GetOptionRiskReport().GetOptions().at("OPT").volatilities.at(1);
    EXPECT_DOUBLE_EQ(v.Value, VolatilityMultiplier(0.5, 3, 1));
    // Two runs: their points one after the other, numbered from 1.
    ASSERT_EQ(v.OptPriceArray.Points.size(), 10u);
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

} // namespace
