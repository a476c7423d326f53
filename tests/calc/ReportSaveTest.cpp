/*
 * Tests how the three process-wide reports are saved to disk through Save. A fixture resets the
 * reports and makes a fresh temporary folder named after each test, then removes both afterwards,
 * so tests do not see each other's state. The tests cover a report without a name writing nothing,
 * an enabled report writing exactly its Compose text and keeping its data, and unwritable paths
 * making Save return false with a reason and an error log line. They also cover an overflowing
 * writer leaving an empty file, and ResetReports returning each report to its initial state.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Ini.h"
#include "base/Log.h"
#include "calc/Reports.h"
#include "platform/q9sys/Q9Log.h"

namespace
{

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so CRLF line ends are compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReportSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reports are process-wide, so they are reset both before and after each test.
        ResetReports();
        m_dir = fs::path(::testing::TempDir()) /
                ("report_save_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removing the folder first clears anything left by an earlier run of the same test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        ResetReports();
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
};

// Adds points 1 to count to curve 0 of the option, with X of 100 + i, price i and extra risk i /
// 2.
void AddPoints(CReportOptionsXML& report, const std::string& code, int count)
{
    CReportOptionsXML::SVolatility& vol = report.GetVolatility(report.GetOption(code), 0);
    for (int i = 1; i <= count; ++i)
    {
        report.AddOptPricePoint(vol, {i, 100.0 + i, 1.0 * i});
        report.AddAddRiskPoint(vol, {i, 100.0 + i, 0.5 * i});
    }
}

TEST_F(ReportSave, DisabledReportWritesNoFile)
{
    CReportOptionsXML& report = GetOptionRiskReport();
    AddPoints(report, "OPT", 2);
    // After the reset no report has a file name, so none of the three Save calls writes anything.
    report.Save();
    GetRisksReport().Save();
    GetPartRiskReport().Save();
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(ReportSave, EnabledReportsWriteTheirComposedTextAndKeepTheirData)
{
    const fs::path options = m_dir / "options.xml";
    const fs::path risks = m_dir / "risks.xml";
    const fs::path margin = m_dir / "margin.xml";
    // A file left from before is replaced.
    std::ofstream(options) << "an older and much longer report text than the new one will be, by far";

    CReportOptionsXML& report = GetOptionRiskReport();
    report.SetFileName(options.string());
    GetRisksReport().SetFileName(risks.string());
    GetPartRiskReport().SetFileName(margin.string());
    AddPoints(report, "OPT", 3);

    report.Save();
    GetRisksReport().Save();
    GetPartRiskReport().Save();
    const std::string written = ReadFile(options);
    // The file holds exactly the Compose text, so the longer old contents must have been
    // truncated.
    EXPECT_EQ(written, report.Compose());
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Instruments>\r\n", 0), 0u);
    EXPECT_EQ(ReadFile(risks),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Instruments>\r\n\t<BaseContracts/>\r\n"
              "\t<Futures/>\r\n\t<VirtFutures/>\r\n\t<Options/>\r\n</Instruments>\r\n");
    EXPECT_EQ(ReadFile(margin),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<InitialMargin>\r\n"
              "\t<InitialMarginBefore/>\r\n\t<InitialMarginIntermediate/>\r\n\t<InitialMarginAfter/>\r\n"
              "</InitialMargin>\r\n");

    // The data stays: a second save writes the same text again.
    EXPECT_EQ(report.GetOptions().size(), 1u);
    // The file is deleted first, so the check proves that Save wrote it again.
    fs::remove(options);
    report.Save();
    EXPECT_EQ(ReadFile(options), written);
}

// A log sink that stores each line as its level, a space and the text, in the vector passed as
// context.
void CollectLine(void* context, Q9LogImpl*, uint32_t level, const char*, const char* text)
{
    static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(level) + " " + text);
}

// A file that cannot be written is not written: Save says so, with the file
// and the system's reason, and logs it as an error.
TEST_F(ReportSave, FileThatCannotBeWrittenIsReportedAndLogged)
{
    tq4base::CQ9Ini ini;
    const fs::path iniPath = m_dir / "log.ini";
    std::ofstream(iniPath) << "file=\n";
    ini.Open(iniPath.string());
    tq4base::GetLog()->Open(ini, "");
    std::vector<std::string> lines;
    // From here on, log lines go to CollectLine and into lines.
    Q9LogTestSetSink(&CollectLine, &lines);

    CReportOptionsXML& report = GetOptionRiskReport();
    const std::string missing = (m_dir / "missing-folder" / "options.xml").string();
    report.SetFileName(missing);
    AddPoints(report, "OPT", 1);
    std::string failure = "untouched";
    // Save returns false and fills in the reason, and the missing parent folder is not created.
    EXPECT_FALSE(report.Save(&failure));
    const std::string expected = missing + " cannot be written (" + std::strerror(ENOENT) + ")";
    EXPECT_EQ(failure, expected);
    EXPECT_FALSE(fs::exists(m_dir / "missing-folder"));
    // A folder where the file should be.
    GetPartRiskReport().SetFileName(m_dir.string());
    EXPECT_FALSE(GetPartRiskReport().Save());
    // A report without a file name has nothing to fail.
    EXPECT_TRUE(GetRisksReport().Save(&failure));
    EXPECT_EQ(failure, expected);

    // The other reports are still saved.
    GetRisksReport().SetFileName((m_dir / "risks.xml").string());
    EXPECT_TRUE(GetRisksReport().Save());
    EXPECT_FALSE(ReadFile(m_dir / "risks.xml").empty());

    // The sink is removed and the logs destroyed before lines is compared, so nothing more is
    // appended.
    Q9LogTestSetSink(nullptr, nullptr);
    tq4base::DestroyLogs();
    Q9LogTestReset();
    // Exactly these two lines are captured: both failures, at level 2, with a Report prefix.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2 Report " + expected,
                         "2 Report " + m_dir.string() + " cannot be written (" + std::strerror(EISDIR) + ")",
                     }));
}

// A report too long for the writer's buffer is written as an empty file, and
// the writer's failure is logged at level 0.
TEST_F(ReportSave, WriterOverflowGivesAnEmptyFile)
{
    const fs::path ini = m_dir / "log.ini";
    std::ofstream(ini) << "[log]\nfile=" << (m_dir / "own.log").string() << "\nlevel=0\n";
    tq4base::CQ9Ini iniFile;
    iniFile.Open(ini.string());
    tq4base::GetLog()->Open(iniFile, "log");
    std::vector<std::string> lines;
    Q9LogTestSetSink(CollectLine, &lines);

    const fs::path options = m_dir / "options.xml";
    std::ofstream(options) << "old text";
    CReportOptionsXML& report = GetOptionRiskReport();
    report.SetFileName(options.string());
    AddPoints(report, "OPT", 1000); // far beyond one page of text
    // A capacity of 1 makes the writer run out of room.
    report.SetWriterCapacity(1);
    // When the writer fails, Compose gives an empty string.
    EXPECT_EQ(report.Compose(), "");
    report.Save();
    ASSERT_TRUE(fs::exists(options));
    // Save still replaces the old file, now with nothing in it.
    EXPECT_EQ(fs::file_size(options), 0u);
    Q9LogTestSetSink(nullptr, nullptr);
    tq4base::DestroyLogs();
    Q9LogTestReset();
    // The writer's buffer-full exception has an empty message.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "0 XMLWriter: Exception: "), 2) << ::testing::PrintToString(lines);

    // With the normal capacity the same report is written whole.
    report.SetWriterCapacity(CReportXML::WriterCapacity);
    report.Save();
    // 1000 points in two arrays come to more than 40000 bytes.
    EXPECT_GT(fs::file_size(options), 1000u * 40u);
}

TEST_F(ReportSave, ProcessWideReportsAreOneObjectEachAndResetToTheirLoadState)
{
    // Each getter returns the same object on every call.
    EXPECT_EQ(&GetOptionRiskReport(), &GetOptionRiskReport());
    EXPECT_EQ(&GetRisksReport(), &GetRisksReport());
    EXPECT_EQ(&GetPartRiskReport(), &GetPartRiskReport());

    GetOptionRiskReport().SetFileName("a.xml");
    AddPoints(GetOptionRiskReport(), "OPT", 1);
    GetOptionRiskReport().SetWriterCapacity(1);
    GetRisksReport().SetFileName("b.xml");
    GetRisksReport().futures["F"];
    GetPartRiskReport().SetFileName("c.xml");
    GetPartRiskReport().FindOrAddRecord("C", 1);

    // ResetReports drops the names, the data and the changed writer capacity.
    ResetReports();
    EXPECT_FALSE(GetOptionRiskReport().IsEnabled());
    EXPECT_FALSE(GetRisksReport().IsEnabled());
    EXPECT_FALSE(GetPartRiskReport().IsEnabled());
    EXPECT_TRUE(GetOptionRiskReport().GetOptions().empty());
    EXPECT_TRUE(GetRisksReport().futures.empty());
    EXPECT_TRUE(GetPartRiskReport().GetSection(1).empty());
    EXPECT_EQ(GetOptionRiskReport().GetWriterCapacity(), CReportXML::WriterCapacity);
}

} // namespace
