// docs/API.md against the typed header include/tq4ls/Kavel.h, both read as
// text: every member the reference lists has exactly the parameters the
// header declares (types and names, the result included), and every member
// the header declares is in the reference. A host copies its declarations
// from the reference; a type spelled otherwise than in the header (`long`
// for `LONG`, `int64` for `LONGLONG`) does not compile against it. The
// integration guide's fields that a value object gives back are properties
// the reference lists.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DocText.h"

namespace api_reference
{

// The parameters of a member, each "TYPE NAME".
using Params = std::vector<std::string>;
// Interface -> vtable member (get_X, put_X, a method's name) -> parameters.
using Members = std::map<std::string, std::map<std::string, Params>>;

std::string ReadText(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The members of every interface the header declares.
Members HeaderMembers(const std::string& text)
{
    Members members;
    const std::regex structLine(R"(^struct (\w+) : public IDispatch$)");
    const std::regex method(R"(^    STDMETHOD\((\w+)\)\((.*)\) = 0;$)");
    std::istringstream in(text);
    std::string current;
    for (std::string line; std::getline(in, line);)
    {
        std::smatch m;
        if (std::regex_match(line, m, structLine))
            current = m[1];
        else if (line == "};")
            current.clear();
        else if (!current.empty() && std::regex_match(line, m, method))
        {
            Params params;
            std::istringstream list(m[2].str());
            for (std::string p; std::getline(list >> std::ws, p, ',');)
                params.push_back(p);
            members[current][m[1]] = params;
        }
    }
    return members;
}

// The cells of a table row "| a | b | c |", trimmed.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i)
    {
        if (line[i] == '|' && line[i - 1] != '\\')
        {
            const size_t b = cell.find_first_not_of(' ');
            const size_t e = cell.find_last_not_of(' ');
            cells.push_back(b == std::string::npos ? std::string() : cell.substr(b, e - b + 1));
            cell.clear();
        }
        else
            cell += line[i];
    }
    return cells;
}

// Every text between backticks in a cell, in order.
std::vector<std::string> Quoted(const std::string& cell)
{
    std::vector<std::string> quoted;
    for (size_t b = cell.find('`'); b != std::string::npos; b = cell.find('`', b + 1))
    {
        const size_t e = cell.find('`', b + 1);
        if (e == std::string::npos)
            break;
        quoted.push_back(cell.substr(b + 1, e - b - 1));
        b = e;
    }
    return quoted;
}

// The members the reference lists: the main interface's table, each value
// object's property table and the collections' table.
Members ReferenceMembers(const std::string& text)
{
    Members members;
    std::istringstream in(text);
    std::string section;   // the "## " heading
    std::string interface; // the interface of the table read
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("## ", 0) == 0)
        {
            section = line.substr(3);
            const std::vector<std::string> q = Quoted(section);
            interface = q.empty() ? "" : q[0];
            continue;
        }
        if (line.rfind("### ", 0) == 0)
        {
            const std::vector<std::string> q = Quoted(line);
            interface = q.empty() ? "" : q[0];
            continue;
        }
        if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0)
            continue;
        const std::vector<std::string> cells = Cells(line);
        if (section == "`IOleKavel`" && cells.size() == 5 && cells[0] != "slot")
        {
            // | slot | DISPID | method | parameters | result |
            Params params = Quoted(cells[3]);
            for (const std::string& r : Quoted(cells[4]))
                params.push_back(r);
            members[interface][Quoted(cells[2]).at(0)] = params;
        }
        else if (section == "Value objects" && cells.size() == 6 && cells[0] != "slots")
        {
            // | slots | DISPID | property | type | get | put |
            const std::string name = Quoted(cells[2]).at(0);
            const std::string type = Quoted(cells[3]).at(0);
            members[interface]["get_" + name] = {type + "* pVal"};
            if (cells[5] != "get only")
                members[interface]["put_" + name] = {type + " newVal"};
        }
        else if (section == "Collections" && cells.size() == 4 && cells[0] != "interface")
        {
            // | interface | class | get_Item | get_Count |
            const std::string name = Quoted(cells[0]).at(0);
            members[name]["get_Item"] = Quoted(cells[2]);
            members[name]["get_Count"] = Quoted(cells[3]);
        }
    }
    return members;
}

std::string Show(const Params& params)
{
    std::string text;
    for (const std::string& p : params)
        text += (text.empty() ? "" : ", ") + p;
    return "(" + text + ")";
}

TEST(ApiReferenceTest, GivesEveryMemberTheParametersOfTheTypedHeader)
{
    const Members header = HeaderMembers(ReadText(KAVEL_H));
    const Members reference = ReferenceMembers(ReadText(API_MD));
    // The header read as it is written: its own examples of a 32-bit count,
    // a 64-bit id and a collection.
    ASSERT_EQ(header.at("IOleOrderCol").at("get_Count"), Params{"LONG* pVal"});
    ASSERT_EQ(header.at("IOleKavel").at("GetRisks"), (Params{"LONGLONG Id", "BYTE Type", "IOleRiskCol** pRisks"}));
    for (const auto& [interface, members] : header)
    {
        const auto listed = reference.find(interface);
        if (listed == reference.end())
        {
            ADD_FAILURE() << interface << " is not in the reference";
            continue;
        }
        for (const auto& [name, params] : members)
        {
            const auto it = listed->second.find(name);
            if (it == listed->second.end())
            {
                ADD_FAILURE() << interface << "::" << name << " is not in the reference";
                continue;
            }
            EXPECT_EQ(it->second, params) << interface << "::" << name << ": the reference gives " << Show(it->second)
                                          << ", the header " << Show(params);
        }
        for (const auto& [name, params] : listed->second)
            EXPECT_EQ(members.count(name), 1u) << interface << "::" << name << " is not in the header";
    }
    for (const auto& [interface, members] : reference)
        EXPECT_EQ(header.count(interface), 1u) << interface << " is not in the header";
}

// The guide says which fields InsertPosition and InsertOrder fill: those it
// says the object's properties give back are properties of its interface in
// the reference, and those of the stored row that it says no property shows
// are none. A host reads the filled fields through those properties.
TEST(ApiReferenceTest, TheGuideCallsPropertiesOnlyWhatTheReferenceLists)
{
    const Members reference = ReferenceMembers(ReadText(API_MD));
    const std::string guide = Flat(ReadText(INTEGRATING_MD));
    const struct
    {
        const char* interface;
        const char* from;  // the fields filled follow it
        const char* given; // ends the fields a property gives back
        const char* none;  // ends the stored row's fields, which follow "the stored row's"
    } claims[] = {
        {"IOlePosition", "`InsertPosition` fills the rest from the client and the instrument:",
         "which the position's properties give back", "which no property of `IOlePosition` shows"},
        {"IOleOrder", "It fills", "which the order's properties give back", "no property of `IOleOrder` shows it"},
    };
    for (const auto& c : claims)
    {
        SCOPED_TRACE(c.interface);
        const std::map<std::string, Params>& members = reference.at(c.interface);
        const size_t from = guide.find(c.from);
        ASSERT_NE(from, std::string::npos) << c.from;
        const size_t given = guide.find(c.given, from);
        ASSERT_NE(given, std::string::npos) << c.given;
        const size_t stored = guide.find("the stored row's", given);
        const size_t none = guide.find(c.none, stored);
        ASSERT_NE(none, std::string::npos) << c.none;
        const size_t start = from + std::string(c.from).size();
        const std::vector<std::string> shown = Quoted(guide.substr(start, given - start));
        const std::vector<std::string> hidden = Quoted(guide.substr(stored, none - stored));
        EXPECT_FALSE(shown.empty());
        EXPECT_FALSE(hidden.empty());
        for (const std::string& name : shown)
            EXPECT_EQ(members.count("get_" + name), 1u) << name << ": the guide says a property gives it back";
        for (const std::string& name : hidden)
            EXPECT_EQ(members.count("get_" + name), 0u) << name << ": the guide says no property shows it";
    }
}

} // namespace api_reference
