// Risk rows and risk arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ModelSession.h"
#include "model/Risk.h"

namespace
{

using model_test::ErrorOf;
using model_test::ModelTest;

// The raw bits of a double, so 0.0, -0.0 and NaN payloads can be compared exactly, which == on
// doubles cannot do.
uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Rows stored for (owner, type), as (RowNum) in row order.
std::vector<int> StoredRowNums(ITblFactory* f, int64_t owner, uint8_t type)
{
    // Count 0 is passed; the row numbers come from the rows found, and each row is checked against
    // the owner and type asked for.
    CRiskList list;
    list.Load(f, owner, type, 0);
    std::vector<int> rows;
    for (const CRisk& r : list)
    {
        EXPECT_EQ(r.GetOwnerID(), owner);
        EXPECT_EQ(r.GetType(), type);
        rows.push_back(r.GetRowNum());
    }
    return rows;
}

// 0 to n - 1, the row numbers an array of n rows is stored with.
std::vector<int> Range(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

TEST(RiskRow, SlotsAndFills)
{
    // A CRisk row has 40 slots, 0 to 39, all zero bits when made; indices 40 and 255 fail with
    // code 2.
    CRisk r(nullptr);
    for (uint8_t i = 0; i < 40; ++i)
        EXPECT_EQ(Bits(r.GetRisk(i)), 0u);
    r.PutRisk(39, -7.25);
    EXPECT_EQ(r.GetRisk(39), -7.25);
    EXPECT_EQ(ErrorOf([&] { r.GetRisk(40); }),
              std::make_pair(std::string("CRisk::GetRisk index is out of range - "), 2u));
    EXPECT_EQ(ErrorOf([&] { r.PutRisk(255, 1.0); }),
              std::make_pair(std::string("CRisk::PutRisk index is out of range - "), 2u));
    // FillNaN writes the pattern with every bit but the sign set; FillMax writes the largest
    // finite double.
    r.FillNaN();
    for (uint8_t i = 0; i < 40; ++i)
        EXPECT_EQ(Bits(r.GetRisk(i)), 0x7FFFFFFFFFFFFFFFull);
    r.FillMax();
    for (uint8_t i = 0; i < 40; ++i)
        EXPECT_EQ(r.GetRisk(i), 1.7976931348623157e308);
    r.FillZero();
    EXPECT_EQ(Bits(r.GetRisk(17)), 0u);
    // Only the low byte of the type is kept: 0x103 reads back as 3.
    r.SetType(0x103);
    EXPECT_EQ(r.GetType(), 3);
}

// SetCount sizes the list to n / 40 + 1 rows: 39 gives 1, 40 gives 2, 80 gives 3, 255 gives 7, so
// 0 still gets one row and an exact multiple of 40 gets one row more than its values fill.
TEST(RiskArray, SetCountSizesInRowsOfForty)
{
    struct Case
    {
        uint8_t n;
        size_t rows;
    } cases[] = {{0, 1}, {1, 1}, {39, 1}, {40, 2}, {41, 2}, {80, 3}, {255, 7}};
    for (const Case& c : cases)
    {
        CRiskList list;
        // Type 0x102 is stored as 2, the same low-byte rule as CRisk::SetType, in the list and in
        // each row.
        list.SetCount(nullptr, 99, 0x102, c.n);
        EXPECT_EQ(list.GetCount(), c.n);
        EXPECT_EQ(list.GetOwnerID(), 99);
        EXPECT_EQ(list.GetType(), 2);
        ASSERT_EQ(list.Count(), c.rows) << int(c.n);
        for (size_t r = 0; r < c.rows; ++r)
        {
            EXPECT_EQ(list.At(r).GetRowNum(), r);
            EXPECT_EQ(list.At(r).GetType(), 2);
            EXPECT_EQ(list.At(r).GetOwnerID(), 99);
        }
    }
}

TEST(RiskArray, ValuesLieInRowsOfForty)
{
    CRiskList list;
    list.SetCount(nullptr, 1, 1, 80);
    // Value i lies in row i / 40 at slot i % 40: index 39 is row 0 slot 39, index 40 is row 1 slot
    // 0.
    for (int i = 0; i < 80; ++i)
        list.PutRisk(nullptr, static_cast<uint8_t>(i), i + 0.5);
    EXPECT_EQ(list.GetRisk(39), 39.5);
    EXPECT_EQ(list.At(0).GetRisk(39), 39.5);
    EXPECT_EQ(list.GetRisk(40), 40.5);
    EXPECT_EQ(list.At(1).GetRisk(0), 40.5);
    // Row 2 exists (80 values take three rows) and reads 0.0; no row 3.
    EXPECT_EQ(list.GetRisk(80), 0.0);
    // Index 120 would be row 3; an empty list fails on index 0 the same way.
    EXPECT_EQ(ErrorOf([&] { list.GetRisk(120); }),
              std::make_pair(std::string("CRiskList::GetRisk index is out of range - "), 2u));
    CRiskList empty;
    EXPECT_THROW(empty.GetRisk(0), tq4base::CArgumentException);

    // A smaller count keeps the rows and values.
    list.SetCount(nullptr, 1, 1, 10);
    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_EQ(list.Count(), 3u);
    // GetRisk is bounded by the rows held, not by GetCount, so index 79 still reads 79.5 with a
    // count of 10.
    EXPECT_EQ(list.GetRisk(79), 79.5);

    // Copy and assignment carry owner, type, count and all three rows.
    CRiskList copy(list);
    EXPECT_EQ(copy.GetCount(), 10);
    EXPECT_EQ(copy.GetOwnerID(), 1);
    EXPECT_EQ(copy.GetType(), 1);
    EXPECT_EQ(copy.GetRisk(41), 41.5);
    CRiskList assigned;
    assigned = copy;
    EXPECT_EQ(assigned.Count(), 3u);
    // Dump only has to run without failing.
    list.Dump("test ");
}

TEST(RiskArray, PutBeyondTheRowsAppendsRowsOfTheArray)
{
    CRiskList list;
    list.SetOwnerID(5);
    list.SetType(RISK_TYPE_SUBRISK);
    // Index 85 is row 2 slot 5 (2 * 40 + 5); the list had no rows, so rows 0 to 2 are appended
    // with the list's owner and type.
    list.PutRisk(nullptr, 85, 3.0);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(2).GetRisk(5), 3.0);
    // Appending rows does not raise the count.
    EXPECT_EQ(list.GetCount(), 0);
    for (size_t r = 0; r < 3; ++r)
    {
        EXPECT_EQ(list.At(r).GetRowNum(), r);
        EXPECT_EQ(list.At(r).GetType(), RISK_TYPE_SUBRISK);
        EXPECT_EQ(list.At(r).GetOwnerID(), 5);
    }
}

TEST_F(ModelTest, LoadReportsAnArrayItsRowsDoNotCoverAsEmpty)
{
    CRiskList built;
    // A count of 0 gives one row, and the value at index 3 lands in it; Insert stores that single
    // row.
    built.SetCount(f, 7, RISK_TYPE_ERISK, 0);
    built.PutRisk(f, 3, 1.25);
    built.Insert(7);
    CRiskList loaded;
    // Count 41 needs two rows and only one is stored, so Load reports a count of 0 while keeping
    // the row it found.
    loaded.Load(f, 7, RISK_TYPE_ERISK, 41);
    EXPECT_EQ(loaded.GetCount(), 0);
    EXPECT_EQ(loaded.Count(), 1u);
    EXPECT_EQ(loaded.GetRisk(3), 1.25);
    EXPECT_EQ(loaded.GetOwnerID(), 7);
    EXPECT_EQ(loaded.GetType(), RISK_TYPE_ERISK);

    // Index 40 appends row 1; Update stores it, and the same load now covers 41 values.
    built.PutRisk(f, 40, 2.5);
    built.Update(7, 41);
    loaded.Load(f, 7, RISK_TYPE_ERISK, 41);
    EXPECT_EQ(loaded.GetCount(), 41);
    EXPECT_EQ(loaded.GetRisk(40), 2.5);
    // Nothing of other owners or types.
    loaded.Load(f, 7, RISK_TYPE_TPRICE, 0);
    EXPECT_EQ(loaded.Count(), 0u);
    loaded.Load(f, 8, RISK_TYPE_ERISK, 0);
    EXPECT_EQ(loaded.Count(), 0u);
}

TEST_F(ModelTest, ArraysRoundTripShrinkAndLeaveNoRows)
{
    // Counts 0, 40, 41 and 255 store 1, 2, 2 and 7 rows; values are -i - 0.125 so no slot reads as
    // a zeroed one.
    for (int n : {0, 40, 41, 255})
    {
        const int64_t owner = 1000 + n;
        const auto count = static_cast<uint8_t>(n);
        CRiskList built;
        built.SetCount(f, 0, RISK_TYPE_RISK, count);
        for (int i = 0; i < n; ++i)
            built.PutRisk(f, static_cast<uint8_t>(i), -1.0 * i - 0.125);
        built.Insert(owner);
        EXPECT_EQ(StoredRowNums(f, owner, RISK_TYPE_RISK), Range(n / 40 + 1)) << n;

        CRiskList loaded;
        loaded.Load(f, owner, RISK_TYPE_RISK, count);
        ASSERT_EQ(loaded.GetCount(), count);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(loaded.GetRisk(static_cast<uint8_t>(i)), -1.0 * i - 0.125) << n << " " << i;

        // Shrink to 5 values: one row is kept, the others leave the table.
        loaded.SetCount(f, owner, RISK_TYPE_RISK, 5);
        loaded.Update(owner, 5);
        EXPECT_EQ(StoredRowNums(f, owner, RISK_TYPE_RISK), Range(1)) << n;
        EXPECT_EQ(loaded.Count(), static_cast<size_t>(n / 40 + 1));
        // Grown again, the rows dropped from the table are stored anew.
        loaded.SetCount(f, owner, RISK_TYPE_RISK, count);
        loaded.Update(owner, count);
        EXPECT_EQ(StoredRowNums(f, owner, RISK_TYPE_RISK), Range(n / 40 + 1)) << n;

        loaded.Delete(f);
        EXPECT_TRUE(StoredRowNums(f, owner, RISK_TYPE_RISK).empty());
    }
    EXPECT_EQ(RowCount(TBL_RISK), 0u);
}

TEST_F(ModelTest, UpdateKeepsDeletedRowsInMemory)
{
    CRiskList list;
    // 100 values take three rows, all stored by Insert.
    list.SetCount(f, 3, RISK_TYPE_RISK, 100);
    list.Insert(3);
    ASSERT_EQ(RowCount(TBL_RISK), 3u);
    // Update to 10 values removes rows 1 and 2 from the table but not from the list; a ReplID of 0
    // marks a row with no stored copy.
    list.Update(3, 10);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(StoredRowNums(f, 3, RISK_TYPE_RISK), Range(1));
    EXPECT_NE(list.At(0).GetReplID(), 0);
    EXPECT_EQ(list.At(1).GetReplID(), 0);
}

TEST_F(ModelTest, DeleteRemovesOnlyItsOwnArray)
{
    // Six arrays of 90 values, three rows each, give 18 rows.
    for (uint8_t type : {RISK_TYPE_RISK, RISK_TYPE_SUBRISK, RISK_TYPE_ERISK})
        for (int64_t owner : {4, 5})
        {
            CRiskList list;
            list.SetCount(f, owner, type, 90);
            list.Insert(owner);
        }
    ASSERT_EQ(RowCount(TBL_RISK), 18u);
    // Not loaded: the list only knows its owner and type.
    CRiskList notLoaded;
    notLoaded.SetOwnerID(4);
    notLoaded.SetType(RISK_TYPE_SUBRISK);
    // Delete works from owner and type alone, so the list need not be loaded first.
    notLoaded.Delete(f);
    EXPECT_TRUE(StoredRowNums(f, 4, RISK_TYPE_SUBRISK).empty());
    EXPECT_EQ(StoredRowNums(f, 4, RISK_TYPE_RISK), Range(3));
    EXPECT_EQ(StoredRowNums(f, 5, RISK_TYPE_SUBRISK), Range(3));
    // DeleteArray returns how many rows it removed: 3, then 0 when none are left.
    EXPECT_EQ(CRiskList::DeleteArray(f, 5, RISK_TYPE_ERISK), 3u);
    EXPECT_EQ(CRiskList::DeleteArray(f, 5, RISK_TYPE_ERISK), 0u);
    EXPECT_EQ(RowCount(TBL_RISK), 12u);

    CRiskList all;
    // LoadAll returns every stored row, here the 12 left, in rising ReplID order.
    all.LoadAll(f);
    EXPECT_EQ(all.Count(), 12u);
    for (size_t i = 1; i < all.Count(); ++i)
        EXPECT_LT(all.At(i - 1).GetReplID(), all.At(i).GetReplID());
}

} // namespace

namespace
{
// The rows of a list as (RowNum, Type, OwnerID, the 40 values' bits).
std::vector<std::vector<uint64_t>> RowsOf(const CRiskList& list)
{
    // Row number, type, owner and the bits of all 40 slots, so two lists compare equal only when
    // every slot's bits match.
    std::vector<std::vector<uint64_t>> rows;
    for (const CRisk& r : list)
    {
        std::vector<uint64_t> row = {r.GetRowNum(), r.GetType(), uint64_t(r.GetOwnerID())};
        for (uint8_t s = 0; s < CRisk::kRowSize; ++s)
            row.push_back(Bits(r.GetRisk(s)));
        rows.push_back(row);
    }
    return rows;
}
} // namespace

TEST(RiskArray, ValueRunsReadAndWriteAsValueByValue)
{
    CRiskList list;
    // The count is 90 but 120 values are put, so the list holds three rows and index 119 is row 2
    // slot 39.
    list.SetCount(nullptr, 7, RISK_TYPE_SUBRISK, 90);
    for (int i = 0; i < 120; ++i)
        list.PutRisk(nullptr, static_cast<uint8_t>(i), i * 1.25 - 30);

    // Runs inside a row, across rows and up to the last value held.
    const std::pair<uint32_t, uint32_t> runs[] = {{0, 0}, {0, 1}, {3, 30}, {35, 10}, {0, 120}, {79, 41}, {119, 1}};
    for (const auto& run : runs)
    {
        // One slot beyond the run is set to -99.0 to catch a write past it; run (0, 0) must write
        // nothing.
        std::vector<double> out(run.second + 1, -99.0);
        list.GetValues(run.first, run.second, out.data());
        for (uint32_t k = 0; k < run.second; ++k)
            ASSERT_EQ(Bits(out[k]), Bits(list.GetRisk(static_cast<uint8_t>(run.first + k)))) << run.first << "+" << k;
        EXPECT_EQ(out[run.second], -99.0); // nothing beyond the run
    }
    // A run reaching a row the list does not hold fails as GetRisk does.
    std::vector<double> out(200);
    // Run 100 + 21 reaches index 120, row 3, which the list lacks.
    EXPECT_EQ(ErrorOf([&] { list.GetValues(100, 21, out.data()); }), ErrorOf([&] { list.GetRisk(120); }));
    EXPECT_EQ(ErrorOf([&] { CRiskList().GetValues(0, 1, out.data()); }),
              std::make_pair(std::string("CRiskList::GetRisk index is out of range - "), 2u));

    // Writing a run: the same rows (appended with their numbers, type and
    // owner) and the same values as PutRisk one value at a time.
    for (const auto& run : {std::make_pair(0u, 40u), std::make_pair(37u, 5u), std::make_pair(100u, 100u),
                            std::make_pair(200u, 56u), std::make_pair(255u, 1u)})
    {
        // Run 200 + 56 ends at 255 and 255 + 1 is that index alone, the top of the uint8_t range;
        // both copies start from the same list, so any rows appended by either path must agree.
        std::vector<double> values;
        for (uint32_t k = 0; k < run.second; ++k)
            values.push_back(k * -0.5 + run.first);
        CRiskList byRun(list);
        CRiskList byValue(list);
        byRun.PutValues(nullptr, run.first, run.second, values.data());
        for (uint32_t k = 0; k < run.second; ++k)
            byValue.PutRisk(nullptr, static_cast<uint8_t>(run.first + k), values[k]);
        EXPECT_EQ(RowsOf(byRun), RowsOf(byValue)) << run.first << "+" << run.second;
        EXPECT_EQ(byRun.GetCount(), byValue.GetCount());
    }
}

TEST_F(ModelTest, ArraysOfFollowingTypesLoadInOneWalkAsOneByOne)
{
    // Owners 6, 7 and 8 with arrays of every type; owner 7's arrays hold
    // 1 to 3 rows, the others' one each.
    for (int64_t owner : {6, 7, 8})
        for (uint8_t type = RISK_TYPE_RISK; type <= RISK_TYPE_SUBTPRICE; ++type)
        {
            CRiskList list;
            // Owner 7 holds type * 15 values per array; every other owner holds 5.
            const uint8_t count = owner == 7 ? uint8_t(type * 15) : 5;
            list.SetCount(f, owner, type, count);
            for (uint32_t i = 0; i < count; ++i)
                list.PutRisk(f, uint8_t(i), owner * 1000 + type * 100 + i + 0.25);
            list.Insert(owner);
        }
    // Counts as the owners' records would give them, one beyond the rows held.
    const uint8_t counts[] = {30, 45, 200, 90, 75, 80};
    // Every run of consecutive types from every first type is loaded in one LoadArrays call and
    // compared with separate Loads given the same counts.
    for (uint8_t first = RISK_TYPE_RISK; first <= RISK_TYPE_SUBTPRICE; ++first)
        for (size_t n = 1; first + n - 1 <= RISK_TYPE_SUBTPRICE; ++n)
        {
            std::vector<CRiskList> walked(n);
            std::vector<CRiskList*> lists;
            for (CRiskList& l : walked)
                lists.push_back(&l);
            // lists[k] receives type first + k with counts[k], so counts is offset by first - 1 to
            // pair each type with its own entry.
            CRiskList::LoadArrays(f, 7, first, lists.data(), counts + (first - 1), n);
            for (size_t k = 0; k < n; ++k)
            {
                CRiskList single;
                single.Load(f, 7, uint8_t(first + k), counts[first - 1 + k]);
                EXPECT_EQ(RowsOf(walked[k]), RowsOf(single)) << int(first) << "+" << k;
                EXPECT_EQ(walked[k].GetCount(), single.GetCount()) << int(first) << "+" << k;
                EXPECT_EQ(walked[k].GetOwnerID(), 7);
                EXPECT_EQ(walked[k].GetType(), first + k);
                EXPECT_FALSE(walked[k].IsEmpty());
            }
        }
}

TEST_F(ModelTest, ArraysOfSeveralOwnersLoadAsOwnerByOwner)
{
    // Owners 20 to 29 with arrays of every type, 1 to 3 rows each (ids close
    // together: one walk), and owners 1000 and 5000 (far apart: owner by
    // owner).
    std::vector<int64_t> all;
    for (int64_t owner = 20; owner < 30; ++owner)
        all.push_back(owner);
    all.push_back(1000);
    all.push_back(5000);
    for (int64_t owner : all)
        for (uint8_t type = RISK_TYPE_RISK; type <= RISK_TYPE_SUBTPRICE; ++type)
        {
            CRiskList list;
            // Below 100 values, so each array takes 1 to 3 rows.
            const uint8_t count = uint8_t((owner * 7 + type * 13) % 100);
            list.SetCount(f, owner, type, count);
            for (uint32_t i = 0; i < count; ++i)
                list.PutRisk(f, uint8_t(i), owner * 1000 + type * 100 + i + 0.5);
            list.Insert(owner);
        }
    const std::vector<std::vector<int64_t>> cases = {
        {21, 23, 24, 27}, {29, 20}, {25}, {22, 1000}, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, {5000, 1000}};
    for (const auto& owners : cases)
        for (uint8_t first : {uint8_t(RISK_TYPE_RISK), uint8_t(RISK_TYPE_ERISK)})
        {
            // Two types from RISK_TYPE_RISK, four from RISK_TYPE_ERISK.
            const size_t types = first == RISK_TYPE_RISK ? 2 : 4;
            std::vector<CRiskList> walked(owners.size() * types);
            std::vector<CRiskList*> lists;
            std::vector<uint8_t> counts;
            for (size_t k = 0; k < walked.size(); ++k)
            {
                lists.push_back(&walked[k]);
                // The sum wraps in uint8_t once it passes 255: k = 14 gives 258, stored as 2.
                counts.push_back(uint8_t(20 + 17 * k)); // some beyond the rows held
            }
            // lists and counts are laid out owner by owner, types within each owner, so entry k is
            // owner k / types and type first + k % types.
            CRiskList::LoadArraysOfOwners(f, owners.data(), owners.size(), first, types, lists.data(), counts.data());
            for (size_t o = 0; o < owners.size(); ++o)
                for (size_t t = 0; t < types; ++t)
                {
                    const size_t k = o * types + t;
                    CRiskList single;
                    single.Load(f, owners[o], uint8_t(first + t), counts[k]);
                    EXPECT_EQ(RowsOf(walked[k]), RowsOf(single)) << owners[o] << " " << int(first + t);
                    EXPECT_EQ(walked[k].GetCount(), single.GetCount()) << owners[o] << " " << int(first + t);
                    EXPECT_EQ(walked[k].GetOwnerID(), owners[o]);
                    EXPECT_EQ(walked[k].GetType(), first + t);
                }
        }
}
