// Option risks with their four arrays.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ModelSession.h"
#include "model/OptionRisk.h"
#include "model/PartRisk.h"

namespace
{

using model_test::ErrorOf;
using model_test::ModelTest;

// Gives every array and index its own value: array 3, index 2 gives 3002.5. The .5 keeps each
// value exact in a double and apart from the 0.0 of an unset slot.
double Value(int array, int i)
{
    return array * 1000.0 + i + 0.5;
}

// A new option risk of (code, curve) with n points and m sub-points, every
// value set, saved.
COptionRisk SaveNew(ITblFactory* f, const std::string& code, uint8_t curve, uint8_t n, uint8_t m)
{
    COptionRisk r(f);
    r.SetCode(code);
    r.SetCurve(curve);
    // The array setters are called through the IOptionRisk interface, the same path the index
    // tests use.
    IOptionRisk* ir = &r;
    ir->SetCount(n);
    ir->SetSubPointsCount(m);
    for (int i = 0; i < n; ++i)
    {
        ir->PutERisk(i, Value(3, i));
        ir->PutTPrice(i, Value(5, i));
    }
    for (int j = 0; j < m; ++j)
    {
        ir->PutESubRisk(j, Value(4, j));
        ir->PutSubTPrice(j, Value(6, j));
    }
    // The six values outside the arrays each get a distinct number, so the round trip can tell any
    // two apart.
    ir->PutNULLRisk(-1.0);
    ir->PutLoOverRisk(-2.0);
    ir->PutHiOverRisk(-3.0);
    ir->PutNULLTPrice(4.0);
    ir->PutLoOverTPrice(5.0);
    ir->PutHiOverTPrice(6.0);
    r.Save();
    return r;
}

// Counts the rows of one array type stored in the risk table for owner replID `owner`.
size_t Rows(ITblFactory* f, int64_t owner, uint8_t type)
{
    CRiskList list;
    list.Load(f, owner, type, 0);
    return list.Count();
}

// ASSERT inside a void helper returns from the helper only. The calling test goes on after the
// first wrong value.
void ExpectValues(COptionRisk& r, uint8_t n, uint8_t m)
{
    IOptionRisk* ir = &r;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(ir->GetERisk(i), Value(3, i)) << i;
        ASSERT_EQ(ir->GetTPrice(i), Value(5, i)) << i;
    }
    for (int j = 0; j < m; ++j)
    {
        ASSERT_EQ(ir->GetESubRisk(j), Value(4, j)) << j;
        ASSERT_EQ(ir->GetSubTPrice(j), Value(6, j)) << j;
    }
}

TEST_F(ModelTest, OptionRiskRoundTrip)
{
    // Rows per point array are n / 40 + 1. For n = 1, 40, 41 and 255 that is 1, 2, 2 and 7. The 7
    // sub-points always take one row.
    for (uint8_t n : {1, 40, 41, 255})
    {
        std::string code = "OPT" + std::to_string(n);
        // The code is padded to 25 characters, so loading with code + "tail" checks that the key
        // is cut to 25.
        code.resize(25, 'X');
        const COptionRisk saved = SaveNew(f, code, 2, n, 7);
        ASSERT_NE(saved.GetReplID(), 0);
        EXPECT_EQ(Rows(f, saved.GetReplID(), RISK_TYPE_ERISK), n / 40u + 1);
        EXPECT_EQ(Rows(f, saved.GetReplID(), RISK_TYPE_TPRICE), n / 40u + 1);
        EXPECT_EQ(Rows(f, saved.GetReplID(), RISK_TYPE_ESUBRISK), 1u);
        EXPECT_EQ(Rows(f, saved.GetReplID(), RISK_TYPE_SUBTPRICE), 1u);

        COptionRisk loaded(f);
        ASSERT_TRUE(loaded.Load(code + "tail", 2)) << int(n);
        EXPECT_EQ(loaded.GetReplID(), saved.GetReplID());
        EXPECT_EQ(loaded.GetCount(), n);
        EXPECT_EQ(loaded.GetSubPointsCount(), 7);
        ExpectValues(loaded, n, 7);
        EXPECT_EQ(loaded.GetNULLRisk(), -1.0);
        EXPECT_EQ(loaded.GetLoOverRisk(), -2.0);
        EXPECT_EQ(loaded.GetHiOverRisk(), -3.0);
        EXPECT_EQ(loaded.GetNULLTPrice(), 4.0);
        EXPECT_EQ(loaded.GetLoOverTPrice(), 5.0);
        EXPECT_EQ(loaded.GetHiOverTPrice(), 6.0);
        // The same code with curve 3 finds nothing, because the curve is part of the lookup key.
        EXPECT_FALSE(COptionRisk(f).Load(code, 3));

        COptionRisk byId(f);
        byId.SetReplID(saved.GetReplID());
        ASSERT_TRUE(byId.LoadByID());
        ExpectValues(byId, n, 7);
        // The copy is checked element by element, so the constructor must carry the loaded arrays
        // and not just the record.
        COptionRisk copy(byId);
        ExpectValues(copy, n, 7);
    }
}

TEST_F(ModelTest, OptionRiskIndexesAreChecked)
{
    // 41 points and 3 sub-points make 40 and 2 the last valid indexes. One past either throws
    // CQ9Error code 2 with the method's name in the text.
    COptionRisk r = SaveNew(f, "OPT", 0, 41, 3);
    IOptionRisk* ir = &r;
    EXPECT_EQ(ir->GetTPrice(40), Value(5, 40));
    EXPECT_EQ(ir->GetESubRisk(2), Value(4, 2));
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { ir->GetTPrice(41); }, "COptionRisk::GetTPrice"},
        {[&] { ir->GetERisk(41); }, "COptionRisk::GetERisk"},
        {[&] { ir->GetSubTPrice(3); }, "COptionRisk::GetSubTPrice"},
        {[&] { ir->GetESubRisk(3); }, "COptionRisk::GetESubRisk"},
        {[&] { ir->PutERisk(41, 0.0); }, "COptionRisk::PutERisk"},
        {[&] { ir->PutTPrice(0x100000029ull, 0.0); }, "COptionRisk::PutTPrice"},
        {[&] { ir->PutESubRisk(3, 0.0); }, "COptionRisk::PutESubRisk"},
        {[&] { ir->PutSubTPrice(0x100000000ull, 0.0); }, "COptionRisk::PutSubTPrice"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.first), std::make_pair(c.second + " index is out of range - ", 2u));
}

TEST_F(ModelTest, OptionRiskWithoutCoveringRowsCountsAsMissing)
{
    // A record of 41 points whose arrays hold one row each.
    COptionRisk partial(f);
    partial.SetCode("OPT");
    partial.SetCurve(1);
    // Saved with 39 points: 39 / 40 + 1 = 1 row per point array.
    partial.SetCount(39);
    partial.SetSubPointsCount(2);
    partial.Save();
    // The count is raised to 41 only in the record and written with the base Update on the id
    // index. The arrays are not rewritten, so 41 points (which need 2 rows) have just one row
    // each.
    partial.GetRecord().Count = 41;
    partial.COptionRiskBase::Update(IDXOptionRisk_ID_U);
    const int64_t id = partial.GetReplID();

    COptionRisk r(f);
    // Load returns false when the rows don't cover the count, but it has still filled the replID
    // from the record.
    EXPECT_FALSE(r.Load("OPT", 1));
    EXPECT_EQ(r.GetReplID(), id);
    // The count is already 41: nothing is sized, the puts extend the arrays.
    r.SetCount(41);
    r.SetSubPointsCount(2);
    for (int i = 0; i < 41; ++i)
    {
        r.PutERisk(i, Value(3, i));
        r.PutTPrice(i, Value(5, i));
    }
    for (int j = 0; j < 2; ++j)
    {
        r.PutESubRisk(j, Value(4, j));
        r.PutSubTPrice(j, Value(6, j));
    }
    // The save keeps the existing replID, so there is still one option risk record. 41 points now
    // have 2 rows per point array, and the 2 sub-points have one row each.
    r.Save();
    EXPECT_EQ(RowCount(TBL_OPTIONRISK), 1u);
    EXPECT_EQ(Rows(f, id, RISK_TYPE_ERISK), 2u);
    EXPECT_EQ(Rows(f, id, RISK_TYPE_TPRICE), 2u);
    EXPECT_EQ(Rows(f, id, RISK_TYPE_ESUBRISK), 1u);
    EXPECT_EQ(Rows(f, id, RISK_TYPE_SUBTPRICE), 1u);
    COptionRisk again(f);
    ASSERT_TRUE(again.Load("OPT", 1));
    ExpectValues(again, 41, 2);
}

TEST_F(ModelTest, OptionRiskWithCountZeroIsMissing)
{
    COptionRisk empty(f);
    empty.SetCode("OPT0");
    // Count 0 asked for 0: no rows at all.
    empty.SetCount(0);
    empty.SetSubPointsCount(0);
    // A count of 0 gives empty arrays.
    EXPECT_EQ(empty.GetERiskList().Count(), 0u);
    empty.Save();
    // Saving writes no risk rows at all for this record.
    EXPECT_EQ(RowCount(TBL_RISK), 0u);
    COptionRisk r(f);
    // Load reports it as missing, yet it still returns the stored replID.
    EXPECT_FALSE(r.Load("OPT0", 0));
    EXPECT_EQ(r.GetReplID(), empty.GetReplID());
}

TEST_F(ModelTest, OptionRiskSaveShrinksAndDeleteLeavesNoRows)
{
    COptionRisk r = SaveNew(f, "OPT", 0, 120, 45);
    const int64_t id = r.GetReplID();
    // 120 points: 120 / 40 + 1 = 4 rows. 45 sub-points: 2 rows.
    EXPECT_EQ(Rows(f, id, RISK_TYPE_ERISK), 4u);
    EXPECT_EQ(Rows(f, id, RISK_TYPE_ESUBRISK), 2u);
    COptionRisk loaded(f);
    ASSERT_TRUE(loaded.Load("OPT", 0));
    loaded.SetCount(30);
    loaded.SetSubPointsCount(5);
    // Shrinking to 30 points and 5 sub-points must delete the surplus rows, leaving one row of
    // each type.
    loaded.Save();
    EXPECT_EQ(RowCount(TBL_OPTIONRISK), 1u);
    for (uint8_t type : {RISK_TYPE_ERISK, RISK_TYPE_ESUBRISK, RISK_TYPE_TPRICE, RISK_TYPE_SUBTPRICE})
        EXPECT_EQ(Rows(f, id, type), 1u) << int(type);
    COptionRisk shrunk(f);
    ASSERT_TRUE(shrunk.Load("OPT", 0));
    ExpectValues(shrunk, 30, 5);

    // Deleted from a list element, whose arrays were never loaded.
    COptionRiskList list;
    list.LoadByCodeCurve(f, "OPT", 0);
    ASSERT_EQ(list.Count(), 1u);
    // A list element's arrays are not loaded, yet Delete still removes every risk row of its
    // owner.
    EXPECT_EQ(list.At(0).GetERiskList().Count(), 0u);
    list.At(0).Delete();
    EXPECT_EQ(RowCount(TBL_OPTIONRISK), 0u);
    EXPECT_EQ(RowCount(TBL_RISK), 0u);
}

TEST_F(ModelTest, OptionRiskAndPointRiskSharingAnIdKeepTheirOwnRows)
{
    COptionRisk opt = SaveNew(f, "OPT", 0, 50, 3);
    CPartRisk point(f);
    point.SetOwnerID(1);
    point.SetInstr("FUT");
    point.SetCount(50);
    point.SetSubPointsCount(3);
    point.Insert();
    // The option risk and the point risk get the same replID, so their risk rows are told apart
    // only by type.
    ASSERT_EQ(point.GetReplID(), opt.GetReplID());
    const int64_t id = opt.GetReplID();
    // 50 points: two rows per point array; 3 sub-points: one row each.
    EXPECT_EQ(RowCount(TBL_RISK), 2u + 2u + 1u + 1u + 2u + 1u);

    // Deleting the option removes only its own four types. The point's 3 rows of RISK and SUBRISK
    // remain.
    opt.Delete();
    EXPECT_EQ(Rows(f, id, RISK_TYPE_RISK), 2u);
    EXPECT_EQ(Rows(f, id, RISK_TYPE_SUBRISK), 1u);
    EXPECT_EQ(RowCount(TBL_RISK), 3u);

    COptionRisk opt2 = SaveNew(f, "OPT2", 0, 50, 3);
    // Points are deleted as the clearing of the point table does: from a
    // list, arrays not loaded.
    CPartRiskList points;
    points.LoadAll(f);
    ASSERT_EQ(points.Count(), 1u);
    points.At(0).Delete();
    // Deleting the point from a list leaves opt2's 2 + 2 + 1 + 1 = 6 rows untouched.
    EXPECT_EQ(Rows(f, opt2.GetReplID(), RISK_TYPE_ERISK), 2u);
    EXPECT_EQ(RowCount(TBL_RISK), 6u);
    EXPECT_EQ(RowCount(TBL_PARTRISK), 0u);
}

TEST_F(ModelTest, OptionRiskListsAndTheObjectWithoutTable)
{
    SaveNew(f, "A", 0, 1, 0);
    SaveNew(f, "A", 1, 1, 0);
    SaveNew(f, "B", 0, 1, 0);
    COptionRiskList list;
    list.LoadAll(f);
    EXPECT_EQ(list.Count(), 3u);
    list.LoadByCode(f, "A");
    EXPECT_EQ(list.Count(), 2u);
    list.LoadByCodeCurve(f, "A", 1);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).GetCurve(), 1);

    // Built without a factory: the arrays work in memory, but Load, Save and Delete throw "Object
    // is not initialized" with code 3.
    COptionRisk none;
    const auto notInitialized = std::make_pair(std::string("Object is not initialized"), 3u);
    EXPECT_EQ(ErrorOf([&] { none.Load("A", 0); }), notInitialized);
    none.SetCount(3);
    none.PutERisk(2, 1.0);
    EXPECT_EQ(none.GetERisk(2), 1.0);
    // ZeroAll clears the values but keeps the count, so index 2 stays readable and reads 0.0.
    none.ZeroAll();
    EXPECT_EQ(none.GetERisk(2), 0.0);
    EXPECT_EQ(ErrorOf([&] { none.Save(); }), notInitialized);
    EXPECT_EQ(ErrorOf([&] { none.Delete(); }), notInitialized);
}

} // namespace

TEST_F(ModelTest, OptionRiskRunsReadAsTheGettersDo)
{
    // 81 points and 40 sub-points. The runs below read empty, whole, boundary-crossing, past-end
    // and huge-start ranges of each array.
    COptionRisk r = SaveNew(f, "OPT", 0, 81, 40);
    IOptionRisk* ir = &r;
    using Getter = double (IOptionRisk::*)(uint64_t);
    using RunGetter = void (IOptionRisk::*)(uint64_t, uint64_t, double*);
    const std::pair<Getter, RunGetter> getters[] = {
        {&IOptionRisk::GetTPrice, &IOptionRisk::GetTPrices},
        {&IOptionRisk::GetERisk, &IOptionRisk::GetERisks},
        {&IOptionRisk::GetSubTPrice, &IOptionRisk::GetSubTPrices},
        {&IOptionRisk::GetESubRisk, &IOptionRisk::GetESubRisks},
    };
    const std::pair<uint64_t, uint64_t> runs[] = {
        {0, 0}, {0, 81}, {0, 40}, {39, 3}, {80, 1}, {40, 2}, {70, 20}, {0, 82}, {0x100000000ull, 1}};
    for (const auto& g : getters)
        for (const auto& run : runs)
        {
            std::vector<double> byValue;
            // The element loop stops at the first index that throws. The run getter must fail with
            // the same text and code as that first bad read.
            auto valueError = ErrorOf([&] {
                for (uint64_t k = 0; k < run.second; ++k)
                    byValue.push_back((ir->*g.first)(run.first + k));
            });
            std::vector<double> byRun(run.second);
            auto runError = ErrorOf([&] { (ir->*g.second)(run.first, run.second, byRun.data()); });
            EXPECT_EQ(runError, valueError) << run.first << "+" << run.second;
            // When there is an error, byValue holds only a prefix of the run, so values are
            // compared only for runs without one.
            if (valueError.first.empty())
            {
                EXPECT_EQ(byRun, byValue) << run.first << "+" << run.second;
            }
        }
}
