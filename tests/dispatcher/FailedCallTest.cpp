// A call on the book that fails leaves the book as it was: every row of both
// schemes, the pending and carried money calc-order deltas, both registers of
// what the point rows reflect and the last client and firm GO totals, with
// no transaction open and inside one. Inside one, the transaction stays open
// with what it wrote before: a Commit then keeps it, a Rollback takes it back.
//
// Every case starts from one market with a book in it (positions, orders,
// GO rows of a whole recalculation, deltas still pending, totals of a client
// calculation), sets up what it needs, and makes one call that must fail. It
// runs three ways: with no transaction open; after BeginTrans and one order
// placed, then Commit; the same, then Rollback.
//
// The failing calculations come from a futures (ZZZ, of BC1, with client C02
// in it) whose CalcFutPrice is written as 0 straight into its row: its edge
// prices divide by it, so every calculation that reaches it fails.
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BookFixture.h"
#include "BookSnapshot.h"

namespace
{

using namespace dispatcher_test;

constexpr int32_t kMaxCount = std::numeric_limits<int32_t>::max();

// How the failing call is framed.
enum class Frame
{
    NoTransaction,
    ThenCommit,
    ThenRollback
};

void PrintTo(Frame frame, std::ostream* os)
{
    static const char* const names[] = {"no transaction", "then Commit", "then Rollback"};
    *os << names[static_cast<int>(frame)];
}

class FailedCallTest : public BookTest
{
public:
    // One call that must fail, after its own set-up on the market.
    struct SCase
    {
        const char* name;
        std::function<void(FailedCallTest&)> arrange;
        std::function<bool(FailedCallTest&)> call;
        // The last error the call must leave.
        const char* error;
    };
    static std::vector<SCase> Cases();
    friend void PrintTo(const SCase& c, std::ostream* os) { *os << c.name; }

protected:
    // BC1 with F1, F2, ZZZ and the option O1; BC2 with G1. Firm F01 with
    // clients C01, C02 and C03. C02 holds ZZZ (its first position), C01
    // 15 lots of F1 and 3 of G1, C02 a short O1; C01 has orders in F1 and
    // G1. Everything recalculated; then an order placed and its pair
    // calculated (the totals are set), and two more orders placed (their
    // deltas are pending).
    void CreateMarket()
    {
        CreateBook();
        AddFutures(FuturesRecord("F2", "BC1", 101));
        AddFutures(FuturesRecord("ZZZ", "BC1", 100));
        AddBaseContract(BaseContractRecord("BC2"));
        AddFutures(FuturesRecord("G1", "BC2", 50));
        AddPart(ClientRecord("C03", "F01"));
        ASSERT_TRUE(holder.PreCalcBCAll()) << holder.m_lastError;

        AddPosition(PositionRecord("C02", "ZZZ", 2));
        AddPosition(PositionRecord("C01", "F1", 15));
        AddPosition(PositionRecord("C01", "G1", 3));
        AddPosition(PositionRecord("C02", "O1", -2));
        PlaceOrder(OrderRecord("C01", "F1", 1, 5, 98));
        PlaceOrder(OrderRecord("C01", "G1", 2, 2, 52));
        ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;

        PlaceOrder(OrderRecord("C01", "F2", 1, 1, 100));
        ASSERT_TRUE(holder.CalcGO("C01", "F2")) << holder.m_lastError;
        PlaceOrder(OrderRecord("C01", "F1", 1, 2, 98));
        PlaceOrder(OrderRecord("C01", "G1", 2, 1, 53));
        ASSERT_FALSE(PendingDeltas().Count() == 0);
    }

    // CalcFutPrice 0 written into the stored futures: no maintenance rule
    // stands between.
    void BreakFutures(const std::string& code)
    {
        CFutures f(Factory());
        ASSERT_TRUE(f.FindByCode(code)) << code;
        BCDAssign(f.GetRecord().CalcFutPrice, Dec(0));
        f.Update(IDXFutures_ID_U);
    }

    // F1 at a new price, through the holder.
    void MoveF1()
    {
        SFuturesStruct f = FuturesRow("F1");
        BCDAssign(f.CalcFutPrice, Dec(104));
        BCDAssign(f.RealCalcPrice, Dec(104));
        ASSERT_TRUE(holder.UpdateFutures(&f)) << holder.m_lastError;
    }

    // The stored position's order counters, written straight into its row
    // (to reach a money calc-order level past 32 bits whose counter is not).
    void SetCounters(const std::string& client, const std::string& instr, int32_t buying, int32_t selling)
    {
        CPosition row(Factory());
        row.SetClientID(PartId(client));
        row.SetInstr(instr);
        ASSERT_TRUE(row.Get(IDXPosition_ClientID_Instr)) << client << " " << instr;
        row.GetRecord().BuyingOrdNum = buying;
        row.GetRecord().SellingOrdNum = selling;
        row.Update(IDXPosition_ID_U);
    }

    static SOrderStruct Numbered(SOrderStruct r, int64_t ordNum)
    {
        r.OrdNum = ordNum;
        return r;
    }

    BookSnapshot Take() { return BookSnapshot::Take(Disp()); }
    std::string Differences(const BookSnapshot& before, const BookSnapshot& after)
    {
        return BookSnapshot::Differences(Disp(), before, after);
    }
    std::string GoSum(const char* client) { return DecText(holder.GetGoSum(client)); }

    // The order a case keeps between its set-up and its call.
    SOrderStruct first;
};

std::vector<FailedCallTest::SCase> FailedCallTest::Cases()
{
    using T = FailedCallTest;
    auto nothing = [](T&) {};
    return {
        // ---- Orders ----------------------------------------------------------------
        {"InsertOrderOfAStoredNumber", [](T& t) { t.PlaceOrder(t.Numbered(OrderRecord("C02", "G1", 1, 5, 50), 9003)); },
         [](T& t) {
             SOrderStruct r = t.Numbered(OrderRecord("C02", "G1", 1, 5, 50), 9003);
             return t.holder.InsertOrder(&r);
         },
         "Duplicate key in a unique index"},
        {"InsertOrderOfAStoredNumberInAnotherInstrument",
         [](T& t) { t.PlaceOrder(t.Numbered(OrderRecord("C02", "G1", 1, 5, 50), 9003)); },
         [](T& t) {
             SOrderStruct r = t.Numbered(OrderRecord("C02", "F2", 1, 5, 100), 9003);
             return t.holder.InsertOrder(&r);
         },
         "Duplicate key in a unique index"},
        {"InsertOrderOfANegativeQuantity", nothing,
         [](T& t) {
             SOrderStruct r = OrderRecord("C02", "F2", 1, -5, 100);
             return t.holder.InsertOrder(&r);
         },
         "Quantity [-5] is negative."},
        {"InsertOrderOfAnUnknownClient", nothing,
         [](T& t) {
             SOrderStruct r = OrderRecord("C09", "F2", 1, 5, 100);
             return t.holder.InsertOrder(&r);
         },
         "Part [C09] is absent."},
        {"InsertOrderOfAnUnknownInstrument", nothing,
         [](T& t) {
             SOrderStruct r = OrderRecord("C02", "NOPE", 1, 5, 100);
             return t.holder.InsertOrder(&r);
         },
         "Instrument [NOPE] is absent."},
        {"InsertOrderTakingACounterPast32Bits", [](T& t) { t.PlaceOrder(OrderRecord("C02", "F2", 2, kMaxCount, 100)); },
         [](T& t) {
             SOrderStruct r = OrderRecord("C02", "F2", 2, 1, 101);
             return t.holder.InsertOrder(&r);
         },
         "COleGoDisp::InsertOrder: SellingOrdNum 2147483648 is out of range."},
        // The stored level holds the whole quantity; the counter was written
        // lower, so only the level goes past 32 bits.
        {"InsertOrderTakingAStoredLevelPast32Bits",
         [](T& t) {
             t.PlaceOrder(OrderRecord("C02", "F2", 2, kMaxCount, 100));
             ASSERT_TRUE(t.holder.FastCalcBCAll()) << t.holder.m_lastError;
             t.SetCounters("C02", "F2", 0, 0);
         },
         [](T& t) {
             SOrderStruct r = OrderRecord("C02", "F2", 2, 1, 100);
             return t.holder.InsertOrder(&r);
         },
         "COleGoDisp::InsertOrder: quantity 2147483648 is out of range."},
        // The same with the level's quantity still in the pending delta.
        {"InsertOrderTakingAPendingLevelPast32Bits",
         [](T& t) {
             t.PlaceOrder(OrderRecord("C02", "F2", 2, kMaxCount, 100));
             t.SetCounters("C02", "F2", 0, 0);
         },
         [](T& t) {
             SOrderStruct r = OrderRecord("C02", "F2", 2, 1, 100);
             return t.holder.InsertOrder(&r);
         },
         "COleGoDisp::MergeMoneyCalcOrder: quantity 2147483648 is out of range."},
        {"UpdateOrderTakingACounterPast32Bits",
         [](T& t) {
             t.first = t.PlaceOrder(OrderRecord("C02", "F2", 2, 1, 100));
             t.PlaceOrder(OrderRecord("C02", "F2", 2, kMaxCount - 1, 101));
         },
         [](T& t) {
             SOrderStruct r = t.first;
             r.Quantity = 2;
             return t.holder.UpdateOrder(&r);
         },
         "COleGoDisp::UpdateOrder: SellingOrdNum 2147483648 is out of range."},
        {"UpdateOrderTakingAStoredLevelPast32Bits",
         [](T& t) {
             t.first = t.PlaceOrder(OrderRecord("C02", "F2", 2, 1, 100));
             t.PlaceOrder(OrderRecord("C02", "F2", 2, kMaxCount - 1, 100));
             ASSERT_TRUE(t.holder.FastCalcBCAll()) << t.holder.m_lastError;
             t.SetCounters("C02", "F2", 0, 1);
         },
         [](T& t) {
             SOrderStruct r = t.first;
             r.Quantity = 2;
             return t.holder.UpdateOrder(&r);
         },
         "COleGoDisp::UpdateOrder: quantity 2147483648 is out of range."},
        {"UpdateOrderOfANegativeQuantity", [](T& t) { t.first = t.PlaceOrder(OrderRecord("C02", "F2", 1, 3, 100)); },
         [](T& t) {
             SOrderStruct r = t.first;
             r.Quantity = -1;
             return t.holder.UpdateOrder(&r);
         },
         "Quantity [-1] is negative."},
        {"UpdateOrderOfAnUnknownNumber", nothing,
         [](T& t) {
             SOrderStruct r = t.Numbered(OrderRecord("C02", "F2", 1, 3, 100), 777777);
             return t.holder.UpdateOrder(&r);
         },
         "No record with the key"},
        {"UpdateOrderNamingAnUnknownInstrument",
         [](T& t) { t.first = t.PlaceOrder(OrderRecord("C02", "F2", 1, 3, 100)); },
         [](T& t) {
             SOrderStruct r = t.first;
             SetTextField(r.Instr, "NOPE");
             r.Quantity = 4;
             return t.holder.UpdateOrder(&r);
         },
         "Instrument [NOPE] is absent."},
        {"DeleteOrderOfAnUnknownNumber", nothing,
         [](T& t) {
             SOrderStruct r = t.Numbered(OrderRecord("C02", "F2", 1, 3, 100), 777777);
             return t.holder.DeleteOrder(&r);
         },
         "No record with the key"},
        {"DeleteOrderTakingACounterPast32Bits",
         [](T& t) {
             t.first = t.PlaceOrder(OrderRecord("C02", "F2", 1, 5, 100));
             t.SetCounters("C02", "F2", std::numeric_limits<int32_t>::min() + 4, 0);
         },
         [](T& t) { return t.holder.DeleteOrder(&t.first); },
         "COleGoDisp::DeleteOrder: BuyingOrdNum -2147483649 is out of range."},
        {"DeleteOrderNamingAnUnknownInstrument",
         [](T& t) { t.first = t.PlaceOrder(OrderRecord("C02", "F2", 1, 3, 100)); },
         [](T& t) {
             SOrderStruct r = t.first;
             SetTextField(r.Instr, "NOPE");
             return t.holder.DeleteOrder(&r);
         },
         "Instrument [NOPE] is absent."},

        // ---- Positions ---------------------------------------------------------------
        {"InsertPositionStoredAlready", nothing,
         [](T& t) {
             SPositionStruct r = PositionRecord("C01", "F1", 7);
             return t.holder.InsertPosition(&r);
         },
         "InsertPosition::Position is already exist."},
        {"InsertPositionOfAnUnknownClient", nothing,
         [](T& t) {
             SPositionStruct r = PositionRecord("C09", "F1", 7);
             return t.holder.InsertPosition(&r);
         },
         "InsertPosition::Part [C09] is absent."},
        {"InsertPositionOfAnUnknownInstrument", nothing,
         [](T& t) {
             SPositionStruct r = PositionRecord("C01", "NOPE", 7);
             return t.holder.InsertPosition(&r);
         },
         "Instrument [NOPE] is absent."},
        {"UpdatePositionOfAnUnknownInstrument", nothing,
         [](T& t) {
             SPositionStruct r = PositionRecord("C01", "NOPE", 7);
             return t.holder.UpdatePosition(&r);
         },
         "Instrument [NOPE] is absent."},

        // ---- Participants ------------------------------------------------------------
        {"InsertPartStoredAlready", nothing,
         [](T& t) {
             SPartStruct r = ClientRecord("C01", "F01");
             return t.holder.InsertPart(&r);
         },
         "Duplicate key in a unique index"},
        {"InsertPartOfAnAbsentFirm", nothing,
         [](T& t) {
             SPartStruct r = ClientRecord("C08", "F09");
             return t.holder.InsertPart(&r);
         },
         "Firm [F09] is absent."},
        {"UpdatePartOfNoRow", nothing,
         [](T& t) {
             SPartStruct r = ClientRecord("C08", "F01");
             r.replID = 999999;
             return t.holder.UpdatePart(&r);
         },
         "No record with the key"},
        {"SetFutDiscountOfAnUnknownClient", nothing, [](T& t) { return t.holder.SetFutDiscount("C09", 0); },
         "Client [C09] is absent."},
        {"SetFutDiscountOfAFirm", nothing, [](T& t) { return t.holder.SetFutDiscount("F01", 0); },
         "Broker [F01] can not assign attribute \"FutDiscount\"."},
        {"DeletePart", nothing,
         [](T& t) {
             SPartStruct r = t.PartRow("C03");
             return t.holder.DeletePart(&r);
         },
         "Procedure is not implement."},
        {"DeletePosition", nothing,
         [](T& t) {
             SPositionStruct r = t.PositionRow(t.PartId("C01"), "F1");
             return t.holder.DeletePosition(&r);
         },
         "Procedure is not implement."},

        // ---- Instruments -------------------------------------------------------------
        {"InsertBaseContractStoredAlready", nothing,
         [](T& t) {
             SBaseContractStruct r = BaseContractRecord("BC2");
             return t.holder.InsertBaseContract(&r);
         },
         "Duplicate key in a unique index"},
        {"InsertBaseContractInvalid", nothing,
         [](T& t) {
             SBaseContractStruct r = BaseContractRecord("BC3");
             r.VolatNum = 0;
             return t.holder.InsertBaseContract(&r);
         },
         "CBaseContract::Validate - VolatNum should be greather then 1 - "},
        {"UpdateBaseContractInvalid", nothing,
         [](T& t) {
             SBaseContractStruct r = t.BaseContractRow("BC1");
             r.PointsNum = 1;
             return t.holder.UpdateBaseContract(&r);
         },
         "CBaseContract::Validate - PointsNum should be greather then 1 - "},
        {"InsertFuturesStoredAlready", nothing,
         [](T& t) {
             SFuturesStruct r = FuturesRecord("G1", "BC2", 50);
             return t.holder.InsertFutures(&r);
         },
         "Duplicate key in a unique index"},
        {"InsertFuturesInvalid", nothing,
         [](T& t) {
             SFuturesStruct r = FuturesRecord("G2", "BC2", 50);
             r.MinStep = 0;
             return t.holder.InsertFutures(&r);
         },
         "CFutures::Validate - MinStep should be positive - "},
        {"UpdateFuturesOfNoRow", nothing,
         [](T& t) {
             SFuturesStruct r = FuturesRecord("G7", "BC2", 50);
             return t.holder.UpdateFutures(&r);
         },
         "No record with the key"},
        {"UpdateFuturesInvalid", nothing,
         [](T& t) {
             SFuturesStruct r = t.FuturesRow("G1");
             r.Limit = 0;
             return t.holder.UpdateFutures(&r);
         },
         "CFutures::Validate - Limit should be positive - "},
        {"InsertVirtFuturesStoredAlready", nothing,
         [](T& t) {
             SVirtFuturesStruct r = VirtFuturesRecord("VF1", "F1");
             return t.holder.InsertVirtFutures(&r);
         },
         "Duplicate key in a unique index"},
        {"InsertVirtFuturesInvalid", nothing,
         [](T& t) {
             SVirtFuturesStruct r = VirtFuturesRecord("VF2", "F2");
             r.SqrtT = 0;
             return t.holder.InsertVirtFutures(&r);
         },
         "CVirtFutures::Validate - SqrtT should be positive - "},
        {"UpdateVirtFuturesOfNoRow", nothing,
         [](T& t) {
             SVirtFuturesStruct r = VirtFuturesRecord("VF7", "F1");
             return t.holder.UpdateVirtFutures(&r);
         },
         "No record with the key"},
        {"InsertOptionStoredAlready", nothing,
         [](T& t) {
             SOptionStruct r = OptionRecord("O1", "VF1");
             return t.holder.InsertOption(&r);
         },
         "Duplicate key in a unique index"},
        {"UpdateOptionOfNoRow", nothing,
         [](T& t) {
             SOptionStruct r = OptionRecord("O7", "VF1");
             r.replID = 999999;
             return t.holder.UpdateOption(&r);
         },
         "No record with the key"},
        {"DeleteBaseContract", nothing,
         [](T& t) {
             SBaseContractStruct r = t.BaseContractRow("BC2");
             return t.holder.DeleteBaseContract(&r);
         },
         "Procedure is not implement."},
        {"DeleteFutures", nothing,
         [](T& t) {
             SFuturesStruct r = t.FuturesRow("G1");
             return t.holder.DeleteFutures(&r);
         },
         "Procedure is not implement."},
        {"DeleteVirtFutures", nothing,
         [](T& t) {
             SVirtFuturesStruct r = t.VirtFuturesRow("VF1");
             return t.holder.DeleteVirtFutures(&r);
         },
         "Procedure is not implement."},

        // ---- Clearing ----------------------------------------------------------------
        {"ClearOfAnUnknownTable", nothing, [](T& t) { return t.holder.Clear("Points", 0, 0); },
         "Unknown table name. - "},
        {"ClearOfNoName", nothing, [](T& t) { return t.holder.Clear(nullptr, 0, 0); }, nullptr},

        // ---- Calculations ------------------------------------------------------------
        {"FastCalcBCAllFailingOnOnePosition", [](T& t) { t.BreakFutures("ZZZ"); },
         [](T& t) { return t.holder.FastCalcBCAll(); }, "Float: Divide by zero."},
        {"CalcBCFailingOnOnePosition", [](T& t) { t.BreakFutures("ZZZ"); }, [](T& t) { return t.holder.CalcBC("BC1"); },
         "Float: Divide by zero."},
        // The client's order in the instrument is pending: the calculation
        // would merge it into the money calc-orders before the engine runs.
        {"CalcGOFailing",
         [](T& t) {
             t.PlaceOrder(OrderRecord("C02", "ZZZ", 1, 4, 99));
             t.BreakFutures("ZZZ");
         },
         [](T& t) { return t.holder.CalcGO("C02", "ZZZ"); }, "Float: Divide by zero."},
        // A pair whose rows were never calculated: the calculation would make
        // them.
        {"CalcGOFailingOnAPairNeverCalculated",
         [](T& t) {
             t.AddPosition(PositionRecord("C03", "ZZZ", 1));
             t.BreakFutures("ZZZ");
         },
         [](T& t) { return t.holder.CalcGO("C03", "ZZZ"); }, "Float: Divide by zero."},
        {"CalcGOOfAnUnknownInstrument", nothing, [](T& t) { return t.holder.CalcGO("C01", "NOPE"); },
         "Instrument [NOPE] is absent."},
        {"CalcBCOfNoCode", nothing, [](T& t) { return t.holder.CalcBC(""); },
         "CalcBC: the base contract or MCS group code is empty."},
        // F1's price moved: the option's base GO is marked not computed, and
        // a pre-calculation would compute it and the extra risks anew.
        {"PreCalcBCFailing",
         [](T& t) {
             t.MoveF1();
             t.BreakFutures("ZZZ");
         },
         [](T& t) { return t.holder.PreCalcBC("BC1"); }, "Float: Divide by zero."},
        {"PreCalcBCAllFailing",
         [](T& t) {
             t.MoveF1();
             t.BreakFutures("ZZZ");
         },
         [](T& t) { return t.holder.PreCalcBCAll(); }, "Float: Divide by zero."},
        {"PreCalcBCOfAnUnknownCode", nothing, [](T& t) { return t.holder.PreCalcBC("BC9"); },
         "Base contract [BC9] is absent."},
    };
}

class FailedCallCase : public FailedCallTest,
                       public ::testing::WithParamInterface<std::tuple<FailedCallTest::SCase, Frame>>
{
};

TEST_P(FailedCallCase, LeavesTheBookAsItWas)
{
    const SCase& c = std::get<0>(GetParam());
    const Frame frame = std::get<1>(GetParam());
    CreateMarket();
    ASSERT_FALSE(HasFatalFailure());
    c.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());

    const BookSnapshot beforeBegin = Take();
    SOrderStruct earlier;
    if (frame != Frame::NoTransaction)
    {
        Begin();
        // A write of the transaction before the failing call.
        earlier = PlaceOrder(OrderRecord("C03", "F2", 1, 2, 100));
    }
    const std::string goSums[] = {GoSum("C01"), GoSum("C02"), GoSum("C03")};
    const BookSnapshot before = Take();
    ASSERT_GT(before.RowCount(), 0u);

    EXPECT_FALSE(c.call(*this)) << c.name;
    if (c.error != nullptr)
    {
        EXPECT_EQ(holder.m_lastError, c.error);
    }
    else
    {
        EXPECT_NE(holder.m_lastError, "");
    }
    const std::string changed = Differences(before, Take());
    EXPECT_TRUE(changed.empty()) << c.name << " changed the book: " << changed;
    EXPECT_EQ(GoSum("C01"), goSums[0]);
    EXPECT_EQ(GoSum("C02"), goSums[1]);
    EXPECT_EQ(GoSum("C03"), goSums[2]);

    if (frame == Frame::ThenCommit)
    {
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        // What the transaction wrote before the failure is kept.
        EXPECT_EQ(OrderRow(earlier.OrdNum).Quantity, 2);
        EXPECT_EQ(PositionRow(PartId("C03"), "F2").BuyingOrdNum, 2);
    }
    else if (frame == Frame::ThenRollback)
    {
        ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
        const std::string kept = Differences(beforeBegin, Take());
        EXPECT_TRUE(kept.empty()) << "the Rollback left: " << kept;
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<FailedCallTest::SCase, Frame>>& info)
{
    static const char* const frames[] = {"", "_ThenCommit", "_ThenRollback"};
    return std::string(std::get<0>(info.param).name) + frames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Calls, FailedCallCase,
                         ::testing::Combine(::testing::ValuesIn(FailedCallTest::Cases()),
                                            ::testing::Values(Frame::NoTransaction, Frame::ThenCommit,
                                                              Frame::ThenRollback)),
                         CaseName);

// A number stored already is refused whole: the counts stay those of the
// stored order, with no transaction open and in a transaction that is then
// committed, and on the instrument named by the refused order no position is
// made. Withdrawing the stored order then takes every count to 0, and the
// client's running GO is the whole recalculation's.
class StoredOrderNumberTest : public FailedCallTest, public ::testing::WithParamInterface<std::tuple<bool, bool>>
{
};

TEST_P(StoredOrderNumberTest, IsRefusedWholeAndTheDeleteTakesTheCountsToZero)
{
    const bool otherInstrument = std::get<0>(GetParam());
    const bool inTransaction = std::get<1>(GetParam());
    CreateMarket();
    ASSERT_FALSE(HasFatalFailure());
    AddPosition(PositionRecord("C02", "G1", 3));
    const SOrderStruct placed = PlaceOrder(Numbered(OrderRecord("C02", "G1", 1, 5, 50), 9003));
    ASSERT_TRUE(holder.CalcGO("C02", "G1")) << holder.m_lastError;
    const int64_t client = PartId("C02");

    if (inTransaction)
        Begin();
    SOrderStruct again = Numbered(OrderRecord("C02", otherInstrument ? "F2" : "G1", 1, 5, 50), 9003);
    EXPECT_FALSE(holder.InsertOrder(&again));
    EXPECT_EQ(holder.m_lastError, "Duplicate key in a unique index");
    if (inTransaction)
    {
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    }

    EXPECT_EQ(PositionRow(client, "G1").BuyingOrdNum, 5);
    CPosition other(Factory());
    other.SetClientID(client);
    other.SetInstr("F2");
    EXPECT_FALSE(other.Get(IDXPosition_ClientID_Instr)) << "a position made by the refused order";

    ASSERT_TRUE(holder.DeleteOrder(&placed)) << holder.m_lastError;
    EXPECT_EQ(PositionRow(client, "G1").BuyingOrdNum, 0);
    EXPECT_EQ(PositionRow(client, "G1").SellingOrdNum, 0);
    ASSERT_TRUE(holder.CalcGO("C02", "G1")) << holder.m_lastError;
    if (otherInstrument)
    {
        ASSERT_TRUE(holder.CalcGO("C02", "F2")) << holder.m_lastError;
    }
    const std::string running = GoSum("C02");
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_EQ(running, GoSum("C02"));
    EXPECT_NE(running, "0.00");
}

INSTANTIATE_TEST_SUITE_P(Orders, StoredOrderNumberTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "AnotherInstrument" : "SameInstrument") +
                                    (std::get<1>(info.param) ? "_InATransaction" : "");
                         });

} // namespace

// The snapshot sees each part of the book: a row of either scheme, the
// pending and the carried deltas, an open transaction, both registers and
// both totals.
TEST_F(FailedCallTest, TheSnapshotSeesEveryPartOfTheBook)
{
    CreateMarket();
    ASSERT_FALSE(HasFatalFailure());
    auto differences = [&](const BookSnapshot& before) {
        return BookSnapshot::Differences(Disp(), before, Take(), 1000);
    };
    auto expectSeen = [&](const BookSnapshot& before, const std::string& what) {
        const std::string d = differences(before);
        EXPECT_NE(d.find(what), std::string::npos) << what << " not in:\n" << d;
    };

    BookSnapshot before = Take();
    EXPECT_EQ(differences(before), "");
    SPartStruct part = PartRow("C03");
    part.No_FutDiscount = 1;
    CPart(Factory(), part).Update(IDXPart_ID_U);
    expectSeen(before, "tq4db.Part replID " + std::to_string(part.replID) + ": replRev");
    expectSeen(before, "No_FutDiscount 0 -> 1");

    before = Take();
    PlaceOrder(OrderRecord("C03", "F2", 1, 2, 100));
    expectSeen(before, "tq4db_ex1.Order replID");
    expectSeen(before, "pending deltas");

    before = Take();
    Begin();
    expectSeen(before, "transactions open (\"tq4db\", \"tq4db_ex1\"): 0, 0 before, 1, 1 after");
    expectSeen(before, "carried deltas");
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;

    before = Take();
    ASSERT_TRUE(holder.CalcGO("C03", "F2")) << holder.m_lastError;
    expectSeen(before, "counted position (client " + std::to_string(PartId("C03")) + ", F2): new");
    expectSeen(before, "counted order levels (client " + std::to_string(PartId("C03")) + ", F2): new");
    expectSeen(before, "client GO total");

    before = Take();
    SPositionStruct counted = PositionRow(PartId("C01"), "F1");
    counted.Quantity = 99;
    Access::RecordCounted(Disp(), PartId("C01"), "F1", counted);
    expectSeen(before, "(Quantity 15 -> 99");

    before = Take();
    BCDAssign(Access::FirmGO(Disp()), Dec(12345));
    expectSeen(before, "firm GO total");

    before = Take();
    SFuturesStruct invalid = FuturesRecord("G2", "BC2", 50);
    invalid.MinStep = 0;
    EXPECT_FALSE(holder.InsertFutures(&invalid));
    EXPECT_EQ(differences(before), "");
}
