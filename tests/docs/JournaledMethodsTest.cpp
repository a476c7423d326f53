// The API reference's column "journaled" of IOleKavel's methods against what
// their calls write: a call of each kind of method (hand-written, record,
// list, calculation, GO figure, setting, not provided, doing nothing) is
// made in a session, and it writes a journal line when, and only when, the
// reference says it is journaled.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/com/KavelFixture.h"

namespace journaled_methods
{

using comtest::Bstr;

// Reads the file's bytes whole; a path that cannot be opened gives an empty text, and the test's
// row count then fails.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The column of the reference's table of what each method does: method ->
// "yes" or "no".
std::map<std::string, std::string> JournaledColumn(const std::string& reference)
{
    std::map<std::string, std::string> column;
    std::istringstream in(reference);
    bool inTable = false;
    for (std::string line; std::getline(in, line);)
    {
        // Every level-two heading resets the flag, so only the rows between that one heading and
        // the next "## " heading are read.
        if (line.rfind("## ", 0) == 0)
            inTable = line == "## What each method of `IOleKavel` does";
        // Only table rows whose first cell opens with a backtick pass; header, separator and prose
        // lines are skipped.
        if (!inTable || line.rfind("| `", 0) != 0)
            continue;
        // The search starts at 3 to step past the opening backtick at index 2, so name is the
        // closing backtick and cell the first " | " after it, which is where the second column
        // begins.
        const size_t name = line.find('`', 3);
        const size_t cell = line.find(" | ", name);
        if (name == std::string::npos || cell == std::string::npos)
            continue;
        // For "| `Commit` | yes | x", name is 9, cell 10 and end 16, giving "Commit" -> "yes";
        // when no " |" follows, npos makes substr take the rest of the line.
        const size_t end = line.find(" |", cell + 3);
        // A method listed twice keeps the cell of its last row.
        column[line.substr(3, name - 3)] = line.substr(cell + 3, end - cell - 3);
    }
    return column;
}

class JournaledMethodsTest : public kavel_test::KavelTest
{
};

TEST_F(JournaledMethodsTest, TheReferenceSaysWhichCallsWriteAJournalLine)
{
    const std::map<std::string, std::string> column = JournaledColumn(ReadText(API_MD));
    // Guards the parser as well as the table: a renamed heading or a changed row layout gives a
    // count other than 99.
    ASSERT_EQ(column.size(), 99u) << "the reference's table of what each method does";

    // The market, firm F1, client C1 and a position give the calls below data to act on, so a call
    // that does nothing is not merely failing for lack of data.
    OpenMarket();
    ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("F1")), S_OK);
    ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "F1")), S_OK);
    ASSERT_EQ(AddPosition("C1", "F1", 2, "100"), S_OK);
    // An empty journal file, so Serialize replays no calls of its own.
    const std::string empty = WriteFile("empty.xplog", "");

    const struct
    {
        const char* method;
        std::function<HRESULT()> call;
    } cases[] = {
        {"BeginTrans", [&] { return kavel->BeginTrans(); }},
        {"Commit", [&] { return kavel->Commit(); }},
        {"Rollback", [&] { return kavel->Rollback(); }},
        {"Clear", [&] { return kavel->Clear(Bstr("Point")); }},
        {"CalcGO", [&] { return kavel->CalcGO(Bstr("C1"), Bstr("F1")); }},
        {"PreCalcBC", [&] { return kavel->PreCalcBC(Bstr("BC1")); }},
        {"ClearPoints", [&] { return kavel->ClearPoints(Bstr("F1")); }},
        {"SetFutDiscount", [&] { return kavel->SetFutDiscount(Bstr("C1"), 1); }},
        {"GetInstrumentParameters", [&] { return kavel->GetInstrumentParameters(); }},
        {"GetInstrumentParametersEx", [&] { return kavel->GetInstrumentParametersEx(45000.0); }},
        {"InsertPart", [&] { return AddPart(dispatcher_test::ClientRecord("C2", "F1")); }},
        {"InsertOrder",
         [&] {
             // AddOrder stands in for InsertOrder here, as AddPart does for InsertPart above.
             LONGLONG number = 0;
             return AddOrder("F1", "C1", "F1", 1, 1, "100", &number);
         }},
        {"UpdatePosition",
         [&] {
             // A quantity of 3 differs from the 2 set up, so the update has something to change.
             COlePosition* position = COlePosition::New();
             position->put_Code(Bstr("C1"));
             position->put_Instr(Bstr("F1"));
             position->put_Quantity(3);
             const HRESULT hr = kavel->UpdatePosition(position);
             position->Release();
             return hr;
         }},
        {"DeleteBaseContract",
         [&] {
             // A base contract with no fields set is deleted.
             COleBaseContract* bc = COleBaseContract::New();
             const HRESULT hr = kavel->DeleteBaseContract(bc);
             bc->Release();
             return hr;
         }},
        {"GetClientGO",
         [&] {
             BSTR text = nullptr;
             const HRESULT hr = kavel->GetClientGO(&text);
             SysFreeString(text);
             return hr;
         }},
        {"GetClientGoSum",
         [&] {
             BSTR text = nullptr;
             const HRESULT hr = kavel->GetClientGoSum(Bstr("C1"), &text);
             SysFreeString(text);
             return hr;
         }},
        {"GetClientId",
         [&] {
             LONGLONG id = 0;
             return kavel->GetClientId(Bstr("C1"), &id);
         }},
        {"GetEdgeCoeff",
         [&] {
             BSTR text = nullptr;
             const HRESULT hr = kavel->GetEdgeCoeff(&text);
             SysFreeString(text);
             return hr;
         }},
        {"GetPartsAll",
         [&] {
             IOlePartCol* parts = nullptr;
             const HRESULT hr = kavel->GetPartsAll(&parts);
             if (parts)
                 parts->Release();
             return hr;
         }},
        {"ExportToCSV",
         [&] {
             LONG result = 0;
             // A folder that does not exist, so the export is expected to fail.
             return kavel->ExportToCSV(Bstr(dir.File("no-such-folder").c_str()), &result);
         }},
        {"Serialize", [&] { return kavel->Serialize(Bstr(empty.c_str())); }},
        {"InsertEdgeGO", [&] { return kavel->InsertEdgeGO(nullptr); }},
        {"InsertPoint", [&] { return kavel->InsertPoint(nullptr); }},
        {"SetEdgeCoeff", [&] { return kavel->SetEdgeCoeff(Bstr("1")); }},
        {"ClearClientGOs", [&] { return kavel->ClearClientGOs(Bstr("F1")); }},
    };
    for (const auto& c : cases)
    {
        // Tags any failure below with the method it came from.
        SCOPED_TRACE(c.method);
        const auto listed = column.find(c.method);
        // Each method called must have a row in the table.
        ASSERT_NE(listed, column.end());
        // A call counts as writing when the journal text grows; its HRESULT is ignored, so a
        // failing call must also write nothing unless the reference says "yes".
        const size_t before = JournalText().size();
        c.call();
        const bool wrote = JournalText().size() > before;
        EXPECT_EQ(listed->second, wrote ? "yes" : "no");
    }
    // DeInit runs only after all cases pass, since an ASSERT leaves the test early.
    ASSERT_EQ(kavel->DeInit(), S_OK);
}

} // namespace journaled_methods
