// The integration guide's tables of the CSV exports against an export: a
// session of a market and a book whose values tell its fields apart writes
// the six files, and each line of each file is, field for field, the row
// the guide's table of that file gives (its columns in the guide's order,
// named by the record field each comes from), with no header line before
// the first row.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/com/KavelFixture.h"

namespace csv_export
{

using kavel_test::Bstr;

// A market of one instrument of each kind whose values differ where the
// export writes them side by side.
const char kMarketXml[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
    "<Instruments>\n"
    "  <BaseContract Code=\"BCX\" CodeMCS=\"GRPX\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"7\" Is_pct=\"0\" "
    "Rate=\"0.125\" CurrVolat=\"9.75\" MSPType=\"0\" CurrencyRateCurvatureRadius=\"0.5\" "
    "ShortOptionMinimumCharge=\"11.5\" EdgeCoeff=\"0.375\"/>\n"
    "  <Futures Code=\"FX\" Isin=\"1\" CodeBC=\"BCX\" Limit=\"5\" CalcFutPrice=\"100\" SpreadAspect=\"2\" "
    "MinStepPrice=\"2.5\" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep=\"0.5\" Spot=\"0\" "
    "RealCalcPrice=\"101\" SubRisk=\"1\" Lot=\"10\"/>\n"
    "  <VirtFutures Code=\"VFX\" CodeRF=\"FX\" NetPositive=\"1\" VolatRange=\"0.5\" SqrtT=\"0.25\" "
    "MaxAddRisk=\"1000\" A=\"20\" B=\"2\" C=\"3\" D=\"4\" E=\"1.5\" S=\"0.125\" "
    "ExpiredDate=\"2025/06/18/18/50/00/000\" Days_to_exp=\"43\" UseNullVolat=\"1\" FuturesType=\"0\"/>\n"
    "  <Option Code=\"OX\" Isin=\"2\" CodeVF=\"VFX\" Strike=\"100\" OptType=\"2\" CalcOptPrice=\"4\"/>\n"
    "</Instruments>\n";

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The guide's tables of the section "The CSV exports": for each file, its
// tables in the guide's order, each the fields of its columns in order ("—"
// for a column of no field), and in intros the paragraph before each table,
// its lines joined by blanks. A column numbered out of order is noted in
// faults.
std::map<std::string, std::vector<std::vector<std::string>>> GuideTables(
    const std::string& guide, std::map<std::string, std::vector<std::string>>& intros, std::vector<std::string>& faults)
{
    std::map<std::string, std::vector<std::vector<std::string>>> tables;
    static const std::regex row(R"(^\| (\d+) \| ([^|]*) \| .* \|$)");
    std::istringstream in(guide);
    bool inSection = false;
    std::string file;
    std::string paragraph;
    bool ended = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## The CSV exports";
        if (!inSection)
            continue;
        if (line.empty())
            ended = true;
        else if (line.rfind("|", 0) != 0)
        {
            if (ended)
                paragraph.clear();
            ended = false;
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
        const size_t name = line.find(".csv`");
        if (line.rfind("`", 0) == 0 && name != std::string::npos)
            file = line.substr(1, name + 3);
        if (line.rfind("| column | field |", 0) == 0 && !file.empty())
        {
            tables[file].emplace_back();
            intros[file].push_back(paragraph);
        }
        std::smatch m;
        if (!file.empty() && !tables[file].empty() && std::regex_match(line, m, row))
        {
            std::vector<std::string>& columns = tables[file].back();
            if (std::stoul(m[1].str()) != columns.size() + 1)
                faults.push_back(file + ": column " + m[1].str() + " after " + std::to_string(columns.size()));
            std::string field = m[2].str();
            field.erase(std::remove(field.begin(), field.end(), '`'), field.end());
            columns.push_back(field);
        }
    }
    return tables;
}

// A file's lines, each without its "\r\n"; a last line without one is noted.
std::vector<std::string> Lines(const std::string& text, bool& ended)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    ended = start == text.size();
    if (!ended)
        lines.push_back(text.substr(start));
    return lines;
}

// A line's fields: the texts between its ';'s, an empty one after a last ';'.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = line.find(';', start)) != std::string::npos; start = end + 1)
        fields.push_back(line.substr(start, end - start));
    fields.push_back(line.substr(start));
    return fields;
}

class CsvExportTest : public kavel_test::KavelTest
{
};

TEST_F(CsvExportTest, EachLineOfAnExportIsTheRowTheGuidesTableGives)
{
    std::vector<std::string> faults;
    std::map<std::string, std::vector<std::string>> intros;
    const auto tables = GuideTables(ReadText(INTEGRATING_MD), intros, faults);
    EXPECT_TRUE(faults.empty()) << faults.front();

    router.SetInstruments(kMarketXml);
    OpenMarket();
    ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("F1")), S_OK) << Error();
    ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "F1")), S_OK) << Error();
    ASSERT_EQ(AddPosition("C1", "FX", 7, "123.5"), S_OK) << Error();
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    LONGLONG number = 0;
    ASSERT_EQ(AddOrder("F1", "C1", "FX", 2, 3, "121", &number), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK) << Error();
    // An order at a new level, with no transaction and no CalcGO: its
    // change is pending, and its level's row holds 0 until it is applied.
    ASSERT_EQ(AddOrder("F1", "C1", "FX", 1, 4, "122", &number), S_OK) << Error();
    const std::string folder = dir.File("");
    LONG result = 0;
    ASSERT_EQ(kavel->ExportToCSV(Bstr(folder.c_str()), &result), S_OK) << Error();
    ASSERT_EQ(result, 1);

    // Each file's rows in order: the guide's table of the file that gives
    // the row (0 the first), and the row's value of each field; "*" a value
    // the pre-calculation computed, any number.
    struct SRow
    {
        size_t table;
        std::map<std::string, std::string> values;
        std::string said = ""; // what the paragraph before its table says of such a row
    };
    const std::vector<std::pair<std::string, std::vector<SRow>>> files = {
        {"bc.csv",
         {{0,
           {{"Code", "BCX"},
            {"CodeMCS", "GRPX"},
            {"VolatNum", "3"},
            {"PointsNum", "5"},
            {"CurrVolat", "9"},
            {"Rate", "0.125000"},
            {"SubRiskStep", "7.000000"},
            {"Is_pct", "0"},
            {"IsUSDContract", "0"},
            {"USDRateCurvatureRadius", "0.500000"},
            {"ShortOptionMinimumCharge", "11.500000"},
            {"EdgeCoeff", "0.375000"}}}}},
        {"vf.csv",
         {{0,
           {{"Code", "VFX"},
            {"CodeRF", "FX"},
            {"NetPositive", "1"},
            {"SqrtT", "0.250000"},
            {"VolatRange", "0.500000"},
            {"A", "20.000000"},
            {"B", "2.000000"},
            {"C", "3.000000"},
            {"D", "4.000000"},
            {"E", "1.500000"},
            {"S", "0.125000"},
            {"ExpiredDate", "18-06-2025"},
            {"FuturesType", "0"},
            {"MaxAddRisk", "1000.000000"},
            {"MinStepPrice", "2.500000"},
            {"UseNullVolat", "1"}}}}},
        {"f.csv",
         {{0,
           {{"Code", "FX"},
            {"Spot", " "},
            {"CodeBC", "BCX"},
            {"Limit", "5.000000"},
            {"CalcFutPrice", "100.000000"},
            {"SpreadAspect", "2"},
            {"MinStepPrice", "2.500000"},
            {"MinStep", "0.500000"},
            {"ExpiredDate", "19-06-2025"},
            {"BaseGO", "*"},
            {"RealCalcPrice", "101.000000"},
            {"SubRisk", "1"},
            {"Lot", "10"}}}}},
        {"opt.csv",
         {{0,
           {{"Code", "OX"},
            {"CodeVF", "VFX"},
            {"Strike", "100.000000"},
            {"OptType", "Call"},
            {"SynthBaseGO", "*"},
            {"CalcOptPrice", "4.000000"}}}}},
        {"clients.csv",
         {{0, {{"Code", "F1"}, {"No_FutDiscount", "1"}}}, {0, {{"Code", "C1"}, {"No_FutDiscount", "1"}}}}},
        {"positions.csv",
         {{0, {{"Code", "C1"}, {"Instr", "FX"}, {"1", "1"}, {"Quantity", "7"}, {"WAPrice", "123.500000"}}},
          {1, {{"Client", "C1"}, {"Instr", "FX"}, {"0", "0"}, {"Quantity", "-3"}, {"Price", "121.000000"}, {"—", ""}}},
          {1,
           {{"Client", "C1"}, {"Instr", "FX"}, {"0", "0"}, {"Quantity", "0"}, {"Price", "122.000000"}, {"—", ""}},
           "the first order at a new level makes a row of quantity 0 at once"}}},
    };
    static const std::regex computed(R"(-?[0-9]+\.[0-9]{6})");
    ASSERT_EQ(tables.size(), files.size()) << "the guide's tables of the CSV exports";
    for (const auto& [name, rows] : files)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(tables.count(name), 1u) << "the guide has no table of " << name;
        const std::vector<std::vector<std::string>>& documented = tables.at(name);
        bool ended = false;
        const std::vector<std::string> lines = Lines(ReadText(folder + name), ended);
        EXPECT_TRUE(ended) << "the last line has no \\r\\n";
        ASSERT_EQ(lines.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
            ASSERT_LT(rows[i].table, documented.size()) << "the guide's tables of the file";
            const std::vector<std::string>& columns = documented[rows[i].table];
            if (!rows[i].said.empty())
            {
                EXPECT_NE(intros.at(name)[rows[i].table].find(rows[i].said), std::string::npos)
                    << "the guide does not say of the row: " << rows[i].said;
            }
            const std::vector<std::string> fields = Fields(lines[i]);
            EXPECT_EQ(fields.size(), columns.size()) << "the guide's table has another number of columns";
            for (size_t c = 0; c < columns.size() && c < fields.size(); ++c)
            {
                const auto value = rows[i].values.find(columns[c]);
                if (value == rows[i].values.end())
                    ADD_FAILURE() << "column " << c + 1 << ", field " << columns[c] << ", is no field of the row";
                else if (value->second == "*")
                    EXPECT_TRUE(std::regex_match(fields[c], computed)) << "column " << c + 1 << ": " << fields[c];
                else
                    EXPECT_EQ(fields[c], value->second) << "column " << c + 1 << ", field " << columns[c];
            }
        }
    }
}

} // namespace csv_export
