/*
 * Tests CReportOptionsXML, which gathers option-price and extra-risk curves by option code and
 * curve number and writes them as XML. GetOption and GetVolatility create entries on first use and
 * return the same object afterwards, the Add...Point calls append to a curve's arrays, and Compose
 * writes options in byte order of their codes and curves in number order. Each array is framed by
 * its LoOver and HiOver edge points. Further tests cover a second calculation of the same curve,
 * and how SetFileName and Clear empty the report.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "calc/ReportOptionsXML.h"

namespace
{

using SPoint = CReportOptionsXML::SPoint;

// Every composed report starts with this declaration line, ending in CRLF.
const std::string Header = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// Fills one curve as the extra-risk calculation does: Value, the points of
// both arrays, then the edge entries.
void FillCurve(CReportOptionsXML& report, const std::string& code, int32_t curve, double volMult,
               const std::vector<SPoint>& prices, const std::vector<SPoint>& risks, SPoint lo, SPoint hi)
{
    // risks[i] is read for each price, so risks must be at least as long as prices.
    CReportOptionsXML::SVolatility& vol = report.GetVolatility(report.GetOption(code), curve);
    vol.Value = volMult;
    for (size_t i = 0; i < prices.size(); ++i)
    {
        report.AddAddRiskPoint(vol, risks[i]);
        report.AddOptPricePoint(vol, prices[i]);
    }
    // The edges are assigned, not appended, so a later call replaces them.
    vol.OptPriceArray.LoOver = lo;
    vol.OptPriceArray.HiOver = hi;
    // The extra-risk edges reuse the price edges' X with Value divided by 10, so a price edge of
    // 20.0 gives 2.0. Their Num is 0.
    vol.AddRiskArray.LoOver = {0, lo.X, lo.Value / 10};
    vol.AddRiskArray.HiOver = {0, hi.X, hi.Value / 10};
}

TEST(ReportOptions, GetOptionCutsTheCodeTo25CharactersAndKeepsTheEntry)
{
    CReportOptionsXML report;
    const std::string longCode = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    CReportOptionsXML::SOption& option = report.GetOption(longCode);
    // The stored Code keeps the first 25 of the 30 characters and is terminated at index 25.
    EXPECT_STREQ(option.Code, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(option.Code[25], '\0');
    EXPECT_TRUE(option.volatilities.empty());
    // The key is the whole code: asking again gives the same entry.
    EXPECT_EQ(&report.GetOption(longCode), &option);
    EXPECT_EQ(report.GetOptions().size(), 1u);
    // The map key keeps all 30 characters; only the Code field is cut.
    EXPECT_EQ(report.GetOptions().begin()->first, longCode);
}

TEST(ReportOptions, GetVolatilityMakesAnEmptyCurveOnce)
{
    CReportOptionsXML report;
    CReportOptionsXML::SOption& option = report.GetOption("C1");
    // The curve number 7 is stored as k. A new curve starts with Value 0, no points and zeroed
    // edges.
    CReportOptionsXML::SVolatility& vol = report.GetVolatility(option, 7);
    EXPECT_EQ(vol.k, 7);
    EXPECT_EQ(vol.Value, 0.0);
    for (const CReportOptionsXML::SPointArray* array : {&vol.OptPriceArray, &vol.AddRiskArray})
    {
        EXPECT_TRUE(array->Points.empty());
        EXPECT_EQ(array->LoOver.Num, 0);
        EXPECT_EQ(array->LoOver.X, 0.0);
        EXPECT_EQ(array->HiOver.Value, 0.0);
    }
    vol.Value = 1.5;
    // A second call with the same number returns the existing curve, with its Value kept.
    CReportOptionsXML::SVolatility& again = report.GetVolatility(option, 7);
    EXPECT_EQ(&again, &vol);
    EXPECT_EQ(again.Value, 1.5);
}

TEST(ReportOptions, EmptyReportIsHeaderAndEmptyInstruments)
{
    CReportOptionsXML report;
    // Without options, the Instruments element is self-closing.
    EXPECT_EQ(report.Compose(), Header + "<Instruments/>\r\n");
}

TEST(ReportOptions, ComposeWritesEveryOptionAndCurveByteForByte)
{
    CReportOptionsXML report;
    // Inserted out of order: the report sorts options by code bytes and
    // curves by number.
    FillCurve(report, "SI&1", 1, 1.2, {{1, 100.0, 4.0}}, {{1, 100.0, 0.5}}, {0, 90.0, 1.0}, {0, 110.0, 8.0});
    // The -0.000001 price point prints as 0.00000 without a sign.
    FillCurve(report, "SI&1", 0, 1.0, {{1, 100.0, 5.5}, {2, 110.0, -0.000001}}, {{1, 100.0, 0.25}, {2, 110.0, 0.75}},
              {0, 90.0, 2.0}, {0, 120.0, 20.0});
    // Option A has one curve with no points and zero edges, and its arrays still get their ZL and
    // ZR entries.
    FillCurve(report, "A", 0, 1.0, {}, {}, {}, {});

    // Each array is written as the ZL edge, the points labelled by their number, then the ZR edge.
    // OptPriceArray points carry X and AddRiskArray points do not. The & in a code becomes &amp;.
    const std::string expected = Header + "<Instruments>\r\n"
                                          "\t<OptionRisk Instr=\"A\">\r\n"
                                          "\t\t<Volatility Value=\"1.00000\" k=\"0\">\r\n"
                                          "\t\t\t<OptPriceArray>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZL\" Value=\"0.00000\" X=\"0.00000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZR\" Value=\"0.00000\" X=\"0.00000\"/>\r\n"
                                          "\t\t\t</OptPriceArray>\r\n"
                                          "\t\t\t<AddRiskArray>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZL\" Value=\"0.00000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZR\" Value=\"0.00000\"/>\r\n"
                                          "\t\t\t</AddRiskArray>\r\n"
                                          "\t\t</Volatility>\r\n"
                                          "\t</OptionRisk>\r\n"
                                          "\t<OptionRisk Instr=\"SI&amp;1\">\r\n"
                                          "\t\t<Volatility Value=\"1.00000\" k=\"0\">\r\n"
                                          "\t\t\t<OptPriceArray>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZL\" Value=\"2.00000\" X=\"90.00000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"1\" Value=\"5.50000\" X=\"100.00000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"2\" Value=\"0.00000\" X=\"110.00000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZR\" Value=\"20.00000\" X=\"120.00000\"/>\r\n"
                                          "\t\t\t</OptPriceArray>\r\n"
                                          "\t\t\t<AddRiskArray>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZL\" Value=\"0.20000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"1\" Value=\"0.25000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"2\" Value=\"0.75000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZR\" Value=\"2.00000\"/>\r\n"
                                          "\t\t\t</AddRiskArray>\r\n"
                                          "\t\t</Volatility>\r\n"
                                          "\t\t<Volatility Value=\"1.20000\" k=\"1\">\r\n"
                                          "\t\t\t<OptPriceArray>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZL\" Value=\"1.00000\" X=\"90.00000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"1\" Value=\"4.00000\" X=\"100.00000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZR\" Value=\"8.00000\" X=\"110.00000\"/>\r\n"
                                          "\t\t\t</OptPriceArray>\r\n"
                                          "\t\t\t<AddRiskArray>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZL\" Value=\"0.10000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"1\" Value=\"0.50000\"/>\r\n"
                                          "\t\t\t\t<Point Desc=\"ZR\" Value=\"0.80000\"/>\r\n"
                                          "\t\t\t</AddRiskArray>\r\n"
                                          "\t\t</Volatility>\r\n"
                                          "\t</OptionRisk>\r\n"
                                          "</Instruments>\r\n";
    EXPECT_EQ(report.Compose(), expected);
}

// Two calculations of one option and curve: one entry, the points of both
// runs in run order, Value and edges of the second run.
TEST(ReportOptions, SecondCalculationOfACurveAppendsItsPoints)
{
    CReportOptionsXML report;
    // Both runs use curve 2 with the same point numbers 1 and 2. Points are appended, not matched
    // by number, which gives four.
    FillCurve(report, "OPT", 2, 1.1, {{1, 10.0, 1.0}, {2, 20.0, 2.0}}, {{1, 10.0, 0.1}, {2, 20.0, 0.2}}, {0, 5.0, 0.5},
              {0, 25.0, 2.5});
    FillCurve(report, "OPT", 2, 1.3, {{1, 11.0, 3.0}, {2, 21.0, 4.0}}, {{1, 11.0, 0.3}, {2, 21.0, 0.4}}, {0, 6.0, 0.6},
              {0, 26.0, 2.6});

    ASSERT_EQ(report.GetOptions().size(), 1u);
    const CReportOptionsXML::SOption& option = report.GetOptions().at("OPT");
    ASSERT_EQ(option.volatilities.size(), 1u);
    const CReportOptionsXML::SVolatility& vol = option.volatilities.at(2);
    EXPECT_EQ(vol.Value, 1.3);
    ASSERT_EQ(vol.OptPriceArray.Points.size(), 4u);
    ASSERT_EQ(vol.AddRiskArray.Points.size(), 4u);
    const double prices[] = {1.0, 2.0, 3.0, 4.0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(vol.OptPriceArray.Points[i].Value, prices[i]);
    EXPECT_EQ(vol.OptPriceArray.LoOver.X, 6.0);
    EXPECT_EQ(vol.OptPriceArray.HiOver.Value, 2.6);

    const std::string text = report.Compose();
    EXPECT_NE(text.find("<Volatility Value=\"1.30000\" k=\"2\">"), std::string::npos);
    // The first run's Value of 1.1 leaves no trace in the text.
    EXPECT_EQ(text.find("1.10000"), std::string::npos);
    const size_t first = text.find("<Point Desc=\"1\" Value=\"1.00000\" X=\"10.00000\"/>");
    const size_t second = text.find("<Point Desc=\"1\" Value=\"3.00000\" X=\"11.00000\"/>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // Points keep run order: the first run's point 1 is written before the second run's.
    EXPECT_LT(first, second);
}

// Codes sort by unsigned bytes: windows-1251 Cyrillic letters come after
// Latin ones, and pass to the file unchanged.
TEST(ReportOptions, OptionsAreOrderedByCodeBytes)
{
    CReportOptionsXML report;
    // Every byte of this code is above 0x7F, so it sorts after Z9 only when bytes compare as
    // unsigned.
    report.GetOption("\xCE\xEF\xF6\xE8\xEE\xED");
    report.GetOption("Z9");
    report.GetOption("A1");
    const std::string text = report.Compose();
    const size_t a = text.find("<OptionRisk Instr=\"A1\"/>");
    const size_t z = text.find("<OptionRisk Instr=\"Z9\"/>");
    // The code is found in the text exactly as given, with no escaping or re-encoding.
    const size_t cyrillic = text.find("<OptionRisk Instr=\"\xCE\xEF\xF6\xE8\xEE\xED\"/>");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(z, std::string::npos);
    ASSERT_NE(cyrillic, std::string::npos);
    EXPECT_LT(a, z);
    EXPECT_LT(z, cyrillic);
}

TEST(ReportOptions, ClearAndSetFileNameEmptyTheReport)
{
    CReportOptionsXML report;
    // A new report has no file name and is disabled.
    EXPECT_FALSE(report.IsEnabled());
    report.SetFileName("options.xml");
    EXPECT_TRUE(report.IsEnabled());
    report.GetVolatility(report.GetOption("X"), 0);

    // A new name starts an empty report.
    report.SetFileName("other.xml");
    // The curve added under the old name is gone.
    EXPECT_TRUE(report.GetOptions().empty());
    EXPECT_EQ(report.GetFileName(), "other.xml");

    report.GetOption("Y");
    // Clear also drops the name, so the report becomes disabled.
    report.Clear();
    EXPECT_TRUE(report.GetOptions().empty());
    EXPECT_FALSE(report.IsEnabled());

    report.SetFileName("x.xml");
    report.GetOption("Z");
    // An empty name both disables the report and empties it.
    report.SetFileName("");
    EXPECT_FALSE(report.IsEnabled());
    EXPECT_TRUE(report.GetOptions().empty());
}

} // namespace
