// Registry counters and the Pos rows.
#include <gtest/gtest.h>

#include <string>

#include "ModelSession.h"
#include "model/Registry.h"

namespace
{

using model_test::ModelTest;

// One registry row as read back through a fresh CRegistryBase, so the tests see what was stored
// rather than what CRegistry returned.
struct StoredCounter
{
    bool found;
    int64_t value;
    std::string descr;
};

// Finds the row by its param on the IDXRegistry_Param index; when Get finds nothing, value and
// descr are whatever the object holds, so callers check found before trusting them.
StoredCounter ReadCounter(ITblFactory* fx, int32_t param)
{
    CRegistryBase r(fx);
    r.SetParam(param);
    const bool found = r.Get(IDXRegistry_Param);
    return {found, r.GetStoredValue(), r.GetDescr()};
}

// Counts all rows of the registry table; a nonzero status from the count call fails the calling
// test and leaves n at 0.
uint64_t RegistryRows(ITblFactory* fx)
{
    uint64_t n = 0;
    EXPECT_EQ(Q9TBLGetRecordCount(fx->GetTable(TBL_EX1_REGISTRY), &n), 0u);
    return n;
}

TEST_F(ModelTest, OrderNumbersCountFromOne)
{
    // Each call uses a new CRegistry object, so the counter lives only in the table: 0 + 1 = 1,
    // then 1 + 1 = 2, then n = 0 returns 2, then 2 + 10 = 12, all in one row.
    EXPECT_EQ(CRegistry(fx).NextOrderNum(1), 1);
    EXPECT_EQ(CRegistry(fx).NextOrderNum(1), 2);
    const StoredCounter c = ReadCounter(fx, 1);
    ASSERT_TRUE(c.found);
    EXPECT_EQ(c.value, 2);
    EXPECT_EQ(c.descr,
              "\xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xED\xEE\xEC\xE5\xF0 \xE7\xE0\xFF\xE2\xEA\xE8");
    // The length pins the stored description without relying on its text.
    EXPECT_EQ(c.descr.size(), 25u);
    // n = 0 gives the current value and writes it back unchanged.
    EXPECT_EQ(CRegistry(fx).NextOrderNum(0), 2);
    EXPECT_EQ(CRegistry(fx).NextOrderNum(10), 12);
    EXPECT_EQ(RegistryRows(fx), 1u);
}

TEST_F(ModelTest, OneObjectServesEveryCounter)
{
    CRegistry r(fx);
    EXPECT_EQ(r.NextOrderNum(1), 1);
    // Counter 2 does not exist yet: its row is created, not mixed up with the
    // row of counter 1 read just before.
    EXPECT_EQ(r.NextDealNum(5), 5);
    // Counter 3 starts at 0, so NextOrdersLogNum(2) returns 2; its description is 35 bytes against
    // 25 for counters 1 and 2.
    EXPECT_EQ(r.NextOrdersLogNum(2), 2);
    EXPECT_EQ(r.NextOrderNum(1), 2);
    EXPECT_EQ(ReadCounter(fx, 1).value, 2);
    EXPECT_EQ(ReadCounter(fx, 2).value, 5);
    EXPECT_EQ(ReadCounter(fx, 2).descr.size(), 25u);
    EXPECT_EQ(ReadCounter(fx, 3).value, 2);
    EXPECT_EQ(ReadCounter(fx, 3).descr.size(), 35u);
    EXPECT_EQ(RegistryRows(fx), 3u);
}

TEST_F(ModelTest, RaiseOnlyGoesUp)
{
    CRegistry r(fx);
    // RaiseOrderNum keeps the larger of the stored and given values: 100 over 0 is written, 99 and
    // 100 over 100 change nothing, and the next NextOrderNum(1) gives 101.
    r.RaiseOrderNum(0);
    // Created by the read, with value 0, and nothing written on top.
    StoredCounter c = ReadCounter(fx, 1);
    ASSERT_TRUE(c.found);
    EXPECT_EQ(c.value, 0);
    r.RaiseOrderNum(100);
    EXPECT_EQ(ReadCounter(fx, 1).value, 100);
    r.RaiseOrderNum(99);
    r.RaiseOrderNum(100);
    EXPECT_EQ(ReadCounter(fx, 1).value, 100);
    EXPECT_EQ(CRegistry(fx).NextOrderNum(1), 101);
    // A negative value on a fresh row leaves the 0 created by the read.
    r.RaiseDealNum(-5);
    EXPECT_EQ(ReadCounter(fx, 2).value, 0);
    EXPECT_EQ(CRegistry(fx).GetValue(2), 0);
}

TEST_F(ModelTest, OtherCountersKeepTheGivenDescription)
{
    CRegistry r(fx);
    // 45 characters are given; the stored description reads back 40, so longer text is cut to 40.
    r.SetDescr(std::string(45, 'd'));
    EXPECT_EQ(r.GetValue(17), 0);
    EXPECT_EQ(ReadCounter(fx, 17).descr, std::string(40, 'd'));
}

TEST_F(ModelTest, RegistryWithoutItsTable)
{
    // The factory wrapper withholds the registry table, so the first counter call fails with code
    // 3.
    model_test::CFactoryWithoutTable noRegistry(fx, TBL_EX1_REGISTRY);
    CRegistry r(&noRegistry);
    EXPECT_EQ(model_test::ErrorOf([&] { r.NextOrderNum(1); }),
              std::make_pair(std::string("Object is not initialized"), 3u));
}

TEST_F(ModelTest, PosRows)
{
    // A Pos row inserted by one object is found by isin from a second, updated through
    // IDXPos_ID_U, and seen changed by a third; isin 6 has no row.
    CPos p(fx);
    p.SetIsin(5);
    p.SetPos(10);
    p.Insert();
    CPos q(fx);
    ASSERT_TRUE(q.FindByIsin(5));
    EXPECT_EQ(q.GetPos(), 10);
    q.SetPos(11);
    q.Update(IDXPos_ID_U);
    CPos r(fx);
    ASSERT_TRUE(r.FindByIsin(5));
    EXPECT_EQ(r.GetPos(), 11);
    EXPECT_FALSE(r.FindByIsin(6));
}

} // namespace
