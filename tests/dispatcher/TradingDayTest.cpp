// One trading day through the holder, on the real storage: instruments, a
// firm and two clients, positions, orders in transactions, a calculation
// after every change, a rolled-back transaction and the recalculation of the
// whole book. Every GO is checked against a value worked out by hand.
//
// How the figures are worked out (futures F1 of BC1: CalcFutPrice 100, Limit
// L = 5, PointsNum 5, step price MinStepPrice / MinStep = 1, no sub-points,
// SpreadAspect 0, so every GO row is kept under "F1"):
//   - scenario points x = 90, 95, 100, 105, 110 (100 - 2L .. 100 + 2L);
//   - a position of q at WAPrice 100 is worth max(x - 100, -2L) * q for a
//     long, max(100 - x, -2L) * -q for a short: per unit long
//     [-10, -5, 0, 5, 10], per unit short [10, 5, 0, -5, -10];
//   - an open buy order of Q at p adds only its loss, min(max(x - p, -2L), 0)
//     * Q, a sell order min(max(p - x, -2L), 0) * Q; a withdrawn order takes
//     its loss back;
//   - a calculation adds to the client's stored points the change of value
//     from the old position and orders to the new ones; the firm's points
//     take the change of the negative part of the client's points;
//   - a GO is minus the lowest point value, never below 0. (The base
//     contract is stored with HasOptions set, so the engine also keeps edge
//     over-risks; with EdgeCoeff 1 they come back scaled to the values at
//     the first and last points and never decide the GO here.)
// The GO rows hold doubles, compared to 1e-9; the totals are 26.2 decimals.
#include "BookFixture.h"

namespace
{

using dispatcher_test::BookTest;

class TradingDayTest : public BookTest
{
protected:
    SPositionStruct Position(const std::string& client, int32_t quantity)
    {
        SPositionStruct r = dispatcher_test::PositionRecord(client, "F1", quantity);
        BCDAssign(r.WAPrice, dispatcher_test::Dec(100));
        return r;
    }

    // The stored GO of a participant under "F1".
    double GO(const std::string& code)
    {
        CPartGO row(Factory());
        EXPECT_TRUE(row.FindByPartInstr(PartId(code), "F1")) << code;
        return row.GetGO();
    }

    std::vector<double> Points(const std::string& code)
    {
        CPartRisk point(Factory());
        EXPECT_TRUE(point.FindByOwnerInstrCurve(PartId(code), "F1", 0)) << code;
        std::vector<double> risks;
        for (uint64_t i = 0; i < point.GetCount(); ++i)
            risks.push_back(point.GetRisk(i));
        return risks;
    }

    void ExpectPoints(const std::string& code, const std::vector<double>& expected)
    {
        const std::vector<double> points = Points(code);
        ASSERT_EQ(points.size(), expected.size()) << code;
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR(points[i], expected[i], 1e-9) << code << " point " << i;
    }

    // Calculates a client and checks its GO, its firm's GO and the totals.
    void Calc(const std::string& client, double clientGO, double firmGO)
    {
        ASSERT_TRUE(holder.CalcGO(client.c_str(), "F1")) << holder.m_lastError;
        EXPECT_NEAR(GO(client), clientGO, 1e-9) << client;
        EXPECT_NEAR(GO("FIRM"), firmGO, 1e-9) << client;
        EXPECT_EQ(dispatcher_test::DecText(holder.GetClientGO()), dispatcher_test::DecText(BCDFromInt(int(clientGO))));
        EXPECT_EQ(dispatcher_test::DecText(holder.GetFirmGO()), dispatcher_test::DecText(BCDFromInt(int(firmGO))));
    }

    std::string Sum(const char* code) { return dispatcher_test::DecText(holder.GetGoSum(code)); }
};

TEST_F(TradingDayTest, ADayOfPositionsOrdersAndCalculations)
{
    Create();

    // ---- Morning: the market, the participants and yesterday's positions.
    ASSERT_TRUE(holder.BeginTrans());
    AddBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    AddFutures(dispatcher_test::FuturesRecord("F1", "BC1"));
    AddPart(dispatcher_test::FirmRecord("FIRM"));
    AddPart(dispatcher_test::ClientRecord("CL1", "FIRM"));
    AddPart(dispatcher_test::ClientRecord("CL2", "FIRM"));
    SPositionStruct cl1 = Position("CL1", 2);
    SPositionStruct cl2 = Position("CL2", -1);
    ASSERT_TRUE(holder.InsertPosition(&cl1)) << holder.m_lastError;
    ASSERT_TRUE(holder.InsertPosition(&cl2)) << holder.m_lastError;
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;

    // ---- The opening calculations: positions inserted in an earlier
    // transaction are counted whole (the old position is empty).
    ASSERT_TRUE(holder.BeginTrans());
    // CL1 long 2: [-20, -10, 0, 10, 20], GO 20. Firm: [-20, -10, 0, 0, 0], 20.
    Calc("CL1", 20, 20);
    ExpectPoints("CL1", {-20, -10, 0, 10, 20});
    // CL2 short 1: [10, 5, 0, -5, -10], GO 10. Firm: + [0, 0, 0, -5, -10] =
    // [-20, -10, 0, -5, -10], GO 20.
    Calc("CL2", 10, 20);
    ExpectPoints("FIRM", {-20, -10, 0, -5, -10});
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;

    // ---- A transaction the caller abandons: CL2 sells 5 at 100.
    ASSERT_TRUE(holder.BeginTrans());
    SOrderStruct abandoned = dispatcher_test::OrderRecord("CL2", "F1", 2, 5, 100);
    ASSERT_TRUE(holder.InsertOrder(&abandoned)) << holder.m_lastError;
    // The order's loss: min(100 - x, 0) * 5 = [0, 0, 0, -25, -50]. CL2:
    // [10, 5, 0, -30, -60], GO 60. Firm: [-20, -10, 0, -30, -60], GO 60.
    Calc("CL2", 60, 60);
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    // The stored book is as it was; the totals stay those of the last
    // calculation, which they always are.
    EXPECT_EQ(Sum("CL2"), "10.00");
    EXPECT_EQ(Sum("FIRM"), "20.00");
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);
    EXPECT_EQ(Rows(TBL_MONEYCALCORDER), 0u);
    EXPECT_EQ(PositionRow(PartId("CL2"), "F1").SellingOrdNum, 0);
    EXPECT_EQ(dispatcher_test::DecText(holder.GetFirmGO()), "60.00");

    // ---- Both clients place an order in one transaction; each is counted
    // once, by its own client's calculation.
    ASSERT_TRUE(holder.BeginTrans());
    SOrderStruct buy = dispatcher_test::OrderRecord("CL1", "F1", 1, 3, 98);
    SOrderStruct sell = dispatcher_test::OrderRecord("CL2", "F1", 2, 2, 101);
    ASSERT_TRUE(holder.InsertOrder(&buy)) << holder.m_lastError;
    ASSERT_TRUE(holder.InsertOrder(&sell)) << holder.m_lastError;
    // CL1's buy 3 at 98: min(x - 98, 0) * 3 = [-24, -9, 0, 0, 0]. CL1:
    // [-44, -19, 0, 10, 20], GO 44. Firm: + [-24, -9, 0, 0, 0] =
    // [-44, -19, 0, -5, -10], GO 44.
    Calc("CL1", 44, 44);
    ExpectPoints("CL1", {-44, -19, 0, 10, 20});
    // CL2's sell 2 at 101: min(101 - x, 0) * 2 = [0, 0, 0, -8, -18]. CL2:
    // [10, 5, 0, -13, -28], GO 28. Firm: [-44, -19, 0, -13, -28], GO 44.
    Calc("CL2", 28, 44);
    ExpectPoints("FIRM", {-44, -19, 0, -13, -28});
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    CMoneyCalcOrderList calcOrders;
    calcOrders.LoadAll(Factory());
    ASSERT_EQ(calcOrders.Count(), 2u);
    EXPECT_EQ(calcOrders.At(0).GetQuantity(), 3);
    EXPECT_EQ(calcOrders.At(1).GetQuantity(), 2);

    // ---- CL2 sells 3 more: its position goes from -1 to -4.
    ASSERT_TRUE(holder.BeginTrans());
    SPositionStruct update = Position("CL2", -4);
    ASSERT_TRUE(holder.UpdatePosition(&update)) << holder.m_lastError;
    // Three more units short: [30, 15, 0, -15, -30]. CL2: [40, 20, 0, -28,
    // -58], GO 58. Firm: + [0, 0, 0, -15, -30] = [-44, -19, 0, -28, -58], 58.
    Calc("CL2", 58, 58);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;

    // ---- The whole book recalculated from the stored positions and
    // orders gives the same figures; the totals are left alone.
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_NEAR(GO("CL1"), 44, 1e-9);
    EXPECT_NEAR(GO("CL2"), 58, 1e-9);
    EXPECT_NEAR(GO("FIRM"), 58, 1e-9);
    ExpectPoints("CL1", {-44, -19, 0, 10, 20});
    ExpectPoints("CL2", {40, 20, 0, -28, -58});
    ExpectPoints("FIRM", {-44, -19, 0, -28, -58});
    EXPECT_EQ(Sum("CL1"), "44.00");
    EXPECT_EQ(Sum("CL2"), "58.00");
    EXPECT_EQ(Sum("FIRM"), "58.00");
    EXPECT_EQ(dispatcher_test::DecText(holder.GetClientGO()), "58.00");

    // ---- CL1 withdraws its order: its loss goes back, [24, 9, 0, 0, 0].
    // CL1: [-20, -10, 0, 10, 20], GO 20. Firm: [-20, -10, 0, -28, -58], 58.
    ASSERT_TRUE(holder.BeginTrans());
    ASSERT_TRUE(holder.DeleteOrder(&buy)) << holder.m_lastError;
    Calc("CL1", 20, 58);
    ExpectPoints("FIRM", {-20, -10, 0, -28, -58});
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    // The calc-order left at 0 is gone; CL2's stays.
    calcOrders.LoadAll(Factory());
    ASSERT_EQ(calcOrders.Count(), 1u);
    EXPECT_EQ(calcOrders.At(0).GetClientID(), PartId("CL2"));
    EXPECT_EQ(PositionRow(PartId("CL1"), "F1").BuyingOrdNum, 0);
}

} // namespace
