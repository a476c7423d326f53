/*
 * Pins the exact XML that CReportRisksXML and CReportPartRisksXML compose: the windows-1251
 * header, CRLF line ends, tab indentation, self-closing tags for empty elements, and the attribute
 * formats of each instrument and margin entry. Tests fill the public maps or use the FindOrAdd
 * helpers, call Compose, and compare whole strings or search for fragments. Further tests cover
 * the Spot attribute, the numbering of risk entries relative to PointsNum, Clear, and the
 * rejection of out-of-range section numbers.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/Except.h"
#include "calc/ReportPartRisksXML.h"
#include "calc/ReportRisksXML.h"
#include "platform/q9sys/Q9BCDII.h"

namespace
{

// Every composed report starts with this declaration line, ending in CRLF.
const std::string Header = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// An ASSERT inside a void helper ends only this helper on failure; the calling test goes on. The
// parser returns 0 on success.
void SetDecimal(Q9BCDII& value, const char* text)
{
    ASSERT_EQ(Q9BCDIIGetFromStr(&value, text), 0) << text;
}

TEST(ReportRisks, EmptyReportIsTheSevenLineSkeleton)
{
    CReportRisksXML report;
    // With no entries, each of the four sections is still written, as a self-closing tag.
    EXPECT_EQ(report.Compose(), Header + "<Instruments>\r\n"
                                         "\t<BaseContracts/>\r\n"
                                         "\t<Futures/>\r\n"
                                         "\t<VirtFutures/>\r\n"
                                         "\t<Options/>\r\n"
                                         "</Instruments>\r\n");
}

TEST(ReportMargin, EmptyReportIsTheSixLineSkeleton)
{
    CReportPartRisksXML report;
    // An empty report still writes all three phase elements, each self-closing.
    EXPECT_EQ(report.Compose(), Header + "<InitialMargin>\r\n"
                                         "\t<InitialMarginBefore/>\r\n"
                                         "\t<InitialMarginIntermediate/>\r\n"
                                         "\t<InitialMarginAfter/>\r\n"
                                         "</InitialMargin>\r\n");
}

TEST(ReportRisks, EntriesAreWrittenInTheFullFormat)
{
    CReportRisksXML report;

    // Indexing a map creates the entry. Fields that are never set come out as zero or empty, as
    // the F2 and C1 lines in the expected text show.
    CReportRisksXML::SBaseContract& bc = report.baseContracts["BC1"];
    bc.Code = "BC1";
    // The < and > in CodeMCS are written as &lt; and &gt;.
    bc.CodeMCS = "M<1>";
    // Decimal fields are set through the BCD parser from text, and CurrVolat and Rate print with
    // five places.
    SetDecimal(bc.CurrVolat, "0.25");
    bc.EdgeCoeff = 0.5;
    bc.IsUSDContract = 1;
    bc.PointsNum = 3;
    SetDecimal(bc.Rate, "-0.07");
    bc.SOMC = 1.5;
    bc.SubRiskStep = 0.1;
    bc.USDRateCurvatureRadius = 2.0;
    // Is_pct is never set here and is written as 0.
    bc.VolatNum = 2;

    // Futures with sub-risk: the sub-point risks and their indexes follow the
    // point risks.
    CReportRisksXML::SFutures& fut = report.futures["F1"];
    SetDecimal(fut.CalcPrice, "101.5");
    fut.Code = "F1";
    fut.CodeBC = "BC1";
    fut.CoverZL = 0.125;
    // CoverZL, CoverZR, ZL and ZR print with twelve decimals, so the -0.0 in CoverZR keeps its
    // sign.
    fut.CoverZR = -0.0;
    // ExpireDate is written day first: 09-06-2024.
    fut.ExpireDate.Set(2024, 6, 9, 0, 0, 0, 0);
    fut.Limit = 10.0;
    fut.Lot = 100;
    fut.MinStep = 0.01;
    fut.MinStepPrice = 0.2;
    SetDecimal(fut.RealCalcPrice, "101.49");
    fut.Spot = 3;
    fut.SpreadAspect = 2;
    // With SubRisk set, Ft lists the two point risks and then the sub-point risk. SubPointRiskInd
    // is [0, 1, 3]: positions 0 and 1 of the point risks, followed by the sub-point index 3.
    fut.SubRisk = 1;
    fut.ZL = 90.0;
    fut.ZR = 110.0;
    fut.PointRisks = {1.5, -2.0};
    fut.SubPointRisks = {0.25};
    fut.SubPointIndexes = {3};

    // Futures without sub-risk: its sub-point risks are not written; a spot
    // kind other than 0, 1 and 3 leaves the Spot attribute out.
    CReportRisksXML::SFutures& fut2 = report.futures["F2"];
    fut2.Code = "F2";
    fut2.Spot = 2;
    fut2.PointRisks = {1.0};
    // Because SubRisk is 0, F2 writes Ft as [1.0] and SubPointRiskInd as [0], ignoring the 9.0 and
    // the index 1.
    fut2.SubPointRisks = {9.0};
    fut2.SubPointIndexes = {1};

    CReportRisksXML::SVirtFutures& vf = report.virtFutures["VF1"];
    vf.A = 1.0;
    vf.B = 2.0;
    vf.C = 3.0;
    vf.Code = "VF1";
    vf.CodeRF = "F1";
    vf.D = 4.0;
    vf.E = 5.0;
    vf.ExpireDate.Set(2024, 12, 20, 0, 0, 0, 0);
    // Integer fields such as FuturesType and NetPositive print as plain integers, and doubles
    // print with five decimals.
    vf.FuturesType = 1;
    vf.MaxAddRisk = 10.0;
    vf.NetPositive = 1;
    vf.S = 0.5;
    vf.SqrtT = 0.25;
    vf.UseNullVolat = 1;
    vf.VolatRange = 0.3;

    CReportRisksXML::SOption& put = report.options["P1"];
    SetDecimal(put.CalcOptPrice, "3.5");
    put.Code = "P1";
    put.CodeVF = "VF1";
    // OptType 1 is written as Put and 2 as Call.
    put.OptType = 1;
    SetDecimal(put.Strike, "100");
    // As many prices as extra risks.
    put.Volatilities.push_back({1.0, {0.5, 0.25}, {3.0, 2.0, 9.0}});
    // The third price above, 9.0, is dropped. A curve with no entries still writes its k, with []
    // for both arrays.
    put.Volatilities.push_back({1.2, {}, {}});
    // C1 comes before P1 in the output, and having no curves it is written as a self-closing Opt.
    CReportRisksXML::SOption& call = report.options["C1"];
    call.Code = "C1";
    call.OptType = 2;

    // In the expected text, the attributes of every element are in ASCII order (uppercase before
    // lowercase k, IsUSDContract before Is_pct). F1 precedes F2, and C1 precedes P1.
    const std::string expected =
        Header +
        "<Instruments>\r\n"
        "\t<BaseContracts>\r\n"
        "\t\t<BC Code=\"BC1\" CodeMCS=\"M&lt;1&gt;\" CurrVolat=\"0.25000\" EdgeCoeff=\"0.50000\" IsUSDContract=\"1\""
        " Is_pct=\"0\" PointsNum=\"3\" Rate=\"-0.07000\" SOMC=\"1.50000\" SubRiskStep=\"0.10000\""
        " USDRateCurvatureRadius=\"2.00000\" VolatNum=\"2\"/>\r\n"
        "\t</BaseContracts>\r\n"
        "\t<Futures>\r\n"
        "\t\t<Fut CalcPrice=\"101.50000\" Code=\"F1\" CodeBC=\"BC1\" CoverZL=\"0.125000000000\""
        " CoverZR=\"-0.000000000000\" ExpireDate=\"09-06-2024\" Limit=\"10.00000\" Lot=\"100\" MinStep=\"0.01000\""
        " MinStepPrice=\"0.20000\" RealCalcPrice=\"101.49000\" Spot=\"MainSpot\" SpreadAspect=\"2\" SubRisk=\"1\""
        " ZL=\"90.000000000000\" ZR=\"110.000000000000\">\r\n"
        "\t\t\t<FuturesRisk Ft=\"[1.500000000000, -2.000000000000, 0.250000000000]\""
        " SubPointRiskInd=\"[0, 1, 3]\" SubRisk=\"1\"/>\r\n"
        "\t\t</Fut>\r\n"
        "\t\t<Fut CalcPrice=\"0.00000\" Code=\"F2\" CodeBC=\"\" CoverZL=\"0.000000000000\""
        " CoverZR=\"0.000000000000\" ExpireDate=\"01-01-0000\" Limit=\"0.00000\" Lot=\"0\" MinStep=\"0.00000\""
        " MinStepPrice=\"0.00000\" RealCalcPrice=\"0.00000\" SpreadAspect=\"0\" SubRisk=\"0\""
        " ZL=\"0.000000000000\" ZR=\"0.000000000000\">\r\n"
        "\t\t\t<FuturesRisk Ft=\"[1.000000000000]\" SubPointRiskInd=\"[0]\" SubRisk=\"0\"/>\r\n"
        "\t\t</Fut>\r\n"
        "\t</Futures>\r\n"
        "\t<VirtFutures>\r\n"
        "\t\t<VF A=\"1.00000\" B=\"2.00000\" C=\"3.00000\" Code=\"VF1\" CodeRF=\"F1\" D=\"4.00000\" E=\"5.00000\""
        " ExpireDate=\"20-12-2024\" FuturesType=\"1\" MaxAddRisk=\"10.00000\" NetPositive=\"1\" S=\"0.50000\""
        " SqrtT=\"0.25000\" UseNullVolat=\"1\" VolatRange=\"0.30000\"/>\r\n"
        "\t</VirtFutures>\r\n"
        "\t<Options>\r\n"
        "\t\t<Opt CalcOptPrice=\"0.00000\" Code=\"C1\" CodeVF=\"\" OptType=\"Call\" Strike=\"0.00000\"/>\r\n"
        "\t\t<Opt CalcOptPrice=\"3.50000\" Code=\"P1\" CodeVF=\"VF1\" OptType=\"Put\" Strike=\"100.00000\">\r\n"
        "\t\t\t<Volatility AddRiskArray=\"[0.500000000000, 0.250000000000]\""
        " OptPriceArray=\"[3.000000000000, 2.000000000000]\" k=\"1.00000\"/>\r\n"
        "\t\t\t<Volatility AddRiskArray=\"[]\" OptPriceArray=\"[]\" k=\"1.20000\"/>\r\n"
        "\t\t</Opt>\r\n"
        "\t</Options>\r\n"
        "</Instruments>\r\n";
    EXPECT_EQ(report.Compose(), expected);
}

TEST(ReportRisks, SpotKinds)
{
    const struct
    {
        int32_t spot;
        const char* attribute; // null: left out
    } cases[] = {{0, " Spot=\"\""}, {1, " Spot=\"Spot\""}, {3, " Spot=\"MainSpot\""}, {2, nullptr}, {-1, nullptr}};
    for (const auto& c : cases)
    {
        CReportRisksXML report;
        report.futures["F"].Spot = c.spot;
        const std::string text = report.Compose();
        // When the attribute is left out, no Spot= appears anywhere in the text.
        if (c.attribute != nullptr)
            EXPECT_NE(text.find(std::string(c.attribute) + " SpreadAspect="), std::string::npos) << c.spot;
        else
            EXPECT_EQ(text.find("Spot="), std::string::npos) << c.spot;
    }
}

TEST(ReportRisks, ClearEmptiesEveryMapAndTheName)
{
    CReportRisksXML report;
    report.SetFileName("risks.xml");
    report.baseContracts["B"];
    report.futures["F"];
    report.virtFutures["V"];
    report.options["O"];
    // After Clear the report is disabled, though a file name was set before.
    report.Clear();
    EXPECT_TRUE(report.baseContracts.empty() && report.futures.empty() && report.virtFutures.empty() &&
                report.options.empty());
    EXPECT_FALSE(report.IsEnabled());
}

using SRisk = CReportPartRisksXML::SRisk;

TEST(ReportMargin, EntriesAreWrittenInTheFullFormat)
{
    CReportPartRisksXML report;

    // Before: a client with a virtual futures, two curves in the first list
    // and a second, net-positive list.
    CReportPartRisksXML::SPart& clientVF = report.FindOrAddRecord("C1", CReportPartRisksXML::SectionClientVirtFutures);
    // FindOrAddRecord picks a record by code within one section. The instrument helpers are static
    // and work on the record passed to them.
    CReportPartRisksXML::SInstrument& vf = CReportPartRisksXML::FindOrAddInstrument(clientVF, "VF1");
    vf.PointsNum = 3;
    vf.NetPositive = false;
    // SRisk holds the number, X, Value and the volatility. The two risks with volatility 1.0 share
    // one Volatility element, and the 1.2 risk opens a second one.
    vf.Risks = {SRisk{0, 1.0, -1.0, 1.0}, SRisk{6, 2.0, -2.5, 1.0}, SRisk{5, 3.0, 0.5, 1.2}};
    // With NetPositive false, Risks are written under Flag 0 and SecondRisks under Flag 1.
    vf.SecondRisks = {SRisk{1, 4.0, 7.0, 1.0}};

    // Intermediate: futures risks with sub-points.
    CReportPartRisksXML::SPart& clientFut = report.FindOrAddRecord("C1", CReportPartRisksXML::SectionClientFutures);
    CReportPartRisksXML::SInstrument& fut = CReportPartRisksXML::FindOrAddInstrument(clientFut, "F1");
    fut.PointsNum = 3;
    // The SOMC fields go on the Futures element. The volatility of a futures risk is not written.
    fut.NegUpRiskSOMC = 0.5;
    fut.NegDownRiskSOMC = 0.25;
    fut.Risks = {SRisk{8, 5.0, -3.0, 0.0}};

    // After: a clearing member and a client; beyond n + 2 these are plain
    // points.
    CReportPartRisksXML::SPart& firm = report.FindOrAddRecord("FIRM", CReportPartRisksXML::SectionClearingMembers);
    // ClearingMember and Client attributes come in this fixed order, not in alphabetical order.
    firm.GO_value = 100.0;
    firm.PossibleBlockedPledge = 1.0;
    firm.RezVMOrd = 2.0;
    firm.RezVMOrdUSD = 3.0;
    firm.RezPremOrd = 4.0;
    firm.RezPremOrdUSD = 5.0;
    CReportPartRisksXML::SInstrument& instr = CReportPartRisksXML::FindOrAddInstrument(firm, "F1");
    instr.PointsNum = 3;
    // m = 2 is written as point 1. INSTR_Risk carries only Type, Desc and Value, with no X.
    instr.Risks = {SRisk{2, 9.0, -4.0, 0.0}};

    // The same code C1 in a different section gives a separate record, which is why C1 appears in
    // all three phases.
    CReportPartRisksXML::SPart& client = report.FindOrAddRecord("C1", CReportPartRisksXML::SectionClients);
    client.GO_value = 50.0;
    // In the output, the MCSBaseContract, BaseContract and Futures elements of a client come in
    // this order.
    CReportPartRisksXML::SInstrument& mcs = CReportPartRisksXML::FindOrAddMCSBaseContract(client, "BC1");
    mcs.PointsNum = 3;
    mcs.Risks = {SRisk{1, 0.0, -1.0, 0.0}};
    CReportPartRisksXML::SInstrument& bc = CReportPartRisksXML::FindOrAddBaseContract(client, "BC1");
    bc.PointsNum = 3;
    // Base contracts have no sub-points, so m = 6 is plain point 5 instead of SubPoint 0.
    bc.Risks = {SRisk{6, 0.0, -2.0, 0.0}};
    CReportPartRisksXML::SInstrument& clientF = CReportPartRisksXML::FindOrAddInstrument(client, "F1");
    clientF.PointsNum = 3;
    clientF.Risks = {SRisk{8, 6.0, -6.0, 0.0}};

    // Section 3 is never written.
    report.FindOrAddRecord("HIDDEN", CReportPartRisksXML::SectionUnused);

    // Before holds client virtual futures, Intermediate holds client futures, and After holds
    // clearing members and then clients. Each risk element is named per kind, and Type is eight
    // characters wide, so Point is padded with three leading spaces.
    const std::string expected =
        Header + "<InitialMargin>\r\n"
                 "\t<InitialMarginBefore>\r\n"
                 "\t\t<Client-VF Code=\"C1\">\r\n"
                 "\t\t\t<VirtualFutures Code=\"VF1\">\r\n"
                 "\t\t\t\t<NetPositive Flag=\"0\">\r\n"
                 "\t\t\t\t\t<Volatility Value=\"1.00000\">\r\n"
                 "\t\t\t\t\t\t<VF_Risk Type=\"   Point\" Desc=\"MinStep\" X=\"1.00000\" Value=\"-1.00000\"/>\r\n"
                 "\t\t\t\t\t\t<VF_Risk Type=\"SubPoint\" Desc=\"0\" X=\"2.00000\" Value=\"-2.50000\"/>\r\n"
                 "\t\t\t\t\t</Volatility>\r\n"
                 "\t\t\t\t\t<Volatility Value=\"1.20000\">\r\n"
                 "\t\t\t\t\t\t<VF_Risk Type=\"   Point\" Desc=\"ZR\" X=\"3.00000\" Value=\"0.50000\"/>\r\n"
                 "\t\t\t\t\t</Volatility>\r\n"
                 "\t\t\t\t</NetPositive>\r\n"
                 "\t\t\t\t<NetPositive Flag=\"1\">\r\n"
                 "\t\t\t\t\t<Volatility Value=\"1.00000\">\r\n"
                 "\t\t\t\t\t\t<VF_Risk Type=\"   Point\" Desc=\"ZL\" X=\"4.00000\" Value=\"7.00000\"/>\r\n"
                 "\t\t\t\t\t</Volatility>\r\n"
                 "\t\t\t\t</NetPositive>\r\n"
                 "\t\t\t</VirtualFutures>\r\n"
                 "\t\t</Client-VF>\r\n"
                 "\t</InitialMarginBefore>\r\n"
                 "\t<InitialMarginIntermediate>\r\n"
                 "\t\t<Client-Fut Code=\"C1\">\r\n"
                 "\t\t\t<Futures Code=\"F1\" NegUpRiskSOMC=\"0.50000\" NegDownRiskSOMC=\"0.25000\">\r\n"
                 "\t\t\t\t<Fut_Risk Type=\"SubPoint\" Desc=\"2\" X=\"5.00000\" Value=\"-3.00000\"/>\r\n"
                 "\t\t\t</Futures>\r\n"
                 "\t\t</Client-Fut>\r\n"
                 "\t</InitialMarginIntermediate>\r\n"
                 "\t<InitialMarginAfter>\r\n"
                 "\t\t<ClearingMember Code=\"FIRM\" GO_value=\"100.00000\" PossibleBlockedPledge=\"1.00000\""
                 " RezVMOrd=\"2.00000\" RezVMOrdUSD=\"3.00000\" RezPremOrd=\"4.00000\" RezPremOrdUSD=\"5.00000\">\r\n"
                 "\t\t\t<Instrument Code=\"F1\" NegUpRiskSOMC=\"0.00000\" NegDownRiskSOMC=\"0.00000\">\r\n"
                 "\t\t\t\t<INSTR_Risk Type=\"   Point\" Desc=\"1\" Value=\"-4.00000\"/>\r\n"
                 "\t\t\t</Instrument>\r\n"
                 "\t\t</ClearingMember>\r\n"
                 "\t\t<Client Code=\"C1\" GO_value=\"50.00000\" PossibleBlockedPledge=\"0.00000\""
                 " RezVMOrd=\"0.00000\" RezVMOrdUSD=\"0.00000\" RezPremOrd=\"0.00000\" RezPremOrdUSD=\"0.00000\">\r\n"
                 "\t\t\t<MCSBaseContract Code=\"BC1\" NegUpRiskSOMC=\"0.00000\" NegDownRiskSOMC=\"0.00000\">\r\n"
                 "\t\t\t\t<MCSBC_Risk Type=\"   Point\" Desc=\"ZL\" Value=\"-1.00000\"/>\r\n"
                 "\t\t\t</MCSBaseContract>\r\n"
                 "\t\t\t<BaseContract Code=\"BC1\" NegUpRiskSOMC=\"0.00000\" NegDownRiskSOMC=\"0.00000\">\r\n"
                 "\t\t\t\t<BC_Risk Type=\"   Point\" Desc=\"5\" Value=\"-2.00000\"/>\r\n"
                 "\t\t\t</BaseContract>\r\n"
                 "\t\t\t<Futures Code=\"F1\" NegUpRiskSOMC=\"0.00000\" NegDownRiskSOMC=\"0.00000\">\r\n"
                 "\t\t\t\t<Fut_Risk Type=\"   Point\" Desc=\"7\" X=\"6.00000\" Value=\"-6.00000\"/>\r\n"
                 "\t\t\t</Futures>\r\n"
                 "\t\t</Client>\r\n"
                 "\t</InitialMarginAfter>\r\n"
                 "</InitialMargin>\r\n";
    EXPECT_EQ(report.Compose(), expected);
}

// The numbering of risk entries, with PointsNum 3, where sub-points exist
// (virtual futures, intermediate futures) and where they do not.
TEST(ReportMargin, RiskNumbering)
{
    const struct
    {
        // With PointsNum n = 3: m = 0 is MinStep, 1 is ZL, 2 to n+1 print m-1, and n+2 is ZR.
        // Above that, instruments with sub-points print SubPoint m-(n+3) and others print Point
        // m-1. m = -1 falls through to Point -2.
        int32_t m;
        const char* withSubPoints;    // Type and Desc in VF_Risk
        const char* withoutSubPoints; // Type and Desc in INSTR_Risk
    } cases[] = {
        {0, "Type=\"   Point\" Desc=\"MinStep\"", "Type=\"   Point\" Desc=\"MinStep\""},
        {1, "Type=\"   Point\" Desc=\"ZL\"", "Type=\"   Point\" Desc=\"ZL\""},
        {2, "Type=\"   Point\" Desc=\"1\"", "Type=\"   Point\" Desc=\"1\""},
        {4, "Type=\"   Point\" Desc=\"3\"", "Type=\"   Point\" Desc=\"3\""},
        {5, "Type=\"   Point\" Desc=\"ZR\"", "Type=\"   Point\" Desc=\"ZR\""},
        {6, "Type=\"SubPoint\" Desc=\"0\"", "Type=\"   Point\" Desc=\"5\""},
        {9, "Type=\"SubPoint\" Desc=\"3\"", "Type=\"   Point\" Desc=\"8\""},
        {-1, "Type=\"   Point\" Desc=\"-2\"", "Type=\"   Point\" Desc=\"-2\""},
    };
    for (const auto& c : cases)
    {
        CReportPartRisksXML report;
        CReportPartRisksXML::SInstrument& vf = CReportPartRisksXML::FindOrAddInstrument(
            report.FindOrAddRecord("C", CReportPartRisksXML::SectionClientVirtFutures), "V");
        vf.PointsNum = 3;
        vf.Risks = {SRisk{c.m, 0.0, 0.0, 0.0}};
        CReportPartRisksXML::SInstrument& instr = CReportPartRisksXML::FindOrAddInstrument(
            report.FindOrAddRecord("F", CReportPartRisksXML::SectionClearingMembers), "I");
        instr.PointsNum = 3;
        instr.Risks = {SRisk{c.m, 0.0, 0.0, 0.0}};
        const std::string text = report.Compose();
        // The VF_Risk match ends at X= and the INSTR_Risk match at Value=, because only VF_Risk
        // carries X.
        EXPECT_NE(text.find(std::string("<VF_Risk ") + c.withSubPoints + " X="), std::string::npos) << c.m;
        EXPECT_NE(text.find(std::string("<INSTR_Risk ") + c.withoutSubPoints + " Value="), std::string::npos) << c.m;
    }
}

TEST(ReportMargin, FindOrAddKeepsEntriesAndChecksTheSection)
{
    CReportPartRisksXML report;
    // Records are looked up per section by code: the same code in section 1 returns the same
    // object, and in section 2 it returns a new one.
    CReportPartRisksXML::SPart& part = report.FindOrAddRecord("C1", 1);
    EXPECT_EQ(part.Code, "C1");
    part.GO_value = 3.0;
    EXPECT_EQ(&report.FindOrAddRecord("C1", 1), &part);
    EXPECT_NE(&report.FindOrAddRecord("C1", 2), &part);
    // Adding a base contract touches only BaseContracts; the MCS and instrument lists stay empty.
    CReportPartRisksXML::SInstrument& bc = CReportPartRisksXML::FindOrAddBaseContract(part, "BC");
    EXPECT_EQ(bc.Code, "BC");
    EXPECT_EQ(&CReportPartRisksXML::FindOrAddBaseContract(part, "BC"), &bc);
    EXPECT_TRUE(part.MCSBaseContracts.empty());
    EXPECT_TRUE(part.Instruments.empty());

    for (int section : {-1, 5, 100})
    {
        // Section numbers -1, 5 and 100 make both lookup calls throw CArgumentException.
        EXPECT_THROW(report.FindOrAddRecord("X", section), tq4base::CArgumentException) << section;
        EXPECT_THROW(report.GetSection(section), tq4base::CArgumentException) << section;
    }

    report.SetFileName("margin.xml");
    report.Clear();
    // Clear empties every section from 0 to SectionCount - 1 and drops the file name.
    for (int section = 0; section < CReportPartRisksXML::SectionCount; ++section)
        EXPECT_TRUE(report.GetSection(section).empty());
    EXPECT_FALSE(report.IsEnabled());
}

} // namespace
