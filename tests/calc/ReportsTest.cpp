// The report hooks of the calculation: the three reports named and saved
// through CPreCalc, byte for byte, on the small market.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "DriversMarket.h"
#include "calc/Instrument.h"

namespace drivers_test
{
namespace
{

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the "\r\n" line ends reach the comparison unchanged. If
// the file is missing, the stream fails to open and the result is an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Num5(double v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.5f", v);
    return std::string(buf) == "-0.00000" ? "0.00000" : buf;
}

// Each expected report file begins with this declaration, ending in "\r\n" like every other line
// of the report.
const char* const kHeader = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

class ReportHooks : public DriversMarket
{
protected:
    // The base market is set up first. The directory is named after the test, so tests do not
    // share files. It is removed before being created, so each test starts with an empty
    // directory.
    void SetUp() override
    {
        DriversMarket::SetUp();
        m_dir = fs::path(::testing::TempDir()) /
                ("drivers_reports_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    // Runs in the reverse order of SetUp: the report files are deleted before the base fixture is
    // torn down.
    void TearDown() override
    {
        fs::remove_all(m_dir);
        DriversMarket::TearDown();
    }
    fs::path m_dir;
};

TEST_F(ReportHooks, SkeletonReports)
{
    AddDefaultMarket();
    // The risks and part-risk reports get real paths, while the options report gets an empty name,
    // so only two files should appear.
    CPreCalc::SetRisksReportFile((m_dir / "risks.xml").string());
    CPreCalc::SetPartRiskReportFile((m_dir / "partrisk.xml").string());
    CPreCalc::SetOptionRiskReportFile("");
    // Whatever is calculated, the instruments and margin reports keep their
    // skeletons; the disabled options report records nothing.
    CPreCalc::PreCalcBCAll(F());
    // The reports are closed before any file is read, because the byte checks below need the saved
    // text.
    CPreCalc::CloseOptionRiskReport();
    CPreCalc::CloseRisksReport();
    CPreCalc::ClosePartRiskReport();

    EXPECT_EQ(ReadFile(m_dir / "risks.xml"), std::string(kHeader) + "<Instruments>\r\n"
                                                                    "\t<BaseContracts/>\r\n"
                                                                    "\t<Futures/>\r\n"
                                                                    "\t<VirtFutures/>\r\n"
                                                                    "\t<Options/>\r\n"
                                                                    "</Instruments>\r\n");
    EXPECT_EQ(ReadFile(m_dir / "partrisk.xml"), std::string(kHeader) + "<InitialMargin>\r\n"
                                                                       "\t<InitialMarginBefore/>\r\n"
                                                                       "\t<InitialMarginIntermediate/>\r\n"
                                                                       "\t<InitialMarginAfter/>\r\n"
                                                                       "</InitialMargin>\r\n");
    EXPECT_TRUE(GetOptionRiskReport().GetOptions().empty());
    // Exactly two entries in the directory shows that the disabled options report created no file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
}

TEST_F(ReportHooks, OptionsReportOfALoadedOption)
{
    AddDefaultMarket();
    const fs::path file = m_dir / "options.xml";
    CPreCalc::SetOptionRiskReportFile(file.string());
    {
        // The block ends the view before the report is closed, so what the load recorded is in the
        // report when it is saved.
        CInstrument view(F());
        view.Load("P1");
    }
    CPreCalc::CloseOptionRiskReport();

    // The expected text from the stored extra risks and the grid of F1:
    // points 90 .. 110, edge prices 72.9 and 133.1, curve multipliers 0.5,
    // 1.0 and 1.5 (VolatRange 0.5).
    const double prices[] = {90, 95, 100, 105, 110};
    const double mult[] = {0.5, 1.0, 1.5};
    std::string expected = std::string(kHeader) + "<Instruments>\r\n\t<OptionRisk Instr=\"P1\">\r\n";
    // Each k loads its stored risk for P1 and adds one Volatility element. For k = 1,
    // Value="1.00000" and k="1".
    for (uint8_t k = 0; k < 3; ++k)
    {
        COptionRisk risk(F());
        ASSERT_TRUE(risk.Load("P1", k));
        expected += "\t\t<Volatility Value=\"" + Num5(mult[k]) + "\" k=\"" + std::to_string(k) + "\">\r\n";
        expected += "\t\t\t<OptPriceArray>\r\n";
        // Each price array is framed by a ZL point and a ZR point. Here X="72.90000" comes from
        // Num5(72.9).
        expected +=
            "\t\t\t\t<Point Desc=\"ZL\" Value=\"" + Num5(risk.GetLoOverTPrice()) + "\" X=\"" + Num5(72.9) + "\"/>\r\n";
        // Desc counts from 1. For i = 0 the line is Desc="1" with X="90.00000".
        for (int i = 0; i < 5; ++i)
            expected += "\t\t\t\t<Point Desc=\"" + std::to_string(i + 1) + "\" Value=\"" + Num5(risk.GetTPrice(i)) +
                        "\" X=\"" + Num5(prices[i]) + "\"/>\r\n";
        expected +=
            "\t\t\t\t<Point Desc=\"ZR\" Value=\"" + Num5(risk.GetHiOverTPrice()) + "\" X=\"" + Num5(133.1) + "\"/>\r\n";
        expected += "\t\t\t</OptPriceArray>\r\n\t\t\t<AddRiskArray>\r\n";
        // The extra-risk array has the same ZL, 1..5, ZR layout but no X attribute.
        expected += "\t\t\t\t<Point Desc=\"ZL\" Value=\"" + Num5(risk.GetLoOverRisk()) + "\"/>\r\n";
        for (int i = 0; i < 5; ++i)
            expected +=
                "\t\t\t\t<Point Desc=\"" + std::to_string(i + 1) + "\" Value=\"" + Num5(risk.GetERisk(i)) + "\"/>\r\n";
        expected += "\t\t\t\t<Point Desc=\"ZR\" Value=\"" + Num5(risk.GetHiOverRisk()) + "\"/>\r\n";
        expected += "\t\t\t</AddRiskArray>\r\n\t\t</Volatility>\r\n";
    }
    expected += "\t</OptionRisk>\r\n</Instruments>\r\n";
    EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(ReportHooks, WriterFailureLeavesAnEmptyFile)
{
    AddDefaultMarket();
    const fs::path file = m_dir / "options.xml";
    CPreCalc::SetOptionRiskReportFile(file.string());
    {
        // Two options: more text than the smallest writer buffer (a page).
        CInstrument view(F());
        view.Load("C1");
        view.Load("P1");
    }
    // The capacity is cut after both loads, so the data is already collected when the save fails.
    GetOptionRiskReport().SetWriterCapacity(1);
    CPreCalc::CloseOptionRiskReport();
    ASSERT_TRUE(fs::exists(file));
    // The file is created, but none of the text is written to it.
    EXPECT_EQ(fs::file_size(file), 0u);
    // The data stays for a later save.
    EXPECT_FALSE(GetOptionRiskReport().GetOptions().empty());
}

TEST_F(ReportHooks, EmptyNameDisablesAndANewNameEmpties)
{
    AddDefaultMarket();
    CPreCalc::SetOptionRiskReportFile((m_dir / "first.xml").string());
    {
        CInstrument view(F());
        view.Load("C1");
    }
    EXPECT_FALSE(GetOptionRiskReport().GetOptions().empty());
    // An empty name both clears the collected options and disables the report.
    CPreCalc::SetOptionRiskReportFile("");
    EXPECT_TRUE(GetOptionRiskReport().GetOptions().empty());
    EXPECT_FALSE(GetOptionRiskReport().IsEnabled());
    CPreCalc::CloseOptionRiskReport();
    // Closing a disabled report writes nothing, not even the file under the earlier name.
    EXPECT_FALSE(fs::exists(m_dir / "first.xml"));
}

} // namespace
} // namespace drivers_test
