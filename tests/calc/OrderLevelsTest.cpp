// Order levels, the value kernels and the minimum-charge changes.

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <utility>

#include "InMemoryCalc.h"
#include "calc/CalcGO.h"

namespace
{
// One job over in-memory objects; the kernels read it through the engine.
struct JobFixture
{
    CMemInstrument instr;
    CMemPosition oldPos, newPos;
    CMemOrderList sells, buys;
    CIntermediateRisks stage;
    SCalcGOJob job{};
    CCalcGO engine;

    JobFixture()
    {
        job.Instrument = &instr;
        job.OldPosition = &oldPos;
        job.NewPosition = &newPos;
        job.SellOrders = &sells;
        job.BuyOrders = &buys;
        job.InstrumentRisks = &stage;
        job.PremiumReserve = 1;
        engine.SetJob(&job);
    }
    void Build() { engine.BuildOrderLevels(); }
};

TEST(OrderLevels, UnchangedSellOrdersMakeNoLevel)
{
    JobFixture f;
    f.oldPos.Quantity = 5;
    f.newPos.Quantity = 5;
    f.sells.Orders = {{3, 3, 101}, {4, 4, 102}};
    f.Build();
    EXPECT_TRUE(f.engine.GetSellLevels().empty());
    EXPECT_TRUE(f.engine.GetBuyLevels().empty());
    EXPECT_EQ(0.0, f.engine.GetPremiumSum());
}

TEST(OrderLevels, NewSellOrderClosesLong)
{
    JobFixture f;
    f.oldPos.Quantity = 5;
    f.newPos.Quantity = 5;
    f.sells.Orders = {{4, 0, 101}};
    f.Build();
    ASSERT_EQ(1u, f.engine.GetSellLevels().size());
    const OrderLevel& l = f.engine.GetSellLevels()[0];
    EXPECT_EQ(4, l.Quantity);
    EXPECT_EQ(0, l.PrevQuantity);
    EXPECT_EQ(101, l.Price);
    EXPECT_EQ(4, l.CloseQuantity);
    EXPECT_EQ(0, l.PrevCloseQuantity);
}

TEST(OrderLevels, SellWalkSharesThePositionInListOrder)
{
    // Long 2: the first order closes 2, the second nothing; before the
    // change the position was 6 (3 + 3).
    JobFixture f;
    f.oldPos.Quantity = 6;
    f.newPos.Quantity = 2;
    f.sells.Orders = {{3, 3, 101}, {4, 4, 102}};
    f.Build();
    ASSERT_EQ(2u, f.engine.GetSellLevels().size());
    EXPECT_EQ(2, f.engine.GetSellLevels()[0].CloseQuantity);
    EXPECT_EQ(3, f.engine.GetSellLevels()[0].PrevCloseQuantity);
    EXPECT_EQ(0, f.engine.GetSellLevels()[1].CloseQuantity);
    EXPECT_EQ(3, f.engine.GetSellLevels()[1].PrevCloseQuantity);
}

TEST(OrderLevels, NewBuyOrderClosesShortAndOpens)
{
    JobFixture f;
    f.oldPos.Quantity = -2;
    f.newPos.Quantity = -2;
    f.buys.Orders = {{3, 0, 99}};
    f.Build();
    ASSERT_EQ(1u, f.engine.GetBuyLevels().size());
    const OrderLevel& l = f.engine.GetBuyLevels()[0];
    EXPECT_EQ(2, l.CloseQuantity);
    EXPECT_EQ(0, l.PrevCloseQuantity);
    EXPECT_EQ(2, l.CloseQuantity - l.PrevCloseQuantity);                                   // dClose
    EXPECT_EQ(1, (l.Quantity - l.CloseQuantity) - (l.PrevQuantity - l.PrevCloseQuantity)); // dOpen
}

TEST(OrderLevels, BuyWalkRunsFromTheEndOfTheList)
{
    JobFixture f;
    f.newPos.Quantity = -3;
    f.buys.Orders = {{2, 0, 90}, {2, 0, 95}};
    f.Build();
    ASSERT_EQ(2u, f.engine.GetBuyLevels().size());
    EXPECT_EQ(95, f.engine.GetBuyLevels()[0].Price);
    EXPECT_EQ(2, f.engine.GetBuyLevels()[0].CloseQuantity);
    EXPECT_EQ(90, f.engine.GetBuyLevels()[1].Price);
    EXPECT_EQ(1, f.engine.GetBuyLevels()[1].CloseQuantity);
}

TEST(OrderLevels, PremiumSumOfBuyOrders)
{
    struct Case
    {
        bool futures, futuresType, usd;
        double reserv, reservUSD;
    };
    const Case cases[] = {
        {false, false, true, 40, 40}, // premium-paid option, USD contract
        {false, false, false, 40, 0}, // not USD: only the money reserve
        {false, true, true, 0, 0},    // futures-style option
        {true, false, true, 0, 0},    // futures
    };
    for (const Case& c : cases)
    {
        JobFixture f;
        f.instr.Futures = c.futures;
        f.instr.FuturesType = c.futuresType;
        f.instr.IsUSDContract = c.usd;
        f.instr.StepPrice = 2;
        f.buys.Orders = {{3, 1, 10}, {5, 5, 7}}; // the unchanged order adds nothing
        f.Build();
        EXPECT_EQ(40, f.engine.GetPremiumSum());
        EXPECT_EQ(1u, f.engine.GetBuyLevels().size());
        EXPECT_EQ(c.reserv, f.stage.GetPremiumOrdReserv());
        EXPECT_EQ(c.reservUSD, f.stage.GetPremiumOrdReservUSD());
    }
}

TEST(OrderLevels, QuantitiesBeyond32BitsDoNotOverflow)
{
    JobFixture f;
    f.oldPos.Quantity = INT32_MIN;
    f.newPos.Quantity = INT32_MIN;
    f.buys.Orders = {{INT32_MAX, UINT32_MAX, 1}};
    f.Build();
    ASSERT_EQ(1u, f.engine.GetBuyLevels().size());
    const OrderLevel& l = f.engine.GetBuyLevels()[0];
    EXPECT_EQ(INT32_MAX, l.CloseQuantity);
    // The unsigned previous quantity is a signed 32-bit quantity: all bits
    // set reads -1, which closes nothing.
    EXPECT_EQ(-1, l.PrevQuantity);
    EXPECT_EQ(0, l.PrevCloseQuantity);
}

TEST(OrderLevels, PreviousQuantityKeepsItsSign)
{
    // A merged order quantity can go negative; its snapshot travels through
    // the unsigned PrevQuantity field and must come back as the same signed
    // quantity. Quantity -1 before and after: the order did not change, so
    // it makes no level and moves no premium.
    JobFixture f;
    f.instr.Futures = false;
    f.instr.StepPrice = 2;
    f.oldPos.Quantity = -3;
    f.newPos.Quantity = -3;
    f.buys.Orders = {{-1, uint32_t(-1), 10}};
    f.sells.Orders = {{-2, uint32_t(-2), 12}};
    f.Build();
    EXPECT_TRUE(f.engine.GetBuyLevels().empty());
    EXPECT_TRUE(f.engine.GetSellLevels().empty());
    // -2 * (10 * -1) + 2 * (10 * -1) = 0.
    EXPECT_EQ(0.0, f.engine.GetPremiumSum());
    EXPECT_EQ(0.0, f.stage.GetPremiumOrdReserv());

    // A buy order going from -1 to 2 contracts: premium 2 * 10 * (2 - -1) = 60,
    // and the futures kernel weighs a change of 3 contracts.
    f.buys.Orders = {{2, uint32_t(-1), 10}};
    f.instr.Futures = true;
    f.instr.Limit = 100;
    f.Build();
    EXPECT_EQ(60.0, f.engine.GetPremiumSum());
    ASSERT_EQ(1u, f.engine.GetBuyLevels().size());
    EXPECT_EQ(-1, f.engine.GetBuyLevels()[0].PrevQuantity);
    // At 7: 2 * min(max(7 - 10, -200), 0) * 3 = -18.
    EXPECT_EQ(-18.0, f.engine.CalcFutOrdersRiskDelta(7, true));
}

TEST(FutRiskDelta, LongPositionBoundedAndUnbounded)
{
    JobFixture f;
    f.instr.StepPrice = 10;
    f.instr.Limit = 3;
    f.newPos = CMemPosition(2, 100);
    f.Build();
    EXPECT_EQ(-200, f.engine.CalcFutPositionRiskDelta(90, false));
    EXPECT_EQ(-120, f.engine.CalcFutPositionRiskDelta(90, true));
    double x = 90;
    EXPECT_EQ(-120, f.engine.CalculateFutRiskDelta(&x, true));
    // Going back from the long to nothing is the opposite change.
    std::swap(f.oldPos, f.newPos);
    EXPECT_EQ(200, f.engine.CalcFutPositionRiskDelta(90, false));
}

TEST(FutRiskDelta, NoFutDiscountValuesFromTheLessFavourablePrice)
{
    JobFixture f;
    f.instr.StepPrice = 1;
    f.instr.Limit = 100;
    f.instr.RealCalcPrice = 105;
    f.newPos = CMemPosition(1, 100);
    f.Build();
    EXPECT_EQ(10, f.engine.CalcFutPositionRiskDelta(110, true));
    f.job.NoFutDiscount = 1;
    EXPECT_EQ(5, f.engine.CalcFutPositionRiskDelta(110, true));
    // A short at 100 keeps its own price, which is below RealCalcPrice.
    f.newPos = CMemPosition(-1, 100);
    EXPECT_EQ(-10, f.engine.CalcFutPositionRiskDelta(110, true));
    f.instr.RealCalcPrice = 95;
    EXPECT_EQ(-15, f.engine.CalcFutPositionRiskDelta(110, true));
}

TEST(FutRiskDelta, OrdersAddOnlyTheirLoss)
{
    JobFixture f;
    f.instr.StepPrice = 2;
    f.instr.Limit = 5;
    f.buys.Orders = {{2, 0, 95}};  // new buy of 2 at 95
    f.sells.Orders = {{1, 3, 97}}; // sell at 97 reduced from 3 to 1
    f.Build();
    // At 90: buy min(max(90 - 95, -10), 0) = -5, 2 * -5 * 2 = -20;
    //        sell min(max(97 - 90, -10), 0) = 0.
    EXPECT_EQ(-20, f.engine.CalcFutOrdersRiskDelta(90, true));
    // At 110: buy 0; sell min(max(97 - 110, -10), 0) = -10 (bounded),
    //         2 * -10 * (1 - 3) = 40; unbounded -13 gives 52.
    EXPECT_EQ(40, f.engine.CalcFutOrdersRiskDelta(110, true));
    EXPECT_EQ(52, f.engine.CalcFutOrdersRiskDelta(110, false));
    // With the discount the buy is valued from max(95, 96) and the sell
    // from min(97, 96).
    f.instr.RealCalcPrice = 96;
    f.job.NoFutDiscount = 1;
    EXPECT_EQ(2 * -6 * 2, f.engine.CalcFutOrdersRiskDelta(90, true));
    EXPECT_EQ(2 * -14 * -2, f.engine.CalcFutOrdersRiskDelta(110, false));
}

TEST(OptRiskDelta, PositionValues)
{
    JobFixture f;
    f.instr.Futures = false;
    f.instr.StepPrice = 2;
    f.newPos = CMemPosition(3, 4);

    // Premium paid: a long is worth max(q (t - e), 0).
    EXPECT_EQ(2 * 3 * (5.0 - 1.0), f.engine.CalcOptPositionRisk(&f.newPos, 5, 1, true));
    EXPECT_EQ(0, f.engine.CalcOptPositionRisk(&f.newPos, 1, 2, true));
    EXPECT_EQ(0, f.engine.CalcOptPositionRisk(&f.newPos, 50, 1, false));
    // Futures style: valued from its price, floored at minus the paid value.
    f.instr.FuturesType = true;
    EXPECT_EQ(2 * 3 * ((5.0 - 4.0) - 1.0), f.engine.CalcOptPositionRisk(&f.newPos, 5, 1, true));
    EXPECT_EQ(-(4.0 * 3) * 2, f.engine.CalcOptPositionRisk(&f.newPos, 50, 1, false));
    EXPECT_EQ(-(4.0 * 3) * 2, f.engine.CalcOptPositionRisk(&f.newPos, 0, 1, true));
    // A short: q (t + e), whatever the valuation.
    f.instr.FuturesType = false;
    CMemPosition shortPos(-2, 4);
    EXPECT_EQ(2 * -2 * (5.0 + 1.0), f.engine.CalcOptPositionRisk(&shortPos, 5, 1, false));
    CMemPosition none(0, 4);
    EXPECT_EQ(0, f.engine.CalcOptPositionRisk(&none, 5, 1, true));

    // The delta: new minus old.
    f.oldPos = CMemPosition(-2, 4);
    EXPECT_EQ(2 * 3 * 4.0 - 2 * -2 * 6.0, f.engine.CalcOptPositionRiskDelta(5, 1, true));
}

TEST(OptRiskDelta, OrderLevels)
{
    JobFixture f;
    f.instr.Futures = false;
    f.instr.StepPrice = 2;
    f.oldPos.Quantity = 1;
    f.newPos.Quantity = 1;
    // Sell 3 at 6 (before 0): closes 1 (the long) and opens 2.
    f.sells.Orders = {{3, 0, 6}};
    // Buy 4 at 3 (before 0): with no short it only opens.
    f.buys.Orders = {{4, 0, 3}};
    f.Build();
    const double t = 5, e = 0.5;
    // Sell: close 2 * 1 * min(6 - 5 + 0.5, 0) = 0; open 2 * 2 * min(6 - 5 - 0.5, 0) = 0.
    // Buy (premium paid), open: 2 * 4 * max(min(4.5, 3), 0) = 24.
    EXPECT_EQ(24, f.engine.CalcOptOrdersRiskDelta(t, e, true));
    // Without full valuation the new long is not valued.
    EXPECT_EQ(0, f.engine.CalcOptOrdersRiskDelta(t, e, false));
    // A higher theoretical price makes the sells lose:
    // close 2 * 1 * min(6 - 9 + 0.5, 0) = -5; open 2 * 2 * min(6 - 9 - 0.5, 0) = -14;
    // buy open 2 * 4 * max(min(8.5, 3), 0) = 24.
    EXPECT_EQ(-5 + -14 + 24, f.engine.CalcOptOrdersRiskDelta(9, e, true));
    EXPECT_EQ(-14, f.engine.CalcOptOrdersRiskDelta(9, e, false));

    // Futures style: buy open 2 * 4 * max(min(9 - 0.5 - 3, 0), -3) = 0 when
    // full, else -2 * 4 * 3.
    f.instr.FuturesType = true;
    EXPECT_EQ(-5 + -14 + 0, f.engine.CalcOptOrdersRiskDelta(9, e, true));
    EXPECT_EQ(-14 + -24, f.engine.CalcOptOrdersRiskDelta(9, e, false));
    // t 9, e 7: sell close min(6 - 9 + 7, 0) = 0; sell open 2 * 2 * min(6 - 9 - 7, 0) = -40;
    // buy open 2 * 4 * max(min(9 - 7 - 3, 0), -3) = -8.
    EXPECT_EQ(-40 + -8, f.engine.CalcOptOrdersRiskDelta(9, 7, true));
}

TEST(OptRiskDelta, BuyBackOfShort)
{
    JobFixture f;
    f.instr.Futures = false;
    f.instr.StepPrice = 1;
    f.oldPos.Quantity = -2;
    f.newPos.Quantity = -2;
    f.buys.Orders = {{2, 0, 3}}; // closes the short entirely
    f.Build();
    // Premium paid: 1 * 2 * min(t + e, P).
    EXPECT_EQ(2 * 3.0, f.engine.CalcOptOrdersRiskDelta(5, 1, true));
    EXPECT_EQ(2 * 2.5, f.engine.CalcOptOrdersRiskDelta(2, 0.5, false));
    // Futures style: 1 * 2 * min(t + e - P, 0).
    f.instr.FuturesType = true;
    EXPECT_EQ(0, f.engine.CalcOptOrdersRiskDelta(5, 1, true));
    EXPECT_EQ(2 * -0.5, f.engine.CalcOptOrdersRiskDelta(2, 0.5, true));
}

TEST(SOMCRisk, FuturesAndOptions)
{
    JobFixture f;
    f.instr.ShortOptionMinimumCharge = 3;
    f.instr.Lot = 5;
    f.oldPos.Quantity = 1;
    f.oldPos.SellingOrdNum = 1;
    f.oldPos.BuyingOrdNum = 2;
    f.newPos.Quantity = 3;
    f.newPos.SellingOrdNum = 4;
    f.newPos.BuyingOrdNum = 1;
    f.stage.PutDownRisk(-1);
    f.stage.PutUpRisk(-2);
    // dQ 2, dSell 3, dBuy -1, c 15.
    f.engine.CalcFutSOMCRisk(&f.stage);
    EXPECT_EQ(-1 - 15 * (-1 + 2), f.stage.GetDownRisk());
    EXPECT_EQ(-2 - 15 * (3 - 2), f.stage.GetUpRisk());

    // Options: a put moves DownRisk, any other type UpRisk.
    CIntermediateRisks put, call;
    f.instr.Futures = false;
    f.instr.OptType = 1;
    f.engine.CalcOptSOMCRisk(&put);
    EXPECT_EQ(-15 * (3 - 2), put.GetDownRisk());
    EXPECT_EQ(0, put.GetUpRisk());
    f.instr.OptType = 2;
    f.engine.CalcOptSOMCRisk(&call);
    EXPECT_EQ(0, call.GetDownRisk());
    EXPECT_EQ(-15 * (3 - 2), call.GetUpRisk());
}

TEST(NearStrike, CallsAboveAndPutsBelowTheStrike)
{
    JobFixture f;
    f.instr.Futures = false;
    f.instr.Strike = 100;
    f.instr.Limit = 5;
    struct Case
    {
        uint8_t type;
        double price;
        bool near;
    };
    const Case cases[] = {
        {2, 100, true},     {2, 105, true},     {2, 99.99, false},
        {2, 105.01, false}, {1, 95, true},      {1, 100, true},
        {1, 94.99, false},  {1, 100.01, false}, {2, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
    {
        f.instr.OptType = c.type;
        EXPECT_EQ(c.near, f.engine.IsNearStrike(c.price)) << int(c.type) << " " << c.price;
    }
    double lo, hi;
    f.engine.CalcPriceBand(lo, hi);
    EXPECT_EQ(95, lo);
    EXPECT_EQ(105, hi);
}
} // namespace
