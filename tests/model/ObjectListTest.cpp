// Entity lists: loaders by index and key range, replacing contents, key
// cutting, and the callback's error rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelSession.h"
#include "model/Instruments.h"
#include "model/Part.h"
#include "model/PartGO.h"
#include "model/Risk.h"
#include "platform/q9sys/Q9Err.h"

namespace
{

using model_test::CFailingFactory;
using model_test::ErrorOf;
using model_test::ModelTest;

// Inserts one participant through a fresh CPart bound to `f` and returns the replID the insert
// gave it. `firmId` defaults to 0.
int64_t InsertPart(ITblFactory* f, const std::string& firm, const std::string& code, int64_t firmId = 0)
{
    CPart p(f);
    p.SetFirm(firm);
    p.SetCode(code);
    p.SetFirmID(firmId);
    p.Insert();
    return p.GetReplID();
}

// Gathers the code of each part in the list's own order, so one comparison checks both content and
// order.
std::vector<std::string> Codes(const CPartList& list)
{
    std::vector<std::string> out;
    for (const CPart& p : list)
        out.push_back(p.GetCodeString());
    return out;
}

// LoadAll returns rows in insertion (replID) order, not code order, so B comes before A. Each
// later load replaces the list instead of appending to it. A firm with no rows leaves the list
// empty, and At(0) on an empty list throws CArgumentException.
TEST_F(ModelTest, LoadAllInReplIDOrderAndLoadReplacesTheList)
{
    InsertPart(f, "F", "B");
    InsertPart(f, "F", "A");
    InsertPart(f, "G", "C");
    CPartList list;
    list.LoadAll(f);
    EXPECT_EQ(Codes(list), (std::vector<std::string>{"B", "A", "C"}));
    list.LoadByFirm(f, "G");
    EXPECT_EQ(Codes(list), std::vector<std::string>{"C"});
    list.LoadByFirm(f, "H");
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_THROW(list.At(0), tq4base::CArgumentException);
}

TEST_F(ModelTest, FirmRangeCoversEveryCodeAndCutsTheFirm)
{
    // The code of seven 0xFF bytes is expected to sort after "B", and the empty code before it.
    // Together they show that the firm range spans every possible code.
    InsertPart(f, "FIRMABC", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    InsertPart(f, "FIRMABC", "B");
    InsertPart(f, "FIRMABC", "");
    InsertPart(f, "FIRMABD", "A");
    InsertPart(f, "FIRMAB", "Z");
    CPartList list;
    // "FIRMABCXYZ" is cut to the stored firm width and matches only "FIRMABC". The neighbouring
    // "FIRMABD" and the shorter "FIRMAB" fall outside the range.
    list.LoadByFirm(f, "FIRMABCXYZ");
    EXPECT_EQ(Codes(list), (std::vector<std::string>{"", "B", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}));
    // The firm "FIRMABCQ" is cut down to "FIRMABC", but the code "BQQQQQQQ" still differs from
    // "B", so nothing matches. The plain code "B" on the next load does match.
    list.LoadByFirmCode(f, "FIRMABCQ", "BQQQQQQQ");
    EXPECT_EQ(list.Count(), 0u);
    list.LoadByFirmCode(f, "FIRMABCQ", "B");
    EXPECT_EQ(Codes(list), std::vector<std::string>{"B"});
}

TEST_F(ModelTest, PartGOByParticipantInInstrOrder)
{
    const struct
    {
        int64_t part;
        const char* instr;
    } rows[] = {{5, "FUT1-6.24"}, {6, "AAA"}, {5, "\xC0\xC1"}, {5, "ABC"}, {4, "ZZZ"}, {5, ""}};
    for (const auto& r : rows)
    {
        CPartGO go(f);
        go.SetPartID(r.part);
        go.SetInstr(r.instr);
        go.Insert();
    }
    CPartGOList list;
    // Only participant 5's four rows come back, sorted by instrument: the empty one first and the
    // high-byte one last, whatever their insertion order.
    list.LoadByPartID(f, 5);
    std::vector<std::string> instrs;
    for (const CPartGO& g : list)
        instrs.push_back(g.GetInstr());
    EXPECT_EQ(instrs, (std::vector<std::string>{"", "ABC", "FUT1-6.24", "\xC0\xC1"}));
    list.LoadByInstr(f, "AAA");
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).GetPartID(), 6);
}

TEST_F(ModelTest, CodeKeysAreCutToTwentyFiveCharacters)
{
    const std::string code25(25, 'K');
    for (const std::string& bc : {code25, std::string(24, 'K')})
    {
        CFutures fut(f);
        // "F" + "KKKKK" + the length gives "FKKKKK25" and "FKKKKK24", so the two rows have
        // distinct codes and differ only in CodeBC.
        fut.SetCode("F" + bc.substr(0, 5) + std::to_string(bc.size()));
        fut.SetCodeBC(bc);
        fut.SetIsin(static_cast<int32_t>(bc.size()));
        fut.Insert();
    }
    CFuturesList list;
    // code25 + "EXTRA" is cut to 25 characters, so it matches only the 25-K row (isin 25). The
    // 24-K row does not match, which shows the cut is exact and not a prefix search.
    list.LoadByCodeBC(f, code25 + "EXTRA");
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).GetIsin(), 25);
    list.LoadByCodeBC(f, code25);
    EXPECT_EQ(list.Count(), 1u);
    list.LoadByCodeBC(f, std::string(24, 'K'));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).GetIsin(), 24);
}

TEST_F(ModelTest, FailedEntityFailsTheLoadWithACodeThatIsNeverSuccess)
{
    for (int i = 0; i < 3; ++i)
        InsertPart(f, "F", "C" + std::to_string(i));
    struct Case
    {
        int64_t thrown; // CQ9Error code, -1 std::exception, -2 anything else, -3 std::bad_alloc
        uint32_t reported;
    } cases[] = {{0x8001, 0x8001}, {7, 7}, {0, 3}, {12, 3}, {-1, 3}, {-2, 3}, {-3, Q9ERR_NO_MEMORY}};
    for (const Case& c : cases)
    {
        // The loader's own table, then the first entity; the second fails.
        CFailingFactory failing(f, 2, c.thrown);
        CPartList list;
        // ErrorOf gives {"", 0xFFFFFFFF} when nothing is thrown, so a load that wrongly succeeds
        // fails every case.
        const auto err = ErrorOf([&] { list.LoadAll(&failing); });
        EXPECT_EQ(err.second, c.reported) << c.thrown;
        // okCalls 2 covers the loader's table and the entity for C0. The entity for C1 then
        // throws, and the list keeps exactly the one entity loaded before the failure.
        ASSERT_EQ(list.Count(), 1u) << c.thrown;
        EXPECT_EQ(list.At(0).GetCodeString(), "C0");
    }
}

TEST_F(ModelTest, LoadOnATableTheFactoryCannotGiveFailsWithAnEmptyList)
{
    InsertPart(f, "F", "C");
    CFailingFactory failing(f, 0, 0x8001);
    CPartList list;
    list.LoadAll(f);
    ASSERT_EQ(list.Count(), 1u);
    // With 0 ok calls the loader's own table request throws. Code 0x8001 passes through unchanged,
    // and the row loaded before is cleared.
    EXPECT_EQ(ErrorOf([&] { list.LoadAll(&failing); }).second, 0x8001u);
    EXPECT_EQ(list.Count(), 0u);
    model_test::CFactoryWithoutTable noTable(f, TBL_PART);
    // A null table from the factory also ends in a CQ9Error, and the list is left empty.
    EXPECT_THROW(list.LoadAll(&noTable), tq4base::CQ9Error);
    EXPECT_EQ(list.Count(), 0u);
}

} // namespace
