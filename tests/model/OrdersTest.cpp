// Orders, money calc-orders and their lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ModelSession.h"
#include "base/BCD.h"
#include "model/CalcOrder.h"
#include "model/Instruments.h"
#include "model/Order.h"
#include "model/Part.h"
#include "platform/q9sys/Q9Err.h"

namespace
{

using model_test::CFailingFactory;
using model_test::ErrorOf;
using model_test::ModelTest;

// The defaults let each case list only its first six fields: isin 1, client code "CLI0001", no
// broker and status 0.
struct OrderSpec
{
    int64_t ordNum;
    int64_t client;
    uint8_t direction;
    const char* instr;
    int32_t quantity;
    double price;
    int32_t isin = 1;
    const char* clientCode = "CLI0001";
    const char* broker = "";
    uint32_t status = 0;
};

// Inserts through an order bound to `fx` and returns it with the replID the insert gave it.
COrder InsertOrder(ITblFactory* fx, const OrderSpec& s)
{
    COrder o(fx);
    o.SetOrdNum(s.ordNum);
    o.SetClientID(s.client);
    // The firm is client / 100. For clients 5 and 6 that is firm 0, which LoadByFirm(fx, 0) relies
    // on.
    o.SetFirmID(s.client / 100);
    o.SetClient(s.clientCode);
    o.SetDirection(s.direction);
    o.SetInstr(s.instr);
    o.SetQuantity(s.quantity);
    // The price is converted through BCDFromDouble16_5 and copied into the record's BCD field.
    BCDAssign(o.GetPrice(), BCDFromDouble16_5(s.price));
    o.SetIsin(s.isin);
    // The contra broker is written straight into the record's text field.
    SetTextField(o.GetRecord().ContraBroker, s.broker);
    o.SetStatus(s.status);
    o.Insert();
    return o;
}

std::vector<int64_t> OrdNums(const COrderList& list)
{
    std::vector<int64_t> out;
    for (const COrder& o : list)
        out.push_back(o.GetOrdNum());
    return out;
}

TEST_F(ModelTest, OrderRecordOperations)
{
    const std::string instr25(25, 'I');
    COrder inserted = InsertOrder(fx, {10, 5, 1, (instr25 + "JJ").c_str(), 3, 99.5});
    EXPECT_NE(inserted.GetReplID(), 0);
    // The 27-character instrument is stored cut to its first 25 characters.
    EXPECT_EQ(inserted.GetInstr(), instr25);

    COrder byNum(fx);
    byNum.SetOrdNum(10);
    ASSERT_TRUE(byNum.Get(IDXOrder_OrdNum));
    EXPECT_EQ(byNum.GetReplID(), inserted.GetReplID());
    EXPECT_EQ(byNum.GetClientID(), 5);
    // m_prevQuantity is not loaded from the table. It starts at 0 after Get, and both the copy
    // constructor and assignment carry the value 3 across.
    EXPECT_EQ(byNum.m_prevQuantity, 0u);
    byNum.m_prevQuantity = 3;
    byNum.SetQuantity(7);
    EXPECT_TRUE(byNum.IsModified());
    byNum.Update(IDXOrder_ID_U);
    COrder copy(byNum);
    EXPECT_EQ(copy.m_prevQuantity, 3u);
    COrder assigned(fx);
    assigned = copy;
    EXPECT_EQ(assigned.m_prevQuantity, 3u);

    // OrdNum is unique.
    EXPECT_NE(ErrorOf([&] { InsertOrder(fx, {10, 6, 2, "X", 1, 1.0}); }).second, 0xFFFFFFFFu);
    // The maximum is 10 even after order 4 is inserted later, so it is the largest OrdNum and not
    // the last one.
    EXPECT_EQ(COrder::GetMaxOrdNum(fx), 10);
    InsertOrder(fx, {4, 6, 2, "X", 1, 1.0});
    EXPECT_EQ(COrder::GetMaxOrdNum(fx), 10);

    COrder gone(fx);
    gone.SetOrdNum(10);
    gone.Delete(IDXOrder_OrdNum);
    EXPECT_FALSE(gone.Get(IDXOrder_OrdNum));
    // Deleting a row that is already gone does not throw.
    EXPECT_NO_THROW(gone.Delete(IDXOrder_OrdNum));
    // Once order 10 is deleted, the maximum falls to 4.
    EXPECT_EQ(COrder::GetMaxOrdNum(fx), 4);
}

TEST_F(ModelTest, OrderListLoaders)
{
    const std::string instr25(25, 'I');
    InsertOrder(fx, {1, 5, 1, instr25.c_str(), 1, 10});
    InsertOrder(fx, {2, 5, 2, instr25.c_str(), 1, 10});
    InsertOrder(fx, {3, 5, 1, "OTHER", 1, 10});
    InsertOrder(fx, {4, 6, 1, instr25.c_str(), 1, 10});
    InsertOrder(fx, {5, 5, 1, instr25.c_str(), 1, 11});
    COrderList list;
    // instr25 + "TAIL" is cut to instr25. Client 5 with direction 1 matches orders 1 and 5. Order
    // 2 has the other direction, order 3 another instrument and order 4 another client.
    list.LoadByClientDirInstr(fx, instr25 + "TAIL", 5, 1);
    EXPECT_EQ(OrdNums(list), (std::vector<int64_t>{1, 5}));
    // FindByOrdNum returns the position in the list (order 5 is at 1) and 0xFFFFFFFF when the
    // number is absent.
    EXPECT_EQ(list.FindByOrdNum(5), 1u);
    EXPECT_EQ(list.FindByOrdNum(2), 0xFFFFFFFFu);
    list.LoadAll(fx);
    EXPECT_EQ(OrdNums(list), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    list.LoadByClient(fx, 5);
    EXPECT_EQ(list.Count(), 4u);
    list.LoadByClientInstr(fx, 5, "OTHER");
    EXPECT_EQ(OrdNums(list), std::vector<int64_t>{3});
    // Both clients map to firm 0. Four of the five orders carry instr25.
    list.LoadByFirmInstr(fx, 0, instr25);
    EXPECT_EQ(list.Count(), 4u);
    list.LoadByFirm(fx, 0);
    EXPECT_EQ(list.Count(), 5u);
    // FID is never set by InsertOrder, so all four of client 5's orders have FID 0.
    list.LoadByClientFID(fx, 5, 0);
    EXPECT_EQ(list.Count(), 4u);
}

TEST_F(ModelTest, OrderBookSideFiltered)
{
    InsertOrder(fx, {1, 5, 1, "A", 4, 10.0, 7, "CLIA", ""});
    InsertOrder(fx, {2, 5, 1, "A", 4, -3.0, 7, "CLIA", "BRK1"});
    InsertOrder(fx, {3, 5, 1, "A", 4, 12.5, 7, "CLIB", ""});
    InsertOrder(fx, {4, 5, 1, "A", 4, 11.0, 7, "CLIA", ""});
    InsertOrder(fx, {5, 5, 2, "A", 4, 10.5, 7, "CLIA", ""});
    InsertOrder(fx, {6, 5, 1, "A", 4, 10.0, 8, "CLIA", ""});
    COrderList list;
    // Isin 7 and direction 1 leave orders 1 to 4. Order 5 has direction 2 and order 6 has isin 8.
    // Order 2 has a broker and is missing while the broker argument is empty. The rest come in
    // price order: 10.0, 11.0, 12.5.
    list.LoadBookSide(fx, 7, 1, false, 1000, true, "", "");
    EXPECT_EQ(OrdNums(list), (std::vector<int64_t>{1, 4, 3}));
    // Setting the fourth argument reverses the order to 12.5, 11.0, 10.0.
    list.LoadBookSide(fx, 7, 1, true, 1000, true, "", "");
    EXPECT_EQ(OrdNums(list), (std::vector<int64_t>{3, 4, 1}));
    // The order with which the quantity passes the limit is the last one.
    list.LoadBookSide(fx, 7, 1, false, 5, true, "", "");
    // Each order holds quantity 4. Order 1 brings the total to 4, below the limit of 5, and order
    // 4 brings it to 8, after which the load stops.
    EXPECT_EQ(OrdNums(list), (std::vector<int64_t>{1, 4}));
    // Only the orders of client "CLIA" with no broker.
    list.LoadBookSide(fx, 7, 1, false, 1000, false, "CLIA", "");
    EXPECT_EQ(OrdNums(list), (std::vector<int64_t>{1, 4}));
    list.LoadBookSide(fx, 7, 1, false, 1000, false, "CLIAXX", "BRK1");
    // With broker "BRK1" only order 2 is returned, although its client is "CLIA" and not "CLIAXX".
    EXPECT_EQ(OrdNums(list), std::vector<int64_t>{2});

    // A failing entity fails the filtered load too, never with 0 or 12.
    for (int64_t code : {0, 12, -2})
    {
        // The loader's table and order 1's entity succeed, and the second entity throws. Codes 0
        // and 12 and a thrown int are all reported as 3, and order 1 stays in the list.
        CFailingFactory failing(fx, 2, code);
        EXPECT_EQ(ErrorOf([&] { list.LoadBookSide(&failing, 7, 1, false, 1000, true, "", ""); }).second, 3u);
        EXPECT_EQ(list.Count(), 1u);
    }
    // Want of memory fails it with the no-memory code, not as an internal
    // error: the caller tells the machine's failures from the input's.
    CFailingFactory noMemory(fx, 2, -3);
    EXPECT_EQ(ErrorOf([&] { list.LoadBookSide(&noMemory, 7, 1, false, 1000, true, "", ""); }).second,
              static_cast<uint32_t>(Q9ERR_NO_MEMORY));
    EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ModelTest, MoneyCalcOrderFromAnOrder)
{
    COrder order = InsertOrder(fx, {1, 5, 2, "A", 9, 10.25, 7, "CLIENT99", "", 3});
    COrder loaded(fx);
    loaded.SetOrdNum(1);
    ASSERT_TRUE(loaded.Get(IDXOrder_OrdNum));
    // The calc order takes replID, replRev and the order's fields. The client code "CLIENT99"
    // comes out as "CLIENT9", the first seven characters.
    CMoneyCalcOrder mco(f, loaded);
    EXPECT_EQ(mco.GetReplID(), order.GetReplID());
    EXPECT_EQ(mco.GetRecord().replRev, order.GetRecord().replRev);
    EXPECT_EQ(mco.m_prevQuantity, 0u);
    EXPECT_EQ(mco.GetClientID(), 5);
    EXPECT_EQ(mco.GetCodeString(), "CLIENT9");
    EXPECT_EQ(mco.GetDirection(), 2);
    EXPECT_EQ(mco.GetIsin(), 7);
    EXPECT_EQ(mco.GetQuantity(), 9);
    EXPECT_EQ(mco.GetStatus(), 3u);
    EXPECT_EQ(BCDToDouble(mco.GetPrice()), 10.25);

    loaded.m_prevQuantity = 4;
    loaded.m_pairFirst = 1;
    loaded.m_pairSecond = 2;
    // The in-memory counters m_prevQuantity, m_pairFirst and m_pairSecond are copied from the
    // order and kept through a copy of the calc order.
    CMoneyCalcOrder withCounters(f, loaded);
    EXPECT_EQ(withCounters.m_prevQuantity, 4u);
    EXPECT_EQ(withCounters.m_pairFirst, 1u);
    EXPECT_EQ(withCounters.m_pairSecond, 2u);
    CMoneyCalcOrder copy(withCounters);
    EXPECT_EQ(copy.m_pairSecond, 2u);

    // Stored under the order's replID, found by its unique key.
    mco.Insert();
    EXPECT_EQ(mco.GetReplID(), order.GetReplID());
    CMoneyCalcOrder key(f);
    key.SetClientID(5);
    key.SetIsin(7);
    key.SetDirection(2);
    key.SetPrice(BCDFromDouble(10.25));
    key.SetStatus(3);
    // Client, isin, direction, price and status form the unique key. A price built with
    // BCDFromDouble still matches the stored 10.25.
    ASSERT_TRUE(key.Get(IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus));
    EXPECT_EQ(key.GetQuantity(), 9);
    key.SetStatus(4);
    // Status 4 is part of the key and finds nothing.
    EXPECT_FALSE(key.Get(IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus));
    key.SetStatus(3);
    // The earlier Get filled the replID, so deleting by the id index removes the row.
    key.Delete(IDXMoneyCalcOrder_ID_U);
    EXPECT_EQ(RowCount(TBL_MONEYCALCORDER), 0u);
}

// Inserts a money calc order with the given key fields. The status defaults to 0.
void InsertCalcOrder(ITblFactory* f, int64_t client, uint8_t direction, int32_t isin, double price, int32_t quantity,
                     uint32_t status = 0)
{
    CMoneyCalcOrder o(f);
    o.SetClientID(client);
    o.SetDirection(direction);
    o.SetIsin(isin);
    o.SetPrice(BCDFromDouble16_5(price));
    o.SetQuantity(quantity);
    o.SetStatus(status);
    o.Insert();
}

TEST_F(ModelTest, MoneyCalcOrdersServeAsOrderLists)
{
    CMoneyCalcOrderList empty;
    // The arguments are isin 7, client 5 and direction 1. An empty table gives a count of 0
    // through the IOrderList view.
    empty.LoadByClientDirIsin(f, 7, 5, 1);
    EXPECT_EQ(static_cast<IOrderList&>(empty).GetCount(), 0u);

    InsertCalcOrder(f, 5, 1, 7, 10.5, 1);
    InsertCalcOrder(f, 5, 1, 7, -99999999999.99999, 2);
    InsertCalcOrder(f, 5, 1, 7, 99999999999.99999, 3);
    InsertCalcOrder(f, 5, 1, 7, 10.5, 4, 1);
    InsertCalcOrder(f, 5, 1, 7, 0.0, 5);
    InsertCalcOrder(f, 5, 2, 7, 1.0, 6);
    InsertCalcOrder(f, 5, 1, 8, 1.0, 7);
    InsertCalcOrder(f, 6, 1, 7, 1.0, 8);

    CMoneyCalcOrderList list;
    // The first five rows match client 5, direction 1 and isin 7. The other three each differ in
    // one of these.
    list.LoadByClientDirIsin(f, 7, 5, 1);
    IOrderList* orders = &list;
    ASSERT_EQ(orders->GetCount(), 5u);
    std::vector<int32_t> quantities;
    std::vector<double> prices;
    for (uint64_t i = 0; i < orders->GetCount(); ++i)
    {
        quantities.push_back(orders->GetQuantity(i));
        prices.push_back(orders->GetPrice(i));
        EXPECT_EQ(orders->GetPrevQuantity(i), 0u);
        // Direction 1 counts as buy. The direction 2 row below does not.
        EXPECT_TRUE(list.IsBuy(i));
        EXPECT_EQ(list.GetPairFirst(i), 0u);
    }
    // The rows come back by ascending price, and the extreme 16.5 prices survive the round trip to
    // double. The two 10.5 rows come back as quantity 1 (status 0), then quantity 4 (status 1).
    EXPECT_EQ(quantities, (std::vector<int32_t>{2, 5, 1, 4, 3}));
    EXPECT_EQ(prices, (std::vector<double>{-99999999999.99999, 0.0, 10.5, 10.5, 99999999999.99999}));
    EXPECT_TRUE(list.IsPriceAscending());
    // Items() gives writable elements, and GetPrevQuantity reads the in-memory counter just
    // changed.
    list.Items()[1].m_prevQuantity = 9;
    EXPECT_EQ(orders->GetPrevQuantity(1), 9u);
    // Index 5 equals the count and throws CArgumentException.
    EXPECT_THROW(orders->GetQuantity(5), tq4base::CArgumentException);

    list.LoadByClientDirIsin(f, 7, 5, 2);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_FALSE(list.IsBuy(0));

    list.LoadByClient(f, 5);
    // Client 5 has seven of the eight rows.
    EXPECT_EQ(list.Count(), 7u);
    list.SortByPriceDesc();
    EXPECT_FALSE(list.IsPriceAscending());
    // After the descending sort the first row is the top price, 99999999999.99999, with quantity
    // 3.
    EXPECT_EQ(list.At(0).GetQuantity(), 3);
    list.SortByPriceAsc();
    EXPECT_TRUE(list.IsPriceAscending());
    CMoneyCalcOrder probe(f);
    probe.SetClientID(5);
    probe.SetIsin(7);
    probe.SetDirection(1);
    probe.SetPrice(BCDFromDouble16_5(10.5));
    probe.SetStatus(1);
    // Find compares the key including status, so status 1 at 10.5 finds the quantity 4 row and
    // status 2 finds nothing.
    ASSERT_NE(list.Find(probe), CMoneyCalcOrderList::kNotFound);
    EXPECT_EQ(list.At(list.Find(probe)).GetQuantity(), 4);
    probe.SetStatus(2);
    EXPECT_EQ(list.Find(probe), CMoneyCalcOrderList::kNotFound);

    list.LoadByClientIsin(f, 5, 8);
    EXPECT_EQ(list.Count(), 1u);
    list.LoadAll(f);
    EXPECT_EQ(list.Count(), 8u);
    // With the limit set to 2, element 0's record does not reach it and element 1's does.
    list.SetLimit(2);
    EXPECT_FALSE(list.IsLimitReached(list.At(0).GetRecord()));
    EXPECT_TRUE(list.IsLimitReached(list.At(1).GetRecord()));
}

TEST_F(ModelTest, GOCalcOrders)
{
    // The fields are set straight on the record. The list exposes the row through IOrderList, with
    // the price read back as 1.5.
    CGOCalcOrder o(f);
    o.GetRecord().ClientID = 3;
    o.GetRecord().Quantity = 2;
    BCDAssign(o.GetRecord().Price, BCDFromDouble16_5(1.5));
    o.Insert();
    CGOCalcOrderList list;
    list.LoadAll(f);
    IOrderList* orders = &list;
    ASSERT_EQ(orders->GetCount(), 1u);
    EXPECT_EQ(orders->GetQuantity(0), 2);
    EXPECT_EQ(orders->GetPrice(0), 1.5);
    EXPECT_EQ(list.At(0).GetClientID(), 3);
}

} // namespace

namespace
{

// One case: the repo direction and status, which leg is built, and what that leg should show.
struct LegCase
{
    uint8_t direction;
    uint32_t status;
    bool direct;
    uint8_t legDirection;
    const char* instr;
    int32_t isin;
    double price;
    uint32_t legStatus;
};

} // namespace

TEST_F(ModelTest, OrderLegsOfATwoLegOrder)
{
    SREPOOrderStruct r;
    r.replID = 40;
    r.replRev = 41;
    r.replAct = 42;
    r.OrdNum = 77;
    SetTextField(r.Firm, "FIRM001");
    r.FirmID = 3;
    SetTextField(r.Client, "CLIENT9");
    r.ClientID = 5;
    r.BCID = 6;
    r.FID = 7;
    r.Quantity = 12;
    SetTextField(r.Instr, "NEAR");
    r.Isin = 100;
    SetTextField(r.InstrBack, std::string(25, 'B'));
    r.IsinBack = 200;
    BCDAssign(r.Price, BCDFromDouble16_5(10.5));
    BCDAssign(r.Swap, BCDFromDouble16_5(-0.25));
    SetTextField(r.ContraBroker, "BRK1");
    r.ExtId = 9;
    r.DateExp.Set(2024, 6, 30, 0, 0, 0, 0);
    // 4 becomes the m_prevQuantity of every leg built from this order.
    CREPOOrder repo(r, 4);

    // The direct leg keeps the repo's direction, Instr, Isin, price and status. The back leg uses
    // InstrBack and IsinBack and flips direction 1 to 2 and 2 to 1 (0 also becomes 1). It gets
    // 10.25, which is 10.5 plus the swap -0.25, and its status has the 0x4000 bit set: 5 becomes
    // 0x4005.
    const LegCase cases[] = {
        {1, 5, true, 1, "NEAR", 100, 10.5, 5},
        {1, 5, false, 2, "BBBBBBBBBBBBBBBBBBBBBBBBB", 200, 10.25, 0x4005},
        {2, 0x4000, false, 1, "BBBBBBBBBBBBBBBBBBBBBBBBB", 200, 10.25, 0x4000},
        {0, 0, false, 1, "BBBBBBBBBBBBBBBBBBBBBBBBB", 200, 10.25, 0x4000},
        {2, 1, true, 2, "NEAR", 100, 10.5, 1},
    };
    for (const LegCase& c : cases)
    {
        repo.GetRecord().Direction = c.direction;
        repo.GetRecord().Status = c.status;
        COrder leg(fx, repo, c.direct);
        EXPECT_EQ(leg.GetDirection(), c.legDirection);
        EXPECT_EQ(leg.GetInstr(), c.instr);
        EXPECT_EQ(leg.GetIsin(), c.isin);
        EXPECT_EQ(BCDToDouble(leg.GetPrice()), c.price);
        EXPECT_EQ(leg.GetStatus(), c.legStatus);
        // The fields both legs share.
        EXPECT_EQ(leg.m_prevQuantity, 4u);
        EXPECT_EQ(leg.GetReplID(), 40);
        EXPECT_EQ(leg.GetOrdNum(), 77);
        EXPECT_EQ(leg.GetFirm(), "FIRM001");
        EXPECT_EQ(leg.GetClient(), "CLIENT9");
        EXPECT_EQ(leg.GetClientID(), 5);
        EXPECT_EQ(leg.GetFirmID(), 3);
        EXPECT_EQ(leg.GetRecord().BCID, 6);
        EXPECT_EQ(leg.GetRecord().FID, 7);
        EXPECT_EQ(leg.GetQuantity(), 12);
        // InitialQuantity is not taken from the repo and stays 0.
        EXPECT_EQ(leg.GetRecord().InitialQuantity, 0);
        EXPECT_EQ(leg.GetContraBroker(), "BRK1");
        EXPECT_EQ(leg.GetRecord().ExtId, 9);
        EXPECT_EQ(leg.GetRecord().DateExp.day, 30);
        // A freshly built leg counts as modified.
        EXPECT_TRUE(leg.IsModified());
    }
    // A leg is an order of the table like any other.
    COrder back(fx, repo, false);
    // Clearing the replID lets the insert give the leg a new one. It is then found by OrdNum 77,
    // carrying the back leg's isin 200.
    back.SetReplID(0);
    back.Insert();
    COrder found(fx);
    found.SetOrdNum(77);
    ASSERT_TRUE(found.Get(IDXOrder_OrdNum));
    EXPECT_EQ(found.GetIsin(), 200);
}

TEST_F(ModelTest, OrdersOfAParticipantByTheKindOfInstrument)
{
    // Inserts a participant. A firmId of 0 marks a firm, whose FirmID is set to its own replID
    // after the insert.
    auto part = [&](const char* firm, const char* code, int64_t firmId) {
        CPart p(f);
        p.SetFirm(firm);
        p.SetCode(code);
        p.SetFirmID(firmId);
        p.Insert();
        if (firmId == 0)
        {
            p.SetFirmID(p.GetReplID()); // a firm is its own firm
            p.Update(IDXPart_ID_U);
        }
        return p.GetReplID();
    };
    const int64_t firm = part("FIRM", "FIRM", 0);
    const int64_t client = part("FIRM", "CLI", firm);
    const int64_t other = part("FIRM", "CLI2", firm);
    CBaseContract bc(f);
    bc.SetCode("BC");
    bc.Insert();
    CFutures fut(f);
    fut.SetCode("FUT");
    fut.SetCodeBC("BC");
    fut.Insert();
    COption opt(f);
    opt.SetCode("OPT");
    opt.Insert();
    CVirtFutures vf(f);
    vf.SetCode("VF");
    vf.Insert();
    struct Order
    {
        int64_t ordNum, clientId, firmId, fid, bcid;
        const char* instr;
    } const orders[] = {{1, client, firm, fut.GetReplID(), bc.GetReplID(), "FUT"},
                        {2, client, firm, fut.GetReplID(), bc.GetReplID(), "OPT"},
                        {3, client, firm, 999, bc.GetReplID(), "FUT2"},
                        {4, other, firm, fut.GetReplID(), bc.GetReplID(), "FUT"},
                        {5, client, 12345, 777, 888, "X"}};
    for (const Order& o : orders)
    {
        COrder order(fx);
        order.SetOrdNum(o.ordNum);
        order.SetClientID(o.clientId);
        order.SetFirmID(o.firmId);
        order.GetRecord().FID = o.fid;
        order.GetRecord().BCID = o.bcid;
        order.SetInstr(o.instr);
        order.Insert();
    }
    struct Case
    {
        const char* part;
        const char* instr;
        std::vector<int64_t> ordNums;
        const char* error;
    } const cases[] = {
        {"CLI", "", {1, 2, 3, 5}, ""},
        {"CLI", "FUT", {1, 2}, ""},
        {"CLI", "BC", {1, 2, 3}, ""},
        {"CLI", "OPT", {2}, ""},
        {"FIRM", "", {1, 2, 3, 4}, ""},
        {"FIRM", "FUT", {1, 2, 4}, ""},
        {"FIRM", "BC", {1, 2, 3, 4}, ""},
        {"FIRM", "OPT", {2}, ""},
        {"NOBODY", "", {}, "Part [NOBODY] is absent."},
        {"CLI", "VF", {}, "Invalid instr parameter [VF]"},
        {"CLI", "NONE", {}, "Invalid instr parameter [NONE]"},
    };
    for (const Case& c : cases)
    {
        COrderList list;
        // The list starts with a blank order. None of the expected results contains it, so a
        // successful load must replace the list.
        list.Add(COrder(fx));
        const auto e = ErrorOf([&] { list.LoadByPartInstr(f, fx, c.part, c.instr); });
        EXPECT_EQ(e.first, c.error) << c.part << "/" << c.instr;
        if (*c.error)
        {
            EXPECT_EQ(e.second, 0u);
            continue;
        }
        std::vector<int64_t> got = OrdNums(list);
        // The result is sorted because the loader's order is not part of what is checked.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.ordNums) << c.part << "/" << c.instr;
    }
}

TEST_F(ModelTest, MoneyCalcOrderCopies)
{
    COrder order(fx);
    order.m_prevQuantity = 6;
    SMoneyCalcOrderStruct rec;
    rec.replID = 8;
    rec.ClientID = 5;
    rec.Quantity = 9;
    // The record supplies the stored fields and the order supplies m_prevQuantity, 6. The result
    // counts as modified.
    CMoneyCalcOrder fromRecord(f, rec, order);
    EXPECT_EQ(fromRecord.GetReplID(), 8);
    EXPECT_EQ(fromRecord.GetQuantity(), 9);
    EXPECT_EQ(fromRecord.m_prevQuantity, 6u);
    EXPECT_TRUE(fromRecord.IsModified());

    CMoneyCalcOrder source(f);
    source.SetReplID(11);
    source.GetRecord().replRev = 12;
    source.SetClient("CLIENT9");
    source.SetClientID(5);
    source.SetDirection(2);
    source.SetIsin(7);
    source.SetPrice(BCDFromDouble16_5(101.125));
    source.SetQuantity(3);
    source.SetStatus(4);
    source.m_prevQuantity = 3;
    source.m_pairFirst = 1;
    source.m_pairSecond = 2;
    // Every field and counter is copied, and the copy counts as unmodified.
    CMoneyCalcOrder copy(f, source);
    EXPECT_EQ(copy.GetReplID(), 11);
    EXPECT_EQ(copy.GetReplRev(), 12);
    EXPECT_EQ(copy.GetCodeString(), "CLIENT9");
    EXPECT_EQ(copy.GetClientID(), 5);
    EXPECT_EQ(copy.GetDirection(), 2);
    EXPECT_EQ(copy.GetIsin(), 7);
    EXPECT_EQ(BCDToDouble(copy.GetPrice()), 101.125);
    EXPECT_EQ(copy.GetQuantity(), 3);
    EXPECT_EQ(copy.GetStatus(), 4u);
    EXPECT_EQ(copy.m_pairSecond, 2u);
    EXPECT_FALSE(copy.IsModified());
    copy.Insert(); // bound to the table of the factory given
    CMoneyCalcOrder stored(f);
    stored.SetReplID(11);
    // The copy was stored under the source's replID, 11.
    EXPECT_TRUE(stored.Get(IDXMoneyCalcOrder_ID_U));
}
