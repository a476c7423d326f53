// Preparation of a client's money calc-orders: the stored orders of one
// instrument and side with their pending changes merged in.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriversMarket.h"

namespace drivers_test
{
namespace
{

class CalcOrders : public DriversMarket
{
protected:
    void SetUp() override
    {
        DriversMarket::SetUp();
        AddDefaultMarket();
        sell101 = AddMoneyCalcOrder(cl1, 2, 11, 3, 101);
        sell102 = AddMoneyCalcOrder(cl1, 2, 11, 4, 102);
        buy99 = AddMoneyCalcOrder(cl1, 1, 11, 5, 99);
        buy98 = AddMoneyCalcOrder(cl1, 1, 11, 1, 98);
        AddMoneyCalcOrder(cl2, 2, 11, 7, 101); // another client
        AddMoneyCalcOrder(cl1, 2, 21, 8, 101); // another instrument
    }

    // A pending change: the order's quantity after and before it.
    CMoneyCalcOrder Change(uint8_t direction, double price, int32_t after, uint32_t before, uint32_t status = 0)
    {
        CMoneyCalcOrder change(F());
        change.SetClientID(cl1);
        change.SetDirection(direction);
        change.SetIsin(11);
        change.SetPrice(Dec(price));
        change.SetStatus(status);
        change.SetQuantity(after);
        change.m_prevQuantity = before;
        return change;
    }

    struct Stored
    {
        int32_t quantity;
        int64_t rev;
    };
    Stored StoredOrder(int64_t id)
    {
        CMoneyCalcOrder order(F());
        order.SetReplID(id);
        EXPECT_TRUE(order.Get(IDXMoneyCalcOrder_ID_U));
        return {order.GetQuantity(), order.GetReplRev()};
    }

    // (quantity, previous quantity) of every element.
    static std::vector<std::pair<int32_t, uint32_t>> Levels(CMoneyCalcOrderList& list)
    {
        std::vector<std::pair<int32_t, uint32_t>> v;
        for (uint64_t i = 0; i < list.GetCount(); ++i)
            v.emplace_back(list.GetQuantity(i), list.GetPrevQuantity(i));
        return v;
    }

    int64_t sell101 = 0, sell102 = 0, buy99 = 0, buy98 = 0;
};

TEST_F(CalcOrders, MergesChangesAndWritesThem)
{
    const int64_t rev101 = StoredOrder(sell101).rev;
    const int64_t rev98 = StoredOrder(buy98).rev;

    CMoneyCalcOrderList changed;
    changed.Add(Change(2, 102, 6, 4));    // sell at 102: 4 -> 6
    changed.Add(Change(1, 99, 2, 5));     // buy at 99: 5 -> 2
    changed.Add(Change(2, 103, 9, 0));    // no stored order at 103
    changed.Add(Change(2, 101, 3, 0, 5)); // another status
    changed.Add(Change(1, 98, 4, 4));     // no change of quantity
    CMoneyCalcOrderList buy, sell;
    buy.Add(Change(1, 1, 1, 1)); // emptied first
    CPreCalc::PrepareCalcOrders(F(), 11, cl1, changed, buy, sell, false);

    // Ascending price, the quantity before the change kept beside it.
    EXPECT_EQ(Levels(sell), (std::vector<std::pair<int32_t, uint32_t>>{{3, 3}, {6, 4}}));
    EXPECT_EQ(Levels(buy), (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {2, 5}}));
    EXPECT_DOUBLE_EQ(sell.GetPrice(1), 102.0);

    EXPECT_EQ(StoredOrder(sell102).quantity, 6);
    EXPECT_EQ(StoredOrder(buy99).quantity, 2);
    // Unmatched and unchanged orders are not written.
    EXPECT_EQ(StoredOrder(sell101).rev, rev101);
    EXPECT_EQ(StoredOrder(buy98).rev, rev98);
    CMoneyCalcOrderList all;
    all.LoadAll(F());
    EXPECT_EQ(all.Count(), 6u);
}

TEST_F(CalcOrders, NoSnapshotLoadsOnly)
{
    CMoneyCalcOrderList changed;
    changed.Add(Change(2, 102, 6, 4));
    CMoneyCalcOrderList buy, sell;
    const int64_t rev = StoredOrder(sell102).rev;
    CPreCalc::PrepareCalcOrders(F(), 11, cl1, changed, buy, sell, true);
    EXPECT_EQ(Levels(sell), (std::vector<std::pair<int32_t, uint32_t>>{{3, 0}, {4, 0}}));
    EXPECT_EQ(Levels(buy), (std::vector<std::pair<int32_t, uint32_t>>{{1, 0}, {5, 0}}));
    EXPECT_EQ(StoredOrder(sell102).quantity, 4);
    EXPECT_EQ(StoredOrder(sell102).rev, rev);
}

TEST_F(CalcOrders, QuantitiesAreSummedInSixtyFourBits)
{
    // A sum outside 32 bits is refused, not wrapped: INT32_MAX after, -1
    // before, 3 stored.
    CMoneyCalcOrderList buy, sell;
    CMoneyCalcOrderList changed;
    changed.Add(Change(2, 101, INT32_MAX, uint32_t(-1)));
    EXPECT_THROW(CPreCalc::PrepareCalcOrders(F(), 11, cl1, changed, buy, sell, false), tq4base::CQ9Error);
    EXPECT_EQ(StoredOrder(sell101).quantity, 3);

    // The previous quantity is a signed quantity kept in 32 bits: a level
    // that stood at -5 and now stands at -2 adds 3.
    CMoneyCalcOrderList negative;
    negative.Add(Change(2, 101, -2, uint32_t(-5)));
    CPreCalc::PrepareCalcOrders(F(), 11, cl1, negative, buy, sell, false);
    EXPECT_EQ(StoredOrder(sell101).quantity, 6);
    CMoneyCalcOrderList back;
    back.Add(Change(2, 101, 3, 6));
    CPreCalc::PrepareCalcOrders(F(), 11, cl1, back, buy, sell, false);
    EXPECT_EQ(StoredOrder(sell101).quantity, 3);

    // A change that lowers the quantity below its previous value.
    CMoneyCalcOrderList lower;
    lower.Add(Change(2, 101, 1, 3));
    CPreCalc::PrepareCalcOrders(F(), 11, cl1, lower, buy, sell, false);
    EXPECT_EQ(StoredOrder(sell101).quantity, 1);
    EXPECT_EQ(sell.GetPrevQuantity(0), 3u);
}

TEST_F(CalcOrders, MergeTakesTheFirstMatch)
{
    // Two stored orders that agree in every key (the unique index includes
    // the status, so they differ there, and only the change's status picks).
    const int64_t twin = AddMoneyCalcOrder(cl1, 2, 11, 2, 101, 7);
    CMoneyCalcOrderList list;
    list.LoadByClientDirIsin(F(), 11, cl1, 2);
    for (CMoneyCalcOrder& o : list)
        o.m_prevQuantity = uint32_t(o.GetQuantity());
    CPreCalc::MergeCalcOrder(list, Change(2, 101, 5, 2, 7));
    EXPECT_EQ(StoredOrder(twin).quantity, 5);
    EXPECT_EQ(StoredOrder(sell101).quantity, 3);
}

TEST_F(CalcOrders, SavePositionsAddsAbsoluteQuantitiesPerIsin)
{
    auto stored = [&](int32_t isin) {
        CPos pos(FEx1());
        pos.SetIsin(isin);
        return pos.Get(IDXPos_Isin) ? int64_t(pos.GetPos()) : int64_t(-1);
    };
    CPos existing(FEx1());
    existing.SetIsin(21);
    existing.SetPos(2);
    existing.Insert();

    struct Case
    {
        int32_t isin;
        int32_t quantity;
    } const positions[] = {{11, 3}, {11, -4}, {21, -5}, {31, 0}};
    CPositionList list;
    for (const Case& c : positions)
    {
        CPosition p(F());
        p.SetIsin(c.isin);
        p.SetQuantity(c.quantity);
        list.Add(p);
    }
    CPreCalc::SavePositions(FEx1(), list);
    EXPECT_EQ(stored(11), 7);
    EXPECT_EQ(stored(21), 7);
    EXPECT_EQ(stored(31), 0); // created, nothing added
    EXPECT_EQ(stored(41), -1);

    // A total beyond the 32-bit field fails and leaves the row as it was.
    CPositionList big;
    CPosition p(F());
    p.SetIsin(21);
    p.SetQuantity(std::numeric_limits<int32_t>::max());
    big.Add(p);
    EXPECT_THROW(CPreCalc::SavePositions(FEx1(), big), tq4base::CQ9Error);
    EXPECT_EQ(stored(21), 7);
}

} // namespace
} // namespace drivers_test
