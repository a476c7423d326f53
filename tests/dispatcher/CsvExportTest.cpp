// The CSV export through the holder: the six files byte for byte, the
// folder forms, and the stop at the first file that cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "StoredMarket.h"
#include "tests/support/CommaLocale.h"

namespace
{

using dispatcher_test::Dec;
using dispatcher_test::StoredMarketTest;

// The six file names in the order the export writes them: the stop tests find bc, vf and f made,
// opt failing, and clients and positions untouched, which holds only for this order.
const char* const kFiles[] = {"bc.csv", "vf.csv", "f.csv", "opt.csv", "clients.csv", "positions.csv"};

// Reads the file in binary so the CRLF line ends reach the comparison unchanged; a file that
// cannot be opened yields no bytes and compares as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when stat finds anything at the path, so a folder named like a file also counts; stat
// follows a symbolic link to its target.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Only day, month and year are set; the export writes them as dd-mm-yyyy, so Date(5, 3, 2025)
// comes out as 05-03-2025 in vf.csv.
CQ9DateTime Date(unsigned day, unsigned month, unsigned year)
{
    CQ9DateTime date;
    date.day = static_cast<uint8_t>(day);
    date.month = static_cast<uint8_t>(month);
    date.year = static_cast<uint16_t>(year);
    return date;
}

class CsvExportTest : public StoredMarketTest
{
protected:
    // Rows that exercise every column form.
    void StoreExportMarket()
    {
        // BC1 fills every optional column: CurrVolat 12.9 is written 12, Rate 0.250000, Is_pct -1,
        // IsUSDContract 1, 2.500000 and 0.125000; BC2 keeps the record's defaults and has no
        // CodeMCS, so its second column is empty and its CurrVolat -0.5 is written 0.
        SBaseContractStruct bc = dispatcher_test::BaseContractRecord("BC1", "MCS1");
        BCDAssign(bc.CurrVolat, Dec(12.9));
        BCDAssign(bc.Rate, Dec(0.25));
        bc.Is_pct = -1;
        bc.IsUSDContract = 1;
        bc.USDRateCurvatureRadius = 2.5;
        bc.ShortOptionMinimumCharge = 0.125;
        StoreBaseContract(bc);
        bc = dispatcher_test::BaseContractRecord("BC2");
        BCDAssign(bc.CurrVolat, Dec(-0.5));
        StoreBaseContract(bc);

        // The three futures differ in Spot so the second column of f.csv shows each form it takes:
        // 3 is written MainSpot, 1 Spot and 2 a single space.
        SFuturesStruct f = dispatcher_test::FuturesRecord("F1", "BC1");
        f.Isin = 1;
        f.Spot = 3;
        f.SpreadAspect = 2;
        f.MinStepPrice = 1.5;
        f.MinStep = 0.5;
        f.ExpiredDate = Date(15, 12, 2024);
        BCDAssign(f.BaseGO, Dec(1234.56));
        BCDAssign(f.RealCalcPrice, Dec(101.25));
        f.SubRisk = 1;
        f.Lot = 10;
        StoreFutures(f);
        f = dispatcher_test::FuturesRecord("F2", "BC2");
        f.Isin = 3;
        f.Spot = 1;
        StoreFutures(f);
        f = dispatcher_test::FuturesRecord("F3", "BC2");
        f.Isin = 4;
        f.Spot = 2;
        StoreFutures(f);

        // VF1 sets the columns VF2 leaves at the record's defaults; VF2 names a futures that does
        // not exist and still gets its row, with NOFUT as stored and 0.0 where VF1 has 1.500000.
        SVirtFuturesStruct vf = dispatcher_test::VirtFuturesRecord("VF1", "F1");
        vf.NetPositive = 2;
        vf.VolatRange = 0.25;
        vf.B = 1.5;
        vf.C = -2;
        vf.S = 0.001;
        vf.ExpiredDate = Date(5, 3, 2025);
        vf.FuturesType = 1;
        vf.UseNullVolat = 1;
        StoreVirtFutures(vf);
        StoreVirtFutures(dispatcher_test::VirtFuturesRecord("VF2", "NOFUT"));

        // OptType 2 is written Call, while 1 and 0 are both written Put; only C1 sets SynthBaseGO,
        // so P1 and X0 write 0.000000 in that column.
        SOptionStruct o = dispatcher_test::OptionRecord("C1", "VF1");
        o.Isin = 2;
        BCDAssign(o.SynthBaseGO, Dec(12.5));
        StoreOption(o);
        o = dispatcher_test::OptionRecord("P1", "VF1", 95.5, 1);
        o.Isin = 5;
        StoreOption(o);
        o = dispatcher_test::OptionRecord("X0", "VF1", 90, 0);
        o.Isin = 6;
        StoreOption(o);

        // Setting NoFutDiscount on CL1 turns its clients.csv column to 0; every other client, set
        // or not, is written with 1, as the folder test shows for an unchanged book.
        StoreParticipants();
        CPart client(Factory());
        ASSERT_TRUE(client.FindByID(cl1));
        client.SetNoFutDiscount(1);
        client.Update(IDXPart_ID_U);
        // Stored text goes out byte for byte (windows-1251 here).
        SPartStruct cyrillic = dispatcher_test::ClientRecord("\xCA\xCB"
                                                             "3",
                                                             "FIRM");
        StorePart(cyrillic);

        // positions.csv lists the position rows first, with 1 in the third column, then the
        // calc-order rows with 0 and a trailing semicolon; the calc orders find their instruments
        // by Isin, 1 being F1 and 2 being C1.
        StorePosition("CL1", cl1, "F1", 1, 2, 99.5);
        StorePosition("CL2", cl2, "C1", 2, -1, 4);
        StoreCalcOrder(cl1, 1, 1, 99.5, 5);
        StoreCalcOrder(cl2, 2, 2, 4.25, 3);
    }

    // Makes a subfolder of the test's own folder; mkdir's result is ignored, so a folder that
    // already exists is reused as it is.
    std::string Folder(const std::string& name)
    {
        const std::string path = dir.File(name);
        ::mkdir(path.c_str(), 0700);
        return path;
    }
};

TEST_F(CsvExportTest, TheSixFilesByteForByte)
{
    Create();
    StoreExportMarket();
    const std::string out = Folder("out");
    // On failure the holder's last error is printed, so a broken export shows why before any file
    // comparison runs.
    ASSERT_TRUE(holder.ExportToCSV(out.c_str())) << holder.m_lastError;

    EXPECT_EQ(ReadFile(out + "/bc.csv"), "BC1;MCS1;3;5;12;0.250000;3.000000;-1;1;2.500000;0.125000;1.000000\r\n"
                                         "BC2;;3;5;0;0.000000;3.000000;0;0;0.000000;0.000000;1.000000\r\n");
    EXPECT_EQ(ReadFile(out + "/vf.csv"),
              "VF1;F1;1;0.500000;0.250000;20.000000;1.500000;-2.000000;0.000000;1.000000;0.001000;05-03-2025;1;"
              "1000.000000;1.500000;1\r\n"
              "VF2;NOFUT;0;0.500000;0.500000;20.000000;0.000000;0.000000;0.000000;1.000000;0.000000;00-00-0000;0;"
              "1000.000000;0.0;0\r\n");
    EXPECT_EQ(ReadFile(out + "/f.csv"),
              "F1;MainSpot;BC1;5.000000;100.000000;2;1.500000;0.500000;15-12-2024;1234.560000;101.250000;1;10\r\n"
              "F2;Spot;BC2;5.000000;100.000000;0;1.000000;1.000000;00-00-0000;0.000000;100.000000;0;1\r\n"
              "F3; ;BC2;5.000000;100.000000;0;1.000000;1.000000;00-00-0000;0.000000;100.000000;0;1\r\n");
    EXPECT_EQ(ReadFile(out + "/opt.csv"), "C1;VF1;100.000000;Call;12.500000;4.000000\r\n"
                                          "P1;VF1;95.500000;Put;0.000000;4.000000\r\n"
                                          "X0;VF1;90.000000;Put;0.000000;4.000000\r\n");
    EXPECT_EQ(ReadFile(out + "/clients.csv"), "FIRM;1\r\n"
                                              "CL1;0\r\n"
                                              "CL2;1\r\n"
                                              "\xCA\xCB"
                                              "3;1\r\n");
    EXPECT_EQ(ReadFile(out + "/positions.csv"), "CL1;F1;1;2;99.500000\r\n"
                                                "CL2;C1;1;-1;4.000000\r\n"
                                                "CL1;F1;0;5;99.500000;\r\n"
                                                "CL2;C1;0;-3;4.250000;\r\n");
}

TEST_F(CsvExportTest, ACommaDecimalLocaleChangesNoByte)
{
    Create();
    StoreExportMarket();
    const std::string plain = Folder("plain");
    ASSERT_TRUE(holder.ExportToCSV(plain.c_str())) << holder.m_lastError;

    const std::string comma = Folder("comma");
    {
        CommaLocale locale;
        if (!locale.Active())
            GTEST_SKIP() << locale.Why();
        ASSERT_TRUE(holder.ExportToCSV(comma.c_str())) << holder.m_lastError;
    }
    for (const char* file : kFiles)
        EXPECT_EQ(ReadFile(comma + "/" + file), ReadFile(plain + "/" + file)) << file;
    // Equal files alone would also pass if both exports wrote commas; this checks that the
    // comma-locale export still writes a point.
    EXPECT_NE(ReadFile(comma + "/f.csv").find("100.000000;"), std::string::npos);
}

TEST_F(CsvExportTest, DoublesAreWrittenAsPrintfWritesThemInTheCLocale)
{
    // Every double column is "%f": the bytes must be those of printf in the
    // "C" locale for every value: rounding of ties at the sixth digit,
    // negative zero, values that round to a negative zero, the extremes, NaN
    // and infinities with their signs.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const double values[] = {
        0.0,        -0.0,     std::nan(""),      -std::nan(""), HUGE_VAL,       -HUGE_VAL,
        DBL_MAX,    -DBL_MAX, DBL_MIN,           -DBL_TRUE_MIN,
        0.0078125,  // 1/128: a tie at the sixth digit, kept even
        0.0234375,  // 3/128: a tie, rounded up to even
        -0.0078125, // the same below zero
        0.5e-6,     -0.5e-6,
        -1e-7, // rounds to a negative zero
        2.5,        0.1,      1.0 / 3,           -2.0 / 3,      999999.9999995, 4503599627370495.5,
        1e22,       1e23,     123456789.1234565, -98765.4321,
    };
    Create();
    std::string expected;
    int n = 0;
    for (const double v : values)
    {
        // Each value goes into all nine double fields of its own virtual futures; the codes V1, V2
        // and so on keep the rows in the order they are stored.
        SVirtFuturesStruct vf = dispatcher_test::VirtFuturesRecord("V" + std::to_string(++n), "NOFUT");
        vf.SqrtT = vf.VolatRange = vf.A = vf.B = vf.C = vf.D = vf.E = vf.S = vf.MaxAddRisk = v;
        StoreVirtFutures(vf);

        char text[400];
        // The buffer must hold the longest text: -DBL_MAX prints a sign, 309 digits, ".000000" and
        // the semicolon, 318 bytes, well under 400.
        ASSERT_LT(std::snprintf(text, sizeof text, "%f;", v), int(sizeof text));
        std::string fields;
        // Eight of the nine fields come before the date and FuturesType columns; the ninth,
        // MaxAddRisk, follows them, so the same text is added once more below.
        for (int i = 0; i < 8; ++i)
            fields += text;
        expected += "V" + std::to_string(n) + ";NOFUT;0;" + fields + "00-00-0000;0;" + text + "0.0;0\r\n";
    }
    const std::string out = Folder("out");
    ASSERT_TRUE(holder.ExportToCSV(out.c_str())) << holder.m_lastError;
    EXPECT_EQ(ReadFile(out + "/vf.csv"), expected);
}

TEST_F(CsvExportTest, CurrVolatIsTruncatedIntoTheIntegerRange)
{
    Create();
    struct Case
    {
        const char* code;
        double value; // NaN: a NaN decimal
        const char* written;
    };
    // Values are truncated toward zero, so 12.9 gives 12 and -12.9 gives -12; a NaN decimal gives
    // 0, and values beyond int clamp to 2147483647 and -2147483648.
    const Case cases[] = {
        {"UP", 12.9, "12"},
        {"DOWN", -12.9, "-12"},
        {"NAN", std::nan(""), "0"},
        {"HUGE", 99999999999.0, "2147483647"},
        {"TINY", -99999999999.0, "-2147483648"},
    };
    std::string expected;
    for (const Case& c : cases)
    {
        SBaseContractStruct bc = dispatcher_test::BaseContractRecord(c.code);
        if (std::isnan(c.value))
            BCDSetNaN(bc.CurrVolat);
        else
            BCDAssign(bc.CurrVolat, Dec(c.value));
        StoreBaseContract(bc);
        // Every other column comes from BaseContractRecord's defaults, so only the code and the
        // CurrVolat column differ between rows.
        expected +=
            std::string(c.code) + ";;3;5;" + c.written + ";0.000000;3.000000;0;0;0.000000;0.000000;1.000000\r\n";
    }
    const std::string out = Folder("out");
    ASSERT_TRUE(holder.ExportToCSV(out.c_str())) << holder.m_lastError;
    EXPECT_EQ(ReadFile(out + "/bc.csv"), expected);
}

TEST_F(CsvExportTest, FolderFormsAndTheWorkingDirectory)
{
    Create();
    StoreParticipants();
    const std::string out = Folder("out");
    // Without, with a slash, with a backslash: the same six paths.
    for (const std::string& folder : {out, out + "/", out + "\\"})
    {
        // The files are removed before each form, so finding them afterwards proves this pass made
        // them.
        for (const char* file : kFiles)
            std::remove((out + "/" + file).c_str());
        ASSERT_TRUE(holder.ExportToCSV(folder.c_str())) << folder;
        for (const char* file : kFiles)
            EXPECT_TRUE(Exists(out + "/" + file)) << folder << " " << file;
        // StoreParticipants gives FIRM, CL1 and CL2; with no NoFutDiscount set, each of them is
        // written with 1.
        EXPECT_EQ(ReadFile(out + "/clients.csv"), "FIRM;1\r\nCL1;1\r\nCL2;1\r\n");
        // An empty table still makes its file, empty.
        EXPECT_EQ(ReadFile(out + "/bc.csv"), "");
    }

    // A null or empty folder: the working directory.
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    for (const char* folder : {static_cast<const char*>(nullptr), ""})
    {
        // Each form gets its own folder, so files made by one pass cannot satisfy the other pass's
        // checks.
        const std::string here = Folder(folder ? "empty" : "null");
        // chdir changes the whole process's working directory; the directory saved by getcwd is
        // restored after the loop and its buffer freed.
        ASSERT_EQ(::chdir(here.c_str()), 0);
        EXPECT_TRUE(holder.ExportToCSV(folder));
        for (const char* file : kFiles)
            EXPECT_TRUE(Exists(here + "/" + file)) << file;
    }
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
}

TEST_F(CsvExportTest, TheExportStopsAtTheFirstFileThatCannotBeOpened)
{
    Create();
    StoreParticipants();
    const std::string out = Folder("out");
    // A folder named opt.csv cannot be opened as a file, not even by root.
    ::mkdir((out + "/opt.csv").c_str(), 0700);
    // clients.csv is filled beforehand, so its unchanged text proves the export never opened it
    // after opt.csv failed.
    std::ofstream(out + "/clients.csv", std::ios::binary) << "earlier";

    EXPECT_FALSE(holder.ExportToCSV(out.c_str()));
    EXPECT_TRUE(Exists(out + "/bc.csv"));
    EXPECT_TRUE(Exists(out + "/vf.csv"));
    EXPECT_TRUE(Exists(out + "/f.csv"));
    EXPECT_EQ(ReadFile(out + "/clients.csv"), "earlier");
    EXPECT_FALSE(Exists(out + "/positions.csv"));
    // The line names the file and why.
    EXPECT_EQ(OwnLogTexts(2), std::vector<std::string>{"Exporting the Options to CSV file failed: " + out +
                                                       "/opt.csv cannot be opened (" + std::strerror(EISDIR) + ")"});
}

TEST_F(CsvExportTest, APathThatDoesNotFitTheBufferFailsItsWriter)
{
    Create();
    StoreParticipants();
    // A folder of 250 characters: "opt.csv" makes a path of 258 characters,
    // "clients.csv" one of 262, more than the 259 a path may have.
    const std::string base = dir.Path() + "/";
    // The base must leave room for at least one 'd', so the folder name computed below has a
    // positive length.
    ASSERT_LT(base.size(), 200u);
    // The name is as long as needed for the folder's full path to be exactly 250 characters,
    // whatever the temporary folder's own length.
    const std::string out = Folder(std::string(250 - base.size(), 'd'));
    ASSERT_EQ(out.size(), 250u);

    EXPECT_FALSE(holder.ExportToCSV(out.c_str()));
    // opt.csv's 258 characters fit, so it is written before clients.csv's 262 characters fail.
    EXPECT_TRUE(Exists(out + "/opt.csv"));
    EXPECT_EQ(OwnLogTexts(2), std::vector<std::string>{"Exporting the Parts to CSV file failed: " + out +
                                                       "/clients.csv is a path of more than 259 characters"});
}

TEST_F(CsvExportTest, RowsThatCannotBeWrittenFailTheWriter)
{
    Create();
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    const std::string out = Folder("out");
    // Every write to /dev/full fails for want of space.
    ASSERT_EQ(::symlink("/dev/full", (out + "/bc.csv").c_str()), 0);

    EXPECT_FALSE(holder.ExportToCSV(out.c_str()));
    // The export ended at bc.csv, the first file, so no later file was ever created.
    EXPECT_FALSE(Exists(out + "/vf.csv"));
    EXPECT_EQ(OwnLogTexts(2), std::vector<std::string>{"Exporting the BaseContracts to CSV file failed: " + out +
                                                       "/bc.csv cannot be written (" + std::strerror(ENOSPC) + ")"});
}

TEST_F(CsvExportTest, AFailureWhileWritingKeepsTheRowsWrittenAndEndsTheExport)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 2);
    StoreCalcOrder(cl1, 1, 99, 100, 1); // no instrument has Isin 99
    const std::string out = Folder("out");

    EXPECT_FALSE(holder.ExportToCSV(out.c_str()));
    // The writer's own error reaches the holder as its last error and code, in place of a message
    // about the file.
    EXPECT_EQ(holder.m_lastError, "Instrument [99] is absent.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
    // Rows are written whole: the row of the calc-order never started.
    EXPECT_EQ(ReadFile(out + "/positions.csv"), "CL1;F1;1;2;100.000000\r\n");
}

} // namespace
