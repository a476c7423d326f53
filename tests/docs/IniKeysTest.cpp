// The table of ini keys in docs/INTEGRATING.md against the keys the system
// reads. A whole session runs through the main object (Init, the market
// loaded and pre-calculated, a calculation, DeInit) while the platform's two
// ini readers, the ini service and the profile functions, record every key
// they are asked for, whether the file holds it or not. Each key asked must
// be a row of the table and each row a key asked, so a key the code starts
// or stops reading fails the test until the guide says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/q9sys/Q9Ini.h"
#include "platform/win32/Profile.h"
#include "storage/SchemeDescriptors.h"
#include "tests/com/KavelFixture.h"

namespace
{

// A key as the table names it: the file ("main", the ini given to Init, or
// "log", the one [log] mainlog names), the section ("" before the first one)
// and the key.
using Key = std::tuple<std::string, std::string, std::string>;

std::string Show(const Key& k)
{
    return std::get<0>(k) + " [" + std::get<1>(k) + "] " + std::get<2>(k);
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The cells of a table row "| a | b | c |", trimmed.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');)
    {
        const size_t b = cell.find_first_not_of(' ');
        const size_t e = cell.find_last_not_of(' ');
        cells.push_back(b == std::string::npos ? std::string() : cell.substr(b, e - b + 1));
    }
    return cells;
}

// The text between the first pair of backticks of a cell, or "".
std::string Quoted(const std::string& cell)
{
    const size_t b = cell.find('`');
    const size_t e = b == std::string::npos ? b : cell.find('`', b + 1);
    return e == std::string::npos ? std::string() : cell.substr(b + 1, e - b - 1);
}

using StorageTypes = std::map<std::string, std::pair<std::string, std::string>>; // table -> cache, isamsm

struct SGuide
{
    std::vector<Key> rows;   // the key table, "<table>" standing for every table name
    StorageTypes tableTypes; // the table of storage settings
};

// The cache type and the shared-memory type of a table's entries.
std::pair<std::string, std::string> TypesOf(const SchemeEntry* e)
{
    std::pair<std::string, std::string> types;
    for (; e->key || e->value; ++e)
    {
        if (e->key && std::string(e->key) == "cache_type")
            types.first = e->value;
        else if (e->key && std::string(e->key) == "isamsm_type")
            types.second = e->value;
    }
    return types;
}

// Every table's storage types as the schemes hold them now.
StorageTypes SchemesStorageTypes()
{
    StorageTypes types;
    for (const SchemeDescriptor* d : {GetMainSchemeDescriptor(), GetEx1SchemeDescriptor()})
        for (const SchemeSection* s = d->sections; s->name; ++s)
        {
            const std::string name = s->name;
            if (name.rfind("table:", 0) == 0)
                types[name.substr(name.rfind(':') + 1)] = TypesOf(s->entries);
        }
    types["REPOOrder"] = TypesOf(GetREPOOrderDescription());
    return types;
}

SGuide ReadGuide(const std::string& text)
{
    SGuide guide;
    std::istringstream lines(text);
    bool inStorageTable = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("#", 0) == 0)
            inStorageTable = line.find("Storage settings of the tables") != std::string::npos;
        if (line.rfind("| ", 0) != 0)
            continue;
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() >= 6 && (cells[0] == "main" || cells[0] == "log"))
        {
            const std::string section = Quoted(cells[1]);
            EXPECT_TRUE(section.empty() ? cells[1] == "—" : section.front() == '[' && section.back() == ']') << line;
            guide.rows.emplace_back(cells[0], section.empty() ? section : section.substr(1, section.size() - 2),
                                    Quoted(cells[2]));
        }
        else if (inStorageTable && cells.size() >= 3 && !Quoted(cells[0]).empty())
            guide.tableTypes[Quoted(cells[0])] = {cells[1], cells[2]};
    }
    return guide;
}

class IniKeysTest : public kavel_test::KavelTest
{
protected:
    void TearDown() override
    {
        Q9ProfileTestRecordKeys(nullptr, nullptr);
        Q9IniTestRecordKeys(nullptr, nullptr);
        KavelTest::TearDown();
    }

    static void Record(void* context, const char* file, const char* section, const char* key)
    {
        static_cast<IniKeysTest*>(context)->m_asked.emplace_back(file, section, key);
    }

    std::vector<std::tuple<std::string, std::string, std::string>> m_asked; // file path, section, key
};

TEST_F(IniKeysTest, TheGuideListsEveryKeyTheSystemReads)
{
    const SGuide guide = ReadGuide(ReadText(INTEGRATING_MD));
    ASSERT_FALSE(guide.rows.empty()) << "no key table in " INTEGRATING_MD;
    ASSERT_FALSE(guide.tableTypes.empty()) << "no table of storage settings in " INTEGRATING_MD;
    std::set<std::string> tableNames;
    for (const auto& entry : guide.tableTypes)
        tableNames.insert(entry.first);
    // The defaults the guide gives are the tables' own (the fixture restored
    // them).
    EXPECT_EQ(guide.tableTypes, SchemesStorageTypes());
    const std::set<Key> documented(guide.rows.begin(), guide.rows.end());
    EXPECT_EQ(documented.size(), guide.rows.size()) << "a key is listed twice";

    // The session, from a process state in which nothing is open yet.
    Q9IniTestRecordKeys(&IniKeysTest::Record, this);
    Q9ProfileTestRecordKeys(&IniKeysTest::Record, this);
    ASSERT_EQ(InitKavel(), S_OK) << comtest::TakeErrorDescription();
    ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << comtest::TakeErrorDescription();
    ASSERT_EQ(kavel->PreCalcBCAll(), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("F1")), S_OK);
    ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "F1")), S_OK);
    LONGLONG ordNum = 0;
    ASSERT_EQ(AddOrder("F1", "C1", "F1", 1, 3, "100", &ordNum), S_OK);
    ASSERT_EQ(kavel->CalcGO(comtest::Bstr("C1"), comtest::Bstr("F1")), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->DeInit(), S_OK);
    Q9ProfileTestRecordKeys(nullptr, nullptr);
    Q9IniTestRecordKeys(nullptr, nullptr);

    // What was asked, by the file's part in the session.
    const auto same = [](const std::string& a, const std::string& b) {
        std::error_code ec;
        return std::filesystem::equivalent(a, b, ec);
    };
    std::set<Key> asked;
    std::map<std::string, std::set<std::string>> tableKeys; // section -> keys, of the sections of table names
    for (const auto& [file, section, key] : m_asked)
    {
        const std::string part = same(file, kavelIni) ? "main" : same(file, dir.File("log.ini")) ? "log" : "";
        ASSERT_FALSE(part.empty()) << "a key of another file: " << file << " [" << section << "] " << key;
        asked.emplace(part, section, key);
    }
    ASSERT_FALSE(asked.empty());

    // Every key asked is in the guide: as itself, or as one of the table
    // names of a "<table>" row.
    for (const Key& k : asked)
    {
        const Key perTable{std::get<0>(k), std::get<1>(k), "<table>"};
        if (documented.count(perTable))
        {
            EXPECT_EQ(tableNames.count(std::get<2>(k)), 1u) << Show(k) << " is not in the table of storage settings";
            tableKeys[std::get<1>(k)].insert(std::get<2>(k));
        }
        else
            EXPECT_EQ(documented.count(k), 1u) << Show(k) << " is read but not in " INTEGRATING_MD;
    }
    // Every row of the guide is a key asked, and a "<table>" row stands for
    // every table name the guide lists.
    for (const Key& k : documented)
    {
        if (std::get<2>(k) == "<table>")
            EXPECT_EQ(tableKeys[std::get<1>(k)], tableNames) << Show(k);
        else
            EXPECT_EQ(asked.count(k), 1u) << Show(k) << " is in " INTEGRATING_MD " but never read";
    }
}

} // namespace
