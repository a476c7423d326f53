// Orders through the holder: numbering, the position's order counters and
// system buy volume, the money calc-order deltas, and the merge of deltas
// into the sorted pending list.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "BookFixture.h"

namespace
{

using namespace dispatcher_test;

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

class OrdersTest : public BookTest
{
protected:
    // CreateBook, with F1 a main spot futures: Spot 3, MinStepPrice 10,
    // MinStep 0.5, so a system buy order's volume per lot is round2(price *
    // 20).
    void CreateSpotBook()
    {
        CreateBook();
        SFuturesStruct f = FuturesRow("F1");
        f.Spot = 3;
        f.MinStepPrice = 10;
        f.MinStep = 0.5;
        ASSERT_TRUE(holder.UpdateFutures(&f)) << holder.m_lastError;
    }

    // CreateSpotBook, with a minimum charge for short options large enough
    // to decide the GO (the engine's terms of it read the order counts), and
    // C01 and C02 long 1 in F1 at 100, calculated.
    void CreateChargedBook()
    {
        CreateSpotBook();
        SBaseContractStruct bc = BaseContractRow("BC1");
        bc.ShortOptionMinimumCharge = 500;
        ASSERT_TRUE(holder.UpdateBaseContract(&bc)) << holder.m_lastError;
        for (const char* client : {"C01", "C02"})
        {
            SPositionStruct r = PositionRecord(client, "F1", 1);
            BCDAssign(r.WAPrice, Dec(100));
            AddPosition(r);
            ASSERT_TRUE(holder.CalcGO(client, "F1")) << holder.m_lastError;
        }
    }

    // The order counts of C01's position in F1.
    void ExpectC01Counts(int32_t buying, int32_t selling, const char* buyVolume)
    {
        const SPositionStruct position = PositionRow(PartId("C01"), "F1");
        EXPECT_EQ(position.BuyingOrdNum, buying);
        EXPECT_EQ(position.SellingOrdNum, selling);
        EXPECT_EQ(DecText(position.BuySysVolRur), buyVolume);
    }

    // C01's orders withdrawn, its GO must be C02's, which has the same
    // position and never had orders: after the running calculation and
    // after the whole recalculation from the stored rows.
    void ExpectC01AsC02()
    {
        ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
        const double without = GO("C02", "F1");
        EXPECT_GT(without, 0);
        EXPECT_NEAR(GO("C01", "F1"), without, 1e-9 * without);
        ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        EXPECT_NEAR(GO("C01", "F1"), without, 1e-9 * without);
        EXPECT_NEAR(GO("C02", "F1"), without, 1e-9 * without);
    }

    SOrderStruct SystemBuy(int32_t quantity, double price)
    {
        SOrderStruct r = OrderRecord("C01", "F1", 1, quantity, price);
        r.Is_system = 1;
        return r;
    }

    // The stored GO of a client under the instrument.
    double GO(const std::string& code, const std::string& instr)
    {
        CPartGO row(Factory());
        EXPECT_TRUE(row.FindByPartInstr(PartId(code), instr)) << code;
        return row.GetGO();
    }

    bool OwnErrorLogged(const std::string& text) const
    {
        const std::vector<std::string> lines = OwnLogTexts(2);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // The pending delta i: client, Isin, direction, price, after, before.
    void ExpectDelta(size_t i, int64_t client, uint8_t direction, const std::string& price, int32_t after,
                     int32_t before)
    {
        ASSERT_LT(i, PendingDeltas().Count());
        const CMoneyCalcOrder& d = PendingDeltas().At(i);
        EXPECT_EQ(d.GetClientID(), client) << i;
        EXPECT_EQ(d.GetDirection(), direction) << i;
        EXPECT_EQ(DecText(d.GetPrice()), price) << i;
        EXPECT_EQ(d.GetQuantity(), after) << i;
        EXPECT_EQ(static_cast<int32_t>(d.m_prevQuantity), before) << i;
    }
};

TEST_F(OrdersTest, OrderNumbersComeFromTheCounterAndTheLargestRecordNumber)
{
    CreateBook();
    EXPECT_EQ(+PlaceOrder(OrderRecord("C01", "F1", 1, 1, 100)).OrdNum, 2);
    EXPECT_EQ(+PlaceOrder(OrderRecord("C01", "F1", 1, 1, 100)).OrdNum, 4);

    SOrderStruct given = OrderRecord("C01", "F1", 1, 1, 100);
    given.OrdNum = 100;
    EXPECT_EQ(+PlaceOrder(given).OrdNum, 100);
    EXPECT_EQ(+PlaceOrder(OrderRecord("C01", "F1", 1, 1, 100)).OrdNum, 102);

    // Stored record numbers at or above the counter: the largest is taken.
    given.OrdNum = 200;
    given.replID = 500;
    EXPECT_EQ(+PlaceOrder(given).OrdNum, 200);
    EXPECT_EQ(+PlaceOrder(OrderRecord("C01", "F1", 1, 1, 100)).OrdNum, 500);
    EXPECT_EQ(Access::LastOrderNum(Disp()), 500);
    // The order just stored has record number 501 (after the given 500).
    EXPECT_EQ(+PlaceOrder(OrderRecord("C01", "F1", 1, 1, 100)).OrdNum, 501);

    // A duplicate order number is refused by the order table.
    given.OrdNum = 100;
    given.replID = 0;
    EXPECT_FALSE(holder.InsertOrder(&given));
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 7u);
}

TEST_F(OrdersTest, InsertFillsTheOrderFromTheClientAndTheInstrument)
{
    CreateBook();
    SOrderStruct r = OrderRecord("C01", "O1", 2, 4, 3.5);
    r.ClientID = 55;
    r.FirmID = 66;
    r.Isin = 77;
    r.BCID = 33;
    r.Status = 9;
    EXPECT_TRUE(holder.InsertOrder(&r)) << holder.m_lastError;

    const SOrderStruct row = OrderRow(r.OrdNum);
    EXPECT_EQ(+row.replID, +r.replID);
    EXPECT_EQ(row.Isin, 2);
    EXPECT_EQ(+row.ClientID, PartId("C01"));
    EXPECT_EQ(GetTextField(row.Firm), "F01");
    EXPECT_EQ(+row.FirmID, PartId("F01"));
    EXPECT_EQ(+row.FID, +FuturesRow("F1").replID);
    EXPECT_EQ(+row.BCID, 33);
    EXPECT_EQ(row.Status, 9u);
    EXPECT_EQ(row.Quantity, 4);
    // The caller's record is the stored order.
    EXPECT_EQ(+r.ClientID, +row.ClientID);
    EXPECT_EQ(+r.FID, +row.FID);
    EXPECT_EQ(GetTextField(r.Firm), "F01");
}

TEST_F(OrdersTest, InsertNeedsTheClientAndTheInstrument)
{
    CreateBook();
    SOrderStruct unknown = OrderRecord("C77", "F1", 1, 1, 100);
    EXPECT_FALSE(holder.InsertOrder(&unknown));
    ExpectOwnError("Part [C77] is absent.");
    EXPECT_EQ(+unknown.OrdNum, 0);

    SOrderStruct noInstrument = OrderRecord("C01", "X9", 1, 1, 100);
    EXPECT_FALSE(holder.InsertOrder(&noInstrument));
    ExpectOwnError("Instrument [X9] is absent.");
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);
    EXPECT_EQ(Rows(TBL_POSITION), 0u);
    EXPECT_EQ(Access::LastOrderNum(Disp()), 0);
}

// A code that holds bytes that are not printable is shown with them escaped
// in the error and in its log line.
TEST_F(OrdersTest, ACodeInAnErrorIsShownAsPrintableText)
{
    CreateBook();
    SOrderStruct unknown = OrderRecord("C\n77", "F1", 1, 1, 100);
    EXPECT_FALSE(holder.InsertOrder(&unknown));
    ExpectOwnError("Part [C\\x0A77] is absent.");

    SOrderStruct noInstrument = OrderRecord("C01", "X\x01\x98", 1, 1, 100);
    EXPECT_FALSE(holder.InsertOrder(&noInstrument));
    ExpectOwnError("Instrument [X\\x01\\x98] is absent.");
    EXPECT_TRUE(OwnErrorLogged("Instrument [X\\x01\\x98] is absent."));
}

TEST_F(OrdersTest, AnOrderWithoutAPositionMakesAnEmptyOneFirst)
{
    CreateBook();
    Begin();
    PlaceOrder(OrderRecord("C01", "F1", 1, 5, 100));
    SPositionStruct position = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(position.Quantity, 0);
    EXPECT_EQ(position.BuyingOrdNum, 5);
    EXPECT_EQ(position.SellingOrdNum, 0);

    // Direction 2, and any value but 1, counts as sell.
    PlaceOrder(OrderRecord("C01", "F1", 2, 3, 100));
    PlaceOrder(OrderRecord("C01", "F1", 7, 2, 100));
    position = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(position.BuyingOrdNum, 5);
    EXPECT_EQ(position.SellingOrdNum, 5);
    EXPECT_EQ(Rows(TBL_POSITION), 1u);
}

TEST_F(OrdersTest, OrdersAtOneLevelMakeOneDeltaThatCommitApplies)
{
    CreateBook();
    const int64_t c01 = PartId("C01");
    const int64_t c02 = PartId("C02");
    Begin();
    PlaceOrder(OrderRecord("C02", "F1", 1, 1, 100));
    PlaceOrder(OrderRecord("C01", "F1", 2, 4, 100));
    PlaceOrder(OrderRecord("C01", "F1", 1, 2, 101));
    PlaceOrder(OrderRecord("C01", "F1", 1, 2, 100));
    PlaceOrder(OrderRecord("C01", "F1", 1, 3, 100));

    // A row of quantity 0 per new level; the quantities wait in the deltas,
    // sorted by client, Isin, direction and price.
    SMoneyCalcOrderStruct row;
    ASSERT_TRUE(FindMoneyCalcOrder(c01, 1, 1, 100, 0, &row));
    EXPECT_EQ(row.Quantity, 0);
    EXPECT_EQ(Rows(TBL_MONEYCALCORDER), 4u);
    ASSERT_EQ(PendingDeltas().Count(), 4u);
    ExpectDelta(0, c01, 1, "100.00000", 5, 0);
    ExpectDelta(1, c01, 1, "101.00000", 2, 0);
    ExpectDelta(2, c01, 2, "100.00000", 4, 0);
    ExpectDelta(3, c02, 1, "100.00000", 1, 0);

    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ASSERT_TRUE(FindMoneyCalcOrder(c01, 1, 1, 100, 0, &row));
    EXPECT_EQ(row.Quantity, 5);
    EXPECT_EQ(PendingDeltas().Count(), 0u);

    // A stored level: the delta starts from its quantity.
    Begin();
    PlaceOrder(OrderRecord("C01", "F1", 1, 4, 100));
    ASSERT_EQ(PendingDeltas().Count(), 1u);
    ExpectDelta(0, c01, 1, "100.00000", 9, 5);
}

TEST_F(OrdersTest, UpdateAndDeleteBookWithTheStoredDirectionPriceAndSystemFlag)
{
    CreateSpotBook();
    Begin();
    const SOrderStruct placed = PlaceOrder(SystemBuy(3, 100.123));
    SPositionStruct position = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(DecText(position.BuySysVolRur), "6007.38000"); // 2002.46 * 3

    // Only the quantity changes; what the caller sends besides is ignored.
    SOrderStruct change = placed;
    change.Quantity = 5;
    BCDAssign(change.Price, Dec(200));
    change.Direction = 2;
    change.Is_system = 0;
    ASSERT_TRUE(holder.UpdateOrder(&change)) << holder.m_lastError;
    const SOrderStruct stored = OrderRow(placed.OrdNum);
    EXPECT_EQ(stored.Quantity, 5);
    EXPECT_EQ(DecText(stored.Price), "100.12300");
    EXPECT_EQ(stored.Direction, 1);
    position = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(position.BuyingOrdNum, 5);
    EXPECT_EQ(position.SellingOrdNum, 0);
    EXPECT_EQ(DecText(position.BuySysVolRur), "10012.30000");
    ASSERT_EQ(PendingDeltas().Count(), 1u);
    ExpectDelta(0, PartId("C01"), 1, "100.12300", 5, 0);

    // The delete undoes exactly what was booked.
    ASSERT_TRUE(holder.DeleteOrder(&placed)) << holder.m_lastError;
    position = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(position.BuyingOrdNum, 0);
    EXPECT_EQ(position.SellingOrdNum, 0);
    EXPECT_EQ(DecText(position.BuySysVolRur), "0.00000");
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);
    ASSERT_EQ(PendingDeltas().Count(), 1u);
    ExpectDelta(0, PartId("C01"), 1, "100.12300", 0, 0);

    // Placed and withdrawn in one transaction: Commit deletes the level's row.
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_MONEYCALCORDER), 0u);
}

// A host updates a position with a fresh record: the new quantity and
// price, 0 in the order counts. The counts the open orders booked stay, so
// their withdrawals bring them back to 0, and the GO is that of the same
// position never having had the orders.
TEST_F(OrdersTest, UpdatePositionWithCountsOf0KeepsThoseTheOrdersBooked)
{
    CreateChargedBook();

    // C01 has an open system buy of 3 and a sell of 2; C02 none.
    const SOrderStruct buy = PlaceOrder(SystemBuy(3, 100.123));
    const SOrderStruct sell = PlaceOrder(OrderRecord("C01", "F1", 2, 2, 101));
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    for (const char* client : {"C01", "C02"})
    {
        SPositionStruct fresh = PositionRecord(client, "F1", 4);
        BCDAssign(fresh.WAPrice, Dec(100));
        ASSERT_TRUE(holder.UpdatePosition(&fresh)) << holder.m_lastError;
        ASSERT_TRUE(holder.CalcGO(client, "F1")) << holder.m_lastError;
    }
    EXPECT_EQ(PositionRow(PartId("C01"), "F1").Quantity, 4);
    ExpectC01Counts(3, 2, "6007.38000");

    ASSERT_TRUE(holder.DeleteOrder(&buy)) << holder.m_lastError;
    ASSERT_TRUE(holder.DeleteOrder(&sell)) << holder.m_lastError;
    ExpectC01Counts(0, 0, "0.00000");
    ExpectC01AsC02();
}

TEST_F(OrdersTest, UpdatePositionStoresCountsOtherThan0AsGiven)
{
    CreateSpotBook();
    PlaceOrder(SystemBuy(3, 100.123));
    PlaceOrder(OrderRecord("C01", "F1", 2, 2, 101));
    const struct
    {
        int32_t buying, selling; // given
        double volume;           // given
        int32_t storedBuying, storedSelling;
        const char* storedVolume;
    } cases[] = {
        {0, 0, 0, 3, 2, "6007.38000"},  {7, 0, 0, 7, 2, "6007.38000"},   {0, -1, 0, 3, -1, "6007.38000"},
        {0, 0, 12.5, 3, 2, "12.50000"}, {5, 6, -0.01, 5, 6, "-0.01000"},
    };
    for (const auto& c : cases)
    {
        Begin();
        SPositionStruct r = PositionRecord("C01", "F1", 9);
        r.BuyingOrdNum = c.buying;
        r.SellingOrdNum = c.selling;
        BCDAssign(r.BuySysVolRur, BCDFromDouble(c.volume));
        ASSERT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;
        const SPositionStruct row = PositionRow(PartId("C01"), "F1");
        EXPECT_EQ(row.Quantity, 9);
        EXPECT_EQ(row.BuyingOrdNum, c.storedBuying) << c.buying;
        EXPECT_EQ(row.SellingOrdNum, c.storedSelling) << c.selling;
        EXPECT_EQ(DecText(row.BuySysVolRur), c.storedVolume) << c.volume;
        ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    }
}

TEST_F(OrdersTest, AnOrderThatIsNotStoredFailsBeforeAnythingChanges)
{
    CreateBook();
    PlaceOrder(OrderRecord("C01", "F1", 1, 5, 100));
    Begin();
    const SPositionStruct before = PositionRow(PartId("C01"), "F1");

    SOrderStruct missing = OrderRecord("C01", "F1", 1, 7, 100);
    missing.ClientID = PartId("C01");
    const struct
    {
        int64_t ordNum;
        int64_t replID;
        const char* updateLine;
        const char* deleteLine;
    } cases[] = {
        {999, 0, "COleGoDisp::UpdateOrder: Could not found OrdNum[999]",
         "COleGoDisp::DeleteOrder: Could not found OrdNum[999]"},
        {0, 888, "COleGoDisp::UpdateOrder: Could not found replID[888]",
         "COleGoDisp::DeleteOrder: Could not found replID[888]"},
        {0, 0, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        missing.OrdNum = c.ordNum;
        missing.replID = c.replID;
        logged.clear();
        EXPECT_FALSE(holder.UpdateOrder(&missing));
        EXPECT_EQ(holder.m_lastErrorCode, tq4tbl::kTblNotFound);
        if (c.updateLine)
        {
            EXPECT_TRUE(OwnErrorLogged(c.updateLine)) << c.updateLine;
        }
        EXPECT_FALSE(holder.DeleteOrder(&missing));
        EXPECT_EQ(holder.m_lastErrorCode, tq4tbl::kTblNotFound);
        if (c.deleteLine)
        {
            EXPECT_TRUE(OwnErrorLogged(c.deleteLine)) << c.deleteLine;
        }
    }
    const SPositionStruct after = PositionRow(PartId("C01"), "F1");
    EXPECT_EQ(after.BuyingOrdNum, before.BuyingOrdNum);
    EXPECT_EQ(+after.replRev, +before.replRev);
    // Only the placement's delta, carried into the transaction.
    EXPECT_EQ(PendingDeltas().Count(), 1u);
    ExpectDelta(0, PartId("C01"), 1, "100.00000", 5, 0);
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 1u);
}

TEST_F(OrdersTest, UpdateAndDeleteNeedAnExistingInstrument)
{
    CreateBook();
    const SOrderStruct placed = PlaceOrder(OrderRecord("C01", "F1", 1, 5, 100));
    Begin();
    for (const char* instr : {"", "X9"})
    {
        SOrderStruct r = placed;
        SetTextField(r.Instr, instr);
        r.Quantity = 9;
        EXPECT_FALSE(holder.UpdateOrder(&r));
        ExpectOwnError(std::string("Instrument [") + instr + "] is absent.");
        EXPECT_FALSE(holder.DeleteOrder(&r));
        ExpectOwnError(std::string("Instrument [") + instr + "] is absent.");
    }
    EXPECT_EQ(OrderRow(placed.OrdNum).Quantity, 5);
    EXPECT_EQ(PendingDeltas().Count(), 1u);
    ExpectDelta(0, PartId("C01"), 1, "100.00000", 5, 0);
}

// A host changes and withdraws orders with fresh objects: the order's
// number, the instrument and the new quantity, no client id. Both book on the
// stored order's position: the withdrawals bring its counts back to 0, and
// the GO is that of the same position never having had the orders.
TEST_F(OrdersTest, AnUpdateWithAFreshObjectBooksOnTheStoredOrdersPosition)
{
    CreateChargedBook();
    const auto fresh = [](const SOrderStruct& placed, int32_t quantity) {
        SOrderStruct r;
        r.OrdNum = placed.OrdNum;
        SetTextField(r.Instr, "F1");
        r.Quantity = quantity;
        return r;
    };

    // C01 sells 4, changed to 27, and buys 3 as a system order, changed to 5;
    // C02 places none.
    const SOrderStruct sell = PlaceOrder(OrderRecord("C01", "F1", 2, 4, 101));
    const SOrderStruct buy = PlaceOrder(SystemBuy(3, 100.123));
    for (const SOrderStruct& change : {fresh(sell, 27), fresh(buy, 5)})
        ASSERT_TRUE(holder.UpdateOrder(&change)) << holder.m_lastError;
    ExpectC01Counts(5, 27, "10012.30000"); // 2002.46 * 5
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;

    for (const SOrderStruct& withdrawal : {fresh(sell, 0), fresh(buy, 0)})
        ASSERT_TRUE(holder.DeleteOrder(&withdrawal)) << holder.m_lastError;
    ExpectC01Counts(0, 0, "0.00000");
    ExpectC01AsC02();
}

// The caller's instrument code must name an instrument, but the order books
// on the one its placement was booked with.
TEST_F(OrdersTest, UpdateAndDeleteBookOnTheStoredOrdersInstrument)
{
    CreateSpotBook();
    AddFutures(FuturesRecord("F2", "BC1")); // Spot 0: no system buy volume
    const SOrderStruct placed = PlaceOrder(SystemBuy(3, 100.123));
    SOrderStruct r = placed;
    SetTextField(r.Instr, "F2");
    r.Quantity = 5;
    ASSERT_TRUE(holder.UpdateOrder(&r)) << holder.m_lastError;
    ExpectC01Counts(5, 0, "10012.30000");
    EXPECT_EQ(Rows(TBL_POSITION), 1u);
    ASSERT_EQ(PendingDeltas().Count(), 1u);
    ExpectDelta(0, PartId("C01"), 1, "100.12300", 5, 0);

    ASSERT_TRUE(holder.DeleteOrder(&r)) << holder.m_lastError;
    ExpectC01Counts(0, 0, "0.00000");
}

// A quantity below 0, placed or given to a change (with the order's own
// record or a fresh one), is refused before anything is written: the
// position's counters, the orders, the money calc-orders, the pending deltas
// and the GO stay. A quantity of 0 is taken.
TEST_F(OrdersTest, AQuantityBelow0IsRefusedWithNothingChanged)
{
    CreateBook();
    SPositionStruct p = PositionRecord("C01", "F1", 1);
    BCDAssign(p.WAPrice, Dec(100));
    AddPosition(p);
    const SOrderStruct buy = PlaceOrder(OrderRecord("C01", "F1", 1, 7, 97));
    const SOrderStruct sell = PlaceOrder(OrderRecord("C01", "F1", 2, 4, 102));
    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    PlaceOrder(OrderRecord("C01", "F1", 1, 2, 98)); // pending

    // What the refusals must leave as it stands.
    auto state = [&] {
        std::ostringstream out;
        const SPositionStruct row = PositionRow(PartId("C01"), "F1");
        out << "position " << row.BuyingOrdNum << "/" << row.SellingOrdNum << " rev " << row.replRev << ";";
        COrderList orders;
        orders.LoadAll(FactoryEx1());
        for (const COrder& o : orders)
            out << " order " << o.GetRecord().OrdNum << ":" << o.GetQuantity();
        CMoneyCalcOrderList levels;
        levels.LoadAll(Factory());
        for (const CMoneyCalcOrder& l : levels)
            out << " level " << DecText(l.GetPrice()) << ":" << l.GetQuantity();
        for (const CMoneyCalcOrder& d : PendingDeltas())
            out << " delta " << DecText(d.GetPrice()) << ":" << d.GetQuantity() << "/"
                << static_cast<int32_t>(d.m_prevQuantity);
        out << " GO " << GO("C01", "F1") << " last " << Access::LastOrderNum(Disp());
        return out.str();
    };
    const std::string before = state();

    const auto insert = [&](uint8_t direction, int32_t quantity) {
        SOrderStruct r = OrderRecord("C01", "F1", direction, quantity, 100);
        return holder.InsertOrder(&r);
    };
    const auto update = [&](SOrderStruct r, int32_t quantity) {
        r.Quantity = quantity;
        return holder.UpdateOrder(&r);
    };
    SOrderStruct fresh;
    fresh.OrdNum = buy.OrdNum;
    SetTextField(fresh.Instr, "F1");
    const struct
    {
        const char* name;
        std::function<bool()> call;
        const char* error;
    } cases[] = {
        {"insert a buy", [&] { return insert(1, -5); }, "Quantity [-5] is negative."},
        {"insert a sell", [&] { return insert(2, std::numeric_limits<int32_t>::min()); },
         "Quantity [-2147483648] is negative."},
        {"update the buy", [&] { return update(buy, -5); }, "Quantity [-5] is negative."},
        {"update the sell", [&] { return update(sell, -1); }, "Quantity [-1] is negative."},
        {"update with a fresh object", [&] { return update(fresh, -2); }, "Quantity [-2] is negative."},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(c.call()) << c.name;
        ExpectOwnError(c.error);
        EXPECT_EQ(state(), before) << c.name;
    }
    ASSERT_TRUE(update(sell, 0)) << holder.m_lastError;
    EXPECT_EQ(OrderRow(sell.OrdNum).Quantity, 0);
    EXPECT_EQ(PositionRow(PartId("C01"), "F1").SellingOrdNum, 0);
}

TEST_F(OrdersTest, DeleteOfAnOrderWithoutAPositionStillDeletesAndRecordsTheDelta)
{
    CreateBook();
    // An order of C02, stored straight into the table: C02 has no position.
    SOrderStruct r = OrderRecord("C02", "F1", 2, 4, 100);
    r.ClientID = PartId("C02");
    r.Isin = 1;
    r.OrdNum = 70;
    COrder order(FactoryEx1(), r);
    order.Insert();
    SMoneyCalcOrderStruct level;
    level.ClientID = r.ClientID;
    level.Direction = 2;
    level.Isin = 1;
    level.Quantity = 4;
    BCDAssign(level.Price, Dec(100));
    Store<CMoneyCalcOrder>(level);

    Begin();
    SOrderStruct byNumber = OrderRecord("", "F1", 0, 0, 0);
    byNumber.OrdNum = 70;
    ASSERT_TRUE(holder.DeleteOrder(&byNumber)) << holder.m_lastError;
    char line[128];
    std::snprintf(line, sizeof line, "COleGoDisp::DeleteOrder: Order [%" PRId64 "] without a position!",
                  order.GetReplID());
    EXPECT_TRUE(OwnErrorLogged(line));
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);
    ExpectDelta(0, PartId("C02"), 2, "100.00000", 0, 4);
}

TEST_F(OrdersTest, QuantitiesBeyond32BitsAreRefused)
{
    CreateBook();
    Begin();
    PlaceOrder(OrderRecord("C01", "F1", 1, kMax32, 100));
    SOrderStruct more = OrderRecord("C01", "F1", 1, 1, 100);
    EXPECT_FALSE(holder.InsertOrder(&more));
    ExpectOwnError("COleGoDisp::InsertOrder: BuyingOrdNum 2147483648 is out of range.");
    EXPECT_EQ(PositionRow(PartId("C01"), "F1").BuyingOrdNum, kMax32);
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 1u);

    const SOrderStruct small = PlaceOrder(OrderRecord("C01", "F1", 2, 10, 100));
    PlaceOrder(OrderRecord("C01", "F1", 2, kMax32 - 10, 101));
    SOrderStruct grow = small;
    grow.Quantity = 11;
    EXPECT_FALSE(holder.UpdateOrder(&grow));
    ExpectOwnError("COleGoDisp::UpdateOrder: SellingOrdNum 2147483648 is out of range.");
    EXPECT_EQ(OrderRow(small.OrdNum).Quantity, 10);
}

TEST_F(OrdersTest, AFailureAfterThePositionWasFoundLeavesItPendingAsItStood)
{
    CreateBook();
    const SOrderStruct buy = PlaceOrder(OrderRecord("C01", "F1", 1, 5, 100));
    const struct
    {
        const char* name;
        int32_t buying, selling; // the position's counters before the call
        std::function<bool(CGoDispHolder&)> call;
        const char* error;
    } cases[] = {
        {"InsertOrder", 5, kMax32,
         [](CGoDispHolder& h) {
             SOrderStruct sell = OrderRecord("C01", "F1", 2, 1, 100);
             return h.InsertOrder(&sell);
         },
         "COleGoDisp::InsertOrder: SellingOrdNum 2147483648 is out of range."},
        {"UpdateOrder", kMax32, 0,
         [&](CGoDispHolder& h) {
             SOrderStruct grow = buy;
             grow.Quantity = 6;
             return h.UpdateOrder(&grow);
         },
         "COleGoDisp::UpdateOrder: BuyingOrdNum 2147483648 is out of range."},
        {"DeleteOrder", std::numeric_limits<int32_t>::min() + 4, 0,
         [&](CGoDispHolder& h) { return h.DeleteOrder(&buy); },
         "COleGoDisp::DeleteOrder: BuyingOrdNum -2147483649 is out of range."},
    };
    for (const auto& c : cases)
    {
        Begin();
        CPosition row(Factory());
        row.SetClientID(PartId("C01"));
        row.SetInstr("F1");
        ASSERT_TRUE(row.Get(IDXPosition_ClientID_Instr));
        row.GetRecord().BuyingOrdNum = c.buying;
        row.GetRecord().SellingOrdNum = c.selling;
        row.Update(IDXPosition_ID_U);

        EXPECT_FALSE(c.call(holder)) << c.name;
        ExpectOwnError(c.error);
        // The stored position is left as it stood before the failing step.
        EXPECT_EQ(PositionRow(PartId("C01"), "F1").BuyingOrdNum, c.buying) << c.name;
        EXPECT_EQ(PositionRow(PartId("C01"), "F1").SellingOrdNum, c.selling) << c.name;
        ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    }
}

// An order at a price where the client's order of another status left a
// pending delta: its quantity reaches the row of its own status.
TEST_F(OrdersTest, AnOrderOfAnotherStatusAtAPricePendingReachesItsOwnLevel)
{
    CreateBook();
    const int64_t client = PartId("C01");
    const int32_t isin = FuturesRow("F1").Isin;
    // A level of status 0 made, calculated at 0 (its row goes), withdrawn.
    SOrderStruct first = PlaceOrder(OrderRecord("C01", "F1", 2, 0, 100));
    EXPECT_TRUE(holder.UpdateOrder(&first)) << holder.m_lastError;
    EXPECT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    EXPECT_TRUE(holder.DeleteOrder(&first)) << holder.m_lastError;

    SOrderStruct second = OrderRecord("C01", "F1", 2, 3, 100);
    second.Status = 1;
    PlaceOrder(second);
    EXPECT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    SMoneyCalcOrderStruct row;
    ASSERT_TRUE(FindMoneyCalcOrder(client, 2, isin, 100, 1, &row));
    EXPECT_EQ(row.Quantity, 3);
    EXPECT_FALSE(FindMoneyCalcOrder(client, 2, isin, 100, 0, nullptr));
}

TEST_F(OrdersTest, TheVolumeArithmeticOfASpotFuturesFailsForSellOrdersToo)
{
    CreateBook();
    SFuturesStruct f = FuturesRecord("F2", "BC1");
    f.Spot = 3;
    f.MinStep = 0; // stored straight in: validation would refuse it
    f.Isin = 50;
    StoreFutures(f);
    SOrderStruct sell = OrderRecord("C01", "F2", 2, 1, 100);
    sell.Is_system = 1;
    EXPECT_FALSE(holder.InsertOrder(&sell));
    EXPECT_EQ(holder.m_lastErrorCode, 14u);
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);

    // Not a system order: no volume, no arithmetic.
    sell.Is_system = 0;
    EXPECT_TRUE(holder.InsertOrder(&sell)) << holder.m_lastError;
}

// ---- MergeMoneyCalcOrder --------------------------------------------------

CMoneyCalcOrder Delta(int64_t client, int32_t isin, uint8_t direction, double price, int32_t after, int32_t before,
                      uint32_t status = 0)
{
    CMoneyCalcOrder d(nullptr);
    d.SetClientID(client);
    d.SetIsin(isin);
    d.SetDirection(direction);
    d.SetPrice(Dec(price));
    d.SetQuantity(after);
    d.m_prevQuantity = static_cast<uint32_t>(before);
    d.SetStatus(status);
    return d;
}

TEST(MergeMoneyCalcOrderTest, KeepsTheListSortedByClientIsinDirectionAndPrice)
{
    CMoneyCalcOrderList list;
    MergeMoneyCalcOrder(Delta(2, 1, 1, 100, 1, 0), list);
    MergeMoneyCalcOrder(Delta(1, 5, 1, 100, 1, 0), list);
    MergeMoneyCalcOrder(Delta(1, 1, 2, 100, 1, 0), list);
    MergeMoneyCalcOrder(Delta(1, 1, 1, 101, 1, 0), list);
    MergeMoneyCalcOrder(Delta(1, 1, 1, 99.5, 1, 0), list);
    MergeMoneyCalcOrder(Delta(-3, 9, 9, 1, 1, 0), list);
    const struct
    {
        int64_t client;
        int32_t isin;
        uint8_t direction;
        const char* price;
    } expected[] = {{-3, 9, 9, "1.00000"},  {1, 1, 1, "99.50000"},  {1, 1, 1, "101.00000"},
                    {1, 1, 2, "100.00000"}, {1, 5, 1, "100.00000"}, {2, 1, 1, "100.00000"}};
    ASSERT_EQ(list.Count(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(list.At(i).GetClientID(), expected[i].client) << i;
        EXPECT_EQ(list.At(i).GetIsin(), expected[i].isin) << i;
        EXPECT_EQ(list.At(i).GetDirection(), expected[i].direction) << i;
        EXPECT_EQ(DecText(list.At(i).GetPrice()), expected[i].price) << i;
    }
}

TEST(MergeMoneyCalcOrderTest, AddsTheNetChangeToTheFirstElementOfTheLevel)
{
    const struct
    {
        int32_t after, before;           // the element
        int32_t deltaAfter, deltaBefore; // the delta
        int32_t mergedAfter, mergedBefore;
    } cases[] = {
        {3, 3, 0, 5, 0, 5},  // net -5 on 3: after 0, before 5
        {5, 0, 9, 5, 9, 0},  // +4
        {2, 1, 0, 4, 0, 3},  // -4 on 2
        {7, 7, 7, 7, 7, 7},  // no change
        {0, 0, 3, -2, 5, 0}, // a negative before counts as such
        {kMax32, 0, 0, 0, kMax32, 0},
    };
    for (const auto& c : cases)
    {
        CMoneyCalcOrderList list;
        MergeMoneyCalcOrder(Delta(1, 1, 1, 100, c.after, c.before, 4), list);
        MergeMoneyCalcOrder(Delta(1, 1, 1, 100, c.deltaAfter, c.deltaBefore, 4), list);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.At(0).GetQuantity(), c.mergedAfter) << c.after << " " << c.deltaAfter;
        EXPECT_EQ(static_cast<int32_t>(list.At(0).m_prevQuantity), c.mergedBefore) << c.after << " " << c.deltaAfter;
        EXPECT_EQ(list.At(0).GetStatus(), 4u);
    }
}

// The status is part of a level, as in table MoneyCalcOrder: deltas of one
// price and two statuses stay apart, in the order of their statuses.
TEST(MergeMoneyCalcOrderTest, DeltasOfOnePriceAndAnotherStatusAreAnotherLevel)
{
    CMoneyCalcOrderList list;
    MergeMoneyCalcOrder(Delta(1, 1, 1, 100, 3, 0, 9), list);
    MergeMoneyCalcOrder(Delta(1, 1, 1, 100, 5, 0, 4), list);
    MergeMoneyCalcOrder(Delta(1, 1, 1, 100, 2, 0, 9), list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.At(0).GetStatus(), 4u);
    EXPECT_EQ(list.At(0).GetQuantity(), 5);
    EXPECT_EQ(list.At(1).GetStatus(), 9u);
    EXPECT_EQ(list.At(1).GetQuantity(), 5);
}

TEST(MergeMoneyCalcOrderTest, RefusesAQuantityBeyond32Bits)
{
    CMoneyCalcOrderList list;
    MergeMoneyCalcOrder(Delta(1, 1, 1, 100, kMax32, 0), list);
    try
    {
        MergeMoneyCalcOrder(Delta(1, 1, 1, 100, 1, 0), list);
        FAIL() << "no error";
    }
    catch (const tq4base::CQ9Error& e)
    {
        EXPECT_STREQ(e.what(), "COleGoDisp::MergeMoneyCalcOrder: quantity 2147483648 is out of range.");
    }
    EXPECT_EQ(list.At(0).GetQuantity(), kMax32);
}

} // namespace
